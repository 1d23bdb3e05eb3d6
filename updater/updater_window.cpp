#include "updater/updater_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "platform/desktop.h"
#include "platform/gbk_convert.h"
#include "platform/message_box.h"
#include "platform/texts.h"
#include "updater/download_progress.h"

namespace qimubox {
namespace {

constexpr int kProgressPeriodMs = 1000;
// A stop is seen by the job within 100 ms; this allows for a slow disk before
// the stop is reported as failed.
constexpr std::chrono::milliseconds kStopWait{3000};

}  // namespace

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
  if (!worker_) {
    try {
      worker_ = std::make_unique<WorkerPool>(1);
    } catch (const std::system_error&) {
      messageBox(kDownloadNotStarted);
      return;
    }
  }
  stop_ = std::stop_source();
  running_ = true;
  worker_->run(
      this, stop_.get_token(),
      [request = requestFromControls(), &state = state_](std::stop_token stop) {
        return runUpdateDownload(request, state, std::move(stop));
      },
      [this](const UpdateOutcome& outcome) { applyOutcome(outcome); });
  downloadButton().setEnabled(false);
  progressTimer().start(kProgressPeriodMs);
  stopButton().setEnabled(true);
}

UpdateRequest UpdaterWindow::requestFromControls() const {
  return {fromDisplay(downloadAddressBox().text()), fromDisplay(savePathBox().text()), terms_};
}

void UpdaterWindow::stopDownload() {
  // The job sees the stop within about 100 ms, closes the temporary file on
  // its way out and ends; the idle buttons follow with its outcome (jobEnded).
  if (!running_ || !stop_.request_stop()) return;  // not running, or asked already
  stopButton().setEnabled(false);
  progressTimer().stop();
  stopWatch_.start(kStopWait);
}

void UpdaterWindow::stopOverdue() {
  if (!running_) return;
  // The job is stuck where no stop reaches it (a file system that does not
  // answer): the download goes on as far as the window can tell.
  stopButton().setEnabled(true);
  progressTimer().start(kProgressPeriodMs);
  messageBox(kDownloadNotStopped);
}

void UpdaterWindow::applyOutcome(const UpdateOutcome& outcome) {
  // Once the user has stopped the download nothing more is said, also when
  // the job had got past the point where it would have seen the stop.
  if (outcome.kind == UpdateOutcome::Kind::Stopped || stop_.stop_requested()) {
    jobEnded();
    return;
  }
  if (progressBar().value() >= 100) progressTimer().stop();
  jobEnded();
  if (outcome.message.empty()) return;
  QWidget* owner = outcome.kind == UpdateOutcome::Kind::Completed ? splashWindow_ : nullptr;
  messageBox(outcome.message, kMessageOk, kDefaultMessageTitle, owner);
}

void UpdaterWindow::jobEnded() {
  running_ = false;
  stopWatch_.stop();
  setIdleButtons();
}

void UpdaterWindow::exitProgram() {
  // The transfer writes whole chunks with one system call each, and what the
  // temporary file holds is continued by the next run: nothing to wait for.
  stop_.request_stop();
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
