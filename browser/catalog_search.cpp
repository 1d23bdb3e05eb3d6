/*
 * Runs the name search for 首页 as a CatalogSteps query of kind Other, so it never drops a page load
 * and is never dropped by one. It shows at most kSearchRowLimit rows.
 */
#include "browser/catalog_search.h"

#include <QLineEdit>

#include "browser/catalog_rows.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/search_query.h"
#include "forms/controls/super_list_box.h"
#include "forms/main_form.h"
#include "platform/gbk_convert.h"
#include "platform/message_box.h"
#include "platform/texts.h"

namespace qimubox {

CatalogSearch::CatalogSearch(MainForm& form, CatalogSteps& steps)
    : form_(form), steps_(steps), searchBox_(form.searchBox()), homeList_(form.catalogPage(kHomeView).list) {}

void CatalogSearch::runSearch() {
  const std::string text = fromDisplay(searchBox_.text());
  homeList_.deleteAllRows();
  // An empty box only clears the list and warns; nothing is queued.
  if (text.empty()) {
    messageBox(kSearchTextMissing, kMessageOk, kDefaultMessageTitle, &form_);
    return;
  }
  steps_.query(
      CatalogSteps::Kind::Other, kHomeView,
      [text] {
        return [text](CatalogThread::Connection& connection) { return searchEntries(connection.get(), text); };
      },
      [this](std::vector<CatalogEntry> found) {
        // The list is cleared again because a page load queued earlier may have filled it since
        // the click.
        homeList_.deleteAllRows();
        if (found.empty()) {
          messageBox(kNothingFound, kMessageInformation, kHintTitle, &form_);
          return;
        }
        const bool cut = found.size() > kSearchRowLimit;
        if (cut) found.resize(kSearchRowLimit);
        showEntryRows(found, homeList_);
        // The notice that results were cut comes after the rows are shown.
        if (cut) messageBox(kSearchResultsCut, kMessageInformation, kHintTitle, &form_);
      });
}

}  // namespace qimubox
