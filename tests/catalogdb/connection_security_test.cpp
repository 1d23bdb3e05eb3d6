// Every catalog connection is TLS with the server's certificate checked and
// the password never in clear text: against the real server, and against a
// fake one on loopback that presents a chosen certificate and then asks for
// the password in clear text.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"
#include "qimubox/build_values.h"
#include "tests/support/db/test_database.h"

namespace qimubox {
namespace {

using testdb::serverHost;
using testdb::TlsFiles;

std::string sessionStatus(DbConnection* connection, const std::string& name) {
  std::string value;
  if (execute(connection, "SHOW SESSION STATUS LIKE '" + name + "'")) {
    std::unique_ptr<RecordSet> records = storeResult(connection);
    readField(records.get(), "Value", value);
  }
  return value;
}

// A CA of the test's own and a certificate it signed for a name no client
// dials here.
const TlsFiles& otherCaFiles() {
  static const TlsFiles files = testdb::makeTlsFiles("test-tls-other", "other.invalid").value_or(TlsFiles{});
  return files;
}

TEST(ConnectionSecurity, TheSessionIsEncryptedAndReadsRows) {
  testdb::CatalogFixture fixture;
  fixture.entries.resize(2);
  fixture.entries[0].category = "1";
  fixture.entries[0].name = "alpha";
  fixture.entries[1].category = "2";
  fixture.entries[1].name = "beta";
  ASSERT_TRUE(testdb::loadCatalog(fixture));
  std::unique_ptr<DbConnection> tool = testdb::connectAsTool();
  ASSERT_NE(tool, nullptr);
  EXPECT_FALSE(sessionStatus(tool.get(), "Ssl_cipher").empty());
  std::unique_ptr<RecordSet> rows = selectRows(tool.get(), "wzsj", "mc", "", "id");
  ASSERT_EQ(rowCount(rows.get()), 2);
  std::string name;
  EXPECT_TRUE(readField(rows.get(), "mc", name));
  EXPECT_EQ(name, "alpha");
}

TEST(ConnectionSecurity, TheRealServerIsRefusedUnderAnotherCa) {
  ASSERT_FALSE(otherCaFiles().caFile.empty());
  const unsigned port = testdb::testServer().port;
  EXPECT_EQ(connect(serverHost, "tool", build::databasePassword, "tool", port, otherCaFiles().caFile), nullptr);
  EXPECT_NE(connect(serverHost, "tool", build::databasePassword, "tool", port, testdb::demoCaFile()), nullptr);
}

// One MySQL protocol packet: three bytes of length, the sequence number, the payload.
std::string packet(std::uint8_t sequence, const std::string& payload) {
  const auto size = static_cast<std::uint32_t>(payload.size());
  std::string framed{static_cast<char>(size & 0xFF), static_cast<char>((size >> 8) & 0xFF),
                     static_cast<char>((size >> 16) & 0xFF), static_cast<char>(sequence)};
  return framed + payload;
}

// The server's greeting: protocol 10, mysql_native_password, TLS offered or not.
std::string greeting(bool offersTls) {
  constexpr std::uint32_t longPassword = 0x1, connectWithDb = 0x8, protocol41 = 0x200, ssl = 0x800,
                          transactions = 0x2000, secureConnection = 0x8000, pluginAuth = 0x80000;
  const std::uint32_t capabilities =
      longPassword | connectWithDb | protocol41 | transactions | secureConnection | pluginAuth | (offersTls ? ssl : 0);
  std::string payload(
      "\x0a"
      "8.0.0-fake",
      11);
  payload += std::string(1, '\0') + std::string("\x01\x00\x00\x00", 4);  // connection id
  payload += "abcdefgh" + std::string(1, '\0');                          // scramble, part one
  payload += static_cast<char>(capabilities & 0xFF);
  payload += static_cast<char>((capabilities >> 8) & 0xFF);
  payload += '\x21';                      // utf8
  payload += std::string("\x02\x00", 2);  // autocommit
  payload += static_cast<char>((capabilities >> 16) & 0xFF);
  payload += static_cast<char>((capabilities >> 24) & 0xFF);
  payload += '\x15';  // 21 bytes of scramble
  payload += std::string(10, '\0');
  payload += "ijklmnopqrst" + std::string(1, '\0');  // scramble, part two
  payload += "mysql_native_password" + std::string(1, '\0');
  return packet(0, payload);
}

// A fake catalog server on a free loopback port for one client. It greets,
// and when it offers TLS takes the client's switch to it with `certificate`,
// reads the handshake response and asks for the password in clear text
// (mysql_clear_password). received() is everything the client sent after
// the greeting, decrypted, until it hung up.
class FakeCatalogServer {
 public:
  FakeCatalogServer(bool offersTls, std::optional<TlsFiles> certificate)
      : listener_(socket(AF_INET, SOCK_STREAM, 0)), offersTls_(offersTls), certificate_(std::move(certificate)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    sockaddr* generic = reinterpret_cast<sockaddr*>(&address);
    if (bind(listener_, generic, length) == 0 && getsockname(listener_, generic, &length) == 0 &&
        listen(listener_, 1) == 0) {
      port_ = ntohs(address.sin_port);
      thread_ = std::thread([this] { serve(); });
    }
  }
  ~FakeCatalogServer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  FakeCatalogServer(const FakeCatalogServer&) = delete;
  FakeCatalogServer& operator=(const FakeCatalogServer&) = delete;

  unsigned port() const { return port_; }
  // Waits until the client has gone.
  std::string received() {
    if (thread_.joinable()) thread_.join();
    return received_;
  }

 private:
  // The connection, plain or after the switch to TLS.
  struct Peer {
    int socket = -1;
    SSL* tls = nullptr;
    int read(char* data, int size) const { return tls ? SSL_read(tls, data, size) : ::read(socket, data, size); }
    bool write(const std::string& bytes) const {
      const int size = static_cast<int>(bytes.size());
      return (tls ? SSL_write(tls, bytes.data(), size) : ::write(socket, bytes.data(), bytes.size())) == size;
    }
  };

  // Reads one whole packet into received_; false when the client hung up.
  bool readPacket(const Peer& peer) {
    char header[4];
    if (!readExactly(peer, header, 4)) return false;
    const std::size_t size = static_cast<std::uint8_t>(header[0]) | (static_cast<std::uint8_t>(header[1]) << 8) |
                             (static_cast<std::uint8_t>(header[2]) << 16);
    std::string payload(size, '\0');
    return readExactly(peer, payload.data(), static_cast<int>(size));
  }
  bool readExactly(const Peer& peer, char* data, int size) {
    for (int at = 0; at < size;) {
      const int got = peer.read(data + at, size - at);
      if (got <= 0) return false;
      received_.append(data + at, static_cast<std::size_t>(got));
      at += got;
    }
    return true;
  }
  void readUntilHungUp(const Peer& peer) {
    char chunk[512];
    for (int got; (got = peer.read(chunk, sizeof chunk)) > 0;) received_.append(chunk, static_cast<std::size_t>(got));
  }

  void serve() {
    // A client that never comes ends the wait too.
    pollfd waiting{listener_, POLLIN, 0};
    if (poll(&waiting, 1, 30000) != 1) return;
    Peer peer{accept(listener_, nullptr, nullptr)};
    if (peer.socket < 0) return;
    const timeval readLimit{10, 0};
    setsockopt(peer.socket, SOL_SOCKET, SO_RCVTIMEO, &readLimit, sizeof readLimit);
    if (peer.write(greeting(offersTls_))) {
      if (!offersTls_) {
        readUntilHungUp(peer);
      } else {
        serveOverTls(peer);
      }
    }
    ::close(peer.socket);
  }

  void serveOverTls(Peer& peer) {
    // The client's request to switch, in the clear: kept apart from what
    // comes over TLS, which is what the test looks at.
    const std::size_t before = received_.size();
    if (!readPacket(peer)) return;
    received_.resize(before);
    const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_server_method()), &SSL_CTX_free);
    if (!context || SSL_CTX_use_certificate_chain_file(context.get(), certificate_->certFile.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context.get(), certificate_->keyFile.c_str(), SSL_FILETYPE_PEM) != 1) {
      return;
    }
    const std::unique_ptr<SSL, decltype(&SSL_free)> tls(SSL_new(context.get()), &SSL_free);
    SSL_set_fd(tls.get(), peer.socket);
    if (SSL_accept(tls.get()) != 1) return;
    peer.tls = tls.get();
    if (readPacket(peer) && peer.write(packet(3, std::string("\xfe"
                                                             "mysql_clear_password",
                                                             21) +
                                                     std::string(1, '\0')))) {
      readUntilHungUp(peer);
    }
    SSL_shutdown(tls.get());
    peer.tls = nullptr;
  }

  int listener_;
  bool offersTls_;
  std::optional<TlsFiles> certificate_;
  unsigned port_ = 0;
  std::thread thread_;
  std::string received_;
};

// Before the password could leave, the client refuses a server that offers
// no TLS, one whose certificate it cannot trust or that was made for another
// name, and a trusted one that asks for the password in clear text.
TEST(ConnectionSecurity, NoServerItCannotTrustGetsThePassword) {
  ASSERT_FALSE(otherCaFiles().caFile.empty());
  const TlsFiles demo = testdb::demoTlsFiles();
  struct Case {
    const char* what;
    bool offersTls;
    std::optional<TlsFiles> certificate;
    std::string caFile;
    bool responseArrives;  // the handshake response, with the account name
  };
  const Case cases[] = {
      {"no TLS offered", false, std::nullopt, demo.caFile, false},
      {"certificate of another CA", true, demo, otherCaFiles().caFile, false},
      {"certificate for another name", true, otherCaFiles(), otherCaFiles().caFile, false},
      {"trusted, then asks for the password in clear text", true, demo, demo.caFile, true},
  };
  const std::string password = build::databasePassword;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FakeCatalogServer server(c.offersTls, c.certificate);
    ASSERT_NE(server.port(), 0u);
    EXPECT_EQ(connect(serverHost, "tool", password, "", server.port(), c.caFile), nullptr);
    const std::string received = server.received();
    EXPECT_EQ(received.find("tool") != std::string::npos, c.responseArrives) << received.size() << " bytes";
    EXPECT_EQ(received.find(password), std::string::npos);
  }
}

}  // namespace
}  // namespace qimubox
