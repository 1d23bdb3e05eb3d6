// Refused connections, a read-only account, a server that goes away under a
// running client, and the demo catalog as site/catalog.sh loads it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "catalogdb/catalog_queries.h"
#include "catalogdb/catalog_thread.h"
#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"
#include "qimubox/build_values.h"
#include "tests/support/db/test_database.h"
#include "tests/support/eventually.h"

namespace qimubox {
namespace {

using testdb::PrivateServer;
using testdb::serverHost;

// A socket bound to a free loopback port; listening when asked to. The
// kernel completes connections to a listening socket by itself, so a server
// that never answers needs no thread.
class LoopbackSocket {
 public:
  // Binds to the loopback address with port zero so the kernel picks a free port, then getsockname
  // writes the chosen port back into address. port_ stays 0 if socket creation, bind, getsockname
  // or (when asked) listen fails, which is why every caller asserts a non-zero port first.
  explicit LoopbackSocket(bool listening) : socket_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // length is both input and output here: bind reads it, getsockname overwrites it with the size
    // it filled in.
    socklen_t length = sizeof address;
    sockaddr* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(socket_, generic, length) == 0 && getsockname(socket_, generic, &length) == 0 &&
        (!listening || listen(socket_, 4) == 0)) {
      // sin_port is in network byte order; ntohs turns it into the host number that connect()
      // expects.
      port_ = ntohs(address.sin_port);
    }
  }
  // Closes the descriptor whether or not binding worked; copying is deleted so exactly one object
  // closes it.
  ~LoopbackSocket() { ::close(socket_); }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;

  unsigned port() const { return port_; }

 private:
  int socket_;
  unsigned port_ = 0;
};

// A loopback port with nothing listening on it: bound once to learn a free
// number, then released.
unsigned closedLoopbackPort() { return LoopbackSocket(false).port(); }

// Runs the statement and returns the named column of the first row as text. A failed statement, a
// statement with no result set and a missing column all give an empty string, so callers compare
// against non-empty expected values.
std::string textOf(DbConnection* connection, const std::string& statement, const std::string& column) {
  std::string text;
  if (execute(connection, statement)) {
    std::unique_ptr<RecordSet> records = storeResult(connection);
    readField(records.get(), column, text);
  }
  return text;
}

// How quickly: stop_latency_bench.
TEST(ConnectionFaults, ConnectToAClosedPortFails) {
  // The socket is closed as closedLoopbackPort returns, so nothing accepts on this port and the
  // connect attempt is refused.
  const unsigned port = closedLoopbackPort();
  ASSERT_NE(port, 0u);
  EXPECT_EQ(connect(serverHost, "tool", build::databasePassword, "", port, testdb::demoCaFile()), nullptr);
}

TEST(ConnectionFaults, ConnectToAServerThatNeverAnswersGivesUpAfterTwentySeconds) {
  // With a backlog the kernel finishes the TCP handshake, but no greeting is ever written, so the
  // client can only stop by giving up after its own limit.
  const LoopbackSocket silent(true);
  ASSERT_NE(silent.port(), 0u);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(connect(serverHost, "tool", build::databasePassword, "", silent.port(), testdb::demoCaFile()), nullptr);
  // The lower bound is 19 s, one second below the twenty-second limit named in the test.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(19));
}

TEST(ConnectionFaults, WrongAccountsAreRefused) {
  const unsigned port = testdb::testServer().port;
  // A wrong password, an empty password, the right password under an upper-case name, an unknown
  // user and an empty name with an empty password; each must fail on its own.
  const std::pair<const char*, const char*> accounts[] = {
      {"tool", "Qm9aF4cr0NoW2tKd"},        {"tool", ""}, {"TOOL", build::databasePassword},
      {"nobody", build::databasePassword}, {"", ""},  // no anonymous account
  };
  for (const auto& [user, password] : accounts) {
    EXPECT_EQ(connect(serverHost, user, password, "", port, testdb::demoCaFile()), nullptr)
        << user << " / " << password;
  }
  // The right account against the same port and CA succeeds, so the refusals above come from the
  // account details and not from the server or the certificate.
  EXPECT_NE(connect(serverHost, "tool", build::databasePassword, "tool", port, testdb::demoCaFile()), nullptr);
}

// Four threads each connect, query and close five times, so all 20 rounds must succeed; any failed
// connect, statement or row count keeps the total below 20.
TEST(ConnectionFaults, ConnectAndCloseOnSeveralThreadsAtOnce) {
  const testdb::ServerState server = testdb::testServer();
  // Atomic because all four threads increment it concurrently.
  std::atomic<int> connected{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // server and connected are captured by reference; both outlive the threads because every
    // thread is joined before the test returns.
    threads.emplace_back([&server, &connected] {
      for (int round = 0; round < 5; ++round) {
        std::unique_ptr<DbConnection> connection =
            connect(serverHost, "tool", build::databasePassword, "tool", server.port, testdb::demoCaFile());
        if (connection != nullptr && execute(connection.get(), "select 1")) {
          std::unique_ptr<RecordSet> records = storeResult(connection.get());
          if (rowCount(records.get()) == 1) ++connected;
        }
        // Reached even when connect returned null; closing an empty pointer is a no-op, as the
        // null-input test in db_connection_test shows. records has already been destroyed at the
        // end of the if block, before the connection closes.
        close(connection);
      }
    });
  }
  // Joining first makes every increment visible before the count is checked.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(connected.load(), 20);
}

// Loads one settings row and one entry, sends writes, schema changes, a grant and a system-table
// read as the tool account, then checks through the admin account that the row count, the version
// and the column count of ggw are unchanged.
TEST(ConnectionFaults, ToolAccountCannotChangeAnything) {
  testdb::CatalogFixture fixture;
  fixture.settings.resize(1);
  fixture.settings[0].latestVersion = "V1.0";
  fixture.entries.resize(1);
  fixture.entries[0].category = "1";
  fixture.entries[0].name = "alpha";
  ASSERT_TRUE(testdb::loadCatalog(fixture));
  std::unique_ptr<DbConnection> tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);

  const char* const refused[] = {
      "INSERT INTO wzsj (fl, mc) VALUES (2, 'beta')",
      "UPDATE ht SET zxbb = 'V9.9'",
      "DELETE FROM wzsj",
      "TRUNCATE TABLE wzsj",
      "DROP TABLE ggw",
      "ALTER TABLE wzsj ADD COLUMN extra INT",
      "CREATE TABLE tool.extra (a INT)",
      "CREATE DATABASE extra",
      "GRANT SELECT ON mysql.* TO 'tool'@'%'",
      "select * from mysql.user",
  };
  // Each statement is checked separately, and the connection keeps serving after a refusal, so
  // every entry in the list is really sent.
  for (const char* statement : refused) EXPECT_FALSE(execute(tool.get(), statement)) << statement;

  std::unique_ptr<DbConnection> admin = testdb::connectAsAdmin();
  // Read through admin so the check does not rely on the account under test.
  EXPECT_EQ(textOf(admin.get(), "select count(*) AS n from wzsj", "n"), "1");
  EXPECT_EQ(textOf(admin.get(), "select zxbb from ht", "zxbb"), "V1.0");
  // ggw is still present with its 18 columns even after the DROP TABLE attempt.
  EXPECT_EQ(textOf(admin.get(),
                   "select count(*) AS n from information_schema.columns "
                   "where table_schema='tool' and table_name='ggw'",
                   "n"),
            "18");
}

// Stores a result, stops the server, then calls every operation on the dead connection: each must
// fail without crashing and leave its output argument untouched.
TEST(ConnectionFaults, ServerStoppedMidRunFailsEveryOperationQuietly) {
  PrivateServer server("test-mariadb-stopped", "schema-only");
  ASSERT_TRUE(server.running());
  std::unique_ptr<DbConnection> connection = testdb::connectAsTool(server.state());
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(execute(connection.get(), "select 'x' AS v, 5 AS n"));
  std::unique_ptr<RecordSet> earlier = storeResult(connection.get());
  ASSERT_NE(earlier, nullptr);

  // The state is copied before stopping so the final connect targets the same host and port.
  const testdb::ServerState stopped = server.state();
  ASSERT_TRUE(server.stop());

  EXPECT_FALSE(selectDatabase(connection.get(), "tool"));
  EXPECT_FALSE(execute(connection.get(), "select * from wzsj"));
  EXPECT_EQ(storeResult(connection.get()), nullptr);
  std::unique_ptr<RecordSet> counted = selectRows(connection.get(), "wzsj", "id", "id>0", "id DESC");
  EXPECT_EQ(counted, nullptr);
  // rowCount on the null result returns 0 rather than failing.
  EXPECT_EQ(rowCount(counted.get()), 0);
  std::string text = "kept";
  EXPECT_FALSE(readField(counted.get(), "mc", text));
  EXPECT_EQ(text, "kept");
  // A result stored before the server went is in client memory and stays readable.
  int number = 0;
  EXPECT_TRUE(readField(earlier.get(), "n", number));
  EXPECT_EQ(number, 5);
  // freeResult and close both take the owning pointer; close resets it to null, which the next
  // line checks.
  freeResult(earlier);
  close(connection);
  EXPECT_EQ(connection, nullptr);
  // And the server cannot be reached any more.
  EXPECT_EQ(testdb::connectAsTool(stopped), nullptr);
}

// The server restarts under an open connection: the next statement opens it
// again with the same values, selects the database, switches to GBK again and
// is sent once more.
TEST(ConnectionFaults, ServerRestartedUnderAConnectionIsReconnectedOnce) {
  // Restarting drops the server side of the connection, so the next execute must notice, reconnect
  // and resend.
  PrivateServer server("test-mariadb-restarted", "demo");
  ASSERT_TRUE(server.running());
  std::unique_ptr<DbConnection> connection = testdb::connectAsTool(server.state());
  ASSERT_NE(connection, nullptr);
  ASSERT_TRUE(server.restart());

  std::vector<std::string> sent;
  // Installed only after the restart, so only the statements of the next call are recorded.
  setStatementObserver([&sent](const std::string& statement) { sent.push_back(statement); });
  const std::string newest =
      "SELECT mc, DATABASE() AS db, @@character_set_client AS cs FROM wzsj ORDER BY id DESC LIMIT 1";
  EXPECT_FALSE(textOf(connection.get(), newest, "mc").empty());
  // Cleared before the following calls so their statements are not added to sent.
  setStatementObserver({});
  EXPECT_EQ(sent, (std::vector<std::string>{newest, "SET NAMES GBK", newest}));
  // DATABASE() and @@character_set_client confirm that the reconnect restored both the default
  // database and the GBK client character set.
  EXPECT_EQ(textOf(connection.get(), newest, "db"), "tool");
  EXPECT_EQ(textOf(connection.get(), newest, "cs"), "gbk");

  // Gone for good: one more try, then the failure stands.
  ASSERT_TRUE(server.stop());
  sent.clear();
  setStatementObserver([&sent](const std::string& statement) { sent.push_back(statement); });
  // The reconnect attempt fails, so the observer records only the first send: no SET NAMES and no
  // resend.
  EXPECT_FALSE(execute(connection.get(), "SELECT 1"));
  setStatementObserver({});
  EXPECT_EQ(sent, std::vector<std::string>{"SELECT 1"});
}

// A frozen server answers nothing: the statement waits for it, and goes on
// when it does; closing the catalog ends the wait long before the statement's
// 30 s time-out would.
TEST(ConnectionFaults, PausedServerHoldsAStatementUntilItGoesOnOrTheCatalogCloses) {
  // countRows runs on the catalog's thread. The first run pauses the server, waits for the
  // statement to start, resumes, and expects the full count. The second run pauses again and
  // closes the catalog from another thread; close must return and the statement must come back
  // empty.
  PrivateServer server("test-mariadb-paused", "demo");
  ASSERT_TRUE(server.running());
  CatalogThread catalog;
  ASSERT_TRUE(testdb::openAsTool(catalog, server.state()));
  QObject guard;
  // Atomics because the catalog thread writes them while the test thread polls them.
  std::atomic<bool> sending{false};
  std::atomic<int> rows{-1};
  // sending is set just before the statement so the test knows the statement has been reached.
  // rows stays -1 until the statement returns; a null result is recorded as 0.
  const auto countRows = [&](CatalogThread::Connection& connection, const std::stop_token&) {
    sending = true;
    std::unique_ptr<RecordSet> records = selectRows(connection.get(), "wzsj", "id", "id>0", "id DESC");
    rows = records == nullptr ? 0 : static_cast<int>(rowCount(records.get()));
  };

  ASSERT_TRUE(server.pause());
  catalog.run(&guard, countRows, [] {});
  ASSERT_EVENTUALLY(sending);
  ASSERT_TRUE(server.resume());
  EXPECT_EVENTUALLY(rows != -1);
  EXPECT_GE(rows, 60);  // not given up while the server was frozen

  ASSERT_TRUE(server.pause());
  // Both are reset so the second run cannot be mistaken for the first.
  sending = false;
  rows = -1;
  catalog.run(&guard, countRows, [] {});
  ASSERT_EVENTUALLY(sending);
  std::atomic<bool> closed{false};
  // close runs on its own thread so that if it blocks, EXPECT_EVENTUALLY reports a failure instead
  // of the whole test hanging on the test thread.
  std::thread closing([&] {
    catalog.close();
    closed = true;
  });
  EXPECT_EVENTUALLY(closed);
  // join waits for close to return even when the check above has already failed.
  closing.join();
  EXPECT_EQ(rows, 0);  // given up, as on a lost connection
  // The server is resumed so it is running again when server is destroyed.
  ASSERT_TRUE(server.resume());
}

// Reads the demo catalog through the same functions the client uses, then checks that the tool
// account still cannot write to it.
TEST(DemoCatalog, LoadsReadableAndReadOnly) {
  PrivateServer server("test-mariadb-demo", "demo");
  ASSERT_TRUE(server.running());
  std::unique_ptr<DbConnection> tool = testdb::connectAsTool(server.state());
  ASSERT_NE(tool, nullptr);

  // Read as the client reads them.
  EXPECT_GE(countEntries(tool.get(), 0), 60);
  for (int category = 1; category <= 7; ++category) {
    EXPECT_GE(countEntries(tool.get(), category), 5) << "category " << category;
  }
  // Asks for a ten-row page and expects exactly ten rows.
  const std::vector<CatalogEntry> page = readPage(tool.get(), 0, 0, 10, 0);
  ASSERT_EQ(page.size(), 10u);
  const CatalogEntry& newest = page.front();
  for (const std::string* field : {&newest.category, &newest.name, &newest.introduction, &newest.iconAddress,
                                   &newest.downloadAddress, &newest.updateTime, &newest.sizeText}) {
    EXPECT_FALSE(field->empty());
  }
  // The first row has a higher id than the last, so the page is ordered by id, newest first.
  EXPECT_GT(newest.id, page.back().id);
  EXPECT_EQ(newest.iconAddress.rfind("http://127.0.0.1:8087/icons/icon", 0), 0u) << newest.iconAddress;

  SiteSettings settings;
  readSiteSettings(tool.get(), settings);
  EXPECT_EQ(settings.latestVersion, "V1.0");
  EXPECT_TRUE(isSwitchOn(settings.sidePanelSwitch));
  EXPECT_FALSE(isSwitchOn(settings.forcedUpdateSwitch));
  EXPECT_EQ(settings.updateAddress, "http://127.0.0.1:8087/update/qimubox-v1.1.zip");
  EXPECT_EQ(settings.updateFileName,
            "\xC6\xDC\xC4\xBE\xB7\xBB\xC8\xED\xBC\xFE\xBA\xD0\xD7\xD3v1.1");  // 栖木坊软件盒子v1.1
  // The announcement is stored with its raw markup and CRLF line breaks intact.
  for (const char* markup : {"<a href=\"http://127.0.0.1:8087/", "<b>", "\r\n<hr>\r\n"}) {
    EXPECT_NE(settings.announcement.find(markup), std::string::npos) << markup;
  }

  // Each of the six slots must have its own picture, numbered from 1: slot 0 names banner1.png,
  // slot 5 names banner6.png.
  const std::array<BannerSlot, 6> banners = readBannerSlots(tool.get(), {});
  for (std::size_t slot = 0; slot < banners.size(); ++slot) {
    const BannerSlot& banner = banners[slot];
    EXPECT_EQ(banner.pictureAddress, "http://127.0.0.1:8087/banners/banner" + std::to_string(slot + 1) + ".png");
    EXPECT_FALSE(banner.linkAddress.empty());
    EXPECT_FALSE(banner.title.empty());
  }

  // The same write refusals as in ToolAccountCannotChangeAnything, checked against the demo
  // catalog.
  EXPECT_FALSE(execute(tool.get(), "UPDATE ht SET zxbb = 'V2.0'"));
  EXPECT_FALSE(execute(tool.get(), "DELETE FROM wzsj"));
}

}  // namespace
}  // namespace qimubox
