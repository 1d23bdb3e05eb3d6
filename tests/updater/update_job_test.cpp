/*
 * Runs runUpdateDownload against servers inside the test process and checks three things after
 * each job: the outcome, what lies at the save path and at its ".temp" sibling, and the Range
 * headers the server saw. The fixture serves a 300000-byte file from UpdateFileServer into a
 * private folder. Tests vary the server's fault, leave temporary files of the same or another
 * package, publish or sign digests, or stop the job from another thread. CannedReplyServer and the
 * local EndlessServer send bodies that a normal server would not.
 */
#include "updater/update_job.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <ostream>
#include <thread>

#include "platform/files.h"
#include "tests/support/local_http_server.h"
#include "tests/updater/test_files.h"
#include "tests/updater/update_file_server.h"
#include "updater/package_check.h"

namespace qimubox {

// gtest finds this PrintTo by argument-dependent lookup, so a failed EXPECT_EQ on outcomes shows
// both the kind and the message.
void PrintTo(const UpdateOutcome& outcome, std::ostream* out) {
  *out << "{kind " << static_cast<int>(outcome.kind) << ", \"" << outcome.message << "\"}";
}

namespace {

using testing::ServerFault;
using Kind = UpdateOutcome::Kind;

const std::string kComplete = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";                            // 下载完成
const std::string kFailed = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";                              // 下载失败
const std::string kReadFailed = "\xB6\xC1\xCD\xF8\xD2\xB3\xCE\xC4\xBC\xFE\xB3\xF6\xB4\xED";  // 读网页文件出错
const std::string kUrlFailed =
    "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA"
    "URL";                                                                                           // 不能打开URL
const std::string kFileFailed = "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xB1\xBE\xB5\xD8\xCE\xC4\xBC\xFE";  // 不能打开本地文件
// The file name follows this text in the message, as the case expecting kFileExists + "new.zip"
// shows.
const std::string kFileExists =  // 文件已存在,无法下载\r\n文件名：
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA,\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\r\n\xCE\xC4\xBC\xFE\xC3\xFB\xA3\xBA";

// In these expected outcomes, NothingToDo and Stopped both carry an empty message.
const UpdateOutcome kCompleted{Kind::Completed, kComplete};
const UpdateOutcome kNotThePackage{Kind::Failed, kFailed};
const UpdateOutcome kNothingToDo{Kind::NothingToDo, ""};
const UpdateOutcome kStopped{Kind::Stopped, ""};
UpdateOutcome transferFailed(const std::string& text) { return {Kind::TransferFailed, text}; }

class UpdateJobTest : public ::testing::Test {
 protected:
  // Each call uses the fixture's request_ and state_, and state_ keeps its counters between calls
  // unless it is reset.
  UpdateOutcome run() { return runUpdateDownload(request_, state_); }
  // fileSha256 takes a path, so the bytes go through a probe file in the folder.
  std::string digestOf(const std::string& bytes) const {
    const std::string probe = folder_.path("probe");
    testing::writeWholeFile(probe, bytes);
    return fileSha256(probe);
  }

  // Members are initialised in declaration order: server_ is built from file_, savePath_ needs
  // folder_, tempPath_ needs savePath_, and request_ takes server_.url(), so this order must stay.
  const std::string file_ = testing::makeUpdateFile(300'000);
  testing::UpdateFileServer server_{file_};
  testing::TemporaryFolder folder_;
  const std::string savePath_ = folder_.path("new.zip");
  const std::string tempPath_ = savePath_ + ".temp";
  UpdateRequest request_{server_.url(), savePath_, {}};
  DownloadState state_;
};

TEST(UpdateJobPaths, TemporaryPathAndFileName) {
  EXPECT_EQ(temporaryPathOf("D:\\a\\new.zip"), "D:\\a\\new.zip.temp");
  EXPECT_EQ(fileNameOf("D:\\a\\new.zip"), "new.zip");
  EXPECT_EQ(fileNameOf("/home/u/Desktop/new.zip"), "new.zip");
  EXPECT_EQ(fileNameOf("new.zip"), "new.zip");
  // 表 ends in the byte 5C, which is no separator inside the character.
  EXPECT_EQ(fileNameOf("D:\\\xB1\xED.zip"), "\xB1\xED.zip");
  // The literal is split after \x5C because the hex escape would otherwise swallow the "a" that
  // follows.
  EXPECT_EQ(fileNameOf("\xB1\x5C"
                       "a"),
            "\xB1\x5C"
            "a");
}

// One outcome per way a job can end, and what each leaves on disk.
TEST_F(UpdateJobTest, EachCaseEndsInItsOutcome) {
  const struct {
    const char* name;
    std::function<void()> prepare;
    UpdateOutcome outcome;
    bool asked;          // the server was asked for the file
    bool renamed;        // the package is under the save path
    bool temporaryKept;  // for the next start to continue
  } cases[] = {
      {"fresh download", nullptr, kCompleted, true, true, false},
      {"empty address", [&] { request_.address.clear(); }, kNothingToDo, false, false, false},
      {"address of spaces", [&] { request_.address = "  \xA1\xA1 "; }, kNothingToDo, false, false, false},
      {"save path of spaces", [&] { request_.savePath = " "; }, kNothingToDo, false, false, false},
      {"rejected package", [&] { request_.terms.trust = UpdateTrust::Rejected; }, kNothingToDo, false, false, false},
      {"old file that cannot be deleted",
       // A folder with content stands for a file the system refuses to delete.
       [&] { std::filesystem::create_directories(savePath_ + "/inside"); },
       {Kind::FileExists, kFileExists + "new.zip"},
       false,
       false,
       false},
      {"error status", [&] { server_.setFault(ServerFault::NotFound); }, transferFailed(kUrlFailed), true, false,
       false},
      {"refused", [&] { request_.address = testing::refusedUrl(); }, transferFailed(kUrlFailed), false, false, false},
      {"missing folder", [&] { request_.savePath = folder_.path("gone/new.zip"); }, transferFailed(kFileFailed), true,
       false, false},
      {"broken transfer", [&] { server_.setFault(ServerFault::DropMidBody, 100'000); }, transferFailed(kReadFailed),
       true, false, true},
      {"another digest published", [&] { request_.terms.sha256 = std::string(64, 'a'); }, kNotThePackage, true, false,
       false},
  };
  // All cases share one server, so each case resets the request, fault and files, and counts only
  // the requests made after askedBefore.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    request_ = {server_.url(), savePath_, {}};
    server_.setFault(ServerFault::None);
    // remove_all is used instead of deleteFile because one case leaves a folder at the save path.
    std::filesystem::remove_all(savePath_);
    deleteFile(tempPath_);
    const std::size_t askedBefore = server_.rangeHeaders().size();
    if (c.prepare) c.prepare();
    EXPECT_EQ(run(), c.outcome);
    EXPECT_EQ(server_.rangeHeaders().size() > askedBefore, c.asked);
    // is_regular_file keeps the folder from the cannot-be-deleted case from counting as a renamed
    // package.
    const bool renamed = std::filesystem::is_regular_file(std::filesystem::path(request_.savePath)) &&
                         testing::readWholeFile(request_.savePath) == file_;
    EXPECT_EQ(renamed, c.renamed);
    // The temporary path is derived from request_.savePath, which some cases change.
    EXPECT_EQ(fileExists(temporaryPathOf(request_.savePath)), c.temporaryKept);
  }
}

TEST_F(UpdateJobTest, FreshDownloadIsRenamedFromItsTemporaryFile) {
  EXPECT_EQ(run(), kCompleted);
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_FALSE(fileExists(tempPath_));
  // Even a fresh download sends a Range, starting at byte 0.
  EXPECT_EQ(server_.rangeHeaders(), std::vector<std::string>{"bytes=0-"});
}

TEST_F(UpdateJobTest, TemporaryFileLeftByAStopIsContinued) {
  // 5000 bytes of the right file are already there, so the job asks from 5000 and resumeOffset
  // reports it.
  testing::writeWholeFile(tempPath_, file_.substr(0, 5000));
  EXPECT_EQ(run(), kCompleted);
  EXPECT_EQ(server_.rangeHeaders(), std::vector<std::string>{"bytes=5000-"});
  EXPECT_EQ(state_.resumeOffset.load(), 5000);
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
}

TEST_F(UpdateJobTest, SecondStartDeletesTheCompletedFileAndDownloadsFromZero) {
  EXPECT_EQ(run(), kCompleted);
  EXPECT_EQ(run(), kCompleted);
  // The second start does not resume: both requests begin at byte 0.
  EXPECT_EQ(server_.rangeHeaders(), (std::vector<std::string>{"bytes=0-", "bytes=0-"}));
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
}

TEST_F(UpdateJobTest, BrokenTransferKeepsItsTemporaryFileAndRenamesNothing) {
  server_.setFault(ServerFault::DropMidBody, 100'000);
  EXPECT_EQ(run(), transferFailed(kReadFailed));
  EXPECT_FALSE(fileExists(savePath_));
  // Exactly 100000 bytes are kept, because the server clips its pieces at the fault point.
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_.substr(0, 100'000));

  server_.setFault(ServerFault::None);
  EXPECT_EQ(run(), kCompleted);
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=100000-");
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
}

// Two archives of the same size with different contents, and a third of another size.
struct Packages {
  // Stored entries keep app.exe's bytes as they are, so oldOne and newOne come out the same size
  // with different contents, as the assertion below requires.
  const std::string oldOne = testing::makeZipArchive({{"app.exe", testing::makeUpdateFile(200'000)}}, true);
  const std::string newOne =
      testing::makeZipArchive({{"app.exe", testing::makeUpdateFile(200'000).replace(50'000, 5, "v1.1!")}}, true);
  const std::string larger =
      testing::makeZipArchive({{"app.exe", testing::makeUpdateFile(260'000).replace(50'000, 5, "v1.2!")}}, true);
};

// The range that asks for the last 64 KiB of a complete temporary file.
std::string tailRange(const std::string& file) { return "bytes=" + std::to_string(file.size() - 65536) + "-"; }

TEST_F(UpdateJobTest, ATemporaryFileOfAnotherPackageNeverBecomesTheUpdate) {
  const Packages packages;
  ASSERT_EQ(packages.oldOne.size(), packages.newOne.size());
  // In every case, the expected ranges show the job first asking to continue from the leftover and
  // then restarting from byte 0. With a complete stale file, the server answers the request at its
  // size with 416, and the job asks for the last 64 KiB before the restart.
  const struct {
    const char* name;
    std::string temporary;  // left from the old package
    std::string served;
    bool publishDigest;
    std::vector<std::string> ranges;
  } cases[] = {
      {"resume at the same size",
       packages.oldOne.substr(0, 120'000),
       packages.newOne,
       false,
       {"bytes=120000-", "bytes=0-"}},
      {"resume at another size",
       packages.oldOne.substr(0, 120'000),
       packages.larger,
       false,
       {"bytes=120000-", "bytes=0-"}},
      {"stale complete file, digest published",
       packages.oldOne,
       packages.newOne,
       true,
       {"bytes=" + std::to_string(packages.oldOne.size()) + "-", tailRange(packages.oldOne), "bytes=0-"}},
      {"stale complete file, no digest",
       packages.oldOne,
       packages.newOne,
       false,
       {"bytes=" + std::to_string(packages.oldOne.size()) + "-", tailRange(packages.oldOne), "bytes=0-"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own server for its package, and request_ is pointed at it.
    testing::UpdateFileServer server(c.served);
    request_.address = server.url();
    // A published digest is the served package's own, so only the leftover bytes can make the file
    // differ from it.
    request_.terms.sha256 = c.publishDigest ? digestOf(c.served) : "";
    deleteFile(savePath_);
    testing::writeWholeFile(tempPath_, c.temporary);
    EXPECT_EQ(run(), kCompleted);
    EXPECT_EQ(server.rangeHeaders(), c.ranges);
    EXPECT_TRUE(testing::readWholeFile(savePath_) == c.served);
    EXPECT_FALSE(fileExists(tempPath_));
  }
}

TEST_F(UpdateJobTest, APublishedDigestMustMatch) {
  request_.terms.sha256 = digestOf(file_);
  EXPECT_EQ(run(), kCompleted);
  EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);

  // Another digest: downloaded twice from byte 0, then nothing is left.
  deleteFile(savePath_);
  request_.terms.sha256 = std::string(64, 'a');
  EXPECT_EQ(run(), kNotThePackage);
  // That is one request from the first run and two from byte 0 in the second.
  EXPECT_EQ(server_.rangeHeaders(), (std::vector<std::string>{"bytes=0-", "bytes=0-", "bytes=0-"}));
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_FALSE(fileExists(tempPath_));
}

TEST_F(UpdateJobTest, ABodyCutShortByTheCloseIsNeverTheUpdate) {
  const std::string package = testing::makeZipArchive({{"app.exe", testing::makeUpdateFile(100'000)}}, false);
  // HTTP/1.0 without a length: the close ends the body, here half-way.
  testing::CannedReplyServer server([&](const std::string&) {
    // This sends half the archive with no length; the expected two requests show the job asking a
    // second time.
    return "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\n" + package.substr(0, package.size() / 2);
  });
  request_.address = server.url();
  EXPECT_EQ(run(), kNotThePackage);
  EXPECT_EQ(server.requests(), 2u);
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_FALSE(fileExists(tempPath_));
}

TEST_F(UpdateJobTest, AFailedRenameKeepsTheCompleteFileForTheNextStart) {
  // Something takes the save path while the file downloads.
  server_.setRequestHook([&] { std::filesystem::create_directories(savePath_ + "/taken"); });
  // The hook puts a folder at the save path while the request is served, so the rename fails after
  // the download and the complete file stays under the temporary path.
  EXPECT_EQ(run(), kNotThePackage);
  EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);

  server_.setRequestHook({});
  std::filesystem::remove_all(savePath_);
  EXPECT_EQ(run(), kCompleted);
  // The server calls it complete, and its end is the server's.
  const std::vector<std::string> ranges = server_.rangeHeaders();
  ASSERT_GE(ranges.size(), 2u);
  // 300000 is the file's size, so the server answers this request with 416.
  EXPECT_EQ(ranges[ranges.size() - 2], "bytes=300000-");
  // For the 300000-byte file this is "bytes=234464-", the last 65536 bytes.
  EXPECT_EQ(ranges.back(), tailRange(file_));
  EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);
}

// A stop as the last byte arrives: either the file had its name before the
// stop returned and the job says it completed, or it never gets the name.
TEST_F(UpdateJobTest, AStopAsTheTransferEndsNeverRenamesAfterItReturns) {
  // Each round races a stop against the end of the transfer, 20 times over to vary the timing.
  const auto size = static_cast<std::int64_t>(file_.size());
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    deleteFile(savePath_);
    deleteFile(tempPath_);
    // The stopper watches downloadedBytes, so the state from the last round is reset first.
    state_.reset();
    std::stop_source stop;
    std::atomic<bool> ended{false};
    bool namedWhenStopped = false;
    // The stopper waits for the last byte, or for the job to end without it, then stops the job
    // and looks at the save path.
    std::thread stopper([&] {
      while (state_.downloadedBytes.load() < size && !ended.load()) std::this_thread::yield();
      stop.request_stop();
      namedWhenStopped = fileExists(savePath_);
    });
    const UpdateOutcome outcome = runUpdateDownload(request_, state_, stop.get_token());
    ended = true;
    stopper.join();
    // The name seen right after the stop must be the final state, and the outcome must agree with
    // it.
    EXPECT_EQ(fileExists(savePath_), namedWhenStopped);
    EXPECT_EQ(outcome, namedWhenStopped ? kCompleted : kStopped);
    if (outcome == kStopped) {
      // A stopped job keeps the whole body under the temporary path.
      EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);
    }
  }
}

TEST_F(UpdateJobTest, AJobStoppedBeforeItBeginsAsksForNothing) {
  std::stop_source stop;
  stop.request_stop();
  EXPECT_EQ(runUpdateDownload(request_, state_, stop.get_token()), kStopped);
  // With a token already stopped, no request reaches the server.
  EXPECT_TRUE(server_.rangeHeaders().empty());
}

// A server that answers with `status` (and a Content-Range when given), then
// sends `prefix` and after it junk without end in a chunked body for as long
// as the client reads, up to kEndlessCap bytes so that a client without a
// bound still ends.
class EndlessServer {
 public:
  static constexpr std::size_t kEndlessCap = 32 * 1024 * 1024;

  EndlessServer(std::string prefix, int status, std::string contentRange)
      : prefix_(std::move(prefix)), status_(status), contentRange_(std::move(contentRange)) {
    server_.routes().Get("/update.zip", [this](const httplib::Request& request, httplib::Response& response) {
      // The answer is this server's own, whatever the range asked for.
      const_cast<httplib::Request&>(request).ranges.clear();
      response.status = status_;
      if (!contentRange_.empty()) response.set_header("Content-Range", contentRange_);
      // offset counts the bytes already sent. A 300000-byte prefix goes out as four 65536-byte
      // pieces and one of 37856, followed by filler pieces until kEndlessCap.
      response.set_chunked_content_provider("application/zip", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= kEndlessCap) {
          sink.done();
          return true;
        }
        constexpr std::size_t kPiece = 64 * 1024;
        const std::string piece =
            offset < prefix_.size() ? prefix_.substr(offset, kPiece) : std::string(kPiece, '\x5A');
        if (!sink.write(piece.data(), piece.size())) return false;
        // sent_ counts only the pieces the sink accepted.
        sent_ += piece.size();
        return true;
      });
    });
    server_.start();
  }
  EndlessServer(const EndlessServer&) = delete;
  EndlessServer& operator=(const EndlessServer&) = delete;

  std::string url() const { return server_.url("/update.zip"); }
  std::size_t bytesSent() const { return sent_; }

 private:
  const std::string prefix_;
  const int status_;
  const std::string contentRange_;
  std::atomic<std::size_t> sent_{0};
  // It is declared last, so it is destroyed first, before the fields its handler reads.
  testing::LocalHttpServer server_;
};

// wholeRange(300000) is "bytes 0-299999/300000".
std::string wholeRange(std::int64_t size) { return "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size); }

// A body that does not end: the file never grows past the signed size, or
// without a key past the length the server announced, and a size the disk
// cannot hold fails before a byte is written.
TEST_F(UpdateJobTest, AnEndlessBodyStopsAtTheKnownSize) {
  const auto size = static_cast<std::int64_t>(file_.size());
  // That is 2^49 bytes, or 512 TiB.
  const std::int64_t beyondAnyDisk = std::int64_t{1} << 49;
  const PackageTerms signedTerms{UpdateTrust::Signed, digestOf(file_), size};
  const struct {
    const char* name;
    std::string prefix;  // what the endless body begins with
    int status;
    std::string contentRange;
    PackageTerms terms;
    UpdateOutcome outcome;
    bool renamed;
  } cases[] = {
      {"signed: the package, then junk", file_, 200, "", signedTerms, kCompleted, true},
      {"signed: junk from the start", std::string(), 200, "", signedTerms, kNotThePackage, false},
      {"no key: a part announcing the whole length", file_, 206, wholeRange(size), {}, kCompleted, true},
      {"signed: larger than any disk", file_, 200, "",
       PackageTerms{UpdateTrust::Signed, digestOf(file_), beyondAnyDisk}, transferFailed(kFailed), false},
      {"no key: announced larger than any disk",
       file_,
       206,
       wholeRange(beyondAnyDisk),
       {},
       transferFailed(kFailed),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessServer server(c.prefix, c.status, c.contentRange);
    request_.address = server.url();
    request_.terms = c.terms;
    deleteFile(savePath_);
    state_.reset();
    EXPECT_EQ(run(), c.outcome);
    // In every case the job, not the cap, ends the body.
    EXPECT_LT(server.bytesSent(), EndlessServer::kEndlessCap);
    EXPECT_LE(state_.downloadedBytes.load(), size);  // never a byte past the package
    EXPECT_EQ(fileExists(savePath_), c.renamed);
    if (c.renamed) {
      EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);
    }
    // No case leaves a temporary file.
    EXPECT_FALSE(fileExists(tempPath_));
  }
}

TEST_F(UpdateJobTest, ASignedDownloadThatBreaksOffKeepsItsTemporaryFileAndResumes) {
  request_.terms = {UpdateTrust::Signed, digestOf(file_), static_cast<std::int64_t>(file_.size())};
  server_.setFault(ServerFault::DropMidBody, 100'000);
  EXPECT_EQ(run(), transferFailed(kReadFailed));
  // The kept file only has to be non-empty, but the resume must then start at exactly its size.
  const std::int64_t kept = fileSize(tempPath_);
  EXPECT_GT(kept, 0);
  EXPECT_FALSE(fileExists(savePath_));

  server_.setFault(ServerFault::None);
  EXPECT_EQ(run(), kCompleted);
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);
}

}  // namespace
}  // namespace qimubox
