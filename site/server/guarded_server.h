// The HTTP server of the site with limits that keep bad clients from taking
// it down: each request must arrive whole within a few seconds and within a
// bounded size, and one address holds only a few connections at a time.
//
// The server library serves every connection on a thread of a fixed pool and
// bounds neither the size of a request's head nor the time it may take to
// arrive; it has no limit per address either. This class takes over the one
// step that serves a connection, so the library's own request parsing and
// replies stay as they are. What it cannot change: a connection still holds a
// pool thread while it waits, so many addresses at once (up to the pool's
// size times the limit below) can still hold every thread for up to one
// read time-out. A front server with event-driven connections (nginx) is the
// answer to that.
#pragma once

#include <httplib.h>

#include <chrono>
#include <map>
#include <mutex>
#include <string>

namespace qimubox::site {

struct ConnectionLimits {
  // The request line and header lines together, in bytes.
  std::size_t headBytes = 64 * 1024;
  // Header lines of one request.
  std::size_t headerLines = 100;
  // Time for a whole request (head and body) to arrive once its first byte
  // may come, and the longest idle time between requests on one connection.
  std::chrono::milliseconds requestTime{5000};
  // Connections served at once for one client address; 0 for no limit (behind
  // a proxy every client has the proxy's address, and the proxy limits them).
  std::size_t connectionsPerAddress = 8;
};

class GuardedServer : public httplib::Server {
 public:
  explicit GuardedServer(ConnectionLimits limits = {});

 private:
  // Serves the requests of one connection, then closes it (the library's
  // listening loop calls this on a pool thread).
  bool process_and_close_socket(socket_t sock) override;

  bool admit(const std::string& address);
  void release(const std::string& address);

  const ConnectionLimits limits_;
  std::mutex mutex_;
  std::map<std::string, std::size_t> connections_;
};

}  // namespace qimubox::site
