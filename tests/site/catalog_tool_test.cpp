// qimubox-admin's catalog commands against the test run's MariaDB, read back
// the way the client reads the catalog: its page statement, its list rows and
// its detail panel.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QPlainTextEdit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "browser/catalog_rows.h"
#include "browser/category.h"
#include "catalogdb/catalog_queries.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "platform/gbk_convert.h"
#include "tests/browser/browser_fixture.h"
#include "tests/site/admin_run.h"
#include "tests/site/running_front.h"
#include "tests/support/db/test_database.h"
#include "tests/support/eventually.h"
#include "tests/support/png_bytes.h"

namespace qimubox::testing {
namespace {

namespace fs = std::filesystem;

// The column line every import file starts with; the export check expects it back as the first
// line, and list prints it with an id column put in front.
const std::string kHeader = "name,category,summary,icon,download,date,size\n";

// Turns a UTF-8 literal into the bytes fromDisplay makes of it, the form in which the client's
// rows, settings and controls are compared below.
std::string gbk(const std::string& utf8) { return fromDisplay(QString::fromUtf8(utf8)); }

std::string fileText(const fs::path& file) {
  // Binary mode keeps the "\r\n" inside quoted fields, so the export check compares bytes exactly;
  // a file that cannot be opened reads as an empty string.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The client's first page of a view, as it reads it.
std::vector<CatalogEntry> clientPage(int view) {
  // A fresh tool connection for each call, so every read sees what the last admin command
  // committed; when the connection fails the page comes back empty.
  const std::unique_ptr<DbConnection> tool = testdb::connectAsTool();
  return tool ? readPage(tool.get(), view, 0, 10, 0) : std::vector<CatalogEntry>{};
}

// Each test starts from an empty catalog and its own folder, named by process id; deriving from
// MainWindowTest lets a test open the client on the same catalog.
class CatalogTool : public MainWindowTest {
 protected:
  void SetUp() override {
    // Clears what an earlier run with the same process id left, then makes the www folder that
    // icon and banner copies go into, which the bad-import test expects to stay empty.
    fs::remove_all(folder);
    fs::create_directories(folder / "www");
    // An empty catalog for every test; failing here stops the test before any command runs.
    ASSERT_TRUE(testdb::loadCatalog({}));
  }
  void TearDown() override {
    // The base fixture is torn down before the folder goes, so the client no longer holds anything
    // in it.
    MainWindowTest::TearDown();
    fs::remove_all(folder);
  }

  fs::path write(const std::string& name, const std::string& bytes) {
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before its path is handed to a command.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    return folder / name;
  }

  // Passed to the commands with --state so they reach the test run's database.
  const std::string stateFile = std::getenv("QIMUBOX_TEST_DB_STATE");
  const fs::path folder = fs::temp_directory_path() / ("qimubox-catalog-tool-" + std::to_string(::getpid()));
};

// The first row is the newest; texts with commas, quotes and line breaks.
const std::string kImport = kHeader +
                            "栖木坊播放器,2,\"能放, 也能\"\"录\"\"\r\n第二行\",http://127.0.0.1:1/a.png,"
                            "https://127.0.0.1:1/a.zip,2026-03-01,3.2MB\n"
                            "運動助手,7,简介,,http://127.0.0.1:1/b.zip,2026-02-01,1MB\n"
                            "Chat 1,1,,,http://127.0.0.1:1/c.zip,,\n";

TEST_F(CatalogTool, AnImportExportsAsItsFileAndTheClientShowsItNewestFirst) {
  const fs::path file = write("in.csv", kImport);
  // With --dry-run the tool reports what it would add and exits 0, yet the empty page read next
  // shows it wrote nothing.
  const ToolRun dryRun = admin({"import", file.string(), "--dry-run", "--state", stateFile});
  EXPECT_EQ(dryRun.exitCode, 0) << dryRun.errors;
  EXPECT_NE(dryRun.out.find("would add 3 entries"), std::string::npos) << dryRun.out;
  EXPECT_TRUE(clientPage(0).empty());

  const ToolRun imported = admin({"import", file.string(), "--state", stateFile});
  ASSERT_EQ(imported.exitCode, 0) << imported.errors;
  const fs::path exported = folder / "out.csv";
  ASSERT_EQ(admin({"export", exported.string(), "--state", stateFile}).exitCode, 0);
  // The export reproduces the import byte for byte: the doubled quotes, the quoted comma and
  // "\r\n", the empty icon and the empty trailing date and size come back as they went in.
  EXPECT_EQ(fileText(exported), kImport);

  // The client's home page keeps the file's order, its first row on top.
  const std::vector<CatalogEntry> home = clientPage(0);
  ASSERT_EQ(home.size(), 3u);
  EXPECT_EQ(home[0].name, gbk("栖木坊播放器"));
  // Stored with the CSV quoting undone: each doubled quote becomes one, and the comma and "\r\n"
  // stay inside the text.
  EXPECT_EQ(home[0].introduction, gbk("能放, 也能\"录\"\r\n第二行"));
  EXPECT_EQ(home[0].category, "2");
  EXPECT_EQ(home[0].iconAddress, "http://127.0.0.1:1/a.png");
  EXPECT_EQ(home[0].downloadAddress, "https://127.0.0.1:1/a.zip");
  EXPECT_EQ(home[0].updateTime, "2026-03-01");
  EXPECT_EQ(home[0].sizeText, "3.2MB");
  EXPECT_EQ(home[1].name, gbk("運動助手"));
  // Plain ASCII needs no conversion to match the stored bytes.
  EXPECT_EQ(home[2].name, "Chat 1");
  // View 7 lists only the entry whose category is 7.
  ASSERT_EQ(clientPage(7).size(), 1u);
  EXPECT_EQ(clientPage(7)[0].name, gbk("運動助手"));

  // An entry added later is above them all; list shows the catalog as the
  // client does, with the ids that edit and remove take.
  ASSERT_EQ(admin({"add", "--name", "新的", "--category", "7", "--download", "http://127.0.0.1:1/n.zip", "--state",
                   stateFile})
                .exitCode,
            0);
  // View 7 now holds the new entry and 運動助手, in that order; their ids are what list, edit and
  // remove use below.
  const std::vector<CatalogEntry> after = clientPage(7);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].name, gbk("新的"));
  const ToolRun listed = admin({"list", "--category", "7", "--state", stateFile});
  // list writes UTF-8 rather than the stored GBK bytes and keeps empty fields as empty columns, so
  // its ids line up with after[0] and after[1].
  EXPECT_EQ(listed.out, "id,name,category,summary,icon,download,date,size\n" + std::to_string(after[0].id) +
                            ",新的,7,,,http://127.0.0.1:1/n.zip,,\n" + std::to_string(after[1].id) +
                            ",運動助手,7,简介,,http://127.0.0.1:1/b.zip,2026-02-01,1MB\n");
  // A search on one character finds the name that holds it.
  EXPECT_NE(admin({"list", "--search", "動", "--state", stateFile}).out.find("運動助手"), std::string::npos);

  // Editing the category moves the entry out of view 7 and into view 3, under its new name.
  ASSERT_EQ(admin({"edit", std::to_string(after[1].id), "--name", "运动助手", "--category", "3", "--state", stateFile})
                .exitCode,
            0);
  ASSERT_EQ(clientPage(3).size(), 1u);
  EXPECT_EQ(clientPage(3)[0].name, gbk("运动助手"));
  EXPECT_EQ(admin({"remove", std::to_string(after[1].id), "--state", stateFile}).exitCode, 0);
  EXPECT_TRUE(clientPage(3).empty());
  // Removing an id that no longer exists exits 1.
  EXPECT_EQ(admin({"remove", std::to_string(after[1].id), "--state", stateFile}).exitCode, 1);
}

TEST_F(CatalogTool, AnImportWithBadRowsWritesNothingAndNamesEachLine) {
  const std::string good = "好,1,,,http://127.0.0.1:1/g.zip,,\n";
  std::string longName;
  // 101 characters, one over the limit: each is three UTF-8 bytes, 303 in all, so the limit is
  // counted in characters, not bytes.
  for (int i = 0; i < 101; ++i) longName += "长";
  const std::string file = write("bad.csv", kHeader + good +
                                                "表情\xF0\x9F\x98\x80,1,,,http://127.0.0.1:1/x.zip,,\n"  // line 3
                                                "九,9,,,http://127.0.0.1:1/x.zip,,\n"                    // line 4
                                                "文件,1,,,file:///etc/passwd,,\n" +                      // line 5
                                                longName +
                                                ",1,,,http://127.0.0.1:1/x.zip,,\n" +                      // line 6
                                                "图标,1,,no-such-icon.png,http://127.0.0.1:1/x.zip,,\n" +  // line 7
                                                good)
                               .string();
  const ToolRun run = admin(
      {"import", file, "--www", (folder / "www").string(), "--site-url", "http://127.0.0.1:1", "--state", stateFile});
  // Any bad line makes the whole import exit 1, and each one is reported with its line number and
  // field.
  EXPECT_EQ(run.exitCode, 1);
  for (const char* problem :
       {"line 3, name: holds a character that GBK cannot hold", "line 4, category: \"9\" is no category",
        "line 5, download: \"file:///etc/passwd\" is not an http or https address",
        "line 6, name: is longer than 100 characters", "line 7, icon: there is no file"})
    EXPECT_NE(run.errors.find(problem), std::string::npos) << problem << "\n" << run.errors;
  EXPECT_EQ(run.errors.find("line 2"), std::string::npos) << run.errors;
  EXPECT_EQ(run.errors.find("line 8"), std::string::npos) << run.errors;
  EXPECT_TRUE(clientPage(0).empty());
  EXPECT_TRUE(fs::is_empty(folder / "www"));
}

// Each name goes in as UTF-8 and is stored as exactly its GBK bytes; 運's
// second byte is the backslash, which a wrong connection character set
// escapes into another character.
TEST_F(CatalogTool, ANameIsStoredAsTheGbkOfItsUtf8) {
  // Each UTF-8 input paired with the exact bytes the client must read back.
  const struct {
    const char* utf8;
    const char* gbk;
  } names[] = {{"栖木坊v1.1",
                "\xC6\xDC\xC4\xBE\xB7\xBB"
                "v1.1"},
               {"運", "\xDF\x5C"},
               {"it's 1\\2", "it's 1\\2"}};
  for (const auto& name : names) {
    SCOPED_TRACE(name.utf8);
    // The catalog is emptied for each name, so the home page holds only that entry.
    ASSERT_TRUE(testdb::loadCatalog({}));
    const ToolRun added = admin({"add", "--name", name.utf8, "--category", "1", "--download",
                                 "http://127.0.0.1:1/x.zip", "--state", stateFile});
    ASSERT_EQ(added.exitCode, 0) << added.errors;
    const std::vector<CatalogEntry> home = clientPage(0);
    ASSERT_EQ(home.size(), 1u);
    EXPECT_EQ(home[0].name, name.gbk);
    // list turns the stored bytes back into the same UTF-8.
    EXPECT_NE(admin({"list", "--state", stateFile}).out.find(name.utf8), std::string::npos);
  }
  // A character GBK cannot hold is refused, naming the field.
  const ToolRun refused =
      admin({"add", "--name", "\xF0\x9F\x98\x80", "--category", "1", "--download", "http://x/", "--state", stateFile});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_NE(refused.errors.find("name: holds a character that GBK cannot hold"), std::string::npos);
}

TEST_F(CatalogTool, AnAddedLocalIconIsServedByTheSiteAndShownInTheDetails) {
  // The site counts in the same catalog server as the tool, so it needs the same state file.
  const char* catalogState = std::getenv("QIMUBOX_TEST_DB_STATE");
  ASSERT_NE(catalogState, nullptr);
  // One qimubox-site instance behind nginx; its files go under the fixture folder and are removed
  // with it.
  site::RunningFront site(QIMUBOX_SITE_SCRIPT, QIMUBOX_SITE_PROGRAM, folder / "site", folder / "www", catalogState, 1);
  // RunningFront appends site.sh's output to the site folder's name plus ".log", which is
  // folder/site.log.
  ASSERT_NE(site.port(), 0) << "site.sh did not start; see " << folder << "/site.log";
  const std::string siteUrl = "http://127.0.0.1:" + std::to_string(site.port());
  const std::string png = pngOf(qRgb(200, 30, 30));
  const fs::path icon = write("red-icon.png", png);

  // With a local icon, --www and --site-url, add copies the picture to www/icons under its own
  // file name.
  const ToolRun added =
      admin({"add", "--name", "红色", "--category", "4", "--summary", "有图标", "--icon", icon.string(), "--download",
             siteUrl + "/red.zip", "--www", (folder / "www").string(), "--site-url", siteUrl, "--state", stateFile});
  ASSERT_EQ(added.exitCode, 0) << added.errors;
  httplib::Client client("127.0.0.1", site.port());
  // Fetched through nginx, the copy is byte for byte the picture given.
  const auto served = client.Get("/icons/red-icon.png");
  ASSERT_TRUE(served);
  EXPECT_EQ(served->body, png);

  // Opens the client on the test catalog; the new entry is the only one, so it is row 0.
  openOn(testdb::testServer());
  // Selecting the row fills the detail panel: the label with the name, the edit box with the
  // summary and the picture box with the icon.
  find<SuperListBox>("超级列表框1").selectRow(0);
  EXPECT_EQ(text("透明标签1"), gbk("红色"));
  EXPECT_EQ(fromDisplay(find<QPlainTextEdit>("编辑框1").toPlainText()), gbk("有图标"));
  // The picture is downloaded from the site after the row is chosen, so the check waits for it.
  EXPECT_EVENTUALLY(find<PictureBox>("图片框2").hasPicture());

  // Another picture of the same name is refused, not put over the first.
  const fs::path other = folder / "other";
  fs::create_directories(other);
  // Same file name, different picture, in another folder.
  std::ofstream(other / "red-icon.png", std::ios::binary) << pngOf(qRgb(0, 0, 200));
  const ToolRun clash =
      admin({"add", "--name", "x", "--category", "4", "--icon", (other / "red-icon.png").string(), "--download",
             siteUrl + "/x.zip", "--www", (folder / "www").string(), "--site-url", siteUrl, "--state", stateFile});
  EXPECT_EQ(clash.exitCode, 1);
  // The refused add leaves the served file as it was.
  EXPECT_EQ(fileText(folder / "www/icons/red-icon.png"), png);
}

// settings, notice and banner write what the client reads of ht and ggw, and
// leave the signed release's values alone.
TEST_F(CatalogTool, SettingsNoticeAndBannerReachTheClientAndKeepTheSignedRelease) {
  // Values the tool must leave alone: none of settings, notice or banner sets them.
  SiteSettings signedRow;
  signedRow.latestVersion = "V1.1";
  signedRow.updateFileName = "package";
  signedRow.updateSize = "207";
  signedRow.updateSha256 = std::string(64, 'a');
  signedRow.updateSignature = "signature";
  // The catalog is loaded with this single settings row and no entries.
  ASSERT_TRUE(testdb::loadCatalog({{signedRow}, {}, {}}));
  const testdb::ServerState server = testdb::testServer();
  // Given connection values instead of the state file.
  const std::vector<std::string> catalog = {"--port",     std::to_string(server.port), "--user", server.adminUser,
                                            "--password", server.adminPassword,        "--ca",   testdb::demoCaFile()};
  // Appends the connection arguments to each command; the vector is taken by value so the caller's
  // list stays as written.
  const auto withCatalog = [&](std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), catalog.begin(), catalog.end());
    return admin(arguments);
  };
  // Several lines joined by "\r\n", stored as given after conversion.
  const std::string log = "1. 新功能\r\n2. 修复";
  ASSERT_EQ(withCatalog({"settings", "--forced", "on", "--panel", "off", "--log", log, "--update-url",
                         "https://127.0.0.1:1/u.zip", "--group-link", "http://127.0.0.1:1/qun"})
                .exitCode,
            0);
  const std::string markup = "<b>公告</b> <a href=\"http://127.0.0.1:1/\">帮助</a>";
  // The notice is read from a file and stored as its markup unchanged, apart from the GBK
  // conversion.
  ASSERT_EQ(withCatalog({"notice", write("notice.html", markup).string()}).exitCode, 0);
  const fs::path picture = write("banner-2.png", pngOf(qRgb(10, 200, 10)));
  // Slot 2 on the command line is bannerSlots[1] in the client; the picture is copied to
  // www/banners and its address built from --site-url.
  ASSERT_EQ(withCatalog({"banner", "2", "--picture", picture.string(), "--link", "http://127.0.0.1:1/two", "--title",
                         "第二幅", "--www", (folder / "www").string(), "--site-url", "http://127.0.0.1:1/"})
                .exitCode,
            0);
  // The dry run succeeds, and forced update is still on afterwards, so it wrote nothing.
  EXPECT_EQ(withCatalog({"settings", "--forced", "off", "--dry-run"}).exitCode, 0);
  // --version is not a setting the tool takes; it exits 2, not the 1 of refused data, and the
  // signed version stays.
  EXPECT_EQ(withCatalog({"settings", "--version", "V9"}).exitCode, 2);

  SiteSettings read;
  readSiteSettings(testdb::connectAsTool().get(), read);
  EXPECT_TRUE(isSwitchOn(read.forcedUpdateSwitch));
  // "--panel off" is stored as an empty value.
  EXPECT_EQ(read.sidePanelSwitch, "");
  EXPECT_EQ(read.updateLog, gbk(log));
  EXPECT_EQ(read.updateAddress, "https://127.0.0.1:1/u.zip");
  EXPECT_EQ(read.groupLink, "http://127.0.0.1:1/qun");
  EXPECT_EQ(read.announcement, gbk(markup));
  EXPECT_EQ(read.latestVersion, signedRow.latestVersion);
  EXPECT_EQ(read.updateFileName, signedRow.updateFileName);
  EXPECT_EQ(read.updateSize, signedRow.updateSize);
  EXPECT_EQ(read.updateSha256, signedRow.updateSha256);
  EXPECT_EQ(read.updateSignature, signedRow.updateSignature);

  // Opens the client with the settings just read, so the banner slots come from the catalog.
  openOn(server, read);
  // The trailing slash of --site-url is not doubled when the address is built.
  EXPECT_EQ(state.bannerSlots[1].pictureAddress, "http://127.0.0.1:1/banners/banner-2.png");
  EXPECT_EQ(state.bannerSlots[1].linkAddress, "http://127.0.0.1:1/two");
  EXPECT_EQ(state.bannerSlots[1].title, gbk("第二幅"));
  // Slot 1 was not given and stays without a title.
  EXPECT_EQ(state.bannerSlots[0].title, "");
  // The copied picture is byte for byte the one given.
  EXPECT_EQ(fileText(folder / "www/banners/banner-2.png"), fileText(picture));
}

}  // namespace
}  // namespace qimubox::testing
