// An HTTP server inside the test process on 127.0.0.1 that serves one update
// file with ranges, and can be told to misbehave the ways real servers do.
#pragma once

#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/local_http_server.h"

namespace qimubox::testing {

enum class ServerFault {
  None,
  IgnoreRange,      // always 200 with the whole file
  NoContentLength,  // chunked body, no length
  NotFound,         // 404 with an error page
  DropMidBody,      // closes the connection after faultAfterBytes body bytes
  StallMidBody,     // sends faultAfterBytes body bytes, then nothing until released
  Gzip,             // 200 with the whole file gzip-encoded, whatever the range
  Deflate,          // 200 with the whole file deflate-encoded (zlib), whatever the range
  GzipParts,        // gzip-encoded, and a range is cut from the encoded bytes (206)
};

// A file of `size` bytes whose content depends on every position, so a body
// written at the wrong offset never compares equal.
std::string makeUpdateFile(std::size_t size);

// An address on 127.0.0.1 where nothing listens: connections are refused.
std::string refusedUrl();

// `bytes` in the gzip format (`gzip` true) or the zlib format HTTP calls deflate.
std::string compressed(const std::string& bytes, bool gzip);

class UpdateFileServer {
 public:
  explicit UpdateFileServer(std::string file);
  ~UpdateFileServer();
  UpdateFileServer(const UpdateFileServer&) = delete;
  UpdateFileServer& operator=(const UpdateFileServer&) = delete;

  // The fault of the next requests, and where a mid-body fault strikes.
  void setFault(ServerFault fault, std::size_t faultAfterBytes = 0);
  // Serves `file` from the next request on (a new package at the same address).
  void setFile(std::string file);
  // Runs `hook` on the server's thread as each request for the file arrives.
  void setRequestHook(std::function<void()> hook);
  std::string url() const;  // the update file's address
  std::string missingUrl() const { return server_.url("/missing.zip"); }

  // Range headers of the requests received so far, in order ("" for none).
  std::vector<std::string> rangeHeaders() const;
  // Accept-Encoding headers of those requests, every line of each joined by "|".
  std::vector<std::string> acceptEncodings() const;
  // Body bytes handed to connections so far.
  std::size_t bytesSent() const;
  // Blocks until a stalled response has sent its bytes and is waiting.
  bool waitUntilStalled(int timeoutMs);
  // Lets a stalled response end (it then closes its connection).
  void releaseStall();

 private:
  void serve(const httplib::Request& request, httplib::Response& response);
  bool provide(const std::string& file, std::size_t start, std::size_t offset, std::size_t length,
               httplib::DataSink& sink);
  void serveEncoded(const std::string& file, ServerFault fault, std::size_t start, httplib::Response& response);

  std::shared_ptr<const std::string> file_;
  LocalHttpServer server_;

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  ServerFault fault_ = ServerFault::None;
  std::size_t faultAfterBytes_ = 0;
  std::vector<std::string> rangeHeaders_;
  std::vector<std::string> acceptEncodings_;
  std::function<void()> requestHook_;
  std::size_t bytesSent_ = 0;
  bool stalled_ = false;
  bool released_ = false;
};

// A server on 127.0.0.1 that answers every connection with the bytes `reply`
// makes of the request's head, then closes: for replies no well-behaved
// server library sends (a body cut short before the close, hostile headers).
class CannedReplyServer {
 public:
  explicit CannedReplyServer(std::function<std::string(const std::string& requestHead)> reply);
  ~CannedReplyServer();
  CannedReplyServer(const CannedReplyServer&) = delete;
  CannedReplyServer& operator=(const CannedReplyServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/update.zip"; }
  std::size_t requests() const { return requests_; }

 private:
  void serve();

  std::function<std::string(const std::string&)> reply_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<std::size_t> requests_{0};
  std::atomic<bool> ending_{false};
  std::thread thread_;
};

}  // namespace qimubox::testing
