// The catalog thread's hand-back: results in order while it is open, none at
// all once it is closed, also those already on their way. No server needed:
// the work here never touches the connection.
#include "catalogdb/catalog_thread.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <future>
#include <vector>

namespace qimubox {
namespace {

// Runs `value` on the catalog thread; its result is appended to `delivered`.
void runValue(CatalogThread& catalog, QObject& receiver, int value, std::vector<int>& delivered) {
  catalog.run(
      &receiver, [value](CatalogThread::Connection&, const std::stop_token&) { return value; },
      [&delivered](int result) { delivered.push_back(result); });
}

// True once everything asked of the thread before has run, and so has
// queued its result.
bool waitUntilQueued(CatalogThread& catalog, QObject& receiver) {
  std::promise<void> reached;
  std::future<void> marker = reached.get_future();
  catalog.run(
      &receiver,
      [&reached](CatalogThread::Connection&, const std::stop_token&) {
        reached.set_value();
        return 0;
      },
      [](int) {});
  return marker.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST(CatalogThreadTest, ResultsComeBackInTheOrderAsked) {
  CatalogThread catalog;
  QObject receiver;
  std::vector<int> delivered;
  for (int value = 1; value <= 5; ++value) runValue(catalog, receiver, value, delivered);
  ASSERT_TRUE(waitUntilQueued(catalog, receiver));
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(delivered, (std::vector<int>{1, 2, 3, 4, 5}));
}

TEST(CatalogThreadTest, NoResultIsAppliedAfterClose) {
  for (int round = 0; round < 3; ++round) {
    CatalogThread catalog;
    QObject receiver;
    std::vector<int> delivered;
    runValue(catalog, receiver, 1, delivered);
    ASSERT_TRUE(waitUntilQueued(catalog, receiver));  // the result is on its way
    catalog.close();
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(delivered.empty()) << "round " << round;
  }
}

}  // namespace
}  // namespace qimubox
