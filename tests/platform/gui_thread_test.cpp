// Calls handed to the GUI thread: their order per sending thread, and what
// becomes of a call whose context goes before it runs.
#include "platform/gui_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <atomic>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/eventually.h"

namespace qimubox {
namespace {

TEST(GuiThread, CallsFromSeveralThreadsKeepTheOrderOfEachThread) {
  constexpr int kThreads = 4;
  constexpr int kCallsEach = 300;
  QObject context;
  std::vector<std::vector<int>> received(kThreads);  // touched on the GUI thread only
  std::vector<std::thread> senders;
  for (int sender = 0; sender < kThreads; ++sender) {
    senders.emplace_back([&, sender] {
      for (int call = 0; call < kCallsEach; ++call) {
        runOnThreadOf(&context, [&, sender, call] { received[static_cast<std::size_t>(sender)].push_back(call); });
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  QCoreApplication::sendPostedEvents();

  std::vector<int> inOrder(kCallsEach);
  for (int call = 0; call < kCallsEach; ++call) inOrder[static_cast<std::size_t>(call)] = call;
  for (int sender = 0; sender < kThreads; ++sender) {
    EXPECT_EQ(received[static_cast<std::size_t>(sender)], inOrder) << "thread " << sender;
  }
}

TEST(GuiThread, ACallWhoseContextIsGoneIsDropped) {
  auto leaving = std::make_unique<QObject>();
  QObject staying;
  bool ranForGone = false;
  bool ranForStaying = false;
  std::thread([&] {
    runOnThreadOf(leaving.get(), [&] { ranForGone = true; });
    runOnThreadOf(&staying, [&] { ranForStaying = true; });
  }).join();
  leaving.reset();
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(ranForStaying);  // the queue was delivered
  EXPECT_FALSE(ranForGone);
}

// Destroys an object the moment the GUI thread is about to deliver a queued
// call: at that point the call is surely queued and has not yet run.
class DestroyOnDelivery : public QObject {
 public:
  explicit DestroyOnDelivery(std::unique_ptr<QObject>& victim) : victim_(victim) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() >= QEvent::User && event->type() <= QEvent::MaxUser) victim_.reset();
    return QObject::eventFilter(watched, event);
  }

 private:
  std::unique_ptr<QObject>& victim_;
};

TEST(GuiThread, AWaiterReturnsWhenItsContextGoesBeforeTheCallRuns) {
  QCoreApplication::sendPostedEvents();  // nothing else is delivered while the filter is on
  auto context = std::make_unique<QObject>();
  DestroyOnDelivery destroyer(context);
  QCoreApplication::instance()->installEventFilter(&destroyer);
  std::atomic<bool> ran{false};
  std::atomic<bool> returned{false};
  std::thread waiter([&, target = context.get()] {
    runOnThreadOfAndWait(target, [&] { ran = true; });
    returned = true;
  });
  EXPECT_EVENTUALLY(returned);
  waiter.join();  // a waiter that never returns hangs here, and the test's time-out ends it
  QCoreApplication::instance()->removeEventFilter(&destroyer);
  EXPECT_EQ(context, nullptr);
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace qimubox
