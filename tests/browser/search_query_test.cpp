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

const std::string kIndexed =
    std::string(kIndexedSearchPrefix) + "select * from wzsj where id in (select id from wzsj_gram where ";
const std::string kOrder = "ORDER BY id DESC limit 1001";

TEST(SearchStatement, PiecesAsWritten) {
  const std::string player = "\xB2\xA5\xB7\xC5\xC6\xF7";  // 播放器
  EXPECT_EQ(searchStatement({player}, unescaped),
            kIndexed + "g like '" + player + "%') and (mc like '%" + player + "%')" + kOrder);
  EXPECT_EQ(searchStatement({kMusic, kVideo}, unescaped), kIndexed + "g like '" + kMusic + "%' or g like '" + kVideo +
                                                              "%') and (mc like '%" + kMusic + "%' OR mc like '%" +
                                                              kVideo + "%')" + kOrder);
  // An empty term matches every name: the newest entries are read as they are.
  EXPECT_EQ(searchStatement({""}, unescaped), "select * from wzsj where mc like '%%'" + kOrder);
  EXPECT_EQ(searchStatement({"", kMusic}, unescaped),
            "select * from wzsj where mc like '%%' OR mc like '%" + kMusic + "%'" + kOrder);
}

// The gram is the term's last three characters as the server counts them: a
// lead byte without a valid trail byte is a character of its own.
TEST(SearchStatement, GramIsTheLastThreeCharacters) {
  struct Case {
    std::string term;
    std::string gram;
  };
  const std::vector<Case> cases = {
      {"a", "a"},
      {"ab", "ab"},
      {"WinRAR", "RAR"},
      {kMusic, kMusic},
      {"x" + kMusic, "x" + kMusic},
      {"xy" + kMusic, "y" + kMusic},
      {kMusic + kVideo, "\xC0\xD6" + kVideo},  // 乐视频
      {"ab\x81\x5C", "ab\x81\x5C"},
      {"abc\x81\x5C", "bc\x81\x5C"},
      {"abc\x81\x20", "c\x81\x20"},  // 0x20 is no trail byte
      {"50%_off", "off"},
      {"a%_", "a\\%\\_"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> statement = searchStatement({c.term}, unescaped);
    ASSERT_TRUE(statement.has_value());
    EXPECT_TRUE(statement->starts_with(kIndexed + "g like '" + c.gram + "%')")) << *statement;
  }
}

TEST(SearchStatement, TermsPassThroughTheEscaperAsLikeLiterals) {
  const auto marked = [](const std::string& text) { return std::optional<std::string>("<" + text + ">"); };
  EXPECT_EQ(searchStatement({"a", "b"}, marked),
            kIndexed + "g like '<a>%' or g like '<b>%') and (mc like '%<a>%' OR mc like '%<b>%')" + kOrder);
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
  EXPECT_EQ(searchStatement({"a"}, refusing("b")), kIndexed + "g like 'a%') and (mc like '%a%')" + kOrder);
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
