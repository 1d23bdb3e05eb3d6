/*
 * Runs the login on the catalog thread in two steps, connecting and then reading the settings;
 * each result comes back on the GUI thread. started_ stops a second run. A failed connect shows a
 * message, closes the catalog and ends the program with code 0. The hand-over needs both the
 * settings and the end of the minimum wait, so handOverWhenDone is called from each and acts only
 * on the second call.
 */
#include "startup/login_sequence.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <utility>

#include "catalogdb/catalog_queries.h"
#include "forms/controls/picture_box.h"
#include "forms/splash_form.h"
#include "platform/message_box.h"
#include "platform/texts.h"
#include "qimubox/build_values.h"
#include "startup/site_settings.h"

namespace qimubox {

namespace {

// An installed client reads the CA installed with it; one run from its build
// tree reads the file the build was given.
std::string catalogCaFile() {
  // QFileInfo equality compares the two folder paths, so the program's own folder decides which CA
  // file is used.
  const bool installed =
      QFileInfo(QCoreApplication::applicationDirPath()) == QFileInfo(QString::fromUtf8(build::installedProgramFolder));
  return installed ? build::installedDatabaseCaFile : build::databaseCaFile;
}

}  // namespace

DatabaseAddress buildDatabaseAddress() {
  return {build::databaseHost, build::databasePort, build::databaseUser, build::databasePassword, catalogCaFile()};
}

LoginSequence::LoginSequence(SplashForm& splash, ProgramState& state, DatabaseAddress database,
                             std::function<void()> settingsRead, std::function<void(int)> endProgram)
    : splash_(splash),
      state_(state),
      database_(std::move(database)),
      settingsRead_(std::move(settingsRead)),
      endProgram_(std::move(endProgram)) {
  // Single shot, so the wait ends once per login.
  minimumWait_.setSingleShot(true);
  connect(&minimumWait_, &QTimer::timeout, this, &LoginSequence::handOverWhenDone);
}

void LoginSequence::login() {
  if (started_) return;
  started_ = true;
  splash_.showConnecting();

  state_.catalog.run(
      this,
      [database = database_](CatalogThread::Connection& connection, const std::stop_token& stop) {
        // No database is named at connect time; startCatalogSession selects the build's database
        // next.
        connection = qimubox::connect(database.host, database.user, database.password, std::string(), database.port,
                                      database.caFile, stop);
        if (!connection) return false;
        startCatalogSession(connection.get(), build::databaseName);
        return true;
      },
      [this](bool connected) { opened(connected); });
}

void LoginSequence::opened(bool connected) {
  if (!connected) {
    messageBox(kConnectFailed);
    state_.catalog.close();
    endProgram_(0);
    return;
  }
  state_.catalog.run(
      this,
      [settings = state_.settings](CatalogThread::Connection& connection, const std::stop_token&) mutable {
        readSiteSettings(connection.get(), settings);
        return settings;
      },
      [this](SiteSettings settings) {
        state_.settings = std::move(settings);
        settingsCame_ = true;
        handOverWhenDone();
      });
  // The wait starts with the read: settings that arrive after 50 ms are handed over at 200 ms, and
  // settings that arrive after 300 ms are handed over at once.
  minimumWait_.start(kMinimumSettingsWaitMilliseconds);
}

void LoginSequence::handOverWhenDone() {
  if (!settingsCame_ || minimumWait_.isActive()) return;
  settingsCame_ = false;  // hands over once
  settingsRead_();
}

}  // namespace qimubox
