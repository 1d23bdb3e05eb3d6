// The name search's statement: the typed text split at half-width commas
// into at most two terms, each matched anywhere in column mc.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qimubox {

// The pieces of `text` between half-width commas, an empty last piece
// dropped, at most the first two. None for an empty text.
std::vector<std::string> searchTerms(const std::string& text);

// Makes a text safe inside a quoted string literal of the statement (the
// client library's escaping for the connection's character set); none when
// it cannot.
using LiteralEscaper = std::function<std::optional<std::string>(const std::string&)>;

// A search lists at most this many entries, the newest. A term that matches
// almost every name would otherwise fill the list with the whole catalog.
inline constexpr std::size_t kSearchRowLimit = 1000;

// A term as a like pattern that matches only itself: the pattern's escape
// character \ and its wildcards % and _ are preceded by \. Double-byte
// characters are stepped over whole, so a GBK trail byte equal to one of
// these is left alone.
std::string likeLiteral(const std::string& term);

// Put before a search with a term of one or two characters, which
// pre-selects candidates through the name index by the grams those begin.
// Without materialization the server either walks the few candidates of a
// rare gram or the newest entries, checking each against the grams of a
// common one; a materialized list of a common gram's candidates takes
// seconds. A search without such a term begins with its select, so that the
// query cache can answer it again.
inline constexpr const char* kIndexedSearchPrefix = "SET STATEMENT optimizer_switch='materialization=off' FOR ";

// The entries whose mc contains a term, newest first, at most
// kSearchRowLimit + 1 (the one more tells whether there are more), each term
// made a like literal and passed through `escape`, so that the typed text is
// data and never part of the statement. `terms` holds one or two terms.
// - A term that is empty matches every name: "select * from wzsj where mc
//   like '%t1%'[ OR mc like '%t2%']ORDER BY id DESC limit 1001".
// - Otherwise each term has a part, and two parts are joined by UNION and
//   ordered again. The like pattern alone decides what matches; the name
//   index wzsj_gram only narrows where the server looks:
//   - a term of three or more characters walks, newest first, the entries
//     holding its last three characters as a gram (wzsj_gram.g = 'G');
//   - a shorter term narrows to the entries with a gram that starts with it
//     (g like 'G%'), and the statement takes kIndexedSearchPrefix.
// None when a term or its gram cannot be escaped: leaving it out would search
// for every entry.
std::optional<std::string> searchStatement(const std::vector<std::string>& terms, const LiteralEscaper& escape);

}  // namespace qimubox
