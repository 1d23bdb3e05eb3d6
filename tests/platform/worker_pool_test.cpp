// Owned worker threads and the hand-back of their results: order, receivers
// that are gone, and stops that end waits on the network at once.
#include "platform/worker_pool.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/http_read.h"
#include "tests/support/black_hole.h"
#include "tests/support/eventually.h"

namespace qimubox {
namespace {

// True once the jobs submitted to a one-worker pool before it have run, and
// with them the queueing of their hand-backs.
bool waitUntilQueued(WorkerPool& pool) {
  std::promise<void> reached;
  std::future<void> marker = reached.get_future();
  pool.run(
      &pool, {}, [&reached](const std::stop_token&) { reached.set_value(); }, [] {});
  return marker.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

// Delivers every hand-back of the jobs submitted to a one-worker pool so far.
void flushHandBacks(WorkerPool& pool) {
  ASSERT_TRUE(waitUntilQueued(pool));
  QCoreApplication::sendPostedEvents();
}

TEST(WorkerPool, OneWorkerHandsResultsBackInOrderOnThePoolsThread) {
  WorkerPool pool(1);
  QObject receiver;
  std::vector<int> results;
  bool allOnGuiThread = true;
  for (int job = 0; job < 50; ++job) {
    pool.run(
        &receiver, {}, [job](const std::stop_token&) { return job; },
        [&](int result) {
          results.push_back(result);
          allOnGuiThread = allOnGuiThread && QThread::currentThread() == receiver.thread();
        });
  }
  ASSERT_EVENTUALLY(results.size() == 50u);
  for (int job = 0; job < 50; ++job) EXPECT_EQ(results[static_cast<std::size_t>(job)], job);
  EXPECT_TRUE(allOnGuiThread);
}

TEST(WorkerPool, AReceiverThatIsGoneGetsNothing) {
  WorkerPool pool(1);
  std::atomic<bool> running{false};
  std::atomic<bool> finish{false};
  std::atomic<bool> finished{false};
  int delivered = 0;
  {
    QObject receiver;
    pool.run(
        &receiver, {},
        [&](const std::stop_token&) {
          running = true;
          while (!finish) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          finished = true;
          return 1;
        },
        [&](int) { ++delivered; });
    ASSERT_EVENTUALLY(running);
  }  // the receiver goes while its job runs
  finish = true;
  ASSERT_EVENTUALLY(finished);
  flushHandBacks(pool);
  EXPECT_EQ(delivered, 0);
}

// A result whose hand-back is already queued when the pool stops is never
// delivered: stopping means that nothing more comes back.
TEST(WorkerPool, AResultQueuedBeforeTheStopIsNotDelivered) {
  for (int round = 0; round < 3; ++round) {
    WorkerPool pool(1);
    QObject receiver;
    int delivered = 0;
    pool.run(
        &receiver, {}, [](const std::stop_token&) { return 1; }, [&](int) { ++delivered; });
    ASSERT_TRUE(waitUntilQueued(pool));
    pool.stop();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(delivered, 0) << "round " << round;
  }
}

TEST(WorkerPool, StopEndsASleepAtOnceAndDropsItsResultAndTheQueue) {
  auto pool = std::make_unique<WorkerPool>(1);
  QObject receiver;
  std::atomic<bool> sleeping{false};
  std::atomic<bool> sleptToTheEnd{true};
  int delivered = 0;
  pool->run(
      &receiver, {},
      [&](const std::stop_token& stop) {
        sleeping = true;
        sleptToTheEnd = sleepUnlessStopped(std::chrono::minutes(1), stop);
        return 1;
      },
      [&](int) { ++delivered; });
  std::atomic<bool> queuedRan{false};
  pool->run(
      &receiver, {}, [&](const std::stop_token&) { queuedRan = true; }, [] {});
  ASSERT_EVENTUALLY(sleeping);
  pool.reset();  // joins: a stop that did not reach the sleep holds it for the minute
  EXPECT_FALSE(sleptToTheEnd);
  EXPECT_FALSE(queuedRan);
  // The sleeping job's hand-back was queued before the join returned.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(delivered, 0);
}

// A host that takes the connection and never answers holds a transfer for
// its 15 s stall time-out; a stop ends it long before, and its result still
// comes back.
TEST(WorkerPool, AStopEndsATransferToAHungHost) {
  testing::BlackHole hungHost;
  WorkerPool pool(1);
  QObject receiver;
  std::stop_source callerStop;
  std::optional<bool> endedByTheStop;
  pool.run(
      &receiver, callerStop.get_token(),
      [&](const std::stop_token& stop) {
        httpReadFile(hungHost.url("/x"), 4096, stop);
        return stop.stop_requested();
      },
      [&](bool stopped) { endedByTheStop = stopped; });
  ASSERT_EVENTUALLY(hungHost.reached());
  callerStop.request_stop();
  ASSERT_EVENTUALLY(endedByTheStop.has_value());
  EXPECT_TRUE(*endedByTheStop) << "the transfer ended before the stop";
}

// The caller's own stop reaches the job without stopping the pool, and the
// job's result, whatever it made of the stop, still comes back.
TEST(WorkerPool, ACallersStopEndsItsJobAndItsResultStillComesBack) {
  WorkerPool pool(1);
  QObject receiver;
  std::stop_source callerStop;
  std::atomic<bool> sleeping{false};
  std::optional<bool> sleptToTheEnd;
  pool.run(
      &receiver, callerStop.get_token(),
      [&](const std::stop_token& stop) {
        sleeping = true;
        return sleepUnlessStopped(std::chrono::minutes(1), stop);
      },
      [&](bool slept) { sleptToTheEnd = slept; });
  ASSERT_EVENTUALLY(sleeping);
  callerStop.request_stop();
  ASSERT_EVENTUALLY(sleptToTheEnd.has_value());
  EXPECT_FALSE(*sleptToTheEnd);
  EXPECT_FALSE(pool.stopped());
  std::optional<int> next;
  pool.run(
      &receiver, {}, [](const std::stop_token& stop) { return stop.stop_requested() ? 0 : 2; },
      [&](int value) { next = value; });
  ASSERT_EVENTUALLY(next.has_value());
  EXPECT_EQ(*next, 2);
}

}  // namespace
}  // namespace qimubox
