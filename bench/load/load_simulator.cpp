// Many simulated clients against one catalog address (a server, or HAProxy in
// front of replicas). Every client holds its own connection for the whole
// run, as the program does. A share of them is active: one action a second
// each, with the program's own statements (login, paging, deep jumps,
// category switches, searches) and usage reports to the statistics
// endpoint. Of the actions, 40 % are 下一页, 20 % 尾页 or a jump, 30 % a
// category link, --searches (default 5, at most 10) % a search, the rest a
// usage report. A statement that fails makes its client reconnect, as the
// program does, and is counted as an error.
//
//   qimubox_load --port N [--host H] [--password P] [--clients N]
//                [--active N] [--seconds S] [--warmup S] [--site HOST:PORT]
//                [--searches PERCENT] [--fill N --admin-state FILE]
//
// --fill empties the catalog and writes N synthetic entries through the
// admin account of FILE (a state file of site/catalog.sh, or the primary's
// of site/cluster.sh), then waits until the address serves all of them.
// Prints connections held, statements per second, p50/p99 per statement
// kind, the pages' p99 in each 5 s, errors, reconnects, and whether the
// usage counter is exact.
#include <httplib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "browser/category.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/db_connection.h"
#include "catalogdb/search_query.h"
#include "qimubox/build_values.h"
#include "tests/support/db/test_database.h"

namespace qimubox {
namespace {

using Clock = std::chrono::steady_clock;

struct Options {
  std::string host = "127.0.0.1";
  unsigned port = 0;
  std::string password = "Qm7vT2kx9LpR4sWz";
  int clients = 100;
  int active = 20;
  int seconds = 30;
  int warmup = 0;  // seconds of actions before the measured ones
  std::string siteHost;
  int sitePort = 0;
  int fill = 0;
  std::string adminState;
  int searchPercent = 5;  // of the actions; each for 软件 and a number below 100 000
};

std::optional<Options> parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string name = argv[i];
    const std::string value = argv[i + 1];
    if (name == "--host")
      options.host = value;
    else if (name == "--port")
      options.port = static_cast<unsigned>(std::stoul(value));
    else if (name == "--password")
      options.password = value;
    else if (name == "--clients")
      options.clients = std::stoi(value);
    else if (name == "--active")
      options.active = std::stoi(value);
    else if (name == "--seconds")
      options.seconds = std::stoi(value);
    else if (name == "--warmup")
      options.warmup = std::stoi(value);
    else if (name == "--fill")
      options.fill = std::stoi(value);
    else if (name == "--searches")
      options.searchPercent = std::stoi(value);
    else if (name == "--admin-state")
      options.adminState = value;
    else if (name == "--site") {
      const auto colon = value.rfind(':');
      if (colon == std::string::npos) return std::nullopt;
      options.siteHost = value.substr(0, colon);
      options.sitePort = std::stoi(value.substr(colon + 1));
    } else {
      return std::nullopt;
    }
  }
  if (argc % 2 == 0 || options.port == 0 || options.active > options.clients || options.warmup < 0) return std::nullopt;
  if (options.searchPercent < 0 || options.searchPercent > 10) return std::nullopt;
  if (options.fill > 0 && options.adminState.empty()) return std::nullopt;
  return options;
}

// Latencies in microseconds, by statement kind.
class Latencies {
 public:
  void add(const std::string& kind, Clock::duration took) {
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(took).count();
    std::lock_guard lock(mutex_);
    samples_[kind].push_back(micros);
    if (kind == kTimelineKind) timeline_.push_back({Clock::now() - since_, micros});
  }
  void addError(const std::string& kind) {
    std::lock_guard lock(mutex_);
    ++errors_[kind];
  }
  void print(double seconds) {
    std::lock_guard lock(mutex_);
    std::size_t total = 0;
    std::printf("%-10s %9s %9s %9s %9s %7s\n", "kind", "count", "p50 ms", "p99 ms", "max ms", "errors");
    for (auto& [kind, values] : samples_) {
      std::sort(values.begin(), values.end());
      const auto at = [&](double q) {
        return values[std::min(values.size() - 1, static_cast<std::size_t>(q * values.size()))] / 1000.0;
      };
      std::printf("%-10s %9zu %9.2f %9.2f %9.2f %7d\n", kind.c_str(), values.size(), at(0.5), at(0.99),
                  values.back() / 1000.0, errors_[kind]);
      if (kind != "report" && kind != "login") total += values.size();
    }
    for (const auto& [kind, count] : errors_) {
      if (!samples_.count(kind)) std::printf("%-10s %9d %9s %9s %9s %7d\n", kind.c_str(), 0, "-", "-", "-", count);
    }
    std::printf("statements per second: %.1f\n", total / seconds);
  }
  // The pages' p99 in each stretch of `stretch`: where in the run the slow
  // ones came, for example around a replica's end.
  void printTimeline(std::chrono::seconds stretch) {
    std::lock_guard lock(mutex_);
    std::map<long long, std::vector<long long>> byStretch;
    for (const auto& [at, micros] : timeline_) byStretch[at / stretch].push_back(micros);
    std::printf("%s p99 by %llds:", kTimelineKind, static_cast<long long>(stretch.count()));
    for (auto& [index, values] : byStretch) {
      std::sort(values.begin(), values.end());
      std::printf(" %.1f", static_cast<double>(values[values.size() * 99 / 100]) / 1000.0);
    }
    std::printf(" ms\n");
  }
  void clear() {
    std::lock_guard lock(mutex_);
    samples_.clear();
    errors_.clear();
    timeline_.clear();
    since_ = Clock::now();
  }

 private:
  static constexpr const char* kTimelineKind = "page";
  std::mutex mutex_;
  std::map<std::string, std::vector<long long>> samples_;
  std::map<std::string, int> errors_;
  Clock::time_point since_ = Clock::now();
  std::vector<std::pair<Clock::duration, long long>> timeline_;
};

// The query cache's counters on the server `connection` reaches: reads
// answered from the cache, and reads that ran (Com_select counts only those).
struct CacheCounters {
  long long hits = 0;
  long long selects = 0;
};

std::optional<CacheCounters> cacheCounters(DbConnection* connection) {
  if (!execute(connection, "SHOW GLOBAL STATUS WHERE Variable_name IN ('Qcache_hits', 'Com_select')")) {
    return std::nullopt;
  }
  std::unique_ptr<RecordSet> rows = storeResult(connection);
  CacheCounters counters;
  for (std::int64_t row = 0; moveToRow(rows.get(), row); ++row) {
    std::string name;
    std::string value;
    readField(rows.get(), "Variable_name", name);
    readField(rows.get(), "Value", value);
    (name == "Qcache_hits" ? counters.hits : counters.selects) = value.empty() ? 0 : std::stoll(value);
  }
  return counters;
}

void printCacheRatio(const std::optional<CacheCounters>& before, const std::optional<CacheCounters>& after) {
  if (!before || !after) {
    std::printf("query cache: counters not readable\n");
    return;
  }
  const long long hits = after->hits - before->hits;
  const long long ran = after->selects - before->selects;
  std::printf("query cache (one server): %lld of %lld reads answered from it, hit ratio %.1f %%\n", hits, hits + ran,
              hits + ran > 0 ? 100.0 * static_cast<double>(hits) / static_cast<double>(hits + ran) : 0.0);
}

struct Client {
  std::unique_ptr<DbConnection> connection;
  std::array<int, kCategoryCount> pageCount{};
  std::array<std::int64_t, kCategoryCount> counted{};  // each view's last count
  int view = kHomeView;
  int page = 0;
};

class Simulation {
 public:
  explicit Simulation(const Options& options)
      : options_(options), clients_(static_cast<std::size_t>(options.clients)) {}

  // The connecting part of a login: the program's connect, database and
  // character set, and the settings row.
  bool connectClient(Client& client) {
    client.connection =
        connect(options_.host, "tool", options_.password, std::string(), options_.port, build::databaseCaFile);
    if (!client.connection) return false;
    selectDatabase(client.connection.get(), "tool");
    return execute(client.connection.get(), "SET NAMES GBK") && statement(client, "settings", "SELECT * FROM ht");
  }

  // One statement, timed; its result is read whole, as the program does.
  bool statement(Client& client, const char* kind, const std::string& text, std::int64_t* count = nullptr) {
    const auto start = Clock::now();
    if (!execute(client.connection.get(), text)) {
      latencies_.addError(kind);
      return false;
    }
    std::unique_ptr<RecordSet> result = storeResult(client.connection.get());
    if (!result) {
      latencies_.addError(kind);
      return false;
    }
    if (count != nullptr) {
      std::string value;
      readField(result.get(), "COUNT(*)", value);
      *count = std::atoll(value.c_str());
    }
    latencies_.add(kind, Clock::now() - start);
    return true;
  }

  // A page read as the program reads it (one statement, or two for a page
  // found in the page index), timed. The client library reports no failure
  // here, so a page inside the view's last count that comes back empty counts
  // as one.
  bool page(Client& client, int view, int number) {
    const std::int64_t counted = client.counted[static_cast<std::size_t>(view)];
    const auto start = Clock::now();
    const std::vector<CatalogEntry> rows = readPage(client.connection.get(), view, number, 10, counted);
    if (rows.empty() && static_cast<std::int64_t>(number) * 10 < counted) {
      latencies_.addError("page");
      return false;
    }
    latencies_.add("page", Clock::now() - start);
    return true;
  }

  bool countView(Client& client, int view) {
    std::int64_t entries = 0;
    if (!statement(client, "count", countStatement(view), &entries)) return false;
    client.counted[static_cast<std::size_t>(view)] = entries;
    if (entries > 0) client.pageCount[static_cast<std::size_t>(view)] = static_cast<int>((entries - 1) / 10 + 1);
    return true;
  }

  // What the main window sends when it opens: every view counted and its
  // first page read, then the banner row.
  bool openWindow(Client& client) {
    for (int view = 0; view < kCategoryCount; ++view) {
      if (!countView(client, view) || !page(client, view, 0)) return false;
    }
    return statement(client, "banners", "SELECT * FROM ggw");
  }

  bool report() {
    if (options_.sitePort == 0) return true;
    httplib::Client site(options_.siteHost, options_.sitePort);
    site.set_connection_timeout(5);
    site.set_read_timeout(15);
    const auto start = Clock::now();
    const auto reply = site.Get("/hezi/tongji.php?var=times");
    if (reply && reply->status == 200 && reply->body == "true") {
      latencies_.add("report", Clock::now() - start);
      ++confirmedReports_;
      return true;
    }
    latencies_.addError("report");
    return false;
  }

  bool login(Client& client) {
    const auto start = Clock::now();
    if (!connectClient(client) || !openWindow(client)) {
      latencies_.addError("login");
      return false;
    }
    latencies_.add("login", Clock::now() - start);
    report();
    return true;
  }

  // One user action, chosen as people use the window.
  bool act(Client& client, std::minstd_rand& random) {
    const int roll = std::uniform_int_distribution<int>(0, 99)(random);
    const int pages = std::max(1, client.pageCount[static_cast<std::size_t>(client.view)]);
    if (roll < 40) {  // 下一页, 上一页
      client.page = std::min(pages - 1, client.page + 1);
      return page(client, client.view, client.page);
    }
    if (roll < 60) {  // 尾页 or a jump anywhere
      client.page = roll < 50 ? pages - 1 : std::uniform_int_distribution<int>(0, pages - 1)(random);
      return page(client, client.view, client.page);
    }
    if (roll < 90) {  // a category link: its first page, then its count
      client.view = std::uniform_int_distribution<int>(0, kCategoryCount - 1)(random);
      client.page = 0;
      return page(client, client.view, 0) && countView(client, client.view);
    }
    if (roll < 90 + options_.searchPercent) {  // a name search
      const std::string term =
          "\xC8\xED\xBC\xFE" + std::to_string(std::uniform_int_distribution<int>(0, 99999)(random));
      DbConnection* connection = client.connection.get();
      const std::optional<std::string> search =
          searchStatement({term}, [connection](const std::string& text) { return escapeText(connection, text); });
      return search && statement(client, "search", *search);
    }
    return report();
  }

  // After a failure the program reconnects; so does the simulated client.
  void reconnect(Client& client) {
    ++reconnects_;
    close(client.connection);
    const auto start = Clock::now();
    if (connectClient(client))
      latencies_.add("reconnect", Clock::now() - start);
    else
      latencies_.addError("reconnect");
  }

  int run() {
    std::optional<std::uint64_t> countBefore = readCounter();
    // Every client connects, at most 32 at a time.
    const auto connectStart = Clock::now();
    parallel(32, clients_.size(), [&](std::size_t i) {
      if (!connectClient(clients_[i])) latencies_.addError("connect");
    });
    const double connectSeconds = std::chrono::duration<double>(Clock::now() - connectStart).count();
    const auto held =
        std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.connection != nullptr; });
    std::printf("connected: %td of %d clients in %.1f s\n", held, options_.clients, connectSeconds);
    std::fflush(stdout);

    // The active ones open their windows, then act once a second each.
    parallel(16, static_cast<std::size_t>(options_.active), [&](std::size_t i) {
      if (clients_[i].connection && !openWindow(clients_[i])) reconnect(clients_[i]);
    });
    std::printf("active clients' windows opened\n");
    std::fflush(stdout);
    // One connection, held for the whole run, reads the counters of the one
    // server it reaches (behind HAProxy: one of the replicas).
    Client cacheProbe{connect(options_.host, "tool", options_.password, "tool", options_.port, build::databaseCaFile)};
    // The warm-up's actions fill the servers' caches and buffer pools, as a
    // catalog in service has them; only the actions after it are measured.
    const auto begin = Clock::now();
    const auto start = begin + std::chrono::seconds(options_.warmup);
    const auto end = start + std::chrono::seconds(options_.seconds);
    std::atomic<std::size_t> failedActions = 0;
    std::vector<std::thread> workers;
    std::mutex mutex;
    using Due = std::pair<Clock::time_point, std::size_t>;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> due;
    std::minstd_rand spread(7);
    for (std::size_t i = 0; i < static_cast<std::size_t>(options_.active); ++i) {
      due.push({begin + std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 999)(spread)), i});
    }
    for (int w = 0; w < 32; ++w) {
      workers.emplace_back([&, w] {
        std::minstd_rand random(static_cast<unsigned>(w + 1));
        for (;;) {
          std::size_t index;
          {
            std::unique_lock lock(mutex);
            if (due.empty()) return;
            const Due next = due.top();
            if (next.first >= end) return;
            due.pop();
            lock.unlock();
            std::this_thread::sleep_until(next.first);
            index = next.second;
          }
          Client& client = clients_[index];
          if (!client.connection || !act(client, random)) {
            ++failedActions;
            reconnect(client);
          }
          std::lock_guard lock(mutex);
          // About a second of thought between actions.
          due.push(
              {Clock::now() + std::chrono::milliseconds(std::uniform_int_distribution<int>(800, 1200)(random)), index});
        }
      });
    }
    std::this_thread::sleep_until(start);
    const std::optional<CacheCounters> cacheBefore = cacheCounters(cacheProbe.connection.get());
    latencies_.clear();
    failedActions = 0;
    reconnects_ = 0;
    std::printf("measuring\n");
    std::fflush(stdout);
    for (std::thread& worker : workers) worker.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("\n%d active of %d clients for %.1f s; failed actions %zu, reconnects %d\n", options_.active,
                options_.clients, seconds, failedActions.load(), reconnects_.load());
    latencies_.print(seconds);
    latencies_.printTimeline(std::chrono::seconds(5));
    printCacheRatio(cacheBefore, cacheCounters(cacheProbe.connection.get()));

    // Every client, idle or not, must work at the end: those whose
    // connection went with a server reconnect on their next statement.
    std::atomic<int> brokenBefore = 0;
    std::atomic<int> stillBroken = 0;
    parallel(32, clients_.size(), [&](std::size_t i) {
      Client& client = clients_[i];
      if (client.connection && execute(client.connection.get(), "SELECT * FROM ht")) {
        std::unique_ptr<RecordSet> rows = storeResult(client.connection.get());
        if (rows) return;
      }
      ++brokenBefore;
      close(client.connection);
      if (!connectClient(client)) ++stillBroken;
    });
    const auto heldAtEnd =
        std::count_if(clients_.begin(), clients_.end(), [](const Client& c) { return c.connection != nullptr; });
    std::printf(
        "at the end: %td connections held; %d clients found their connection broken, %d of them could not "
        "reconnect\n",
        heldAtEnd, brokenBefore.load(), stillBroken.load());

    const std::optional<std::uint64_t> countAfter = readCounter();
    if (countBefore && countAfter) {
      std::printf(
          "usage counter: %llu before, %llu after, %d reports confirmed: %s\n",
          static_cast<unsigned long long>(*countBefore), static_cast<unsigned long long>(*countAfter),
          confirmedReports_.load(),
          *countAfter - *countBefore == static_cast<std::uint64_t>(confirmedReports_.load()) ? "exact" : "NOT EXACT");
    }
    return stillBroken == 0 ? 0 : 1;
  }

 private:
  template <typename Job>
  static void parallel(int threads, std::size_t count, Job job) {
    std::atomic<std::size_t> next = 0;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
      pool.emplace_back([&] {
        for (std::size_t i; (i = next++) < count;) job(i);
      });
    }
    for (std::thread& thread : pool) thread.join();
  }

  std::optional<std::uint64_t> readCounter() {
    if (options_.sitePort == 0) return std::nullopt;
    httplib::Client site(options_.siteHost, options_.sitePort);
    const auto reply = site.Get("/hezi/tongji.php?return=times3");
    if (!reply || reply->status != 200) return std::nullopt;
    return std::stoull(reply->body);
  }

  const Options options_;
  std::vector<Client> clients_;
  Latencies latencies_;
  std::atomic<int> confirmedReports_ = 0;
  std::atomic<int> reconnects_ = 0;
};

// Fills the catalog through the admin account, then waits until `options`'
// address (perhaps a replica behind HAProxy) serves every entry.
bool fill(const Options& options) {
  const auto state = testdb::readServerState(options.adminState);
  if (!state || !testdb::loadCatalog({}, *state) || !testdb::insertSyntheticEntries(options.fill, *state)) {
    std::fprintf(stderr, "qimubox_load: filling the catalog through %s failed\n", options.adminState.c_str());
    return false;
  }
  const auto until = Clock::now() + std::chrono::minutes(10);
  while (Clock::now() < until) {
    // Through the address twice: HAProxy may send each to another replica.
    int complete = 0;
    for (int i = 0; i < 2; ++i) {
      Client probe{connect(options.host, "tool", options.password, "tool", options.port, build::databaseCaFile)};
      std::string value;
      if (probe.connection && execute(probe.connection.get(), countStatement(kHomeView))) {
        std::unique_ptr<RecordSet> result = storeResult(probe.connection.get());
        readField(result.get(), "COUNT(*)", value);
      }
      complete += value == std::to_string(options.fill);
    }
    if (complete == 2) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
  std::fprintf(stderr, "qimubox_load: the catalog did not reach %d entries through the address\n", options.fill);
  return false;
}

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  const auto options = qimubox::parse(argc, argv);
  if (!options) {
    std::fprintf(stderr,
                 "usage: qimubox_load --port N [--host H] [--password P] [--clients N] [--active N] [--seconds S]\n"
                 "                    [--warmup S]\n"
                 "                    [--site HOST:PORT] [--searches PERCENT] [--fill N --admin-state FILE]\n");
    return 2;
  }
  if (options->fill > 0 && !qimubox::fill(*options)) return 1;
  return qimubox::Simulation(*options).run();
}
