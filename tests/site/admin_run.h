// Runs qimubox-admin as the operator does, from a shell, and keeps what it
// wrote to its output and its errors.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace qimubox::testing {

struct ToolRun {
  int exitCode = -1;
  std::string out;
  std::string errors;
};

// Closes the pipe and keeps the program's exit status.
struct PipeCloser {
  int* status;
  void operator()(FILE* pipe) const { *status = pclose(pipe); }
};

// `word` as one word for the shell.
inline std::string shellWord(const std::string& word) {
  std::string quoted = "'";
  for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs qimubox-admin with `arguments`.
inline ToolRun admin(const std::vector<std::string>& arguments) {
  const std::filesystem::path errorFile =
      std::filesystem::temp_directory_path() / ("qimubox-admin-errors-" + std::to_string(::getpid()));
  std::string command = QIMUBOX_ADMIN;
  for (const std::string& argument : arguments) command += " " + shellWord(argument);
  ToolRun run;
  int status = -1;
  {
    const std::unique_ptr<FILE, PipeCloser> pipe(popen((command + " 2>" + shellWord(errorFile.string())).c_str(), "r"),
                                                 PipeCloser{&status});
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe.get()))
      run.out.append(buffer.data(), got);
  }
  std::ifstream errors(errorFile, std::ios::binary);
  run.errors.assign(std::istreambuf_iterator<char>(errors), std::istreambuf_iterator<char>());
  std::filesystem::remove(errorFile);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace qimubox::testing
