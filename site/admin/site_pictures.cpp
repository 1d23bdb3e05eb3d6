/*
 * Turns a picture the operator gives into the address the site will serve it at, planning the copy
 * of a local file and making all copies later in one step. addressOf only records each target and
 * source in planned_. copyAll copies them and records in copied_ what it made, so removeCopies can
 * take back exactly those files when a later write fails.
 */
#include "site/admin/site_pictures.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <iterator>

#include "site/admin/value_checks.h"

namespace qimubox::admin {
namespace {

namespace fs = std::filesystem;

// An unreadable file reads as empty.
std::string bytesOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The file's name goes into an address unescaped.
bool isPlainName(const std::string& name) {
  const bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '_' || c == '-';
  });
  // "." and ".." are made of allowed characters but name folders, not files.
  return plain && name != "." && name != "..";
}

}  // namespace

// Trailing slashes are dropped, so joining adds exactly one slash between the address and the
// folder.
SitePictures::SitePictures(fs::path www, std::string siteUrl, std::string folder)
    : www_(std::move(www)), siteUrl_(std::move(siteUrl)), folder_(std::move(folder)) {
  while (siteUrl_.ends_with('/')) siteUrl_.pop_back();
}

std::optional<std::string> SitePictures::addressOf(const std::string& given, const fs::path& base,
                                                   std::string& problem) {
  if (given.empty() || hasScheme(given)) return given;
  const fs::path source = base / given;
  const std::string name = source.filename().string();
  std::error_code error;
  if (!fs::is_regular_file(source, error)) {
    problem = "there is no file " + source.string();
  } else if (www_.empty() || siteUrl_.empty()) {
    problem = "a local file needs --www (the folder the site serves) and --site-url (its address)";
  } else if (!isPlainName(name)) {
    problem = "the file's name \"" + name + "\" must be letters, digits, '.', '-' and '_' only";
  } else {
    const fs::path target = www_ / folder_ / name;
    const auto planned = planned_.find(target);
    // A target planned earlier in this run must come from the same source file. A target already
    // on the site must have the same bytes; it is then reused, and copyAll skips it.
    const bool taken = planned != planned_.end() ? fs::absolute(planned->second) != fs::absolute(source)
                                                 : fs::exists(target) && bytesOf(target) != bytesOf(source);
    if (!taken) {
      planned_[target] = source;
      return siteUrl_ + "/" + folder_ + "/" + name;
    }
    problem = "the site already holds another " + folder_ + "/" + name;
  }
  return std::nullopt;
}

std::vector<std::string> SitePictures::plannedCopies() const {
  std::vector<std::string> lines;
  for (const auto& [target, source] : planned_) lines.push_back(source.string() + " -> " + target.string());
  return lines;
}

bool SitePictures::copyAll(std::string& error) {
  for (const auto& [target, source] : planned_) {
    std::error_code failure;
    if (fs::exists(target, failure)) continue;  // the same bytes are there already
    fs::create_directories(target.parent_path(), failure);
    if (failure || !fs::copy_file(source, target, failure)) {
      error = "cannot copy " + source.string() + " to " + target.string();
      removeCopies();
      return false;
    }
    // Only files copied now are recorded, so removeCopies never deletes a picture that was already
    // on the site.
    copied_.push_back(target);
  }
  return true;
}

void SitePictures::removeCopies() {
  for (const fs::path& target : copied_) {
    std::error_code ignored;
    fs::remove(target, ignored);
  }
  copied_.clear();
}

}  // namespace qimubox::admin
