// The queue of the main window's catalog work, without a database: results
// are applied in the order asked, steps wait for what was asked before them,
// and a page load that a later one of the same view has made pointless is
// dropped while it is still unsent.
#include "browser/catalog_steps.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <future>
#include <string>
#include <vector>

#include "tests/support/eventually.h"

namespace qimubox {
namespace {

using Kind = CatalogSteps::Kind;

class CatalogStepsTest : public ::testing::Test {
 protected:
  // Queues a query whose result is `name`; records when it is prepared (sent)
  // and when it is applied.
  void query(Kind kind, int view, const std::string& name) {
    steps.query(
        kind, view,
        [this, name] {
          sent.push_back(name);
          return [name](CatalogThread::Connection&) { return name; };
        },
        [this](const std::string& result) { applied.push_back(result); });
  }
  // Queues a query that holds the catalog thread until release() is called.
  void holdingQuery() {
    steps.query(
        Kind::Other, -1,
        [this] {
          return [held = held.get_future().share()](CatalogThread::Connection&) {
            held.wait();
            return std::string("held");
          };
        },
        [this](const std::string& result) { applied.push_back(result); });
  }
  void release() { held.set_value(); }
  void step(Kind kind, int view, const std::string& name) {
    steps.step(kind, view, [this, name] { applied.push_back(name); });
  }
  bool settled() { return steps.idle(); }

  CatalogThread catalog;
  QObject receiver;
  CatalogSteps steps{catalog, receiver};
  std::promise<void> held;
  std::vector<std::string> sent;
  std::vector<std::string> applied;
};

TEST_F(CatalogStepsTest, ResultsAndStepsComeInTheOrderAsked) {
  holdingQuery();
  query(Kind::Count, 1, "count");
  step(Kind::Step, 1, "decide");
  query(Kind::Other, -1, "banner");
  // Nothing waits on the GUI thread: the step is still queued.
  EXPECT_EQ(applied, std::vector<std::string>{});
  EXPECT_TRUE(steps.countPending(1));
  EXPECT_TRUE(steps.stepPending(1));
  EXPECT_FALSE(steps.stepPending(2));
  release();
  ASSERT_EVENTUALLY(settled());
  EXPECT_EQ(applied, (std::vector<std::string>{"held", "count", "decide", "banner"}));
  EXPECT_FALSE(steps.countPending(1));
  EXPECT_FALSE(steps.stepPending(1));
}

TEST_F(CatalogStepsTest, WorkAStepAsksForComesBeforeWorkAskedAfterIt) {
  holdingQuery();
  steps.step(Kind::Step, 2, [this] {
    applied.push_back("decide");
    query(Kind::Page, 2, "page of the decision");
    step(Kind::SelectFirstRow, 2, "select");
  });
  query(Kind::Count, 3, "later click");
  release();
  ASSERT_EVENTUALLY(settled());
  EXPECT_EQ(applied, (std::vector<std::string>{"held", "decide", "page of the decision", "select", "later click"}));
}

TEST_F(CatalogStepsTest, ALaterPageOfTheSameViewDropsTheUnsentOneAndItsSelection) {
  query(Kind::Page, 1, "sent page 1");
  holdingQuery();
  query(Kind::Page, 1, "page 2");
  step(Kind::SelectFirstRow, 1, "select page 2");
  query(Kind::Page, 4, "other view");
  query(Kind::Count, 1, "count");
  query(Kind::Page, 1, "page 3");
  step(Kind::SelectFirstRow, 1, "select page 3");
  EXPECT_TRUE(steps.pageLoadPending());
  release();
  ASSERT_EVENTUALLY(settled());
  EXPECT_EQ(applied, (std::vector<std::string>{"sent page 1", "held", "other view", "count", "page 3",
                                               "select page 3"}));
  EXPECT_EQ(sent, (std::vector<std::string>{"sent page 1", "other view", "count", "page 3"}));
  EXPECT_FALSE(steps.pageLoadPending());
}

// A step decides from what came before it: a page it asks for is its own
// and never dropped by one queued later at a click.
TEST_F(CatalogStepsTest, APageAskedForByAStepIsKept) {
  holdingQuery();
  steps.step(Kind::Step, 1, [this] { query(Kind::Page, 1, "decided page"); });
  query(Kind::Page, 1, "clicked page");
  release();
  ASSERT_EVENTUALLY(settled());
  EXPECT_EQ(applied, (std::vector<std::string>{"held", "decided page", "clicked page"}));
}

TEST_F(CatalogStepsTest, NothingIsAppliedAfterTheCatalogCloses) {
  holdingQuery();
  query(Kind::Page, 1, "page");
  release();
  catalog.close();
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(applied, std::vector<std::string>{});
}

}  // namespace
}  // namespace qimubox
