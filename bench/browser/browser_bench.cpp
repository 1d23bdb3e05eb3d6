// The client against a private server holding 1 000 or 100 000 synthetic
// entries: a paging click until list and detail panel are filled (the icon
// addresses point at a loopback port nobody serves), the login click until
// the main window is filled, and searches until the list is filled.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <memory>

#include "browser/main_window.h"
#include "forms/controls/super_list_box.h"
#include "forms/form_control.h"
#include "platform/gbk_convert.h"
#include "qimubox/build_values.h"
#include "startup/client_program.h"
#include "tests/support/db/test_database.h"
#include "tests/support/scripted_seams.h"

namespace qimubox {
namespace {

const std::string kSoft = "\xC8\xED\xBC\xFE";  // 软件, the synthetic names' prefix

// One instance for the whole process, built on first use; catalogOf checks running() before any
// benchmark relies on it.
testdb::PrivateServer& server() {
  static testdb::PrivateServer instance("bench-browser-mariadb", "schema-only");
  return instance;
}

bool catalogOf(benchmark::State& state, int entries) {
  // The entry count now in the catalog, -1 before any load, so the first call always loads and a
  // later call with the same count skips the reload.
  static int loaded = -1;
  if (!server().running()) {
    state.SkipWithError("the private server did not start");
    return false;
  }
  if (loaded == entries) return true;
  testdb::CatalogFixture fixture;
  SiteSettings settings;
  settings.latestVersion = "V1.0";
  fixture.settings = {settings};
  // `loaded` changes only when both loads succeed, so a failed load is tried again by the next
  // benchmark.
  if (!testdb::loadCatalog(fixture, server().state()) || !testdb::insertSyntheticEntries(entries, server().state())) {
    state.SkipWithError("loading the catalog failed");
    return false;
  }
  loaded = entries;
  return true;
}

// The updater and exit do nothing, and both statistics and picture fetches return empty strings at
// once with a 1 ms retry wait, so no iteration waits on the network.
MainWindowHooks quietHooks() {
  MainWindowHooks hooks;
  hooks.openUpdater = [] {};
  hooks.exitProgram = [](int) {};
  hooks.statsHost = "127.0.0.1:1";
  hooks.statsFetch = [](const std::string&, const std::stop_token&) { return std::string(); };
  hooks.statsRetryWait = std::chrono::milliseconds(1);
  hooks.pictureFetch = [](const std::string&, const std::stop_token&) { return std::string(); };
  return hooks;
}

// A main window on the bench catalog.
struct OpenWindow {
  ProgramState program;
  std::unique_ptr<MainWindow> window;

  OpenWindow() {
    testdb::openAsTool(program.catalog, server().state());
    program.runningVersion = "V1.0";
    program.announcementLabel = std::make_unique<RichTextLabel>();
    window = std::make_unique<MainWindow>(program, quietHooks());
    window->show();
    // Lets the window's initial catalog work finish before the first timed iteration starts.
    settle();
  }
  // Until the catalog work asked for so far has been applied.
  void settle() const {
    while (!window->catalogIdle()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
  }
};

void BM_PagingClick(benchmark::State& state) {
  if (!catalogOf(state, static_cast<int>(state.range(0)))) return;
  OpenWindow open;
  auto* jumpBox = &formControl<QLineEdit>(*open.window, "编辑框2");
  auto* jump = &formControl<QPushButton>(*open.window, "按钮_跳转");
  int page = 2;
  for (auto _ : state) {
    // Typing the page number is untimed; it alternates between 2 and 3 so every click loads a page
    // other than the one shown.
    state.PauseTiming();
    jumpBox->setText(QString::number(page));
    page = page == 2 ? 3 : 2;
    state.ResumeTiming();
    jump->click();  // loads the page, selects row 0, fills the panel
    // settle is inside the timed region: an iteration ends only when the click's catalog work has
    // been applied.
    open.settle();
  }
  // Rows on the first list after the last click, reported beside the time.
  state.counters["rows"] = open.window->pages().list(0).rowCount();
}
BENCHMARK(BM_PagingClick)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_LoginToMainWindow(benchmark::State& state) {
  if (!catalogOf(state, static_cast<int>(state.range(0)))) return;
  testing::ScriptedMessageBoxes boxes;
  for (auto _ : state) {
    ClientOptions options;
    // A fresh program per iteration, so each login connects with the build's database credentials
    // from scratch.
    options.database = {testdb::serverHost, server().state().port, build::databaseUser, build::databasePassword,
                        testdb::demoCaFile()};
    options.endProgram = [](int) {};
    options.mainWindow = quietHooks();
    ClientProgram program(std::move(options));
    // The clock starts after the program is built, so construction and the splash stay outside the
    // measured time.
    QElapsedTimer clock;
    clock.start();
    program.splash().loginButton().click();
    while (program.mainWindow() == nullptr || !program.mainWindow()->catalogIdle()) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);  // the exit routine is not part of it
  }
}
// UseManualTime makes SetIterationTime the reported time, and the iteration count is fixed at
// five.
BENCHMARK(BM_LoginToMainWindow)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void searchFor(benchmark::State& state, const std::string& typed) {
  if (!catalogOf(state, static_cast<int>(state.range(0)))) return;
  testing::ScriptedMessageBoxes boxes;
  OpenWindow open;
  // The text is set once, so every iteration repeats the same search.
  formControl<QLineEdit>(*open.window, "编辑框4").setText(toDisplay(typed));
  auto* searchButton = &formControl<QPushButton>(*open.window, "按钮_搜索");
  for (auto _ : state) {
    searchButton->click();  // fills the list, then the 首页 follow-up
    open.settle();
  }
  state.counters["rows"] = open.window->pages().list(0).rowCount();
}

void BM_SearchOneTerm(benchmark::State& state) { searchFor(state, kSoft + "123"); }
BENCHMARK(BM_SearchOneTerm)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Two terms separated by a comma, each starting with the synthetic prefix.
void BM_SearchTwoTerms(benchmark::State& state) { searchFor(state, kSoft + "123," + kSoft + "456"); }
BENCHMARK(BM_SearchTwoTerms)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  // The offscreen platform lets windows be created and shown without a display.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
