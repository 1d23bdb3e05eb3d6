// The usage count kept in the catalog database, spread over the slot rows of
// table usage_counter: a report adds one to a slot chosen at random, so that
// many reports at once do not all wait on one row lock, and the count is the
// sum of the slots. Each report is one atomic UPDATE, committed before it is
// confirmed, so that concurrent reports never lose one.
#pragma once

#include <mysql.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "site/server/usage_store.h"

namespace qimubox::site {

// The slots of usage_counter, ids 1 to kCounterSlots (30-usage-counter.sql).
inline constexpr int kCounterSlots = 16;

// The account and database of the counter.
struct CounterDatabase {
  std::string host = "127.0.0.1";
  unsigned port = 3306;
  std::string user = "tongji";
  std::string password = "Tj5usageCount8087";  // that of the demo's schema
  std::string name = "tool";
  // PEM file of the CA of the server's certificate; empty for the system's
  // trust store. The connection is TLS only, the certificate checked.
  std::string caFile;
};

class UsageCounter final : public UsageStore {
 public:
  explicit UsageCounter(CounterDatabase database);

  bool countOneUse() override;
  std::optional<std::uint64_t> total() override;

 private:
  using Clock = std::chrono::steady_clock;
  using Connection = std::unique_ptr<MYSQL, decltype(&mysql_close)>;
  struct IdleConnection {
    Connection connection;
    Clock::time_point since;
  };

  Connection connect() const;
  // A pooled connection when one is idle (checked first when it has been idle
  // long enough for the server to have dropped it), else a new one.
  Connection acquire();
  void release(Connection connection);

  CounterDatabase database_;
  std::mutex mutex_;
  std::vector<IdleConnection> idle_;
};

}  // namespace qimubox::site
