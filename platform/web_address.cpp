/*
 * Decides whether an address is an http or https web page. It rejects any control byte, compares
 * the scheme before the first colon without regard to ASCII case and requires "//". It then cuts
 * the authority at the first slash, backslash, query or fragment mark and requires the host, found
 * between any user information and any port, to be non-empty and free of spaces.
 */
#include "platform/web_address.h"

#include <algorithm>

namespace qimubox {
namespace {

bool equalsIgnoringAsciiCase(std::string_view text, std::string_view lowerCase) {
  // Only `text` is lowered, so `lowerCase` must already be lower-case: "HTTP" matches "http".
  return text.size() == lowerCase.size() && std::equal(text.begin(), text.end(), lowerCase.begin(), [](char a, char b) {
           return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
         });
}

bool isControlByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  return value < 0x20 || value == 0x7F;
}

// The host of an authority: after any user information, before any port.
std::string_view hostOf(std::string_view authority) {
  // The last '@' is taken, so in "a@b@host:80" the host is "host".
  const std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (authority.starts_with('[')) {  // an IPv6 literal keeps its colons
    const std::size_t close = authority.find(']');
    // An unclosed bracket gives an empty host, which isWebAddress rejects.
    return close == std::string_view::npos ? std::string_view() : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace

bool isWebAddress(std::string_view address) {
  if (std::any_of(address.begin(), address.end(), isControlByte)) return false;
  const std::size_t colon = address.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view scheme = address.substr(0, colon);
  if (!equalsIgnoringAsciiCase(scheme, "http") && !equalsIgnoringAsciiCase(scheme, "https")) return false;
  std::string_view rest = address.substr(colon + 1);
  if (!rest.starts_with("//")) return false;
  rest.remove_prefix(2);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  const std::string_view host = hostOf(authority);
  return !host.empty() && host.find(' ') == std::string_view::npos;
}

}  // namespace qimubox
