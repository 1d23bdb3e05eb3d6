/*
 * Drives UsageCounter against the test database, mostly through a RunningSite over HTTP. A GET
 * with var=times counts one use and answers "true", and return=times3 answers the stored total.
 * Uses are spread over kCounterSlots rows of tool.usage_counter, and the total is their sum, so it
 * survives a new counter object. SetUp zeroes every row, so each test starts from a count of 0.
 */
#include "site/server/usage_counter.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/site/running_site.h"
#include "tests/support/db/test_database.h"

namespace qimubox::site {
namespace {

// Only the port and CA file are set. The account and database name keep their defaults, which one
// test uses to log in as the counter's own account.
CounterDatabase testCounterDatabase() {
  CounterDatabase database;
  database.port = testdb::testServer().port;
  database.caFile = testdb::demoCaFile();
  return database;
}

class UsageCounterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto admin = testdb::connectAsAdmin();
    ASSERT_NE(admin, nullptr);
    // Rows are zeroed, not deleted, because the counter account can only update existing rows; an
    // INSERT from it is refused.
    ASSERT_TRUE(execute(admin.get(), "UPDATE tool.usage_counter SET n = 0"));
  }

  static std::string statistics(int port, const char* query) {
    httplib::Client client("127.0.0.1", port);
    const auto reply = client.Get(std::string("/hezi/tongji.php?") + query);
    // The "(no reply)" text never equals an expected body, so a failed connection shows up as a
    // readable mismatch.
    return reply ? reply->body : "(no reply)";
  }
};

TEST_F(UsageCounterTest, ReportsAreCountedAndTheCountAnswered) {
  UsageCounter counter(testCounterDatabase());
  RunningSite site(counter);
  EXPECT_EQ(statistics(site.port(), "return=times3"), "0");
  EXPECT_EQ(statistics(site.port(), "var=times"), "true");
  EXPECT_EQ(statistics(site.port(), "var=times"), "true");
  EXPECT_EQ(statistics(site.port(), "return=times3"), "2");
}

TEST_F(UsageCounterTest, ConcurrentReportsAreAllCountedAndSurviveARestart) {
  constexpr int clients = 20;
  constexpr int reportsEach = 50;
  {
    UsageCounter counter(testCounterDatabase());
    RunningSite site(counter);
    // Only replies with status 200 and body "true" count, so 20 clients times 50 reports must
    // reach exactly 1000 for nothing to have been dropped.
    std::atomic<int> confirmed = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < clients; ++t) {
      threads.emplace_back([&] {
        httplib::Client client("127.0.0.1", site.port());
        // Each thread reuses one connection for all 50 of its requests, so reports from the same
        // connection interleave with those from the other 19.
        client.set_keep_alive(true);
        for (int i = 0; i < reportsEach; ++i) {
          const auto reply = client.Get("/hezi/tongji.php?var=times");
          if (reply && reply->status == 200 && reply->body == "true") ++confirmed;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(confirmed, clients * reportsEach);
    // The total read over HTTP must match the confirmed count, so every confirmed report also
    // landed in the database.
    EXPECT_EQ(statistics(site.port(), "return=times3"), std::to_string(clients * reportsEach));
  }
  // A new server with a new counter finds the count where the old one left it.
  UsageCounter counter(testCounterDatabase());
  RunningSite site(counter);
  // The first counter and site were destroyed at the end of the block, so this 1000 comes from the
  // database, and one more report makes it 1001.
  EXPECT_EQ(statistics(site.port(), "return=times3"), std::to_string(clients * reportsEach));
  EXPECT_EQ(statistics(site.port(), "var=times"), "true");
  EXPECT_EQ(statistics(site.port(), "return=times3"), std::to_string(clients * reportsEach + 1));
}

TEST_F(UsageCounterTest, ReportsAreSpreadOverTheSlotsAndTheCountIsTheirSum) {
  UsageCounter counter(testCounterDatabase());
  constexpr int reports = 200;
  // countOneUse is called directly here, with no HTTP server in between.
  for (int i = 0; i < reports; ++i) ASSERT_TRUE(counter.countOneUse());
  EXPECT_EQ(counter.total(), std::uint64_t{reports});
  const auto admin = testdb::connectAsAdmin();
  ASSERT_NE(admin, nullptr);
  // used counts the rows touched, and slots counts those among them with ids 1..kCounterSlots;
  // equal values mean no report went to a row outside the slots.
  ASSERT_TRUE(execute(admin.get(), "SELECT COUNT(*) AS used, COUNT(IF(id BETWEEN 1 AND " +
                                       std::to_string(kCounterSlots) +
                                       ", 1, NULL)) AS slots FROM tool.usage_counter WHERE n > 0"));
  std::unique_ptr<RecordSet> spread = storeResult(admin.get());
  int used = 0;
  int inSlots = 0;
  ASSERT_TRUE(readField(spread.get(), "used", used));
  ASSERT_TRUE(readField(spread.get(), "slots", inSlots));
  // 200 reports over 16 slots: fewer than 8 slots used is a 1e-70 chance.
  EXPECT_GE(used, 8);
  EXPECT_EQ(inSlots, used);
}

// A session that does not commit by itself (here made so by the server's
// init_connect) must still have every confirmed report committed.
TEST_F(UsageCounterTest, AReportIsConfirmedOnlyOnceCommitted) {
  const auto admin = testdb::connectAsAdmin();
  ASSERT_NE(admin, nullptr);
  // This makes new sessions start with autocommit off, so a report that was answered without a
  // COMMIT would stay invisible to the admin session.
  ASSERT_TRUE(execute(admin.get(), "SET GLOBAL init_connect = 'SET autocommit = 0'"));
  {
    UsageCounter counter(testCounterDatabase());
    RunningSite site(counter);
    EXPECT_EQ(statistics(site.port(), "var=times"), "true");
    EXPECT_EQ(statistics(site.port(), "var=times"), "true");
    // Read by another session while the counter's connection is still open.
    ASSERT_TRUE(execute(admin.get(), "SELECT SUM(n) AS total FROM tool.usage_counter"));
    std::unique_ptr<RecordSet> seen = storeResult(admin.get());
    int total = -1;
    EXPECT_TRUE(readField(seen.get(), "total", total));
    // Two confirmed reports seen by a separate session mean each one was committed before "true"
    // went out.
    EXPECT_EQ(total, 2);
  }
  // The global setting outlives the test, so it is restored for the connections that later tests
  // open.
  EXPECT_TRUE(execute(admin.get(), "SET GLOBAL init_connect = ''"));
}

TEST_F(UsageCounterTest, AHeadRequestCountsNothing) {
  UsageCounter counter(testCounterDatabase());
  RunningSite site(counter);
  httplib::Client client("127.0.0.1", site.port());
  const auto head = client.Head("/hezi/tongji.php?var=times");
  ASSERT_TRUE(head);
  // HEAD is refused with 405, and the count read next is still 0, so the refused request did not
  // count.
  EXPECT_EQ(head->status, 405);
  EXPECT_EQ(statistics(site.port(), "return=times3"), "0");
  EXPECT_EQ(statistics(site.port(), "var=times"), "true");
  EXPECT_EQ(statistics(site.port(), "return=times3"), "1");
}

TEST_F(UsageCounterTest, TheCounterAccountMayOnlyReadAndUpdateTheCounter) {
  const CounterDatabase database = testCounterDatabase();
  // Logs in with the counter's own credentials, so only that account's grants decide what follows.
  const auto tongji =
      connect(testdb::serverHost, database.user, database.password, database.name, database.port, database.caFile);
  ASSERT_NE(tongji, nullptr);
  EXPECT_TRUE(execute(tongji.get(), "UPDATE usage_counter SET n = n + 1 WHERE id = 1"));
  EXPECT_TRUE(execute(tongji.get(), "SELECT n FROM usage_counter"));
  EXPECT_NE(storeResult(tongji.get()), nullptr);
  // Deleting, inserting, reading or writing other tables, and dropping the table must all fail for
  // this account.
  for (const char* refused : {"DELETE FROM usage_counter", "INSERT INTO usage_counter VALUES (2, 0)",
                              "SELECT * FROM wzsj", "UPDATE ht SET zxbb = 'V9'", "DROP TABLE usage_counter"}) {
    EXPECT_FALSE(execute(tongji.get(), refused)) << refused;
  }
}

TEST_F(UsageCounterTest, AnUnreachableOrRefusingDatabaseCountsNothing) {
  CounterDatabase wrongPassword = testCounterDatabase();
  wrongPassword.password = "wrong";
  CounterDatabase closedPort = testCounterDatabase();
  // Nothing listens on port 1, so this database cannot be reached, while the other one rejects the
  // password.
  closedPort.port = 1;
  for (const CounterDatabase& database : {wrongPassword, closedPort}) {
    UsageCounter counter(database);
    EXPECT_FALSE(counter.countOneUse());
    // Both a failed read and a zero count pass this check. The working database, zeroed by SetUp,
    // is then checked for an exact 0.
    EXPECT_FALSE(counter.total());
  }
  UsageCounter counter(testCounterDatabase());
  EXPECT_EQ(counter.total(), 0u);
}

}  // namespace
}  // namespace qimubox::site
