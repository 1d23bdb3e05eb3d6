// Calls handed to the GUI thread that are still queued when the application
// object goes: dropped with it, never run into a program being torn down.
// Its own program, since it makes and ends application objects.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <atomic>
#include <memory>
#include <thread>

#include "platform/gui_thread.h"

namespace qimubox {
namespace {

int argc = 1;
char name[] = "gui_thread_teardown_test";
char* argv[] = {name, nullptr};

void queueFromAnotherThread(QObject& context, std::atomic<bool>& ran) {
  std::thread([&] { runOnThreadOf(&context, [&ran] { ran = true; }); }).join();
}

TEST(GuiThreadTeardown, QueuedCallsAreDroppedWithTheApplication) {
  auto application = std::make_unique<QCoreApplication>(argc, argv);
  QObject context;
  std::atomic<bool> ran{false};
  queueFromAnotherThread(context, ran);
  application.reset();  // Qt throws the undelivered wake-up away
  EXPECT_FALSE(ran);

  // The next application object delivers its own calls as usual, and none
  // of the dropped ones.
  application = std::make_unique<QCoreApplication>(argc, argv);
  std::atomic<bool> ranLater{false};
  queueFromAnotherThread(context, ranLater);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(ranLater);
  EXPECT_FALSE(ran);
}

// Qt may throw posted events away without delivering them; a call whose
// wake-up goes that way is dropped with it, never run later or from the
// event's clean-up.
TEST(GuiThreadTeardown, ACallWhoseWakeUpQtDiscardsIsDropped) {
  auto application = std::make_unique<QCoreApplication>(argc, argv);
  QObject context;
  std::atomic<bool> discarded{false};
  queueFromAnotherThread(context, discarded);
  QCoreApplication::removePostedEvents(nullptr);
  QCoreApplication::sendPostedEvents();
  EXPECT_FALSE(discarded);

  std::atomic<bool> delivered{false};
  queueFromAnotherThread(context, delivered);
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(delivered);
  EXPECT_FALSE(discarded);
}

}  // namespace
}  // namespace qimubox
