// A timer as the logic above sees it: the program runs it on Qt's timers,
// and a test can run the same logic on a clock it moves by hand, so that
// waits are asserted exactly rather than measured. GUI thread only.
#pragma once

#include <QMetaObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace qimubox {

class Timer {
 public:
  virtual ~Timer() = default;
  // `timeout` runs at each timeout from now on, in place of any before it;
  // it goes with the timer.
  virtual void setTimeout(std::function<void()> timeout) = 0;
  // Starts the count anew: the next timeout comes `milliseconds` from now.
  // A periodic timer goes on with that period; a single-shot one stops.
  virtual void start(int milliseconds) = 0;
};

// A precise Qt timer: either one of this object's own, single-shot, or a
// form's timer that it only uses (the form keeps it, with its mode and the
// interval the window shows; only the connection goes with this object).
class QtTimer final : public Timer {
 public:
  QtTimer();
  explicit QtTimer(QTimer& formTimer);
  ~QtTimer() override;
  QtTimer(const QtTimer&) = delete;
  QtTimer& operator=(const QtTimer&) = delete;

  void setTimeout(std::function<void()> timeout) override;
  void start(int milliseconds) override;

 private:
  const std::unique_ptr<QTimer> own_;
  QTimer& timer_;
  QMetaObject::Connection timeout_;
};

}  // namespace qimubox
