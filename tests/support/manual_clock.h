// Virtual time for logic that runs on Timer: nothing is due until the test
// moves the clock on, and then every timeout due comes at its own exact time,
// in order. The clock must outlive its timers.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/timer.h"

namespace qimubox::testing {

class ManualClock {
 public:
  enum class Kind { singleShot, periodic };

  ManualClock() = default;
  ManualClock(const ManualClock&) = delete;
  ManualClock& operator=(const ManualClock&) = delete;

  // A stopped timer on this clock. A periodic one needs a period above 0.
  std::unique_ptr<Timer> timer(Kind kind);

  // Moves time on by `milliseconds`, running each timeout that falls due on
  // the way at its time; a timeout that starts a timer is taken into account.
  void advance(std::int64_t milliseconds);
  std::int64_t now() const { return now_; }

 private:
  class ManualTimer;

  std::int64_t now_ = 0;
  std::uint64_t starts_ = 0;  // timers due at the same time time out in the order they were started
  std::vector<ManualTimer*> timers_;
};

}  // namespace qimubox::testing
