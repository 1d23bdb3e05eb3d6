#include "updater/updater_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/desktop.h"
#include "platform/gbk_convert.h"
#include "platform/gui_thread.h"
#include "platform/message_box.h"
#include "platform/texts.h"
#include "updater/download_progress.h"
#include "updater/stoppable_call.h"
#include "updater/update_job.h"

namespace qimubox {
namespace {

constexpr int kProgressPeriodMs = 1000;
// A stop is seen by the job within 100 ms; this allows for a slow disk before
// the stop is reported as failed.
constexpr std::chrono::milliseconds kStopWait{3000};

}  // namespace

// The job's view of the window: every call is carried to the GUI thread and
// given up when the download is stopped meanwhile. The calls capture the
// window, their context, never this object, which ends with the job.
class UpdaterWindow::JobControls : public UpdateControls {
 public:
  JobControls(UpdaterWindow& window, std::stop_token stop) : window_(&window), stop_(std::move(stop)) {}

  std::string downloadAddress() override { return editText(&UpdaterForm::downloadAddressBox); }
  std::string savePath() override { return editText(&UpdaterForm::savePathBox); }
  void setIdleButtons() override {
    runOnThreadOfUnlessStopped(
        window_, [window = window_] { window->setIdleButtons(); }, stop_);
  }
  int progressPosition() override {
    return resultOnThreadOf<int>(
        window_, [window = window_] { return window->progressBar().value(); }, stop_, 0);
  }
  void stopProgressTimer() override {
    runOnThreadOfUnlessStopped(
        window_, [window = window_] { window->progressTimer().stop(); }, stop_);
  }
  QWidget* completionMessageOwner() override { return window_->splashWindow_; }
  void showMessage(const std::string& gbkText, QWidget* owner) override {
    runOnThreadOfUnlessStopped(
        window_, [gbkText, owner] { messageBox(gbkText, kMessageOk, kDefaultMessageTitle, owner); }, stop_);
  }
  PackageTerms packageTerms() override { return window_->terms_; }

 private:
  std::string editText(QLineEdit& (UpdaterForm::*box)() const) {
    return resultOnThreadOf<std::string>(
        window_, [window = window_, box] { return fromDisplay((window->*box)().text()); }, stop_, {});
  }

  UpdaterWindow* window_;
  std::stop_token stop_;
};

// The progress display's labels, bar and timer in this window.
class UpdaterWindow::ProgressLabels : public ProgressView {
 public:
  explicit ProgressLabels(UpdaterWindow& window) : window_(window) {}

  void setLabelText(ProgressLabel label, const std::string& gbkText) override {
    labelOf(label).setText(toDisplay(gbkText));
  }
  void setBarPosition(int percent) override { window_.progressBar().setValue(percent); }
  int barPosition() const override { return window_.progressBar().value(); }
  void stopTimer() override { window_.progressTimer().stop(); }

 private:
  QLabel& labelOf(ProgressLabel label) const {
    switch (label) {
      case ProgressLabel::TotalSize:
        return window_.totalSizeLabel();
      case ProgressLabel::Downloaded:
        return window_.downloadedLabel();
      case ProgressLabel::Elapsed:
        return window_.elapsedLabel();
      case ProgressLabel::Percent:
        return window_.percentLabel();
      case ProgressLabel::RemainingSize:
        return window_.remainingSizeLabel();
      case ProgressLabel::Speed:
        return window_.speedLabel();
      case ProgressLabel::RemainingTime:
        break;
    }
    return window_.remainingTimeLabel();
  }

  UpdaterWindow& window_;
};

UpdaterWindow::UpdaterWindow(const std::string& updateName, const std::string& updateAddress,
                             const std::string& updateLog, PackageTerms terms, QWidget* splashWindow)
    : splashWindow_(splashWindow), terms_(std::move(terms)), exitAction_([] {
        // At once: neither the event loop nor other windows' worker threads
        // are waited for. Every written chunk has already been flushed.
        std::fflush(nullptr);
        std::_Exit(0);
      }) {
  savePathBox().setText(toDisplay(desktopFolder() + updateName + ".zip"));
  downloadAddressBox().setText(toDisplay(updateAddress));
  logBox().setPlainText(toDisplay(updateLog));

  connect(&downloadButton(), &QPushButton::clicked, this, &UpdaterWindow::startDownload);
  connect(&stopButton(), &QPushButton::clicked, this, &UpdaterWindow::stopDownload);
  connect(&exitButton(), &QPushButton::clicked, this, &UpdaterWindow::exitProgram);
  connect(&progressTimer(), &QTimer::timeout, this, &UpdaterWindow::showProgress);
  stopWatch_.setSingleShot(true);
  connect(&stopWatch_, &QTimer::timeout, this, &UpdaterWindow::stopOverdue);
}

UpdaterWindow::~UpdaterWindow() = default;

void UpdaterWindow::setExitAction(std::function<void()> action) { exitAction_ = std::move(action); }

void UpdaterWindow::startDownload() {
  // Figures of an earlier download must not show, nor stop the display at 100.
  state_.reset();
  progressBar().setValue(0);
  const bool started = download_.start(
      [this](std::stop_token stop) {
        JobControls controls(*this, stop);
        runUpdateDownload(controls, state_, stop);
      },
      // Queued to the window, so it is dropped when the window has gone.
      [this] { runOnThreadOf(this, [this] { jobEnded(); }); });
  if (!started) {
    messageBox(kDownloadNotStarted);
    return;
  }
  downloadButton().setEnabled(false);
  progressTimer().start(kProgressPeriodMs);
  stopButton().setEnabled(true);
}

void UpdaterWindow::stopDownload() {
  // The job sees the stop within about 100 ms, closes the temporary file on
  // its way out and ends; the idle buttons follow when it has (jobEnded).
  if (!download_.requestStop()) return;  // it has just ended by itself
  stopButton().setEnabled(false);
  progressTimer().stop();
  stopWatch_.start(kStopWait);
}

void UpdaterWindow::stopOverdue() {
  if (!download_.running()) return;
  // The job is stuck where no stop reaches it (a file system that does not
  // answer): the download goes on as far as the window can tell.
  stopButton().setEnabled(true);
  progressTimer().start(kProgressPeriodMs);
  messageBox(kDownloadNotStopped);
}

void UpdaterWindow::jobEnded() {
  stopWatch_.stop();
  setIdleButtons();
}

void UpdaterWindow::exitProgram() {
  // The transfer writes whole chunks with one system call each, and what the
  // temporary file holds is continued by the next run: nothing to wait for.
  download_.requestStop();
  exitAction_();
}

void UpdaterWindow::setIdleButtons() {
  downloadButton().setEnabled(true);
  stopButton().setEnabled(false);
}

void UpdaterWindow::showProgress() {
  ProgressLabels labels(*this);
  showDownloadProgress(state_, labels);
}

UpdaterWindow* openUpdaterWindow(const std::string& updateName, const std::string& updateAddress,
                                 const std::string& updateLog, PackageTerms terms, QWidget* splashWindow) {
  auto* window = new UpdaterWindow(updateName, updateAddress, updateLog, std::move(terms), splashWindow);
  window->show();
  return window;
}

}  // namespace qimubox
