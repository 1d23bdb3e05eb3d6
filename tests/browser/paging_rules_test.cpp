// The page arithmetic and the views' statements.
#include <gtest/gtest.h>

#include "browser/category.h"
#include "browser/page_state.h"
#include "catalogdb/catalog_queries.h"

namespace qimubox {
namespace {

// Checks the paging helpers as plain functions, with no window or database. pageCountAfter and
// jumpTarget turn entry counts and typed numbers into page counts and 0-based pages.
// countStatement gives the count a view's paging rests on, and pageStatement uses that count to
// choose which end of the id order to walk from. Each page statement picks the page's ids in a
// subquery, then joins back to wzsj for the full rows, newest first. Each category's paging
// control names must end in the category's number.
TEST(PageCount, IsRoundedUpAndKeptForNoEntries) {
  struct Case {
    std::int64_t entries;
    int previous;
    int pages;
  };
  for (const Case& c : {Case{1, 0, 1}, Case{9, 0, 1}, Case{10, 0, 1}, Case{11, 0, 2}, Case{20, 0, 2}, Case{21, 0, 3},
                        Case{37, 7, 4}, Case{0, 0, 0}, Case{0, 5, 5}, Case{INT64_MAX, 0, INT32_MAX}}) {
    // The count is rounded up (11 entries give 2 pages), a count of 0 keeps the previous value (0
    // with 5 stays 5), and INT64_MAX clamps to INT32_MAX.
    EXPECT_EQ(pageCountAfter(c.entries, 10, c.previous), c.pages) << c.entries;
  }
}

TEST(JumpTarget, LandsOnTheTypedPageWithinTheCountAndNeverBeforeTheFirst) {
  struct Case {
    std::int64_t typed;
    int pageCount;
    int page;  // from 0
  };
  for (const Case& c : {Case{5, 3, 2}, Case{2, 3, 1}, Case{3, 3, 2}, Case{1, 3, 0}, Case{0, 3, 0}, Case{-7, 3, 0},
                        Case{4, 0, 0}, Case{0, 0, 0}, Case{INT64_MAX, 3, 2}, Case{INT64_MIN, 3, 0}}) {
    // A typed page is 1-based, so it is lowered by one and clamped to 0..pageCount-1 (5 of 3 lands
    // on 2). A count of 0 gives page 0, and INT64_MIN and INT64_MAX show that the clamp holds at
    // the type's ends.
    EXPECT_EQ(jumpTarget(c.typed, c.pageCount), c.page) << c.typed << " of " << c.pageCount;
  }
}

TEST(PageStatement, IdsOfThePageFromTheNarrowIndexThenTheirRows) {
  // Home walks the wzsj_newest index with no condition, while a category filters by fl=N.
  EXPECT_EQ(pageStatement(0, 0, 10, 0),
            "select wzsj.* from wzsj join (select id from wzsj FORCE INDEX (wzsj_newest) ORDER BY id DESC limit 0,10) "
            "page using (id) ORDER BY wzsj.id DESC");
  EXPECT_EQ(pageStatement(0, 4, 10, 0),
            "select wzsj.* from wzsj join (select id from wzsj FORCE INDEX (wzsj_newest) ORDER BY id DESC limit 40,10) "
            "page using (id) ORDER BY wzsj.id DESC");
  EXPECT_EQ(pageStatement(3, 2, 10, 0),
            "select wzsj.* from wzsj join (select id from wzsj WHERE fl=3 ORDER BY id DESC limit 20,10) "
            "page using (id) ORDER BY wzsj.id DESC");
  // The offset is page * size: 300000000 * 10 = 3000000000, which is past INT32_MAX, so it has to
  // be computed in 64 bits to appear whole.
  EXPECT_EQ(pageStatement(7, 300000000, 10, 0),
            "select wzsj.* from wzsj join (select id from wzsj WHERE fl=7 ORDER BY id DESC limit 3000000000,10) "
            "page using (id) ORDER BY wzsj.id DESC");
  for (int view = 1; view < kCategoryCount; ++view) {
    const Category& category = categories()[static_cast<std::size_t>(view)];
    const std::string number = std::to_string(view);
    for (const char* button : {category.firstPageName, category.previousPageName, category.nextPageName,
                               category.lastPageName, category.jumpName}) {
      // For example, view 6 has 按钮_下一页6.
      EXPECT_TRUE(std::string(button).ends_with(number)) << button;
    }
  }
}

// Oldest first, the page at offset O of n counted rows ends at row n - O.
// The walk from the newest end stays where it is no longer than the other.
TEST(PageStatement, DeepPagesOfTheCountedRowsFromTheOldestEnd) {
  struct Case {
    int view;
    int page;
    std::int64_t counted;
    const char* ids;
  };
  // With n counted and offset O = page * 10: if O >= n or n - O >= O, the walk is newest first
  // with limit O,10. Otherwise the oldest-first walk takes limit n - O - 10,10, or limit 0,n - O
  // when fewer than 10 rows remain. Home then fills the rest of the page from the uncounted id<=0
  // rows. For example, page 99998 of 999999 gives O = 999980 and n - O = 19, so limit 9,10.
  const Case cases[] = {
      // 999 999 counted: the last page holds the 9 oldest counted rows and
      // the first row listed after them.
      {0, 99999, 999999,
       "(select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit 0,9) UNION ALL "
       "(select id from wzsj WHERE id<=0 ORDER BY id DESC limit 0,1)"},
      {0, 99998, 999999, "select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit 9,10"},
      {0, 99999, 1000000, "select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit 0,10"},
      // 499 990 rows to the oldest end < 500 010 from the newest: from the
      // oldest end; 500 000 to either end: from the newest.
      {0, 50001, 1000000, "select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit 499980,10"},
      {0, 50000, 1000000, "select id from wzsj FORCE INDEX (wzsj_newest) ORDER BY id DESC limit 500000,10"},
      // At and past the count: the plain walk.
      {0, 100000, 1000000, "select id from wzsj FORCE INDEX (wzsj_newest) ORDER BY id DESC limit 1000000,10"},
      {0, 2, 25,
       "(select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit 0,5) UNION ALL "
       "(select id from wzsj WHERE id<=0 ORDER BY id DESC limit 0,5)"},
      // A category lists nothing after its counted rows.
      {3, 14285, 142857, "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=3 ORDER BY id ASC limit 0,7"},
      {3, 14284, 142857, "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=3 ORDER BY id ASC limit 7,10"},
      {3, 2, 25, "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=3 ORDER BY id ASC limit 0,5"},
      {3, 1, 25, "select id from wzsj WHERE fl=3 ORDER BY id DESC limit 10,10"},
      {7, 0, 5, "select id from wzsj WHERE fl=7 ORDER BY id DESC limit 0,10"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pageStatement(c.view, c.page, 10, c.counted),
              std::string("select wzsj.* from wzsj join (") + c.ids + ") page using (id) ORDER BY wzsj.id DESC")
        << "view " << c.view << " page " << c.page << " of " << c.counted;
  }
}

TEST(CountStatement, CountsTheViewsConditionOnTheServer) {
  // Home counts only id>0, which is why deep home pages take their tail from id<=0 after the
  // counted rows.
  EXPECT_EQ(countStatement(0), "select COUNT(*) from wzsj where id>0");
  for (int view = 1; view < kCategoryCount; ++view) {
    EXPECT_EQ(countStatement(view), "select COUNT(*) from wzsj where fl=" + std::to_string(view));
  }
}

}  // namespace
}  // namespace qimubox
