// The main window, the catalog browser: creation in its fixed order, the
// chrome, and the handlers of the views, the paging buttons, the detail
// panel, the navigation bar and the search.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "banner/banner_carousel.h"
#include "browser/catalog_pages.h"
#include "browser/catalog_search.h"
#include "browser/catalog_steps.h"
#include "browser/detail_panel.h"
#include "browser/navigation_bar.h"
#include "browser/program_state.h"
#include "browser/usage_statistics.h"
#include "forms/main_form.h"
#include "platform/worker_pool.h"
#include "web/picture_source.h"

namespace qimubox {

// What the window needs from outside the browser.
struct MainWindowHooks {
  // Loads the updater window (the Yes of 检查更新).
  std::function<void()> openUpdater;
  // Ends the program with the exit code (关闭, after closing the connection).
  std::function<void(int code)> exitProgram;
  // host[:port] of the statistics endpoint.
  std::string statsHost;
  UsageStatisticsPing::Fetch statsFetch;
  std::chrono::milliseconds statsRetryWait{10000};
  // Fetches entry icons and banner pictures (on the window's picture workers).
  PictureFetcher pictureFetch = fetchPicture;
};

// The hooks of the real program: the build's statistics host, HTTP reads.
MainWindowHooks defaultMainWindowHooks(std::function<void()> openUpdater, std::function<void(int)> exitProgram);

class MainWindow : public MainForm {
  Q_OBJECT

 public:
  static constexpr int kPageSize = 10;

  // Runs the creation steps; `state` must outlive the window and hold the
  // open catalog and the settings. The window shows at once; the catalog's
  // rows, the banner and the usage count fill it as they come.
  MainWindow(ProgramState& state, MainWindowHooks hooks);
  ~MainWindow() override;

  CatalogPages& pages() { return pages_; }
  DetailPanel& details() { return details_; }
  NavigationBar& navigation() { return navigation_; }
  CatalogSearch& search() { return search_; }
  PictureSource& pictures() { return pictures_; }
  // No catalog work is waiting or out.
  bool catalogIdle() const { return steps_.idle(); }

  // 检查更新.
  void checkForUpdate();

 private:
  void connectHandlers();
  void readBannerSlots();
  void bindAnnouncementLabel();
  void applySidePanelSwitch();
  void startStatistics();
  // 按钮_搜索: the search, then the 首页 action.
  void searchAndShowHome();
  void closeProgram();

  ProgramState& state_;
  MainWindowHooks hooks_;
  CatalogSteps steps_;
  PictureSource pictures_;
  CatalogPages pages_;
  DetailPanel details_;
  NavigationBar navigation_;
  CatalogSearch search_;
  // The label binding, the side-panel switch and the usage statistics. Last:
  // stopped first when the window goes, before any control they hand to.
  WorkerPool workers_{2};
};

}  // namespace qimubox
