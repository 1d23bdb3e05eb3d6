/*
 * Tests resumableDownload against a local server that serves one generated 1,000,000-byte file and
 * can be told to misbehave, and against canned-reply servers for single responses. Each fixture
 * download stores its offset in the shared DownloadState, then resumes into one temporary path.
 * Tests check the returned code, the file's bytes, the state's counters and the Range headers the
 * server saw. Stalled transfers run through std::async and are ended by a stop token.
 */
#include "updater/resumable_download.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "platform/files.h"
#include "tests/updater/test_files.h"
#include "tests/updater/update_file_server.h"

namespace qimubox {
namespace {

using testing::ServerFault;
using testing::UpdateFileServer;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kFileBytes = 1'000'000;

// Waits until `condition` holds, at most `limitMs`.
template <typename Condition>
bool waitFor(Condition condition, int limitMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(limitMs);
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class ResumableDownloadTest : public ::testing::Test {
 protected:
  const std::string file_ = testing::makeUpdateFile(kFileBytes);
  UpdateFileServer server_{file_};
  testing::TemporaryFolder folder_;
  const std::string tempPath_ = folder_.path("new.zip.temp");
  DownloadState state_;

  // resumeOffset is set first so the state matches the offset given to the call.
  int download(std::int64_t offset) {
    state_.resumeOffset.store(offset);
    return resumableDownload(server_.url(), tempPath_, offset, state_);
  }
};

// The range comes after the fixed block with no space after its colon, and 64-bit offsets are
// written in full.
TEST(DownloadRequestHeaders, AreTheFixedBlockWithTheRangeAlwaysLast) {
  const std::string fixed =
      "Accept: */*\r\nAccept-Language: zh-cn\r\nAccept-Encoding: gzip, deflate\r\n"
      "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";
  EXPECT_EQ(downloadRequestHeaders(0), fixed + "\r\nRange:bytes=0-");
  EXPECT_EQ(downloadRequestHeaders(1000), fixed + "\r\nRange:bytes=1000-");
  EXPECT_EQ(downloadRequestHeaders(3'000'000'000LL), fixed + "\r\nRange:bytes=3000000000-");
}

TEST_F(ResumableDownloadTest, FreshDownloadAsksFromZeroAndCreatesTheFile) {
  ASSERT_EQ(download(0), kDownloadComplete);
  EXPECT_EQ(server_.rangeHeaders(), std::vector<std::string>{"bytes=0-"});
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
  EXPECT_EQ(state_.downloadedBytes.load(), static_cast<std::int64_t>(kFileBytes));
  EXPECT_EQ(state_.totalBytes.load(), static_cast<std::int64_t>(kFileBytes));
  EXPECT_EQ(state_.receivedBytes.load(), static_cast<std::int64_t>(kFileBytes));
  EXPECT_GT(state_.elapsedMs.load(), 0);
}

// With 1000 bytes on disk, totalBytes counts only what this request serves (999,000), while
// downloadedBytes includes the 1000 already there.
TEST_F(ResumableDownloadTest, ResumeAppendsAfterTheBytesAlreadyThere) {
  testing::writeWholeFile(tempPath_, file_.substr(0, 1000));
  ASSERT_EQ(download(1000), kDownloadComplete);
  EXPECT_EQ(server_.rangeHeaders(), std::vector<std::string>{"bytes=1000-"});
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
  EXPECT_EQ(state_.resumeOffset.load(), 1000);
  EXPECT_EQ(state_.totalBytes.load(), static_cast<std::int64_t>(kFileBytes - 1000));
  EXPECT_EQ(state_.downloadedBytes.load(), static_cast<std::int64_t>(kFileBytes));
  EXPECT_EQ(state_.receivedBytes.load(), static_cast<std::int64_t>(kFileBytes - 1000));
}

// receivedBytes restarts at 0 for this transfer. After 20,000 bytes of the resumed body it reads
// 20000, while downloadedBytes reads 21000 and the earlier 12345 is gone.
TEST_F(ResumableDownloadTest, ResumeCountsReceivedBytesFromZero) {
  testing::writeWholeFile(tempPath_, file_.substr(0, 1000));
  server_.setFault(ServerFault::StallMidBody, 20000);
  std::stop_source stop;
  state_.receivedBytes.store(12345);  // left by an earlier transfer
  auto result = std::async(std::launch::async,
                           [&] { return resumableDownload(server_.url(), tempPath_, 1000, state_, stop.get_token()); });
  ASSERT_TRUE(waitFor([&] { return state_.downloadedBytes.load() == 21000; }, 5000));
  EXPECT_EQ(state_.receivedBytes.load(), 20000);
  stop.request_stop();
  EXPECT_EQ(result.get(), kDownloadReadFailed);
}

// Without Content-Length the total stays 0 and the body is read until the connection ends.
TEST_F(ResumableDownloadTest, BodyWithoutLengthIsReadToItsEnd) {
  server_.setFault(ServerFault::NoContentLength);
  ASSERT_EQ(download(0), kDownloadComplete);
  EXPECT_EQ(state_.totalBytes.load(), 0);
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
}

TEST_F(ResumableDownloadTest, UnreachableServerGivesUrlFailedAndNoFile) {
  EXPECT_EQ(resumableDownload(testing::refusedUrl(), tempPath_, 0, state_), kDownloadUrlFailed);
  EXPECT_FALSE(fileExists(tempPath_));
}

// A file address pointing at a real local file, plain text and an empty string all give
// kDownloadUrlFailed and create no file.
TEST_F(ResumableDownloadTest, AddressesThatAreNotWebAddressesAreRefused) {
  const std::string local = folder_.path("secret.txt");
  testing::writeWholeFile(local, "secret");
  for (const std::string& url : {"file://" + local, std::string("no address"), std::string()}) {
    SCOPED_TRACE(url);
    EXPECT_EQ(resumableDownload(url, tempPath_, 0, state_), kDownloadUrlFailed);
    EXPECT_FALSE(fileExists(tempPath_));
  }
}

// An error reply gives kDownloadUrlFailed and leaves the temporary file as it was, whether absent
// or holding part of the file.
TEST_F(ResumableDownloadTest, ErrorPageIsNeverWritten) {
  EXPECT_EQ(resumableDownload(server_.missingUrl(), tempPath_, 0, state_), kDownloadUrlFailed);
  EXPECT_FALSE(fileExists(tempPath_));

  testing::writeWholeFile(tempPath_, file_.substr(0, 1000));
  server_.setFault(ServerFault::NotFound);
  EXPECT_EQ(download(1000), kDownloadUrlFailed);
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_.substr(0, 1000));
}

// When a ranged request gets the whole body, the old bytes are dropped, resumeOffset goes to 0 and
// every count starts again.
TEST_F(ResumableDownloadTest, WholeBodyForARangeStartsTheFileAfresh) {
  testing::writeWholeFile(tempPath_, std::string(1000, 'x'));
  server_.setFault(ServerFault::IgnoreRange);
  ASSERT_EQ(download(1000), kDownloadComplete);
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
  EXPECT_EQ(state_.resumeOffset.load(), 0);
  EXPECT_EQ(state_.downloadedBytes.load(), static_cast<std::int64_t>(kFileBytes));
  EXPECT_EQ(state_.receivedBytes.load(), static_cast<std::int64_t>(kFileBytes));
}

// Asking from the end gets no bytes, so a second request compares the file's tail with the
// server's; 934464 is 1,000,000 minus 65,536.
TEST_F(ResumableDownloadTest, TemporaryFileHoldingTheWholeFileIsComplete) {
  testing::writeWholeFile(tempPath_, file_);
  ASSERT_EQ(download(static_cast<std::int64_t>(kFileBytes)), kDownloadComplete);
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
  EXPECT_EQ(state_.downloadedBytes.load(), static_cast<std::int64_t>(kFileBytes));
  // Its end was compared with the server's.
  EXPECT_EQ(server_.rangeHeaders(), (std::vector<std::string>{"bytes=1000000-", "bytes=934464-"}));
}

// The same size with a byte changed 10 bytes from the end fails the tail comparison, so a third
// request fetches everything from 0.
TEST_F(ResumableDownloadTest, ACompleteTemporaryFileOfAnotherFileStartsAgainFromZero) {
  std::string other = file_;
  other[kFileBytes - 10] ^= 0x55;
  testing::writeWholeFile(tempPath_, other);
  ASSERT_EQ(download(static_cast<std::int64_t>(kFileBytes)), kDownloadComplete);
  EXPECT_EQ(server_.rangeHeaders(), (std::vector<std::string>{"bytes=1000000-", "bytes=934464-", "bytes=0-"}));
  EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);
}

// A drop at 300,000 bytes leaves exactly those bytes on disk, and the next call's Range starts
// there.
TEST_F(ResumableDownloadTest, DroppedConnectionKeepsWhatArrivedAndResumesFromThere) {
  server_.setFault(ServerFault::DropMidBody, 300'000);
  ASSERT_EQ(download(0), kDownloadReadFailed);
  const std::string partial = testing::readWholeFile(tempPath_);
  EXPECT_EQ(partial, file_.substr(0, 300'000));

  server_.setFault(ServerFault::None);
  ASSERT_EQ(download(static_cast<std::int64_t>(partial.size())), kDownloadComplete);
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=300000-");
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
}

TEST_F(ResumableDownloadTest, MissingFolderGivesFileFailed) {
  EXPECT_EQ(resumableDownload(server_.url(), folder_.path("no/such/folder.temp"), 0, state_), kDownloadFileFailed);
}

// The stall keeps the connection open with no data. After the stop and the stall's release, the
// file still holds exactly 200,000 bytes, so nothing was written after the stop.
TEST_F(ResumableDownloadTest, StopEndsAStalledTransferAtOnceAndWritesNothingAfter) {
  server_.setFault(ServerFault::StallMidBody, 200'000);
  std::stop_source stop;
  auto result = std::async(std::launch::async,
                           [&] { return resumableDownload(server_.url(), tempPath_, 0, state_, stop.get_token()); });
  ASSERT_TRUE(server_.waitUntilStalled(5000));
  ASSERT_TRUE(waitFor([&] { return state_.downloadedBytes.load() == 200'000; }, 5000));

  stop.request_stop();
  // Far inside the transfer's own 60 s silence limit: only the stop ends it.
  ASSERT_EQ(result.wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(result.get(), kDownloadReadFailed);

  server_.releaseStall();
  EXPECT_EQ(fileSize(tempPath_), 200'000);
  server_.setFault(ServerFault::None);
  ASSERT_EQ(download(200'000), kDownloadComplete);
  EXPECT_EQ(testing::readWholeFile(tempPath_), file_);
}

// Gzip and deflate bodies are decoded before writing, and downloadedBytes counts decoded bytes.
TEST_F(ResumableDownloadTest, EncodedBodiesAreWrittenDecoded) {
  for (const ServerFault fault : {ServerFault::Gzip, ServerFault::Deflate}) {
    server_.setFault(fault);
    ASSERT_EQ(download(0), kDownloadComplete);
    EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);
    EXPECT_EQ(state_.downloadedBytes.load(), static_cast<std::int64_t>(kFileBytes));
    // The encoded length is no measure of the bytes written.
    EXPECT_EQ(state_.totalBytes.load(), 0);
  }
  // The header block went out as it is, once, without libcurl's own line.
  EXPECT_EQ(server_.acceptEncodings(), (std::vector<std::string>{"gzip, deflate", "gzip, deflate"}));
}

// Neither an encoded partial reply nor a file longer than the served one can be continued, so each
// case requests from 0 and replaces the file. A fresh server per case keeps its Range list to
// those two requests.
TEST_F(ResumableDownloadTest, TemporaryFilesThatCannotBeContinuedStartAgainFromZero) {
  const struct {
    const char* name;
    std::string temporary;
    ServerFault fault;
  } cases[] = {
      {"encoded part", file_.substr(0, 1000), ServerFault::GzipParts},
      {"longer than the file", file_ + "old tail", ServerFault::None},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::UpdateFileServer server(file_);
    server.setFault(c.fault);
    testing::writeWholeFile(tempPath_, c.temporary);
    state_.resumeOffset.store(static_cast<std::int64_t>(c.temporary.size()));
    ASSERT_EQ(resumableDownload(server.url(), tempPath_, static_cast<std::int64_t>(c.temporary.size()), state_),
              kDownloadComplete);
    EXPECT_EQ(server.rangeHeaders(),
              (std::vector<std::string>{"bytes=" + std::to_string(c.temporary.size()) + "-", "bytes=0-"}));
    EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_);
    EXPECT_EQ(state_.resumeOffset.load(), 0);
  }
}

// The 416 reply gives a length of 7000 where 1000 bytes were kept. A second request fetches the
// 5000-byte reply from 0, and that reply replaces the file.
TEST_F(ResumableDownloadTest, AnUnsatisfiableRangeWithAnotherLengthStartsAgainFromZero) {
  const std::string small = file_.substr(0, 5000);
  testing::CannedReplyServer server([&](const std::string& head) -> std::string {
    if (head.find("Range:bytes=1000-") != std::string::npos)
      return "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */7000\r\nContent-Length: 0\r\n\r\n";
    return "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + small;
  });
  testing::writeWholeFile(tempPath_, file_.substr(0, 1000));
  ASSERT_EQ(resumableDownload(server.url(), tempPath_, 1000, state_), kDownloadComplete);
  EXPECT_EQ(server.requests(), 2u);
  EXPECT_TRUE(testing::readWholeFile(tempPath_) == small);
}

TEST_F(ResumableDownloadTest, APartThatEndsBeforeItsLastByteHasBrokenOff) {
  // Delimited only by the close, which comes 500 bytes early.
  testing::CannedReplyServer server([&](const std::string&) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 1000-9999/10000\r\nConnection: close\r\n\r\n" +
           file_.substr(1000, 8500);
  });
  testing::writeWholeFile(tempPath_, file_.substr(0, 1000));
  // The 8500 bytes that arrive are kept, giving 9500, but the Content-Range promised bytes up to
  // 9999, so the call reports a read failure.
  EXPECT_EQ(resumableDownload(server.url(), tempPath_, 1000, state_), kDownloadReadFailed);
  EXPECT_TRUE(testing::readWholeFile(tempPath_) == file_.substr(0, 9500));
}

// A Content-Length near the int64 maximum is not taken as the total, which stays 0. The 1000 bytes
// that arrive are still counted, and the early close is a read failure.
TEST_F(ResumableDownloadTest, HostileLengthsAreNoSizes) {
  testing::CannedReplyServer server([&](const std::string&) {
    return "HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775800\r\nConnection: close\r\n\r\n" +
           file_.substr(0, 1000);
  });
  EXPECT_EQ(resumableDownload(server.url(), tempPath_, 0, state_), kDownloadReadFailed);
  EXPECT_EQ(state_.totalBytes.load(), 0);
  EXPECT_EQ(state_.downloadedBytes.load(), 1000);
}

}  // namespace
}  // namespace qimubox
