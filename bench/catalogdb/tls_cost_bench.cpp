// What TLS costs the client: the login (connect) and one page's round trip
// (the first page of the home view, 10 rows) over verified TLS against the
// same without TLS, on one private server on loopback holding 1 000
// synthetic entries. Prints the median of each over the runs given
// (default 20).
//   tls_cost_bench [RUNS]
//
// The plain side exists here only: the bench lets the server take logins
// without TLS and makes an account for it, and connects through the client
// library directly. The client's own connect never goes without TLS.
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"
#include "catalogdb/secure_login.h"
#include "qimubox/build_values.h"
#include "tests/support/db/test_database.h"

namespace qimubox {
namespace {

using Clock = std::chrono::steady_clock;
using Handle = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

constexpr const char* pageStatement = "select * from wzsj ORDER BY id DESC limit 0,10";
constexpr const char* plainUser = "bench_plain";

double medianMicroseconds(int runs, const std::function<bool()>& once) {
  std::vector<double> times;
  for (int run = 0; run < runs + 2; ++run) {
    const auto start = Clock::now();
    if (!once()) return -1;
    const double micros = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    if (run >= 2) times.push_back(micros);  // the first two warm up
  }
  std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
  return times[times.size() / 2];
}

// A blocking connection through the client library itself: with the
// client's TLS options, or without TLS at all.
Handle rawConnect(unsigned port, const std::string& user, bool tls) {
  Handle handle(mysql_init(nullptr), &mysql_close);
  const my_bool off = 0;
  if (tls) {
    requireSecureLogin(handle.get(), testdb::demoCaFile());
  } else {
    mysql_optionsv(handle.get(), MYSQL_OPT_SSL_ENFORCE, &off);
    mysql_optionsv(handle.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &off);
  }
  if (!mysql_real_connect(handle.get(), testdb::serverHost, user.c_str(), build::databasePassword, "tool", port,
                          nullptr, 0)) {
    std::fprintf(stderr, "tls_cost_bench: %s: %s\n", user.c_str(), mysql_error(handle.get()));
    handle.reset();
  }
  return handle;
}

bool rawPage(MYSQL* handle) {
  if (mysql_query(handle, pageStatement) != 0) return false;
  MYSQL_RES* result = mysql_store_result(handle);
  const bool tenRows = result != nullptr && mysql_num_rows(result) == 10;
  mysql_free_result(result);
  return tenRows;
}

std::string cipherOf(MYSQL* handle) {
  const char* cipher = handle != nullptr ? mysql_get_ssl_cipher(handle) : nullptr;
  return cipher != nullptr ? cipher : "none";
}

int run(int runs) {
  testdb::PrivateServer server("bench-tls-mariadb", "schema-only");
  if (!server.running() || !testdb::insertSyntheticEntries(1000, server.state())) {
    std::fprintf(stderr, "tls_cost_bench: the private server did not start or fill\n");
    return 1;
  }
  const unsigned port = server.state().port;
  // As root through the server's own socket: the test's admin may not grant.
  {
    const Handle root(mysql_init(nullptr), &mysql_close);
    if (!mysql_real_connect(root.get(), nullptr, "root", nullptr, nullptr, 0, server.state().socket.c_str(), 0)) {
      std::fprintf(stderr, "tls_cost_bench: root: %s\n", mysql_error(root.get()));
      return 1;
    }
    const std::string account = std::string("'") + plainUser + "'@'127.0.0.1'";
    for (const std::string& statement :
         {std::string("SET GLOBAL require_secure_transport = OFF"),
          "CREATE USER IF NOT EXISTS " + account + " IDENTIFIED BY '" + build::databasePassword + "'",
          "GRANT SELECT ON tool.wzsj TO " + account}) {
      if (mysql_query(root.get(), statement.c_str()) != 0) {
        std::fprintf(stderr, "tls_cost_bench: refused: %s\n", statement.c_str());
        return 1;
      }
    }
  }

  const Handle tlsHandle = rawConnect(port, "tool", true);
  const Handle plainHandle = rawConnect(port, plainUser, false);
  std::unique_ptr<DbConnection> client =
      connect(testdb::serverHost, "tool", build::databasePassword, "tool", port, testdb::demoCaFile());
  if (!tlsHandle || !plainHandle || !client) return 1;
  std::printf("TLS cipher %s; plain cipher %s; %d runs each, median in microseconds\n",
              cipherOf(tlsHandle.get()).c_str(), cipherOf(plainHandle.get()).c_str(), runs);

  const struct {
    const char* what;
    std::function<bool()> once;
  } measures[] = {
      {"login, client's connect (TLS)",
       [&] {
         return connect(testdb::serverHost, "tool", build::databasePassword, "tool", port, testdb::demoCaFile()) !=
                nullptr;
       }},
      {"login, library, TLS", [&] { return rawConnect(port, "tool", true) != nullptr; }},
      {"login, library, plain", [&] { return rawConnect(port, plainUser, false) != nullptr; }},
      {"page, client's execute (TLS)",
       [&] {
         if (!execute(client.get(), pageStatement)) return false;
         return rowCount(storeResult(client.get()).get()) == 10;
       }},
      {"page, library, TLS", [&] { return rawPage(tlsHandle.get()); }},
      {"page, library, plain", [&] { return rawPage(plainHandle.get()); }},
  };
  for (const auto& measure : measures) {
    const double median = medianMicroseconds(runs, measure.once);
    if (median < 0) {
      std::fprintf(stderr, "tls_cost_bench: %s failed\n", measure.what);
      return 1;
    }
    std::printf("%-32s %10.1f\n", measure.what, median);
  }
  return 0;
}

}  // namespace
}  // namespace qimubox

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
  if (runs < 1) {
    std::fprintf(stderr, "usage: tls_cost_bench [RUNS]\n");
    return 2;
  }
  return qimubox::run(runs);
}
