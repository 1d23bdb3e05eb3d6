/*
 * Tests the package checks. publishedSha256 normalises a published digest, fileSha256 hashes a
 * file, and checkPackage returns Whole, Damaged or Stopped. When a digest is given, it alone
 * decides. When the digest is empty, data in zip form must read back intact, while other data
 * passes. The fixture writes each case to one temporary path and reuses a two-entry archive.
 */
#include "updater/package_check.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/files.h"
#include "qimubox/build_values.h"
#include "tests/updater/test_files.h"
#include "tests/updater/thread_refusal.h"
#include "tests/updater/update_file_server.h"
#include "updater/update_signature.h"

namespace qimubox {
namespace {

// SHA-256 of "abc" and of nothing (FIPS 180-2 test vectors).
const std::string kAbcDigest = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";
const std::string kEmptyDigest = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";

class PackageCheckTest : public ::testing::Test {
 protected:
  // Every call overwrites the same file, replacing the test's earlier write.
  std::string write(const std::string& bytes) {
    testing::writeWholeFile(path_, bytes);
    return path_;
  }

  testing::TemporaryFolder folder_;
  const std::string path_ = folder_.path("new.zip.temp");
  const std::string archive_ = testing::makeZipArchive(
      {{"readme.txt", std::string(5000, 'r')}, {"bin/app.exe", testing::makeUpdateFile(300'000)}});
};

// Surrounding spaces are trimmed and upper case is lowered. Anything that is not exactly 64 hex
// digits, including a digest split by an inner space, gives an empty string.
TEST(PublishedSha256, OnlySixtyFourHexDigitsArePublished) {
  EXPECT_EQ(publishedSha256(kAbcDigest), kAbcDigest);
  EXPECT_EQ(publishedSha256("  BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD "), kAbcDigest);
  for (const std::string& text : {std::string(), std::string("   "), kAbcDigest.substr(1), kAbcDigest + "0",
                                  "g" + kAbcDigest.substr(1), kAbcDigest.substr(0, 32) + " " + kAbcDigest.substr(33)}) {
    EXPECT_EQ(publishedSha256(text), "") << text;
  }
}

TEST_F(PackageCheckTest, FileSha256IsTheStandardDigest) {
  EXPECT_EQ(fileSha256(write("abc")), kAbcDigest);
  EXPECT_EQ(fileSha256(write("")), kEmptyDigest);
  EXPECT_EQ(fileSha256(folder_.path("missing")), "");
}

TEST_F(PackageCheckTest, APublishedDigestDecidesForAnyFile) {
  EXPECT_EQ(checkPackage(write("abc"), kAbcDigest), PackageVerdict::Whole);
  EXPECT_EQ(checkPackage(write("abd"), kAbcDigest), PackageVerdict::Damaged);
  // Even an intact archive is not the package when its digest differs.
  EXPECT_EQ(checkPackage(write(archive_), kAbcDigest), PackageVerdict::Damaged);
  EXPECT_EQ(checkPackage(folder_.path("missing"), kAbcDigest), PackageVerdict::Damaged);
}

// With an empty digest, any change to the archive's bytes, length or end gives Damaged. Data not
// taken for an archive, plain or gzip, is Whole.
TEST_F(PackageCheckTest, WithoutADigestAnArchiveMustReadBackWhole) {
  std::string flipped = archive_;
  flipped[flipped.size() / 2] ^= 0x01;  // inside the second entry's data
  const struct {
    const char* name;
    std::string bytes;
    PackageVerdict verdict;
  } cases[] = {
      {"intact", archive_, PackageVerdict::Whole},
      {"one bit changed", flipped, PackageVerdict::Damaged},
      {"cut short", archive_.substr(0, archive_.size() - 100), PackageVerdict::Damaged},
      {"only its first half", archive_.substr(0, archive_.size() / 2), PackageVerdict::Damaged},
      {"bytes after its end", archive_ + "trailing", PackageVerdict::Damaged},
      {"not an archive", testing::makeUpdateFile(1000), PackageVerdict::Whole},
      {"gzip data", testing::compressed(archive_, true), PackageVerdict::Whole},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(checkPackage(write(c.bytes), ""), c.verdict) << c.name;
  }
}

// A stop requested before the call gives Stopped on both the archive path and the digest path.
TEST_F(PackageCheckTest, AStopEndsTheCheckUndecided) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(checkPackage(write(archive_), "", stop.get_token()), PackageVerdict::Stopped);
  EXPECT_EQ(checkPackage(write("abc"), kAbcDigest, stop.get_token()), PackageVerdict::Stopped);
}

// Where no reader thread can be started, the check must do that work itself and still tell the
// intact archive from the damaged one.
TEST_F(PackageCheckTest, AThreadTheSystemRefusesLeavesItsShareToTheCaller) {
#ifdef QIMUBOX_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer needs address space of its own for a thread";
#else
  std::string flipped = archive_;
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string intactPath = write(archive_);
  const std::string damagedPath = folder_.path("damaged.zip.temp");
  testing::writeWholeFile(damagedPath, flipped);
  // In a fresh process: the system keeps the stacks of ended threads for new
  // ones. Room for the reading buffers, none for a reader thread's stack.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PackageVerdict intact = PackageVerdict::Stopped;
        PackageVerdict damaged = PackageVerdict::Stopped;
        {
          const testing::NoRoomForThreads noRoom(4 * 1024 * 1024);
          intact = checkPackage(intactPath, "");
          damaged = checkPackage(damagedPath, "");
        }
        std::_Exit(intact == PackageVerdict::Whole && damaged == PackageVerdict::Damaged ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

// The demo row publishes the package's digest, its size and their signature
// by the demo key.
TEST(DemoCatalog, PublishesTheDigestSizeAndSignatureOfItsUpdatePackage) {
  const std::string source = QIMUBOX_SOURCE_DIR;
  const std::string catalog = testing::readWholeFile(source + "/site/demo/catalog.sql");
  const std::string package = source + "/site/www/update/qimubox-v1.1.zip";
  const std::string digest = fileSha256(package);
  ASSERT_EQ(digest.size(), 64u);
  // The digest must appear in the catalog as a quoted SQL value followed by a comma.
  EXPECT_NE(catalog.find("'" + digest + "',"), std::string::npos) << digest;
  EXPECT_EQ(checkPackage(package, digest), PackageVerdict::Whole);

  const std::string size = std::to_string(fileSize(package));
  // The quoted size is expected directly before the signature, which starts on the next line after
  // a two-space indent.
  const std::string sizeThenSignature = "'" + size + "',\n  '";
  const std::size_t signatureStart = catalog.find(sizeThenSignature);
  ASSERT_NE(signatureStart, std::string::npos) << size;
  const std::size_t from = signatureStart + sizeThenSignature.size();
  // The signature runs up to the next quote.
  const std::string signature = catalog.substr(from, catalog.find('\'', from) - from);
  const PublishedUpdate demo{"V1.0",
                             "\xC6\xDC\xC4\xBE\xB7\xBB\xC8\xED\xBC\xFE\xBA\xD0\xD7\xD3v1.1",  // 栖木坊软件盒子v1.1
                             size, digest, signature};
  // The row's fields, checked against the build's update public key, must be rated Signed.
  EXPECT_EQ(packageTermsOf(demo, build::updatePublicKey).trust, UpdateTrust::Signed);
}

}  // namespace
}  // namespace qimubox
