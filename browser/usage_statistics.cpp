/*
 * Reports a use to the statistics endpoint and then fetches the usage count, on a worker thread
 * that can be stopped between tries.
 */
#include "browser/usage_statistics.h"

#include <cstring>
#include <string_view>

#include "platform/http_read.h"
#include "platform/worker_pool.h"

namespace qimubox {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// A reply is taken as text: its bytes up to the first zero byte.
std::string replyText(const std::string& body) { return std::string(body.c_str(), strnlen(body.c_str(), body.size())); }

}  // namespace

std::string fetchStatisticsReply(const std::string& url, const std::stop_token& stop) {
  return httpReadFile(url, kStatisticsReplyLimit, stop);
}

std::string stripUtf8Bom(const std::string& text) {
  if (text.starts_with(kUtf8Bom)) return text.substr(kUtf8Bom.size());
  return text;
}

std::string pingUsageStatistics(const UsageStatisticsPing& ping, const std::stop_token& stop) {
  // With maxRetries at 3, the use is reported up to four times with three waits between the tries.
  // The count is still asked for when no reply was "true".
  for (int retries = 0;; ++retries) {
    if (stripUtf8Bom(replyText(ping.fetch(ping.baseUrl + "?var=times", stop))) == "true") break;
    if (retries >= ping.maxRetries) break;
    if (!sleepUnlessStopped(ping.retryWait, stop)) return std::string();  // the window has gone
  }
  return stripUtf8Bom(replyText(ping.fetch(ping.baseUrl + "?return=times3", stop)));
}

}  // namespace qimubox
