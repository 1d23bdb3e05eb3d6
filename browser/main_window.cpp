/*
 * Builds the catalog browser window. Members are created in declaration order, so hooks_ is in
 * place before pictures_ takes its fetcher, and the panels get the steps and pages they share. The
 * constructor wires every handler before the home page is loaded and its first row selected, so
 * that first selection already fills the detail panel. The announcement label, the side-panel
 * switch and the usage statistics run on workers_, whose finishing callbacks update the controls
 * and state_.
 */
#include "browser/main_window.h"

#include <QCursor>
#include <QPushButton>
#include <utility>

#include "browser/version_check.h"
#include "catalogdb/catalog_queries.h"
#include "forms/controls/part_status_bar.h"
#include "forms/controls/super_list_box.h"
#include "platform/gbk_convert.h"
#include "platform/message_box.h"
#include "platform/shell_open.h"
#include "platform/texts.h"
#include "qimubox/build_values.h"

namespace qimubox {

namespace {

constexpr int kRunningVersionPart = 1;
constexpr int kLatestVersionPart = 3;
constexpr int kUsageCountPart = 7;

}  // namespace

// pictureFetch and statsRetryWait keep their defaults from MainWindowHooks.
MainWindowHooks defaultMainWindowHooks(std::function<void()> openUpdater, std::function<void(int)> exitProgram) {
  MainWindowHooks hooks;
  hooks.openUpdater = std::move(openUpdater);
  hooks.exitProgram = std::move(exitProgram);
  hooks.statsHost = build::statsHost;
  hooks.statsFetch = fetchStatisticsReply;
  return hooks;
}

MainWindow::MainWindow(ProgramState& state, MainWindowHooks hooks)
    : state_(state),
      hooks_(std::move(hooks)),
      steps_(state.catalog, *this),
      pictures_(hooks_.pictureFetch),
      pages_(*this, steps_),
      details_(detailControls(), pictures_),
      navigation_(navigationControls(), steps_, pages_),
      search_(*this, steps_) {
  connectHandlers();

  // Set before startStatistics, which copies it into the ping.
  state_.statsBaseUrl = "http://" + hooks_.statsHost + "/hezi/tongji.php";
  for (int view = 0; view < kCategoryCount; ++view) pages_.list(view).setRowHeight(listRowHeight);
  // The work only binds the label and returns nothing, so the finishing callback is empty.
  workers_.run(
      this, {}, [this](const std::stop_token&) { bindAnnouncementLabel(); }, [] {});
  startStatistics();
  pages_.setPageSize(kPageSize);
  pages_.countPages(kHomeView);
  pages_.loadPage(kHomeView);
  readBannerSlots();
  applySidePanelSwitch();
  pages_.selectFirstRow(kHomeView);
  statusBar().setPartText(kRunningVersionPart, state_.runningVersion);
  statusBar().setPartText(kLatestVersionPart, state_.settings.latestVersion);
  announcementLabel().setText(toDisplay(state_.settings.announcement));
}

MainWindow::~MainWindow() = default;

void MainWindow::connectHandlers() {
  // Each of the kCategoryCount views gets the same handlers; view is captured by value, so each
  // button pages its own view.
  for (int view = 0; view < kCategoryCount; ++view) {
    SuperListBox& list = pages_.list(view);
    connect(&list, &SuperListBox::currentRowChanged, this, [this, &list] { details_.showEntryDetails(list); });
    connect(&list, &SuperListBox::rightClicked, this, [this] { listMenu().popup(QCursor::pos()); });
    const CatalogPageControls page = catalogPage(view);
    connect(&page.firstPage, &QPushButton::clicked, this, [this, view] { pages_.goFirstPage(view); });
    connect(&page.previousPage, &QPushButton::clicked, this, [this, view] { pages_.goPreviousPage(view); });
    connect(&page.nextPage, &QPushButton::clicked, this, [this, view] { pages_.goNextPage(view); });
    connect(&page.lastPage, &QPushButton::clicked, this, [this, view] { pages_.goLastPage(view); });
    connect(&page.jump, &QPushButton::clicked, this, [this, view] { pages_.goToPage(view); });
  }
  connect(&refreshAction(), &QAction::triggered, this, [this] { pages_.refreshAll(); });
  connect(&detailControls().download, &QPushButton::clicked, this, [this] { details_.openDownloadAddress(); });
  connect(&searchButton(), &QPushButton::clicked, this, [this] { searchAndShowHome(); });
  connect(&closeButton(), &QPushButton::clicked, this, [this] { closeProgram(); });
  connect(&minimizeButton(), &QPushButton::clicked, this, [this] { showMinimized(); });
  connect(&joinGroupButton(), &QPushButton::clicked, this, [this] { shellOpen(state_.settings.groupLink); });
  connect(&updateButton(), &QPushButton::clicked, this, [this] { checkForUpdate(); });
}

void MainWindow::readBannerSlots() {
  // Kind::Other with view -1 ties the read to no catalog view. The outer lambda copies the current
  // slots into the job that is handed the catalog connection.
  steps_.query(
      CatalogSteps::Kind::Other, -1,
      [slots = state_.bannerSlots] {
        return [slots](CatalogThread::Connection& connection) {
          return qimubox::readBannerSlots(connection.get(), slots);
        };
      },
      [this](std::array<BannerSlot, 6> slots) {
        // The filled slots replace the ones in state_ before the carousel is built over them.
        state_.bannerSlots = slots;
        new BannerCarousel(*this, state_.bannerSlots, pictures_);  // a child of the window
        // The first tick comes at once; the carousel sets its own period then.
        bannerTimer().start(1);
      });
}

void MainWindow::bindAnnouncementLabel() {
  if (!state_.announcementLabel) return;
  // The label object carries each call, in order, to the GUI thread.
  RichTextLabel& label = *state_.announcementLabel;
  label.AttachWindow(&announcementLabel(), 1, 1);
  label.SetMargin(5);
  label.SetScrollInterval(600);
  label.SetPlainTextColor(0);
  label.SetLinkColor(255u * 65536u);
}

// isSwitchOn is evaluated on a worker from a copy of the setting. The buttons are only ever shown
// here and never hidden.
void MainWindow::applySidePanelSwitch() {
  workers_.run(
      this, {},
      [panelSwitch = state_.settings.sidePanelSwitch](const std::stop_token&) { return isSwitchOn(panelSwitch); },
      [this](bool on) {
        if (!on) return;
        updateButton().setVisible(true);
        joinGroupButton().setVisible(true);
      });
}

void MainWindow::startStatistics() {
  // The ping carries its own copies of the URL, the fetch and the wait, so the worker never reads
  // state_ or hooks_.
  UsageStatisticsPing ping;
  ping.baseUrl = state_.statsBaseUrl;
  ping.fetch = hooks_.statsFetch;
  ping.retryWait = hooks_.statsRetryWait;
  workers_.run(
      this, {}, [ping](const std::stop_token& stop) { return pingUsageStatistics(ping, stop); },
      [this](const std::string& count) {
        state_.usageCountText = count;
        statusBar().setPartText(kUsageCountPart, count);
      });
}

void MainWindow::searchAndShowHome() {
  search_.runSearch();
  navigation_.showHomeView();
}

void MainWindow::checkForUpdate() {
  // Without an offer from the version gate, the user is only told the program is up to date.
  if (!state_.updateOffered) {
    messageBox(kUpToDate);
    return;
  }
  // Any answer but Yes leaves the window as it is. Yes opens the updater and hides this window
  // rather than closing it.
  if (messageBox(kUpdateQuestion, kMessageYesNo, kDefaultMessageTitle, this) != kAnswerYes) return;
  hooks_.openUpdater();
  hide();
}

void MainWindow::closeProgram() {
  // Whatever statement is out is given up at once.
  state_.catalog.close();
  hooks_.exitProgram(0);
}

}  // namespace qimubox
