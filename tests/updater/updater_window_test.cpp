#include "updater/updater_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gbk_convert.h"
#include "tests/support/scripted_seams.h"
#include "tests/updater/test_files.h"
#include "tests/updater/update_file_server.h"

namespace qimubox {
namespace {

using testing::ServerFault;

const std::string kComplete = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";  // 下载完成
const std::string kLog = "\xB8\xFC\xD0\xC2\xC8\xD5\xD6\xBE";       // 更新日志
const std::string kUrlFailed =
    "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA"
    "URL";                       // 不能打开URL
const std::string kCannotStop =  // 无法停止，未知原因
    "\xCE\xDE\xB7\xA8\xCD\xA3\xD6\xB9\xA3\xAC\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2";
const std::string kCannotStart =  // 未知原因，无法下载
    "\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8";

// Bytes of address space this process has mapped (VmSize).
[[maybe_unused]] std::uint64_t addressSpaceInUse() {  // unused where sanitizers skip its test
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}
constexpr std::size_t kStallAt = 200'000;

class UpdaterWindowTest : public ::testing::Test {
 protected:
  UpdaterWindowTest() {
    // Downloads go to the test's folder, never to the real desktop.
    edit(u"编辑框_保存路径")->setText(toDisplay(savePath_));
  }

  template <typename Control>
  Control* find(const char16_t* name) {
    return window_.findChild<Control*>(QString::fromUtf16(name));
  }
  QLineEdit* edit(const char16_t* name) { return find<QLineEdit>(name); }
  QPushButton* startButton() { return find<QPushButton>(u"按钮_下载"); }
  QPushButton* stopButton() { return find<QPushButton>(u"按钮_停止"); }
  QPushButton* exitButton() { return find<QPushButton>(u"按钮_停止1"); }
  QString label(const char16_t* name) { return find<QLabel>(name)->text(); }

  bool idle() { return startButton()->isEnabled() && !stopButton()->isEnabled() && !window_.downloadRunning(); }
  bool waitForStall() {
    // The GUI thread keeps serving the job's control reads meanwhile.
    return QTest::qWaitFor([&] { return server_.waitUntilStalled(0); }, 5000) &&
           QTest::qWaitFor([&] { return window_.downloadState().downloadedBytes.load() == kStallAt; }, 5000);
  }

  const std::string file_ = testing::makeUpdateFile(1'000'000);
  testing::UpdateFileServer server_{file_};
  testing::TemporaryFolder folder_;
  const std::string savePath_ = folder_.path("new.zip");
  testing::ScriptedMessageBoxes boxes_;
  UpdaterWindow window_{"new", server_.url(), kLog};
};

TEST_F(UpdaterWindowTest, OpensWithTheSavePathAddressAndLog) {
  // The desktop the system names, with a Chinese name, far from the real one.
  const std::string desktop = folder_.path("\xD7\xC0\xC3\xE6");  // 桌面
  std::filesystem::create_directories(toFilePath(desktop));
  testing::writeWholeFile(folder_.path("user-dirs.dirs"),
                          "XDG_DESKTOP_DIR=\"" + toDisplay(desktop).toStdString() + "\"\n");
  const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder_.path("")));
  UpdaterWindow fresh("new", server_.url(), kLog);
  qputenv("XDG_CONFIG_HOME", configHome);
  EXPECT_EQ(fresh.findChild<QLineEdit*>(QStringLiteral("编辑框_保存路径"))->text(), toDisplay(desktop + "/new.zip"));
  EXPECT_EQ(edit(u"编辑框_下载地址")->text(), toDisplay(server_.url()));
  EXPECT_EQ(find<QPlainTextEdit>(u"编辑框1")->toPlainText(), toDisplay(kLog));
  EXPECT_TRUE(idle());
  EXPECT_FALSE(window_.progressTimer().isActive());
  EXPECT_EQ(window_.progressTimer().objectName(), QStringLiteral("时钟1"));
}

TEST_F(UpdaterWindowTest, DownloadShowsProgressAndEndsComplete) {
  startButton()->click();
  EXPECT_FALSE(startButton()->isEnabled());
  EXPECT_TRUE(stopButton()->isEnabled());
  EXPECT_TRUE(window_.progressTimer().isActive());
  EXPECT_EQ(window_.progressTimer().interval(), 1000);

  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.count() == 1; }, 10000));
  EXPECT_EQ(boxes_.shown()[0].text, kComplete);
  EXPECT_TRUE(QTest::qWaitFor([&] { return idle(); }, 5000));
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_FALSE(fileExists(savePath_ + ".temp"));

  // The next tick shows 100 % and stops the display.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.progressTimer().isActive(); }, 3000));
  EXPECT_EQ(find<QProgressBar>(u"进度条_下载进度")->value(), 100);
  EXPECT_EQ(label(u"标签_总大小"), QStringLiteral("总大小：976.56 KB"));
  EXPECT_EQ(label(u"标签_已下载"), QStringLiteral("已下载：976.56 KB"));
  EXPECT_EQ(label(u"标签_百分比"), QStringLiteral("下载进度：100%"));
  EXPECT_EQ(label(u"标签_剩余大小"), QStringLiteral("剩余大小："));
}

TEST_F(UpdaterWindowTest, StopEndsAStalledTransferAndTheNextStartContinues) {
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  startButton()->click();
  ASSERT_TRUE(waitForStall());

  const auto pressed = std::chrono::steady_clock::now();
  stopButton()->click();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(50));
  EXPECT_FALSE(stopButton()->isEnabled());
  EXPECT_FALSE(window_.progressTimer().isActive());
  // The job ends by itself; the idle buttons follow.
  EXPECT_TRUE(QTest::qWaitFor([&] { return idle(); }, 1000));
  server_.releaseStall();
  QTest::qWait(200);  // what a late job call or byte would need to show
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_EQ(fileSize(savePath_ + ".temp"), static_cast<std::int64_t>(kStallAt));
  EXPECT_FALSE(fileExists(savePath_));

  server_.setFault(ServerFault::None);
  startButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.count() == 1; }, 10000));
  EXPECT_EQ(boxes_.shown()[0].text, kComplete);
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=200000-");
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
}

TEST_F(UpdaterWindowTest, ExitDuringATransferEndsAtOnceAndKeepsTheTemporaryFile) {
  int exits = 0;
  window_.setExitAction([&] { ++exits; });
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  startButton()->click();
  ASSERT_TRUE(waitForStall());

  const auto pressed = std::chrono::steady_clock::now();
  exitButton()->click();
  EXPECT_LT(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(50));
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window_.downloadRunning(); }, 1000));
  EXPECT_EQ(fileSize(savePath_ + ".temp"), static_cast<std::int64_t>(kStallAt));
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(UpdaterWindowTest, EmptyAddressReturnsToIdleSilently) {
  UpdaterWindow empty("new", "", kLog);
  auto* start = empty.findChild<QPushButton*>(QStringLiteral("按钮_下载"));
  start->click();
  EXPECT_FALSE(start->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return start->isEnabled() && !empty.downloadRunning(); }, 5000));
  EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("按钮_停止"))->isEnabled());
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_TRUE(server_.rangeHeaders().empty());
}

TEST_F(UpdaterWindowTest, StopsSoonAfterTheStartEndQuietly) {
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  for (int delayMs : {0, 1, 5, 20, 50, 50, 50, 80}) {
    SCOPED_TRACE(delayMs);
    startButton()->click();
    QTest::qWait(delayMs);
    stopButton()->click();
    // The job's queued control calls arrive after its controls have gone.
    ASSERT_TRUE(QTest::qWaitFor([&] { return idle(); }, 2000));
    QTest::qWait(20);
    deleteFile(savePath_ + ".temp");  // each start from byte 0, never to the end
  }
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_FALSE(fileExists(savePath_));
}

TEST_F(UpdaterWindowTest, ASecondStartAfterAnHttpErrorNeverShowsTheOldFigures) {
  startButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.count() == 1 && idle(); }, 10000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window_.progressTimer().isActive(); }, 3000));
  ASSERT_EQ(find<QProgressBar>(u"进度条_下载进度")->value(), 100);

  server_.setFault(ServerFault::NotFound);
  startButton()->click();
  EXPECT_EQ(window_.downloadState().downloadedBytes.load(), 0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.count() == 2 && idle(); }, 10000));
  EXPECT_EQ(boxes_.shown()[1].text, kUrlFailed);
  // The display goes on once a second, and never reads 100 % again.
  EXPECT_TRUE(window_.progressTimer().isActive());
  ASSERT_TRUE(QTest::qWaitFor([&] { return label(u"标签_百分比") == QStringLiteral("下载进度：0%"); }, 3000));
  EXPECT_EQ(find<QProgressBar>(u"进度条_下载进度")->value(), 0);
}

TEST_F(UpdaterWindowTest, AStopTheJobCannotFollowIsReportedAndChangesNothing) {
  // A temporary file nobody reads from: opening it blocks, as on a file
  // system that no longer answers, where no stop reaches the job.
  const std::string tempPath = savePath_ + ".temp";
  ASSERT_EQ(::mkfifo(tempPath.c_str(), 0600), 0);
  startButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server_.rangeHeaders().empty(); }, 5000));
  QTest::qWait(200);  // the job is blocked in opening the file
  stopButton()->click();
  ASSERT_TRUE(QTest::qWaitFor([&] { return boxes_.count() == 1; }, 5000));
  EXPECT_EQ(boxes_.shown()[0].text, kCannotStop);
  EXPECT_FALSE(startButton()->isEnabled());
  EXPECT_TRUE(stopButton()->isEnabled());
  EXPECT_TRUE(window_.progressTimer().isActive());
  EXPECT_TRUE(window_.downloadRunning());

  // The file system answers again: the job sees the stop and ends.
  const int reader = ::open(tempPath.c_str(), O_RDONLY | O_NONBLOCK);
  EXPECT_TRUE(QTest::qWaitFor([&] { return idle(); }, 5000));
  ::close(reader);
  EXPECT_EQ(boxes_.count(), 1u);
}

// Sanitizers that keep shadow memory map address space of their own for a
// new thread, and end the process when they cannot.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QIMUBOX_SHADOW_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QIMUBOX_SHADOW_SANITIZER 1
#endif
#endif

TEST_F(UpdaterWindowTest, AThreadTheSystemRefusesIsReported) {
#ifdef QIMUBOX_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer needs address space of its own for a thread";
#else
  // In a fresh process: the system keeps the stacks of ended threads for
  // new ones, and earlier tests have ended some.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        // Address space for small allocations, none for the new thread's stack.
        rlimit old{};
        ::getrlimit(RLIMIT_AS, &old);
        rlimit tight = old;
        tight.rlim_cur = addressSpaceInUse() + 2 * 1024 * 1024;
        ::setrlimit(RLIMIT_AS, &tight);
        startButton()->click();
        ::setrlimit(RLIMIT_AS, &old);
        const bool told = boxes_.count() == 1 && boxes_.shown()[0].text == kCannotStart;
        const bool unchanged = idle() && !window_.progressTimer().isActive() && server_.rangeHeaders().empty();
        std::_Exit(told && unchanged ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
#endif
}

TEST(OpenUpdaterWindow, ShowsAWindowWithoutOwner) {
  std::unique_ptr<UpdaterWindow> window(openUpdaterWindow("new", "", kLog));
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->parentWidget(), nullptr);
  EXPECT_FALSE(window->isModal());
  EXPECT_EQ(window->size(), QSize(696, 443));
}

}  // namespace
}  // namespace qimubox
