// The eight paged catalog views of the main window: counting a view's pages,
// loading its current page, 刷新 for all of them, and the five paging
// buttons of each view. A click moves the page, writes its number and
// empties the list at once; the statements run on the catalog thread in the
// order of the clicks (see CatalogSteps), and the rows and counts show when
// their results come. A click that needs a count still to come is decided
// once that count is in.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "browser/catalog_steps.h"
#include "browser/category.h"
#include "browser/page_state.h"

class QLabel;
class QLineEdit;

namespace qimubox {

class MainForm;
class PartStatusBar;
class PictureBox;
class SuperListBox;

class CatalogPages {
 public:
  CatalogPages(MainForm& form, CatalogSteps& steps);

  void setPageSize(int entries) { pageSize_ = entries; }
  int pageSize() const { return pageSize_; }
  const PageState& pageState(int view) const { return states_.at(static_cast<std::size_t>(view)); }
  SuperListBox& list(int view) const { return *views_.at(static_cast<std::size_t>(view)).list; }

  // Recounts the view: its page count label, and for 首页 the entry total in
  // status bar part 5.
  void countPages(int view);
  // Empties the view's list and fills it with its current page when that
  // comes; selects nothing. 图片框4 shows while a page is on its way.
  void loadPage(int view);
  // Selects the view's first row once what was asked for before has come.
  void selectFirstRow(int view);
  // 刷新: 首页 back to its first page, then every view recounted and reloaded.
  void refreshAll();

  // The paging buttons; each ends by selecting row 0 of the view's list.
  void goFirstPage(int view);
  void goPreviousPage(int view);
  void goNextPage(int view);
  void goLastPage(int view);
  // The jump box's text is read at the click.
  void goToPage(int view);

 private:
  struct ViewControls {
    SuperListBox* list;
    QLabel* pageNumber;
    QLabel* pageCount;
    QLineEdit* jumpBox;
  };

  PageState& state(int view) { return states_.at(static_cast<std::size_t>(view)); }
  const ViewControls& controls(int view) const { return views_.at(static_cast<std::size_t>(view)); }
  // Writes the page number label, loads the page and selects its first row.
  void showPage(int view);
  // Runs `move` now, or queued behind what it must follow (see the source).
  void movePage(int view, bool readsPageCount, std::function<void()> move);
  void refuse(const char* gbkText);

  MainForm& form_;
  CatalogSteps& steps_;
  PartStatusBar& statusBar_;
  PictureBox& loadingPicture_;
  std::array<ViewControls, kCategoryCount> views_;
  std::array<PageState, kCategoryCount> states_{};
  int pageSize_ = 0;
};

}  // namespace qimubox
