/*
 * Fetches a URL into memory with libcurl. It sets up the stop binding, a bounded body, no-cache
 * headers, protocol limits and timeouts, then one blocking perform fills the body through
 * appendBody.
 */
#include "platform/http_read.h"

#include <utility>

#include "platform/curl_handle.h"

namespace qimubox {
namespace {

// Returning less than was given ends the transfer with an error.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  // size * count is the number of bytes given. Returning 0 on refusal makes libcurl end with a
  // write error, so the whole read returns empty.
  return appendWithinLimit(*static_cast<BoundedBody*>(target), data, size * count) ? size * count : 0;
}

}  // namespace

std::string httpReadFile(const std::string& url, std::size_t maxBytes, const std::stop_token& stop) {
  CurlStopBinding stopBinding;
  CurlHandle curl = makeCurlHandle();
  if (!curl) return {};
  stopBinding.attach(curl.get(), stop);
  BoundedBody body{{}, maxBytes};
  CurlHeaderList headers = emptyHeaderList();
  appendHeader(headers, "Cache-Control: no-cache");
  appendHeader(headers, "Pragma: no-cache");
  curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
  // Restricts both the first request and every redirect to http and https.
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  refuseLongerBodies(curl.get(), maxBytes);
  // libcurl must not use signals for its timeouts when it runs off the main thread.
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT_MS, 15000L);
  // Less than 1 byte per second for 15 s, meaning nothing at all received, ends the transfer.
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 15L);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &body);
  // Any failure, including a stop or a body past maxBytes, discards whatever had been read.
  if (curl_easy_perform(curl.get()) != CURLE_OK) return {};
  return std::move(body.bytes);
}

}  // namespace qimubox
