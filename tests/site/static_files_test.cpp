/*
 * Checks three helpers of the static file server against tables of cases. staticFilePath maps a
 * request path to a file under a root folder, fitRanges trims and merges requested byte ranges
 * against a file size, and contentTypeFor picks a type from the name. The fixture builds a fresh
 * temporary tree before each StaticFolder test and deletes it after. Every row streams its input
 * into the failure message, so a failing row names itself.
 */
#include "site/server/static_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace qimubox::site {
namespace {

namespace fs = std::filesystem;

// A site folder with a few files, and a file beside it that must stay out of reach.
class StaticFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test runs in parallel processes apart, and remove_all clears what a
    // killed earlier run left behind.
    base = fs::temp_directory_path() / ("site-static-" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base / "www/icons");
    fs::create_directories(base / "www/.hidden");
    write(base / "www/icons/a.png", "png");
    write(base / "www/.hidden/x", "x");
    write(base / "secret.txt", "secret");
    // out.png sits inside the root but resolves outside it, while in.png resolves to a file
    // inside, so the cases show that the link's target decides, not where the link sits.
    fs::create_symlink(base / "secret.txt", base / "www/icons/out.png");
    fs::create_symlink(base / "www/icons/a.png", base / "www/in.png");
    // canonical resolves any links in the temporary path, so the expected root / file compares
    // equal to a fully resolved result such as the one "/in.png" yields.
    root = fs::canonical(base / "www");
  }
  void TearDown() override { fs::remove_all(base); }

  static void write(const fs::path& file, const std::string& bytes) { std::ofstream(file) << bytes; }

  fs::path base;
  fs::path root;
};

TEST_F(StaticFolder, ServesOnlyRegularFilesBelowTheRoot) {
  const struct {
    std::string_view requestPath;
    const char* file;  // below root, or null for none
  } cases[] = {
      {"/icons/a.png", "icons/a.png"},
      {"//icons//a.png", "icons/a.png"},
      {"/in.png", "icons/a.png"},
      {"/icons/missing.png", nullptr},
      {"/icons", nullptr},
      {"/", nullptr},
      {"/../secret.txt", nullptr},
      {"/icons/../../secret.txt", nullptr},
      {"/icons/./a.png", nullptr},
      {"/.hidden/x", nullptr},
      {"/icons/out.png", nullptr},
      {"/icons\\a.png", nullptr},
      {std::string_view("/icons/a.png\0x", 14), nullptr},
      {"icons/a.png", nullptr},
  };
  // Dot segments are refused, not normalised, even a "./" that would stay inside. The NUL case
  // gives an explicit length of 14, so the view keeps the bytes after the NUL.
  for (const auto& c : cases) {
    const auto found = staticFilePath(root, c.requestPath);
    if (c.file) {
      ASSERT_TRUE(found) << c.requestPath;
      EXPECT_EQ(*found, root / c.file) << c.requestPath;
    } else {
      EXPECT_FALSE(found) << c.requestPath;
    }
  }
}

// A second value of -1 means "to the end" and a first value of -1 means "the last n bytes". For
// example, {-1, 5} of 100 bytes becomes 95..99, and {90, 500} is cut to 90..99. A single range
// that cannot be met, such as {100, -1}, refuses the whole list.
TEST(FitRanges, CutsRangesToTheFileOrRefusesThem) {
  const struct {
    httplib::Ranges asked;
    std::uint64_t size;
    bool satisfiable;
    httplib::Ranges fitted;
  } cases[] = {
      {{{90, -1}}, 100, true, {{90, 99}}},
      {{{0, -1}}, 100, true, {{0, 99}}},
      {{{99, -1}}, 100, true, {{99, 99}}},
      {{{100, -1}}, 100, false, {}},
      {{{0, -1}}, 0, false, {}},
      {{{10, 20}}, 100, true, {{10, 20}}},
      {{{90, 500}}, 100, true, {{90, 99}}},
      {{{20, 10}}, 100, false, {}},
      {{{-1, 5}}, 100, true, {{95, 99}}},
      {{{-1, 500}}, 100, true, {{0, 99}}},
      {{{-1, 0}}, 100, false, {}},
      {{{0, 1}, {98, -1}}, 100, true, {{0, 1}, {98, 99}}},
      {{{0, 1}, {100, -1}}, 100, false, {}},
      // Ascending, overlapping and adjoining ranges merged: no byte twice.
      {{{50, 60}, {10, 20}}, 100, true, {{10, 20}, {50, 60}}},
      {{{0, -1}, {0, -1}, {0, -1}, {5, 10}}, 100, true, {{0, 99}}},
      {{{0, 9}, {10, 19}, {15, 30}}, 100, true, {{0, 30}}},
      {{{0, 0}, {2, 2}, {4, 4}, {6, 6}}, 100, true, {{0, 0}, {2, 2}, {4, 4}, {6, 6}}},
      // More pieces than a reply sends: the whole file.
      {{{0, 0}, {2, 2}, {4, 4}, {6, 6}, {8, 8}}, 100, true, {}},
  };
  for (const auto& c : cases) {
    httplib::Ranges ranges = c.asked;
    // fitRanges rewrites the list in place. On refusal its contents are not checked, and a true
    // result with an empty list stands for the whole file.
    EXPECT_EQ(fitRanges(ranges, c.size), c.satisfiable) << c.asked.front().first << " of " << c.size;
    if (c.satisfiable) {
      EXPECT_EQ(ranges, c.fitted) << c.asked.front().first;
    }
  }
}

// The extension matches without regard to case, only the last dot counts, and a name without one
// falls back to the generic binary type.
TEST(ContentType, FollowsTheExtension) {
  EXPECT_EQ(contentTypeFor("a/b.PNG"), "image/png");
  EXPECT_EQ(contentTypeFor("u/qimubox-v1.1.zip"), "application/zip");
  EXPECT_EQ(contentTypeFor("noextension"), "application/octet-stream");
}

}  // namespace
}  // namespace qimubox::site
