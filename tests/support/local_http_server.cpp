#include "tests/support/local_http_server.h"

namespace qimubox::testing {

void LocalHttpServer::start() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] {
    server_.listen_after_bind();
    loopEnded_ = true;
  });
  // The library's stop only ends a loop that is already running: one asked
  // for before would be lost, and the join would wait for ever. So the
  // server is handed out only once its loop runs (or has ended, when the
  // bind failed).
  while (!server_.is_running() && !loopEnded_) std::this_thread::yield();
}

void LocalHttpServer::stop() {
  if (!thread_.joinable()) return;
  server_.stop();
  thread_.join();
}

}  // namespace qimubox::testing
