/*
 * Builds SQL text for the entries table wzsj and runs it on a raw MYSQL handle. Values are spliced
 * in through quoted and columnOf, statements run through runStatement, and inserts are grouped
 * with inTransaction. changeEntry and removeEntry read a zero affected-row count as a missing id,
 * which relies on the connection being opened with found-row counting.
 */
#include "site/admin/catalog_entries.h"

#include <memory>

#include "site/admin/sql_text.h"

namespace qimubox::admin {
namespace {

using Result = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

// `text` for a LIKE pattern that finds it anywhere.
std::string containing(MYSQL* connection, const std::string& text) {
  // Backslash-escapes the LIKE wildcards and the backslash itself, then wraps the text in '%': the
  // search 50% becomes %50\%% before quoting.
  std::string pattern = "%";
  for (const char c : text) pattern += c == '%' || c == '_' || c == '\\' ? std::string{'\\', c} : std::string(1, c);
  return quoted(connection, pattern + "%");
}

// Gives "col=value, col=value" in EntryValues' key order, each value quoted.
std::string assignments(MYSQL* connection, const EntryValues& values) {
  std::string list;
  for (const auto& [field, value] : values)
    list += std::string(list.empty() ? "" : ", ") + columnOf(field) + "=" + quoted(connection, value);
  return list;
}

// Always returns false so that it can close a || chain.
bool noSuchEntry(int id, std::string& error) {
  error = "there is no entry " + std::to_string(id);
  return false;
}

}  // namespace

std::optional<std::vector<StoredEntry>> readEntries(MYSQL* connection, const EntryFilter& filter, std::string& error) {
  std::string statement = "SELECT id";
  for (const EntryField field : kEntryFields) statement += std::string(", ") + columnOf(field);
  // "WHERE 1" lets every filter below be added with the same " AND ...".
  statement += " FROM wzsj WHERE 1";
  if (filter.id != 0) statement += " AND id=" + std::to_string(filter.id);
  if (!filter.category.empty()) statement += " AND fl=" + quoted(connection, filter.category);
  if (!filter.searchGbk.empty()) {
    const std::string pattern = containing(connection, filter.searchGbk);
    statement += " AND (mc LIKE " + pattern + " OR jj LIKE " + pattern + ")";
  }
  // Ids come from AUTO_INCREMENT, so descending id order puts the newest first.
  statement += " ORDER BY id DESC";
  if (!runStatement(connection, statement, error)) return std::nullopt;
  // mysql_store_result buffers the whole result; Result frees it on every return path.
  const Result result(mysql_store_result(connection), &mysql_free_result);
  if (!result) {
    error = std::string("the catalog sent no entries: ") + mysql_error(connection);
    return std::nullopt;
  }
  std::vector<StoredEntry> entries;
  while (MYSQL_ROW row = mysql_fetch_row(result.get())) {
    const unsigned long* lengths = mysql_fetch_lengths(result.get());
    StoredEntry entry;
    // Column 0 is the id, and the other columns follow kEntryFields, so row[i + 1] holds
    // kEntryFields[i].
    entry.id = std::stoi(row[0]);
    for (std::size_t i = 0; i < kEntryFields.size(); ++i)
      entry.values[kEntryFields[i]] = row[i + 1] == nullptr ? std::string() : std::string(row[i + 1], lengths[i + 1]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::optional<std::vector<int>> addEntries(MYSQL* connection, const std::vector<EntryValues>& newestFirst,
                                           std::string& error) {
  std::vector<int> ids(newestFirst.size());
  const bool added = inTransaction(connection, error, [&] {
    // Inserts run from the last entry to the first, so the first gets the highest id. If the next
    // id is 10, index 2 gets 10, index 1 gets 11 and index 0 gets 12, and ids reads {12, 11, 10}.
    for (std::size_t i = newestFirst.size(); i-- > 0;) {
      if (!runStatement(connection, "INSERT INTO wzsj SET " + assignments(connection, newestFirst[i]), error))
        return false;
      // mysql_insert_id reports the last insert on this connection, so it has to be read straight
      // after each INSERT.
      ids[i] = static_cast<int>(mysql_insert_id(connection));
    }
    return true;
  });
  if (!added) return std::nullopt;
  return ids;
}

bool changeEntry(MYSQL* connection, int id, const EntryValues& values, std::string& error) {
  if (!runStatement(connection,
                    "UPDATE wzsj SET " + assignments(connection, values) + " WHERE id=" + std::to_string(id), error))
    return false;
  // The connection counts found rows, also those left as they were.
  return mysql_affected_rows(connection) > 0 || noSuchEntry(id, error);
}

bool removeEntry(MYSQL* connection, int id, std::string& error) {
  if (!runStatement(connection, "DELETE FROM wzsj WHERE id=" + std::to_string(id), error)) return false;
  // With found-row counting, zero rows means no entry has that id.
  return mysql_affected_rows(connection) > 0 || noSuchEntry(id, error);
}

}  // namespace qimubox::admin
