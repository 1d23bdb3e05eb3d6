// The page statements against the test database: every view's first, middle
// and last pages hold the same rows, in the same order, as the whole rows
// read with the plain limit.
#include <gtest/gtest.h>

#include "browser/category.h"
#include "catalogdb/db_connection.h"
#include "tests/support/db/test_database.h"

#include <string>
#include <vector>

namespace qimubox {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Every column of every row, read by name as the lists read them.
Rows rowsOf(DbConnection* connection, const std::string& statement) {
  if (!execute(connection, statement)) return {{"refused: " + statement}};
  std::unique_ptr<RecordSet> records = storeResult(connection);
  Rows rows;
  for (std::int64_t row = 0; row < rowCount(records.get()); ++row) {
    moveToRow(records.get(), row);
    std::vector<std::string>& values = rows.emplace_back();
    for (const char* column : {"id", "fl", "mc", "jj", "tb", "xzdz", "gxsj", "rjdx"}) {
      readField(records.get(), column, values.emplace_back("(none)"));
    }
  }
  return rows;
}

// The view's whole rows, newest first.
std::string plainRows(int view) {
  return std::string("select * from wzsj ") + (view == kHomeView ? "" : "WHERE fl=" + std::to_string(view) + " ") +
         "ORDER BY id DESC";
}

TEST(DeepPages, SameRowsAsThePlainLimitOnFirstMiddleAndLastPagesOfEveryView) {
  constexpr int entries = 2345;
  ASSERT_TRUE(testdb::loadCatalog({}));
  ASSERT_TRUE(testdb::insertSyntheticEntries(entries));
  const auto admin = testdb::connectAsAdmin();
  ASSERT_NE(admin, nullptr);
  // Gaps in the ids, a run of one category, and ids below 1, which the home
  // view lists though its count leaves them out.
  ASSERT_TRUE(execute(admin.get(), "DELETE FROM wzsj WHERE id % 13 = 0 OR (id BETWEEN 700 AND 900 AND fl <> 4)"));
  ASSERT_TRUE(execute(admin.get(), "INSERT INTO wzsj (id, fl, mc) VALUES (0, 2, 'zero'), (-3, 5, 'below')"));
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  for (int view = 0; view < kCategoryCount; ++view) {
    const Rows all = rowsOf(tool.get(), plainRows(view));
    const int lastPage = (static_cast<int>(all.size()) - 1) / 10;
    ASSERT_GT(lastPage, 10) << view;
    for (const int page : {0, 1, lastPage / 2, lastPage - 1, lastPage, lastPage + 1}) {
      const Rows plain = rowsOf(tool.get(), plainRows(view) + " limit " + std::to_string(page * 10) + ",10");
      EXPECT_EQ(plain.size(), page < lastPage ? 10u : page == lastPage ? all.size() - lastPage * 10u : 0u);
      EXPECT_EQ(rowsOf(tool.get(), pageStatement(view, page, 10)), plain) << "view " << view << " page " << page;
    }
  }
}

}  // namespace
}  // namespace qimubox
