// How long the GUI thread stalls while the real client runs: a 5 ms precise
// timer ticks on the GUI thread for the whole run, and each scenario reports
// the largest gap between two consecutive ticks inside it (a free thread
// shows about 5 ms). The client runs in process against a private server
// (bench-gui-stall-mariadb/ in the build folder) with picture hosts on
// loopback that are healthy (50 KB PNGs), refused, black-holed or trickling.
// Then the time from a 下一页 click to the filled list when every database
// round trip costs about 50 ms, through a delaying proxy on loopback.
//
// Last, searches of a catalog of a million synthetic entries: one term that
// matches every name, one that matches eleven, one that matches three, and
// one that matches thousands of old names only.
//
// Usage: gui_stall_bench [--search-entries N]   (runs everything, about two minutes)
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "banner/banner_carousel.h"
#include "browser/catalog_rows.h"
#include "browser/main_window.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/search_query.h"
#include "forms/controls/hyperlink_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/form_control.h"
#include "platform/gbk_convert.h"
#include "qimubox/build_values.h"
#include "startup/client_program.h"
#include "tests/support/black_hole.h"
#include "tests/support/db/test_database.h"
#include "tests/support/local_http_server.h"
#include "tests/support/process_memory.h"
#include "tests/support/scripted_seams.h"

namespace qimubox {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kSoft = "\xC8\xED\xBC\xFE";  // 软件, the entries' name prefix
constexpr int kEntries = 700;                  // 100 per category: every list pages on
constexpr int kTickMs = 5;
constexpr int kTailMs = 800;  // after the catalog work, for the pictures to come
// The window open on an idle catalog, between two banner rotations.
const std::string kBaseline = "idle baseline (window open)";
// The GUI thread blocked for 100 ms on purpose: shows that the probe sees it.
const std::string kProbeCheck = "probe check: 100 ms block";

// --- The probe -------------------------------------------------------------

// Ticks every 5 ms on the GUI thread and keeps the largest gap since reset().
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(kTickMs);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      maxGap_ = std::max(maxGap_, now - last_);
      last_ = now;
      if (onTick_) onTick_();
    });
    clock_.start();
    timer_.start();
  }
  void reset() {
    last_ = clock_.nsecsElapsed();
    maxGap_ = 0;
  }
  // The largest gap since reset(), counting the time since the last tick.
  double maxGapMs() const { return static_cast<double>(std::max(maxGap_, clock_.nsecsElapsed() - last_)) / 1e6; }
  // Runs the event loop until `done` holds (checked on every tick) or the
  // time runs out; true when it held.
  bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    if (done()) return true;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QEventLoop loop;
    bool held = false;
    onTick_ = [&] {
      held = done();
      if (held || Clock::now() >= deadline) loop.quit();
    };
    loop.exec();
    onTick_ = nullptr;
    return held;
  }
  void wait(int ms) {
    waitFor([] { return false; }, ms);
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 last_ = 0;
  qint64 maxGap_ = 0;
  std::function<void()> onTick_;
};

StallProbe& probe() {
  static StallProbe instance;
  return instance;
}

struct Row {
  std::string scenario;
  std::string host;
  double maxGapMs;
  bool finished;  // the scenario's end condition held in time
};
std::vector<Row> rows;

// Measures `run` (which returns whether it finished) as one row.
void measure(const std::string& scenario, const std::string& host, const std::function<bool()>& run) {
  probe().reset();
  const bool finished = run();
  rows.push_back({scenario, host, probe().maxGapMs(), finished});
  std::printf("  %-34s %-12s %8.1f ms%s\n", scenario.c_str(), host.c_str(), rows.back().maxGapMs,
              finished ? "" : "  (did not finish)");
  std::fflush(stdout);
}

// --- Picture hosts ---------------------------------------------------------

// A PNG of about 50 KB: 130 x 130 pixels of noise do not compress.
std::string fiftyKilobytePng() {
  QImage image(130, 130, QImage::Format_RGB888);
  for (int y = 0; y < image.height(); ++y) {
    auto* line = image.scanLine(y);
    for (int x = 0; x < image.width() * 3; ++x) line[x] = static_cast<uchar>(QRandomGenerator::global()->generate());
  }
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

// One kind of picture host; `base` is "http://127.0.0.1:port".
struct PictureHost {
  std::string name;
  std::string base;
  std::function<void()> stop;  // before the window goes: ends what the host still serves
};

class HealthyHost {
 public:
  HealthyHost() : png_(fiftyKilobytePng()) {
    server_.routes().Get(R"(/.*\.png)", [this](const httplib::Request&, httplib::Response& response) {
      response.set_content(png_, "image/png");
      ++requests_;
    });
    server_.start();
  }
  std::string base() const { return "http://" + server_.authority(); }
  std::size_t pictureSize() const { return png_.size(); }
  int requests() const { return requests_; }

 private:
  const std::string png_;
  std::atomic<int> requests_{0};
  testing::LocalHttpServer server_;
};

// Answers with a 50 000-byte body, one byte a second.
class TricklingHost {
 public:
  TricklingHost() {
    server_.routes().Get(R"(/.*\.png)", [this](const httplib::Request&, httplib::Response& response) {
      ++requests_;
      response.set_content_provider(50000, "image/png", [this](std::size_t, std::size_t, httplib::DataSink& sink) {
        for (int step = 0; step < 10; ++step) {
          if (stopping_) return false;
          std::this_thread::sleep_for(100ms);
        }
        return sink.write("\x89", 1);
      });
    });
    server_.start();
  }
  ~TricklingHost() { stop(); }
  void stop() {
    stopping_ = true;
    server_.stop();
  }
  std::string base() const { return "http://" + server_.authority(); }
  int requests() const { return requests_; }

 private:
  std::atomic<bool> stopping_{false};
  std::atomic<int> requests_{0};
  testing::LocalHttpServer server_;
};

// --- A delaying TCP proxy --------------------------------------------------

// Forwards loopback connections to `targetPort`, holding every chunk 25 ms in
// each direction, so that one round trip costs about 50 ms more. Chunks are
// held, not serialised: a reply of many chunks costs the 25 ms once.
class DelayingProxy {
 public:
  DelayingProxy(unsigned targetPort, std::chrono::milliseconds oneWay) : target_(targetPort), delay_(oneWay) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 16);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    acceptor_ = std::jthread([this](std::stop_token stop) { acceptLoop(stop); });
  }
  ~DelayingProxy() {
    acceptor_.request_stop();
    acceptor_.join();
    const std::lock_guard<std::mutex> hold(mutex_);
    links_.clear();  // each link stops and joins its threads
    ::close(listener_);
  }
  DelayingProxy(const DelayingProxy&) = delete;
  DelayingProxy& operator=(const DelayingProxy&) = delete;

  unsigned port() const { return port_; }

 private:
  static sockaddr_in loopback(unsigned port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
  }

  // One direction: a reader stamps each chunk with its due time, a writer
  // sends it when due.
  class Pipe {
   public:
    Pipe(int from, int to, std::chrono::milliseconds delay) : from_(from), to_(to), delay_(delay) {
      writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
      reader_ = std::jthread([this](std::stop_token stop) { readLoop(stop); });
    }
    ~Pipe() {
      reader_.request_stop();
      writer_.request_stop();
      ready_.notify_all();
    }

   private:
    void readLoop(std::stop_token stop) {
      std::vector<char> buffer(64 * 1024);
      while (!stop.stop_requested()) {
        pollfd watch{from_, POLLIN, 0};
        if (::poll(&watch, 1, 50) <= 0) continue;
        const ssize_t got = ::read(from_, buffer.data(), buffer.size());
        const std::lock_guard<std::mutex> hold(mutex_);
        if (got <= 0) {
          ended_ = true;
          ready_.notify_all();
          return;
        }
        chunks_.push_back({Clock::now() + delay_, std::string(buffer.data(), static_cast<std::size_t>(got))});
        ready_.notify_all();
      }
    }
    void writeLoop(std::stop_token stop) {
      std::unique_lock<std::mutex> hold(mutex_);
      while (!stop.stop_requested()) {
        if (chunks_.empty()) {
          if (ended_) {
            ::shutdown(to_, SHUT_WR);
            return;
          }
          ready_.wait_for(hold, 50ms);
          continue;
        }
        const auto due = chunks_.front().first;
        if (Clock::now() < due) {
          ready_.wait_until(hold, due);
          continue;
        }
        std::string chunk = std::move(chunks_.front().second);
        chunks_.pop_front();
        hold.unlock();
        for (std::size_t sent = 0; sent < chunk.size();) {
          const ssize_t wrote = ::send(to_, chunk.data() + sent, chunk.size() - sent, MSG_NOSIGNAL);
          if (wrote <= 0) return;
          sent += static_cast<std::size_t>(wrote);
        }
        hold.lock();
      }
    }

    const int from_;
    const int to_;
    const std::chrono::milliseconds delay_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::pair<Clock::time_point, std::string>> chunks_;
    bool ended_ = false;
    // Last: they stop and join before the queue goes.
    std::jthread writer_;
    std::jthread reader_;
  };

  void acceptLoop(std::stop_token stop) {
    while (!stop.stop_requested()) {
      pollfd watch{listener_, POLLIN, 0};
      if (::poll(&watch, 1, 50) <= 0) continue;
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = loopback(target_);
      if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        continue;
      }
      const std::lock_guard<std::mutex> hold(mutex_);
      links_.push_back(std::make_unique<Connection>(client, server, delay_));
    }
  }

  // The two sockets of a forwarded connection and its two pipes; the pipes
  // stop before the sockets close.
  class Connection {
   public:
    Connection(int client, int server, std::chrono::milliseconds delay) : client_(client), server_(server) {
      up_.emplace(client, server, delay);
      down_.emplace(server, client, delay);
    }
    ~Connection() {
      up_.reset();
      down_.reset();
      ::close(client_);
      ::close(server_);
    }

   private:
    int client_;
    int server_;
    std::optional<Pipe> up_;
    std::optional<Pipe> down_;
  };

  const unsigned target_;
  const std::chrono::milliseconds delay_;
  int listener_ = -1;
  unsigned port_ = 0;
  std::mutex mutex_;
  std::vector<std::unique_ptr<Connection>> links_;
  std::jthread acceptor_;
};

// --- The client ------------------------------------------------------------

testdb::PrivateServer& server() {
  static testdb::PrivateServer instance("bench-gui-stall-mariadb", "schema-only");
  return instance;
}

// `kEntries` entries, categories 1..7 in turn, each with an icon of its own on
// `pictureBase`, and six banner pictures there.
bool loadCatalogFor(const std::string& pictureBase) {
  testdb::CatalogFixture fixture;
  SiteSettings settings;
  settings.latestVersion = "V1.0";
  fixture.settings = {settings};
  for (int n = 0; n < kEntries; ++n) {
    CatalogEntry entry;
    entry.category = std::to_string(n % 7 + 1);
    entry.name = kSoft + std::to_string(n);
    entry.introduction = "\xBC\xF2\xBD\xE9 " + std::to_string(n);  // 简介
    entry.iconAddress = pictureBase + "/icons/" + std::to_string(n) + ".png";
    entry.downloadAddress = "http://127.0.0.1:1/soft" + std::to_string(n) + ".zip";
    entry.updateTime = "2026-11-03";
    entry.sizeText = "12.5MB";
    fixture.entries.push_back(entry);
  }
  std::array<BannerSlot, 6> slots;
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    slots[slot] = {pictureBase + "/banners/" + std::to_string(slot + 1) + ".png", "http://127.0.0.1:1/",
                   "banner " + std::to_string(slot + 1)};
  }
  fixture.banners = {slots};
  return testdb::loadCatalog(fixture, server().state());
}

ClientOptions clientOptions(unsigned databasePort) {
  ClientOptions options;
  options.database = {testdb::serverHost, databasePort, build::databaseUser, build::databasePassword,
                      testdb::demoCaFile()};
  options.endProgram = [](int) {};
  options.mainWindow.statsHost = "127.0.0.1:1";
  options.mainWindow.statsFetch = [](const std::string&, const std::stop_token&) { return std::string(); };
  options.mainWindow.statsRetryWait = 1ms;
  // pictureFetch stays the real web request.
  return options;
}

bool loggedIn(ClientProgram& program) { return program.mainWindow() != nullptr && program.mainWindow()->catalogIdle(); }

// Catalog work done, then the tail for pictures.
bool settleWithTail(MainWindow& window) {
  const bool idle = probe().waitFor([&] { return window.catalogIdle(); }, 60000);
  probe().wait(kTailMs);
  return idle;
}

void click(MainWindow& window, const char* button) { formControl<QPushButton>(window, button).click(); }

// Milliseconds from a press on the navigation link `link` until its tab page
// (`index`) is the one shown and has been painted; -1 when it never is.
double msUntilTabShows(MainWindow& window, const char* link, int index) {
  QTabWidget& pages = formControl<QTabWidget>(window, "选择夹1");
  QElapsedTimer clock;
  clock.start();
  QTest::mousePress(&formControl<HyperlinkBox>(window, link), Qt::LeftButton);
  if (!probe().waitFor([&] { return pages.currentIndex() == index; }, 30000)) return -1;
  pages.currentWidget()->repaint();
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// The actions on one picture host: login, the first banner rotation, then
// `quiet` (in the banner's pause), row change, 下一页, category switch and
// search.
void runActions(const std::string& host, const std::function<void(MainWindow&)>& quiet = {}) {
  auto program = std::make_unique<ClientProgram>(clientOptions(server().state().port));
  probe().wait(300);  // the splash is up and painted
  measure("login (click to idle window)", host, [&] {
    program->splash().loginButton().click();
    const bool done = probe().waitFor([&] { return loggedIn(*program); }, 60000);
    probe().wait(200);
    return done;
  });
  if (program->mainWindow() == nullptr) return;
  MainWindow& window = *program->mainWindow();
  measure("banner, first rotation", host, [&] {
    auto rotating = [&] {
      auto* carousel = window.findChild<BannerCarousel*>();
      return carousel != nullptr && carousel->isRotating();
    };
    return probe().waitFor(rotating, 5000) && probe().waitFor([&] { return !rotating(); }, 20000);
  });
  if (quiet) quiet(window);
  measure("row change", host, [&] {
    formControl<SuperListBox>(window, "超级列表框1").selectRow(3);
    return settleWithTail(window);
  });
  measure("下一页", host, [&] {
    click(window, "按钮_下一页");
    return settleWithTail(window);
  });
  measure("category switch (游戏娱乐)", host, [&] {
    QTest::mousePress(&formControl<HyperlinkBox>(window, "游戏娱乐"), Qt::LeftButton);
    return settleWithTail(window);
  });
  measure("search (软件12)", host, [&] {
    formControl<QLineEdit>(window, "编辑框4").setText(toDisplay(kSoft + "12"));
    click(window, "按钮_搜索");
    return settleWithTail(window);
  });
  std::printf("  (the window started %d picture fetches)\n", window.pictures().fetchesStarted());
  QElapsedTimer closing;
  closing.start();
  program.reset();
  std::printf("  (the exit routine took %lld ms)\n", static_cast<long long>(closing.elapsed()));
}

void stallScenarios() {
  std::printf("GUI thread: largest gap between 5 ms ticks\n");
  {
    HealthyHost healthy;
    std::printf("healthy host: %zu-byte PNGs\n", healthy.pictureSize());
    if (!loadCatalogFor(healthy.base())) return;
    // In the banner's pause after its first rotation: the baseline, then a
    // 下一页 (page 1 to 2) while the server is stopped.
    runActions("healthy", [](MainWindow& window) {
      measure(kBaseline, "healthy", [] {
        probe().wait(3000);
        return true;
      });
      measure("下一页, server paused 8 s", "healthy", [&] {
        SuperListBox& list = formControl<SuperListBox>(window, "超级列表框1");
        if (!server().pause()) return false;
        click(window, "按钮_下一页");
        probe().wait(8000);
        // The page is still out while the server is stopped.
        const bool waited = !window.catalogIdle() && list.rowCount() == 0;
        if (!server().resume()) return false;
        const bool came = settleWithTail(window) && list.rowCount() == 10;
        std::printf("  (still waiting after 8 s: %s; page there after SIGCONT: %s)\n", waited ? "yes" : "no",
                    came ? "yes" : "no");
        return waited && came;
      });
      // A category link pressed while the server holds a 下一页: its tab page
      // must show as fast as when the catalog is idle.
      const double idleMs = msUntilTabShows(window, "聊天软件", 1);
      if (!settleWithTail(window)) return;
      double heldMs = -1;
      measure("游戏娱乐 link, 下一页 held", "healthy", [&] {
        if (!server().pause()) return false;
        click(window, "按钮_下一页");
        probe().wait(200);
        heldMs = msUntilTabShows(window, "游戏娱乐", 3);
        probe().wait(300);
        return server().resume() && heldMs >= 0 && settleWithTail(window);
      });
      std::printf("  (press to tab page shown: idle %.1f ms, 下一页 held by a paused server %.1f ms, %+.1f ms)\n",
                  idleMs, heldMs, heldMs - idleMs);
    });
    std::printf("  (the healthy host served %d pictures)\n", healthy.requests());
  }
  if (!loadCatalogFor("http://127.0.0.1:1")) return;
  runActions("refused");
  {
    testing::BlackHole hole;
    if (!loadCatalogFor("http://127.0.0.1:" + std::to_string(hole.port()))) return;
    runActions("black-holed");
  }
  {
    TricklingHost trickle;
    if (!loadCatalogFor(trickle.base())) return;
    runActions("trickling");
    std::printf("  (the trickling host was asked %d times)\n", trickle.requests());
    trickle.stop();
  }
}

// --- Latency through the delaying proxy ------------------------------------

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct PagingTimes {
  std::vector<double> clickToList;  // ms
  double maxGapMs = 0;              // over the clicks
};

// A main window, shown and idle, whose connection goes to `port`.
struct OpenWindow {
  explicit OpenWindow(unsigned port) {
    testdb::ServerState via = server().state();
    via.port = port;
    testdb::openAsTool(state.catalog, via);
    state.runningVersion = "V1.0";
    state.announcementLabel = std::make_unique<RichTextLabel>();
    MainWindowHooks hooks = clientOptions(port).mainWindow;
    hooks.openUpdater = [] {};
    hooks.exitProgram = [](int) {};
    window = std::make_unique<MainWindow>(state, hooks);
    window->show();
    probe().waitFor([&] { return window->catalogIdle(); }, 60000);
  }
  ProgramState state;
  std::unique_ptr<MainWindow> window;
};

// From a 下一页 click until the list holds the next page, for `clicks` clicks
// on a window whose connection goes to `port`.
PagingTimes pagingTimes(unsigned port, int clicks) {
  OpenWindow open(port);
  auto& window = open.window;
  SuperListBox& list = formControl<SuperListBox>(*window, "超级列表框1");
  PagingTimes made;
  probe().reset();
  for (int n = 0; n < clicks; ++n) {
    const std::string before = list.cellText(0, kColumnName);
    QElapsedTimer clock;
    clock.start();
    click(*window, "按钮_下一页");
    if (!probe().waitFor([&] { return list.rowCount() == 10 && list.cellText(0, kColumnName) != before; }, 30000)) {
      break;
    }
    made.clickToList.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    probe().waitFor([&] { return window->catalogIdle(); }, 30000);
  }
  made.maxGapMs = probe().maxGapMs();
  return made;
}

void printTimes(const char* what, const PagingTimes& times) {
  const std::vector<double>& t = times.clickToList;
  std::printf("  %-28s %8.1f ms %7.1f ms %7.1f ms %9.1f ms\n", what, median(t), *std::min_element(t.begin(), t.end()),
              *std::max_element(t.begin(), t.end()), times.maxGapMs);
}

// Milliseconds from 进入软件 until the main window is filled and idle.
double loginTime(unsigned port) {
  ClientProgram program(clientOptions(port));
  probe().wait(300);
  QElapsedTimer clock;
  clock.start();
  program.splash().loginButton().click();
  probe().waitFor([&] { return loggedIn(program); }, 60000);
  return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

void latencyScenarios() {
  if (!loadCatalogFor("http://127.0.0.1:1")) return;
  constexpr int kClicks = 15;
  std::printf("\n下一页 click until the list holds the next page (%d clicks each):\n", kClicks);
  const PagingTimes direct = pagingTimes(server().state().port, kClicks);
  DelayingProxy proxy(server().state().port, 25ms);
  const PagingTimes delayed = pagingTimes(proxy.port(), kClicks);
  if (direct.clickToList.size() != kClicks || delayed.clickToList.size() != kClicks) {
    std::printf("  paging did not finish\n");
    return;
  }
  std::printf("  %-28s %11s %10s %10s %12s\n", "", "median", "min", "max", "max GUI gap");
  printTimes("direct", direct);
  printTimes("50 ms round trips (proxy)", delayed);
  const double directLogin = loginTime(server().state().port);
  const double delayedLogin = loginTime(proxy.port());
  std::printf("  login click to idle window: direct %.0f ms, 50 ms round trips %.0f ms\n", directLogin, delayedLogin);
}

// The search statement alone on the idle server, without its query cache:
// the median of five runs, in ms.
double statementMs(const std::string& typed) {
  std::unique_ptr<DbConnection> tool = testdb::connectAsTool(server().state());
  if (tool == nullptr || !execute(tool.get(), "SET SESSION query_cache_type = 0")) return -1;
  DbConnection* connection = tool.get();
  const std::optional<std::string> statement = searchStatement(
      searchTerms(typed), [connection](const std::string& text) { return escapeText(connection, text); });
  if (!statement) return -1;
  std::vector<double> times;
  for (int run = 0; run < 5; ++run) {
    QElapsedTimer clock;
    clock.start();
    if (!execute(connection, *statement)) return -1;
    std::unique_ptr<RecordSet> records = storeResult(connection);
    times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    freeResult(records);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

// Searches of a big catalog: from 搜索一下 to the filled list, the largest
// GUI gap meanwhile (a row of the table), the growth of peak memory, and the
// statement's own time on the idle server.
void searchScenarios(int entries) {
  testdb::CatalogFixture fixture;
  SiteSettings settings;
  settings.latestVersion = "V1.0";
  fixture.settings = {settings};
  std::printf("\nsearch in %d entries (filling the catalog...)\n", entries);
  std::fflush(stdout);
  QElapsedTimer fillClock;
  fillClock.start();
  if (!testdb::loadCatalog(fixture, server().state()) || !testdb::insertSyntheticEntries(entries, server().state())) {
    std::printf("  filling the catalog failed\n");
    return;
  }
  std::printf("  filled in %.0f s, name index included\n", static_cast<double>(fillClock.elapsed()) / 1000);
  // Three names that no synthetic entry shares.
  std::unique_ptr<DbConnection> admin = testdb::connectAsAdmin(server().state());
  if (admin == nullptr || !execute(admin.get(),
                                   "INSERT INTO wzsj (fl, mc) VALUES (1, 'rare name 1'), "
                                   "(2, 'rare name 2'), (3, 'rare name 3')")) {
    std::printf("  adding the three rare names failed\n");
    return;
  }
  OpenWindow open(server().state().port);
  MainWindow& window = *open.window;
  SuperListBox& list = formControl<SuperListBox>(window, "超级列表框1");
  const std::string eleven = kSoft + std::to_string(entries / 10 - 1);  // N and its ten N0..N9
  const struct {
    std::string label;
    std::string typed;
  } searches[] = {{"search every name (\",\")", ","},
                  {"search 11 names", eleven},
                  {"search 3 names", "rare name"},
                  // Its gram is common, but only in old entries (软件12, 软件120...).
                  {"search old names (\"件12\")", kSoft.substr(2) + "12"}};
  for (const auto& search : searches) {
    testing::resetPeakMemory();
    const double startMiB = testing::residentMiB("VmRSS:");
    double clickToListMs = 0;
    measure(search.label + ", " + std::to_string(entries) + " entries", "-", [&] {
      formControl<QLineEdit>(window, "编辑框4").setText(toDisplay(search.typed));
      QElapsedTimer clock;
      clock.start();
      click(window, "按钮_搜索");
      const bool filled = probe().waitFor([&] { return window.catalogIdle() && list.rowCount() > 0; }, 120000);
      clickToListMs = static_cast<double>(clock.nsecsElapsed()) / 1e6;
      probe().wait(200);
      return filled;
    });
    std::printf(
        "  (%d rows listed %.0f ms after the click; peak memory %.1f MiB over %.1f MiB; "
        "the statement alone %.1f ms)\n",
        list.rowCount(), clickToListMs, testing::residentMiB("VmHWM:") - startMiB, startMiB, statementMs(search.typed));
  }
}

void printTable() {
  double baseline = 0;
  for (const Row& row : rows) {
    if (row.scenario == kBaseline) baseline = row.maxGapMs;
  }
  std::printf("\n%-36s %-12s %10s  %s (baseline %.1f ms + 50 ms)\n", "scenario", "pictures", "max gap", "target",
              baseline);
  int missed = 0;
  for (const Row& row : rows) {
    if (row.scenario == kProbeCheck) {
      std::printf("%-36s %-12s %7.1f ms  (a deliberate stall, not judged)\n", row.scenario.c_str(), row.host.c_str(),
                  row.maxGapMs);
      continue;
    }
    const bool met = row.finished && row.maxGapMs <= baseline + 50;
    missed += met ? 0 : 1;
    std::printf("%-36s %-12s %7.1f ms  %s\n", row.scenario.c_str(), row.host.c_str(), row.maxGapMs,
                met ? "met" : (row.finished ? "MISSED" : "DID NOT FINISH"));
  }
  std::printf("%d of %zu scenarios outside the target\n", missed, rows.size() - 1);
}

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  using namespace qimubox;
  const int searchEntries = argc > 2 && std::string(argv[1]) == "--search-entries" ? std::stoi(argv[2]) : 1000000;
  if (!server().running()) {
    std::fprintf(stderr, "the private server did not start\n");
    return 1;
  }
  testing::ScriptedMessageBoxes boxes;
  testing::RecordedShellOpens shellOpens;
  probe();
  // The probe sees a stall: the GUI thread blocked for 100 ms.
  measure(kProbeCheck, "-", [] {
    QTimer::singleShot(50, [] { std::this_thread::sleep_for(100ms); });
    probe().wait(300);
    return true;
  });
  measure("idle, no window", "-", [] {
    probe().wait(3000);
    return true;
  });
  stallScenarios();
  latencyScenarios();
  searchScenarios(searchEntries);
  printTable();
  return 0;
}
