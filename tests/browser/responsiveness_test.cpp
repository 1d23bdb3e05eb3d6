// The window never waits on the network: picture hosts that hang, a catalog
// server that freezes, restarts or goes, closing at any moment, and clicks
// that come faster than the server answers.
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "browser/catalog_rows.h"
#include "browser/category.h"
#include "browser/navigation_bar.h"
#include "catalogdb/catalog_queries.h"
#include "forms/controls/hyperlink_box.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/controls/transparent_label.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/black_hole.h"
#include "tests/support/eventually.h"
#include "tests/support/local_http_server.h"
#include "tests/support/png_bytes.h"
#include "web/picture_source.h"

namespace qimubox::testing {
namespace {

class Responsiveness : public MainWindowTest {
 protected:
  std::vector<CatalogEntry> withIcons(int count, const std::string& icon) {
    std::vector<CatalogEntry> catalog = entries(count, "1");
    for (CatalogEntry& entry : catalog) entry.iconAddress = icon;
    return catalog;
  }
  // Presses a button without waiting for what it asks of the catalog.
  void press(const char* buttonName) { find<QPushButton>(buttonName).click(); }
  SuperListBox& home() { return find<SuperListBox>("超级列表框1"); }
  QRgb iconColour() {
    const QPixmap icon = find<PictureBox>("图片框2").pixmap();
    return icon.isNull() ? 0 : icon.toImage().pixel(2, 2);
  }
};

TEST_F(Responsiveness, AHungIconHostHoldsNoClick) {
  BlackHole hungHost;
  open(withIcons(25, hungHost.url("/icon.png")));
  click("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(home().cellText(0, kColumnName), "e15");
  EXPECT_EQ(text("透明标签1"), "e15");
  home().selectRow(4);
  EXPECT_EQ(text("透明标签1"), "e11");
  click("按钮_尾页");
  EXPECT_EQ(text("透明标签7"), "3");
  // Closing with three fetches hanging ends them: the window's workers are
  // joined, and nothing of theirs is left to come.
  EXPECT_FALSE(window->pictures().idle());
  window.reset();
}

// A host that never ends the icon's body: the fetch gives up at the picture
// limit, nothing is shown, and the window answers meanwhile.
TEST_F(Responsiveness, AnEndlessIconIsCutOffAtTheLimitAndHoldsNoClick) {
  LocalHttpServer icons;
  std::atomic<std::size_t> sent{0};
  std::atomic<int> hungUp{0};
  icons.routes().Get("/endless.png", [&](const httplib::Request&, httplib::Response& response) {
    response.set_chunked_content_provider("image/png", [&](std::size_t, httplib::DataSink& sink) {
      static const std::string piece(64 * 1024, 'p');
      if (!sink.write(piece.data(), piece.size())) {
        ++hungUp;
        return false;
      }
      sent += piece.size();
      return true;
    });
  });
  icons.start();
  open(withIcons(15, icons.url("/endless.png")));
  click("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(text("透明标签1"), "e5");
  ASSERT_EVENTUALLY_WITHIN(hungUp >= 1, 20000);
  // The limit, plus what the loopback socket buffers held when it hung up.
  EXPECT_LT(sent, kPictureByteLimit + (std::size_t{32} << 20));
  EXPECT_FALSE(find<PictureBox>("图片框2").hasPicture());
}

TEST_F(Responsiveness, ALateIconNeverReplacesANewerSelectionsIcon) {
  LocalHttpServer icons;
  std::atomic<int> slowServed{0};
  icons.routes().Get("/slow.png", [&](const httplib::Request&, httplib::Response& response) {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    response.set_content(pngOf(QColor(Qt::red).rgb()), "image/png");
    ++slowServed;
  });
  icons.routes().Get("/fast.png", [](const httplib::Request&, httplib::Response& response) {
    response.set_content(pngOf(QColor(Qt::blue).rgb()), "image/png");
  });
  icons.start();
  std::vector<CatalogEntry> catalog = entries(3, "1");
  catalog[1].iconAddress = icons.url("/slow.png");  // row 1 (newest first)
  catalog[0].iconAddress = icons.url("/fast.png");  // row 2
  open(catalog);
  home().selectRow(1);
  home().selectRow(2);
  EXPECT_EVENTUALLY_EQ(iconColour(), QColor(Qt::blue).rgb());
  ASSERT_EVENTUALLY(slowServed == 1);
  EXPECT_EVENTUALLY(window->pictures().idle());  // the slow icon has come back
  EXPECT_EQ(iconColour(), QColor(Qt::blue).rgb());
  EXPECT_EQ(text("透明标签1"), "e1");
  // Back on row 1, its icon comes from the cache at once.
  home().selectRow(1);
  EXPECT_EQ(iconColour(), QColor(Qt::red).rgb());
}

TEST_F(Responsiveness, FastClicksEndAsTheSameClicksOneByOne) {
  open(entries(35, "1"));
  log->clear();
  for (const char* button :
       {"按钮_下一页", "按钮_下一页", "按钮_上一页", "按钮_下一页", "按钮_下一页", "按钮_下一页"}) {
    press(button);
  }
  settle();
  // 4 pages: the last 下一页 is refused on page 4.
  EXPECT_EQ(text("透明标签7"), "4");
  EXPECT_EQ(home().rowCount(), 5);
  EXPECT_EQ(home().cellText(0, kColumnName), "e5");
  EXPECT_EQ(home().currentRow(), 0);
  EXPECT_EQ(text("透明标签1"), "e5");
  ASSERT_EQ(boxes.count(), 1u);
  // Page 2 went out at the first click; the pages the later clicks passed
  // were never sent, only the one they ended on.
  EXPECT_EQ(log->statements(), (std::vector<std::string>{pageStatement(0, 1, 10, 35), pageStatement(0, 3, 10, 35)}));
}

// A click shows at once even while the server holds an earlier one: the
// link's tab page, slider and colours change at the press, and the page
// state at a paging click. A 下一页 that needs a count still on its way is
// decided once that count is in.
TEST_F(Responsiveness, ClicksShowAtOnceWhileTheServerHoldsAnEarlierOne) {
  testdb::PrivateServer server("test-mariadb-window-held", "demo");
  ASSERT_TRUE(server.running());
  openOn(server.state());
  ASSERT_TRUE(server.pause());
  press("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(home().rowCount(), 0);

  QTabWidget& pages = find<QTabWidget>("选择夹1");
  HyperlinkBox& games = find<HyperlinkBox>("游戏娱乐");
  QTest::mousePress(&games, Qt::LeftButton);
  EXPECT_EQ(pages.currentIndex(), 3);
  EXPECT_EQ(find<TransparentLabel>("滑块").x(), games.x());
  EXPECT_EQ(games.textColor(), NavigationBar::kHighlightColour);
  EXPECT_EQ(find<HyperlinkBox>("首页").textColor(), NavigationBar::kIdleColour);

  // 游戏娱乐 has not been counted yet: its 下一页 waits for the count.
  press("按钮_下一页3");
  EXPECT_EQ(text("透明标签19"), "1");
  ASSERT_TRUE(server.resume());
  EXPECT_EVENTUALLY(window->catalogIdle());
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(home().rowCount(), 10);
  const int gamesPages = std::stoi(text("透明标签17"));
  EXPECT_EQ(text("透明标签19"), gamesPages > 1 ? "2" : "1");
  EXPECT_EQ(pages.currentIndex(), 3);
}

// The catalog server freezes (SIGSTOP): the window stays live, the page asked
// for comes when the server goes on, and closing does not wait for it.
TEST_F(Responsiveness, APausedServersPageComesWhenItGoesOnAndClosingDoesNotWait) {
  testdb::PrivateServer server("test-mariadb-window-paused", "demo");
  ASSERT_TRUE(server.running());
  openOn(server.state());
  ASSERT_EQ(home().rowCount(), 10);
  ASSERT_TRUE(server.pause());
  press("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  EXPECT_EQ(home().rowCount(), 0);
  EXPECT_TRUE(find<PictureBox>("图片框4").isVisible());
  ASSERT_TRUE(server.resume());
  EXPECT_EVENTUALLY(window->catalogIdle());
  EXPECT_EQ(home().rowCount(), 10);
  EXPECT_FALSE(find<PictureBox>("图片框4").isVisible());

  ASSERT_TRUE(server.pause());
  press("按钮_下一页");
  EXPECT_FALSE(window->catalogIdle());
  press("关闭");
  window.reset();
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_TRUE(state.catalog.closed());
}

// The server restarts under the running window: the next click opens the
// connection again and shows rows.
TEST_F(Responsiveness, ARestartedServerIsReconnectedOnTheNextClick) {
  testdb::PrivateServer server("test-mariadb-window-restarted", "demo");
  ASSERT_TRUE(server.running());
  openOn(server.state());
  const std::string pageTwoFirst = [&] {
    click("按钮_下一页");
    return home().cellText(0, kColumnName);
  }();
  click("按钮_首页");
  ASSERT_TRUE(server.restart());
  click("按钮_下一页");
  EXPECT_EQ(text("透明标签7"), "2");
  ASSERT_EQ(home().rowCount(), 10);
  EXPECT_EQ(home().cellText(0, kColumnName), pageTwoFirst);
  EXPECT_TRUE(log->contains("SET NAMES GBK"));
}

}  // namespace
}  // namespace qimubox::testing
