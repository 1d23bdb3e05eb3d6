// The checks every value the operator gives passes before it goes into the
// catalog: it must fit GBK and its column, and be what the column means.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace qimubox::admin {

struct ValueRule {
  enum Kind {
    kText,      // up to `limit` characters (a VARCHAR column)
    kLongText,  // up to `limit` bytes of GBK (a TEXT column)
    kAddress,   // an http or https address with a host, up to `limit` characters
    kCategory,  // a category number, 1 to 7
    kSwitch,    // "on" or "off"
  };
  Kind kind = kText;
  std::size_t limit = 0;
};

// The longest text a TEXT column holds, in bytes.
inline constexpr std::size_t kTextColumnBytes = 65535;

// `utf8` as the column stores it (GBK; a switch as the character for on, or
// empty), or none with `problem` saying what is wrong with it.
std::optional<std::string> checkedValue(const std::string& utf8, const ValueRule& rule, std::string& problem);

// True when `text` starts with a scheme such as "http:" or "file:", so that
// it names an address rather than a local file.
bool hasScheme(const std::string& text);

}  // namespace qimubox::admin
