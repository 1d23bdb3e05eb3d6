// qimubox-admin run as the operator runs it: keys, signed releases, and a
// release written into the test database that the client then offers.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "catalogdb/catalog_queries.h"
#include "platform/gbk_convert.h"
#include "qimubox/build_values.h"
#include "startup/site_settings.h"
#include "startup/version_gate.h"
#include "tests/site/admin_run.h"
#include "tests/support/db/test_database.h"
#include "tests/support/signed_release.h"

namespace qimubox::testing {
namespace {

// 栖木坊v1.1, in the UTF-8 the tool takes and the GBK the catalog holds.
const std::string kNameUtf8 =
    "\xE6\xA0\x96\xE6\x9C\xA8\xE5\x9D\x8A"
    "v1.1";
const std::string kNameGbk =
    "\xC6\xDC\xC4\xBE\xB7\xBB"
    "v1.1";

// The key=value lines of a sign's output.
std::map<std::string, std::string> valuesOf(const std::string& out) {
  // Each line is split at its first '=', so a value may itself contain '='. Lines without '=' are
  // skipped, and a repeated key keeps its last value.
  std::map<std::string, std::string> values;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

// The printed values as the settings row holds them (texts in GBK).
PublishedUpdate publishedFrom(std::map<std::string, std::string> values) {
  // The map is taken by value so that operator[] can add missing keys as empty strings. Only zxbb
  // and zxbbmc pass through fromDisplay; the size, hash and signature stay as printed.
  return {fromDisplay(QString::fromStdString(values["zxbb"])), fromDisplay(QString::fromStdString(values["zxbbmc"])),
          values["gxdx"], values["gxsha256"], values["gxqm"]};
}

// Each test gets a folder named after the process id, holding a package named with the UTF-8
// release name plus ".zip".
class AdminTool : public ::testing::Test {
 protected:
  AdminTool() {
    std::filesystem::create_directories(folder_);
    std::ofstream(package_, std::ios::binary) << packageBytes_;
  }
  // Removing the folder also removes any key a test wrote into it.
  ~AdminTool() override { std::filesystem::remove_all(folder_); }

  const std::filesystem::path folder_ =
      std::filesystem::temp_directory_path() / ("qimubox-admin-test-" + std::to_string(::getpid()));
  const std::string package_ = (folder_ / (kNameUtf8 + ".zip")).string();
  // 70,000 bytes plus an 18-byte tail, so the size the tool prints is 70018.
  const std::string packageBytes_ = std::string(70'000, '\x42') + "end of the package";
};

TEST_F(AdminTool, KeygenWritesAnOwnerOnlyKeyWhoseSignaturesItsPublicKeyVerifies) {
  const std::string key = (folder_ / "update-key.pem").string();
  const ToolRun made = admin({"keygen", "--out", key});
  ASSERT_EQ(made.exitCode, 0);
  // The public key is the first line of keygen's output.
  const std::string publicKey = made.out.substr(0, made.out.find('\n'));
  EXPECT_EQ(publicKey.size(), 44u);
  struct stat status {};
  ASSERT_EQ(::stat(key.c_str(), &status), 0);
  // Masking with 0777 drops the file-type bits, so only the permission bits are compared.
  EXPECT_EQ(status.st_mode & 0777, 0600);

  const ToolRun signedRelease = admin({"sign", "--package", package_, "--version", "V1.1", "--key", key});
  ASSERT_EQ(signedRelease.exitCode, 0);
  const PublishedUpdate published = publishedFrom(valuesOf(signedRelease.out));
  EXPECT_EQ(published.packageName, kNameGbk);
  EXPECT_EQ(published.size, std::to_string(packageBytes_.size()));
  EXPECT_EQ(published.sha256, sha256Of(packageBytes_));
  EXPECT_EQ(packageTermsOf(published, publicKey).trust, UpdateTrust::Signed);
  // The same release checked against the build's own key must be rejected, so Signed above depends
  // on the matching key.
  EXPECT_EQ(packageTermsOf(published, build::updatePublicKey).trust, UpdateTrust::Rejected);

  // An existing key is never overwritten.
  EXPECT_EQ(admin({"keygen", "--out", key}).exitCode, 1);
  // Still Signed after the refused keygen, which shows the key file kept its contents.
  EXPECT_EQ(packageTermsOf(published, publicKey).trust, UpdateTrust::Signed);
}

TEST_F(AdminTool, SignWithTheDemoKeyVerifiesWithTheDemoBuildsKey) {
  const ToolRun signedRelease =
      admin({"sign", "--package", package_, "--version", "V1.1", "--key", demoPrivateKeyPath()});
  ASSERT_EQ(signedRelease.exitCode, 0);
  const std::map<std::string, std::string> values = valuesOf(signedRelease.out);
  EXPECT_EQ(values.at("zxbb"), "V1.1");
  EXPECT_EQ(values.at("zxbbmc"), kNameUtf8);
  EXPECT_EQ(packageTermsOf(publishedFrom(values), build::updatePublicKey).trust, UpdateTrust::Signed);
}

TEST_F(AdminTool, WrongCommandLinesAreRefused) {
  // Exit 2 marks a command-line error. The cases are no command, sign without --key, --apply
  // without the --state the applying test passes, --out without a value, and an unknown option.
  EXPECT_EQ(admin({}).exitCode, 2);
  EXPECT_EQ(admin({"sign", "--package", package_, "--version", "V1.1"}).exitCode, 2);
  EXPECT_EQ(
      admin({"sign", "--package", package_, "--version", "V1.1", "--key", demoPrivateKeyPath(), "--apply"}).exitCode,
      2);
  EXPECT_EQ(admin({"keygen", "--out"}).exitCode, 2);
  EXPECT_EQ(admin({"keygen", "--colour", "red"}).exitCode, 2);
}

// The five values go into the settings row in one transaction, and the
// client's read of that row offers the update.
TEST_F(AdminTool, SignApplyPublishesTheReleaseTheClientThenOffers) {
  SiteSettings before;
  before.announcement = "notice";
  before.latestVersion = "V1.0";
  before.updateFileName = "old";
  before.updateSha256 = std::string(64, 'a');
  const std::string state = std::getenv("QIMUBOX_TEST_DB_STATE");
  const std::vector<std::string> apply = {"sign",  "--package",          package_,  "--version", "V1.1",
                                          "--key", demoPrivateKeyPath(), "--apply", "--state",   state};
  // The first pass updates an existing row. The second must create the row in an empty ht, so the
  // announcement comes back empty there.
  for (const bool rowThere : {true, false}) {
    SCOPED_TRACE(rowThere ? "onto the row" : "into an empty ht");
    ASSERT_TRUE(
        testdb::loadCatalog({rowThere ? std::vector<SiteSettings>{before} : std::vector<SiteSettings>{}, {}, {}}));
    const ToolRun applied = admin(apply);
    ASSERT_EQ(applied.exitCode, 0);

    SiteSettings read;
    readSiteSettings(testdb::connectAsTool().get(), read);
    const PublishedUpdate printed = publishedFrom(valuesOf(applied.out));
    EXPECT_EQ(read.latestVersion, "V1.1");
    EXPECT_EQ(read.updateFileName, kNameGbk);
    EXPECT_EQ(read.updateSize, printed.size);
    EXPECT_EQ(read.updateSha256, printed.sha256);
    EXPECT_EQ(read.updateSignature, printed.signature);
    EXPECT_EQ(read.announcement, rowThere ? "notice" : "");
    // publishedUpdateOf rebuilds the five values from the row the client read. The client must
    // reach Signed with the build key and offer V1.1 over V1.0.
    const PackageTerms terms = packageTermsOf(publishedUpdateOf(read), build::updatePublicKey);
    EXPECT_EQ(terms.trust, UpdateTrust::Signed);
    EXPECT_TRUE(isUpdateOffered("V1.0", read.latestVersion, terms.trust));
  }

  // A catalog that refuses one of the five keeps all of them as they were.
  ASSERT_TRUE(testdb::loadCatalog({{before}, {}, {}}));
  const std::unique_ptr<DbConnection> owner = testdb::connectAsAdmin();
  // Dropping gxqm makes one of the five writes fail, which the tool must answer by writing none of
  // them.
  ASSERT_TRUE(execute(owner.get(), "ALTER TABLE ht DROP COLUMN gxqm"));
  const ToolRun refused = admin(apply);
  SiteSettings kept;
  readSiteSettings(testdb::connectAsTool().get(), kept);
  // The column is put back right after the row is read, before any expectation, so later tests see
  // the table whole.
  EXPECT_TRUE(execute(owner.get(), "ALTER TABLE ht ADD COLUMN gxqm VARCHAR(128) NULL"));
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_EQ(kept.latestVersion, "V1.0");
  EXPECT_EQ(kept.updateFileName, "old");
  EXPECT_EQ(kept.updateSha256, before.updateSha256);
  // The row had no size before, so an empty size shows the failed run left it untouched.
  EXPECT_EQ(kept.updateSize, "");
}

}  // namespace
}  // namespace qimubox::testing
