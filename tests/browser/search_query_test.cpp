// Splitting the search text and building the statement around escaped terms.
#include "catalogdb/search_query.h"

#include <gtest/gtest.h>

namespace qimubox {
namespace {

const std::string kMusic = "\xD2\xF4\xC0\xD6";  // 音乐
const std::string kVideo = "\xCA\xD3\xC6\xB5";  // 视频
const std::string kGame = "\xD3\xCE\xCF\xB7";   // 游戏

std::optional<std::string> unescaped(const std::string& text) { return text; }

TEST(SearchTerms, SplitAtHalfWidthCommasKeepingAtMostTwo) {
  using Terms = std::vector<std::string>;
  EXPECT_EQ(searchTerms(""), Terms{});
  EXPECT_EQ(searchTerms(kMusic), Terms{kMusic});
  EXPECT_EQ(searchTerms(kMusic + ","), Terms{kMusic});
  EXPECT_EQ(searchTerms("," + kMusic), (Terms{"", kMusic}));
  EXPECT_EQ(searchTerms(kMusic + "," + kVideo + "," + kGame), (Terms{kMusic, kVideo}));
  EXPECT_EQ(searchTerms(kMusic + "\xA3\xAC" + kVideo), Terms{kMusic + "\xA3\xAC" + kVideo});  // full-width comma
  EXPECT_EQ(searchTerms(" a , b "), (Terms{" a ", " b "}));
}

const std::string kOrder = "ORDER BY id DESC limit 1001";

// The part of a term of at least three characters: the entries holding its
// last three as a gram, newest first.
std::string gramWalk(const std::string& gram, const std::string& like) {
  return "select wzsj.* from wzsj_gram straight_join wzsj on wzsj.id = wzsj_gram.id where wzsj_gram.g = '" + gram +
         "' and mc like '%" + like + "%' and not exists (select 1 from wzsj_gram earlier where earlier.g = '" + gram +
         "' and earlier.id = wzsj.id and earlier.pos < wzsj_gram.pos) ORDER BY wzsj_gram.id DESC limit 1001";
}

// The part of a shorter term: the entries with a gram that starts with it.
std::string gramPrefix(const std::string& prefix, const std::string& like) {
  return "select * from wzsj where id in (select id from wzsj_gram where g like '" + prefix + "%') and mc like '%" +
         like + "%' " + kOrder;
}

const std::string kPrefix = kIndexedSearchPrefix;

TEST(SearchStatement, PiecesAsWritten) {
  const std::string player = "\xB2\xA5\xB7\xC5\xC6\xF7";  // 播放器
  EXPECT_EQ(searchStatement({player}, unescaped), gramWalk(player, player));
  EXPECT_EQ(searchStatement({kMusic}, unescaped), kPrefix + gramPrefix(kMusic, kMusic));
  EXPECT_EQ(searchStatement({player, kMusic}, unescaped),
            kPrefix + "(" + gramWalk(player, player) + ") UNION (" + gramPrefix(kMusic, kMusic) + ") " + kOrder);
  EXPECT_EQ(searchStatement({player, "WinRAR"}, unescaped),
            "(" + gramWalk(player, player) + ") UNION (" + gramWalk("RAR", "WinRAR") + ") " + kOrder);
  // An empty term matches every name: the newest entries are read as they are.
  EXPECT_EQ(searchStatement({""}, unescaped), "select * from wzsj where mc like '%%'" + kOrder);
  EXPECT_EQ(searchStatement({"", kMusic}, unescaped),
            "select * from wzsj where mc like '%%' OR mc like '%" + kMusic + "%'" + kOrder);
}

// The gram is the term's last three characters as the server counts them: a
// lead byte without a valid trail byte is a character of its own. It is
// matched whole when there are three, as a beginning otherwise.
TEST(SearchStatement, GramIsTheLastThreeCharacters) {
  struct Case {
    std::string term;
    std::string part;
  };
  const std::vector<Case> cases = {
      {"a", kPrefix + gramPrefix("a", "a")},
      {"ab", kPrefix + gramPrefix("ab", "ab")},
      {"WinRAR", gramWalk("RAR", "WinRAR")},
      {kMusic, kPrefix + gramPrefix(kMusic, kMusic)},
      {"x" + kMusic, gramWalk("x" + kMusic, "x" + kMusic)},
      {"xy" + kMusic, gramWalk("y" + kMusic, "xy" + kMusic)},
      {kMusic + kVideo, gramWalk("\xC0\xD6" + kVideo, kMusic + kVideo)},  // 乐视频
      {"ab\x81\x5C", gramWalk("ab\x81\x5C", "ab\x81\x5C")},
      {"abc\x81\x5C", gramWalk("bc\x81\x5C", "abc\x81\x5C")},
      {"abc\x81\x20", gramWalk("c\x81\x20", "abc\x81\x20")},  // 0x20 is no trail byte
      {"50%_off", gramWalk("off", "50\\%\\_off")},
      {"a%_", gramWalk("a%_", "a\\%\\_")},  // matched whole, the gram is no pattern
      {"%_", kPrefix + gramPrefix("\\%\\_", "\\%\\_")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(searchStatement({c.term}, unescaped), c.part) << c.term;
  }
}

TEST(SearchStatement, TermsPassThroughTheEscaperAsLikeLiterals) {
  const auto marked = [](const std::string& text) { return std::optional<std::string>("<" + text + ">"); };
  EXPECT_EQ(searchStatement({"a", "bcd"}, marked),
            kPrefix + "(" + gramPrefix("<a>", "<a>") + ") UNION (" + gramWalk("<bcd>", "<bcd>") + ") " + kOrder);
  EXPECT_EQ(likeLiteral("50%_off\\"), "50\\%\\_off\\\\");
}

// A term left out would leave "like '%%'", which finds every entry.
TEST(SearchStatement, NoneWhenATermCannotBeEscaped) {
  const auto refusing = [](const std::string& refused) {
    return [refused](const std::string& text) {
      return text == refused ? std::nullopt : std::optional<std::string>(text);
    };
  };
  EXPECT_EQ(searchStatement({"a"}, refusing("a")), std::nullopt);
  EXPECT_EQ(searchStatement({"a", "b"}, refusing("b")), std::nullopt);
  EXPECT_EQ(searchStatement({"a", "b"}, refusing("a")), std::nullopt);
  EXPECT_EQ(searchStatement({"abcd"}, refusing("bcd")), std::nullopt);  // the gram alone
  EXPECT_EQ(searchStatement({"", "b"}, refusing("b")), std::nullopt);
  EXPECT_EQ(searchStatement({"a"}, refusing("b")), kPrefix + gramPrefix("a", "a"));
}

TEST(LikeLiteral, LeavesTrailBytesOfDoubleByteCharactersAlone) {
  // GBK characters whose second byte is 0x5C (\) or 0x5F (_).
  const std::string backslashTrail = "\x95\x5C";
  const std::string underscoreTrail = "\x81\x5F";
  EXPECT_EQ(likeLiteral(backslashTrail), backslashTrail);
  EXPECT_EQ(likeLiteral(underscoreTrail + "_"), underscoreTrail + "\\_");
}

}  // namespace
}  // namespace qimubox
