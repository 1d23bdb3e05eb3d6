// A signed update from the catalog's row to the desktop: the row is read from
// the test database as the client reads it, judged with the built-in key,
// offered or not, and its download run against a loopback server.
#include <gtest/gtest.h>

#include <functional>

#include "platform/files.h"
#include "qimubox/build_values.h"
#include "site/admin/update_signing.h"
#include "startup/site_settings.h"
#include "startup/version_gate.h"
#include "tests/startup/settings_through_tool.h"
#include "tests/support/db/test_database.h"
#include "tests/support/signed_release.h"
#include "tests/updater/test_files.h"
#include "tests/updater/update_file_server.h"
#include "updater/update_job.h"

namespace qimubox::testing {
namespace {

// Compared with the outcome's message when a case expects the package to be kept.
const std::string kComplete = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";  // 下载完成
// Compared with the outcome's message when the received bytes do not match what the row vouches
// for.
const std::string kFailed = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";    // 下载失败

// Each case starts from the same row, signed with the demo private key over package_, so a case's
// change alters only what it names.
class SignedUpdate : public ::testing::Test {
 protected:
  // The key the client is built with, and what a case does to the signed row
  // and to the bytes the server sends.
  struct Case {
    const char* what;
    std::string builtInKey;
    std::function<void(SiteSettings& row, std::string& served)> change;
    // The gxqm column is absent only while the tool reads the row, so the client meets a database
    // without it.
    bool dropSignatureColumn;
    // What isUpdateOffered answers for an installed V1.0.
    bool offered;
    bool downloaded;                    // the server was asked for the package
    std::vector<std::string> messages;  // the boxes the window would show
    // Whether the package ends at savePath; no case may leave the ".temp" file behind.
    bool renamed;
  };

  SiteSettings signedRow() {
    SiteSettings row;
    row.latestVersion = "V1.1";
    row.updateFileName = "new";
    // signInto fills updateSignature, which resign below copies out of its own signed copy.
    signInto(row, package_, demoPrivateKeyPath());
    return row;
  }

  // The public key of a key pair made for the test; its private half signs.
  std::string freshKey(const std::string& privatePath) {
    std::string error;
    const std::optional<std::string> publicKey = admin::generateKey(privatePath, error);
    EXPECT_TRUE(publicKey.has_value()) << error;
    // On a failed generation the key is empty and the EXPECT above has already failed the test.
    return publicKey.value_or("");
  }

  void check(const Case& c) {
    SCOPED_TRACE(c.what);
    SiteSettings row = signedRow();
    std::string served = package_;
    // A null change keeps the signed row and package_ as they are.
    if (c.change) c.change(row, served);
    // One settings row, no entries and no banners; loading replaces whatever the previous case
    // left.
    ASSERT_TRUE(testdb::loadCatalog({{row}, {}, {}}));
    const std::unique_ptr<DbConnection> admin = testdb::connectAsAdmin();
    if (c.dropSignatureColumn) {
      ASSERT_TRUE(execute(admin.get(), "ALTER TABLE ht DROP COLUMN gxqm"));
    }
    const SiteSettings read = readThroughTool();
    if (c.dropSignatureColumn) {
      // Added back at once because every later loadCatalog inserts into gxqm.
      ASSERT_TRUE(execute(admin.get(), "ALTER TABLE ht ADD COLUMN gxqm VARCHAR(128) NULL"));
    }

    // The same terms decide the offer and guard the download, so trust and download cannot
    // disagree.
    const PackageTerms terms = packageTermsOf(publishedUpdateOf(read), c.builtInKey);
    EXPECT_EQ(isUpdateOffered("V1.0", read.latestVersion, terms.trust), c.offered);

    UpdateFileServer server(served);
    TemporaryFolder folder;
    const UpdateRequest request{server.url(), folder.path("new.zip"), terms};
    DownloadState state;
    const UpdateOutcome outcome = runUpdateDownload(request, state);
    // The server records a Range header for each package request; none means the job refused
    // before asking.
    EXPECT_EQ(!server.rangeHeaders().empty(), c.downloaded);
    std::vector<std::string> messages;
    // An empty message becomes an empty list, so a case expecting no box writes {}.
    if (!outcome.message.empty()) messages.push_back(outcome.message);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(fileExists(request.savePath), c.renamed);
    if (c.renamed) {
      EXPECT_EQ(readWholeFile(request.savePath), package_);
    }
    EXPECT_FALSE(fileExists(request.savePath + ".temp"));
  }

  // 200'000 bytes, so the flipped byte at 123'456 lies inside the package.
  const std::string package_ = makeUpdateFile(200'000);
  TemporaryFolder keys_;
};

TEST_F(SignedUpdate, OnlyAVerifiedNewerReleaseIsOfferedAndOnlyItsExactPackageIsKept) {
  const std::string demoKey = build::updatePublicKey;
  ASSERT_FALSE(demoKey.empty()) << "the demo build has a key";
  const std::string otherPrivate = keys_.path("other.pem");
  const std::string otherKey = freshKey(otherPrivate);
  // Signs a copy of the row carrying `version` with `keyPath` and takes only its signature, so
  // every other field of the row stays as it was.
  const auto resign = [](SiteSettings& row, const std::string& version, const std::string& keyPath) {
    SiteSettings old = row;
    old.latestVersion = version;
    signInto(old, makeUpdateFile(200'000), keyPath);
    row.updateSignature = old.updateSignature;
  };
  const std::vector<Case> cases = {
      {"good", demoKey, nullptr, false, true, true, {kComplete}, true},
      {"one flipped byte in the package",
       demoKey,
       [](SiteSettings&, std::string& served) { served[123'456] ^= 0x01; },
       false,
       true,
       true,
       {kFailed},
       false},
      {"signed with another key",
       demoKey,
       [&](SiteSettings& row, std::string&) { resign(row, row.latestVersion, otherPrivate); },
       false,
       false,
       false,
       {},
       false},
      {"the other key built in, signed with it",
       otherKey,
       [&](SiteSettings& row, std::string&) { resign(row, row.latestVersion, otherPrivate); },
       false,
       true,
       true,
       {kComplete},
       true},
      {"wrong size",
       demoKey,
       [](SiteSettings& row, std::string&) { row.updateSize = "200001"; },
       false,
       false,
       false,
       {},
       false},
      {"wrong version",
       demoKey,
       [](SiteSettings& row, std::string&) { row.latestVersion = "V1.2"; },
       false,
       false,
       false,
       {},
       false},
      {"an old version's signature beside the new version",
       demoKey,
       [&](SiteSettings& row, std::string&) { resign(row, "V0.9", demoPrivateKeyPath()); },
       false,
       false,
       false,
       {},
       false},
      {"an old release replayed whole: verifies, not offered",
       demoKey,
       [](SiteSettings& row, std::string&) {
         // The whole row is signed for V0.9: the signature verifies, so the download completes,
         // but V0.9 is older than the installed V1.0 and is not offered.
         row.latestVersion = "V0.9";
         signInto(row, makeUpdateFile(200'000), demoPrivateKeyPath());
       },
       false,
       false,
       true,
       {kComplete},
       true},
      {"no signature column, key built in", demoKey, nullptr, true, false, false, {}, false},
      {"no signature column, no key built in", "", nullptr, true, true, true, {kComplete}, true},
      {"no key built in, digest differs",
       "",
       [](SiteSettings&, std::string& served) { served[10] ^= 0x01; },
       false,
       true,
       true,
       {kFailed},
       false},
  };
  // Run one after another; each case reloads the catalog and the column, so order does not matter.
  for (const Case& c : cases) check(c);
}

}  // namespace
}  // namespace qimubox::testing
