/*
 * Sets up the main-window test fixture. StatementLog installs a process-wide statement observer
 * for as long as it lives. Two helpers build catalog entries and site settings. The MainWindowTest
 * methods load a catalog, open the window on it and read its controls by object name. open writes
 * the catalog and hands over to openOn, which connects the program state as the tool account,
 * makes a fresh log before the window so that creation statements are recorded, and waits for
 * queued catalog work.
 */
#include "tests/browser/browser_fixture.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include "browser/usage_statistics.h"
#include "forms/controls/part_status_bar.h"
#include "platform/gbk_convert.h"
#include "tests/support/eventually.h"

namespace qimubox::testing {

StatementLog::StatementLog() {
  // The observer can be called from whichever thread sends a statement, so every access to
  // statements_ takes the same mutex.
  setStatementObserver([this](const std::string& statement) {
    const std::lock_guard<std::mutex> hold(mutex_);
    statements_.push_back(statement);
  });
}

// The observer is cleared before the members are destroyed, so no later statement writes into a
// vector that is gone.
StatementLog::~StatementLog() { setStatementObserver({}); }

// Returns a copy taken under the lock, so callers can iterate while statements keep arriving.
std::vector<std::string> StatementLog::statements() const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return statements_;
}

bool StatementLog::contains(const std::string& statement) const {
  const std::lock_guard<std::mutex> hold(mutex_);
  return std::find(statements_.begin(), statements_.end(), statement) != statements_.end();
}

void StatementLog::clear() {
  const std::lock_guard<std::mutex> hold(mutex_);
  statements_.clear();
}

// With count 3 and prefix "e" this gives e1, e2 and e3 in that order, and a count of 0 gives an
// empty vector.
std::vector<CatalogEntry> entries(int count, const std::string& fl, const std::string& prefix) {
  std::vector<CatalogEntry> made;
  for (int n = 1; n <= count; ++n) {
    CatalogEntry entry;
    entry.category = fl;
    entry.name = prefix + std::to_string(n);
    entry.introduction = "intro " + prefix + std::to_string(n);
    entry.downloadAddress = "http://127.0.0.1:1/" + prefix + std::to_string(n) + ".zip";
    // The day part cycles through 1 to 28: n = 27 gives 28 and n = 28 gives 1.
    entry.updateTime = "2026-01-" + std::to_string(n % 28 + 1);
    entry.sizeText = std::to_string(n) + "MB";
    made.push_back(entry);
  }
  return made;
}

SiteSettings settingsWithVersion(const std::string& zxbb) {
  SiteSettings settings;
  settings.announcement = "notice <a href=\"http://127.0.0.1:1/\">link</a>";
  settings.latestVersion = zxbb;
  settings.groupLink = "http://127.0.0.1:1/group";
  return settings;
}

MainWindowHooks MainWindowTest::testHooks() {
  MainWindowHooks made;
  // These lambdas capture the fixture, so they record calls in updaterOpened and exitCodes instead
  // of launching or exiting.
  made.openUpdater = [this] { ++updaterOpened; };
  made.exitProgram = [this](int code) { exitCodes.push_back(code); };
  made.statsHost = "127.0.0.1:1";  // refused at once
  made.statsFetch = fetchStatisticsReply;
  made.statsRetryWait = std::chrono::milliseconds(1);
  return made;
}

void MainWindowTest::open(const std::vector<CatalogEntry>& catalog, const SiteSettings& settings) {
  // The window is destroyed first so that its catalog work stops before the log and the catalog
  // are replaced.
  window.reset();
  log.reset();
  testdb::CatalogFixture fixture;
  fixture.settings = {settings};
  fixture.entries = catalog;
  ASSERT_TRUE(testdb::loadCatalog(fixture));
  openOn(testdb::testServer(), settings);
}

void MainWindowTest::openOn(const testdb::ServerState& server, const SiteSettings& settings) {
  window.reset();
  log.reset();
  ASSERT_TRUE(testdb::openAsTool(state.catalog, server));
  state.settings = settings;
  state.runningVersion = "V1.0";
  // A label that a test placed in the state beforehand is kept, so the test can check what the
  // window sets on it.
  if (!state.announcementLabel) state.announcementLabel = std::make_unique<RichTextLabel>();
  // The log is made before the window so that the statements sent while the window is being
  // created are captured.
  log = std::make_unique<StatementLog>();
  window = std::make_unique<MainWindow>(state, hooks);
  window->show();
  settle();
}

void MainWindowTest::settle() { ASSERT_EVENTUALLY(window->catalogIdle()); }

void MainWindowTest::TearDown() {
  // The window goes before the log, so any statements sent during its destruction still reach a
  // live observer.
  window.reset();
  log.reset();
}

std::string MainWindowTest::text(const char* labelName) { return fromDisplay(find<QLabel>(labelName).text()); }

void MainWindowTest::click(const char* buttonName) {
  find<QAbstractButton>(buttonName).click();
  settle();
}

std::string MainWindowTest::statusPart(int part) { return find<PartStatusBar>("状态条1").partText(part); }

}  // namespace qimubox::testing
