// The usage counter endpoint /hezi/tongji.php. It runs behind nginx, which
// serves the site's files and holds off slow or hostile clients; this server
// sees only the requests nginx passes on.
#pragma once

#include <httplib.h>

#include <chrono>
#include <string>

#include "site/server/usage_store.h"

namespace qimubox::site {

class SiteServer {
 public:
  // Counts uses in `usage`, which must outlive the server.
  explicit SiteServer(UsageStore& usage);
  SiteServer(const SiteServer&) = delete;
  SiteServer& operator=(const SiteServer&) = delete;

  // Listens on address:port (port 0 picks a free one); the port, or -1.
  int bind(const std::string& address, int port);
  // Answers requests until stop(); false when it could not serve at all.
  bool run();
  // True once run() answers requests; waits at most `limit` for it.
  bool waitUntilRunning(std::chrono::milliseconds limit);
  // Ends run() from any thread; only once run() is under way (see above).
  void stop();

 private:
  void answerStatistics(const httplib::Request& request, httplib::Response& response);

  UsageStore& usage_;
  httplib::Server server_;
};

}  // namespace qimubox::site
