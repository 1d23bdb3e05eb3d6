// Pictures the operator gives as a local file: copied into a folder of the
// site (icons/ or banners/ under the folder the site serves) and stored as
// the address the site serves them at.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qimubox::admin {

class SitePictures {
 public:
  // `www` is the folder the site serves (--www), `siteUrl` its address
  // (--site-url); both may be empty while no local file is given. `folder`
  // is the subfolder the pictures go to.
  SitePictures(std::filesystem::path www, std::string siteUrl, std::string folder);

  // The address to store for `given`: an address (anything with a scheme)
  // stays as it is, for its own check; a local file (relative to `base`) gets
  // the address it will have on the site and is kept for copyAll. None, with
  // `problem`, when the file is missing, its name is not plain letters,
  // digits, '.', '-' and '_', or the site already holds another file of that
  // name.
  std::optional<std::string> addressOf(const std::string& given, const std::filesystem::path& base,
                                       std::string& problem);

  // What copyAll would do, one "FILE -> TARGET" line each.
  std::vector<std::string> plannedCopies() const;

  // Copies the kept files into the site's folder. False, with `error`, when
  // one fails; the copies made are then taken back.
  bool copyAll(std::string& error);
  // Takes back the copies copyAll made (the write that needed them failed).
  void removeCopies();

 private:
  std::filesystem::path www_;
  std::string siteUrl_;
  std::string folder_;
  std::map<std::filesystem::path, std::filesystem::path> planned_;  // target -> source
  std::vector<std::filesystem::path> copied_;
};

}  // namespace qimubox::admin
