/*
 * Runs timers on a virtual clock. Each ManualTimer adds itself to the clock's list when it is made
 * and removes itself when it is destroyed. advance repeatedly picks the active timer due soonest
 * within the target time, sets the time to that timer's due time and fires it. It rescans after
 * each timeout because a callback may start or destroy timers. Equal due times fire in start
 * order, using a counter the clock shares with its timers.
 */
#include "tests/support/manual_clock.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace qimubox::testing {

class ManualClock::ManualTimer final : public Timer {
 public:
  ManualTimer(ManualClock& clock, Kind kind) : clock_(clock), kind_(kind) { clock_.timers_.push_back(this); }
  ~ManualTimer() override { std::erase(clock_.timers_, this); }

  void setTimeout(std::function<void()> timeout) override { timeout_ = std::move(timeout); }
  void start(int milliseconds) override {
    active_ = true;
    period_ = milliseconds;
    due_ = clock_.now_ + milliseconds;
    order_ = ++clock_.starts_;
  }

  bool dueBy(std::int64_t time) const { return active_ && due_ <= time; }
  bool before(const ManualTimer& other) const { return due_ != other.due_ ? due_ < other.due_ : order_ < other.order_; }
  std::int64_t due() const { return due_; }

  // Arranges what follows this timeout, then runs it (which may delete the timer).
  void timeOut() {
    if (kind_ == Kind::periodic) {
      // The next due time counts from the last due time, not from now, so ticks stay exact. A
      // period of 100 started at 0 fires at 100, 200 and 300 during advance(350).
      due_ += period_;
      order_ = ++clock_.starts_;
    } else {
      active_ = false;
    }
    if (timeout_) {
      // A copy: the timeout may replace itself or delete the timer.
      const std::function<void()> timeout = timeout_;
      timeout();
    }
  }

 private:
  ManualClock& clock_;
  const Kind kind_;
  std::function<void()> timeout_;
  bool active_ = false;
  int period_ = 0;
  std::int64_t due_ = 0;
  std::uint64_t order_ = 0;
};

std::unique_ptr<Timer> ManualClock::timer(Kind kind) { return std::make_unique<ManualTimer>(*this, kind); }

void ManualClock::advance(std::int64_t milliseconds) {
  const std::int64_t until = now_ + milliseconds;
  for (;;) {
    ManualTimer* next = nullptr;
    for (ManualTimer* timer : timers_) {
      if (timer->dueBy(until) && (next == nullptr || timer->before(*next))) next = timer;
    }
    if (next == nullptr) break;
    now_ = next->due();
    next->timeOut();
  }
  // Time always ends at the target, even when the last timeout fell due earlier.
  now_ = until;
}

}  // namespace qimubox::testing
