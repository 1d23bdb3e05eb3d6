#include "site/admin/release_publishing.h"

namespace qimubox::admin {
namespace {

std::string quoted(MYSQL* connection, const std::string& text) {
  std::string escaped(text.size() * 2 + 1, '\0');
  escaped.resize(mysql_real_escape_string(connection, escaped.data(), text.c_str(), text.size()));
  return "'" + escaped + "'";
}

bool run(MYSQL* connection, const std::string& statement, std::string& error) {
  if (mysql_real_query(connection, statement.c_str(), statement.size()) == 0) return true;
  error = std::string("the catalog refused the release: ") + mysql_error(connection);
  return false;
}

}  // namespace

bool publishRelease(MYSQL* connection, const SignedRelease& release, std::string& error) {
  const std::string zxbb = quoted(connection, release.version);
  const std::string zxbbmc = quoted(connection, release.packageName);
  const std::string gxdx = quoted(connection, release.size);
  const std::string gxsha256 = quoted(connection, release.sha256);
  const std::string gxqm = quoted(connection, release.signature);
  if (!run(connection, "START TRANSACTION", error)) return false;
  const bool written = run(connection,
                           "UPDATE ht SET zxbb=" + zxbb + ", zxbbmc=" + zxbbmc + ", gxdx=" + gxdx +
                               ", gxsha256=" + gxsha256 + ", gxqm=" + gxqm,
                           error) &&
                       (mysql_affected_rows(connection) > 0 ||
                        run(connection,
                            "INSERT INTO ht (zxbb, zxbbmc, gxdx, gxsha256, gxqm) VALUES (" + zxbb + "," + zxbbmc + "," +
                                gxdx + "," + gxsha256 + "," + gxqm + ")",
                            error));
  if (written && run(connection, "COMMIT", error)) return true;
  mysql_real_query(connection, "ROLLBACK", 8);
  return false;
}

}  // namespace qimubox::admin
