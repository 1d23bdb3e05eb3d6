/*
 * Turns an operator's UTF-8 value into the GBK bytes a catalog column stores, or refuses it with a
 * reason, and tells addresses from local paths by their scheme. checkedValue first checks what the
 * value means for its kind (a category digit, a switch word, a web address), then converts to GBK
 * and checks its length.
 */
#include "site/admin/value_checks.h"

#include <algorithm>
#include <cctype>
#include <cstddef>

#include "platform/web_address.h"
#include "site/admin/operator_text.h"

namespace qimubox::admin {
namespace {

constexpr const char* kSwitchOn = "\xBF\xAA";  // 开, the only value the client reads as on

// Sets the reason and gives none, so each refusal is a single return.
std::optional<std::string> refused(std::string& problem, std::string text) {
  problem = std::move(text);
  return std::nullopt;
}

}  // namespace

bool hasScheme(const std::string& text) {
  // A letter, then letters, digits, "+", "." or "-", then ":". Two characters
  // at least: "C:" is a drive, not a scheme.
  const std::size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2 || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
  return std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '.' || c == '-';
  });
}

std::optional<std::string> checkedValue(const std::string& utf8, const ValueRule& rule, std::string& problem) {
  switch (rule.kind) {
    case ValueRule::kCategory:
      if (utf8.size() == 1 && utf8[0] >= '1' && utf8[0] <= '7') return utf8;
      return refused(problem, "\"" + utf8 + "\" is no category; categories are 1 to 7");
    case ValueRule::kSwitch:
      if (utf8 == "on") return std::string(kSwitchOn);
      // Off is stored as empty text, not as a word.
      if (utf8 == "off") return std::string();
      return refused(problem, "\"" + utf8 + "\" is neither on nor off");
    case ValueRule::kAddress:
      // An empty address is let through to the GBK and length checks below.
      if (!utf8.empty() && !isWebAddress(utf8))
        return refused(problem, "\"" + utf8 + "\" is not an http or https address with a host");
      break;
    case ValueRule::kText:
    case ValueRule::kLongText:
      break;
  }
  std::optional<std::string> gbk = gbkOf(utf8);
  if (!gbk) return refused(problem, "holds a character that GBK cannot hold");
  // A TEXT column is limited in GBK bytes; every other kind is limited in characters of the UTF-8
  // input, so two Chinese characters count as 2 here but as 4 bytes of GBK.
  if (rule.kind == ValueRule::kLongText ? gbk->size() > rule.limit : characterCount(utf8) > rule.limit)
    return refused(problem, "is longer than " + std::to_string(rule.limit) +
                                (rule.kind == ValueRule::kLongText ? " bytes of GBK" : " characters"));
  return gbk;
}

}  // namespace qimubox::admin
