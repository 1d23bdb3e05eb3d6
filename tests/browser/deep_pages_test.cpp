// The page statements against the test database: every view's first, middle
// and last pages hold the same rows, in the same order, as the whole rows
// read with the plain limit, whichever end of the view they are found from
// and whether or not through the page index; and the page index itself.
#include <gtest/gtest.h>

#include <array>
#include <optional>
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

// Every page of every view, found in the page index, holds the plain limit's
// rows: across blocks, gaps, ids below 1 and a run of one category. Past the
// last row the index finds nothing.
TEST(DeepPages, EveryPageFoundInThePageIndexHoldsThePlainLimitsRows) {
  ASSERT_TRUE(loadGappedCatalog());
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  for (int view = 0; view < kCategoryCount; ++view) {
    const Rows all = rowsOf(tool.get(), plainRows(view));
    const int lastPage = (static_cast<int>(all.size()) - 1) / 10;
    for (int page = 0; page <= lastPage; ++page) {
      const std::optional<PageStart> start = findPageStart(tool.get(), view, page * 10);
      ASSERT_TRUE(start.has_value()) << "view " << view << " page " << page;
      EXPECT_EQ(rowsOf(tool.get(), pageBelowStatement(view, *start, 10)), rowsOf(tool.get(), plainPage(view, page)))
          << "view " << view << " page " << page;
    }
    EXPECT_FALSE(findPageStart(tool.get(), view, (lastPage + 1) * 10).has_value()) << view;
  }
}

// What readPage gave for one page of the home view, and what it sent.
struct HomePageRead {
  std::vector<std::string> ids;
  std::vector<std::string> sent;
};

HomePageRead readHomePage(DbConnection* tool, int page, std::int64_t counted) {
  HomePageRead read;
  setStatementObserver([&read](const std::string& statement) { read.sent.push_back(statement); });
  for (const CatalogEntry& entry : readPage(tool, kHomeView, page, 10, counted)) {
    read.ids.push_back(std::to_string(entry.id));
  }
  setStatementObserver({});
  return read;
}

std::vector<std::string> plainHomeIds(DbConnection* tool, int page) {
  std::vector<std::string> ids;
  for (const std::vector<std::string>& row : rowsOf(tool, plainPage(kHomeView, page))) ids.push_back(row.front());
  return ids;
}

// A catalog far deeper than the direct walk, so that its middle page is
// read through the page index.
bool loadDeepCatalog() {
  return testdb::loadCatalog({}) && testdb::insertSyntheticEntries(static_cast<int>(2 * kDirectPageWalk) + 500);
}

// A page far from both ends of its view is read through the page index, and
// one near an end by its own statement alone.
TEST(DeepPages, OnlyADeepPageIsReadThroughThePageIndex) {
  ASSERT_TRUE(loadDeepCatalog());
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  const std::int64_t counted = countOf(tool.get(), kHomeView);
  const int middle = static_cast<int>(counted / 20);
  const std::optional<PageStart> start = findPageStart(tool.get(), kHomeView, middle * 10);
  ASSERT_TRUE(start.has_value());
  const HomePageRead deep = readHomePage(tool.get(), middle, counted);
  EXPECT_EQ(deep.ids, plainHomeIds(tool.get(), middle));
  EXPECT_EQ(deep.sent, (std::vector<std::string>{pageStartStatement(kHomeView, middle * 10),
                                                 pageBelowStatement(kHomeView, *start, 10)}));
  const HomePageRead near = readHomePage(tool.get(), 1, counted);
  EXPECT_EQ(near.ids, plainHomeIds(tool.get(), 1));
  EXPECT_EQ(near.sent, std::vector<std::string>{pageStatement(kHomeView, 1, 10, counted)});
}

// A catalog whose schema predates the page index: the lookup fails, and the
// deep page is read by its own statement, with the same rows.
TEST(DeepPages, WithoutThePageIndexADeepPageIsReadAsBefore) {
  ASSERT_TRUE(loadDeepCatalog());
  const auto admin = testdb::connectAsAdmin();
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(admin, nullptr);
  ASSERT_NE(tool, nullptr);
  ASSERT_TRUE(execute(admin.get(), "RENAME TABLE wzsj_block TO wzsj_block_away"));
  // Put back whatever the checks find, for the tests that follow.
  struct PutBack {
    DbConnection* admin;
    ~PutBack() { EXPECT_TRUE(execute(admin, "RENAME TABLE wzsj_block_away TO wzsj_block")); }
  } putBack{admin.get()};
  const std::int64_t counted = countOf(tool.get(), kHomeView);
  const int middle = static_cast<int>(counted / 20);
  const HomePageRead deep = readHomePage(tool.get(), middle, counted);
  EXPECT_EQ(deep.ids, plainHomeIds(tool.get(), middle));
  EXPECT_EQ(deep.ids.size(), 10u);
  EXPECT_EQ(deep.sent, (std::vector<std::string>{pageStartStatement(kHomeView, middle * 10),
                                                 pageStatement(kHomeView, middle, 10, counted)}));
}

using BlockRows = std::vector<std::array<std::string, 3>>;

// The rows of a statement whose columns are named view_no, first_id and
// entries, in order.
BlockRows blockRowsOf(DbConnection* connection, const std::string& statement) {
  if (!execute(connection, statement)) return {{"refused", statement, ""}};
  std::unique_ptr<RecordSet> records = storeResult(connection);
  BlockRows rows;
  for (std::int64_t row = 0; moveToRow(records.get(), row); ++row) {
    std::array<std::string, 3>& values = rows.emplace_back();
    readField(records.get(), "view_no", values[0]);
    readField(records.get(), "first_id", values[1]);
    readField(records.get(), "entries", values[2]);
  }
  return rows;
}

// After every kind of write, the page index holds what counting the catalog
// anew gives; the client's account may read it and nothing more.
TEST(PageIndex, FollowsEveryWriteToTheCatalog) {
  ASSERT_TRUE(testdb::loadCatalog({}));
  const auto admin = testdb::connectAsAdmin();
  ASSERT_NE(admin, nullptr);
  const char* const indexed =
      "select view_no, first_id, entries from wzsj_block where entries <> 0 ORDER BY view_no, first_id";
  const char* const recounted =
      "select 0 AS view_no, FLOOR(id / 1024) * 1024 AS first_id, COUNT(*) AS entries from wzsj GROUP BY first_id "
      "UNION ALL select fl, FLOOR(id / 1024) * 1024, COUNT(*) from wzsj where fl BETWEEN 1 AND 7 GROUP BY fl, "
      "FLOOR(id / 1024) ORDER BY view_no, first_id";
  const char* const writes[] = {
      "DELETE FROM wzsj WHERE id % 13 = 0",
      "UPDATE wzsj SET fl = 4 WHERE id BETWEEN 700 AND 900",
      "UPDATE wzsj SET id = id + 5000 WHERE id BETWEEN 1000 AND 1100",
      "UPDATE wzsj SET id = 9000, fl = 9 WHERE id = 2000",
      "UPDATE wzsj SET mc = 'renamed' WHERE id BETWEEN 1 AND 50",
      "INSERT INTO wzsj (id, fl, mc) VALUES (-3, 5, 'below'), (-2000, 0, 'far below'), (3000, 9, 'no category')",
      "DELETE FROM wzsj WHERE fl = 2",
  };
  ASSERT_TRUE(testdb::insertSyntheticEntries(2600));
  const BlockRows filled = blockRowsOf(admin.get(), indexed);
  EXPECT_EQ(filled.size(), 3u * 8u);
  EXPECT_EQ(filled, blockRowsOf(admin.get(), recounted));
  for (const char* write : writes) {
    ASSERT_TRUE(execute(admin.get(), write)) << write;
    EXPECT_EQ(blockRowsOf(admin.get(), indexed), blockRowsOf(admin.get(), recounted)) << write;
  }
  const auto tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(blockRowsOf(tool.get(), indexed), blockRowsOf(admin.get(), recounted));
  EXPECT_FALSE(execute(tool.get(), "DELETE FROM wzsj_block"));
  EXPECT_FALSE(execute(tool.get(), "CALL wzsj_block_add(1, 1, 1)"));
}

}  // namespace
}  // namespace qimubox
