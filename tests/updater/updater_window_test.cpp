/*
 * Drives an UpdaterWindow against a local update-file server and scripted message boxes, and
 * checks its buttons, progress display, box texts and files for each way a download can end. The
 * fixture builds one window per test with a splash widget as owner, and points its save path into
 * a temporary folder. boxes_ records every box instead of showing it. Tests steer the transfer
 * through server faults: a stall at kStallAt bytes holds the job mid-body, and a FIFO in place of
 * the temporary file holds it while opening. Most checks poll with the eventually helpers, because
 * the job ends on its own thread.
 */
#include "updater/updater_window.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gbk_convert.h"
#include "tests/support/eventually.h"
#include "tests/support/scripted_seams.h"
#include "tests/updater/test_files.h"
#include "tests/updater/thread_refusal.h"
#include "tests/updater/update_file_server.h"

namespace qimubox {
namespace {

using testing::ServerFault;

// Compared byte for byte with the std::string text of each recorded box, so these stay raw bytes
// rather than Qt strings.
const std::string kComplete = "\xCF\xC2\xD4\xD8\xCD\xEA\xB3\xC9";  // 下载完成
const std::string kLog = "\xB8\xFC\xD0\xC2\xC8\xD5\xD6\xBE";       // 更新日志
const std::string kUrlFailed =
    "\xB2\xBB\xC4\xDC\xB4\xF2\xBF\xAA"
    "URL";                                                                                   // 不能打开URL
const std::string kReadFailed = "\xB6\xC1\xCD\xF8\xD2\xB3\xCE\xC4\xBC\xFE\xB3\xF6\xB4\xED";  // 读网页文件出错
const std::string kFileExists =  // 文件已存在,无法下载\r\n文件名：
    "\xCE\xC4\xBC\xFE\xD2\xD1\xB4\xE6\xD4\xDA,\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8\r\n\xCE\xC4\xBC\xFE\xC3\xFB\xA3\xBA";
const std::string kCannotStop =  // 无法停止，未知原因
    "\xCE\xDE\xB7\xA8\xCD\xA3\xD6\xB9\xA3\xAC\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2";
const std::string kCannotStart =  // 未知原因，无法下载
    "\xCE\xB4\xD6\xAA\xD4\xAD\xD2\xF2\xA3\xAC\xCE\xDE\xB7\xA8\xCF\xC2\xD4\xD8";

// The server holds the body after this many bytes. The temporary file then has 200000 bytes, and a
// later start asks for "bytes=200000-".
constexpr std::size_t kStallAt = 200'000;

// There is one entry per thread of this process under /proc/self/task, so a drop in the count
// after a window is destroyed shows its worker was joined.
std::size_t threadCount() {
  const std::filesystem::directory_iterator tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(begin(tasks), end(tasks)));
}

// True while a thread of this process waits in opening a file (a FIFO
// nobody reads from).
bool aThreadWaitsInOpen() {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream call(task.path() / "syscall");
    long number = -1;
    // The syscall file starts with the number of the call the thread is in. For a running thread
    // it holds a word instead, so the read fails and that thread is skipped.
    if (call >> number && number == SYS_openat) return true;
  }
  return false;
}

class UpdaterWindowTest : public ::testing::Test {
 protected:
  // Runs after every member is built, so window_ already exists and its save-path edit can be
  // overwritten.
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

  // The rest state every outcome must return to: start enabled, stop disabled, and no job running.
  bool idle() { return startButton()->isEnabled() && !stopButton()->isEnabled() && !window_.downloadRunning(); }
  // Both conditions matter: the server stalls as soon as it has sent the bytes, while the window's
  // counter reaches 200000 only once the job has read them.
  bool waitForStall() {
    return server_.waitUntilStalled(5000) &&
           QIMUBOX_WAIT_FOR(window_.downloadState().downloadedBytes.load() == kStallAt, 5000);
  }
  // A temporary file nobody reads from: opening it blocks, as on a file
  // system that no longer answers, where no stop reaches the job.
  void startBlockedInOpeningTheFile() {
    // With a FIFO at the temporary path, the job's open of it waits for a reader, which only
    // answerTheOpen supplies.
    ASSERT_EQ(::mkfifo(tempPath_.c_str(), 0600), 0);
    startButton()->click();
    // The range header shows the request went out first, so the thread found in openat is the job
    // opening its file.
    ASSERT_EVENTUALLY(!server_.rangeHeaders().empty() && aThreadWaitsInOpen());
  }
  // Lets the blocked open go on: the job then sees its stop and ends.
  void answerTheOpen() { reader_ = ::open(tempPath_.c_str(), O_RDONLY | O_NONBLOCK); }
  // Closes the FIFO's read end if answerTheOpen opened one.
  ~UpdaterWindowTest() override {
    if (reader_ >= 0) ::close(reader_);
  }

  // Declaration order matters: the server serves file_, the paths come from folder_, and boxes_
  // and splash_ are built before window_, which is therefore destroyed first.
  const std::string file_ = testing::makeUpdateFile(1'000'000);
  testing::UpdateFileServer server_{file_};
  testing::TemporaryFolder folder_;
  const std::string savePath_ = folder_.path("new.zip");
  const std::string tempPath_ = savePath_ + ".temp";
  int reader_ = -1;
  testing::ScriptedMessageBoxes boxes_;
  QWidget splash_;
  // "new" gives the saved file its name new.zip, and splash_ becomes the owner of the completion
  // box.
  UpdaterWindow window_{"new", server_.url(), kLog, {}, &splash_};
};

TEST_F(UpdaterWindowTest, OpensWithTheSavePathAddressAndLog) {
  // The desktop the system names, with a Chinese name, far from the real one.
  const std::string desktop = folder_.path("\xD7\xC0\xC3\xE6");  // 桌面
  std::filesystem::create_directories(toFilePath(desktop));
  testing::writeWholeFile(folder_.path("user-dirs.dirs"),
                          "XDG_DESKTOP_DIR=\"" + toDisplay(desktop).toStdString() + "\"\n");
  const QByteArray configHome = qgetenv("XDG_CONFIG_HOME");
  // The variable points at the folder holding user-dirs.dirs only while fresh is built; it is then
  // restored, so later code sees the real value.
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
  // The display refreshes once a second while a job runs.
  EXPECT_EQ(window_.progressTimer().interval(), 1000);

  ASSERT_EVENTUALLY(boxes_.count() == 1);
  EXPECT_EQ(boxes_.shown()[0].text, kComplete);
  EXPECT_TRUE(idle());
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
  EXPECT_FALSE(fileExists(tempPath_));

  // The next tick shows 100 % and stops the display.
  ASSERT_EVENTUALLY(!window_.progressTimer().isActive());
  EXPECT_EQ(find<QProgressBar>(u"进度条_下载进度")->value(), 100);
  // 1000000 bytes / 1024 = 976.5625, shown with two decimals.
  EXPECT_EQ(label(u"标签_总大小"), QStringLiteral("总大小：976.56 KB"));
  EXPECT_EQ(label(u"标签_已下载"), QStringLiteral("已下载：976.56 KB"));
  EXPECT_EQ(label(u"标签_百分比"), QStringLiteral("下载进度：100%"));
  // The remaining size is left blank once the bar is full.
  EXPECT_EQ(label(u"标签_剩余大小"), QStringLiteral("剩余大小："));
}

// Each way a job ends, as the window shows it: the idle buttons first, then
// the box with its text and owner, or no box.
TEST_F(UpdaterWindowTest, EachOutcomeSetsTheIdleButtonsThenShowsItsMessage) {
  // What the handler saw for one box. idleMeanwhile proves the buttons were reset before the box
  // appeared.
  struct Shown {
    std::string text;
    QWidget* owner;
    bool idleMeanwhile;
  };
  // The "old file stays" case puts a non-empty folder at the save path, so the finished file
  // cannot take its place and the box names new.zip. An empty address shows no box at all. Only
  // the completion box belongs to the splash widget; error boxes have no owner.
  const struct {
    const char* name;
    std::function<void()> prepare;
    std::vector<std::string> texts;
    bool ownedBySplash;
  } cases[] = {
      {"completed", nullptr, {kComplete}, true},
      {"error status", [&] { server_.setFault(ServerFault::NotFound); }, {kUrlFailed}, false},
      {"broken transfer", [&] { server_.setFault(ServerFault::DropMidBody, 100'000); }, {kReadFailed}, false},
      {"old file stays",
       [&] { std::filesystem::create_directories(savePath_ + "/inside"); },
       {kFileExists + "new.zip"},
       false},
      {"empty address", [&] { edit(u"编辑框_下载地址")->clear(); }, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts clean, with no save file, no leftover temporary file, no fault and the
    // server's address, so no case resumes from another's bytes.
    std::filesystem::remove_all(savePath_);
    deleteFile(tempPath_);
    server_.setFault(ServerFault::None);
    edit(u"编辑框_下载地址")->setText(toDisplay(server_.url()));
    if (c.prepare) c.prepare();
    std::vector<Shown> shown;
    // setMessageBoxHandler returns the previous handler, which is put back once the job has ended.
    const MessageBoxHandler scripted = setMessageBoxHandler([&](const MessageBoxRequest& box) {
      shown.push_back({box.text, box.owner, idle()});
      return kAnswerOk;
    });
    startButton()->click();
    EXPECT_EVENTUALLY(!window_.downloadRunning());
    setMessageBoxHandler(scripted);
    ASSERT_EQ(shown.size(), c.texts.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
      EXPECT_EQ(shown[i].text, c.texts[i]);
      EXPECT_EQ(shown[i].owner, c.ownedBySplash ? &splash_ : nullptr);
      EXPECT_TRUE(shown[i].idleMeanwhile);
    }
    EXPECT_TRUE(idle());
  }
}

TEST_F(UpdaterWindowTest, AFullBarAtTheEndStopsTheDisplayAndAnyOtherKeepsIt) {
  const struct {
    int barAtTheEnd;
    bool timerRuns;
  } cases[] = {{100, false}, {99, true}};
  auto* bar = find<QProgressBar>(u"进度条_下载进度");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.barAtTheEnd);
    // Each run stalls at 200000 bytes, so the bar can be set while the job is still running.
    server_.setFault(ServerFault::StallMidBody, kStallAt);
    startButton()->click();
    ASSERT_TRUE(waitForStall());
    window_.progressTimer().start(1'000'000);  // no tick moves the bar from here
    bar->setValue(c.barAtTheEnd);
    server_.releaseStall();  // the transfer breaks off
    EXPECT_EVENTUALLY(!window_.downloadRunning());
    EXPECT_EQ(boxes_.shown().back().text, kReadFailed);
    EXPECT_EQ(window_.progressTimer().isActive(), c.timerRuns);
    // Without this, the next case would resume from the 200000 bytes already kept.
    deleteFile(tempPath_);
  }
}

TEST_F(UpdaterWindowTest, StopEndsAStalledTransferAndTheNextStartContinues) {
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  startButton()->click();
  ASSERT_TRUE(waitForStall());

  // The stop disables its own button and halts the display at once, before the job has ended.
  stopButton()->click();
  EXPECT_FALSE(stopButton()->isEnabled());
  EXPECT_FALSE(window_.progressTimer().isActive());
  // The job ends by itself; the idle buttons follow with its outcome, and
  // nothing of the job comes after that.
  EXPECT_EVENTUALLY(idle());
  // Releasing the stall only after idle checks that the held transfer brings no late box.
  server_.releaseStall();
  EXPECT_EQ(boxes_.count(), 0u);
  // A stop keeps the partial temporary file and never moves it to the save path.
  EXPECT_EQ(fileSize(tempPath_), static_cast<std::int64_t>(kStallAt));
  EXPECT_FALSE(fileExists(savePath_));

  server_.setFault(ServerFault::None);
  startButton()->click();
  ASSERT_EVENTUALLY(boxes_.count() == 1);
  EXPECT_EQ(boxes_.shown()[0].text, kComplete);
  // The second start resumes from the kept bytes instead of byte 0.
  EXPECT_EQ(server_.rangeHeaders().back(), "bytes=200000-");
  EXPECT_EQ(testing::readWholeFile(savePath_), file_);
}

TEST_F(UpdaterWindowTest, ExitEndsWithoutWaitingForAJobThatCannotStop) {
  int exits = 0;
  // Counts exit calls in place of ending the test process.
  window_.setExitAction([&] { ++exits; });
  ASSERT_NO_FATAL_FAILURE(startBlockedInOpeningTheFile());
  // A wait for the job would never return.
  exitButton()->click();
  // The exit action runs at once, even though the job is still blocked in openat.
  EXPECT_EQ(exits, 1);
  EXPECT_TRUE(aThreadWaitsInOpen());
  // Unblocking lets the job end after the checks, quietly and without a save file.
  answerTheOpen();
  EXPECT_EVENTUALLY(!window_.downloadRunning());
  EXPECT_EQ(boxes_.count(), 0u);
  EXPECT_FALSE(fileExists(savePath_));
}

TEST_F(UpdaterWindowTest, ExitDuringATransferKeepsTheTemporaryFile) {
  int exits = 0;
  window_.setExitAction([&] { ++exits; });
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  startButton()->click();
  ASSERT_TRUE(waitForStall());
  exitButton()->click();
  EXPECT_EQ(exits, 1);
  EXPECT_EVENTUALLY(!window_.downloadRunning());
  // Exit leaves the partial bytes in the temporary file for a later resume.
  EXPECT_EQ(fileSize(tempPath_), static_cast<std::int64_t>(kStallAt));
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(UpdaterWindowTest, ClosingTheWindowStopsTheTransferAndWaitsForIt) {
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  // A window of its own, with no splash owner, so the test can destroy it mid-transfer.
  auto window = std::make_unique<UpdaterWindow>("new", server_.url(), kLog);
  window->findChild<QLineEdit*>(QStringLiteral("编辑框_保存路径"))->setText(toDisplay(savePath_));
  window->findChild<QPushButton*>(QStringLiteral("按钮_下载"))->click();
  ASSERT_TRUE(server_.waitUntilStalled(5000));
  ASSERT_EVENTUALLY(window->downloadState().downloadedBytes.load() == kStallAt);
  // Returns only once the job has ended and its worker is gone; the stall is
  // never released, so only the stop ends the transfer.
  const std::size_t threadsBefore = threadCount();
  window.reset();
  // A lower count than before shows the worker thread has exited, not just been told to stop.
  EXPECT_LT(threadCount(), threadsBefore);
  EXPECT_EQ(fileSize(tempPath_), static_cast<std::int64_t>(kStallAt));
  EXPECT_FALSE(fileExists(savePath_));
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(UpdaterWindowTest, StopsAtEveryStageEndQuietly) {
  server_.setFault(ServerFault::StallMidBody, kStallAt);
  const struct {
    const char* stage;
    // Each stage gets the request count from before its start, so "request sent" waits for a new
    // request rather than an earlier one.
    std::function<bool(std::size_t requestsBefore)> reached;
  } stages[] = {
      {"at once", [](std::size_t) { return true; }},
      {"request sent", [&](std::size_t before) { return server_.rangeHeaders().size() > before; }},
      {"first bytes", [&](std::size_t) { return window_.downloadState().downloadedBytes.load() > 0; }},
      {"stalled", [&](std::size_t) { return window_.downloadState().downloadedBytes.load() == kStallAt; }},
  };
  for (const auto& s : stages) {
    SCOPED_TRACE(s.stage);
    const std::size_t before = server_.rangeHeaders().size();
    startButton()->click();
    ASSERT_EVENTUALLY(s.reached(before));
    stopButton()->click();
    ASSERT_EVENTUALLY(idle());
    EXPECT_FALSE(fileExists(savePath_));
    deleteFile(tempPath_);  // each start from byte 0, never to the end
  }
  // No stage shows a box, whether the stop came early or late.
  EXPECT_EQ(boxes_.count(), 0u);
}

TEST_F(UpdaterWindowTest, EmptyAddressReturnsToIdleSilently) {
  UpdaterWindow empty("new", "", kLog);
  auto* start = empty.findChild<QPushButton*>(QStringLiteral("按钮_下载"));
  start->click();
  // The start button is disabled at once even with nothing to fetch, and enabled again once the
  // job has returned.
  EXPECT_FALSE(start->isEnabled());
  ASSERT_EVENTUALLY(start->isEnabled() && !empty.downloadRunning());
  EXPECT_FALSE(empty.findChild<QPushButton*>(QStringLiteral("按钮_停止"))->isEnabled());
  EXPECT_EQ(boxes_.count(), 0u);
  // No request reaches the server.
  EXPECT_TRUE(server_.rangeHeaders().empty());
}

TEST_F(UpdaterWindowTest, ASecondStartAfterAnHttpErrorNeverShowsTheOldFigures) {
  startButton()->click();
  ASSERT_EVENTUALLY(boxes_.count() == 1 && idle());
  ASSERT_EVENTUALLY(!window_.progressTimer().isActive());
  ASSERT_EQ(find<QProgressBar>(u"进度条_下载进度")->value(), 100);

  server_.setFault(ServerFault::NotFound);
  startButton()->click();
  // The click resets the counter synchronously, before the job fetches anything.
  EXPECT_EQ(window_.downloadState().downloadedBytes.load(), 0);
  ASSERT_EVENTUALLY(boxes_.count() == 2 && idle());
  EXPECT_EQ(boxes_.shown()[1].text, kUrlFailed);
  // The display goes on once a second, and never reads 100 % again.
  EXPECT_TRUE(window_.progressTimer().isActive());
  EXPECT_EVENTUALLY(label(u"标签_百分比") == QStringLiteral("下载进度：0%"));
  EXPECT_EQ(find<QProgressBar>(u"进度条_下载进度")->value(), 0);
}

TEST_F(UpdaterWindowTest, AStopTheJobCannotFollowIsReportedAndChangesNothing) {
  ASSERT_NO_FATAL_FAILURE(startBlockedInOpeningTheFile());
  stopButton()->click();
  ASSERT_EVENTUALLY(boxes_.count() == 1);
  EXPECT_EQ(boxes_.shown()[0].text, kCannotStop);
  // A refused stop leaves the running state untouched: start still disabled, stop enabled, display
  // ticking.
  EXPECT_FALSE(startButton()->isEnabled());
  EXPECT_TRUE(stopButton()->isEnabled());
  EXPECT_TRUE(window_.progressTimer().isActive());
  EXPECT_TRUE(window_.downloadRunning());

  // The file system answers again: the job sees the stop and ends quietly.
  answerTheOpen();
  EXPECT_EVENTUALLY(idle());
  EXPECT_EQ(boxes_.count(), 1u);
  EXPECT_FALSE(fileExists(savePath_));
}

TEST_F(UpdaterWindowTest, AThreadTheSystemRefusesIsReported) {
#ifdef QIMUBOX_SHADOW_SANITIZER
  GTEST_SKIP() << "the sanitizer needs address space of its own for a thread";
#else
  // In a fresh process: the system keeps the stacks of ended threads for
  // new ones, and earlier tests have ended some.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Expectations inside the child do not reach this process, so the child folds both checks into
  // its exit code. NoRoomForThreads is scoped to the click, so only that thread creation is
  // refused.
  EXPECT_EXIT(
      {
        {
          const testing::NoRoomForThreads noRoom;
          startButton()->click();
        }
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
  // The window opens at 696 by 443 pixels.
  EXPECT_EQ(window->size(), QSize(696, 443));
}

}  // namespace
}  // namespace qimubox
