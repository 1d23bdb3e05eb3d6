// The navigation bar and the name search, against the test database.
#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

#include "browser/catalog_rows.h"
#include "browser/category.h"
#include "browser/navigation_bar.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/search_query.h"
#include "forms/controls/hyperlink_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/controls/transparent_label.h"
#include "platform/gbk_convert.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/eventually.h"

namespace qimubox::testing {
namespace {

// Drives the main window through its test fixture and checks the navigation bar and the name
// search against the test database. Each check presses links or buttons, then reads the current
// tab, the slider's x, the link colours, the lists, the message boxes and the logged statements.
// The Search fixture builds on Navigation: it always leaves 首页 first, so the switch back after a
// search can be seen. kLinks is in tab order, so index i is the tab its link opens, and the slider
// for that link sits at 205 + 80 * i.
const char* const kLinks[] = {"首页",     "聊天软件", "音频软件", "游戏娱乐",
                              "安全杀毒", "网络应用", "系统工具", "其他软件"};
// The three box texts are byte strings, so they can be compared byte for byte with the text each
// recorded message box carries.
const std::string kNoData = "\xD4\xDD\xCA\xB1\xC3\xBB\xD3\xD0\xCF\xE0\xB9\xD8\xCA\xFD\xBE\xDD";  // 暂时没有相关数据
const std::string kResultsCut =  // 只显示最新的1000条结果，请输入更准确的名称
    "\xD6\xBB\xCF\xD4\xCA\xBE\xD7\xEE\xD0\xC2\xB5\xC4"
    "1000"
    "\xCC\xF5\xBD\xE1\xB9\xFB\xA3\xAC\xC7\xEB\xCA\xE4\xC8\xEB\xB8\xFC\xD7\xBC\xC8\xB7\xB5\xC4\xC3\xFB\xB3\xC6";
const std::string kEnterText =
    "\xC7\xEB\xCA\xE4\xC8\xEB\xD0\xE8\xD2\xAA\xCB\xD1\xCB\xF7\xB5\xC4\xC4\xDA\xC8\xDD";  // 请输入需要搜索的内容

class Navigation : public MainWindowTest {
 protected:
  // Presses with the left button only, the one button that switches views, and runs settle()
  // before the caller reads the window or the log.
  void press(const char* link) {
    QTest::mousePress(&find<HyperlinkBox>(link), Qt::LeftButton);
    settle();
  }
  int tab() { return find<QTabWidget>("选择夹1").currentIndex(); }
  int sliderX() { return find<TransparentLabel>("滑块").x(); }
  // Checks all eight links: only `active` may show activeColour, and each other link must show
  // kIdleColour; the failing link's name goes into the message.
  void expectColours(int active, int activeColour) {
    for (int view = 0; view < 8; ++view) {
      EXPECT_EQ(find<HyperlinkBox>(kLinks[view]).textColor(),
                view == active ? activeColour : NavigationBar::kIdleColour)
          << kLinks[view];
    }
  }
};

TEST_F(Navigation, StartsOnHomeWithTheFormColours) {
  open(entries(3, "3"));
  EXPECT_EQ(tab(), 0);
  EXPECT_EQ(sliderX(), 205);
  // Before any press, home has the form's own colour, 0 + 120 * 256 + 215 * 65536. This differs
  // from kHighlightColour (0 + 107 * 256 + 196 * 65536, checked below), so a first press visibly
  // changes it.
  expectColours(0, 0 + 120 * 256 + 215 * 65536);
}

TEST_F(Navigation, FirstPressOfGamesShowsItsFirstPage) {
  std::vector<CatalogEntry> catalog = entries(12, "3", "g");
  // Four entries in category 5 sit in the catalog but must not reach the games list.
  for (const CatalogEntry& other : entries(4, "5", "n")) catalog.push_back(other);
  open(catalog);
  // Clearing the log after open() leaves only the statements the press itself issues.
  log->clear();
  press("游戏娱乐");
  EXPECT_EQ(tab(), 3);
  // 445 = 205 + 80 * 3.
  EXPECT_EQ(sliderX(), 445);
  expectColours(3, NavigationBar::kHighlightColour);
  EXPECT_EQ(NavigationBar::kHighlightColour, 0 + 107 * 256 + 196 * 65536);
  // 2 is what pageCountAfter gives for 12 entries at 10 a page.
  EXPECT_EQ(text("透明标签17"), "2");
  SuperListBox& games = find<SuperListBox>("超级列表框4");
  ASSERT_EQ(games.rowCount(), 10);
  // g12 was made last, so it is newest and comes first.
  EXPECT_EQ(games.cellText(0, kColumnName), "g12");
  EXPECT_EQ(games.currentRow(), 0);
  EXPECT_EQ(text("透明标签1"), "g12");
  // The page is read before the count, and with counted 0, because the view has no count yet.
  const std::vector<std::string> expected = {pageStatement(3, 0, 10, 0), "select COUNT(*) from wzsj where fl=3"};
  EXPECT_EQ(log->statements(), expected);
}

TEST_F(Navigation, ReleaseAloneDoesNothingAndOnlyTheLeftButtonCounts) {
  open(entries(3, "3"));
  // Neither a bare release nor a right-button press moves the window off home.
  QTest::mouseRelease(&find<HyperlinkBox>("游戏娱乐"), Qt::LeftButton);
  QTest::mousePress(&find<HyperlinkBox>("游戏娱乐"), Qt::RightButton);
  EXPECT_EQ(tab(), 0);
}

TEST_F(Navigation, PressingTwiceReloadsAndRecountsTwice) {
  open(entries(3, "2"));
  log->clear();
  press("音频软件");
  press("音频软件");
  // Each press issues a page statement and a count, so two presses give 4, and the first row is
  // selected again.
  EXPECT_EQ(log->statements().size(), 4u);
  EXPECT_EQ(find<SuperListBox>("超级列表框3").currentRow(), 0);
}

TEST_F(Navigation, EverySliderPositionAndTab) {
  open(entries(1, "7"));
  // Walking down from the last link ends on 首页, so home is also checked with kHighlightColour
  // after a real press.
  for (int view = 7; view >= 0; --view) {
    press(kLinks[view]);
    EXPECT_EQ(tab(), view);
    EXPECT_EQ(sliderX(), 205 + 80 * view);
    expectColours(view, NavigationBar::kHighlightColour);
  }
}

TEST_F(Navigation, CategoryKeepsItsPageAcrossSwitching) {
  // 15 entries give 2 pages. Coming back to the category reloads page 2 with the counted 15 now
  // known, and that page holds the last 5 rows.
  open(entries(15, "6"));
  press("系统工具");
  click("按钮_下一页6");
  ASSERT_EQ(text("透明标签32"), "2");
  press("首页");
  log->clear();
  press("系统工具");
  EXPECT_EQ(text("透明标签32"), "2");
  EXPECT_TRUE(log->contains(pageStatement(6, 1, 10, 15)));
  EXPECT_EQ(find<SuperListBox>("超级列表框7").rowCount(), 5);
}

TEST_F(Navigation, HomeNeitherReloadsNorSelects) {
  open(entries(3, "1"));
  press("聊天软件");
  log->clear();
  // Emptying the home list by hand shows that pressing 首页 does not refill it: no statement is
  // logged and no row comes back.
  find<SuperListBox>("超级列表框1").deleteAllRows();
  press("首页");
  EXPECT_TRUE(log->statements().empty());
  EXPECT_EQ(find<SuperListBox>("超级列表框1").rowCount(), 0);
  EXPECT_EQ(tab(), 0);
}

class Search : public Navigation {
 protected:
  // Types `text`, presses 搜索一下 and waits for the follow-up's 首页 action.
  void search(const std::string& typed) {
    press("游戏娱乐");  // away from 首页, so the follow-up shows
    find<QLineEdit>("编辑框4").setText(toDisplay(typed));
    // Cleared after the press, so only the search's own statements remain.
    log->clear();
    click("按钮_搜索");
    EXPECT_EVENTUALLY_EQ(tab(), 0);
    EXPECT_EVENTUALLY_EQ(sliderX(), 205);
    expectColours(0, NavigationBar::kHighlightColour);
  }
  // Reads the name column of the home list from top to bottom, which is where search results land.
  std::vector<std::string> names() {
    const SuperListBox& home = find<SuperListBox>("超级列表框1");
    std::vector<std::string> found;
    for (int row = 0; row < home.rowCount(); ++row) found.push_back(home.cellText(row, kColumnName));
    return found;
  }
  std::vector<CatalogEntry> named(const std::vector<std::string>& catalogNames) {
    std::vector<CatalogEntry> made;
    int n = 0;
    for (const std::string& name : catalogNames) {
      // The category cycles through 1 to 7 (n % 7 + 1, so the 8th name is in category 1 again), so
      // matches span categories.
      CatalogEntry entry = entries(1, std::to_string(n++ % 7 + 1))[0];
      entry.name = name;
      made.push_back(entry);
    }
    return made;
  }
};

using Names = std::vector<std::string>;

TEST_F(Search, OneTermListsEveryMatchNewestFirstWithoutPaging) {
  Names catalog;
  for (int n = 0; n < 14; ++n) catalog.push_back(kPlayer + std::to_string(n));
  catalog.push_back(kMusic);
  open(named(catalog));
  // Home is moved to page 2 first. The search neither resets that page state (currentPage stays 1)
  // nor pages its own result: all 14 matches come in one list.
  click("按钮_下一页");
  search(kPlayer);
  // like '%term%' keeps only names holding the whole term. not exists keeps, for each id, only the
  // row at its earliest matching position. limit 1001 fetches one more than the 1000 shown, so a
  // longer result can be told of.
  EXPECT_EQ(log->statements(),
            Names{"select wzsj.* from wzsj_gram straight_join wzsj on wzsj.id = wzsj_gram.id where wzsj_gram.g = '" +
                  kPlayer + "' and mc like '%" + kPlayer +
                  "%' and not exists (select 1 from wzsj_gram earlier where earlier.g = '" + kPlayer +
                  "' and earlier.id = wzsj.id and earlier.pos < wzsj_gram.pos) ORDER BY wzsj_gram.id DESC limit 1001"});
  ASSERT_EQ(names().size(), 14u);
  EXPECT_EQ(names().front(), kPlayer + "13");
  EXPECT_EQ(names().back(), kPlayer + "0");
  // Search results are listed with no row selected.
  EXPECT_EQ(find<SuperListBox>("超级列表框1").currentRow(), -1);
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(text("透明标签5"), "2");
  EXPECT_EQ(window->pages().pageState(0).currentPage, 1);
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Search, CommasSplitIntoAtMostTwoTerms) {
  open(named({kMusic + "1", kVideo + "1", kGame + "1", "other"}));
  struct Case {
    std::string typed;
    Names found;
  };
  // Only the first two comma-split terms count, and their matches are merged newest first, so
  // kGame is dropped in the third case. An empty first term matches every name, while an empty
  // second term adds nothing.
  const std::vector<Case> cases = {
      {kMusic + ",", {kMusic + "1"}},
      {"," + kMusic, {"other", kGame + "1", kVideo + "1", kMusic + "1"}},
      {kMusic + "," + kVideo + "," + kGame, {kVideo + "1", kMusic + "1"}},
      {kMusic + "\xA3\xAC" + kVideo, {}},  // a full-width comma is part of the one term
  };
  for (const Case& c : cases) {
    search(c.typed);
    EXPECT_EQ(names(), c.found) << fromDisplay(toDisplay(c.typed));
  }
  // The full-width comma stays inside the one term: the like pattern holds kMusic, the comma bytes
  // and kVideo together, and no name contains that.
  EXPECT_TRUE(log->contains(
      "select wzsj.* from wzsj_gram straight_join wzsj on wzsj.id = wzsj_gram.id where "
      "wzsj_gram.g = '\xA3\xAC" +
      kVideo + "' and mc like '%" + kMusic + "\xA3\xAC" + kVideo +
      "%' and not exists (select 1 from wzsj_gram earlier where earlier.g = '\xA3\xAC" + kVideo +
      "' and earlier.id = wzsj.id and earlier.pos < wzsj_gram.pos) ORDER BY wzsj_gram.id DESC limit 1001"));
}

TEST_F(Search, EmptyTextAndNoMatchTellTheUser) {
  open(entries(3, "1"));
  // An empty text issues no statement and only asks for input, in an OK box under the default
  // title.
  search("");
  EXPECT_TRUE(names().empty());
  EXPECT_TRUE(log->statements().empty());
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, kEnterText);
  EXPECT_EQ(boxes.shown()[0].title, kDefaultMessageTitle);
  EXPECT_EQ(boxes.shown()[0].style, kMessageOk);

  // A text with no match shows the no-data box, titled kHint, in the information style.
  search("nothing like it");
  EXPECT_TRUE(names().empty());
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.shown()[1].text, kNoData);
  EXPECT_EQ(boxes.shown()[1].title, kHint);
  EXPECT_EQ(boxes.shown()[1].style, kMessageInformation);
}

// A search lists the newest 1 000 matches, and says so only when there are
// more: 1 000 matches are listed whole without a word.
TEST_F(Search, AtMostTheNewestThousandMatchesAreListedAndMoreAreToldOf) {
  Names catalog;
  // Ids rise in the order old0, kPlayer1 to kPlayer1000, then kMusic, so old0 is the oldest name.
  for (int n = 0; n < 1001; ++n) catalog.push_back((n == 0 ? "old" : kPlayer) + std::to_string(n));
  catalog.push_back(kMusic);
  open(named(catalog));

  search(kPlayer);  // 1 000 matches
  ASSERT_EQ(names().size(), 1000u);
  EXPECT_EQ(names().front(), kPlayer + "1000");
  EXPECT_EQ(names().back(), kPlayer + "1");
  EXPECT_EQ(boxes.count(), 0u);

  // Adding ",old" makes 1001 matches, one past the limit, so old0 is cut and the kResultsCut box
  // appears.
  search(kPlayer + ",old");  // 1 001 matches
  ASSERT_EQ(names().size(), 1000u);
  EXPECT_EQ(names().front(), kPlayer + "1000");
  EXPECT_EQ(names().back(), kPlayer + "1");  // the oldest match is the one left out
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, kResultsCut);
  EXPECT_EQ(boxes.shown()[0].title, kHint);
  EXPECT_EQ(boxes.shown()[0].style, kMessageInformation);

  search(",");  // an empty first term matches every name
  EXPECT_EQ(names().size(), 1000u);
  EXPECT_EQ(names().front(), kMusic);
  // All 1002 names also pass the 1000 limit, so a second box is counted.
  EXPECT_EQ(boxes.count(), 2u);
}

TEST_F(Search, HomeLinkAfterASearchKeepsTheResult) {
  open(named({kMusic + "1", "other1", "other2"}));
  search(kMusic);
  log->clear();
  // After a search, pressing 首页 neither reloads the list nor replaces the result.
  press("首页");
  EXPECT_EQ(names(), Names{kMusic + "1"});
  EXPECT_TRUE(log->statements().empty());
}

// Hostile texts are data: the statement never fails and lists only names
// that contain the whole text. % and _ match only themselves.
TEST_F(Search, HostileTextsAreSearchedAsData) {
  const std::string backslashTrail = "\x81\x5C";   // 乗, second byte \ .
  const std::string underscoreTrail = "\x81\x5F";  // 乢, second byte _
  // Quotes, comment markers, backslashes and the like wildcards are each searched for. Each text
  // is also in the catalog wrapped in brackets, so it always has one exact match.
  const Names hostile = {
      "'",
      "' OR '1'='1",
      "%' OR 1=1 -- ",
      "x'; DROP TABLE wzsj; --",
      "\\",
      "\\'",
      "a\\",
      "/*",
      "*/ OR 1=1 /*",
      "#",
      "%",
      "_",
      "5%",
      "a_c",
      "\"",
      kMusic + "'" + kVideo,
      kMusic + "\\" + kVideo,
      kMusic + "%' OR mc like '%" + kVideo,
      backslashTrail + "'",
      backslashTrail + "' OR 1=1 -- ",
      underscoreTrail,
  };
  // These are decoys. abc and a-c would match a_c, and 5x would match 5%, if _ or % acted as
  // wildcards. The kMusic/kVideo pairs would match texts that join them with quote tricks. The
  // two-byte names play the same part for the texts ending in a backslash or underscore second
  // byte.
  Names catalog = {"abc",
                   "5x",
                   "a-c",
                   kMusic + kVideo,
                   kMusic + "x" + kVideo,
                   backslashTrail,
                   "\x81"
                   "A"};
  for (const std::string& text : hostile) catalog.push_back("[" + text + "]");
  open(named(catalog));
  for (const std::string& typed : hostile) {
    const std::size_t boxesBefore = boxes.count();
    search(typed);
    const Names found = names();
    // An unchanged box count means the no-data box was not shown for this text.
    EXPECT_EQ(boxes.count(), boxesBefore) << "no result for " << typed;
    ASSERT_FALSE(found.empty()) << typed;
    for (const std::string& name : found) {
      EXPECT_NE(name.find(typed), std::string::npos) << name << " listed for " << typed;
    }
    EXPECT_NE(std::find(found.begin(), found.end(), "[" + typed + "]"), found.end()) << typed;
  }
  // The table is still there and whole.
  search("");
  // Counting home again and reading status part 5 must give the full catalog size: the table still
  // answers and has lost no row.
  window->pages().countPages(0);
  settle();
  EXPECT_EQ(statusPart(5), std::to_string(catalog.size()));
}

}  // namespace
}  // namespace qimubox::testing
