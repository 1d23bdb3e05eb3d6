// The import and export files: UTF-8 CSV with the header row
// name,category,summary,icon,download,date,size. A cell holding a comma, a
// quote or a line break is quoted, its quotes doubled.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qimubox::admin {

struct CsvRecord {
  int line = 0;  // the line of the file the record starts on, from 1
  std::vector<std::string> cells;
};

// The records of `text` (a leading byte order mark is skipped); none, with
// `error`, when a quoted cell is never closed.
std::optional<std::vector<CsvRecord>> parseCsv(const std::string& text, std::string& error);

// One record as a line of the file, with its line break.
std::string csvLine(const std::vector<std::string>& cells);

}  // namespace qimubox::admin
