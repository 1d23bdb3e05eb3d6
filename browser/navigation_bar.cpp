/*
 * Switches the catalog views from the navigation links. A left press on a link moves the slider
 * under it, shows its tab page and recolours all links. For a category view it also reloads the
 * page, recounts and selects the first row. When CatalogSteps reports a step pending for that
 * view, the reload is queued as a step instead of running at once.
 */
#include "browser/navigation_bar.h"

#include <QTabWidget>

#include "browser/catalog_pages.h"
#include "browser/catalog_steps.h"
#include "forms/controls/hyperlink_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/controls/transparent_label.h"
#include "forms/main_form.h"

namespace qimubox {

NavigationBar::NavigationBar(const NavigationControls& controls, CatalogSteps& steps, CatalogPages& pages)
    : steps_(steps), pages_(pages), tabs_(controls.pages), slider_(controls.slider), links_(controls.links) {
  for (int view = 0; view < kCategoryCount; ++view) {
    HyperlinkBox& link = *links_[static_cast<std::size_t>(view)];
    // The link itself is the connection's context, so the handler goes away with the link. Other
    // mouse buttons are ignored.
    QObject::connect(&link, &HyperlinkBox::pressed, &link, [this, view](Qt::MouseButton button) {
      if (button == Qt::LeftButton) activateCategory(view);
    });
  }
}

void NavigationBar::showView(int view) {
  // Only x follows the link; the slider keeps its y.
  slider_.move(links_[static_cast<std::size_t>(view)]->x(), slider_.y());
  tabs_.setCurrentIndex(view);
  for (int other = 0; other < kCategoryCount; ++other) {
    links_[static_cast<std::size_t>(other)]->setTextColor(other == view ? kHighlightColour : kIdleColour);
  }
}

void NavigationBar::activateCategory(int view) {
  showView(view);
  if (view == kHomeView) return;  // 首页 shows what its list holds, a search result included
  const auto reload = [this, view] {
    pages_.loadPage(view);
    pages_.countPages(view);
    pages_.selectFirstRow(view);
  };
  // Its list empties now unless paging of the view waits to be decided.
  if (steps_.stepPending(view)) {
    steps_.step(CatalogSteps::Kind::Step, view, reload);
  } else {
    reload();
  }
}

void NavigationBar::showHomeView() { showView(kHomeView); }

}  // namespace qimubox
