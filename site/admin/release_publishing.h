// Writes a signed release into the catalog's settings row.
#pragma once

#include <mysql.h>

#include <string>

#include "site/admin/update_signing.h"

namespace qimubox::admin {

// Writes zxbb, zxbbmc, gxdx, gxsha256 and gxqm of the settings row (a new
// row when ht has none) in one transaction: all five or none. False, with
// `error`, when the catalog refuses.
bool publishRelease(MYSQL* connection, const SignedRelease& release, std::string& error);

}  // namespace qimubox::admin
