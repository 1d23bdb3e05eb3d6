// The usage statistics: one use is reported to the statistics endpoint
// (retried while the endpoint does not confirm it) and the total it returns
// is shown in status bar part 7. It runs on a worker of the main window,
// which stops it, waits included, when the window goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <stop_token>
#include <string>

namespace qimubox {

// `text` without a leading UTF-8 byte-order mark (EF BB BF); a mark further
// in, or a second one, stays.
std::string stripUtf8Bom(const std::string& text);

// The endpoint answers "true" or a count; a reply longer than this is no
// answer and is read no further.
inline constexpr std::size_t kStatisticsReplyLimit = 4096;

// The default fetch: httpReadFile with kStatisticsReplyLimit.
std::string fetchStatisticsReply(const std::string& url, const std::stop_token& stop);

struct UsageStatisticsPing {
  std::string baseUrl;  // statsBaseUrl: "http://" host "/hezi/tongji.php"
  // GETs a whole URL and returns the body, empty on failure or stop.
  using Fetch = std::function<std::string(const std::string& url, const std::stop_token& stop)>;
  Fetch fetch;
  std::chrono::milliseconds retryWait{10000};
  int maxRetries = 3;
};

// Reports one use (baseUrl + "?var=times") until the reply is exactly "true"
// or the retries are spent, then asks once for the count
// (baseUrl + "?return=times3") and returns its reply without a leading
// byte-order mark. Blocks its thread for the requests and the waits, which
// end early when `stop` is requested; it then returns nothing.
std::string pingUsageStatistics(const UsageStatisticsPing& ping, const std::stop_token& stop);

}  // namespace qimubox
