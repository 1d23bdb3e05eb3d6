// The version gate at the end of the login: the main window unless the
// published update is one to offer, otherwise the updater window, after a
// question unless the update is forced.
#pragma once

#include <functional>

#include "browser/program_state.h"
#include "updater/update_signature.h"

class QWidget;

namespace qimubox {

struct GateWindows {
  std::function<void()> openMainWindow;
  std::function<void()> openUpdaterWindow;
};

// Whether the update published as `latest` is offered to `runningVersion`:
// without a key built in, any other version is; a signed one only when it is
// newer, so that an old signed release cannot be brought back; a rejected
// one never.
bool isUpdateOffered(const std::string& runningVersion, const std::string& latest, UpdateTrust trust);

// Sets state.runningVersion and state.updateOffered (the published update
// judged as `trust`), loads the next window and hides `splash`.
void runVersionGate(ProgramState& state, UpdateTrust trust, const GateWindows& windows, QWidget& splash);

}  // namespace qimubox
