#include "catalogdb/search_query.h"

#include <algorithm>
#include <utility>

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

// The last (up to) three characters of `term`, and whether there are three:
// every name that contains the term has a gram that starts with them, and
// with three, a gram that is them.
std::pair<std::string, bool> lastGram(const std::string& term) {
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < term.size(); i += serverCharLength(term, i)) starts.push_back(i);
  const bool whole = starts.size() >= kGramCharacters;
  return {term.substr(whole ? starts[starts.size() - kGramCharacters] : 0), whole};
}

// kSearchRowLimit + 1 rows: the one more tells whether there are more.
std::string newestFirst(const std::string& column = "id") {
  return "ORDER BY " + column + " DESC limit " + std::to_string(kSearchRowLimit + 1);
}

// One term's part of the search: its matches, newest first, up to the limit.
struct TermPart {
  std::string statement;
  bool needsPrefix = false;  // kIndexedSearchPrefix
};

std::optional<TermPart> termPart(const std::string& term, const LiteralEscaper& escape) {
  const std::optional<std::string> like = escape(likeLiteral(term));
  if (!like) return std::nullopt;
  const auto [gram, whole] = lastGram(term);
  if (whole) {
    // The entries holding the gram, walked newest first in the index of
    // grams: the walk ends at the limit, and reads no entry without the gram,
    // however common or rare the gram is. An entry whose name holds the gram
    // twice is taken at its first one; that check names wzsj, so the server
    // makes it only for names that matched, which halves a walk of
    // thousands of candidates.
    const std::optional<std::string> text = escape(gram);
    if (!text) return std::nullopt;
    return TermPart{"select wzsj.* from wzsj_gram straight_join wzsj on wzsj.id = wzsj_gram.id where wzsj_gram.g = '" +
                    *text + "' and mc like '%" + *like +
                    "%' and not exists (select 1 from wzsj_gram earlier where earlier.g = '" + *text +
                    "' and earlier.id = wzsj.id and earlier.pos < wzsj_gram.pos) " + newestFirst("wzsj_gram.id")};
  }
  // One or two characters begin grams of many different texts; the server
  // chooses between walking their entries and walking the newest entries.
  const std::optional<std::string> prefix = escape(likeLiteral(gram));
  if (!prefix) return std::nullopt;
  return TermPart{"select * from wzsj where id in (select id from wzsj_gram where g like '" + *prefix +
                      "%') and mc like '%" + *like + "%' " + newestFirst(),
                  true};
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
  // An empty term matches every name; no gram narrows that.
  if (std::find(terms.begin(), terms.end(), std::string()) != terms.end()) {
    const std::optional<std::string> first = escape(likeLiteral(terms.at(0)));
    if (!first) return std::nullopt;
    std::string likes = "mc like '%" + *first;
    if (terms.size() > 1) {
      const std::optional<std::string> second = escape(likeLiteral(terms[1]));
      if (!second) return std::nullopt;
      likes += "%' OR mc like '%" + *second;
    }
    return "select * from wzsj where " + likes + "%'" + newestFirst();
  }
  std::vector<TermPart> parts;
  for (const std::string& term : terms) {
    std::optional<TermPart> part = termPart(term, escape);
    if (!part) return std::nullopt;
    parts.push_back(std::move(*part));
  }
  const bool prefixed = std::any_of(parts.begin(), parts.end(), [](const TermPart& p) { return p.needsPrefix; });
  std::string statement = parts.at(0).statement;
  if (parts.size() > 1) {
    // Each term's newest matches; an entry that both find is listed once.
    statement = "(" + statement + ") UNION (" + parts[1].statement + ") " + newestFirst();
  }
  return prefixed ? kIndexedSearchPrefix + statement : statement;
}

}  // namespace qimubox
