// The login behind the splash window's 进入软件: connect, select the
// database, switch to GBK and read the settings, all on the catalog thread
// while the window keeps running, then hand over to the version gate.
#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <string>

#include "browser/program_state.h"

namespace qimubox {

class SplashForm;

struct DatabaseAddress {
  std::string host;
  unsigned port = 0;
  std::string user;
  std::string password;
  std::string caFile;  // see ConnectValues
};

// The build's catalog server and account.
DatabaseAddress buildDatabaseAddress();

class LoginSequence : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMinimumSettingsWaitMilliseconds = 200;

  // `settingsRead` runs on the GUI thread once the settings have come and
  // at least 200 ms have passed; `endProgram` ends the program with an exit
  // code.
  LoginSequence(SplashForm& splash, ProgramState& state, DatabaseAddress database, std::function<void()> settingsRead,
                std::function<void(int code)> endProgram);

  // 进入软件. Runs once; later clicks do nothing.
  void login();

 private:
  void opened(bool connected);
  // Hands over once both the settings and the end of the minimum wait have come.
  void handOverWhenDone();

  SplashForm& splash_;
  ProgramState& state_;
  const DatabaseAddress database_;
  std::function<void()> settingsRead_;
  std::function<void(int)> endProgram_;
  bool started_ = false;
  bool settingsCame_ = false;
  QTimer minimumWait_;
};

}  // namespace qimubox
