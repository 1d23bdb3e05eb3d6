/*
 * Applies the secure-login options to a client handle in one chain of calls, each needing the one
 * before to succeed.
 */
#include "catalogdb/secure_login.h"

#include <mysql.h>

namespace qimubox {

bool requireSecureLogin(st_mysql* handle, const std::string& caFile) {
  const my_bool on = 1;
  // Stops at the first option the library refuses, leaving the later ones unset; an empty caFile
  // skips only the CA option.
  return mysql_optionsv(handle, MYSQL_OPT_SSL_ENFORCE, &on) == 0 &&
         mysql_optionsv(handle, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on) == 0 &&
         (caFile.empty() || mysql_optionsv(handle, MYSQL_OPT_SSL_CA, caFile.c_str()) == 0) &&
         mysql_optionsv(handle, MARIADB_OPT_RESTRICTED_AUTH, "mysql_native_password") == 0;
}

}  // namespace qimubox
