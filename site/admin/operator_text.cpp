#include "site/admin/operator_text.h"

#include <QString>
#include <algorithm>

#include "platform/gbk_convert.h"

namespace qimubox::admin {

std::optional<std::string> gbkOf(const std::string& utf8) {
  const QString text = QString::fromUtf8(utf8);
  std::string gbk = fromDisplay(text);
  // Invalid UTF-8 does not survive the way there, an unmapped character not
  // the way back.
  if (text.toUtf8().toStdString() != utf8 || toDisplay(gbk) != text) return std::nullopt;
  return gbk;
}

std::string utf8Of(const std::string& gbk) { return toDisplay(gbk).toUtf8().toStdString(); }

std::size_t characterCount(const std::string& utf8) {
  // Every character has one byte that is not a continuation byte.
  return static_cast<std::size_t>(std::count_if(
      utf8.begin(), utf8.end(), [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; }));
}

}  // namespace qimubox::admin
