#include "catalogdb/search_query.h"

#include <algorithm>

#include "platform/gbk_text.h"

namespace qimubox {

namespace {
constexpr std::size_t kMaxTerms = 2;
// Characters per gram of the name index wzsj_gram (site/sql/15-name-index.sql).
constexpr std::size_t kGramCharacters = 3;

// Byte length of the character at text[i] as the server's gbk counts it: a
// lead byte makes a pair only with a valid trail byte.
std::size_t serverCharLength(const std::string& text, std::size_t i) {
  if (i + 1 >= text.size() || !isGbkLeadByte(static_cast<unsigned char>(text[i]))) return 1;
  const auto trail = static_cast<unsigned char>(text[i + 1]);
  return (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE) ? 2 : 1;
}

// The last (up to) three characters of `term`: every name that contains the
// term has a gram that starts with them.
std::string lastGram(const std::string& term) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < term.size(); i += serverCharLength(term, i)) starts.push_back(i);
  return term.substr(starts.size() > kGramCharacters ? starts[starts.size() - kGramCharacters] : 0);
}

// "g like 'G1%'[ or g like 'G2%']" over the last grams of the terms.
std::optional<std::string> gramCondition(const std::vector<std::string>& terms, const LiteralEscaper& escape) {
  std::string grams;
  for (const std::string& term : terms) {
    const std::optional<std::string> gram = escape(likeLiteral(lastGram(term)));
    if (!gram) return std::nullopt;
    grams += (grams.empty() ? "g like '" : " or g like '") + *gram + "%'";
  }
  return grams;
}
}  // namespace

std::vector<std::string> searchTerms(const std::string& text) {
  std::vector<std::string> terms = splitText(text, ",");
  if (terms.size() > kMaxTerms) terms.resize(kMaxTerms);
  return terms;
}

std::string likeLiteral(const std::string& term) {
  std::string pattern = replaceText(term, "\\", "\\\\");
  pattern = replaceText(pattern, "%", "\\%");
  return replaceText(pattern, "_", "\\_");
}

std::optional<std::string> searchStatement(const std::vector<std::string>& terms, const LiteralEscaper& escape) {
  const std::optional<std::string> first = escape(likeLiteral(terms.at(0)));
  if (!first) return std::nullopt;
  std::string likes = "mc like '%" + *first;
  if (terms.size() > 1) {
    const std::optional<std::string> second = escape(likeLiteral(terms[1]));
    if (!second) return std::nullopt;
    likes += "%' OR mc like '%" + *second;
  }
  likes += "%'";
  const std::string order = "ORDER BY id DESC limit " + std::to_string(kSearchRowLimit + 1);
  // An empty term matches every name; no gram narrows that.
  if (std::find(terms.begin(), terms.end(), std::string()) != terms.end()) {
    return "select * from wzsj where " + likes + order;
  }
  const std::optional<std::string> grams = gramCondition(terms, escape);
  if (!grams) return std::nullopt;
  return kIndexedSearchPrefix +
         ("select * from wzsj where id in (select id from wzsj_gram where " + *grams + ") and (" + likes + ")" + order);
}

}  // namespace qimubox
