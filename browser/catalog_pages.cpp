#include "browser/catalog_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <string>

#include "browser/catalog_rows.h"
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

constexpr int kEntryTotalPart = 5;

}  // namespace

CatalogPages::CatalogPages(MainForm& form, CatalogSteps& steps)
    : form_(form), steps_(steps), statusBar_(form.statusBar()), loadingPicture_(form.loadingPicture()) {
  for (int view = 0; view < kCategoryCount; ++view) {
    const CatalogPageControls page = form.catalogPage(view);
    views_[static_cast<std::size_t>(view)] = {&page.list, &page.pageNumber, &page.pageCount, &page.jumpBox};
  }
}

void CatalogPages::countPages(int view) {
  steps_.query<std::int64_t>(
      [statement = countStatement(view)](CatalogThread::Connection& connection) {
        // The server counts; only the one number comes back. No result counts 0.
        execute(connection.get(), statement);
        std::unique_ptr<RecordSet> result = storeResult(connection.get());
        std::string total;
        readField(result.get(), "COUNT(*)", total);
        freeResult(result);
        return textToInteger(total);
      },
      [this, view](std::int64_t entries) {
        if (view == kHomeView) statusBar_.setPartText(kEntryTotalPart, std::to_string(entries));
        PageState& counted = state(view);
        counted.pageCount = pageCountAfter(entries, pageSize_, counted.pageCount);
        counted.entries = entries;
        controls(view).pageCount->setText(toDisplay(std::to_string(counted.pageCount)));
      });
}

void CatalogPages::loadPage(int view) {
  // The statement is made when the earlier clicks have moved the page.
  steps_.step([this, view] {
    controls(view).list->deleteAllRows();
    loadingPicture_.setVisible(true);
    steps_.query<std::vector<CatalogEntry>>(
        [statement = pageStatement(view, state(view).currentPage, pageSize_, state(view).entries)](
            CatalogThread::Connection& connection) { return selectEntries(connection.get(), statement); },
        [this, view](std::vector<CatalogEntry> entries) {
          appendEntryRows(entries, *controls(view).list);
          loadingPicture_.setVisible(false);
        });
  });
}

void CatalogPages::selectFirstRow(int view) {
  steps_.step([this, view] { controls(view).list->selectRow(0); });
}

void CatalogPages::refreshAll() {
  steps_.step([this] {
    state(kHomeView).currentPage = 0;
    // The home view's label follows its page back to 1.
    controls(kHomeView).pageNumber->setText(toDisplay("1"));
    for (const ViewControls& view : views_) view.list->deleteAllRows();
    for (int view = 0; view < kCategoryCount; ++view) {
      countPages(view);
      loadPage(view);
    }
  });
}

void CatalogPages::showPage(int view) {
  controls(view).pageNumber->setText(toDisplay(std::to_string(state(view).currentPage + 1)));
  loadPage(view);
  selectFirstRow(view);
}

void CatalogPages::refuse(const char* gbkText) { messageBox(gbkText, kMessageInformation, kHintTitle, &form_); }

void CatalogPages::goFirstPage(int view) {
  steps_.step([this, view] {
    state(view).currentPage = 0;
    showPage(view);
  });
}

void CatalogPages::goPreviousPage(int view) {
  steps_.step([this, view] {
    PageState& moving = state(view);
    if (moving.currentPage == 0) {
      refuse(kFirstPageText);
      return;
    }
    --moving.currentPage;
    showPage(view);
  });
}

void CatalogPages::goNextPage(int view) {
  steps_.step([this, view] {
    PageState& moving = state(view);
    if (moving.currentPage + 1 >= moving.pageCount) {
      refuse(kLastPageText);
      return;
    }
    ++moving.currentPage;
    showPage(view);
  });
}

void CatalogPages::goLastPage(int view) {
  steps_.step([this, view] {
    PageState& moving = state(view);
    if (moving.currentPage + 1 >= moving.pageCount) {
      refuse(kLastPageText);
      return;
    }
    moving.currentPage = moving.pageCount - 1;
    showPage(view);
  });
}

void CatalogPages::goToPage(int view) {
  const std::int64_t typed = textToInteger(fromDisplay(controls(view).jumpBox->text()));
  steps_.step([this, view, typed] {
    state(view).currentPage = jumpTarget(typed, state(view).pageCount);
    showPage(view);
  });
}

}  // namespace qimubox
