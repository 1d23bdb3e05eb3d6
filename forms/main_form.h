// The main window, 991 × 613 at (50, 50) without a title bar: the left pane,
// the navigation bar, the banner, the search row, the eight catalog pages of
// `选择夹1`, the detail panel, the announcement and the status bar. The
// browser, the banner and the announcement label attach the behaviour.
// The catalog pages are made from one page form, catalog_page.ui, a page
// for each row of the category table, its controls named by the row; a
// new view needs a row there and its link in main_form.ui.
#pragma once

#include <QAction>
#include <QMenu>
#include <QTimer>
#include <QWidget>
#include <array>

#include "browser/category.h"
#include "forms/controls/hyperlink_box.h"
#include "forms/controls/part_status_bar.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/controls/transparent_label.h"
#include "forms/ui_main_form.h"

namespace qimubox {

// The controls of one catalog view (a row of the category table).
struct CatalogPageControls {
  SuperListBox& list;
  QLabel& pageNumber;  // 第 … 页
  QLabel& pageCount;   // 共 … 页
  QLineEdit& jumpBox;
  QPushButton& firstPage;
  QPushButton& previousPage;
  QPushButton& nextPage;
  QPushButton& lastPage;
  QPushButton& jump;
};

// 分组框1, the detail panel.
struct DetailControls {
  QLabel& name;
  QLabel& updateTime;
  QLabel& size;
  QPlainTextEdit& introduction;
  PictureBox& icon;
  QPushButton& download;
};

// The navigation bar: a link per view over its slider, and the pages it switches.
struct NavigationControls {
  std::array<HyperlinkBox*, kCategoryCount> links;
  TransparentLabel& slider;
  QTabWidget& pages;
};

// 图片框3, the banner, with its title and its six dots.
struct BannerControls {
  PictureBox& picture;
  QLabel& title;
  std::array<TransparentLabel*, 6> dots;
};

class MainForm : public QWidget {
  Q_OBJECT

 public:
  static constexpr int listRowHeight = 29;

  explicit MainForm(QWidget* parent = nullptr);

  CatalogPageControls catalogPage(int view) const;
  DetailControls detailControls() const;
  NavigationControls navigationControls() const;
  BannerControls bannerControls() const;
  QLineEdit& searchBox() const { return *ui_.编辑框4; }
  QPushButton& searchButton() const { return *ui_.按钮_搜索; }
  PartStatusBar& statusBar() const { return *ui_.状态条1; }
  // 图片框4, shown while a page is on its way.
  PictureBox& loadingPicture() const { return *ui_.图片框4; }
  // 标签1 in 分组框2, the announcement.
  QLabel& announcementLabel() const { return *ui_.标签1; }
  QPushButton& closeButton() const { return *ui_.关闭; }
  QPushButton& minimizeButton() const { return *ui_.关闭1; }
  // The side panel's 加入QQ群 and 检查更新, hidden until its switch is on.
  QPushButton& joinGroupButton() const { return *ui_.加群1; }
  QPushButton& updateButton() const { return *ui_.更新; }
  // `时钟1`, the banner's timer, stopped until the window is set up.
  QTimer& bannerTimer() { return *bannerTimer_; }
  // `菜单`, popped up by a right click on a list, and its one item `刷新`.
  QMenu& listMenu() { return *listMenu_; }
  QAction& refreshAction() { return *refreshAction_; }

 private:
  // A page of 选择夹1 made from the page form, named after `view`'s row, its
  // controls next under Tab after `tabBefore`. Returns its last control under Tab.
  QWidget* addCatalogPage(const Category& view, QWidget& tabBefore);

  Ui::MainForm ui_;
  QTimer* bannerTimer_;
  QMenu* listMenu_;
  QAction* refreshAction_;
};

}  // namespace qimubox
