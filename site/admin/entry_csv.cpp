/*
 * Splits CSV text into records and builds CSV lines back from cells, for the entry import and
 * export files. parseCsv walks the text once with a single index, collecting cells until a line
 * break ends a record, and counts lines so each record knows where it began. csvLine quotes only
 * the cells that need it, so parsing its output gives the same cells back.
 */
#include "site/admin/entry_csv.h"

namespace qimubox::admin {

std::optional<std::vector<CsvRecord>> parseCsv(const std::string& text, std::string& error) {
  std::vector<CsvRecord> records;
  std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  int line = 1;
  while (at < text.size()) {
    CsvRecord record{line, {}};
    std::string cell;
    bool ended = false;
    while (!ended) {
      // A quote opens a quoted cell only at the start of a cell; anywhere else it is kept as text.
      if (at < text.size() && text[at] == '"' && cell.empty()) {
        const int opened = line;
        for (++at;; ++at) {
          if (at == text.size()) {
            error = "line " + std::to_string(opened) + ": a quoted cell is never closed";
            return std::nullopt;
          }
          // A quote ends the cell unless another quote follows it: "a""b" gives a"b.
          if (text[at] == '"' && (at + 1 == text.size() || text[at + 1] != '"')) break;
          if (text[at] == '"') ++at;  // a doubled quote
          if (text[at] == '\n') ++line;
          cell += text[at];
        }
        ++at;
      }
      // Both \r\n and \n end a record; a lone \r stays in the cell.
      if (at == text.size() || text[at] == '\n' || text.compare(at, 2, "\r\n") == 0) {
        at += at == text.size() ? 0 : text[at] == '\n' ? 1 : 2;
        ++line;
        ended = true;
      } else if (text[at] == ',') {
        ++at;
        record.cells.push_back(std::move(cell));
        cell.clear();
        continue;
      } else {
        cell += text[at++];
        continue;
      }
      record.cells.push_back(std::move(cell));
    }
    // A blank line is no record.
    if (record.cells.size() != 1 || !record.cells[0].empty()) records.push_back(std::move(record));
  }
  return records;
}

std::string csvLine(const std::vector<std::string>& cells) {
  std::string line;
  for (const std::string& cell : cells) {
    if (!line.empty()) line += ',';
    if (cell.find_first_of(",\"\r\n") == std::string::npos) {
      line += cell;
      continue;
    }
    line += '"';
    for (const char c : cell) line += c == '"' ? std::string("\"\"") : std::string(1, c);
    line += '"';
  }
  return line + "\n";
}

}  // namespace qimubox::admin
