#include "site/server/site_server.h"

#include <sys/socket.h>

#include <thread>

namespace qimubox::site {

namespace {

// One worker per connection nginx holds open to this instance; nginx keeps
// up to 32 idle and opens more in a burst.
constexpr std::size_t workerThreads = 64;
constexpr std::size_t keepAliveRequests = 1000;
constexpr std::size_t requestBodyLimit = 64 * 1024;

// What a statistics request asks for.
enum class StatisticsQuery { report, count, malformed };

// Exactly one parameter: var=times counts a use, return=times3 reads the count.
StatisticsQuery statisticsQueryOf(const httplib::Params& params) {
  if (params.size() != 1) return StatisticsQuery::malformed;
  const auto& [name, value] = *params.begin();
  if (name == "var" && value == "times") return StatisticsQuery::report;
  if (name == "return" && value == "times3") return StatisticsQuery::count;
  return StatisticsQuery::malformed;
}

}  // namespace

SiteServer::SiteServer(UsageStore& usage) : usage_(usage) {
  server_.new_task_queue = [] { return new httplib::ThreadPool(workerThreads); };
  server_.set_keep_alive_max_count(keepAliveRequests);
  // Headers and body go out in separate writes; without this the body of
  // every small reply waits for the client's delayed acknowledgement.
  server_.set_tcp_nodelay(true);
  server_.set_payload_max_length(requestBodyLimit);
  server_.Get("/hezi/tongji.php", [this](const httplib::Request& request, httplib::Response& response) {
    answerStatistics(request, response);
  });
}

int SiteServer::bind(const std::string& address, int port) {
  // The server library listens with a backlog of 5, too short for a burst of
  // connections from nginx: the rest would wait a second for their connect
  // to be retried. Listening again on the bound socket lengthens the queue.
  socket_t listening = -1;
  server_.set_socket_options([&listening](socket_t sock) {
    listening = sock;
    const int on = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  const int bound = port == 0 ? server_.bind_to_any_port(address) : (server_.bind_to_port(address, port) ? port : -1);
  if (bound >= 0 && listening >= 0) ::listen(listening, SOMAXCONN);
  return bound;
}

bool SiteServer::run() { return server_.listen_after_bind(); }

bool SiteServer::waitUntilRunning(std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (!server_.is_running()) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

void SiteServer::stop() { server_.stop(); }

void SiteServer::answerStatistics(const httplib::Request& request, httplib::Response& response) {
  response.set_header("Cache-Control", "no-store");
  switch (statisticsQueryOf(request.params)) {
    case StatisticsQuery::report:
      // A HEAD (a link checker, a proxy's probe) is no use of the program.
      if (request.method == "HEAD") {
        response.status = 405;
        response.set_header("Allow", "GET");
        return;
      }
      if (usage_.countOneUse()) {
        response.set_content("true", "text/plain");
      } else {
        response.status = 503;
        response.set_content("false", "text/plain");
      }
      return;
    case StatisticsQuery::count:
      if (const auto total = usage_.total()) {
        response.set_content(std::to_string(*total), "text/plain");
      } else {
        response.status = 503;
      }
      return;
    case StatisticsQuery::malformed:
      response.status = 400;
      return;
  }
}

}  // namespace qimubox::site
