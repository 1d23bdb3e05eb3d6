#include "browser/version_check.h"

#include <array>
#include <optional>
#include <string_view>

namespace qimubox {
namespace {

// Nine digits keep every part within an int.
constexpr std::size_t kLongestPart = 9;

using VersionNumbers = std::array<int, 3>;

// The number at the start of `text` and the text after it; none without digits.
std::optional<int> leadingNumber(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0 || digits > kLongestPart) return std::nullopt;
  int value = 0;
  for (const char digit : text.substr(0, digits)) value = value * 10 + (digit - '0');
  text.remove_prefix(digits);
  return value;
}

// Major, minor and patch of "V<major>.<minor>[.<patch>]"; none for any other text.
std::optional<VersionNumbers> versionNumbers(std::string_view text) {
  if (text.empty() || text.front() != 'V') return std::nullopt;
  text.remove_prefix(1);
  VersionNumbers numbers{};
  for (std::size_t part = 0; part < numbers.size(); ++part) {
    if (part > 0) {
      if (text.empty() && part == 2) break;
      if (text.empty() || text.front() != '.') return std::nullopt;
      text.remove_prefix(1);
    }
    const std::optional<int> number = leadingNumber(text);
    if (!number) return std::nullopt;
    numbers[part] = *number;
  }
  if (!text.empty()) return std::nullopt;
  return numbers;
}

}  // namespace

bool isNewerVersion(const std::string& candidate, const std::string& running) {
  const std::optional<VersionNumbers> published = versionNumbers(candidate);
  const std::optional<VersionNumbers> current = versionNumbers(running);
  return published && current && *published > *current;
}

}  // namespace qimubox
