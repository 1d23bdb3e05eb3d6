// The commands of qimubox-admin, the operator's tool for the catalog.
// Texts come in and go out as UTF-8.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qimubox::admin {

// Runs the command of `arguments` (the words after the program's name),
// writing its answer to `out` and problems to `errors`; returns the exit
// code: 0 done, 1 failed, 2 a wrong command line.
int runAdminCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

}  // namespace qimubox::admin
