// The name search through the name index, against the test database: it
// lists exactly what the like patterns alone find, and follows every write.
#include <gtest/gtest.h>

#include "catalogdb/search_query.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/db/test_database.h"

namespace qimubox::testing {
namespace {

const std::string kBackslashTrail = "\x81\x5C";  // 乗, second byte \ .
const std::string kLetterTrail =
    "\x81"
    "A";  // a character whose second byte is A

class SearchIndex : public ::testing::Test {
 protected:
  void SetUp() override {
    tool = testdb::connectAsTool();
    admin = testdb::connectAsAdmin();
    ASSERT_NE(tool, nullptr);
    ASSERT_NE(admin, nullptr);
  }

  void load(const std::vector<std::string>& names) {
    std::vector<std::string> statements;
    for (const std::string& name : names) {
      statements.push_back("INSERT INTO wzsj (fl, mc) VALUES (1, " + testdb::quoted(admin.get(), name) + ")");
    }
    ASSERT_TRUE(testdb::loadCatalogSql(statements));
  }

  void write(const std::string& statement) { ASSERT_TRUE(execute(admin.get(), statement)) << statement; }

  std::vector<int> ids(const std::string& statement) {
    std::vector<int> found;
    EXPECT_TRUE(execute(tool.get(), statement)) << statement;
    std::unique_ptr<RecordSet> records = storeResult(tool.get());
    for (std::int64_t row = 0; row < rowCount(records.get()); ++row) {
      int id = 0;
      moveToRow(records.get(), row);
      readField(records.get(), "id", id);
      found.push_back(id);
    }
    freeResult(records);
    return found;
  }

  std::optional<std::string> escaped(const std::string& text) { return escapeText(tool.get(), text); }

  // The search as the window sends it.
  std::vector<int> search(const std::string& typed) {
    const std::optional<std::string> statement =
        searchStatement(searchTerms(typed), [this](const std::string& text) { return escaped(text); });
    if (!statement) return {};
    return ids(*statement);
  }

  // What the like patterns find on their own, reading every name.
  std::vector<int> scan(const std::string& typed) {
    std::string likes;
    for (const std::string& term : searchTerms(typed)) {
      likes += (likes.empty() ? "mc like '%" : " OR mc like '%") + escaped(likeLiteral(term)).value() + "%'";
    }
    return ids("select id from wzsj where " + likes + " ORDER BY id DESC limit 1001");
  }

  std::unique_ptr<DbConnection> tool;
  std::unique_ptr<DbConnection> admin;
};

TEST_F(SearchIndex, FindsExactlyWhatLikeFinds) {
  load({"WinRAR",
        "winrar 5",
        "WINRAR",
        "rar",
        "rarRAR",  // its gram twice: listed once
        kMusic + kVideo,
        kMusic + "x" + kVideo,
        "QQ" + kMusic,
        kPlayer,
        kGame + kPlayer + "2",
        "50%",
        "5x0",
        "a_c",
        "abc",
        "it's",
        "back\\slash",
        "a\\",
        kBackslashTrail,
        kLetterTrail,
        "x",
        "ab ",
        "ab",
        "50% off",
        "A",
        ""});
  struct Case {
    std::string typed;
    std::size_t found;
  };
  const std::vector<Case> cases = {
      {"winrar", 3},  // ASCII letters without case
      {"RAR", 5},
      {"inRA", 3},
      {kMusic, 3},  // double-byte characters
      {kMusic + kVideo, 1},
      {kVideo, 2},
      {kGame + kPlayer, 1},
      {kPlayer + "2", 1},
      {"%", 2},  // wildcards and quotes are data
      {"50%", 2},
      {"_", 1},
      {"a_c", 1},
      {"'", 1},
      {"it's", 1},
      {"\\", 2},
      {"k\\s", 1},
      {kBackslashTrail, 1},
      {"A", 12},  // one character; not the second byte of 乗-like pairs
      {"x", 3},
      {"ab ", 1},  // a trailing blank counts
      {"ab", 3},
      {kMusic + "," + "abc", 4},  // two terms
      {"nothing" + std::string(",") + "rar", 5},
      {"," + kMusic, 25},  // an empty first term matches every name
      {",", 25},
      {"zzz", 0},
  };
  for (const Case& c : cases) {
    const std::vector<int> found = search(c.typed);
    EXPECT_EQ(found, scan(c.typed)) << c.typed;
    EXPECT_EQ(found.size(), c.found) << c.typed;
  }
}

TEST_F(SearchIndex, FollowsAddedChangedAndRemovedEntries) {
  load({"old " + kMusic, "other"});
  write("INSERT INTO wzsj (fl, mc) VALUES (2, " + testdb::quoted(admin.get(), "new " + kMusic + " player") + ")");
  EXPECT_EQ(search(kMusic + " pla"), (std::vector<int>{3}));
  EXPECT_EQ(search(kMusic), (std::vector<int>{3, 1}));

  write("UPDATE wzsj SET mc = 'renamed' WHERE id = 3");
  EXPECT_EQ(search(kMusic + " pla"), std::vector<int>{});
  EXPECT_EQ(search("renamed"), (std::vector<int>{3}));

  write("UPDATE wzsj SET id = 7 WHERE id = 3");
  EXPECT_EQ(search("renamed"), (std::vector<int>{7}));

  write("DELETE FROM wzsj WHERE id = 1");
  EXPECT_EQ(search(kMusic), std::vector<int>{});
  EXPECT_EQ(search("other"), (std::vector<int>{2}));
  for (const char* typed : {"renamed", "other", "old", "zzz"}) EXPECT_EQ(search(typed), scan(typed)) << typed;
  // One gram per character of every name, none of a removed entry.
  EXPECT_EQ(ids("select id from wzsj_gram where id not in (select id from wzsj)"), std::vector<int>{});
  EXPECT_EQ(ids("select (select count(*) from wzsj_gram) - sum(char_length(mc)) as id from wzsj"), std::vector<int>{0});
}

// The client's account reads the index and cannot change it.
TEST_F(SearchIndex, ToolMayOnlyReadTheIndex) {
  load({"abc"});
  EXPECT_EQ(ids("select id from wzsj_gram where g like 'abc%'"), std::vector<int>{1});
  EXPECT_FALSE(execute(tool.get(), "DELETE FROM wzsj_gram"));
  EXPECT_FALSE(execute(tool.get(), "INSERT INTO wzsj_gram (id, pos, g) VALUES (9, 1, 'x')"));
  EXPECT_EQ(search("abc"), std::vector<int>{1});
}

}  // namespace
}  // namespace qimubox::testing
