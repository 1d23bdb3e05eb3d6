/*
 * Serves test downloads on 127.0.0.1. UpdateFileServer's handler serve records each request's
 * Range and Accept-Encoding, takes a snapshot of the fault, file and hook under mutex_, then
 * answers 404 or 416 itself, passes encoded faults to serveEncoded, or installs a content provider
 * whose pieces come from provide. provide reads the fault again for each piece to drop or stall
 * mid-body, and a stall meets waitUntilStalled and releaseStall through changed_.
 * CannedReplyServer runs its own accept loop on a thread and writes whatever reply_ builds from
 * the request head.
 */
#include "tests/updater/update_file_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>

namespace qimubox::testing {
namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;
// A stalled response gives up on its own after this long.
constexpr auto kLongestStall = std::chrono::seconds(10);

// The first byte of "bytes=N-", or 0 when there is no such range.
std::size_t rangeStart(const std::string& header) {
  // "bytes=5000-" becomes "05000-", which gives 5000 because stoull stops at the dash. "bytes="
  // alone, or the suffix form "bytes=-500", gives 0, and the prepended "0" keeps stoull from
  // throwing on them.
  const std::string prefix = "bytes=";
  if (header.rfind(prefix, 0) != 0) return 0;
  return static_cast<std::size_t>(std::stoull("0" + header.substr(prefix.size())));
}

}  // namespace

std::string compressed(const std::string& bytes, bool gzip) {
  z_stream stream{};
  // A window of 15 gives the zlib wrapper; adding 16 asks zlib for the gzip wrapper instead.
  deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, gzip ? 15 + 16 : 15, 8, Z_DEFAULT_STRATEGY);
  // deflateBound sizes the output for the whole input, so one deflate call with Z_FINISH fits
  // everything, and total_out then trims the string.
  std::string out(deflateBound(&stream, bytes.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

std::string makeUpdateFile(std::size_t size) {
  std::string file(size, '\0');
  std::uint32_t value = 2463534242u;
  // Each byte is the low byte of a 32-bit xorshift state advanced once per byte, so the same size
  // always yields the same file.
  for (char& byte : file) {
    value ^= value << 13;
    value ^= value >> 17;
    value ^= value << 5;
    byte = static_cast<char>(value & 0xFF);
  }
  return file;
}

std::string refusedUrl() {
  // A port the system hands out and that is closed again without listening.
  const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
  // Port 0 in the zeroed address lets bind pick a free port, which getsockname reads back before
  // the socket is closed.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(probe);
  return "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/update.zip";
}

UpdateFileServer::UpdateFileServer(std::string file) : file_(std::make_shared<const std::string>(std::move(file))) {
  server_.routes().Get("/update.zip", [this](const httplib::Request& request, httplib::Response& response) {
    serve(request, response);
  });
  server_.routes().Get("/missing.zip", [](const httplib::Request&, httplib::Response& response) {
    response.status = 404;
    response.set_content("<html>404 Not Found</html>", "text/html");
  });
  server_.start();
}

UpdateFileServer::~UpdateFileServer() {
  // Releasing first wakes a provider waiting in a stall instead of leaving it to wait out
  // kLongestStall.
  releaseStall();
  server_.stop();
}

std::string UpdateFileServer::url() const { return server_.url("/update.zip"); }

void UpdateFileServer::setFault(ServerFault fault, std::size_t faultAfterBytes) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  faultAfterBytes_ = faultAfterBytes;
  // Clearing both flags keeps the release of an earlier stall from ending the next one, and makes
  // waitUntilStalled wait for a new stall.
  stalled_ = false;
  released_ = false;
}

void UpdateFileServer::setFile(std::string file) {
  std::lock_guard lock(mutex_);
  file_ = std::make_shared<const std::string>(std::move(file));
}

void UpdateFileServer::setRequestHook(std::function<void()> hook) {
  std::lock_guard lock(mutex_);
  requestHook_ = std::move(hook);
}

std::vector<std::string> UpdateFileServer::acceptEncodings() const {
  std::lock_guard lock(mutex_);
  return acceptEncodings_;
}

std::vector<std::string> UpdateFileServer::rangeHeaders() const {
  std::lock_guard lock(mutex_);
  return rangeHeaders_;
}

std::size_t UpdateFileServer::bytesSent() const {
  std::lock_guard lock(mutex_);
  return bytesSent_;
}

bool UpdateFileServer::waitUntilStalled(int timeoutMs) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return stalled_; });
}

void UpdateFileServer::releaseStall() {
  std::lock_guard lock(mutex_);
  released_ = true;
  changed_.notify_all();
}

void UpdateFileServer::serve(const httplib::Request& request, httplib::Response& response) {
  const std::string range = request.get_header_value("Range");
  std::string encodings;
  // Every Accept-Encoding line is kept: two lines "gzip" and "br" are recorded as "gzip|br".
  for (std::size_t i = 0; i < request.get_header_value_count("Accept-Encoding"); ++i)
    encodings += (i > 0 ? "|" : "") + request.get_header_value("Accept-Encoding", i);
  ServerFault fault;
  std::shared_ptr<const std::string> served;
  std::function<void()> hook;
  {
    std::lock_guard lock(mutex_);
    rangeHeaders_.push_back(range);
    acceptEncodings_.push_back(encodings);
    fault = fault_;
    served = file_;
    hook = requestHook_;
  }
  // The hook runs outside the lock, so it may call this server's own methods, which lock mutex_.
  if (hook) hook();
  // The ranges are answered here, faults included; the library must not
  // slice the body a second time.
  const_cast<httplib::Request&>(request).ranges.clear();
  if (fault == ServerFault::NotFound) {
    response.status = 404;
    response.set_content("<html>404 Not Found</html>", "text/html");
    return;
  }
  // IgnoreRange answers from byte 0 whatever Range said; with start at 0, no 206 or Content-Range
  // is set below.
  const std::size_t start = fault == ServerFault::IgnoreRange ? 0 : rangeStart(range);
  if (fault == ServerFault::Gzip || fault == ServerFault::Deflate || fault == ServerFault::GzipParts) {
    serveEncoded(*served, fault, start, response);
    return;
  }
  const std::string& file = *served;
  // A start at or past the end, such as "bytes=300000-" on a 300000-byte file, gets 416. A start
  // of 0 on an empty file falls through to an empty 200 instead.
  if (start >= file.size() && start > 0) {
    response.status = 416;
    response.set_header("Content-Range", "bytes */" + std::to_string(file.size()));
    return;
  }
  if (start > 0) {
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(file.size() - 1) +
                                             "/" + std::to_string(file.size()));
  }
  const std::size_t length = file.size() - start;
  // offset counts the bytes this provider has already sent, so start + offset is the file
  // position, and the body ends with sink.done once that position reaches the end.
  if (fault == ServerFault::NoContentLength) {
    response.set_chunked_content_provider(
        "application/zip", [this, served, start](std::size_t offset, httplib::DataSink& sink) {
          if (start + offset >= served->size()) {
            sink.done();
            return true;
          }
          return provide(*served, start, offset, std::min(kPieceBytes, served->size() - start - offset), sink);
        });
    return;
  }
  // With the length known, the library can send Content-Length; each call writes at most
  // kPieceBytes of what it is asked for.
  response.set_content_provider(length, "application/zip",
                                [this, served, start](std::size_t offset, std::size_t wanted, httplib::DataSink& sink) {
                                  return provide(*served, start, offset, std::min(wanted, kPieceBytes), sink);
                                });
}

void UpdateFileServer::serveEncoded(const std::string& file, ServerFault fault, std::size_t start,
                                    httplib::Response& response) {
  const std::string encoded = compressed(file, fault != ServerFault::Deflate);
  response.set_header("Content-Encoding", fault == ServerFault::Deflate ? "deflate" : "gzip");
  // Only GzipParts honours a start, and only one inside the encoded bytes. Any other start, and
  // Gzip and Deflate always, get the whole encoded body with 200.
  if (fault == ServerFault::GzipParts && start > 0 && start < encoded.size()) {
    response.status = 206;
    response.set_header("Content-Range", "bytes " + std::to_string(start) + "-" + std::to_string(encoded.size() - 1) +
                                             "/" + std::to_string(encoded.size()));
    response.body = encoded.substr(start);
  } else {
    response.body = encoded;
  }
  response.set_header("Content-Type", "application/zip");
  std::lock_guard lock(mutex_);
  bytesSent_ += response.body.size();
}

// The fault is read again for every piece, so a setFault during a transfer changes the pieces
// after it.
bool UpdateFileServer::provide(const std::string& file, std::size_t start, std::size_t offset, std::size_t length,
                               httplib::DataSink& sink) {
  ServerFault fault;
  std::size_t faultAfter;
  {
    std::lock_guard lock(mutex_);
    fault = fault_;
    faultAfter = faultAfterBytes_;
  }
  const bool midBodyFault = fault == ServerFault::DropMidBody || fault == ServerFault::StallMidBody;
  // offset is relative to this response, so faultAfterBytes counts body bytes of this response,
  // not file positions.
  if (midBodyFault && offset >= faultAfter) {
    if (fault == ServerFault::StallMidBody) {
      std::unique_lock lock(mutex_);
      stalled_ = true;
      changed_.notify_all();
      // The wait ends on releaseStall, or on its own after kLongestStall.
      changed_.wait_for(lock, kLongestStall, [this] { return released_; });
    }
    return false;  // the connection is closed mid-body
  }
  // Pieces are clipped to end exactly at the fault point. With faultAfterBytes 100000 and 64 KiB
  // pieces, the writes are 65536 and 34464 bytes, and the call at offset 100000 fails. With
  // faultAfterBytes 0, the first call fails and nothing is sent.
  if (midBodyFault) length = std::min(length, faultAfter - offset);
  if (!sink.write(file.data() + start + offset, length)) return false;
  std::lock_guard lock(mutex_);
  bytesSent_ += length;
  return true;
}

CannedReplyServer::CannedReplyServer(std::function<std::string(const std::string&)> reply) : reply_(std::move(reply)) {
  // The socket is bound to loopback on a port the system picks, which is read back for url(); the
  // backlog of 16 lets connections queue while one is being answered.
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::listen(listener_, 16);
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

CannedReplyServer::~CannedReplyServer() {
  // serve sees ending_ within one 50 ms poll, so the join waits at most for the connection in
  // hand.
  ending_ = true;
  thread_.join();
  ::close(listener_);
}

void CannedReplyServer::serve() {
  while (!ending_) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, 50) != 1) continue;
    const int connection = ::accept(listener_, nullptr, nullptr);
    if (connection < 0) continue;
    std::string head;
    char buffer[4096];
    pollfd reading{connection, POLLIN, 0};
    // The head is read until the blank line, end of stream, or 2 s without data. It may hold bytes
    // past the blank line or be cut short, and reply_ gets it as it is.
    while (head.find("\r\n\r\n") == std::string::npos && ::poll(&reading, 1, 2000) == 1) {
      const ssize_t got = ::read(connection, buffer, sizeof buffer);
      if (got <= 0) break;
      head.append(buffer, static_cast<std::size_t>(got));
    }
    // Every accepted connection counts, whatever its head held.
    ++requests_;
    const std::string reply = reply_(head);
    for (std::size_t sent = 0; sent < reply.size();) {
      // MSG_NOSIGNAL turns a client that has hung up into a failed send instead of SIGPIPE, and
      // the loop resends whatever a partial send left.
      const ssize_t wrote = ::send(connection, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
      if (wrote <= 0) break;
      sent += static_cast<std::size_t>(wrote);
    }
    ::close(connection);
  }
}

}  // namespace qimubox::testing
