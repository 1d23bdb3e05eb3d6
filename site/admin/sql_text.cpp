/*
 * Builds and sends the tool's SQL: it quotes values for the connection, sends statements, and
 * writes a single-row table by updating its row, or by inserting one when the table is empty.
 */
#include "site/admin/sql_text.h"

namespace qimubox::admin {

std::string quoted(MYSQL* connection, const std::string& text) {
  // mysql_real_escape_string needs room for every byte escaped plus a terminator; the buffer is
  // then cut to the length it returns.
  std::string escaped(text.size() * 2 + 1, '\0');
  escaped.resize(mysql_real_escape_string(connection, escaped.data(), text.c_str(), text.size()));
  return "'" + escaped + "'";
}

bool runStatement(MYSQL* connection, const std::string& statement, std::string& error) {
  if (mysql_real_query(connection, statement.c_str(), statement.size()) == 0) return true;
  error = std::string("the catalog refused the change: ") + mysql_error(connection);
  return false;
}

bool writeSingleRow(MYSQL* connection, const std::string& table, const ColumnValues& values, std::string& error) {
  std::string assignments;
  std::string columns;
  std::string literals;
  for (const auto& [column, value] : values) {
    const std::string separator = assignments.empty() ? "" : ", ";
    // Each value is quoted for both the UPDATE and the INSERT form.
    assignments += separator + column + "=" + quoted(connection, value);
    columns += separator + column;
    literals += separator + quoted(connection, value);
  }
  return inTransaction(connection, error, [&] {
    // The connection counts found rows, so 0 means the table has no row.
    return runStatement(connection, "UPDATE " + table + " SET " + assignments, error) &&
           (mysql_affected_rows(connection) > 0 ||
            runStatement(connection, "INSERT INTO " + table + " (" + columns + ") VALUES (" + literals + ")", error));
  });
}

}  // namespace qimubox::admin
