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

// Put before a search that pre-selects candidates through the name index.
// Without materialization the server either walks the few candidates of a
// rare gram or the newest entries, checking each against the grams of a
// common one; a materialized list of a common gram's candidates takes
// seconds.
inline constexpr const char* kIndexedSearchPrefix = "SET STATEMENT optimizer_switch='materialization=off' FOR ";

// select * from wzsj where mc like '%t1%'[ OR mc like '%t2%']ORDER BY id DESC
// limit kSearchRowLimit + 1 (the one more tells whether there are more),
// each term made a like literal and passed through `escape`, so that the
// typed text is data and never part of the statement. `terms` holds one or
// two terms. When no term is empty, the entries are first narrowed to those
// with a gram in the name index wzsj_gram that starts with each term's last
// three characters (kIndexedSearchPrefix, then "where id in (select id from
// wzsj_gram where g like 'G1%'[ or g like 'G2%']) and (" the likes ")");
// the likes alone decide what matches. None when a term cannot be escaped:
// leaving it out would search for every entry.
std::optional<std::string> searchStatement(const std::vector<std::string>& terms, const LiteralEscaper& escape);

}  // namespace qimubox
