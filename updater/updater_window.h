// The updater window: shows the update log, downloads the new version to the
// desktop on a worker of its own, shows the progress once a second, and can
// end the program.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>

#include "forms/updater_form.h"
#include "platform/worker_pool.h"
#include "updater/download_state.h"
#include "updater/update_job.h"
#include "updater/update_signature.h"

namespace qimubox {

class UpdaterWindow : public UpdaterForm {
  Q_OBJECT

 public:
  // `updateName` (the update's file name) names the file on the desktop,
  // `updateAddress` is downloaded, `updateLog` is shown, all GBK; `terms`
  // check the download. The "下载完成" box is owned by `splashWindow` (may be none).
  UpdaterWindow(const std::string& updateName, const std::string& updateAddress, const std::string& updateLog,
                PackageTerms terms = {}, QWidget* splashWindow = nullptr);
  // Stops a running download and waits for it; its temporary file stays for
  // the next start.
  ~UpdaterWindow() override;

  // What "退出" does once it has asked a running download to stop; it does
  // not wait for it. The default ends the process at once with exit code 0.
  void setExitAction(std::function<void()> action);

  const DownloadState& downloadState() const { return state_; }
  // From "立即更新" until the job's outcome has been applied.
  bool downloadRunning() const { return running_; }

 private:
  class ProgressLabels;

  void startDownload();
  UpdateRequest requestFromControls() const;
  void stopDownload();
  void stopOverdue();
  void applyOutcome(const UpdateOutcome& outcome);
  void jobEnded();
  void exitProgram();
  void setIdleButtons();
  void showProgress();

  QWidget* splashWindow_;
  const PackageTerms terms_;
  std::function<void()> exitAction_;
  // Reports a stop that the job has not followed in time.
  QTimer stopWatch_;
  DownloadState state_;
  // The stop of the current download; a fresh one for each.
  std::stop_source stop_;
  bool running_ = false;
  // The download's one worker, made at the first start so that a thread the
  // system refuses is reported there. Last member: stopped and joined first,
  // so the job never outlives what it uses.
  std::unique_ptr<WorkerPool> worker_;
};

// Loads the updater window, not modal and without an owner, and shows it.
UpdaterWindow* openUpdaterWindow(const std::string& updateName, const std::string& updateAddress,
                                 const std::string& updateLog, PackageTerms terms = {},
                                 QWidget* splashWindow = nullptr);

}  // namespace qimubox
