/*
 * Tests the progress formatting. twoDecimalText and sizeText are tested as plain functions, and
 * showDownloadProgress is tested as it reads a DownloadState and writes label texts, a bar
 * position and a timer stop into a ProgressView. RecordedView captures what the view receives, so
 * tests check each label by its prefix. showFigures builds a state from five numbers and returns
 * the view, which can be seeded with earlier labels.
 */
#include "updater/download_progress.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>

namespace qimubox {
namespace {

constexpr std::int64_t kMiB = 1048576;

// GBK prefixes of the labels.
const std::string kTotal = "\xD7\xDC\xB4\xF3\xD0\xA1\xA3\xBA";                  // 总大小：
const std::string kDownloaded = "\xD2\xD1\xCF\xC2\xD4\xD8\xA3\xBA";             // 已下载：
const std::string kElapsed = "\xD3\xC3\xCA\xB1\xA3\xBA";                        // 用时：
const std::string kPercent = "\xCF\xC2\xD4\xD8\xBD\xF8\xB6\xC8\xA3\xBA";        // 下载进度：
const std::string kRemainingSize = "\xCA\xA3\xD3\xE0\xB4\xF3\xD0\xA1\xA3\xBA";  // 剩余大小：
const std::string kSpeed = "\xCB\xD9\xB6\xC8\xA3\xBA";                          // 速度：
const std::string kRemainingTime = "\xCA\xA3\xD3\xE0\xCA\xB1\xBC\xE4\xA3\xBA";  // 剩余时间：
const std::string kSeconds = "\xC3\xEB";                                        // 秒

// Stores labels by kind: a label never set stays absent from the map, and a later set overwrites
// an earlier one.
class RecordedView : public ProgressView {
 public:
  void setLabelText(ProgressLabel label, const std::string& gbkText) override { labels[label] = gbkText; }
  void setBarPosition(int percent) override { bar = percent; }
  int barPosition() const override { return bar; }
  void stopTimer() override { timerStopped = true; }

  std::map<ProgressLabel, std::string> labels;
  int bar = 0;
  bool timerStopped = false;
};

// The brace initialisers below follow this order: total size, resume offset, downloaded bytes,
// elapsed milliseconds, bytes received in this transfer.
struct Figures {
  std::int64_t total, offset, downloaded, elapsedMs, received;
};

// The view is taken by value so a test can pass in labels as they stood before the update.
RecordedView showFigures(const Figures& figures, RecordedView view = {}) {
  DownloadState state;
  state.totalBytes = figures.total;
  state.resumeOffset = figures.offset;
  state.downloadedBytes = figures.downloaded;
  state.elapsedMs = figures.elapsedMs;
  state.receivedBytes = figures.received;
  showDownloadProgress(state, view);
  return view;
}

// The cases cover carries into the next whole number (1023.996 gives 1024, 1099.999 gives 1100)
// and values that print without decimals, such as 2.0 and 0.0.
TEST(TwoDecimalText, RoundsHalvesAwayAndDropsTrailingZeros) {
  const std::pair<double, const char*> cases[] = {
      {1.5, "1.5"},       {2.0, "2"},      {0.75, "0.75"}, {1023.99, "1023.99"}, {1.005, "1.01"}, {1.004, "1"},
      {1023.996, "1024"}, {0.125, "0.13"}, {0.0, "0"},     {12.3449, "12.34"},   {-1.005, "-1"},  {1099.999, "1100"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(twoDecimalText(value), text) << value;
}

// Below 1024 bytes, negative counts and 1024 TB or more give an empty text. Otherwise the largest
// unit with a whole part of at least 1 is used, so 3,000,000,000 bytes is 2.79 GB.
TEST(SizeText, ChoosesTheUnitOnTheWholePart) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {0, ""},
      {1023, ""},
      {-5000, ""},
      {1024, "1 KB"},
      {1536, "1.5 KB"},
      {1048575, "1024 KB"},  // 1023.999 KB: the whole part picks KB, rounding gives 1024
      {kMiB, "1 MB"},
      {10 * kMiB, "10 MB"},
      {3 * kMiB / 2, "1.5 MB"},
      {5LL * 1073741824, "5 GB"},
      {3'000'000'000LL, "2.79 GB"},  // beyond 32 bits
      {1099511627776LL, "1 TB"},
      {1024LL * 1099511627776LL, ""},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(sizeText(bytes), text) << bytes;
}

// 5 MiB in 4000 ms is 1.25 MB/s. The 5 MiB left at that speed is shown as 4 seconds, and 5 of 10
// MiB puts the bar at 50.
TEST(ShowDownloadProgress, HalfOfTenMebibytesInFourSeconds) {
  const RecordedView view = showFigures({10 * kMiB, 0, 5 * kMiB, 4000, 5 * kMiB});
  EXPECT_EQ(view.labels.at(ProgressLabel::TotalSize), kTotal + "10 MB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Downloaded), kDownloaded + "5 MB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Elapsed), kElapsed + "4" + kSeconds);
  EXPECT_EQ(view.labels.at(ProgressLabel::Percent), kPercent + "50%");
  EXPECT_EQ(view.labels.at(ProgressLabel::RemainingSize), kRemainingSize + "5 MB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Speed), kSpeed + "1.25MB/S");
  EXPECT_EQ(view.labels.at(ProgressLabel::RemainingTime), kRemainingTime + "4" + kSeconds);
  EXPECT_EQ(view.bar, 50);
  EXPECT_FALSE(view.timerStopped);
}

// The total shown is offset plus totalBytes (2 MB), so 1 MiB downloaded is 50%. With no bytes
// received yet, no speed can be derived, and the earlier speed and time labels stay.
TEST(ShowDownloadProgress, ResumedTransferAtItsStartKeepsSpeedAndRemainingTime) {
  RecordedView before;
  before.labels[ProgressLabel::Speed] = "earlier speed";
  before.labels[ProgressLabel::RemainingTime] = "earlier time";
  const RecordedView view = showFigures({kMiB, kMiB, kMiB, 10, 0}, before);
  EXPECT_EQ(view.labels.at(ProgressLabel::TotalSize), kTotal + "2 MB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Percent), kPercent + "50%");
  EXPECT_EQ(view.labels.at(ProgressLabel::RemainingSize), kRemainingSize + "1 MB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Speed), "earlier speed");
  EXPECT_EQ(view.labels.at(ProgressLabel::RemainingTime), "earlier time");
}

// A total of 0 means an unknown length: the size labels get their prefixes alone and the percent
// is 0.
TEST(ShowDownloadProgress, UnknownLengthShowsPrefixesAndZeroPercent) {
  const RecordedView view = showFigures({0, 0, 0, 10, 0});
  EXPECT_EQ(view.labels.at(ProgressLabel::TotalSize), kTotal);
  EXPECT_EQ(view.labels.at(ProgressLabel::Percent), kPercent + "0%");
  EXPECT_EQ(view.labels.at(ProgressLabel::RemainingSize), kRemainingSize);
  EXPECT_EQ(view.bar, 0);
  EXPECT_FALSE(view.timerStopped);
}

// sizeText gives an empty text below 1 KB, so only the prefix shows, and a speed under 1 KB/s is
// never set.
TEST(ShowDownloadProgress, LessThanAKilobyteDownloadedShowsThePrefixAlone) {
  const RecordedView view = showFigures({10 * kMiB, 0, 1023, 1000, 1023});
  EXPECT_EQ(view.labels.at(ProgressLabel::Downloaded), kDownloaded);
  EXPECT_FALSE(view.labels.contains(ProgressLabel::Speed));  // 1023 B/s is below 1 KB/s
}

// The whole part 1023 keeps the unit at KB, and only then does rounding give 1024.
TEST(ShowDownloadProgress, SpeedUnitIsChosenBeforeRounding) {
  // 1023.996 KB/s: 1048571.904 bytes in one second.
  const RecordedView view = showFigures({2000 * kMiB, 0, 1048571904, 1'000'000, 1048571904});
  EXPECT_EQ(view.labels.at(ProgressLabel::Speed), kSpeed + "1024KB/S");
}

// 700 KiB in 1 s stays in KB, 32 MiB in 10 s is 3.2 MB/s, and 3 GiB in 1 s is 3 GB/s.
TEST(ShowDownloadProgress, SpeedTakesTheSmallestUnitInRange) {
  const std::pair<Figures, std::string> cases[] = {
      {{100 * kMiB, 0, 700 * 1024, 1000, 700 * 1024}, "700KB/S"},
      {{100 * kMiB, 0, 32 * kMiB, 10'000, 32 * kMiB}, "3.2MB/S"},
      {{100LL * 1073741824, 0, 3LL * 1073741824, 1000, 3LL * 1073741824}, "3GB/S"},
  };
  for (const auto& [figures, speed] : cases)
    EXPECT_EQ(showFigures(figures).labels.at(ProgressLabel::Speed), kSpeed + speed);
}

TEST(ShowDownloadProgress, RemainingTimeIsOnePointZeroTwoFourTimesTheSeconds) {
  // 100 s left at 1 MB/s.
  const RecordedView view = showFigures({200 * kMiB, 0, 100 * kMiB, 100'000, 100 * kMiB});
  // 100 × 1.024 = 102.4, shown as 102.
  EXPECT_EQ(view.labels.at(ProgressLabel::RemainingTime), kRemainingTime + "102" + kSeconds);
}

// All 10 MiB downloaded puts the bar at 100 and stops the view's timer; one byte short does not
// stop it.
TEST(ShowDownloadProgress, TimerStopsWhenTheBarReachesAHundred) {
  const RecordedView done = showFigures({10 * kMiB, 0, 10 * kMiB, 4000, 10 * kMiB});
  EXPECT_EQ(done.bar, 100);
  EXPECT_TRUE(done.timerStopped);
  EXPECT_EQ(done.labels.at(ProgressLabel::Percent), kPercent + "100%");
  EXPECT_EQ(done.labels.at(ProgressLabel::RemainingTime), kRemainingTime + "0" + kSeconds);

  EXPECT_FALSE(showFigures({10 * kMiB, 0, 10 * kMiB - 1, 4000, 10 * kMiB - 1}).timerStopped);
}

// These counts pass 32 bits; 3 GiB in 60 s is 51.2 MB/s.
TEST(ShowDownloadProgress, FilesBeyondTwoGibibytesAreCountedRight) {
  const std::int64_t total = 6LL * 1073741824;
  const RecordedView view = showFigures({total, 0, total / 2, 60'000, total / 2});
  EXPECT_EQ(view.labels.at(ProgressLabel::TotalSize), kTotal + "6 GB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Downloaded), kDownloaded + "3 GB");
  EXPECT_EQ(view.labels.at(ProgressLabel::Percent), kPercent + "50%");
  EXPECT_EQ(view.labels.at(ProgressLabel::Speed), kSpeed + "51.2MB/S");
}

TEST(ShowDownloadProgress, HostileFiguresStayInRange) {
  constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max() - 5;
  // 2^62; total plus offset is 2^63, one above the largest int64.
  constexpr std::int64_t kQuarter = std::int64_t{1} << 62;
  // Sums and differences of these overflow 64 bits unless the figures are held.
  const Figures cases[] = {
      {kHuge, kHuge, 1000, 1000, 1000},
      {kHuge, 10, kHuge, 1, kHuge},
      {-kHuge, 10, kHuge, 1000, -kHuge},
  };
  for (const Figures& figures : cases) {
    const RecordedView view = showFigures(figures);
    EXPECT_GE(view.bar, 0);
    EXPECT_LE(view.bar, 100);
  }
  // Held at the same bound, half of a sum that does not fit is still half.
  EXPECT_EQ(showFigures({kQuarter, kQuarter, kQuarter, 1000, 0}).bar, 50);
}

}  // namespace
}  // namespace qimubox
