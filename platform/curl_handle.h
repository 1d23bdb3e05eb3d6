// RAII owners of libcurl handles, shared by every HTTP client of the program.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qimubox {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using CurlHeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

// A new easy handle (empty on failure); libcurl's global set-up runs once.
CurlHandle makeCurlHandle();

CurlHeaderList emptyHeaderList();
// Appends a header line; keeps the old list when libcurl cannot.
void appendHeader(CurlHeaderList& list, const std::string& line);

// A response body that may not grow past `maxBytes` (0: no limit), so that a
// host sending without end cannot fill the memory.
struct BoundedBody {
  std::string bytes;
  std::size_t maxBytes = 0;
};

// Appends `size` received bytes; false, appending nothing, when the body
// would pass its limit (a write callback then ends the transfer).
bool appendWithinLimit(BoundedBody& body, const char* data, std::size_t size);

// Fails a transfer whose announced length passes `maxBytes` before its body
// comes; nothing for 0.
void refuseLongerBodies(CURL* curl, std::size_t maxBytes);

// Lets a stop token end a transfer at once: the transfer's sockets are shut down, which wakes libcurl
// from any wait, even one for a host that never answers, and fails the
// transfer. Make it before the handle, so that it outlives the handle's
// clean-up, which closes the sockets through it.
class CurlStopBinding {
 public:
  CurlStopBinding() = default;
  CurlStopBinding(const CurlStopBinding&) = delete;
  CurlStopBinding& operator=(const CurlStopBinding&) = delete;

  void attach(CURL* curl, const std::stop_token& stop);

 private:
  static curl_socket_t openSocket(void* binding, curlsocktype purpose, curl_sockaddr* address);
  static int closeSocket(void* binding, curl_socket_t socket);
  void shutDownAll();

  std::mutex mutex_;
  std::vector<curl_socket_t> sockets_;
  bool stopped_ = false;
  std::optional<std::stop_callback<std::function<void()>>> onStop_;
};

}  // namespace qimubox
