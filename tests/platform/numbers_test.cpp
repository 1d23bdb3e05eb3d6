/*
 * Checks the integer and decimal helpers against tables of inputs: reading a leading decimal into
 * a clamped 64-bit value, printing doubles with at most 13 significant digits, rounding halves
 * away from zero at a chosen number of decimals, and whole division. The parameterised suites run
 * one assertion per table row and stream the input into the failure message, so a failing row
 * names itself.
 */
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <limits>

namespace qimubox {
namespace {

struct IntegerCase {
  const char* text;
  std::int64_t expected;
};

class TextToIntegerTest : public ::testing::TestWithParam<IntegerCase> {};

TEST_P(TextToIntegerTest, ReadsLeadingDecimal) {
  // Any leading digits count. So does a directly attached sign. Values beyond the 64-bit range
  // clamp to its ends, as the last two rows show.
  EXPECT_EQ(textToInteger(GetParam().text), GetParam().expected) << GetParam().text;
}

// "- 5" gives 0 because the sign must touch the digit, while "2abc" stops at the first non-digit.
// The full-width bytes mix with ASCII digits, so "1" followed by a full-width zero reads as 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextToIntegerTest,
    ::testing::Values(IntegerCase{"", 0}, IntegerCase{"abc", 0}, IntegerCase{"42", 42}, IntegerCase{"  -17x", -17},
                      IntegerCase{"+5", 5}, IntegerCase{"2abc", 2}, IntegerCase{"- 5", 0},
                      // Full-width digits and signs: ５, －１２
                      IntegerCase{"\xA3\xB5", 5}, IntegerCase{"\xA3\xAD\xA3\xB1\xA3\xB2", -12},
                      IntegerCase{"1\xA3\xB0", 10},
                      IntegerCase{"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
                      IntegerCase{"-99999999999999999999", std::numeric_limits<std::int64_t>::min()}));

struct TextCase {
  double value;
  const char* expected;
};

class NumberToTextTest : public ::testing::TestWithParam<TextCase> {};

TEST_P(NumberToTextTest, ThirteenSignificantDigitsAtMost) {
  EXPECT_EQ(numberToText(GetParam().value), GetParam().expected) << GetParam().value;
}

// 10.000000000001 needs 14 significant digits, so at 13 it becomes 10.00000000000 and loses its
// trailing zeros and point. The value -0.0 prints without a sign.
INSTANTIATE_TEST_SUITE_P(Cases, NumberToTextTest,
                         ::testing::Values(TextCase{0, "0"}, TextCase{-0.0, "0"}, TextCase{12, "12"},
                                           TextCase{-3, "-3"}, TextCase{0.1, "0.1"}, TextCase{2.5, "2.5"},
                                           TextCase{1.0 / 3.0, "0.3333333333333"}, TextCase{10.000000000001, "10"},
                                           TextCase{1234567.25, "1234567.25"}, TextCase{1023.996, "1023.996"}));

TEST(NumbersTest, RoundsHalvesAwayFromZero) {
  EXPECT_DOUBLE_EQ(roundHalfAway(2.5), 3);
  EXPECT_DOUBLE_EQ(roundHalfAway(-2.5), -3);
  EXPECT_DOUBLE_EQ(roundHalfAway(2.4), 2);
  // The extra 0.000001 keeps each input clearly above the half, so these rows do not hinge on how
  // 1.005 or 1.235 are stored in binary.
  EXPECT_DOUBLE_EQ(roundHalfAway(1.005001, 2), 1.01);
  EXPECT_DOUBLE_EQ(roundHalfAway(-1.235001, 2), -1.24);
}

TEST(NumbersTest, WholeDivisionCutsTheFraction) {
  EXPECT_EQ(divideWhole(7, 2), 3);
  EXPECT_EQ(divideWhole(-7, 2), -3);
  // A zero divisor yields 0 rather than trapping.
  EXPECT_EQ(divideWhole(7, 0), 0);
  // The minimum divided by -1 overflows in plain int64 arithmetic, and the helper is expected to
  // saturate to the maximum.
  EXPECT_EQ(divideWhole(std::numeric_limits<std::int64_t>::min(), -1), std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace qimubox
