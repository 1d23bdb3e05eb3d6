// The commands on the site's single rows: banner (a slot of ggw), notice
// (the announcement) and settings (the switches, addresses and log of ht).
// Each takes the words after the program's name, writes its answer to `out`
// and problems to `errors`, and returns the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qimubox::admin {

int setBanner(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
int setNotice(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
// The version, package name, size and digest are left to `sign --apply`, so
// that they always match their signature.
int setSettings(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

}  // namespace qimubox::admin
