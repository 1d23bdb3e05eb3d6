// Statements of the tool over its GBK connection.
#pragma once

#include <mysql.h>

#include <string>
#include <utility>
#include <vector>

namespace qimubox::admin {

// `text` as a quoted literal for `connection`.
std::string quoted(MYSQL* connection, const std::string& text);

// Sends `statement`; false, with `error`, when the catalog refuses it.
bool runStatement(MYSQL* connection, const std::string& statement, std::string& error);

// Runs `write` between START TRANSACTION and COMMIT, and rolls back when it
// or the commit fails.
template <class Write>
bool inTransaction(MYSQL* connection, std::string& error, Write write) {
  if (!runStatement(connection, "START TRANSACTION", error)) return false;
  if (write() && runStatement(connection, "COMMIT", error)) return true;
  mysql_real_query(connection, "ROLLBACK", 8);
  return false;
}

// Column and GBK value pairs.
using ColumnValues = std::vector<std::pair<std::string, std::string>>;

// Writes the columns into the one row of `table` (ht or ggw), making the row
// when the table has none, in one transaction.
bool writeSingleRow(MYSQL* connection, const std::string& table, const ColumnValues& values, std::string& error);

}  // namespace qimubox::admin
