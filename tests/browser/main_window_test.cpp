// The main window's creation, chrome, category pages, paging and detail
// panel, against the test database.
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMovie>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <atomic>
#include <thread>

#include "browser/catalog_rows.h"
#include "browser/category.h"
#include "browser/usage_statistics.h"
#include "catalogdb/catalog_queries.h"
#include "forms/controls/part_status_bar.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "platform/gbk_convert.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/local_http_server.h"
#include "tests/support/png_bytes.h"

namespace qimubox::testing {
namespace {

// The home view counts only ids above 0, while its pages still list lower ids.
const std::string kHomeCount = "select COUNT(*) from wzsj where id>0";

// The icon served to the detail panel is a PNG of a single red colour.
std::string pngBytes() { return pngOf(QColor(Qt::red).rgb()); }

using Creation = MainWindowTest;

TEST_F(Creation, FillsStatusBarHomePageAndDetailsInOrder) {
  // With 12 entries of category 1, the home view has two pages: the first holds e12 down to e3,
  // and it is selected on row 0.
  open(entries(12, "1"));
  EXPECT_EQ(statusPart(1), "V1.0");
  EXPECT_EQ(statusPart(3), "V1.0");
  EXPECT_EQ(statusPart(5), "12");
  EXPECT_EQ(statusPart(7), "");
  EXPECT_EQ(text("透明标签5"), "2");
  EXPECT_EQ(text("透明标签7"), "1");
  SuperListBox& home = find<SuperListBox>("超级列表框1");
  ASSERT_EQ(home.rowCount(), 10);
  EXPECT_EQ(home.cellText(0, kColumnName), "e12");  // newest first
  EXPECT_EQ(home.currentRow(), 0);
  EXPECT_EQ(text("透明标签1"), "e12");
  EXPECT_EQ(text("标签1"), state.settings.announcement);
  EXPECT_EQ(window->pages().pageSize(), 10);
  const std::vector<std::string> sent = log->statements();
  // The first three statements must be the home count, page 0 read with a count of 12, and then
  // the ggw read, in that order. Statements sent after them are not compared.
  const std::vector<std::string> expected = {kHomeCount, pageStatement(0, 0, 10, 12), "SELECT * FROM ggw"};
  ASSERT_GE(sent.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(sent.begin(), sent.begin() + 3), expected);
}

TEST_F(Creation, GivesEveryListRowsOf29Pixels) {
  open(entries(3, "1"));
  for (const char* name : {"超级列表框1", "超级列表框2", "超级列表框3", "超级列表框4", "超级列表框5", "超级列表框6",
                           "超级列表框7", "超级列表框8"}) {
    EXPECT_EQ(find<SuperListBox>(name).rowHeight(), 29) << name;
  }
  SuperListBox& home = find<SuperListBox>("超级列表框1");
  // The visual rectangle exists only after layout, so its height is polled rather than read at
  // once.
  EXPECT_EVENTUALLY_EQ(home.visualItemRect(home.topLevelItem(0)).height(), 29);
}

TEST_F(Creation, BindsTheAnnouncementLabelFromItsThread) {
  // Values other than the ones the window sets, so that each call shows.
  state.announcementLabel = std::make_unique<RichTextLabel>();
  // Each value differs from what the window applies, so every setter call it makes is visible
  // afterwards.
  RichTextLabel& label = *state.announcementLabel;
  label.SetMargin(9);
  label.SetScrollInterval(77);
  label.SetPlainTextColor(123u);
  label.SetLinkColor(456u);
  ASSERT_EQ(label.margin(), 9);
  ASSERT_EQ(label.linkColor(), 456u);
  open(entries(1, "1"));
  // The binding happens on the label's own thread, so each check polls until it has run.
  EXPECT_EVENTUALLY_EQ(label.GetSubclassedWindow(), &find<QLabel>("标签1"));
  EXPECT_EVENTUALLY_EQ(label.margin(), 5);
  EXPECT_EVENTUALLY_EQ(label.scrollInterval(), 600);
  EXPECT_EVENTUALLY_EQ(label.plainTextColor(), 0u);
  // 255 × 65536 = 16711680 is the exact colour value the window is expected to set.
  EXPECT_EVENTUALLY_EQ(label.linkColor(), 255u * 65536u);
}

TEST_F(Creation, SidePanelButtonsOnlyForTheOnSwitch) {
  // Only the kOn text shows the side-panel buttons. An empty value, "1", "ON" and any other text
  // leave them hidden.
  const std::vector<std::pair<std::string, bool>> cases = {
      {kOn, true}, {"", false}, {"1", false}, {"ON", false}, {"\xCA\xC7", false}};  // 是
  for (const auto& [tgkg, shown] : cases) {
    SiteSettings settings = settingsWithVersion("V1.0");
    settings.sidePanelSwitch = tgkg;
    open(entries(1, "1"), settings);
    if (shown) {
      EXPECT_EVENTUALLY(find<QPushButton>("更新").isVisible());
      EXPECT_TRUE(find<QPushButton>("加群1").isVisible());
    } else {
      // Whatever the switch thread found has been applied by now.
      EXPECT_EVENTUALLY(window->workersIdle());
      EXPECT_FALSE(find<QPushButton>("更新").isVisible()) << tgkg;
      EXPECT_FALSE(find<QPushButton>("加群1").isVisible()) << tgkg;
    }
    // Each case opens a fresh window; open would also reset it, but doing it here destroys the
    // window before the settings of the next case are built.
    window.reset();
  }
}

TEST_F(Creation, EmptySettingsShowEmptyAnnouncementAndVersion) {
  // Empty settings leave the version part and the announcement label blank, while the entry count
  // still appears.
  open(entries(2, "1"), SiteSettings{});
  EXPECT_EQ(statusPart(3), "");
  EXPECT_EQ(text("标签1"), "");
  EXPECT_EQ(statusPart(5), "2");
}

using Chrome = MainWindowTest;

TEST_F(Chrome, CloseClosesTheConnectionAndEndsWithZero) {
  open(entries(1, "1"));
  click("关闭");
  // Closing closes the catalog connection and reports exit code 0 through the hook instead of
  // ending the process.
  EXPECT_TRUE(state.catalog.closed());
  EXPECT_EQ(exitCodes, std::vector<int>{0});
}

TEST_F(Chrome, GroupLinkMinimiseAndUpdateCheck) {
  SiteSettings settings = settingsWithVersion("V1.0");
  settings.sidePanelSwitch = kOn;
  // The side panel is switched on so that 加群1 and 更新 are visible and can be clicked.
  open(entries(1, "1"), settings);
  click("加群1");
  ASSERT_EQ(shellOpens.opened().size(), 1u);
  EXPECT_EQ(shellOpens.opened()[0].address, settings.groupLink);
  click("关闭1");
  // 关闭1 minimises the window, unlike 关闭.
  EXPECT_TRUE(window->windowState() & Qt::WindowMinimized);

  click("更新");
  // The latest version V1.0 equals the running version, so 更新 shows a single message and opens no
  // updater.
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text,
            "\xB5\xB1\xC7\xB0\xCE\xAA\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE\xCE\xDE\xD0\xE8\xB8\xFC\xD0\xC2");
  EXPECT_EQ(updaterOpened, 0);
}

TEST_F(Chrome, UpdateCheckWithANewVersionOpensTheUpdaterOnYes) {
  // V1.1 differs from the running V1.0 and state.updateOffered is set, so the check asks a yes/no
  // question.
  SiteSettings settings = settingsWithVersion("V1.1");
  state.updateOffered = true;
  open(entries(1, "1"), settings);
  boxes.answerNext(kAnswerNo);
  window->checkForUpdate();
  EXPECT_EQ(updaterOpened, 0);
  EXPECT_TRUE(window->isVisible());
  boxes.answerNext(kAnswerYes);
  window->checkForUpdate();
  // Only the yes answer opens the updater, and it also hides the window.
  EXPECT_EQ(updaterOpened, 1);
  EXPECT_FALSE(window->isVisible());
  ASSERT_EQ(boxes.count(), 2u);
  EXPECT_EQ(boxes.shown()[1].style, kMessageYesNo);
  EXPECT_EQ(boxes.shown()[1].title, kDefaultMessageTitle);
}

// 检查更新 asks even when the update is forced: the switch only matters at login.
TEST_F(Chrome, UpdateCheckAsksAlsoWhenTheUpdateIsForced) {
  SiteSettings settings = settingsWithVersion("V1.1");
  // The forced switch is on, yet the check still shows the yes/no box, and a no answer keeps the
  // window open.
  settings.forcedUpdateSwitch = kOn;
  state.updateOffered = true;
  open(entries(1, "1"), settings);
  boxes.answerNext(kAnswerNo);
  window->checkForUpdate();
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].style, kMessageYesNo);
  EXPECT_EQ(updaterOpened, 0);
  EXPECT_TRUE(window->isVisible());
}

using Pages = MainWindowTest;

TEST_F(Pages, PageCountIsRoundedUp) {
  // The page count is the entry count divided by 10, rounded up: 11 gives 2, 21 gives 3, and 0
  // gives 0.
  const std::vector<std::pair<int, std::string>> cases = {{10, "1"}, {11, "2"}, {20, "2"},
                                                          {21, "3"}, {9, "1"},  {0, "0"}};
  for (const auto& [count, pages] : cases) {
    open(entries(count, "3"));
    window->pages().countPages(3);
    settle();
    EXPECT_EQ(text("透明标签17"), pages) << count;
    // Category 3 is counted with its own fl filter, not with the home statement.
    EXPECT_TRUE(log->contains("select COUNT(*) from wzsj where fl=3"));
    window.reset();
  }
}

TEST_F(Pages, EmptyCountKeepsThePreviousPageCount) {
  open(entries(25, "3"));
  window->pages().countPages(3);
  settle();
  EXPECT_EQ(text("透明标签17"), "3");
  // The empty catalog counts 0 for category 3, yet 透明标签17 keeps showing 3. The home count of 0
  // still reaches status part 5.
  testdb::CatalogFixture none;
  ASSERT_TRUE(testdb::loadCatalog(none));
  window->pages().countPages(3);
  settle();
  EXPECT_EQ(text("透明标签17"), "3");
  window->pages().countPages(0);
  settle();
  EXPECT_EQ(statusPart(5), "0");
}

TEST_F(Pages, HomeCountSkipsIdsBelowOneButListsThem) {
  std::vector<CatalogEntry> catalog = entries(3, "9");
  // Entry e1 gets id -5, so the home count is 2 while all three rows are listed.
  catalog[0].id = -5;
  open(catalog);
  EXPECT_EQ(statusPart(5), "2");
  EXPECT_EQ(find<SuperListBox>("超级列表框1").rowCount(), 3);
}

TEST_F(Pages, RowsCarryTheEightColumns) {
  std::vector<CatalogEntry> catalog = entries(1, "4");
  catalog[0].iconAddress = "http://127.0.0.1:1/icon.png";
  open(catalog);
  const SuperListBox& home = find<SuperListBox>("超级列表框1");
  EXPECT_EQ(home.columnCount(), 8);
  EXPECT_EQ(home.cellText(0, kColumnId), "1");
  EXPECT_EQ(home.cellText(0, kColumnIntroduction), "intro e1");
  EXPECT_EQ(home.cellText(0, kColumnUpdateTime), catalog[0].updateTime);
  EXPECT_EQ(home.cellText(0, kColumnSize), "1MB");
  EXPECT_EQ(home.cellText(0, kColumnIcon), catalog[0].iconAddress);
  EXPECT_EQ(home.cellText(0, kColumnDownload), catalog[0].downloadAddress);
  EXPECT_EQ(home.cellText(0, kColumnCategory), "4");
  // Columns 0, 5, 6 and 7 exist but have zero width.
  for (int hidden : {0, 5, 6, 7}) EXPECT_EQ(home.columnWidth(hidden), 0) << hidden;
  EXPECT_FALSE(find<PictureBox>("图片框4").isVisible());
}

TEST_F(Pages, MovesAndRefusals) {
  // 25 entries make three pages of 10, 10 and 5 rows.
  open(entries(25, "1"));  // three home pages
  // Going back from page 1 is refused with an information box titled kHint, and the page stays 1.
  click("按钮_上一页");
  ASSERT_EQ(boxes.count(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, "\xD5\xE2\xCA\xC7\xB5\xDA\xD2\xBB\xD2\xB3");
  EXPECT_EQ(boxes.shown()[0].title, kHint);
  EXPECT_EQ(boxes.shown()[0].style, kMessageInformation);
  EXPECT_EQ(text("透明标签7"), "1");

  log->clear();
  click("按钮_尾页");
  EXPECT_EQ(text("透明标签7"), "3");
  // The last page is page index 2, read with the count of 25, and it shows the remaining 5 rows.
  EXPECT_TRUE(log->contains(pageStatement(0, 2, 10, 25)));
  EXPECT_EQ(find<SuperListBox>("超级列表框1").rowCount(), 5);
  for (const char* refused : {"按钮_下一页", "按钮_尾页"}) {
    click(refused);
    EXPECT_EQ(boxes.shown().back().text, "\xD2\xD1\xBE\xAD\xCA\xC7\xD7\xEE\xBA\xF3\xD2\xBB\xD2\xB3\xC1\xCB");
    EXPECT_EQ(boxes.shown().back().style, kMessageInformation);
    EXPECT_EQ(text("透明标签7"), "3");
  }
  // One box came from going back on page 1 and one from each of the two refused moves on the last
  // page.
  EXPECT_EQ(boxes.count(), 3u);
  click("按钮_上一页");
  EXPECT_EQ(text("透明标签7"), "2");
  click("按钮_首页");
  EXPECT_EQ(text("透明标签7"), "1");
  click("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(find<SuperListBox>("超级列表框1").currentRow(), 0);
  // Page 2 starts at the eleventh newest entry: 25 − 10 = 15, so e15 is shown and selected.
  EXPECT_EQ(text("透明标签1"), "e15");
}

TEST_F(Pages, JumpBoxValues) {
  // 5 is clamped to the last page, 3. A leading number with trailing letters uses the number, and
  // zero, empty, negative or non-numeric input goes to page 1.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"5", "3"}, {"2", "2"},  {"2abc", "2"}, {"3", "3"},       {"0", "1"},
      {"", "1"},  {"-4", "1"}, {"abc", "1"},  {"\xA3\xB2", "2"}};  // full-width 2
  open(entries(25, "1"));
  for (const auto& [typed, page] : cases) {
    find<QLineEdit>("编辑框2").setText(toDisplay(typed));
    log->clear();
    click("按钮_跳转");
    EXPECT_EQ(text("透明标签7"), page) << typed;
    // The label shows pages from 1, while pageStatement takes a page index from 0. The typed text
    // stays in the box unchanged.
    EXPECT_TRUE(log->contains(pageStatement(0, std::stoi(page) - 1, 10, 25))) << typed;
    EXPECT_EQ(fromDisplay(find<QLineEdit>("编辑框2").text()), typed);
  }
}

TEST_F(Pages, FifthHomePageSendsOffsetForty) {
  // Page 5 is index 4, which is offset 40, and 55 − 40 = 15 makes e15 its first row.
  open(entries(55, "2"));
  find<QLineEdit>("编辑框2").setText(QStringLiteral("5"));
  log->clear();
  click("按钮_跳转");
  EXPECT_TRUE(log->contains(pageStatement(0, 4, 10, 55)));
  EXPECT_EQ(find<SuperListBox>("超级列表框1").cellText(0, kColumnName), "e15");
}

TEST_F(Pages, CategoryWithoutCountRefusesNextAndReloadsFirst) {
  open(entries(5, "6"));
  // Category 6 has not been counted yet, so moving to the next page is refused.
  click("按钮_下一页6");
  EXPECT_EQ(boxes.count(), 1u);
  log->clear();
  click("按钮_首页6");
  // 首页6 reloads page 0 with a count of 0, and all 5 entries of category 6 fit on that page.
  EXPECT_TRUE(log->contains(pageStatement(6, 0, 10, 0)));
  EXPECT_EQ(text("透明标签32"), "1");
  EXPECT_EQ(find<SuperListBox>("超级列表框7").rowCount(), 5);
}

TEST_F(Pages, RefreshResetsOnlyTheHomeViewAndRecountsAll) {
  // All 25 entries are in category 3, so home and category 3 each have three pages.
  std::vector<CatalogEntry> catalog = entries(25, "3");
  open(catalog);
  click("按钮_尾页");  // home on page 3
  window->navigation().activateCategory(3);
  settle();
  click("按钮_下一页3");  // 游戏娱乐 on page 2
  ASSERT_EQ(text("透明标签19"), "2");
  const std::string detailBefore = text("透明标签1");
  log->clear();
  window->refreshAction().trigger();
  settle();
  // The refresh sends home back to page 1 with no row selected and the detail panel unchanged,
  // while category 3 stays on its second page.
  EXPECT_EQ(text("透明标签7"), "1");
  EXPECT_EQ(window->pages().pageState(0).currentPage, 0);
  EXPECT_EQ(window->pages().pageState(3).currentPage, 1);
  EXPECT_EQ(text("透明标签19"), "2");
  EXPECT_EQ(find<SuperListBox>("超级列表框1").cellText(0, kColumnName), "e25");
  EXPECT_EQ(find<SuperListBox>("超级列表框4").cellText(0, kColumnName), "e15");
  EXPECT_EQ(find<SuperListBox>("超级列表框1").currentRow(), -1);
  EXPECT_EQ(text("透明标签1"), detailBefore);
  int counts = 0;
  for (const std::string& statement : log->statements()) counts += statement.starts_with("select COUNT(*) from");
  // The refresh sends 8 counts: one for home and one for each of the seven categories.
  EXPECT_EQ(counts, 8);
  // The empty categories, counted for the first time.
  for (const char* label : {"透明标签10", "透明标签15", "透明标签21", "透明标签26", "透明标签30", "透明标签34"})
    EXPECT_EQ(text(label), "0") << label;
}

TEST_F(Pages, LoadingPictureRestsOnceThePageHasCome) {
  open(entries(3, "1"));
  PictureBox& loading = find<PictureBox>("图片框4");
  // The loading picture is animated, but once the page has arrived it is hidden and its movie is
  // paused.
  ASSERT_TRUE(loading.isAnimated());
  EXPECT_FALSE(loading.isVisible());
  EXPECT_EQ(loading.movie()->state(), QMovie::Paused);
}

TEST_F(Pages, RightClickOnAListPopsUpTheRefreshMenu) {
  open(entries(2, "1"));
  SuperListBox& list = find<SuperListBox>("超级列表框5");
  // A right click reaches a list as a context-menu event, by mouse or by key.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), list.viewport()->mapToGlobal(QPoint(5, 5)));
  // The event is sent straight to the viewport, which is where the list receives context-menu
  // events.
  QCoreApplication::sendEvent(list.viewport(), &rightClick);
  EXPECT_EVENTUALLY(window->listMenu().isVisible());
  // The menu is hidden again so that it does not outlive the check.
  window->listMenu().hide();
}

// Entries of no category (fl outside 1 to 7) are listed and counted only in 首页.
TEST_F(Pages, EntriesOfNoCategoryAppearOnlyInHome) {
  std::vector<CatalogEntry> catalog = entries(2, "3", "g");
  // Two category-3 entries plus entries with fl 0, 8, -1 and 12 give 6 home rows, and only view 3
  // lists any of them.
  for (const std::string fl : {"0", "8", "-1", "12"}) catalog.push_back(entries(1, fl, "x" + fl)[0]);
  open(catalog);
  EXPECT_EQ(find<SuperListBox>("超级列表框1").rowCount(), 6);
  EXPECT_EQ(statusPart(5), "6");
  for (int view = 1; view <= 7; ++view) {
    window->navigation().activateCategory(view);
    settle();
    EXPECT_EQ(window->pages().list(view).rowCount(), view == 3 ? 2 : 0) << view;
  }
}

using Details = MainWindowTest;

TEST_F(Details, SecondRowShowsItsEntryAndIcon) {
  // Declared before the server, whose threads read them until it stops.
  const std::string png = pngBytes();
  std::atomic<int> junkServed{0};
  LocalHttpServer icons;
  icons.routes().Get("/icon.png", [&png](const httplib::Request&, httplib::Response& response) {
    response.set_content(png, "image/png");
  });
  icons.routes().Get("/junk", [&junkServed](const httplib::Request&, httplib::Response& response) {
    response.set_content("not a picture", "text/plain");
    ++junkServed;
  });
  icons.start();
  std::vector<CatalogEntry> catalog = entries(3, "1");
  catalog[1].iconAddress = icons.url("/icon.png");  // row 1 (newest first: e3, e2, e1)
  catalog[0].iconAddress = icons.url("/junk");      // row 2
  open(catalog);
  // Row 0 is selected after opening and has no icon address, so no picture is shown.
  EXPECT_FALSE(find<PictureBox>("图片框2").hasPicture());  // row 0 has no icon address

  SuperListBox& home = find<SuperListBox>("超级列表框1");
  home.selectRow(1);
  EXPECT_EQ(text("透明标签1"), "e2");
  EXPECT_EQ(text("透明标签2"), catalog[1].updateTime);
  EXPECT_EQ(text("透明标签3"), "2MB");
  EXPECT_EQ(fromDisplay(find<QPlainTextEdit>("编辑框1").toPlainText()), "intro e2");
  // The icon is fetched asynchronously, so the picture is polled for.
  EXPECT_EVENTUALLY(find<PictureBox>("图片框2").hasPicture());
  click("下载");
  ASSERT_EQ(shellOpens.opened().size(), 1u);
  EXPECT_EQ(shellOpens.opened()[0].address, catalog[1].downloadAddress);

  home.selectRow(2);
  // Waiting for the junk fetch and then for the picture loader to go idle makes sure the failed
  // reply has been handled before the check that the picture is cleared.
  ASSERT_EVENTUALLY(junkServed == 1);
  EXPECT_EVENTUALLY(window->pictures().idle());  // the reply has come back to the window
  EXPECT_FALSE(find<PictureBox>("图片框2").hasPicture());
  EXPECT_EQ(text("透明标签1"), "e1");
}

// QLabel's own rule: rich text when told so, or when told AutoText and the
// text looks like markup.
bool showsAsPlainText(const QLabel& label) {
  // This applies the same test QLabel itself uses to choose plain or rich rendering.
  return label.textFormat() == Qt::PlainText ||
         (label.textFormat() == Qt::AutoText && !Qt::mightBeRichText(label.text()));
}

TEST_F(Details, CatalogTextsShowAsTheirPlainText) {
  const std::string markup = "<b>x</b>";
  std::vector<CatalogEntry> catalog = entries(1, "1");
  catalog[0].name = markup;
  catalog[0].updateTime = markup;
  catalog[0].sizeText = markup;
  // The version is set to markup as well, so status part 3 is checked along with the detail
  // labels.
  open(catalog, settingsWithVersion(markup));
  SuperListBox& home = find<SuperListBox>("超级列表框1");
  ASSERT_EQ(home.rowCount(), 1);
  EXPECT_EQ(home.cellText(0, kColumnName), markup);
  for (const char* name : {"透明标签1", "透明标签2", "透明标签3"}) {
    SCOPED_TRACE(name);
    const QLabel& label = find<QLabel>(name);
    EXPECT_EQ(fromDisplay(label.text()), markup);
    EXPECT_TRUE(showsAsPlainText(label));
  }
  EXPECT_EQ(statusPart(3), markup);
  // Every part of the status bar must render its text plainly, not just part 3.
  for (const QLabel* part : find<PartStatusBar>("状态条1").findChildren<QLabel*>()) {
    EXPECT_TRUE(showsAsPlainText(*part)) << part->text().toStdString();
  }
}

TEST_F(Details, KeyboardMovesTheDetailsToo) {
  open(entries(3, "1"));
  SuperListBox& home = find<SuperListBox>("超级列表框1");
  home.setFocus();
  // A Down key press moves the current row to 1 and updates the detail panel to e2, just as a
  // selection would.
  QTest::keyClick(&home, Qt::Key_Down);
  EXPECT_EQ(home.currentRow(), 1);
  EXPECT_EQ(text("透明标签1"), "e2");
}

TEST_F(Details, EmptyPageKeepsThePreviousEntry) {
  open(entries(11, "1"));  // two pages counted
  // Every entry goes after the count, so the second page comes back empty
  // from whichever end of the count it is read.
  const auto admin = testdb::connectAsAdmin();
  ASSERT_NE(admin, nullptr);
  // All rows are deleted after the count of 11 was taken, so page 2 reads back empty.
  ASSERT_TRUE(execute(admin.get(), "DELETE FROM wzsj"));
  click("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(find<SuperListBox>("超级列表框1").rowCount(), 0);
  // The empty page leaves the detail panel on e11, and the download button still opens e11's
  // address.
  EXPECT_EQ(text("透明标签1"), "e11");
  click("下载");
  ASSERT_EQ(shellOpens.opened().size(), 1u);
  EXPECT_EQ(shellOpens.opened()[0].address, "http://127.0.0.1:1/e11.zip");
}

TEST_F(Details, DownloadBeforeAnyEntryOpensNothing) {
  // With no entries there is no download address, so the button opens nothing.
  open({});
  EXPECT_EQ(window->details().downloadAddress(), "");
  click("下载");
  EXPECT_TRUE(shellOpens.opened().empty());
}

// Addresses come from the network: one that is not a web page is dropped
// without a word, from the download button and from the group link alike.
TEST_F(Details, AddressesThatAreNotWebPagesOpenNothing) {
  std::vector<CatalogEntry> catalog = entries(1, "1");
  // A file address and a javascript address are both kept as data but are never opened.
  catalog[0].downloadAddress = "file://host/share/setup.exe";
  SiteSettings settings = settingsWithVersion("V1.0");
  settings.sidePanelSwitch = kOn;
  settings.groupLink = "javascript:alert(1)";
  open(catalog, settings);
  EXPECT_EQ(window->details().downloadAddress(), catalog[0].downloadAddress);
  click("下载");
  click("加群1");
  EXPECT_TRUE(shellOpens.opened().empty());
}

}  // namespace
}  // namespace qimubox::testing

namespace qimubox::testing {
namespace {

using Statistics = MainWindowTest;

TEST_F(Statistics, CountReplyFillsPartSeven) {
  LocalHttpServer endpoint;
  // A request with a var parameter gets "true". Any other request gets a byte-order mark followed
  // by 123, which must be stripped before display.
  endpoint.routes().Get("/hezi/tongji.php", [](const httplib::Request& request, httplib::Response& response) {
    response.set_content(request.has_param("var") ? "true"
                                                  : "\xEF\xBB\xBF"
                                                    "123",
                         "text/plain");
  });
  endpoint.start();
  hooks.statsHost = endpoint.authority();
  open(entries(1, "1"));
  // The statistics address is built from the host given in the hooks.
  EXPECT_EQ(state.statsBaseUrl, "http://" + endpoint.authority() + "/hezi/tongji.php");
  EXPECT_EVENTUALLY_EQ(statusPart(7), std::string("123"));
  EXPECT_EQ(state.usageCountText, "123");
}

TEST_F(Statistics, UnreachableEndpointDeliversAnEmptyCount) {
  auto requests = std::make_shared<std::atomic<int>>(0);
  auto countMayGo = std::make_shared<std::atomic<bool>>(false);
  hooks.statsFetch = [requests, countMayGo](const std::string& url, const std::stop_token& stop) {
    // The count request waits until the test has put a stale count up.
    if (url.ends_with("?return=times3")) {
      while (!*countMayGo) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::string body = fetchStatisticsReply(url, stop);
    ++*requests;
    return body;
  };
  open(entries(1, "1"));
  // Four other requests finish first, then the released count request makes a fifth.
  ASSERT_EVENTUALLY(requests->load() == 4);
  find<PartStatusBar>("状态条1").setPartText(7, "stale");
  state.usageCountText = "stale";
  *countMayGo = true;
  // The refused loopback port yields an empty count, which clears both status part 7 and
  // usageCountText.
  EXPECT_EVENTUALLY_EQ(statusPart(7), std::string());
  EXPECT_EQ(state.usageCountText, "");
  EXPECT_EQ(requests->load(), 5);
}

TEST_F(Statistics, ClosingWhileTheThreadWaitsEndsItAtOnce) {
  auto requests = std::make_shared<std::atomic<int>>(0);
  // Far longer than any test may run: only the stop can end the wait.
  hooks.statsRetryWait = std::chrono::hours(1);
  // Each reply of "no" is followed by the hour-long retry wait, so only one request can be made
  // before the stop.
  hooks.statsFetch = [requests](const std::string&, const std::stop_token&) {
    ++*requests;
    return std::string("no");
  };
  open(entries(1, "1"));
  EXPECT_EVENTUALLY(requests->load() >= 1);
  // Closing must end the wait at once, since the reset joins the statistics thread and no second
  // request may be made.
  click("关闭");
  window.reset();  // joins the statistics thread
  EXPECT_EQ(requests->load(), 1);
}

}  // namespace
}  // namespace qimubox::testing
