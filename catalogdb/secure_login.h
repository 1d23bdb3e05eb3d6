// What every database connection of this system asks of the client library
// before it connects: TLS always, the server's certificate checked against a
// CA and its name against the host dialled, and no authentication but
// mysql_native_password, so that a server asking to switch to another method
// (the clear-text one above all) is refused before the password leaves.
#pragma once

#include <string>

struct st_mysql;

namespace qimubox {

// Sets those options on a handle not yet connected; `caFile` is a PEM file,
// empty for the system's trust store. False when the library refuses one.
bool requireSecureLogin(st_mysql* handle, const std::string& caFile);

}  // namespace qimubox
