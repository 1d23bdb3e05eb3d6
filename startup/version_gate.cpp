/*
 * Judges whether the published update is offered, from the running version and the signature's
 * verdict, then opens the next window and hides the splash.
 */
#include "startup/version_gate.h"

#include <QWidget>

#include "browser/version_check.h"
#include "platform/message_box.h"

namespace qimubox {

bool isUpdateOffered(const std::string& runningVersion, const std::string& latest, UpdateTrust trust) {
  switch (trust) {
    case UpdateTrust::Unsigned:
      return !isRunningVersion(runningVersion, latest);
    case UpdateTrust::Signed:
      return isNewerVersion(latest, runningVersion);
    case UpdateTrust::Rejected:
      break;
  }
  // Rejected, and any value outside the enumeration, offer nothing.
  return false;
}

void runVersionGate(ProgramState& state, UpdateTrust trust, const GateWindows& windows, QWidget& splash) {
  // Stored first, because the offer is judged from this field.
  state.runningVersion = kRunningVersion;
  state.updateOffered = isUpdateOffered(state.runningVersion, state.settings.latestVersion, trust);
  if (!state.updateOffered) {
    windows.openMainWindow();
  } else if (!isSwitchOn(state.settings.forcedUpdateSwitch)) {
    if (messageBox(kUpdateQuestion, kMessageYesNo) == kAnswerYes) {
      windows.openUpdaterWindow();
    } else {
      windows.openMainWindow();
    }
  } else {
    windows.openUpdaterWindow();
  }
  // Hidden in every branch, after the next window has been opened.
  splash.setVisible(false);
}

}  // namespace qimubox
