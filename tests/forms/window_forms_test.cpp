// The splash and main windows: sizes, captions and every control's place.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QMovie>
#include <QTabBar>
#include <QTabWidget>
#include <string>
#include <vector>

#include "forms/form_control.h"
#include "forms/main_form.h"
#include "forms/splash_form.h"
#include "platform/gbk_convert.h"
#include "tests/forms/layout_checks.h"

namespace qimubox {
namespace {

// The splash form has a fixed size of 818×519, no frame and an empty title.
TEST(SplashFormTest, IsFramelessWithItsControls) {
  SplashForm form;
  EXPECT_EQ(form.size(), QSize(818, 519));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(form.windowTitle().isEmpty());
  // The background picture starts at x −65 and is 959 wide, so it spans from −65 to 894 and
  // extends past both sides of the 818-wide form; the connecting animation 图片框1 starts hidden.
  testing::expectLayout(
      form, {
                {"图片框_登陆", "qimubox::PictureBox", -65, 0, 959, 520, true, nullptr},
                {"关闭2", "QPushButton", 852, 11, 29, 29, true, "\xA1\xC1"},                           // ×
                {"关闭3", "QPushButton", 808, 12, 29, 29, true, "\xA9\xA4"},                           // ─
                {"login", "QPushButton", 439, 287, 81, 32, true, "\xBD\xF8\xC8\xEB\xC8\xED\xBC\xFE"},  // 进入软件
                {"透明标签20", "qimubox::TransparentLabel", 429, 256, 100, 20, true, "By\xA3\xBAQuelto"},  // By：Quelto
                {"图片框13", "qimubox::PictureBox", 424, 133, 111, 111, true, nullptr},
                {"图片框1", "qimubox::PictureBox", 379, 160, 200, 200, false, nullptr},
            });
  // Tooltips are checked the other way round from captions: the GBK bytes go through toDisplay and
  // are compared as QStrings.
  EXPECT_EQ(formControl<QPushButton>(form, "关闭2").toolTip(), toDisplay("\xB9\xD8\xB1\xD5"));          // 关闭
  EXPECT_EQ(formControl<QPushButton>(form, "关闭3").toolTip(), toDisplay("\xD7\xEE\xD0\xA1\xBB\xAF"));  // 最小化
  // The background and the 111×111 logo hold still pictures, but the connecting picture already
  // has its movie loaded while it is hidden.
  EXPECT_TRUE(formControl<PictureBox>(form, "图片框_登陆").hasPicture());
  EXPECT_TRUE(formControl<PictureBox>(form, "图片框13").hasPicture());
  EXPECT_FALSE(formControl<PictureBox>(form, "图片框13").isAnimated());
  EXPECT_TRUE(formControl<PictureBox>(form, "图片框1").isAnimated());
}

TEST(SplashFormTest, ConnectingAnimationPlaysOnlyOnceShown) {
  SplashForm form;
  form.show();
  ASSERT_TRUE(formControl<PictureBox>(form, "图片框1").isAnimated());
  // Showing the form does not start the movie, because its box is still hidden at design time.
  EXPECT_EQ(formControl<PictureBox>(form, "图片框1").movie()->state(), QMovie::Paused);
  form.showConnecting();
  // showConnecting shows the box, and that sets the movie running.
  EXPECT_EQ(formControl<PictureBox>(form, "图片框1").movie()->state(), QMovie::Running);
  form.hide();
  // Hiding the whole form pauses the movie again, through the same parent-hiding rule the
  // PictureBox tests check.
  EXPECT_EQ(formControl<PictureBox>(form, "图片框1").movie()->state(), QMovie::Paused);
}

TEST(MainFormTest, IsFramelessWithItsCaptionAndPlace) {
  MainForm form;
  // The geometry fixes both the form's place and its size of 991×613.
  EXPECT_EQ(form.geometry(), QRect(50, 50, 991, 613));
  EXPECT_TRUE(form.windowFlags().testFlag(Qt::FramelessWindowHint));
  // The title is turned back into GBK with fromDisplay before being compared with the byte string.
  EXPECT_EQ(fromDisplay(form.windowTitle()),
            "\xC6\xDC\xC4\xBE\xB7\xBB\xC8\xED\xBC\xFE\xBA\xD0\xD7\xD3v1.0");  // 栖木坊软件盒子v1.0
}

// Each row is checked in its own parent, so the eight lists and their paging rows share the same
// coordinates: each one sits on its own tab page. The category links step by 80 from x 205, each
// 60 wide; 滑块 has the same x and width as the 首页 link. The status bar at y 593 with height 20 ends
// at 613, the form's height.
TEST(MainFormTest, HasEveryControlInItsPlace) {
  MainForm form;
  testing::expectLayout(
      form,
      {
          {"图片框_", "qimubox::PictureBox", 0, 0, 180, 592, true, nullptr},
          {"图片框1", "qimubox::PictureBox", 45, 65, 90, 90, true, nullptr},
          {"透明标签9", "qimubox::TransparentLabel", 40, 164, 100, 20, true, "By\xA3\xBAQuelto"},  // By：Quelto
          {"加群1", "QPushButton", 10, 500, 160, 32, false, "\xBC\xD3\xC8\xEBQQ\xC8\xBA"},         // 加入QQ群
          {"更新", "QPushButton", 10, 550, 160, 32, false, "\xBC\xEC\xB2\xE9\xB8\xFC\xD0\xC2"},    // 检查更新
          {"外形框", "QFrame", 8, 0, 992, 592, true, nullptr},
          {"关闭1", "QPushButton", 919, 7, 29, 29, true, "\xA9\xA4"},  // ─
          {"关闭", "QPushButton", 956, 7, 29, 29, true, "\xA1\xC1"},   // ×
          {"滑块", "QLabel", 205, 1, 60, 5, true, nullptr},
          {"首页", "qimubox::HyperlinkBox", 205, 20, 60, 24, true, "\xCA\xD7\xD2\xB3"},                      // 首页
          {"聊天软件", "qimubox::HyperlinkBox", 285, 20, 60, 24, true, "\xC1\xC4\xCC\xEC\xC8\xED\xBC\xFE"},  // 聊天软件
          {"音频软件", "qimubox::HyperlinkBox", 365, 20, 60, 24, true, "\xD2\xF4\xC6\xB5\xC8\xED\xBC\xFE"},  // 音频软件
          {"游戏娱乐", "qimubox::HyperlinkBox", 445, 20, 60, 24, true, "\xD3\xCE\xCF\xB7\xD3\xE9\xC0\xD6"},  // 游戏娱乐
          {"安全杀毒", "qimubox::HyperlinkBox", 525, 20, 60, 24, true, "\xB0\xB2\xC8\xAB\xC9\xB1\xB6\xBE"},  // 安全杀毒
          {"网络应用", "qimubox::HyperlinkBox", 605, 20, 60, 24, true, "\xCD\xF8\xC2\xE7\xD3\xA6\xD3\xC3"},  // 网络应用
          {"系统工具", "qimubox::HyperlinkBox", 685, 20, 60, 24, true, "\xCF\xB5\xCD\xB3\xB9\xA4\xBE\xDF"},  // 系统工具
          {"其他软件", "qimubox::HyperlinkBox", 765, 20, 60, 24, true, "\xC6\xE4\xCB\xFB\xC8\xED\xBC\xFE"},  // 其他软件
          {"图片框3", "qimubox::PictureBox", 176, 64, 520, 88, true, nullptr},
          {"透明标签37", "qimubox::TransparentLabel", 3, 72, 360, 14, true,
           "\xD5\xE2\xB8\xF6\xCA\xC7\xB1\xEA\xCC\xE2"},  // 这个是标题
          {"标签10", "QLabel", 384, 72, 14, 14, true, nullptr},
          {"标签11", "QLabel", 408, 72, 14, 14, true, nullptr},
          {"标签12", "QLabel", 432, 72, 14, 14, true, nullptr},
          {"标签13", "QLabel", 456, 72, 14, 14, true, nullptr},
          {"标签14", "QLabel", 480, 72, 14, 14, true, nullptr},
          {"标签15", "QLabel", 504, 72, 14, 14, true, nullptr},
          {"编辑框4", "QLineEdit", 176, 160, 416, 30, true, nullptr},
          {"按钮_搜索", "QPushButton", 600, 160, 96, 30, true, "\xCB\xD1\xCB\xF7\xD2\xBB\xCF\xC2"},  // 搜索一下
          {"选择夹1", "QTabWidget", 172, 194, 533, 400, true, nullptr},
          {"分组框1", "QGroupBox", 708, 191, 272, 392, true, nullptr},
          {"透明标签1", "qimubox::TransparentLabel", 8, 23, 256, 40, true,
           "\xC8\xED\xBC\xFE\xC3\xFB\xB3\xC6"},  // 软件名称
          {"透明标签2", "qimubox::TransparentLabel", 8, 70, 128, 40, true,
           "\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4\xA3\xBA"
           "2026.06.06"},  // 更新时间：2026.06.06
          {"透明标签3", "qimubox::TransparentLabel", 150, 70, 104, 40, true,
           "\xC8\xED\xBC\xFE\xB4\xF3\xD0\xA1\xA3\xBA"
           "1000MB"},  // 软件大小：1000MB
          {"编辑框1", "QPlainTextEdit", 8, 111, 256, 233, true, nullptr},
          {"图片框2", "qimubox::PictureBox", 5, 10, 60, 60, true, nullptr},
          {"下载", "QPushButton", 62, 350, 160, 32, true, "\xC1\xA2\xBC\xB4\xCF\xC2\xD4\xD8"},  // 立即下载
          {"分组框2", "QGroupBox", 705, 64, 272, 127, true, "\xB9\xAB\xB8\xE6"},                // 公告
          {"标签1", "QLabel", 4, 16, 264, 104, true, nullptr},
          {"图片框4", "qimubox::PictureBox", 346, 272, 200, 200, true, nullptr},
          // Along the bottom edge, below the content frame, as a docked status bar lies.
          {"状态条1", "qimubox::PartStatusBar", 0, 593, 991, 20, true, nullptr},
          {"超级列表框1", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框2", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签5", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签7", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框2", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页1", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页1", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页1", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页1", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转1", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框5", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签10", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签12", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框3", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页2", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页2", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页2", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页2", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转2", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框6", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签15", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签14", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框4", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页3", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页3", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页3", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页3", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转3", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框7", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签17", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签19", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框5", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页4", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页4", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页4", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页4", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转4", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框8", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签21", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签22", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框6", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页5", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页5", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页5", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页5", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转5", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框9", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签26", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签28", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框7", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页6", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页6", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页6", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页6", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转6", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框10", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签30", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签32", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
          {"超级列表框8", "qimubox::SuperListBox", 2, 10, 529, 325, true, nullptr},
          {"按钮_首页7", "QPushButton", 19, 345, 69, 23, true, "\xCA\xD7\xD2\xB3"},             // 首页
          {"按钮_上一页7", "QPushButton", 105, 345, 69, 23, true, "\xC9\xCF\xD2\xBB\xD2\xB3"},  // 上一页
          {"按钮_下一页7", "QPushButton", 196, 345, 69, 23, true, "\xCF\xC2\xD2\xBB\xD2\xB3"},  // 下一页
          {"按钮_尾页7", "QPushButton", 287, 345, 69, 23, true, "\xCE\xB2\xD2\xB3"},            // 尾页
          {"按钮_跳转7", "QPushButton", 376, 345, 141, 23, true,
           "\xCC\xF8\xD7\xAA\xB5\xBD\xB5\xDA               \xD2\xB3"},  // 跳转到第               页
          {"编辑框11", "QLineEdit", 444, 345, 33, 23, true, nullptr},
          {"透明标签34", "qimubox::TransparentLabel", 124, 375, 29, 16, true, "999"},
          {"透明标签36", "qimubox::TransparentLabel", 216, 375, 29, 16, true, "1"},
      });
  // Of the pictures in the table, only 图片框4 is checked for animation here.
  EXPECT_TRUE(formControl<PictureBox>(form, "图片框4").isAnimated());
}

TEST(MainFormTest, CatalogPagesHaveTheirListsInOrder) {
  MainForm form;
  QTabWidget& pages = formControl<QTabWidget>(form, "选择夹1");
  // There are eight pages, and the first is current on construction.
  ASSERT_EQ(pages.count(), 8);
  EXPECT_EQ(pages.currentIndex(), 0);
  const char* const tabTexts[] = {"\xCA\xD7\xD2\xB3",
                                  "\xC1\xC4\xCC\xEC\xC8\xED\xBC\xFE",
                                  "\xD2\xF4\xC6\xB5\xC8\xED\xBC\xFE",
                                  "\xD3\xCE\xCF\xB7\xD3\xE9\xC0\xD6",
                                  "\xB0\xB2\xC8\xAB\xC9\xB1\xB6\xBE",
                                  "\xCD\xF8\xC2\xE7\xD3\xA6\xD3\xC3",
                                  "\xCF\xB5\xCD\xB3\xB9\xA4\xBE\xDF",
                                  "\xC6\xE4\xCB\xFB\xC8\xED\xBC\xFE"};  // 首页 … 其他软件
  for (int view = 0; view < 8; ++view) {
    SCOPED_TRACE(view);
    // Tab captions are compared as GBK bytes after fromDisplay.
    EXPECT_EQ(fromDisplay(pages.tabText(view)), tabTexts[view]);
    // Page index view holds the list numbered view + 1, so page 0 has 超级列表框1; findChild searches
    // the page's descendants recursively, so the list doesn't have to be a direct child.
    const QString listName = QStringLiteral("超级列表框%1").arg(view + 1);
    EXPECT_NE(pages.widget(view)->findChild<SuperListBox*>(listName), nullptr);
  }
}

// Tab walks the window from the top: the caption buttons, the search row,
// the pages with each page's list and controls in page order, then the
// detail panel. The tab bar's own buttons are left out.
TEST(MainFormTest, TabWalksThePagesBetweenTheSearchAndTheDetails) {
  MainForm form;
  std::vector<std::string> order;
  // The focus chain is a ring that starts and ends at the form, so the walk stops once it comes
  // back to the form.
  for (QWidget* w = form.nextInFocusChain(); w != &form; w = w->nextInFocusChain()) {
    // Both the tab bar and its child widgets, such as its scroll buttons, are left out of the
    // order.
    const bool inTabBar = qobject_cast<QTabBar*>(w) || qobject_cast<QTabBar*>(w->parentWidget());
    // Only widgets whose focus policy includes Tab focus are recorded; visibility is not checked,
    // so controls hidden at design time still count.
    if ((w->focusPolicy() & Qt::TabFocus) && !inTabBar) order.push_back(w->objectName().toStdString());
  }
  // 关闭1 comes before 关闭, which follows their left-to-right places at x 919 and x 956.
  std::vector<std::string> expected = {"关闭1", "关闭", "编辑框4", "按钮_搜索", "选择夹1"};
  for (const Category& view : categories()) {
    // Each category adds its list, the four paging buttons, the jump button and the jump box, in
    // the order categories() returns the categories.
    expected.insert(expected.end(), {view.listName, view.firstPageName, view.previousPageName, view.nextPageName,
                                     view.lastPageName, view.jumpName, view.jumpBoxName});
  }
  // 加群1 and 更新 are hidden at design time, yet they are expected at the end of the chain.
  expected.insert(expected.end(), {"编辑框1", "下载", "加群1", "更新"});
  EXPECT_EQ(order, expected);
}

TEST(MainFormTest, ListsHaveTheEightColumnsAndTallRows) {
  MainForm form;
  // Each pair is a header text in GBK and a section width; four columns are expected to be 0 wide,
  // and the leading blanks in the sixth header are part of the expected text.
  const std::vector<std::pair<std::string, int>> columns = {
      {"id", 0},
      {"\xC3\xFB\xB3\xC6", 120},
      {"\xBC\xF2\xBD\xE9", 205},  // 名称 简介
      {"\xB8\xFC\xD0\xC2\xCA\xB1\xBC\xE4", 100},
      {"\xC8\xED\xBC\xFE\xB4\xF3\xD0\xA1", 100},  // 更新时间 软件大小
      {"                \xCD\xBC\xB1\xEA", 0},
      {"\xCF\xC2\xD4\xD8\xB5\xD8\xD6\xB7", 0},  // 图标 下载地址
      {"\xB7\xD6\xC0\xE0", 0}};                 // 分类
  // Lists are numbered from 1 to 8, matching the pages checked above.
  for (int view = 1; view <= 8; ++view) {
    SCOPED_TRACE(view);
    auto* list = form.findChild<SuperListBox*>(QStringLiteral("超级列表框%1").arg(view));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->columnCount(), 8);
    for (int column = 0; column < 8; ++column) {
      EXPECT_EQ(fromDisplay(list->headerItem()->text(column)), columns[column].first);
      EXPECT_EQ(list->header()->sectionSize(column), columns[column].second);
    }
    // One row with text is inserted so the list has an item to measure.
    list->setCellText(list->insertRow(), 1, "x");
    // The row's height on screen must equal MainForm::listRowHeight, so every list uses the same
    // tall rows.
    EXPECT_EQ(list->visualItemRect(list->topLevelItem(0)).height(), MainForm::listRowHeight);
  }
}

TEST(MainFormTest, StatusBarHasEightPartsWithCaptions) {
  MainForm form;
  const PartStatusBar& bar = formControl<PartStatusBar>(form, "状态条1");
  // Captions and value parts alternate: a caption part 80 wide (100 for the last) followed by an
  // empty value part 50 wide that is filled in later; together they take 540 of the bar's 991.
  const std::vector<std::pair<int, std::string>> parts = {{80, "\xB5\xB1\xC7\xB0\xB0\xE6\xB1\xBE"},
                                                          {50, ""},  // 当前版本
                                                          {80, "\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE"},
                                                          {50, ""},  // 最新版本
                                                          {80, "\xD7\xCA\xD4\xB4\xD7\xDC\xCA\xFD"},
                                                          {50, ""},  // 资源总数
                                                          {100, "\xBA\xD0\xD7\xD3\xCA\xB9\xD3\xC3\xB4\xCE\xCA\xFD"},
                                                          {50, ""}};  // 盒子使用次数
  ASSERT_EQ(bar.partCount(), 8);
  for (int part = 0; part < 8; ++part) {
    SCOPED_TRACE(part);
    EXPECT_EQ(bar.partWidth(part), parts[part].first);
    // Value parts start empty, so each one compares equal to the empty string.
    EXPECT_EQ(bar.partText(part), parts[part].second);
  }
  // The bar is as wide as the form, 991.
  EXPECT_EQ(bar.width(), 991);
}

TEST(MainFormTest, ColoursTimerAndMenuAreThoseOfTheDesign) {
  MainForm form;
  // With red in the low byte, the first link is 0, 120, 215 and the other seven are 120, 130, 180,
  // so the first link's colour differs from the rest.
  EXPECT_EQ(formControl<HyperlinkBox>(form, "首页").textColor(), 0 + 120 * 256 + 215 * 65536);
  for (const char* link : {"聊天软件", "音频软件", "游戏娱乐", "安全杀毒", "网络应用", "系统工具", "其他软件"}) {
    EXPECT_EQ(formControl<HyperlinkBox>(form, link).textColor(), 120 + 130 * 256 + 180 * 65536) << link;
  }
  for (const char* dot : {"标签10", "标签11", "标签12", "标签13", "标签14", "标签15"}) {
    // formControl<TransparentLabel> requires each dot to be a TransparentLabel, a stricter check
    // than the QLabel class the layout table asks for.
    EXPECT_EQ(formControl<TransparentLabel>(form, dot).backgroundColor(), 12632256) << dot;
  }
  EXPECT_EQ(form.findChild<QTimer*>(QStringLiteral("时钟1")), &form.bannerTimer());
  // Like the updater's timer, the banner timer found by name is the accessor's object and is idle
  // on construction.
  EXPECT_FALSE(form.bannerTimer().isActive());
  EXPECT_EQ(form.findChild<QMenu*>(QStringLiteral("菜单")), &form.listMenu());
  ASSERT_EQ(form.listMenu().actions().size(), 1);
  // The menu found by name is listMenu(), and its only action is the refresh action, whose text is
  // compared as GBK.
  EXPECT_EQ(fromDisplay(form.refreshAction().text()), "\xCB\xA2\xD0\xC2");  // 刷新
}

}  // namespace
}  // namespace qimubox
