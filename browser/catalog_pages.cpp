/*
 * Drives the eight paged catalog views through CatalogSteps. A click changes the view's PageState
 * and labels at once, while counts and page loads are queued as queries whose statements are built
 * when their turn comes. A count writes entries and pageCount, which later page loads and paging
 * decisions read, so a count queued ahead of a load feeds that load. Paging decisions that depend
 * on results still to come are queued as steps and run in click order, and selecting the first row
 * is likewise a step behind its page load.
 */
#include "browser/catalog_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <string>

#include "browser/catalog_rows.h"
#include "catalogdb/catalog_queries.h"
#include "forms/controls/part_status_bar.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "platform/message_box.h"
#include "platform/numbers.h"
#include "platform/texts.h"

namespace qimubox {

namespace {

// The status bar part that countPages fills with 首页's entry total.
constexpr int kEntryTotalPart = 5;
static_assert(kCategoryCount == kCatalogViewCount, "one list for each of the catalog's views");

}  // namespace

// Keeps pointers to every view's controls, so the form and its controls must outlive this object.
CatalogPages::CatalogPages(MainForm& form, CatalogSteps& steps)
    : form_(form), steps_(steps), statusBar_(form.statusBar()), loadingPicture_(form.loadingPicture()) {
  for (int view = 0; view < kCategoryCount; ++view) {
    const CatalogPageControls page = form.catalogPage(view);
    views_[static_cast<std::size_t>(view)] = {&page.list, &page.pageNumber, &page.pageCount, &page.jumpBox};
  }
}

void CatalogPages::countPages(int view) {
  steps_.query(
      CatalogSteps::Kind::Count, view,
      [view] { return [view](CatalogThread::Connection& connection) { return countEntries(connection.get(), view); }; },
      [this, view](std::int64_t entries) {
        if (view == kHomeView) statusBar_.setPartText(kEntryTotalPart, std::to_string(entries));
        PageState& counted = state(view);
        // The new page count is worked out from the entry total, the page size and the count held
        // before, and the label is rewritten with it.
        counted.pageCount = pageCountAfter(entries, pageSize_, counted.pageCount);
        counted.entries = entries;
        controls(view).pageCount->setText(toDisplay(std::to_string(counted.pageCount)));
      });
}

void CatalogPages::loadPage(int view) {
  controls(view).list->deleteAllRows();
  loadingPicture_.setVisible(true);
  steps_.query(
      CatalogSteps::Kind::Page, view,
      // The statement is made when the query's turn comes, from the page the
      // earlier clicks have left and the view's latest count.
      [this, view] {
        // The page and the entry total are read here, at the query's turn, not at the click. So a
        // count queued ahead has already set entries, and later paging clicks are reflected in the
        // page that is read.
        return [view, page = state(view).currentPage, pageSize = pageSize_,
                counted = state(view).entries](CatalogThread::Connection& connection) {
          return readPage(connection.get(), view, page, pageSize, counted);
        };
      },
      [this, view](const std::vector<CatalogEntry>& entries) {
        showEntryRows(entries, *controls(view).list);
        // This load is marked applied before apply runs, so the picture stays shown only while
        // another load is still queued or out.
        loadingPicture_.setVisible(steps_.pageLoadPending());
      });
}

void CatalogPages::selectFirstRow(int view) {
  steps_.step(CatalogSteps::Kind::SelectFirstRow, view, [this, view] { controls(view).list->selectRow(0); });
}

void CatalogPages::refreshAll() {
  const auto refresh = [this] {
    state(kHomeView).currentPage = 0;
    // The home view's label follows its page back to 1.
    controls(kHomeView).pageNumber->setText(toDisplay("1"));
    // Every list is emptied before the first query is queued. Each view's count is queued before
    // its load, so that load's statement uses the fresh total.
    for (int view = 0; view < kCategoryCount; ++view) controls(view).list->deleteAllRows();
    for (int view = 0; view < kCategoryCount; ++view) {
      countPages(view);
      loadPage(view);
    }
  };
  // It moves the home view's page: after any paging still to be decided.
  if (steps_.anyStepPending()) {
    // Queued for every view (-1): until it runs, stepPending is true for all views, so their
    // paging clicks queue behind it.
    steps_.step(CatalogSteps::Kind::Step, -1, refresh);
  } else {
    refresh();
  }
}

void CatalogPages::showPage(int view) {
  controls(view).pageNumber->setText(toDisplay(std::to_string(state(view).currentPage + 1)));
  loadPage(view);
  selectFirstRow(view);
}

void CatalogPages::refuse(const char* gbkText) { messageBox(gbkText, kMessageInformation, kHintTitle, &form_); }

void CatalogPages::movePage(int view, bool readsPageCount, std::function<void()> move) {
  // Decided at the click, unless it needs a count still to come or follows
  // paging of the view that is itself waiting.
  if (steps_.stepPending(view) || (readsPageCount && steps_.countPending(view))) {
    // For example, next-page clicked right after 刷新 queued a count waits for that count's
    // pageCount instead of deciding on the old one.
    steps_.step(CatalogSteps::Kind::Step, view, std::move(move));
  } else {
    move();
  }
}

void CatalogPages::goFirstPage(int view) {
  movePage(view, false, [this, view] {
    state(view).currentPage = 0;
    showPage(view);
  });
}

void CatalogPages::goPreviousPage(int view) {
  movePage(view, false, [this, view] {
    PageState& moving = state(view);
    // A refused move shows a message box, changes nothing, loads no page and selects no row.
    if (moving.currentPage == 0) {
      refuse(kFirstPageText);
      return;
    }
    --moving.currentPage;
    showPage(view);
  });
}

void CatalogPages::goNextPage(int view) {
  movePage(view, true, [this, view] {
    PageState& moving = state(view);
    // This also refuses when pageCount is 0 or 1, since currentPage 0 plus 1 is already at least
    // that.
    if (moving.currentPage + 1 >= moving.pageCount) {
      refuse(kLastPageText);
      return;
    }
    ++moving.currentPage;
    showPage(view);
  });
}

void CatalogPages::goLastPage(int view) {
  movePage(view, true, [this, view] {
    PageState& moving = state(view);
    if (moving.currentPage + 1 >= moving.pageCount) {
      refuse(kLastPageText);
      return;
    }
    // This refuses only when the view is already on its last page; from page index 0 of 5 it jumps
    // to index 4.
    moving.currentPage = moving.pageCount - 1;
    showPage(view);
  });
}

void CatalogPages::goToPage(int view) {
  // The text is read now, so editing the box after the click does not change a jump that is still
  // queued.
  const std::int64_t typed = textToInteger(fromDisplay(controls(view).jumpBox->text()));
  movePage(view, true, [this, view, typed] {
    state(view).currentPage = jumpTarget(typed, state(view).pageCount);
    showPage(view);
  });
}

}  // namespace qimubox
