/*
 * Puts the five values of a signed release into the matching columns of ht through writeSingleRow,
 * so they are written together or not at all.
 */
#include "site/admin/release_publishing.h"

#include "site/admin/sql_text.h"

namespace qimubox::admin {

bool publishRelease(MYSQL* connection, const SignedRelease& release, std::string& error) {
  return writeSingleRow(connection, "ht",
                        {{"zxbb", release.version},
                         {"zxbbmc", release.packageName},
                         {"gxdx", release.size},
                         {"gxsha256", release.sha256},
                         {"gxqm", release.signature}},
                        error);
}

}  // namespace qimubox::admin
