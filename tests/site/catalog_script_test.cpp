// catalog.sh as an operator uses it: a start of a server that has data keeps
// every row and still hands out an admin account; --reset loads the data set
// anew.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "catalogdb/db_connection.h"
#include "tests/support/db/test_database.h"

namespace qimubox {
namespace {

std::string entryCount(const testdb::ServerState& server) {
  const std::unique_ptr<DbConnection> admin = testdb::connectAsAdmin(server);
  std::string count;
  if (admin != nullptr && execute(admin.get(), "SELECT COUNT(*) AS n FROM tool.wzsj")) {
    std::unique_ptr<RecordSet> rows = storeResult(admin.get());
    readField(rows.get(), "n", count);
  }
  return count;
}

TEST(CatalogScriptTest, AStartKeepsTheOperatorsRowsAndAResetLoadsTheDataSetAnew) {
  const std::string folder = "test-mariadb-keeps-rows";
  std::string demoCount;
  {
    testdb::PrivateServer server(folder, "demo");
    ASSERT_TRUE(server.running());
    demoCount = entryCount(server.state());
    ASSERT_FALSE(demoCount.empty());
    const std::unique_ptr<DbConnection> admin = testdb::connectAsAdmin(server.state());
    ASSERT_NE(admin, nullptr);
    ASSERT_TRUE(execute(admin.get(),
                        "INSERT INTO tool.wzsj (id, fl, mc, jj, tb, xzdz, gxsj, rjdx) "
                        "VALUES (900001, '2', 'kept', '', '', '', '', '')"));
    ASSERT_TRUE(server.restart());  // without --reset
    // A new admin account (the state file's) reads the row that was added.
    EXPECT_EQ(entryCount(server.state()), std::to_string(std::stoi(demoCount) + 1));
  }
  testdb::PrivateServer again(folder, "demo");  // with --reset
  ASSERT_TRUE(again.running());
  EXPECT_EQ(entryCount(again.state()), demoCount);
}

}  // namespace
}  // namespace qimubox
