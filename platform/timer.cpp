#include "platform/timer.h"

#include <utility>

namespace qimubox {

// Coarse timers may fire up to 5 % early or late; callers keep their times.
QtTimer::QtTimer() : own_(std::make_unique<QTimer>()), timer_(*own_) {
  timer_.setSingleShot(true);
  timer_.setTimerType(Qt::PreciseTimer);
}

QtTimer::QtTimer(QTimer& formTimer) : timer_(formTimer) { timer_.setTimerType(Qt::PreciseTimer); }

QtTimer::~QtTimer() { QObject::disconnect(timeout_); }

void QtTimer::setTimeout(std::function<void()> timeout) {
  QObject::disconnect(timeout_);
  timeout_ = QObject::connect(&timer_, &QTimer::timeout, std::move(timeout));
}

void QtTimer::start(int milliseconds) { timer_.start(milliseconds); }

}  // namespace qimubox
