// Reading the settings row: the published package digest by its name, and
// an older catalog without that column.
#include "startup/site_settings.h"

#include <gtest/gtest.h>

#include "catalogdb/catalog_queries.h"
#include "tests/startup/settings_through_tool.h"
#include "tests/support/db/test_database.h"

namespace qimubox::testing {
namespace {

const std::string kDigest = "9b7742b0494f6f822b4124af78b41afae705fb5e71e6ebff6e346acc8addff79";

TEST(SiteSettingsRead, ThePackageDigestIsReadByNameAndEmptyInAnOlderCatalog) {
  SiteSettings row;
  row.latestVersion = "V1.1";
  row.updateFileName = "new";
  row.updateSha256 = kDigest;
  ASSERT_TRUE(testdb::loadCatalog({{row}, {}, {}}));
  const SiteSettings current = readThroughTool();
  EXPECT_EQ(current.updateSha256, kDigest);
  EXPECT_EQ(current.updateFileName, "new");

  // A catalog made before the column existed.
  const std::unique_ptr<DbConnection> admin = testdb::connectAsAdmin();
  ASSERT_TRUE(execute(admin.get(), "ALTER TABLE ht DROP COLUMN gxsha256"));
  const SiteSettings older = readThroughTool();
  EXPECT_TRUE(execute(admin.get(), "ALTER TABLE ht ADD COLUMN gxsha256 CHAR(64) NULL"));
  EXPECT_EQ(older.updateSha256, "");
  EXPECT_EQ(older.latestVersion, "V1.1");
  EXPECT_EQ(older.updateFileName, "new");
}

}  // namespace
}  // namespace qimubox::testing
