#include <gtest/gtest.h>

#include <atomic>
#include <memory>

#include "tests/site/running_site.h"

namespace qimubox::site {
namespace {

// A store in memory that can be switched off, for the replies of the endpoint.
class MemoryUsage final : public UsageStore {
 public:
  bool countOneUse() override {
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

class SiteServerTest : public ::testing::Test {
 protected:
  void SetUp() override { site = std::make_unique<RunningSite>(usage); }

  Reply get(const std::string& target, const std::string& extraHeaders = "", const std::string& verb = "GET") {
    return parseReply(exchangeRaw(site->port(), verb + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                                    extraHeaders + "Connection: close\r\n\r\n"));
  }

  MemoryUsage usage;
  std::unique_ptr<RunningSite> site;
};

TEST_F(SiteServerTest, StatisticsCountAndAnswerTheCount) {
  EXPECT_EQ(get("/hezi/tongji.php?return=times3").body, "0");
  for (int i = 0; i < 3; ++i) {
    const Reply reply = get("/hezi/tongji.php?var=times");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "true");
  }
  const Reply count = get("/hezi/tongji.php?return=times3");
  EXPECT_EQ(count.status, 200);
  EXPECT_EQ(count.body, "3");
  EXPECT_EQ(count.header("Cache-Control"), "no-store");
}

TEST_F(SiteServerTest, MalformedQueriesAndUnknownPathsAreRefused) {
  for (const char* query : {"", "?", "?var=time", "?var=TIMES", "?return=times", "?var=times&return=times3",
                            "?var=times&var=x", "?x=1", "?var", "?%zz=%zz"}) {
    EXPECT_EQ(get(std::string("/hezi/tongji.php") + query).status, 400) << query;
  }
  EXPECT_EQ(usage.count, 0u);
  for (const char* path : {"/hezi/other.php", "/missing.png", "/update", "/../etc/passwd", "/%2e%2e/etc/passwd",
                           "/update/%2e%2e/%2e%2e/etc/passwd"}) {
    EXPECT_EQ(get(path).status, 404) << path;
  }
}

TEST_F(SiteServerTest, AStoreThatFailsIsNeverReportedAsCounted) {
  usage.available = false;
  const Reply report = get("/hezi/tongji.php?var=times");
  EXPECT_EQ(report.status, 503);
  EXPECT_NE(report.body, "true");
  const Reply count = get("/hezi/tongji.php?return=times3");
  EXPECT_EQ(count.status, 503);
  EXPECT_EQ(count.body, "");
}

TEST_F(SiteServerTest, BadRequestsLeaveTheServerAnswering) {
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
  EXPECT_EQ(usage.count, 0u);
  EXPECT_EQ(get("/hezi/tongji.php?var=times").body, "true");
}

TEST_F(SiteServerTest, APortInUseIsNotTakenTwice) {
  SiteServer second(usage);
  EXPECT_EQ(second.bind("127.0.0.1", site->port()), -1);
  EXPECT_EQ(get("/hezi/tongji.php?var=times").body, "true");
}

}  // namespace
}  // namespace qimubox::site
