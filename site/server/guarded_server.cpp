#include "site/server/guarded_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

namespace qimubox::site {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks whether the server is stopping.
constexpr int kStopCheckMs = 100;
constexpr std::size_t kReadBufferBytes = 4096;

// The numeric address and port of one end of `sock`.
void addressOf(socket_t sock, bool peer, std::string& ip, int& port) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  auto* raw = reinterpret_cast<sockaddr*>(&address);
  if ((peer ? ::getpeername(sock, raw, &length) : ::getsockname(sock, raw, &length)) != 0) return;
  std::array<char, INET6_ADDRSTRLEN> text{};
  if (address.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&address);
    ::inet_ntop(AF_INET, &v4->sin_addr, text.data(), text.size());
    port = ntohs(v4->sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&address);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text.data(), text.size());
    port = ntohs(v6->sin6_port);
  }
  ip = text.data();
}

// Waits until `sock` has `events`, at most until `deadline`; false on time-out
// or when `stopping` says the server is ending.
template <typename Stopping>
bool waitFor(socket_t sock, short events, Clock::time_point deadline, const Stopping& stopping) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0 || stopping()) return false;
    pollfd waiting{sock, events, 0};
    const int ready = ::poll(&waiting, 1, static_cast<int>(std::min<long long>(left, kStopCheckMs)));
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

// One connection's byte stream. Reads of a request end with an error once the
// request has taken longer than allowed, or once its head grows past the
// limits; the library then answers 400 or closes the connection.
class GuardedStream final : public httplib::Stream {
 public:
  GuardedStream(socket_t sock, const ConnectionLimits& limits, std::chrono::seconds writeTime)
      : sock_(sock), limits_(limits), writeTime_(writeTime) {}

  // Starts the limits of the next request on the connection.
  void beginRequest() {
    deadline_ = Clock::now() + limits_.requestTime;
    headBytes_ = 0;
    headLines_ = 0;
    headEnded_ = false;
    lastBytes_ = 0;
  }

  // True once a head passed the limits: the connection ends after the reply.
  bool overrun() const { return overrun_; }

  // True when bytes are already waiting in the stream's own buffer.
  bool hasBuffered() const { return position_ < buffered_; }

  bool is_readable() const override {
    return hasBuffered() || waitFor(sock_, POLLIN, deadline_, [] { return false; });
  }
  bool is_writable() const override {
    return waitFor(sock_, POLLOUT, Clock::now() + writeTime_, [] { return false; });
  }

  ssize_t read(char* ptr, size_t size) override {
    if (!hasBuffered()) {
      if (!is_readable()) return -1;
      const ssize_t got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
      if (got <= 0) return got;
      position_ = 0;
      buffered_ = static_cast<std::size_t>(got);
    }
    if (overrun_) return -1;
    std::size_t count = std::min(size, buffered_ - position_);
    if (!headEnded_) count = countHead(count);
    if (count == 0) {
      overrun_ = true;  // the head is too large; the rest of it is never read
      return -1;
    }
    std::copy_n(buffer_.data() + position_, count, ptr);
    position_ += count;
    return static_cast<ssize_t>(count);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, true, ip, port); }
  void get_local_ip_and_port(std::string& ip, int& port) const override { addressOf(sock_, false, ip, port); }
  socket_t socket() const override { return sock_; }

 private:
  // How many of the next `count` buffered bytes belong to the head within
  // its limits; up to the head's end, or 0 when a limit is passed.
  std::size_t countHead(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      const char byte = buffer_[position_ + i];
      lastBytes_ = (lastBytes_ << 8) | static_cast<unsigned char>(byte);
      if (++headBytes_ > limits_.headBytes) return 0;
      if (byte == '\n' && ++headLines_ > limits_.headerLines + 1) return 0;
      // A blank line ends the head; the body is read under the time limit only.
      if ((lastBytes_ & 0xFFFFFFFF) == 0x0D0A0D0A || (lastBytes_ & 0xFFFF) == 0x0A0A) {
        headEnded_ = true;
        return i + 1;
      }
    }
    return count;
  }

  socket_t sock_;
  const ConnectionLimits& limits_;
  const std::chrono::seconds writeTime_;
  Clock::time_point deadline_;
  std::size_t headBytes_ = 0;
  std::size_t headLines_ = 0;
  bool headEnded_ = false;
  bool overrun_ = false;
  std::uint32_t lastBytes_ = 0;
  std::array<char, kReadBufferBytes> buffer_{};
  std::size_t position_ = 0;
  std::size_t buffered_ = 0;
};

}  // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limits_.requestTime).count();
  set_read_timeout(seconds, 0);
  set_keep_alive_timeout(seconds);
}

bool GuardedServer::admit(const std::string& address) {
  const std::lock_guard lock(mutex_);
  std::size_t& count = connections_[address];
  if (limits_.connectionsPerAddress != 0 && count >= limits_.connectionsPerAddress) return false;
  ++count;
  return true;
}

void GuardedServer::release(const std::string& address) {
  const std::lock_guard lock(mutex_);
  if (--connections_[address] == 0) connections_.erase(address);
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  std::string address;
  int port = 0;
  addressOf(sock, true, address, port);
  bool served = false;
  if (admit(address)) {
    const auto stopping = [this] { return svr_sock_ == INVALID_SOCKET; };
    GuardedStream stream(sock, limits_, std::chrono::seconds(write_timeout_sec_));
    for (std::size_t left = keep_alive_max_count_; left > 0; --left) {
      // The next request must begin within the idle time.
      if (!stream.hasBuffered() && !waitFor(sock, POLLIN, Clock::now() + limits_.requestTime, stopping)) break;
      stream.beginRequest();
      bool closed = false;
      served = process_request(stream, left == 1 || stopping(), closed, nullptr);
      if (!served || closed || stream.overrun()) break;
    }
    release(address);
  } else {
    // Told at once, without waiting on a client that holds enough already.
    constexpr std::string_view busy =
        "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    ::send(sock, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return served;
}

}  // namespace qimubox::site
