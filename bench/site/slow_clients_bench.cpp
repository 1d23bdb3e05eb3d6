// Slow clients against the site: 100 connections from 50 loopback addresses
// (127.0.0.2 to 127.0.0.51, two each) send a request head one header line
// every 2 s and never finish it; one that is cut off connects again at the
// next tick. Meanwhile another client asks for the count
// (/hezi/tongji.php?return=times3) every 250 ms on a fresh connection.
// Prints the latency of those count requests (median, worst, how many
// answered within 1 s), first through nginx as site.sh starts it, then
// straight to the qimubox-site instance behind it for comparison.
//   slow_clients_bench [SECONDS]     (default 12 per side)
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/site/running_front.h"
#include "tests/site/running_site.h"
#include "tests/support/db/test_database.h"

namespace qimubox::site {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int slowClients = 100;
constexpr int slowAddresses = 50;
constexpr auto lineEvery = std::chrono::seconds(2);
constexpr auto countEvery = std::chrono::milliseconds(250);
constexpr double targetMs = 1000;

// One slow client: a connection that has sent a request line and, so far,
// `lines` header lines.
struct SlowClient {
  int fd = -1;
  std::string from;
  int lines = 0;
  int connects = 0;
};

bool closedByServer(int fd) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, 0) == 1;  // a reply (408, 503) or the end of the stream
}

void connectSlow(SlowClient& client, int port) {
  if (client.fd >= 0) ::close(client.fd);
  client.fd = connectToSite(port, client.from.c_str());
  client.lines = 0;
  ++client.connects;
  const std::string line = "GET /hezi/tongji.php?return=times3 HTTP/1.1\r\n";
  if (client.fd >= 0) send(client.fd, line.data(), line.size(), MSG_NOSIGNAL);
}

// Sends the slow heads until `ending`; every cut-off client connects again.
void trickle(std::vector<SlowClient>& clients, int port, const std::atomic<bool>& ending) {
  for (SlowClient& client : clients) connectSlow(client, port);
  while (!ending) {
    const auto next = Clock::now() + lineEvery;
    while (!ending && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    for (SlowClient& client : clients) {
      if (client.fd < 0 || closedByServer(client.fd)) {
        connectSlow(client, port);
        continue;
      }
      const std::string line = "X-Slow-" + std::to_string(++client.lines) + ": waiting\r\n";
      if (send(client.fd, line.data(), line.size(), MSG_NOSIGNAL) <= 0) connectSlow(client, port);
    }
  }
  for (SlowClient& client : clients) {
    if (client.fd >= 0) ::close(client.fd);
  }
}

// The time in ms to a complete count reply on a fresh connection; -1 when
// none came within 30 s.
double countLatencyMs(int port) {
  const auto start = Clock::now();
  const int fd = connectToSite(port);
  if (fd < 0) return -1;
  const std::string request = "GET /hezi/tongji.php?return=times3 HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  std::string reply;
  if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
    char buffer[4096];
    pollfd p{fd, POLLIN, 0};
    while (completeReplyLength(reply) == std::string::npos && poll(&p, 1, 30000) == 1) {
      const ssize_t n = read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      reply.append(buffer, static_cast<std::size_t>(n));
    }
  }
  ::close(fd);
  if (parseReply(reply).status != 200) return -1;
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void measure(const char* label, int port, int seconds) {
  std::vector<SlowClient> clients(slowClients);
  for (int i = 0; i < slowClients; ++i) clients[i].from = "127.0.0." + std::to_string(2 + i % slowAddresses);
  std::atomic<bool> ending = false;
  std::thread slow([&] { trickle(clients, port, ending); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));

  std::vector<double> latencies;
  int failed = 0;
  const auto until = Clock::now() + std::chrono::seconds(seconds);
  while (Clock::now() < until) {
    const auto next = Clock::now() + countEvery;
    const double ms = countLatencyMs(port);
    if (ms < 0)
      ++failed;
    else
      latencies.push_back(ms);
    std::this_thread::sleep_until(next);
  }
  ending = true;
  slow.join();

  int connects = 0;
  for (const SlowClient& client : clients) connects += client.connects;
  std::sort(latencies.begin(), latencies.end());
  const auto within = std::count_if(latencies.begin(), latencies.end(), [](double ms) { return ms <= targetMs; });
  std::printf(
      "%-22s count requests %zu: median %.1f ms, worst %.1f ms, within 1 s %ld, failed %d; "
      "slow connections made %d\n",
      label, latencies.size() + static_cast<std::size_t>(failed),
      latencies.empty() ? -1.0 : latencies[latencies.size() / 2], latencies.empty() ? -1.0 : latencies.back(),
      static_cast<long>(within), failed, connects);
}

}  // namespace
}  // namespace qimubox::site

int main(int argc, char** argv) {
  using namespace qimubox;
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 12;
  testdb::PrivateServer database("bench-slow-mariadb", "schema-only");
  if (!database.running()) {
    std::fprintf(stderr, "slow_clients_bench: the private database did not start\n");
    return 1;
  }
  const std::filesystem::path folder = QIMUBOX_BENCH_BUILD_DIR "/bench-slow-site";
  site::RunningFront front(QIMUBOX_SITE_SCRIPT, QIMUBOX_SITE_PROGRAM, folder, QIMUBOX_SITE_WWW,
                           QIMUBOX_BENCH_BUILD_DIR "/bench-slow-mariadb/state", 1);
  if (front.port() == 0) {
    std::fprintf(stderr, "slow_clients_bench: site.sh did not start; see %s.log\n", folder.c_str());
    return 1;
  }
  std::printf("%d slow clients from %d addresses, a header line every 2 s; a count request every 250 ms, %d s\n",
              site::slowClients, site::slowAddresses, seconds);
  site::measure("through nginx", front.port(), seconds);
  site::measure("qimubox-site alone", std::atoi(front.value("site1_port").c_str()), seconds);
  return 0;
}
