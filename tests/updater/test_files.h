// A private folder per test and whole-file reads and writes.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace qimubox::testing {

class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  // The path of `name` inside the folder (ASCII names, so also valid GBK).
  std::string path(const std::string& name) const { return (folder_ / name).string(); }

 private:
  std::filesystem::path folder_;
};

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& bytes);

// A ZIP archive of `entries` (name, content), made by libzip; each entry is
// stored as it is when `stored`, deflated otherwise.
std::string makeZipArchive(const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false);

}  // namespace qimubox::testing
