// The statistics ping: what counts as a confirmed report, the retries, the
// count reply, and a stop that ends its waits.
#include "browser/usage_statistics.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "platform/worker_pool.h"
#include "tests/support/eventually.h"
#include "tests/support/local_http_server.h"

namespace qimubox {
namespace {

// The UTF-8 byte order mark, three bytes long.
const std::string kBom = "\xEF\xBB\xBF";

// Only one mark at the very start goes: a second mark stays, a mark at the end stays, and the
// two-byte prefix "\xEF\xBB" is not a mark and comes back unchanged.
TEST(StripUtf8Bom, RemovesOnlyOneLeadingMark) {
  EXPECT_EQ(stripUtf8Bom(kBom + "123"), "123");
  EXPECT_EQ(stripUtf8Bom("123" + kBom), "123" + kBom);
  EXPECT_EQ(stripUtf8Bom(kBom + kBom + "1"), kBom + "1");
  EXPECT_EQ(stripUtf8Bom(kBom), "");
  EXPECT_EQ(stripUtf8Bom("\xEF\xBB"), "\xEF\xBB");
  EXPECT_EQ(stripUtf8Bom(""), "");
}

// A scripted endpoint: report replies in turn (the last one repeats), a count reply.
struct ScriptedEndpoint {
  // Report replies are picked by how many requests came before this one. With {"no", "true"}, the
  // first report gets "no", and the second and every later report get "true".
  std::vector<std::string> reportReplies;
  std::string countReply;
  // Every URL asked for, in order, reports and count alike. The count request comes last, so the
  // report index is never shifted by it.
  std::vector<std::string> requested;

  std::string operator()(const std::string& url) {
    requested.push_back(url);
    // The count request is known by its query suffix and always gets the count reply, whatever the
    // report index is.
    if (url.ends_with("?return=times3")) return countReply;
    // This request's own index. It is clamped below to the last reply, so that reply repeats.
    const std::size_t reports = requested.size() - 1;
    return reportReplies[std::min(reports, reportReplies.size() - 1)];
  }
};

// Uses a zero retry wait, so cases needing four reports run without pause. The empty stop token is
// never stopped.
std::string ping(ScriptedEndpoint& endpoint) {
  UsageStatisticsPing settings;
  settings.baseUrl = "http://stats/hezi/tongji.php";
  settings.fetch = [&endpoint](const std::string& url, const std::stop_token&) { return endpoint(url); };
  settings.retryWait = std::chrono::milliseconds(0);
  return pingUsageStatistics(settings, {});
}

// Only "true", after at most one leading mark, confirms a report. Case, whitespace, an empty reply
// or a second mark each count as unconfirmed and lead to another report, up to four. The "true\0x"
// case is confirmed at once, so the reply is read only up to its first NUL.
TEST(PingUsageStatistics, ConfirmedReportsAndRetries) {
  struct Case {
    std::vector<std::string> replies;
    std::size_t reports;
  };
  const std::vector<Case> cases = {
      {{"true"}, 1},
      {{kBom + "true"}, 1},
      {{"TRUE"}, 4},
      {{"true\n"}, 4},
      {{" true"}, 4},
      {{""}, 4},
      {{"no", "true"}, 2},
      {{"no", "no", "no", "true"}, 4},
      {{kBom + kBom + "true"}, 4},
      {{std::string("true\0x", 6)}, 1},
  };
  for (const Case& c : cases) {
    ScriptedEndpoint endpoint{c.replies, "7", {}};
    EXPECT_EQ(ping(endpoint), "7");
    // One count request follows the reports, whether or not any report was confirmed.
    ASSERT_EQ(endpoint.requested.size(), c.reports + 1) << c.replies.back();
    for (std::size_t n = 0; n < c.reports; ++n)
      EXPECT_EQ(endpoint.requested[n], "http://stats/hezi/tongji.php?var=times");
    EXPECT_EQ(endpoint.requested.back(), "http://stats/hezi/tongji.php?return=times3");
  }
}

TEST(PingUsageStatistics, CountReplyLosesOnlyALeadingMark) {
  // The count reply loses a leading mark only. It also ends at its first NUL: "12\0" "3" is four
  // bytes and shows as "12".
  for (const auto& [reply, shown] : std::vector<std::pair<std::string, std::string>>{{kBom + "123", "123"},
                                                                                     {"123" + kBom, "123" + kBom},
                                                                                     {"", ""},
                                                                                     {std::string("12\0"
                                                                                                  "3",
                                                                                                  4),
                                                                                      "12"}}) {
    ScriptedEndpoint endpoint{{"true"}, reply, {}};
    EXPECT_EQ(ping(endpoint), shown);
  }
}

// Four unconfirmed reports have three waits of 30 ms between them, so at least 90 ms pass.
TEST(PingUsageStatistics, WaitsBetweenReports) {
  ScriptedEndpoint endpoint{{"no"}, "1", {}};
  UsageStatisticsPing settings;
  settings.baseUrl = "http://stats/hezi/tongji.php";
  settings.fetch = [&endpoint](const std::string& url, const std::stop_token&) { return endpoint(url); };
  settings.retryWait = std::chrono::milliseconds(30);
  const auto started = std::chrono::steady_clock::now();
  pingUsageStatistics(settings, {});
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(90));
  // The default wait between reports is ten seconds.
  EXPECT_EQ(UsageStatisticsPing{}.retryWait, std::chrono::milliseconds(10000));
}

// Against a real HTTP endpoint on loopback.
class StatisticsEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    // Requests with a var parameter are reports and get a marked "true". Any other request is a
    // count. Server threads run this handler, so the counters are guarded.
    server_.routes().Get("/hezi/tongji.php", [this](const httplib::Request& request, httplib::Response& response) {
      const std::lock_guard<std::mutex> hold(mutex_);
      if (request.has_param("var")) {
        ++reports_;
        response.set_content(kBom + "true", "text/plain");
      } else {
        ++counts_;
        response.set_content(kBom + "4711", "text/plain");
      }
    });
    // Streams a body of N bytes of '7', one byte per call. The offset reaching N ends the body.
    server_.routes().Get(R"(/reply/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
      response.set_chunked_content_provider(
          "text/plain", [size = std::stoul(request.matches[1].str())](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= size) {
              sink.done();
              return true;
            }
            return sink.write("7", 1);
          });
    });
    server_.start();
  }

  std::mutex mutex_;
  int reports_ = 0;
  int counts_ = 0;
  // Members are destroyed in reverse order, so the server stops first, while the mutex and
  // counters its routes touch still exist.
  testing::LocalHttpServer server_;  // last: stops before what its routes use
};

// A reply longer than any count is no reply, and only web addresses are read.
TEST_F(StatisticsEndpoint, RepliesAreBoundedAndOnlyWebAddressesAreRead) {
  // A reply of exactly the limit comes back whole. One byte more yields an empty string, not a
  // cut-off reply.
  const std::string limit = std::to_string(kStatisticsReplyLimit);
  EXPECT_EQ(fetchStatisticsReply(server_.url("/reply/" + limit), {}), std::string(kStatisticsReplyLimit, '7'));
  EXPECT_EQ(fetchStatisticsReply(server_.url("/reply/" + std::to_string(kStatisticsReplyLimit + 1)), {}), "");
  const std::filesystem::path local = std::filesystem::temp_directory_path() / "qimubox-statistics-reply.txt";
  std::ofstream(local) << "4711";
  // A file address yields nothing, even though the file holds a valid count.
  EXPECT_EQ(fetchStatisticsReply("file://" + local.string(), {}), "");
  std::filesystem::remove(local);
}

TEST_F(StatisticsEndpoint, OneReportAndOneCountAgainstARealEndpoint) {
  UsageStatisticsPing settings;
  settings.baseUrl = server_.url("/hezi/tongji.php");
  settings.fetch = fetchStatisticsReply;
  EXPECT_EQ(pingUsageStatistics(settings, {}), "4711");
  const std::lock_guard<std::mutex> hold(mutex_);
  EXPECT_EQ(reports_, 1);
  EXPECT_EQ(counts_, 1);
}

// Every fetch fails, so no report is confirmed. All four reports go out, then the count, and the
// result is empty.
TEST(PingUsageStatistics, UnreachableEndpointGivesFourReportsOneCountAndNothing) {
  std::vector<std::string> requested;
  std::mutex requestedLock;
  UsageStatisticsPing settings;
  settings.baseUrl = "http://127.0.0.1:1/hezi/tongji.php";  // nothing listens on port 1
  settings.fetch = [&](const std::string& url, const std::stop_token& stop) {
    {
      const std::lock_guard<std::mutex> hold(requestedLock);
      requested.push_back(url);
    }
    return fetchStatisticsReply(url, stop);
  };
  settings.retryWait = std::chrono::milliseconds(1);
  EXPECT_EQ(pingUsageStatistics(settings, {}), "");
  ASSERT_EQ(requested.size(), 5u);
  EXPECT_EQ(std::count(requested.begin(), requested.end(), settings.baseUrl + "?var=times"), 4);
  EXPECT_EQ(requested.back(), settings.baseUrl + "?return=times3");
}

// The window stops its workers when it goes: a ping between its retries
// ends at once instead of sleeping on.
TEST(PingUsageStatistics, AStopEndsTheRetryWait) {
  std::atomic<int> reports{0};
  UsageStatisticsPing settings;
  settings.baseUrl = "http://127.0.0.1:1/hezi/tongji.php";
  settings.fetch = [&](const std::string& url, const std::stop_token&) {
    if (url.ends_with("?var=times")) ++reports;
    return std::string();
  };
  // A one-minute wait. The test would hang for that minute if the stop did not end the wait.
  settings.retryWait = std::chrono::minutes(1);
  auto pool = std::make_unique<WorkerPool>(1);
  QObject guard;
  pool->run(
      &guard, {}, [settings](const std::stop_token& stop) { pingUsageStatistics(settings, stop); }, [] {});
  // After the first report, the ping is inside its first retry wait.
  ASSERT_EVENTUALLY(reports == 1);
  pool.reset();  // joins: a wait the stop did not end would let the next report through
  EXPECT_EQ(reports, 1);
}

}  // namespace
}  // namespace qimubox
