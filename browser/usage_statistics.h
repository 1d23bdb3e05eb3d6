// The usage statistics: one use is reported to the statistics endpoint
// (retried while the endpoint does not confirm it) and the total it returns
// is shown in status bar part 7. It runs on a worker of the main window,
// which stops it, waits included, when the window goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

namespace qimubox {

// `text` without a leading UTF-8 byte-order mark (EF BB BF); a mark further
// in, or a second one, stays.
std::string stripUtf8Bom(const std::string& text);

// The endpoint answers "true" or a count; a reply longer than this is no
// answer and is read no further.
inline constexpr std::size_t kStatisticsReplyLimit = 4096;

// The default fetch: httpReadFile with kStatisticsReplyLimit.
std::string fetchStatisticsReply(const std::string& url);

struct UsageStatisticsPing {
  std::string baseUrl;  // statsBaseUrl: "http://" host "/hezi/tongji.php"
  // GETs a whole URL and returns the body, empty on failure.
  std::function<std::string(const std::string& url)> fetch;
  std::chrono::milliseconds retryWait{10000};
  int maxRetries = 3;
};

// Reports one use (baseUrl + "?var=times") until the reply is exactly "true"
// or the retries are spent, then asks once for the count
// (baseUrl + "?return=times3") and returns its reply without a leading
// byte-order mark. Blocks its thread for the waits, which end early when the
// job's stop is requested.
std::string pingUsageStatistics(const UsageStatisticsPing& ping);

}  // namespace qimubox
