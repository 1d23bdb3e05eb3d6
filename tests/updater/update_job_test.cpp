#include "updater/update_job.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/files.h"
#include "platform/message_box.h"
#include "tests/support/scripted_seams.h"
#include "tests/updater/plain_controls.h"
#include "tests/updater/test_files.h"
#include "tests/updater/update_file_server.h"
#include "updater/package_check.h"

namespace qimubox {
namespace {

using testing::ServerFault;

const std::string kComplete = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";                            // 下载完成
const std::string kFailed = "\xCF\xC2\xD4\xD8\xCA\xA7\xB0\xDC";                              // 下载失败
const std::string kReadFailed = "\xB6\xC1\xCD\xF8\xD2\xB3\xCE\xC4\xBC\xFE\xB3\xF6\xB4\xED";  // 读网页文件出错
const std::string kUrlFailed =
    "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA"
    "URL";                                                                                           // 不能打开URL
const std::string kFileFailed = "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA\xB1\xBE\xB5\xD8\xCE\xC4\xBC\xFE";  // 不能打开本地文件
const std::string kFileExists =  // 文件已存在,无法下载\r\n文件名：
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA,\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\r\n\xCE\xC4\xBC\xFE\xC3\xFB\xA3\xBA";

class UpdateJobTest : public ::testing::Test {
 protected:
  UpdateJobTest() {
    controls_.address = server_.url();
    controls_.path = savePath_;
  }

  void run() { runUpdateDownload(controls_, state_); }
  std::string digestOf(const std::string& bytes) const {
    const std::string probe = folder_.path("probe");
    testing::writeWholeFile(probe, bytes);
    return fileSha256(probe);
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> texts;
    for (const MessageBoxRequest& box : boxes_.shown()) texts.push_back(box.text);
    return texts;
  }

  const std::string file_ = testing::makeUpdateFile(300'000);
  testing::UpdateFileServer server_{file_};
  testing::TemporaryFolder folder_;
  const std::string savePath_ = folder_.path("new.zip");
  const std::string tempPath_ = savePath_ + ".temp";
  testing::ScriptedMessageBoxes boxes_;
  testing::PlainControls controls_;
  DownloadState state_;
};

TEST(UpdateJobPaths, TemporaryPathAndFileName) {
  EXPECT_EQ(temporaryPathOf("D:\\a\\new.zip"), "D:\\a\\new.zip.temp");
  EXPECT_EQ(fileNameOf("D:\\a\\new.zip"), "new.zip");
  EXPECT_EQ(fileNameOf("/home/u/Desktop/new.zip"), "new.zip");
  EXPECT_EQ(fileNameOf("new.zip"), "new.zip");
  // 表 ends in the byte 5C, which is no separator inside the character.
  EXPECT_EQ(fileNameOf("D:\\\xB1\xED.zip"), "\xB1\xED.zip");
  EXPECT_EQ(fileNameOf("\xB1\x5C"
                       "a"),
            "\xB1\x5C"
            "a");
}

TEST_F(UpdateJobTest, FreshDownloadIsRenamedAndReportedComplete) {
  run();
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_FALSE(fileExists(tempPath_));
  EXPECT_EQ(server_.rangeHeaders(), std::vector<std::string>{"bytes=0-"});
  ASSERT_EQ(messages(), std::vector<std::string>{kComplete});
  EXPECT_EQ(boxes_.shown()[0].owner, controls_.splash);
  EXPECT_EQ(boxes_.shown()[0].title, kDefaultMessageTitle);
  EXPECT_EQ(controls_.idleButtonsSet, 1);
}

TEST_F(UpdateJobTest, TemporaryFileLeftByAStopIsContinued) {
  testing::writeWholeFile(tempPath_, file_.substr(0, 5000));
  run();
  EXPECT_EQ(server_.rangeHeaders(), std::vector<std::string>{"bytes=5000-"});
  EXPECT_EQ(state_.resumeOffset.load(), 5000);
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_EQ(messages(), std::vector<std::string>{kComplete});
}

TEST_F(UpdateJobTest, SecondStartDeletesTheCompletedFileAndDownloadsFromZero) {
  run();
  run();
  EXPECT_EQ(server_.rangeHeaders(), (std::vector<std::string>{"bytes=0-", "bytes=0-"}));
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_EQ(messages(), (std::vector<std::string>{kComplete, kComplete}));
}

TEST_F(UpdateJobTest, BrokenTransferKeepsItsTemporaryFileAndRenamesNothing) {
  server_.setFault(ServerFault::DropMidBody, 100'000);
  run();
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_.substr(0, 100'000));
  EXPECT_EQ(messages(), std::vector<std::string>{kReadFailed});
  EXPECT_EQ(controls_.idleButtonsSet, 1);

  server_.setFault(ServerFault::None);
  run();
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=100000-");
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_EQ(messages().back(), kComplete);
}

TEST_F(UpdateJobTest, FailuresShowTheirMessageAndLeaveNoNewFile) {
  struct Case {
    const char* name;
    std::string address;
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {"error status", server_.missingUrl(), savePath_, kUrlFailed},
      {"refused", testing::refusedUrl(), savePath_, kUrlFailed},
      {"missing folder", server_.url(), folder_.path("gone/new.zip"), kFileFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    controls_.address = c.address;
    controls_.path = c.path;
    const std::size_t before = boxes_.count();
    run();
    ASSERT_EQ(boxes_.count(), before + 1);
    EXPECT_EQ(messages().back(), c.message);
    EXPECT_FALSE(fileExists(c.path));
    EXPECT_FALSE(fileExists(c.path + ".temp"));
  }
}

TEST_F(UpdateJobTest, OldFileThatCannotBeDeletedStopsTheJob) {
  // A folder with content stands for a file the system refuses to delete.
  std::filesystem::create_directories(savePath_ + "/inside");
  run();
  EXPECT_EQ(messages(), std::vector<std::string>{kFileExists + "new.zip"});
  EXPECT_TRUE(server_.rangeHeaders().empty());
  EXPECT_EQ(controls_.idleButtonsSet, 1);
}

TEST_F(UpdateJobTest, EmptyAddressOrPathShowsNothing) {
  const std::pair<std::string, std::string> cases[] = {
      {"", savePath_}, {"   ", savePath_}, {"\xA1\xA1 ", savePath_}, {server_.url(), ""}, {server_.url(), " "}};
  for (const auto& [address, path] : cases) {
    controls_.address = address;
    controls_.path = path;
    run();
  }
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_EQ(controls_.idleButtonsSet, 5);
  EXPECT_TRUE(server_.rangeHeaders().empty());
}

TEST_F(UpdateJobTest, FullProgressBarStopsTheTimer) {
  controls_.barPosition = 100;
  run();
  EXPECT_TRUE(controls_.timerStopped);
  controls_.barPosition = 99;
  controls_.timerStopped = false;
  run();
  EXPECT_FALSE(controls_.timerStopped);
}

// Two archives of the same size with different contents, and a third of another size.
struct Packages {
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
    testing::UpdateFileServer server(c.served);
    controls_.address = server.url();
    controls_.terms.sha256 = c.publishDigest ? digestOf(c.served) : "";
    deleteFile(savePath_);
    testing::writeWholeFile(tempPath_, c.temporary);
    const std::size_t before = boxes_.count();
    run();
    EXPECT_EQ(server.rangeHeaders(), c.ranges);
    EXPECT_TRUE(testing::readWholeFile(savePath_) == c.served);
    EXPECT_FALSE(fileExists(tempPath_));
    ASSERT_EQ(boxes_.count(), before + 1);
    EXPECT_EQ(messages().back(), kComplete);
  }
}

TEST_F(UpdateJobTest, APublishedDigestMustMatch) {
  controls_.terms.sha256 = digestOf(file_);
  run();
  EXPECT_EQ(messages(), std::vector<std::string>{kComplete});
  EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);

  // Another digest: downloaded twice from byte 0, then nothing is left.
  deleteFile(savePath_);
  controls_.terms.sha256 = std::string(64, 'a');
  run();
  EXPECT_EQ(server_.rangeHeaders(), (std::vector<std::string>{"bytes=0-", "bytes=0-", "bytes=0-"}));
  EXPECT_EQ(messages().back(), kFailed);
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_FALSE(fileExists(tempPath_));
  EXPECT_EQ(controls_.idleButtonsSet, 2);
}

TEST_F(UpdateJobTest, ABodyCutShortByTheCloseIsNeverTheUpdate) {
  const std::string package = testing::makeZipArchive({{"app.exe", testing::makeUpdateFile(100'000)}}, false);
  // HTTP/1.0 without a length: the close ends the body, here half-way.
  testing::CannedReplyServer server([&](const std::string&) {
    return "HTTP/1.0 200 OK\r\nContent-Type: application/zip\r\n\r\n" + package.substr(0, package.size() / 2);
  });
  controls_.address = server.url();
  run();
  EXPECT_EQ(server.requests(), 2u);
  EXPECT_EQ(messages(), std::vector<std::string>{kFailed});
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_FALSE(fileExists(tempPath_));
}

TEST_F(UpdateJobTest, AFailedRenameKeepsTheCompleteFileForTheNextStart) {
  // Something takes the save path while the file downloads.
  server_.setRequestHook([&] { std::filesystem::create_directories(savePath_ + "/taken"); });
  run();
  EXPECT_EQ(messages(), std::vector<std::string>{kFailed});
  EXPECT_EQ(controls_.idleButtonsSet, 1);
  EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);

  server_.setRequestHook({});
  std::filesystem::remove_all(savePath_);
  run();
  // The server calls it complete, and its end is the server's.
  const std::vector<std::string> ranges = server_.rangeHeaders();
  ASSERT_GE(ranges.size(), 2u);
  EXPECT_EQ(ranges[ranges.size() - 2], "bytes=300000-");
  EXPECT_EQ(ranges.back(), tailRange(file_));
  EXPECT_EQ(messages().back(), kComplete);
  EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);
}

TEST_F(UpdateJobTest, AStopAsTheTransferEndsRenamesAndShowsNothing) {
  std::stop_source stop;
  controls_.onProgressRead = [&] { stop.request_stop(); };
  runUpdateDownload(controls_, state_, stop.get_token());
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_EQ(controls_.idleButtonsSet, 0);
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);
}

TEST_F(UpdateJobTest, StoppedJobDoesNothing) {
  std::stop_source stop;
  stop.request_stop();
  runUpdateDownload(controls_, state_, stop.get_token());
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_EQ(controls_.idleButtonsSet, 0);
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
    server_.Get("/update.zip", [this](const httplib::Request& request, httplib::Response& response) {
      // The answer is this server's own, whatever the range asked for.
      const_cast<httplib::Request&>(request).ranges.clear();
      response.status = status_;
      if (!contentRange_.empty()) response.set_header("Content-Range", contentRange_);
      response.set_chunked_content_provider("application/zip", [this](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= kEndlessCap) {
          sink.done();
          return true;
        }
        constexpr std::size_t kPiece = 64 * 1024;
        const std::string piece =
            offset < prefix_.size() ? prefix_.substr(offset, kPiece) : std::string(kPiece, '\x5A');
        if (!sink.write(piece.data(), piece.size())) return false;
        sent_ += piece.size();
        return true;
      });
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~EndlessServer() {
    server_.stop();
    thread_.join();
  }
  EndlessServer(const EndlessServer&) = delete;
  EndlessServer& operator=(const EndlessServer&) = delete;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/update.zip"; }
  std::size_t bytesSent() const { return sent_; }

 private:
  const std::string prefix_;
  const int status_;
  const std::string contentRange_;
  std::atomic<std::size_t> sent_{0};
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
};

std::string wholeRange(std::int64_t size) { return "bytes 0-" + std::to_string(size - 1) + "/" + std::to_string(size); }

// A body that does not end: the file never grows past the signed size, or
// without a key past the length the server announced, and a size the disk
// cannot hold fails before a byte is written.
TEST_F(UpdateJobTest, AnEndlessBodyStopsAtTheKnownSize) {
  const auto size = static_cast<std::int64_t>(file_.size());
  const std::int64_t beyondAnyDisk = std::int64_t{1} << 49;
  const PackageTerms signedTerms{UpdateTrust::Signed, digestOf(file_), size};
  const struct {
    const char* name;
    std::string prefix;  // what the endless body begins with
    int status;
    std::string contentRange;
    PackageTerms terms;
    std::vector<std::string> messages;
    bool renamed;
  } cases[] = {
      {"signed: the package, then junk", file_, 200, "", signedTerms, {kComplete}, true},
      {"signed: junk from the start", std::string(), 200, "", signedTerms, {kFailed}, false},
      {"no key: a part announcing the whole length", file_, 206, wholeRange(size), {}, {kComplete}, true},
      {"signed: larger than any disk",
       file_,
       200,
       "",
       PackageTerms{UpdateTrust::Signed, digestOf(file_), beyondAnyDisk},
       {kFailed},
       false},
      {"no key: announced larger than any disk", file_, 206, wholeRange(beyondAnyDisk), {}, {kFailed}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EndlessServer server(c.prefix, c.status, c.contentRange);
    controls_.address = server.url();
    controls_.terms = c.terms;
    deleteFile(savePath_);
    state_.reset();
    const std::size_t before = boxes_.count();
    run();
    EXPECT_LT(server.bytesSent(), EndlessServer::kEndlessCap);
    EXPECT_LE(state_.downloadedBytes.load(), size);  // never a byte past the package
    ASSERT_EQ(boxes_.count(), before + c.messages.size());
    const std::vector<std::string> shown = messages();
    EXPECT_EQ(std::vector<std::string>(shown.begin() + static_cast<std::ptrdiff_t>(before), shown.end()), c.messages);
    EXPECT_EQ(fileExists(savePath_), c.renamed);
    if (c.renamed) {
      EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);
    }
    EXPECT_FALSE(fileExists(tempPath_));
  }
}

TEST_F(UpdateJobTest, ASignedDownloadThatBreaksOffKeepsItsTemporaryFileAndResumes) {
  controls_.terms = {UpdateTrust::Signed, digestOf(file_), static_cast<std::int64_t>(file_.size())};
  server_.setFault(ServerFault::DropMidBody, 100'000);
  run();
  EXPECT_EQ(messages(), std::vector<std::string>{kReadFailed});
  const std::int64_t kept = fileSize(tempPath_);
  EXPECT_GT(kept, 0);
  EXPECT_FALSE(fileExists(savePath_));

  server_.setFault(ServerFault::None);
  run();
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=" + std::to_string(kept) + "-");
  EXPECT_EQ(messages().back(), kComplete);
  EXPECT_TRUE(testing::readWholeFile(savePath_) == file_);
}

TEST_F(UpdateJobTest, ARejectedPackageIsNotDownloaded) {
  controls_.terms = {UpdateTrust::Rejected, {}, std::nullopt};
  run();
  EXPECT_TRUE(server_.rangeHeaders().empty());
  EXPECT_TRUE(messages().empty());
  EXPECT_EQ(controls_.idleButtonsSet, 1);
}

}  // namespace
}  // namespace qimubox
