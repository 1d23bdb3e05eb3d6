/*
 * Counts uses by adding one to a randomly chosen slot row, and gives the total as the sum of all
 * slots, over a small pool of reused MySQL connections. acquire pops idle connections under the
 * mutex, pings those idle for two seconds or more, and opens a new connection only when none is
 * left. A connection goes back to the pool through release only after its statement has succeeded;
 * on any failure the Connection's deleter closes it.
 */
#include "site/server/usage_counter.h"

#include <charconv>
#include <cstring>
#include <random>
#include <string>
#include <utility>

#include "catalogdb/secure_login.h"

namespace qimubox::site {

namespace {

constexpr unsigned connectTimeoutSeconds = 5;
constexpr unsigned readWriteTimeoutSeconds = 10;
// A connection idle for less than this is reused without a ping round trip.
constexpr auto idleBeforePing = std::chrono::seconds(2);

using Result = std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)>;

bool run(MYSQL* connection, const char* statement) {
  return mysql_real_query(connection, statement, std::strlen(statement)) == 0;
}

}  // namespace

UsageCounter::UsageCounter(CounterDatabase database) : database_(std::move(database)) {
  // The library's own set-up is not safe to race from the worker threads.
  static std::once_flag once;
  std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

UsageCounter::Connection UsageCounter::connect() const {
  Connection connection(mysql_init(nullptr), &mysql_close);
  // A null handle from mysql_init is returned as it is, so callers see it as a failed connect.
  if (!connection) return connection;
  mysql_options(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeoutSeconds);
  mysql_options(connection.get(), MYSQL_OPT_READ_TIMEOUT, &readWriteTimeoutSeconds);
  mysql_options(connection.get(), MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeoutSeconds);
  // Each statement commits itself before the server answers it, whatever
  // the server's default for new sessions (its init_connect runs first).
  mysql_options(connection.get(), MYSQL_INIT_COMMAND, "SET autocommit = 1");
  if (!requireSecureLogin(connection.get(), database_.caFile) ||
      !mysql_real_connect(connection.get(), database_.host.c_str(), database_.user.c_str(), database_.password.c_str(),
                          database_.name.c_str(), database_.port, nullptr, 0)) {
    // After either failure the handle is closed and a null Connection returned, which both callers
    // treat as no connection.
    connection.reset();
  }
  return connection;
}

UsageCounter::Connection UsageCounter::acquire() {
  for (;;) {
    IdleConnection idle{Connection(nullptr, &mysql_close), {}};
    {
      std::lock_guard lock(mutex_);
      if (idle_.empty()) break;
      idle = std::move(idle_.back());
      idle_.pop_back();
    }
    // The pool is taken from its back, so the most recently released connection is tried first.
    // One that fails its ping is closed when `idle` is reassigned or leaves scope, and the next
    // idle one is tried.
    if (Clock::now() - idle.since < idleBeforePing || mysql_ping(idle.connection.get()) == 0) {
      return std::move(idle.connection);
    }
  }
  // Runs outside the lock, so a slow connect does not hold up other threads' release.
  return connect();
}

void UsageCounter::release(Connection connection) {
  std::lock_guard lock(mutex_);
  // The release time is what acquire later measures against idleBeforePing.
  idle_.push_back({std::move(connection), Clock::now()});
}

// A statement that fails drops its connection, which may be broken; the
// report is not repeated, since it may have been counted before the failure.
bool UsageCounter::countOneUse() {
  Connection connection = acquire();
  if (!connection) return false;
  // One generator per thread, seeded once, so concurrent reports need no lock to choose a slot.
  thread_local std::minstd_rand choose(std::random_device{}());
  const std::string statement = "UPDATE usage_counter SET n = n + 1 WHERE id = " +
                                std::to_string(std::uniform_int_distribution<int>(1, kCounterSlots)(choose));
  if (!run(connection.get(), statement.c_str())) return false;
  // Exactly one row must change: a missing slot row changes none and gives false, yet the
  // connection is still kept.
  const bool counted = mysql_affected_rows(connection.get()) == 1;
  release(std::move(connection));
  return counted;
}

std::optional<std::uint64_t> UsageCounter::total() {
  Connection connection = acquire();
  if (!connection) return std::nullopt;
  if (!run(connection.get(), "SELECT SUM(n) FROM usage_counter")) return std::nullopt;
  const Result result(mysql_store_result(connection.get()), &mysql_free_result);
  if (!result) return std::nullopt;
  // The whole result is stored on the client, so the connection can be given back before its row
  // is read.
  release(std::move(connection));

  MYSQL_ROW row = mysql_fetch_row(result.get());
  const unsigned long* lengths = row ? mysql_fetch_lengths(result.get()) : nullptr;
  // SUM over an empty table is NULL, so that gives no count rather than zero.
  if (!row || !row[0] || !lengths) return std::nullopt;
  std::uint64_t count = 0;
  const char* end = row[0] + lengths[0];
  const auto [stop, error] = std::from_chars(row[0], end, count);
  // The whole field must parse as an unsigned number: "123" gives 123, while "12.5" or a value
  // past 64 bits gives none.
  if (error != std::errc() || stop != end) return std::nullopt;
  return count;
}

}  // namespace qimubox::site
