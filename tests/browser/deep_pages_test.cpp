// The page statements against the test database: every view's first, middle
// and last pages hold the same rows, in the same order, as the whole rows
// read with the plain limit, whichever end of the view they are found from.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "browser/category.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/db_connection.h"
#include "tests/support/db/test_database.h"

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

// Page `page` of the view's whole rows, by the plain limit.
std::string plainPage(int view, int page) { return plainRows(view) + " limit " + std::to_string(page * 10) + ",10"; }

// The view's count, as the window takes it.
std::int64_t countOf(DbConnection* connection, int view) {
  if (!execute(connection, countStatement(view))) return -1;
  std::unique_ptr<RecordSet> records = storeResult(connection);
  int count = -1;
  readField(records.get(), "COUNT(*)", count);
  return count;
}

// A synthetic catalog with gaps in the ids, a run of one category, and ids
// below 1, which the home view lists after its counted rows.
bool loadGappedCatalog() {
  const auto admin = testdb::connectAsAdmin();
  return admin != nullptr && testdb::loadCatalog({}) && testdb::insertSyntheticEntries(2345) &&
         execute(admin.get(), "DELETE FROM wzsj WHERE id % 13 = 0 OR (id BETWEEN 700 AND 900 AND fl <> 4)") &&
         // Without this mode an id of 0 would take the next automatic id.
         execute(admin.get(), "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_AUTO_VALUE_ON_ZERO')") &&
         execute(admin.get(), "INSERT INTO wzsj (id, fl, mc) VALUES (0, 2, 'zero'), (-3, 5, 'below')");
}

// The pages a test reads in a view of `rows` listed and `counted` counted
// rows: first, middle, the last one walked from the newest end and the first
// one walked from the oldest, the last two and one past the last.
std::vector<int> pagesToRead(int view, std::int64_t rows, std::int64_t counted) {
  const int lastPage = static_cast<int>((rows - 1) / 10);
  int fromOldest = 0;
  while (fromOldest <= lastPage &&
         pageStatement(view, fromOldest, 10, counted) == pageStatement(view, fromOldest, 10, 0)) {
    ++fromOldest;
  }
  return {0, 1, lastPage / 2, fromOldest - 1, fromOldest, lastPage - 1, lastPage, lastPage + 1};
}

TEST(DeepPages, SameRowsAsThePlainLimitOnFirstMiddleAndLastPagesOfEveryView) {
  ASSERT_TRUE(loadGappedCatalog());
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  for (int view = 0; view < kCategoryCount; ++view) {
    const Rows all = rowsOf(tool.get(), plainRows(view));
    const std::int64_t counted = countOf(tool.get(), view);
    const int lastPage = (static_cast<int>(all.size()) - 1) / 10;
    ASSERT_GT(lastPage, 10) << view;
    const std::vector<int> pages = pagesToRead(view, static_cast<std::int64_t>(all.size()), counted);
    // Pages past the middle of the count are read from its oldest end.
    ASSERT_GT(pages[4], lastPage / 2) << view;
    ASSERT_LT(pages[4], lastPage - 1) << view;
    if (view == kHomeView) {
      // The last home page holds counted rows and the two listed after them,
      // and is not full.
      ASSERT_EQ(static_cast<std::int64_t>(all.size()), counted + 2);
      ASSERT_NE(counted % 10, 0);
      ASSERT_LT(counted % 10, 9);
    }
    for (const int page : pages) {
      const Rows plain = rowsOf(tool.get(), plainPage(view, page));
      EXPECT_EQ(plain.size(), page < lastPage ? 10u : page == lastPage ? all.size() - lastPage * 10u : 0u);
      EXPECT_EQ(rowsOf(tool.get(), pageStatement(view, page, 10, counted)), plain)
          << "view " << view << " page " << page;
    }
  }
}

// Rows added after the count are newer than every counted one: a page read
// from the oldest end is the page as it was when counted, while the plain
// limit has moved on by the rows added.
TEST(DeepPages, AStaleCountShowsThePageAsItWasWhenCounted) {
  ASSERT_TRUE(loadGappedCatalog());
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  struct Seen {
    std::int64_t counted;
    std::vector<std::pair<int, Rows>> pages;  // page, rows
  };
  std::vector<Seen> seen;
  for (int view = 0; view < kCategoryCount; ++view) {
    Seen& now = seen.emplace_back(Seen{countOf(tool.get(), view), {}});
    const Rows all = rowsOf(tool.get(), plainRows(view));
    const std::vector<int> pages = pagesToRead(view, static_cast<std::int64_t>(all.size()), now.counted);
    // The first page read from the oldest end, the last but one and the last.
    for (const int page : {pages[4], pages[5], pages[6]}) {
      now.pages.emplace_back(page, rowsOf(tool.get(), plainPage(view, page)));
    }
  }
  ASSERT_TRUE(testdb::insertSyntheticEntries(23));
  for (int view = 0; view < kCategoryCount; ++view) {
    const Seen& then = seen[static_cast<std::size_t>(view)];
    ASSERT_GT(countOf(tool.get(), view), then.counted) << view;
    for (const auto& [page, rows] : then.pages) {
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rowsOf(tool.get(), pageStatement(view, page, 10, then.counted)), rows)
          << "view " << view << " page " << page;
      EXPECT_NE(rowsOf(tool.get(), plainPage(view, page)), rows);
    }
  }
}

}  // namespace
}  // namespace qimubox
