#include "updater/download_progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "platform/numbers.h"
#include "platform/texts.h"

namespace qimubox {
namespace {

constexpr double kKiB = 1024.0;
constexpr double kMiB = 1048576.0;
constexpr double kGiB = 1073741824.0;
constexpr double kTiB = 1099511627776.0;
// Below this many KB/s there is no speed worth a remaining time.
constexpr double kSlowestSpeedKBs = 0.0000001;

// Figures beyond this (a hostile header's size) are held at it, so that sums
// and differences of figures stay far from overflowing.
constexpr std::int64_t kLargestFigure = std::int64_t{1} << 50;

std::int64_t figureOf(const std::atomic<std::int64_t>& value) {
  return std::clamp<std::int64_t>(value.load(), 0, kLargestFigure);
}

bool wholePartInUnitRange(double valueInUnit) {
  const double whole = std::trunc(valueInUnit);
  return whole >= 1 && whole < 1024;
}

// A whole number of any size written plainly.
std::string wholeNumberText(double value) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.0f", std::trunc(value) + 0.0);
  return buffer;
}

// The speed text in the smallest unit whose whole part is 1 to 1023.
std::optional<std::string> speedText(double bytesPerSecond) {
  struct Unit {
    double bytes;
    const char* text;
  };
  for (const Unit unit : {Unit{kKiB, "KB/S"}, Unit{kMiB, "MB/S"}, Unit{kGiB, "GB/S"}}) {
    if (wholePartInUnitRange(bytesPerSecond / unit.bytes))
      return twoDecimalText(bytesPerSecond / unit.bytes) + unit.text;
  }
  return std::nullopt;
}

}  // namespace

std::string twoDecimalText(double value) { return numberToText(roundHalfAway(value * 100 + 1e-12) / 100); }

std::string sizeText(std::int64_t bytes) {
  struct Unit {
    double bytes;
    const char* text;
  };
  for (const Unit unit : {Unit{kTiB, " TB"}, Unit{kGiB, " GB"}, Unit{kMiB, " MB"}, Unit{kKiB, " KB"}}) {
    const double inUnit = static_cast<double>(bytes) / unit.bytes;
    if (wholePartInUnitRange(inUnit)) return twoDecimalText(inUnit) + unit.text;
  }
  return {};
}

void showDownloadProgress(const DownloadState& state, ProgressView& view) {
  const std::int64_t total = figureOf(state.totalBytes);
  const std::int64_t offset = figureOf(state.resumeOffset);
  const std::int64_t downloaded = figureOf(state.downloadedBytes);
  const std::int64_t elapsedMs = figureOf(state.elapsedMs);
  const std::int64_t received = figureOf(state.receivedBytes);
  const std::int64_t whole = total + offset;

  view.setLabelText(ProgressLabel::TotalSize, kTotalSizeCaption + sizeText(whole));
  view.setLabelText(ProgressLabel::Downloaded, kDownloadedCaption + sizeText(downloaded));
  view.setLabelText(
      ProgressLabel::Elapsed,  // 用时：…秒
      kElapsedCaption + wholeNumberText(static_cast<double>(divideWhole(elapsedMs, 1000))) + kSecondsUnit);
  const double percent =
      whole == 0 ? 0 : std::trunc(static_cast<double>(downloaded) * 100 / static_cast<double>(whole));
  view.setLabelText(ProgressLabel::Percent, kPercentCaption + wholeNumberText(percent) + "%");
  view.setLabelText(ProgressLabel::RemainingSize, kRemainingSizeCaption + sizeText(whole - downloaded));

  if (elapsedMs != 0) {
    const double bytesPerSecond = static_cast<double>(received) * 1000 / static_cast<double>(elapsedMs);
    if (const auto speed = speedText(bytesPerSecond)) view.setLabelText(ProgressLabel::Speed, kSpeedCaption + *speed);
    if (bytesPerSecond / kKiB > kSlowestSpeedKBs) {
      // KB left over MB/s: 1.024 times the seconds left, as the display has always shown it.
      const double figure = std::trunc(static_cast<double>(whole - downloaded) / kKiB / (bytesPerSecond / kMiB));
      view.setLabelText(ProgressLabel::RemainingTime,  // 剩余时间：…秒
                        kRemainingTimeCaption + wholeNumberText(figure / 1000) + kSecondsUnit);
    }
  }

  // The bar holds 0 to 100; a figure outside stays at the nearest end.
  view.setBarPosition(percent >= 100 ? 100 : percent <= 0 ? 0 : static_cast<int>(percent));
  if (view.barPosition() >= 100) view.stopTimer();
}

}  // namespace qimubox
