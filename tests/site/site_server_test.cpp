/*
 * Runs a SiteServer in this process through RunningSite, over a temporary root holding a 1000-byte
 * package and with MemoryUsage as its store. Each request is sent as raw bytes by exchangeRaw and
 * split by parseReply into status, headers and body, so malformed and oversized requests go out
 * exactly as written. The tests cover ranges, the counter and its failures, refused queries and
 * paths, bad and huge heads, large and empty files, merged ranges, slow clients and a port already
 * taken.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include "tests/site/running_site.h"

namespace qimubox::site {
namespace {

namespace fs = std::filesystem;

// A store in memory that can be switched off, for the replies of the endpoint.
class MemoryUsage final : public UsageStore {
 public:
  // Called from the server's threads while the test reads count, hence the atomics.
  bool countOneUse() override {
    // Switched off, it counts nothing and reports failure, which the server must answer with 503.
    if (!available) return false;
    ++count;
    return true;
  }
  std::optional<std::uint64_t> total() override {
    if (!available) return std::nullopt;
    return count.load();
  }
  std::atomic<bool> available = true;
  std::atomic<std::uint64_t> count = 0;
};

struct Reply {
  int status = 0;
  std::map<std::string, std::string> headers;
  std::string body;

  // A header the reply lacks reads as "", which the cases use for "no such header".
  std::string header(const std::string& name) const {
    const auto found = headers.find(name);
    return found == headers.end() ? "" : found->second;
  }
};

Reply parseReply(const std::string& raw) {
  Reply reply;
  const std::size_t headEnd = raw.find("\r\n\r\n");
  // Too short or without the end of the head, the reply keeps status 0, which no test expects.
  if (raw.size() < 12 || headEnd == std::string::npos) return reply;
  // The status code is the three digits after "HTTP/1.1 ", bytes 9 to 11.
  reply.status = std::stoi(raw.substr(9, 3));
  // Skips the status line.
  std::size_t at = raw.find("\r\n") + 2;
  while (at < headEnd) {
    const std::size_t end = raw.find("\r\n", at);
    const std::string line = raw.substr(at, end - at);
    // Header names are kept as sent and matched by case; lines without ": " are dropped, and a
    // repeated name keeps its last value.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos) reply.headers[line.substr(0, colon)] = line.substr(colon + 2);
    at = end + 2;
  }
  // The body is everything after the head, not cut to Content-Length.
  reply.body = raw.substr(headEnd + 4);
  return reply;
}

class SiteServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("site-server-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "update");
    // 1000 bytes of a to z repeating.
    for (int i = 0; i < 1000; ++i) package.push_back(static_cast<char>('a' + i % 26));
    std::ofstream(root / "update/package.zip", std::ios::binary) << package;
    // Made last, once the files exist; RunningSite throws if it cannot bind or start.
    site = std::make_unique<RunningSite>(root, usage);
  }
  void TearDown() override {
    // The server is stopped and its thread joined before the root is removed.
    site.reset();
    fs::remove_all(root);
  }

  Reply get(const std::string& target, const std::string& extraHeaders = "", const std::string& verb = "GET") {
    return parseReply(exchangeRaw(site->port(), verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                                    extraHeaders + "Connection: close\r\n\r\n"));
  }

  fs::path root;
  std::string package;
  MemoryUsage usage;
  std::unique_ptr<RunningSite> site;
};

TEST_F(SiteServerTest, FilesAreServedWholeOrFromARange) {
  // from is where the body starts in the package; the 416 rows use 1000, so the expected body is
  // empty. "990-5000" is cut at the last byte, 999; "x-" is 416 with no Content-Range.
  const struct {
    const char* rangeHeader;
    int status;
    const char* contentRange;  // empty: no such header
    std::size_t from;          // the body is the package from here on
  } cases[] = {
      {"", 200, "", 0},
      {"Range:bytes=600-\r\n", 206, "bytes 600-999/1000", 600},
      {"Range: bytes=0-\r\n", 206, "bytes 0-999/1000", 0},
      {"Range: bytes=999-\r\n", 206, "bytes 999-999/1000", 999},
      {"Range: bytes=990-5000\r\n", 206, "bytes 990-999/1000", 990},
      {"Range: bytes=-10\r\n", 206, "bytes 990-999/1000", 990},
      {"Range:bytes=1000-\r\n", 416, "bytes */1000", 1000},
      {"Range: bytes=5000-\r\n", 416, "bytes */1000", 1000},
      {"Range: bytes=x-\r\n", 416, "", 1000},
  };
  for (const auto& c : cases) {
    const Reply reply = get("/update/package.zip", c.rangeHeader);
    EXPECT_EQ(reply.status, c.status) << c.rangeHeader;
    EXPECT_EQ(reply.header("Content-Range"), c.contentRange) << c.rangeHeader;
    EXPECT_EQ(reply.body, package.substr(c.from)) << c.rangeHeader;
    if (c.status == 200) {
      // Only a whole-file reply is checked for its type.
      EXPECT_EQ(reply.header("Content-Type"), "application/zip");
    }
  }
  // HEAD gives the whole file's length and no body.
  const Reply head = get("/update/package.zip", "", "HEAD");
  EXPECT_EQ(head.status, 200);
  EXPECT_EQ(head.header("Content-Length"), "1000");
  EXPECT_EQ(head.body, "");
}

TEST_F(SiteServerTest, StatisticsCountAndAnswerTheCount) {
  // The count starts at 0 in a fresh store.
  EXPECT_EQ(get("/hezi/tongji.php?return=times3").body, "0");
  for (int i = 0; i < 3; ++i) {
    const Reply reply = get("/hezi/tongji.php?var=times");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "true");
  }
  const Reply count = get("/hezi/tongji.php?return=times3");
  EXPECT_EQ(count.status, 200);
  EXPECT_EQ(count.body, "3");
  // no-store keeps a cache from answering the count with an old value.
  EXPECT_EQ(count.header("Cache-Control"), "no-store");
}

TEST_F(SiteServerTest, MalformedQueriesAndUnknownPathsAreRefused) {
  // The query must be exactly one of the two known ones: a wrong value or case, both keys, a
  // repeated key, an unknown key, a key without value and a bad percent escape are all 400.
  for (const char* query : {"", "?", "?var=time", "?var=TIMES", "?return=times", "?var=times&return=times3",
                            "?var=times&var=x", "?x=1", "?var", "?%zz=%zz"}) {
    EXPECT_EQ(get(std::string("/hezi/tongji.php") + query).status, 400) << query;
  }
  // None of the refused queries was counted.
  EXPECT_EQ(usage.count, 0u);
  // Traversal, literal or percent-encoded, is not found, like any unknown path.
  for (const char* path : {"/hezi/other.php", "/missing.png", "/update", "/../etc/passwd", "/%2e%2e/etc/passwd",
                           "/update/%2e%2e/%2e%2e/etc/passwd"}) {
    EXPECT_EQ(get(path).status, 404) << path;
  }
}

TEST_F(SiteServerTest, AStoreThatFailsIsNeverReportedAsCounted) {
  // From here the store fails both counting and reading.
  usage.available = false;
  const Reply report = get("/hezi/tongji.php?var=times");
  // A report the store could not keep is not answered "true".
  EXPECT_EQ(report.status, 503);
  EXPECT_NE(report.body, "true");
  const Reply count = get("/hezi/tongji.php?return=times3");
  EXPECT_EQ(count.status, 503);
  EXPECT_EQ(count.body, "");
}

TEST_F(SiteServerTest, BadRequestsLeaveTheServerAnswering) {
  // Junk, a request line without target or with an unknown version, a 20000-byte target, a
  // 9000-byte line with no colon, a POST with a body, and a target holding a NUL byte, kept by
  // giving the string's length, 19.
  const std::string requests[] = {
      "GARBAGE\r\n\r\n",
      "GET\r\n\r\n",
      "GET /hezi/tongji.php?var=times HTTP/9.9\r\n\r\n",
      "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: x\r\n\r\n",
      "GET / HTTP/1.1\r\nHost: x\r\n" + std::string(9000, 'h') + "\r\n\r\n",
      "POST /hezi/tongji.php?var=times HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc",
      std::string("GET /\0 HTTP/1.1\r\n\r\n", 19),
  };
  for (const std::string& request : requests) {
    const std::string reply = exchangeRaw(site->port(), request);
    // Refused with a client error, or the connection closed without a reply.
    EXPECT_TRUE(reply.empty() || reply.starts_with("HTTP/1.1 4")) << request.substr(0, 40) << " -> " << reply;
  }
  // None of them was counted, and the server still answers a good report.
  EXPECT_EQ(usage.count, 0u);
  EXPECT_EQ(get("/hezi/tongji.php?var=times").body, "true");
}

TEST_F(SiteServerTest, LargeFilesArriveWhole) {
  // 8 MiB and 17 bytes with a byte pattern of period 251.
  std::string large(8 * 1024 * 1024 + 17, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 % 251);
  std::ofstream(root / "update/large.zip", std::ios::binary) << large;
  const Reply reply = get("/update/large.zip", "Range:bytes=1000-\r\n");
  EXPECT_EQ(reply.status, 206);
  EXPECT_EQ(reply.body.size(), large.size() - 1000);
  // == keeps a failure from printing megabytes.
  EXPECT_TRUE(reply.body == large.substr(1000));
}

using Clock = std::chrono::steady_clock;

// Seconds from start to now, as a double.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

TEST_F(SiteServerTest, AnEmptyFileIsAnsweredAtOnce) {
  // An empty file, created by opening the stream.
  std::ofstream(root / "update/empty.zip", std::ios::binary);
  // More than the server has threads: none of them may stay busy, or the
  // requests after them wait for good (and the test's time-out ends it).
  for (int i = 0; i < 70; ++i) {
    const Reply reply = get("/update/empty.zip");
    ASSERT_EQ(reply.status, 200) << i;
    EXPECT_EQ(reply.header("Content-Length"), "0");
    EXPECT_EQ(reply.body, "");
  }
  // The server still serves a non-empty file afterwards.
  EXPECT_EQ(get("/update/package.zip").body, package);
}

TEST_F(SiteServerTest, HugeHeadsAreRefusedBeforeTheyArrive) {
  // Each filler line is 102 bytes.
  const std::string line = "X-Filler: " + std::string(90, 'f') + "\r\n";
  const struct {
    const char* name;
    std::string head;
  } cases[] = {
      {"16 MB of headers",
       [&] {
         std::string head = "GET /update/package.zip HTTP/1.1\r\nHost: x\r\n";
         while (head.size() < 16 * 1024 * 1024) head += line;
         return head + "\r\n";
       }()},
      {"a 16 MB header line", "GET / HTTP/1.1\r\nHost: x\r\nX-Long: " + std::string(16 << 20, 'l') + "\r\n\r\n"},
      {"300 short headers",
       [&] {
         std::string head = "GET /update/package.zip HTTP/1.1\r\nHost: x\r\n";
         for (int i = 0; i < 300; ++i) head += "X-" + std::to_string(i) + ": 1\r\n";
         return head + "\r\n";
       }()},
  };
  for (const auto& c : cases) {
    const int fd = connectToSite(site->port());
    ASSERT_GE(fd, 0);
    // The server answers, or closes, long before the head is all sent.
    std::size_t sent = 0;
    while (sent < c.head.size()) {
      const ssize_t wrote =
          send(fd, c.head.data() + sent, std::min<std::size_t>(c.head.size() - sent, 65536), MSG_NOSIGNAL);
      // Stops sending once the server no longer takes bytes.
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    // Read until the server closes: one that waits for the rest of the head
    // never does, and the test's time-out ends it.
    std::string reply;
    char buffer[4096];
    // Reads until end of stream.
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<std::size_t>(got));
    close(fd);
    EXPECT_TRUE(reply.empty() || reply.starts_with("HTTP/1.1 400")) << c.name << ": " << reply.substr(0, 40);
    // For the two heads over 1 MiB, the server must have stopped taking bytes before the end; the
    // 300 short headers, a few kilobytes, may all be sent.
    if (c.head.size() > 1024 * 1024) {
      EXPECT_LT(sent, c.head.size()) << c.name;
    }
  }
  // Afterwards the server still serves the package.
  EXPECT_EQ(get("/update/package.zip").body, package);
}

TEST_F(SiteServerTest, RangesNeverSendAByteTwice) {
  std::string large(1024 * 1024, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 13 % 251);
  std::ofstream(root / "update/large.zip", std::ios::binary) << large;
  std::string many = "Range: bytes=0-";
  // "0-" and 2000 more copies of ",0-", each the whole file.
  for (int i = 0; i < 2000; ++i) many += ",0-";
  const Reply overlapping = get("/update/large.zip", many + "\r\n");
  EXPECT_EQ(overlapping.status, 206);
  // The overlapping ranges are answered as one range: the file once, its length 1048576.
  EXPECT_EQ(overlapping.header("Content-Length"), std::to_string(large.size()));
  EXPECT_TRUE(overlapping.body == large);

  const Reply scattered = get("/update/large.zip", "Range: bytes=0-0,2-2,4-4,6-6,8-8,10-10\r\n");
  // Six scattered one-byte ranges are answered 200 with the whole file.
  EXPECT_EQ(scattered.status, 200);
  EXPECT_EQ(scattered.body.size(), large.size());

  const Reply two = get("/update/large.zip", "Range: bytes=10-19,0-9\r\n");
  EXPECT_EQ(two.status, 206);
  // Two adjacent ranges given out of order come back as one, 0-19.
  EXPECT_EQ(two.header("Content-Range"), "bytes 0-19/1048576");
  EXPECT_EQ(two.body, large.substr(0, 20));
}

TEST_F(SiteServerTest, SlowClientsCannotStarveOthers) {
  // 80 clients from one address, each sending its head a byte every 3 s.
  std::vector<int> slow;
  // 80 connections, all from 127.0.0.1.
  for (int i = 0; i < 80; ++i) {
    const int fd = connectToSite(site->port());
    ASSERT_GE(fd, 0);
    slow.push_back(fd);
  }
  const std::string head = "GET /update/package.zip HTTP/1.1\r\nHost: x\r\n\r\n";
  std::atomic<bool> ending = false;
  const auto trickleStart = Clock::now();
  // Sends the next byte of the head on every slow socket, then waits 3 s in 100 ms steps so that
  // ending stops it quickly.
  std::thread trickle([&] {
    for (std::size_t at = 0; at < head.size() && !ending; ++at) {
      for (const int fd : slow) send(fd, &head[at], 1, MSG_NOSIGNAL);
      for (int wait = 0; wait < 30 && !ending; ++wait) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Half a second for the server to take the connections.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  // True only when every slow socket is readable and a peek at it does not fail, as after the
  // server has closed it; any still open and silent makes it false.
  const auto slowOnesClosed = [&slow] {
    for (const int fd : slow) {
      char byte;
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 0) != 1 || recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0) return false;
    }
    return true;
  };

  // Another client is served while slow ones still hold their connections,
  // not once they have all been cut off.
  const Reply other = parseReply(exchangeRaw(
      site->port(), "GET /update/package.zip HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.2"));
  EXPECT_EQ(other.body, package);
  EXPECT_FALSE(slowOnesClosed());

  // The slow ones are cut off once their time is up (a server that never
  // cuts them off holds this loop until the test's time-out), and their
  // address is served again.
  while (!slowOnesClosed()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // Cut off after at least 4.5 s of trickling.
  EXPECT_GE(secondsSince(trickleStart), 4.5);
  EXPECT_EQ(get("/update/package.zip").body, package);
  // Stops the trickle, then closes the slow sockets.
  ending = true;
  trickle.join();
  for (const int fd : slow) close(fd);
}

TEST_F(SiteServerTest, APortInUseIsNotTakenTwice) {
  // A second server on the same root and store.
  SiteServer second(root, usage);
  // Binding a port the first server holds returns -1, and the first keeps answering.
  EXPECT_EQ(second.bind("127.0.0.1", site->port()), -1);
  EXPECT_EQ(get("/hezi/tongji.php?var=times").body, "true");
}

}  // namespace
}  // namespace qimubox::site
