#include "web/web_request.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/support/local_http_server.h"

namespace qimubox {
namespace {

// An HTTP server on a free loopback port, running in this process.
class TestServer {
 public:
  TestServer() {
    server_.routes().Get("/cookie", [this](const httplib::Request& req, httplib::Response& res) {
      record(req);
      res.set_header("Set-Cookie", "b=2; path=/");
      res.set_content("c", "text/plain");
    });
    server_.routes().Get("/lowercookie", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("set-cookie", "c=3; path=/");
      res.set_content("c", "text/plain");
    });
    server_.routes().Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/final");
      res.set_content("moved", "text/plain");
    });
    server_.routes().Get("/final", [](const httplib::Request&, httplib::Response& res) {
      res.set_header("X-Final", "yes");
      res.set_content("final", "text/plain");
    });
    // Four pieces 400 ms apart: longer than a 1 s limit in all, never idle for 1 s.
    server_.routes().Get("/slow", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 4) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        sink.write("p", 1);
        return true;
      });
    });
    // One byte every 200 ms, 30 in all: never idle for 1 s, 6 s in all.
    server_.routes().Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [](size_t offset, httplib::DataSink& sink) {
        if (offset >= 30) {
          sink.done();
          return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return sink.write("t", 1);
      });
    });
    // N bytes with their length announced, or chunked without it.
    server_.routes().Get(R"(/(sized|chunked)/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
      const std::string body(std::stoul(req.matches[2].str()), 'b');
      if (req.matches[1].str() == "sized") {
        res.set_content(body, "application/octet-stream");
        return;
      }
      res.set_chunked_content_provider("application/octet-stream", [body](size_t offset, httplib::DataSink& sink) {
        if (offset < body.size()) return sink.write(body.data() + offset, std::min<size_t>(body.size() - offset, 4096));
        sink.done();
        return true;
      });
    });
    // A body without end, as fast as the client takes it, until it hangs up.
    server_.routes().Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
        static const std::string piece(64 * 1024, 'e');
        if (!sink.write(piece.data(), piece.size())) return false;
        endlessBytes_ += piece.size();
        return true;
      });
    });
    server_.start();
  }

  // Body bytes /endless has handed to its connections.
  std::size_t endlessBytes() const { return endlessBytes_; }

  std::string authority() const { return server_.authority(); }
  std::string url(const std::string& path) const { return server_.url(path); }

  // The headers of the latest request to /cookie.
  std::map<std::string, std::string> seenHeaders() {
    std::lock_guard lock(mutex_);
    return seenHeaders_;
  }

 private:
  void record(const httplib::Request& req) {
    // The server library adds the peer's addresses as pseudo headers.
    static const std::set<std::string> pseudo = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    std::lock_guard lock(mutex_);
    seenHeaders_.clear();
    for (const auto& [name, value] : req.headers) {
      if (!pseudo.count(name)) seenHeaders_[name] = value;
    }
  }

  std::mutex mutex_;
  std::map<std::string, std::string> seenHeaders_;
  std::atomic<std::size_t> endlessBytes_{0};
  testing::LocalHttpServer server_;  // last: stopped before the members its routes use
};

// A loopback socket that listens but answers nothing by itself.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
    listen(fd_, 8);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return fd_; }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  int fd_;
  int port_ = 0;
};

// Takes one request and keeps its bytes exactly as they came over the wire,
// for what the request headers of the library under test look like.
class RawCapture {
 public:
  RawCapture() : thread_([this] { serveOne(); }) {}
  ~RawCapture() {
    if (thread_.joinable()) thread_.join();
  }
  std::string url(const std::string& path) const { return listener_.url(path); }
  // The request as received, once it has been answered.
  std::string request() {
    thread_.join();
    return received_;
  }

 private:
  // Waits at most 5 s for each step, so a broken client cannot hang the test.
  bool readable(int fd) {
    pollfd p{fd, POLLIN, 0};
    return poll(&p, 1, 5000) == 1;
  }

  void serveOne() {
    if (!readable(listener_.fd())) return;
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    std::size_t wanted = std::string::npos;
    char buffer[4096];
    while (received_.size() < wanted && readable(client)) {
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      received_.append(buffer, static_cast<std::size_t>(n));
      const std::size_t headEnd = received_.find("\r\n\r\n");
      if (headEnd != std::string::npos && wanted == std::string::npos) {
        const std::size_t at = received_.find("Content-Length: ");
        const std::size_t length = at < headEnd ? std::stoul(received_.substr(at + 16)) : 0;
        wanted = headEnd + 4 + length;
      }
    }
    const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
    (void)!write(client, reply.data(), reply.size());
    close(client);
  }

  Listener listener_;
  std::string received_;
  std::thread thread_;
};

// Takes one TLS handshake with a throw-away certificate and records the
// application protocols the client offers (ALPN): "h2" there means the client
// would speak HTTP/2 to a server that agrees. The client then refuses the
// certificate, which is all the test needs.
class AlpnRecorder {
 public:
  AlpnRecorder() : context_(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* certificate = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
    SSL_CTX_use_certificate(context_.get(), certificate);
    SSL_CTX_use_PrivateKey(context_.get(), key);
    X509_free(certificate);
    EVP_PKEY_free(key);
    SSL_CTX_set_alpn_select_cb(context_.get(), &AlpnRecorder::recordOffer, this);
    thread_ = std::thread([this] { serveOne(); });
  }
  ~AlpnRecorder() {
    if (thread_.joinable()) thread_.join();
  }

  std::string url(const std::string& path) const {
    std::string address = listener_.url(path);
    return address.replace(0, 4, "https");
  }
  // The protocols offered, once the handshake is over.
  std::vector<std::string> offered() {
    thread_.join();
    return offered_;
  }

 private:
  static int recordOffer(SSL*, const unsigned char**, unsigned char*, const unsigned char* in, unsigned int length,
                         void* self) {
    auto* recorder = static_cast<AlpnRecorder*>(self);
    for (unsigned int i = 0; i < length; i += 1u + in[i])
      recorder->offered_.emplace_back(reinterpret_cast<const char*>(in + i + 1),
                                      std::min<unsigned int>(in[i], length - i - 1));
    return SSL_TLSEXT_ERR_NOACK;
  }

  void serveOne() {
    pollfd p{listener_.fd(), POLLIN, 0};
    if (poll(&p, 1, 5000) != 1) return;
    const int client = accept(listener_.fd(), nullptr, nullptr);
    if (client < 0) return;
    SSL* ssl = SSL_new(context_.get());
    SSL_set_fd(ssl, client);
    SSL_accept(ssl);  // fails when the client refuses the certificate
    SSL_free(ssl);
    close(client);
  }

  Listener listener_;
  std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context_;
  std::vector<std::string> offered_;
  std::thread thread_;
};

class WebRequestTest : public ::testing::Test {
 protected:
  TestServer server;
};

// The request line, and the header lines after Host, of a captured request.
struct WireRequest {
  std::string requestLine;
  std::string headers;
  std::string body;
};

WireRequest splitWire(const std::string& raw) {
  const std::size_t lineEnd = raw.find("\r\n");
  const std::size_t hostEnd = raw.find("\r\n", lineEnd + 2);
  const std::size_t headEnd = raw.find("\r\n\r\n");
  if (lineEnd == std::string::npos || headEnd == std::string::npos) return {raw, "", ""};
  return {raw.substr(0, lineEnd), raw.substr(hostEnd + 2, headEnd + 2 - (hostEnd + 2)), raw.substr(headEnd + 4)};
}

TEST(WebRequestWire, UrlAloneSendsHostAndTheFiveDefaultHeaders) {
  RawCapture capture;
  WebRequest request;
  request.url = capture.url("/e");
  EXPECT_EQ(sendWebRequest(request), "ok");
  const std::string raw = capture.request();
  const WireRequest wire = splitWire(raw);
  EXPECT_EQ(wire.requestLine, "GET /e HTTP/1.1");
  const std::string authority = request.url.substr(7, request.url.find('/', 7) - 7);
  EXPECT_EQ(raw.find("Host: " + authority + "\r\n"), wire.requestLine.size() + 2);
  EXPECT_EQ(wire.headers, defaultHeaderBlock(request.url) + "\r\n");
  EXPECT_EQ(request.headers, defaultHeaderBlock(request.url));
}

// Under HTTP/2 header names arrive in lower case, and the exact-case
// "Location:" and "Set-Cookie" rules would miss them.
TEST(WebRequestWire, OffersOnlyHttp11) {
  AlpnRecorder recorder;
  WebRequest request;
  request.url = recorder.url("/x");
  EXPECT_EQ(sendWebRequest(request), "");
  EXPECT_EQ(recorder.offered(), std::vector<std::string>{"http/1.1"});
}

TEST(WebRequestWire, CookieComesFirstThenTheGivenHeaderLines) {
  const struct {
    const char* cookies;
    const char* headers;
    const char* sent;  // header lines after Host
  } cases[] = {
      {"", "X-Only: 1", "X-Only: 1\r\n"},
      {"a=1", "X-Only: 1", "Cookie: a=1\r\nX-Only: 1\r\n"},
      // Empty pieces and a line without a colon set nothing; an empty value is still sent.
      {"", "A: 1\r\nno colon\r\n\r\nB:\r\n", "A: 1\r\nB:\r\n"},
      // A later line of the same name takes the place of the earlier one.
      {"", "A: 1\r\nC: 3\r\na: 2", "A: 2\r\nC: 3\r\n"},
      // A value with a lone line feed would smuggle in a header; it is not sent.
      {"", "A: 1\nInjected: yes\r\nC: 3", "C: 3\r\n"},
  };
  for (const auto& c : cases) {
    RawCapture capture;
    WebRequest request;
    request.url = capture.url("/e");
    request.cookies = c.cookies;
    request.headers = c.headers;
    EXPECT_EQ(sendWebRequest(request), "ok");
    const WireRequest wire = splitWire(capture.request());
    EXPECT_EQ(wire.headers, c.sent) << c.headers;
    EXPECT_EQ(request.headers, c.headers);
  }
}

TEST(WebRequestWire, BodiesKeepTheVerbTheMethodAsks) {
  const std::string bytes("x\0y", 3);
  const struct {
    int method;
    const char* postText;
    std::string postBytes;
    const char* requestLine;
    std::string body;
  } cases[] = {
      {0, "", bytes, "GET /e HTTP/1.1", bytes},    {1, "text", bytes, "POST /e HTTP/1.1", bytes},
      {1, "text", "", "POST /e HTTP/1.1", "text"}, {1, "", "", "POST /e HTTP/1.1", ""},
      {7, "", "", "GET /e HTTP/1.1", ""},
  };
  for (const auto& c : cases) {
    RawCapture capture;
    WebRequest request;
    request.url = capture.url("/e");
    request.method = c.method;
    request.postText = c.postText;
    request.postBytes = c.postBytes;
    request.headers = "X: 1";
    EXPECT_EQ(sendWebRequest(request), "ok");
    const WireRequest wire = splitWire(capture.request());
    EXPECT_EQ(wire.requestLine, c.requestLine) << c.method;
    EXPECT_EQ(wire.body, c.body) << c.method;
    // A body brings the length HTTP needs and nothing else of the library's own.
    const std::string expected = c.method == 1 || !c.body.empty()
                                     ? "X: 1\r\nContent-Length: " + std::to_string(c.body.size()) + "\r\n"
                                     : "X: 1\r\n";
    EXPECT_EQ(wire.headers, expected) << c.method;
  }
}

TEST_F(WebRequestTest, ResponseCookiesAreMergedIntoTheSentOnes) {
  WebRequest request;
  request.url = server.url("/cookie");
  request.cookies = "a=1";
  sendWebRequest(request);
  EXPECT_EQ(server.seenHeaders()["Cookie"], "a=1");
  EXPECT_EQ(request.receivedCookies, "b=2;");
  EXPECT_EQ(request.cookies, "b=2; a=1");

  WebRequest lower;
  lower.url = server.url("/lowercookie");
  lower.cookies = "a=1";
  EXPECT_EQ(sendWebRequest(lower), "c");
  EXPECT_NE(lower.responseHeaders.find("set-cookie: c=3"), std::string::npos);
  EXPECT_EQ(lower.receivedCookies, "");
  EXPECT_EQ(lower.cookies, "a=1");
}

TEST_F(WebRequestTest, RedirectsAreFollowedUnlessSwitchedOff) {
  WebRequest followed;
  followed.url = server.url("/redirect");
  EXPECT_EQ(sendWebRequest(followed), "final");
  // Only the final response's headers are kept, so there is no Location line.
  EXPECT_NE(followed.responseHeaders.find("X-Final: yes\r\n"), std::string::npos);
  EXPECT_EQ(followed.responseHeaders.find("Location"), std::string::npos);
  EXPECT_EQ(followed.responseHeaders.find("HTTP/"), std::string::npos);
  EXPECT_EQ(followed.redirectLocation, followed.responseHeaders);

  WebRequest stopped;
  stopped.url = server.url("/redirect");
  stopped.noRedirect = true;
  EXPECT_EQ(sendWebRequest(stopped), "moved");
  EXPECT_NE(stopped.responseHeaders.find("Location: /final\r\n"), std::string::npos);
  EXPECT_EQ(stopped.redirectLocation, "/final");
}

TEST_F(WebRequestTest, SteadyTransferOutlastsTheTimeOut) {
  WebRequest request;
  request.url = server.url("/slow");
  request.timeoutSeconds = 1;
  EXPECT_EQ(sendWebRequest(request), "pppp");
}

TEST_F(WebRequestTest, TricklingHostIsCutOffAtTheDeadline) {
  WebRequest request;
  request.url = server.url("/trickle");
  request.timeoutSeconds = 1;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sendWebRequest(request, std::chrono::milliseconds(1500)), "");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Cut off, not ended by the host (which takes 6 s) nor by the idle time-out.
  EXPECT_GE(elapsed, std::chrono::milliseconds(1400));
  EXPECT_EQ(request.responseHeaders, "");
}

// A body longer than the limit fails the request, whether its length was
// announced, came in chunks, or would never end.
TEST_F(WebRequestTest, BodiesLongerThanTheLimitFailTheRequest) {
  constexpr std::size_t limit = 64 * 1024;
  const struct {
    std::string path;
    std::size_t maxBodyBytes;
    std::size_t expectedSize;
  } cases[] = {
      {"/sized/65536", limit, limit}, {"/chunked/65536", limit, limit}, {"/sized/65537", limit, 0},
      {"/chunked/65537", limit, 0},   {"/chunked/65537", 0, limit + 1}, {"/sized/0", limit, 0},
  };
  for (const auto& c : cases) {
    WebRequest request;
    request.url = server.url(c.path);
    request.maxBodyBytes = c.maxBodyBytes;
    EXPECT_EQ(sendWebRequest(request).size(), c.expectedSize) << c.path << " limit " << c.maxBodyBytes;
  }
}

TEST_F(WebRequestTest, AnEndlessBodyEndsAtTheLimitNotAtTheDeadline) {
  WebRequest request;
  request.url = server.url("/endless");
  request.maxBodyBytes = 1 << 20;
  EXPECT_EQ(sendWebRequest(request, std::chrono::seconds(20)), "");
  // What the server could send before the hang-up: the limit, plus what the
  // loopback socket buffers hold. Without the limit it is gigabytes.
  EXPECT_LT(server.endlessBytes(), std::size_t{64} << 20);
  EXPECT_EQ(request.responseHeaders, "");
}

TEST(WebRequestLimits, EveryTimeoutValueGivesFiniteLimits) {
  using std::chrono::milliseconds;
  const struct {
    int timeoutSeconds;
    milliseconds connect, idle;
  } cases[] = {
      {-1, milliseconds(60000), milliseconds(30000)},  // the request object's own limits
      {0, milliseconds(15000), milliseconds(15000)},
      {-2, milliseconds(15000), milliseconds(15000)},
      {3, milliseconds(3000), milliseconds(3000)},
  };
  for (const auto& c : cases) {
    const TransferLimits limits = transferLimitsFor(c.timeoutSeconds);
    EXPECT_EQ(limits.connect, c.connect) << c.timeoutSeconds;
    EXPECT_EQ(limits.idle, c.idle) << c.timeoutSeconds;
  }
  EXPECT_EQ(kWebRequestDeadline, milliseconds(30000));
}

TEST(WebRequestFailure, SilentServerGivesEmptyResultsAfterTheTimeOut) {
  Listener listener;
  WebRequest request;
  request.url = listener.url("/x");
  request.timeoutSeconds = 1;
  request.redirectLocation = "stale";
  request.cookies = "a = 1";

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(sendWebRequest(request), "");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));  // how soon after: stop_latency_bench
  EXPECT_EQ(request.responseHeaders, "");
  EXPECT_EQ(request.redirectLocation, "");
  EXPECT_EQ(request.receivedCookies, "");
  EXPECT_EQ(request.cookies, "a=1");
}

TEST(WebRequestFailure, RefusedConnectionAndOtherSchemesGiveEmptyBytes) {
  std::string closedUrl;
  {
    Listener listener;
    closedUrl = listener.url("/x");
  }
  for (const std::string& url : {closedUrl, std::string("file:///etc/hostname"), std::string("not a url")}) {
    WebRequest request;
    request.url = url;
    EXPECT_EQ(sendWebRequest(request), "") << url;
    EXPECT_EQ(request.responseHeaders, "") << url;
  }
}

}  // namespace
}  // namespace qimubox
