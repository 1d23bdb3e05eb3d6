/*
 * Turns the search box text into a LIKE statement over wzsj.mc for at most two comma-separated
 * terms.
 */
#include "browser/search_query.h"

#include "platform/gbk_text.h"

namespace qimubox {

namespace {
constexpr std::size_t kMaxTerms = 2;
}

std::vector<std::string> searchTerms(const std::string& text) {
  std::vector<std::string> terms = splitText(text, ",");
  if (terms.size() > kMaxTerms) terms.resize(kMaxTerms);
  return terms;
}

std::string likeLiteral(const std::string& term) {
  // Backslashes are escaped first, so the ones added before % and _ are not doubled: 50%_x becomes
  // 50\%\_x.
  std::string pattern = replaceText(term, "\\", "\\\\");
  pattern = replaceText(pattern, "%", "\\%");
  return replaceText(pattern, "_", "\\_");
}

std::optional<std::string> searchStatement(const std::vector<std::string>& terms, const LiteralEscaper& escape) {
  const std::optional<std::string> first = escape(likeLiteral(terms.at(0)));
  // A term the escaper cannot handle yields no statement at all.
  if (!first) return std::nullopt;
  std::string statement = "select * from wzsj where mc like '%" + *first;
  if (terms.size() > 1) {
    const std::optional<std::string> second = escape(likeLiteral(terms[1]));
    if (!second) return std::nullopt;
    statement += "%' OR mc like '%" + *second;
  }
  // Asks for one row beyond kSearchRowLimit.
  statement += "%'ORDER BY id DESC limit " + std::to_string(kSearchRowLimit + 1);
  return statement;
}

}  // namespace qimubox
