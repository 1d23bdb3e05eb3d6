// How long the program takes to give up or to stop: the time targets the
// tests leave out, as they depend on the machine. Each line gives the worst
// of `rounds` runs in milliseconds and its target; the exit status is 1 when
// a worst run misses its target.
//
// Usage: stop_latency_bench [rounds]   (default 5)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "catalogdb/catalog_thread.h"
#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"
#include "platform/http_read.h"
#include "platform/worker_pool.h"
#include "qimubox/build_values.h"
#include "tests/support/black_hole.h"
#include "tests/support/db/test_database.h"
#include "web/web_request.h"

namespace qimubox {
namespace {

// Runs `started` (which returns once the thing to stop is under way), then
// times `stopping`.
qint64 timeStop(const std::function<void()>& started, const std::function<void()>& stopping) {
  // The setup in `started` runs before the clock starts, so only `stopping` is measured. That
  // setup must return only once the work is really running, or the timing would cover a stop of
  // nothing.
  started();
  QElapsedTimer clock;
  clock.start();
  stopping();
  return clock.elapsed();
}

// Polls every 1 ms with no time limit, so it blocks for good if the flag is never set.
void waitUntil(const std::atomic<bool>& flag) {
  while (!flag) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One worker runs a task that sleeps for a minute unless its stop token fires. The timed step
// destroys the pool, so a result far under a minute shows that destruction ended the sleep.
qint64 poolStopEndingASleep() {
  auto pool = std::make_unique<WorkerPool>(1);
  QObject receiver;
  std::atomic<bool> sleeping{false};
  return timeStop(
      [&] {
        pool->run(
            &receiver, {},
            [&](const std::stop_token& stop) {
              sleeping = true;
              sleepUnlessStopped(std::chrono::minutes(1), stop);
            },
            [] {});
        // Waiting for `sleeping` makes sure the task is inside its sleep before the clock starts.
        waitUntil(sleeping);
      },
      [&] { pool.reset(); });
}

// Same pattern as the sleep case, but the task is blocked reading from a host that accepts and
// never answers. `started` returns only once that host has been reached.
qint64 poolStopEndingAHungTransfer() {
  testing::BlackHole hungHost;
  auto pool = std::make_unique<WorkerPool>(1);
  QObject receiver;
  return timeStop(
      [&] {
        pool->run(
            &receiver, {}, [&](const std::stop_token& stop) { httpReadFile(hungHost.url("/x"), 4096, stop); }, [] {});
        while (!hungHost.reached()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      },
      [&] { pool.reset(); });
}

// The whole request, against the one-second time-out.
qint64 silentHostTimeOut() {
  // There is no setup step, so the connection, the silent wait and the one-second time-out are all
  // timed. The 2500 ms target leaves room above that time-out.
  testing::BlackHole silentHost;
  return timeStop([] {},
                  [&] {
                    WebRequest request;
                    request.url = silentHost.url("/x");
                    request.timeoutSeconds = 1;
                    sendWebRequest(request);
                  });
}

qint64 connectToAClosedPort() {
  // The port is copied out of the block so it outlives the host that held it.
  unsigned port = 0;
  {
    testing::BlackHole released;  // a free port, closed again
    port = static_cast<unsigned>(released.port());
  }
  return timeStop(
      [] {}, [&] { connect(testdb::serverHost, "tool", build::databasePassword, "", port, testdb::demoCaFile()); });
}

qint64 catalogCloseDuringAFrozenStatement(testdb::PrivateServer& server) {
  CatalogThread catalog;
  // Returns -1 without timing anything when the catalog cannot be opened as the tool user.
  if (!testdb::openAsTool(catalog, server.state())) return -1;
  QObject guard;
  std::atomic<bool> sending{false};
  const qint64 taken = timeStop(
      [&] {
        // The server is paused before the statement is queued, so the select is stuck mid-flight
        // while `close()` is timed.
        server.pause();
        catalog.run(
            &guard,
            [&](CatalogThread::Connection& connection, const std::stop_token&) {
              sending = true;
              selectRows(connection.get(), "wzsj", "id", "id>0", "id DESC");
            },
            [] {});
        waitUntil(sending);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the statement on its way
      },
      [&] { catalog.close(); });
  // Resumed after timing so the shared server works again for the next round and the next case.
  server.resume();
  return taken;
}

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // A value that does not parse, or is zero or negative, becomes 1. For example, "abc" gives 0
  // from atoi and is clamped to 1.
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  qimubox::testdb::PrivateServer server("bench-stop-mariadb", "demo");
  if (!server.running()) {
    std::fprintf(stderr, "the private server did not start\n");
    // Exit status 2 marks a setup failure, apart from 1 for a missed target.
    return 2;
  }
  struct Case {
    const char* name;
    std::function<qint64()> run;
    qint64 targetMs;
  };
  // Targets are in milliseconds. Only the last case captures the shared server.
  const Case cases[] = {
      {"worker pool stop ending a sleep", qimubox::poolStopEndingASleep, 500},
      {"worker pool stop ending a transfer to a hung host", qimubox::poolStopEndingAHungTransfer, 500},
      {"web request to a silent host, 1 s time-out", qimubox::silentHostTimeOut, 2500},
      {"catalog connect to a closed port", qimubox::connectToAClosedPort, 5000},
      {"catalog close during a statement on a frozen server",
       [&server] { return qimubox::catalogCloseDuringAFrozenStatement(server); }, 500},
  };
  bool allMet = true;
  for (const Case& c : cases) {
    qint64 worst = 0;
    // Keeps the slowest round. For example, rounds of 120, 480 and 130 ms give 480, which meets a
    // 500 ms target.
    for (int round = 0; round < rounds; ++round) worst = std::max(worst, c.run());
    // The worst run must be strictly below the target, so a run exactly at the target is missed.
    const bool met = worst >= 0 && worst < c.targetMs;
    allMet = allMet && met;
    std::printf("%-55s worst %6lld ms  target < %lld ms  %s\n", c.name, static_cast<long long>(worst),
                static_cast<long long>(c.targetMs), met ? "met" : "MISSED");
  }
  // Any single missed case makes the exit status 1.
  return allMet ? 0 : 1;
}
