// The site settings as the client reads them, through the account tool.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "catalogdb/catalog_queries.h"
#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"
#include "startup/site_settings.h"
#include "tests/support/db/test_database.h"

namespace qimubox::testing {

inline SiteSettings readThroughTool() {
  SiteSettings settings;
  const std::unique_ptr<DbConnection> tool = testdb::connectAsTool();
  EXPECT_NE(tool, nullptr);
  readSiteSettings(tool.get(), settings);
  return settings;
}

}  // namespace qimubox::testing
