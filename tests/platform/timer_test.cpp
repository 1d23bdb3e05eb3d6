// Qt's timers behind Timer: a form's timer keeps its mode and shows the
// interval it was started with; an own timer fires once; either stops
// calling back when the Timer object goes.
#include "platform/timer.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/support/eventually.h"

namespace qimubox {
namespace {

// Lets `ticks` ticks of a 10 ms timer pass: time enough for a 10 ms timer
// that should not fire to show that it does.
void letTicksPass(int ticks) {
  QTimer probe;
  int seen = 0;
  QObject::connect(&probe, &QTimer::timeout, [&] { ++seen; });
  probe.start(10);
  EXPECT_EVENTUALLY(seen >= ticks);
}

TEST(QtTimer, FormTimerRepeatsWithTheIntervalItWasStartedWith) {
  QTimer formTimer;
  QtTimer timer(formTimer);
  int timeouts = 0;
  timer.setTimeout([&] { ++timeouts; });
  timer.start(19000);
  EXPECT_TRUE(formTimer.isActive());
  EXPECT_EQ(formTimer.interval(), 19000);
  EXPECT_EQ(formTimer.timerType(), Qt::PreciseTimer);
  timer.start(10);
  EXPECT_EQ(formTimer.interval(), 10);
  EXPECT_EVENTUALLY(timeouts >= 2);
  EXPECT_TRUE(formTimer.isActive());
}

TEST(QtTimer, OwnTimerFiresOnce) {
  QtTimer timer;
  int timeouts = 0;
  timer.setTimeout([&] { ++timeouts; });
  timer.start(10);
  EXPECT_EVENTUALLY(timeouts == 1);
  letTicksPass(5);
  EXPECT_EQ(timeouts, 1);
}

TEST(QtTimer, NewTimeoutReplacesTheOldOne) {
  QtTimer timer;
  int first = 0;
  int second = 0;
  timer.setTimeout([&] { ++first; });
  timer.setTimeout([&] { ++second; });
  timer.start(10);
  EXPECT_EVENTUALLY(second == 1);
  EXPECT_EQ(first, 0);
}

TEST(QtTimer, GoneTimerCallsNothingAndLeavesTheFormTimerRunning) {
  QTimer formTimer;
  int formTicks = 0;
  QObject::connect(&formTimer, &QTimer::timeout, [&] { ++formTicks; });
  int timeouts = 0;
  {
    QtTimer timer(formTimer);
    timer.setTimeout([&] { ++timeouts; });
    timer.start(10);
    QtTimer own;
    own.setTimeout([&] { ++timeouts; });
    own.start(10);
  }
  EXPECT_EVENTUALLY(formTicks >= 3);
  EXPECT_EQ(timeouts, 0);
  EXPECT_TRUE(formTimer.isActive());
}

}  // namespace
}  // namespace qimubox
