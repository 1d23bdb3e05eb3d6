// The commands on the catalog's entries: list, add, edit, remove, import and
// export. Each takes the words after the program's name, writes its answer
// to `out` and problems to `errors`, and returns the exit code.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qimubox::admin {

int listEntries(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
int addEntry(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
int editEntry(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
int removeEntryCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
int importEntries(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);
int exportEntries(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors);

}  // namespace qimubox::admin
