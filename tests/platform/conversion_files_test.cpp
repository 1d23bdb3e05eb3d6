/*
 * Tests for the platform layer's text, file, desktop and message-box calls. Paths are built in the
 * core's GBK byte form, so every file call has to convert names between GBK and the display form.
 * The message-box tests go through the handler seam: one swaps in a handler and calls from a
 * worker thread; the other records each box through the scripted helper.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gbk_convert.h"
#include "platform/gui_thread.h"
#include "platform/message_box.h"
#include "tests/support/scripted_seams.h"

namespace qimubox {
namespace {

// Shared GBK file-name stem, so each path below has to survive conversion to the file system's
// form.
const std::string kGbkName = "\xC6\xDC\xC4\xBE\xB7\xBB";  // 栖木坊

TEST(GbkConvertTest, RoundTripsChineseText) {
  const QString display = toDisplay(kGbkName);
  EXPECT_EQ(display, QString::fromUtf8("\xE6\xA0\x96\xE6\x9C\xA8\xE5\x9D\x8A"));
  EXPECT_EQ(fromDisplay(display), kGbkName);
  // An empty string also survives the round trip unchanged.
  EXPECT_EQ(fromDisplay(toDisplay("")), "");
}

TEST(FilesTest, CreateAppendSizeRenameDeleteWithGbkNames) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // The native folder path is turned into the core's byte form, and "/" is appended so names join
  // directly.
  const std::string folder = fromDisplay(QDir::toNativeSeparators(dir.path())) + "/";
  const std::string path = folder + kGbkName + ".temp";
  const std::string finalPath = folder + kGbkName + ".zip";

  EXPECT_FALSE(fileExists(path));
  // A missing file reports size -1 rather than 0.
  EXPECT_EQ(fileSize(path), -1);
  {
    // Each block ends the OutputFile's life before the same path is opened again.
    OutputFile file;
    ASSERT_TRUE(file.open(path, OutputFile::Mode::CreateTruncate));
    EXPECT_TRUE(file.write("abc", 3));
  }
  {
    OutputFile file;
    // Appending keeps the 3 bytes already written, so after 2 more the position is 3 + 2 = 5.
    ASSERT_TRUE(file.open(path, OutputFile::Mode::AppendOrCreate));
    EXPECT_TRUE(file.write("de", 2));
    EXPECT_EQ(file.position(), 5);
  }
  EXPECT_EQ(fileSize(path), 5);
  // The file system sees the name as UTF-8, the core wrote it as GBK.
  EXPECT_TRUE(QFileInfo::exists(dir.path() + QStringLiteral("/") + toDisplay(kGbkName) + QStringLiteral(".temp")));

  EXPECT_TRUE(renameFile(path, finalPath));
  EXPECT_FALSE(fileExists(path));
  EXPECT_EQ(fileSize(finalPath), 5);
  {
    OutputFile file;
    // An empty file is recreated at the old path, so the rename below finds its target already
    // taken.
    ASSERT_TRUE(file.open(path, OutputFile::Mode::CreateTruncate));
  }
  EXPECT_FALSE(renameFile(path, finalPath)) << "a rename never replaces an existing file";
  EXPECT_TRUE(deleteFile(finalPath));
  // The file is already gone, so a second delete reports failure.
  EXPECT_FALSE(deleteFile(finalPath));
  // A write on an OutputFile that was never opened fails.
  EXPECT_FALSE(OutputFile().write("x", 1));
}

// A resumed download appends to what is there; its offset must count past 2 GiB
// (and past 4 GiB). The file is sparse, so it takes no disk space.
TEST(FilesTest, PositionAndSizeCountPastTwoGibibytes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string path = fromDisplay(QDir::toNativeSeparators(dir.path())) + "/" + kGbkName + ".temp";
  // 4294967296 + 2147483648 + 5 = 6442450949, past both the signed and unsigned 32-bit ranges.
  const std::int64_t large = (std::int64_t{1} << 32) + (std::int64_t{1} << 31) + 5;  // 6 GiB + 5
  std::error_code error;
  {
    OutputFile file;
    ASSERT_TRUE(file.open(path, OutputFile::Mode::CreateTruncate));
  }
  std::filesystem::resize_file(toFilePath(path), static_cast<std::uintmax_t>(large), error);
  ASSERT_FALSE(error) << error.message();

  OutputFile file;
  ASSERT_TRUE(file.open(path, OutputFile::Mode::AppendOrCreate));
  // Append mode starts at the end, so the position equals the file's size.
  EXPECT_EQ(file.position(), large);
  EXPECT_TRUE(file.write("ab", 2));
  EXPECT_EQ(file.position(), large + 2);
  file.close();
  EXPECT_EQ(fileSize(path), large + 2);
}

TEST(DesktopTest, FolderEndsInSeparatorAndUptimeAdvances) {
  const std::string folder = desktopFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), QDir::separator().toLatin1());
  const auto before = uptimeMilliseconds();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Sleeping 20 ms must advance the uptime by at least 20.
  EXPECT_GE(uptimeMilliseconds() - before, 20);
}

TEST(MessageBoxSeamTest, WorkerThreadBoxRunsOnGuiThreadAndReturnsTheAnswer) {
  int argc = 0;
  QCoreApplication app(argc, nullptr);
  std::atomic<int> answer{-1};
  std::atomic<bool> ranOnGui{false};
  // The handler notes whether it ran on the GUI thread and answers Yes only for a yes/no box.
  setMessageBoxHandler([&](const MessageBoxRequest& request) {
    ranOnGui = onGuiThread();
    return request.style == kMessageYesNo ? kAnswerYes : kAnswerOk;
  });
  std::thread worker([&] {
    // The worker blocks until the GUI thread answers, then queues a quit so exec below returns.
    answer = messageBox("\xCA\xC7\xB7\xF1", kMessageYesNo);
    QMetaObject::invokeMethod(
        &app, [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
  });
  app.exec();
  worker.join();
  EXPECT_EQ(answer, kAnswerYes);
  EXPECT_TRUE(ranOnGui);
  // The handler is cleared so later tests do not reach this lambda.
  setMessageBoxHandler({});
}

TEST(MessageBoxSeamTest, RecorderKeepsTextStyleAndDefaultTitle) {
  testing::ScriptedMessageBoxes boxes;
  boxes.answerNext(kAnswerNo);
  EXPECT_EQ(messageBox("q", kMessageYesNo), kAnswerNo);
  EXPECT_EQ(messageBox("r", kMessageInformation, "t"), kAnswerOk);
  const auto shown = boxes.shown();
  ASSERT_EQ(shown.size(), 2u);
  // The first box was given no title, so it was recorded with the default one.
  EXPECT_EQ(shown[0].title, kDefaultMessageTitle);
  EXPECT_EQ(shown[0].style, kMessageYesNo);
  EXPECT_EQ(shown[1].text, "r");
  EXPECT_EQ(shown[1].title, "t");
}

}  // namespace
}  // namespace qimubox
