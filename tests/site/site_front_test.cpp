// The site behind nginx as site.sh starts it: the files served by nginx
// (whole, in ranges, empty, missing) and the usage counter passed on to two
// qimubox-site instances, counting in the test run's MariaDB.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "tests/site/running_front.h"
#include "tests/site/running_site.h"
#include "tests/support/db/test_database.h"

namespace qimubox::site {
namespace {

namespace fs = std::filesystem;

// Each GET of report adds one use and answers "true"; count answers the stored total as text.
constexpr const char* report = "/hezi/tongji.php?var=times";
constexpr const char* count = "/hezi/tongji.php?return=times3";

// Each test gets a fresh folder, a zeroed counter and its own site.sh front with two instances,
// stopped in TearDown.
class SiteFrontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto admin = testdb::connectAsAdmin();
    ASSERT_NE(admin, nullptr);
    // The counter lives in the shared test database, so it is reset here for every test to start
    // from 0.
    ASSERT_TRUE(execute(admin.get(), "UPDATE tool.usage_counter SET n = 0"));

    folder = fs::temp_directory_path() / ("site-front-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder / "www/update");
    package.resize(3 * 1024 * 1024 + 17);
    // A byte pattern with period 251, which no power-of-two offset lines up with, so a piece
    // served from the wrong place does not match.
    for (std::size_t i = 0; i < package.size(); ++i) package[i] = static_cast<char>(i * 7 % 251);
    std::ofstream(folder / "www/update/package.zip", std::ios::binary) << package;
    // An empty file, created by opening the stream and writing nothing.
    std::ofstream(folder / "www/update/empty.zip", std::ios::binary);

    const char* state = std::getenv("QIMUBOX_TEST_DB_STATE");
    ASSERT_NE(state, nullptr);
    front = std::make_unique<RunningFront>(QIMUBOX_SITE_SCRIPT, QIMUBOX_SITE_PROGRAM, folder / "site", folder / "www",
                                           state, 2);
    // A port of 0 means site.sh failed; its output is in the site folder's log.
    ASSERT_NE(front->port(), 0) << "site.sh did not start; see " << folder << "/site.log";
  }
  void TearDown() override {
    // The site is stopped before its folder is removed.
    front.reset();
    fs::remove_all(folder);
  }

  Reply request(const std::string& target, const std::string& extraHeaders = "", const std::string& verb = "GET") {
    // Connection: close lets exchangeRaw end at Content-Length or when nginx closes.
    return parseReply(exchangeRaw(front->port(), verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                                     extraHeaders + "Connection: close\r\n\r\n"));
  }

  fs::path folder;
  std::string package;
  std::unique_ptr<RunningFront> front;
};

TEST_F(SiteFrontTest, FilesAreServedWholeOrFromARange) {
  const std::string size = std::to_string(package.size());
  const std::string last = std::to_string(package.size() - 1);
  const struct {
    std::string rangeHeader;
    int status;
    std::string contentRange;  // empty: no such header
    std::size_t from, length;  // the body is this piece of the package
  } cases[] = {
      {"", 200, "", 0, package.size()},
      {"Range:bytes=600-\r\n", 206, "bytes 600-" + last + "/" + size, 600, package.size() - 600},
      {"Range: bytes=0-9\r\n", 206, "bytes 0-9/" + size, 0, 10},
      {"Range: bytes=-10\r\n", 206, "bytes " + std::to_string(package.size() - 10) + "-" + last + "/" + size,
       package.size() - 10, 10},
      {"Range: bytes=" + last + "-99999999\r\n", 206, "bytes " + last + "-" + last + "/" + size, package.size() - 1, 1},
      {"Range:bytes=" + size + "-\r\n", 416, "bytes */" + size, 0, 0},
  };
  for (const auto& c : cases) {
    const Reply reply = request("/update/package.zip", c.rangeHeader);
    EXPECT_EQ(reply.status, c.status) << c.rangeHeader;
    EXPECT_EQ(reply.header("Content-Range"), c.contentRange) << c.rangeHeader;
    // The body of a 416 is not compared.
    if (c.status != 416) {
      // Compared with == so a failure prints the body's size, not megabytes of bytes.
      EXPECT_TRUE(reply.body == package.substr(c.from, c.length))
          << c.rangeHeader << ": " << reply.body.size() << " bytes";
    }
  }
  EXPECT_EQ(request("/update/package.zip").header("Content-Type"), "application/zip");
}

// The way the updater continues: each request asks for the rest from where
// the bytes so far end, and the connection breaks off partway.
TEST_F(SiteFrontTest, ADownloadBrokenOffResumesWhereItStopped) {
  std::string received;
  int requests = 0;
  // At most 20 requests, so the loop ends even if the file never arrives whole.
  while (received.size() < package.size() && requests < 20) {
    ++requests;
    const int fd = connectToSite(front->port());
    ASSERT_GE(fd, 0);
    // Each request asks for the rest from the count of bytes kept so far.
    const std::string head =
        "GET /update/package.zip HTTP/1.1\r\nHost: x\r\nRange:bytes=" + std::to_string(received.size()) +
        "-\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
    // At most 1 MiB of body from this connection, then it is closed.
    std::string reply;
    char buffer[65536];
    std::size_t headEnd = std::string::npos;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, 5000) == 1) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
      headEnd = reply.find("\r\n\r\n");
      // The connection is dropped once 1 MiB of body has arrived, before the file is done.
      if (headEnd != std::string::npos && reply.size() - headEnd - 4 >= 1024 * 1024) break;
    }
    ::close(fd);
    ASSERT_NE(headEnd, std::string::npos);
    ASSERT_TRUE(reply.starts_with("HTTP/1.1 206")) << reply.substr(0, 40);
    // Only the first 1 MiB of body is kept; anything the last read brought past it is asked for
    // again.
    received += reply.substr(headEnd + 4, 1024 * 1024);
  }
  // Three requests bring 1 MiB each and the fourth the last 17 bytes, after which received is as
  // long as the package.
  EXPECT_EQ(requests, 4);
  EXPECT_TRUE(received == package) << received.size() << " of " << package.size() << " bytes";
}

TEST_F(SiteFrontTest, AnEmptyFileIsServedAndAMissingOneIsNotFound) {
  const Reply empty = request("/update/empty.zip");
  EXPECT_EQ(empty.status, 200);
  EXPECT_EQ(empty.header("Content-Length"), "0");
  EXPECT_EQ(empty.body, "");
  // A directory, a PHP path other than the counter, and a file outside update are all 404.
  for (const char* missing : {"/update/missing.zip", "/update", "/hezi/other.php", "/package.zip"}) {
    EXPECT_EQ(request(missing).status, 404) << missing;
  }
  // Nothing but the counter reaches the instances.
  EXPECT_EQ(request(count).body, "0");
}

TEST_F(SiteFrontTest, AHeadRequestIsNotCounted) {
  // HEAD on the report is refused with 405; HEAD on the count is answered; neither adds a use.
  EXPECT_EQ(request(report, "", "HEAD").status, 405);
  EXPECT_EQ(request(count, "", "HEAD").status, 200);
  EXPECT_EQ(request(count).body, "0");
  EXPECT_EQ(request(report).body, "true");
  EXPECT_EQ(request(count).body, "1");
}

TEST_F(SiteFrontTest, ConcurrentReportsAreCountedExactly) {
  // Fewer than nginx's 16 connections for one address.
  constexpr int clients = 12;
  // 12 clients times 40 gives 480 reports.
  constexpr int reportsEach = 40;
  std::atomic<int> confirmed = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < clients; ++t) {
    // Each thread keeps one connection open for its 40 reports.
    threads.emplace_back([&] {
      httplib::Client client("127.0.0.1", front->port());
      client.set_keep_alive(true);
      for (int i = 0; i < reportsEach; ++i) {
        const auto reply = client.Get(report);
        // Only a 200 with "true" counts as confirmed.
        if (reply && reply->status == 200 && reply->body == "true") ++confirmed;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(confirmed, clients * reportsEach);
  // The stored total equals the confirmed reports, so none was lost or counted twice.
  EXPECT_EQ(request(count).body, std::to_string(clients * reportsEach));
}

TEST_F(SiteFrontTest, BothInstancesAnswerTheCounter) {
  for (const char* instance : {"site1_port", "site2_port"}) {
    // The instances' own ports, written by site.sh into the state file, reached without nginx.
    const int port = std::atoi(front->value(instance).c_str());
    ASSERT_NE(port, 0) << instance;
    // No Connection: close; exchangeRaw stops once Content-Length bytes have arrived.
    EXPECT_EQ(parseReply(exchangeRaw(port, std::string("GET ") + report + " HTTP/1.1\r\nHost: x\r\n\r\n")).body, "true")
        << instance;
  }
  // A total of 2 shows both instances count into the same database.
  EXPECT_EQ(request(count).body, "2");
}

TEST_F(SiteFrontTest, OversizedHeadsAreRefused) {
  // One 16 KiB header line, and eight lines of about 6 KB each, some 48 KB of head.
  const std::string longLine = "X-Long: " + std::string(16 * 1024, 'l') + "\r\n";
  std::string manyLines;
  for (int i = 0; i < 8; ++i) manyLines += "X-" + std::to_string(i) + ": " + std::string(6000, 'm') + "\r\n";
  for (const std::string& headers : {longLine, manyLines}) {
    EXPECT_EQ(request(report, headers).status, 400) << headers.substr(0, 20);
  }
  // Neither refused request reached the counter.
  EXPECT_EQ(request(count).body, "0");
}

}  // namespace
}  // namespace qimubox::site
