/*
 * Helpers for updater tests: each TemporaryFolder gets its own folder under the system temp
 * directory and deletes it on destruction. The whole-file functions read and write raw bytes.
 * makeZipArchive builds an archive with libzip inside such a folder and returns the archive's
 * bytes.
 */
#include "tests/updater/test_files.h"

#include <unistd.h>
#include <zip.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qimubox::testing {

TemporaryFolder::TemporaryFolder() {
  static std::atomic<int> counter{0};
  std::ostringstream name;
  // The process id and a shared counter keep names apart between processes and between the folders
  // of one process.
  name << "qimubox-updater-" << ::getpid() << "-" << counter++;
  folder_ = std::filesystem::temp_directory_path() / name.str();
  // A folder left by an earlier process that had the same id is cleared first.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code error;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(folder_, error);
}

std::string readWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeWholeFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string makeZipArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool stored) {
  const TemporaryFolder folder;
  const std::string path = folder.path("made.zip");
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : entries) {
    // A freep of 0 leaves the content to the caller; `entries` stays alive until zip_close below
    // reads it.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), stored ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 0);
  }
  zip_close(archive);  // writes the archive; the contents are read here
  return readWholeFile(path);
}

}  // namespace qimubox::testing
