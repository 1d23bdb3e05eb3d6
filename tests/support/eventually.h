// Waits inside GoogleTest that are assertions: the event loop keeps running
// while the condition is polled, and a condition that never holds fails the
// test with its text.
#pragma once

#include <gtest/gtest.h>

#include <QTest>

namespace qimubox::testing {

inline constexpr int kEventuallyMilliseconds = 5000;

}  // namespace qimubox::testing

#define QIMUBOX_WAIT_FOR(cond, ms) QTest::qWaitFor([&] { return static_cast<bool>(cond); }, ms)

#define EXPECT_EVENTUALLY_WITHIN(cond, ms) \
  EXPECT_TRUE(QIMUBOX_WAIT_FOR(cond, ms)) << "did not become true within " << (ms) << " ms: " #cond
#define ASSERT_EVENTUALLY_WITHIN(cond, ms) \
  ASSERT_TRUE(QIMUBOX_WAIT_FOR(cond, ms)) << "did not become true within " << (ms) << " ms: " #cond
#define EXPECT_EVENTUALLY(cond) EXPECT_EVENTUALLY_WITHIN(cond, ::qimubox::testing::kEventuallyMilliseconds)
#define ASSERT_EVENTUALLY(cond) ASSERT_EVENTUALLY_WITHIN(cond, ::qimubox::testing::kEventuallyMilliseconds)

// Waits until `actual` equals `expected`, then compares them, so a failure
// shows both values.
#define EXPECT_EVENTUALLY_EQ(actual, expected)                                                   \
  do {                                                                                           \
    (void)QIMUBOX_WAIT_FOR((actual) == (expected), ::qimubox::testing::kEventuallyMilliseconds); \
    EXPECT_EQ(actual, expected);                                                                 \
  } while (false)
