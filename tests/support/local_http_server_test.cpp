#include "tests/support/local_http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

namespace qimubox::testing {
namespace {

// Spins one thread a core until destroyed, so that a server's thread is late
// to its loop as often as it is on a loaded CI machine.
class BusyCores {
 public:
  BusyCores() {
    for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
      spinners_.emplace_back([this] {
        while (!ending_.load(std::memory_order_relaxed)) {
        }
      });
  }
  ~BusyCores() {
    ending_ = true;
    for (std::thread& spinner : spinners_) spinner.join();
  }

 private:
  std::atomic<bool> ending_{false};
  std::vector<std::thread> spinners_;
};

bool acceptsConnections(int port) {
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(probe);
  return connected;
}

// A test that ends before the server's thread has entered its loop must still
// stop it; a lost stop leaves the destructor joining forever (CTest's time-out
// then fails this test).
TEST(LocalHttpServerTest, AServerDestroyedRightAfterItsStartStopsEveryTime) {
  BusyCores busy;
  for (int round = 0; round < 1000; ++round) {
    int port = -1;
    {
      LocalHttpServer server;
      server.routes().Get(
          "/", [](const httplib::Request&, httplib::Response& response) { response.set_content("x", "text/plain"); });
      server.start();
      port = server.port();
      ASSERT_GT(port, 0) << "round " << round;
    }
    ASSERT_FALSE(acceptsConnections(port)) << "round " << round << ": still listening after the destructor";
  }
}

TEST(LocalHttpServerTest, AStartedServerAnswersAndAStoppedOneIsGone) {
  LocalHttpServer server;
  server.routes().Get("/hello", [](const httplib::Request&, httplib::Response& response) {
    response.set_content("hello", "text/plain");
  });
  server.start();
  httplib::Client client("127.0.0.1", server.port());
  const httplib::Result answer = client.Get("/hello");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->body, "hello");
  server.stop();
  server.stop();
  EXPECT_FALSE(acceptsConnections(server.port()));
}

}  // namespace
}  // namespace qimubox::testing
