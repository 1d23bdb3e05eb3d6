/*
 * Maps a request path to a regular file below a root, names a file's content type by its
 * extension, and fits a request's byte ranges to a file size. staticFilePath refuses suspicious
 * paths before touching the file system, then resolves links and checks that the result still lies
 * below the root. fitRanges makes each range absolute, merges overlaps and drops them all when too
 * many remain.
 */
#include "site/server/static_files.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qimubox::site {

namespace fs = std::filesystem;

std::optional<fs::path> staticFilePath(const fs::path& root, std::string_view requestPath) {
  if (!requestPath.starts_with('/')) return std::nullopt;
  // Backslashes and NUL bytes are refused outright.
  if (requestPath.find_first_of(std::string_view("\\\0", 2)) != std::string_view::npos) return std::nullopt;

  fs::path candidate = root;
  std::size_t from = 1;
  while (from <= requestPath.size()) {
    const std::size_t slash = std::min(requestPath.find('/', from), requestPath.size());
    const std::string_view name = requestPath.substr(from, slash - from);
    // Hidden names and parent steps never reach the file system.
    if (name.starts_with('.')) return std::nullopt;  // also "." and ".."
    // Empty names from doubled or trailing slashes are skipped: "/a//b/" becomes root/a/b.
    if (!name.empty()) candidate /= fs::path(std::string(name));
    from = slash + 1;
  }

  std::error_code error;
  const fs::path real = fs::canonical(candidate, error);
  if (error || !fs::is_regular_file(real, error)) return std::nullopt;
  // A link may point anywhere; only what really lies below the root is served.
  const auto [rootEnd, realAt] = std::mismatch(root.begin(), root.end(), real.begin(), real.end());
  if (rootEnd != root.end()) return std::nullopt;
  return real;
}

std::string contentTypeFor(const fs::path& file) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> types = {{
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".gif", "image/gif"},
      {".bmp", "image/bmp"},
      {".ico", "image/x-icon"},
      {".zip", "application/zip"},
      {".html", "text/html"},
      {".txt", "text/plain"},
      {".css", "text/css"},
  }};
  // Case is ignored, so "A.PNG" is image/png; no extension or an unlisted one gives
  // application/octet-stream.
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, type] : types) {
    if (extension == known) return std::string(type);
  }
  return "application/octet-stream";
}

bool fitRanges(httplib::Ranges& ranges, std::uint64_t size) {
  // For an empty file `last` is -1, so any range with a start fails.
  const auto last = static_cast<ssize_t>(size) - 1;
  for (httplib::Range& range : ranges) {
    auto [first, end] = range;
    // For size 100, a suffix of 30 becomes 70-99 and a suffix of 500 becomes 0-99.
    if (first < 0) {  // a suffix: the last `end` bytes
      if (end <= 0 || size == 0) return false;
      first = std::max<ssize_t>(0, last + 1 - end);
      end = last;
    } else {
      // For size 100, "50-" becomes 50-99, 90-200 becomes 90-99, and a start of 100 fails.
      if (first > last || (end >= 0 && end < first)) return false;
      if (end < 0 || end > last) end = last;
    }
    range = {first, end};
  }
  std::sort(ranges.begin(), ranges.end());
  httplib::Ranges merged;
  for (const httplib::Range& range : ranges) {
    // Ranges that touch merge as well as ranges that overlap: 0-9 and 10-19 become 0-19.
    if (!merged.empty() && range.first <= merged.back().second + 1) {
      merged.back().second = std::max(merged.back().second, range.second);
    } else {
      merged.push_back(range);
    }
  }
  // Too many ranges after merging leave the list empty, yet the result is still true.
  if (merged.size() > kMostRanges) merged.clear();
  ranges = std::move(merged);
  return true;
}

}  // namespace qimubox::site
