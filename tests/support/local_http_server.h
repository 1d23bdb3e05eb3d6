// The in-process HTTP server of the tests and benchmarks: routes on a free
// loopback port, served by a thread of its own.
#pragma once

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace qimubox::testing {

class LocalHttpServer {
 public:
  LocalHttpServer() = default;
  ~LocalHttpServer() { stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  httplib::Server& routes() { return server_; }
  // Call after the routes are set. Returns once the server's loop runs.
  void start();
  // Ends the loop and joins its thread; safe to call more than once.
  void stop();

  int port() const { return port_; }
  std::string authority() const { return "127.0.0.1:" + std::to_string(port_); }
  std::string url(const std::string& path) const { return "http://" + authority() + path; }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::atomic<bool> loopEnded_{false};
  std::thread thread_;
};

}  // namespace qimubox::testing
