// The updater window's controls as plain values, for running the update job
// on a test's thread; messages go through the message-box seam.
#pragma once

#include <functional>
#include <string>

#include "platform/message_box.h"
#include "updater/update_job.h"

namespace qimubox::testing {

// The window's controls as plain values; the job runs on the test's thread.
class PlainControls : public UpdateControls {
 public:
  std::string downloadAddress() override { return address; }
  std::string savePath() override { return path; }
  void setIdleButtons() override { ++idleButtonsSet; }
  int progressPosition() override {
    if (onProgressRead) onProgressRead();
    return barPosition;
  }
  void stopProgressTimer() override { timerStopped = true; }
  QWidget* completionMessageOwner() override { return splash; }
  void showMessage(const std::string& gbkText, QWidget* owner) override {
    messageBox(gbkText, kMessageOk, kDefaultMessageTitle, owner);
  }
  PackageTerms packageTerms() override { return terms; }

  std::string address;
  std::string path;
  PackageTerms terms;
  // Runs as the job reads the bar, after the transfer and its check.
  std::function<void()> onProgressRead;
  int barPosition = 0;
  int idleButtonsSet = 0;
  bool timerStopped = false;
  QWidget* splash = reinterpret_cast<QWidget*>(0x1);  // only compared, never used
};

}  // namespace qimubox::testing
