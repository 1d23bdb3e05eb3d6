// The splash window's login and the version gate, against the test database.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <optional>
#include <thread>

#include "browser/category.h"
#include "forms/controls/picture_box.h"
#include "forms/controls/super_list_box.h"
#include "forms/form_control.h"
#include "qimubox/build_values.h"
#include "startup/client_program.h"
#include "tests/browser/browser_fixture.h"
#include "tests/support/eventually.h"
#include "tests/support/signed_release.h"

namespace qimubox::testing {
namespace {

// Raw bytes, compared exactly with the text given to the message box. The leading space in
// kConnectFailed is part of the expected text.
const std::string kUpdateQuestion =
    "\xB5\xB1\xC7\xB0\xD2\xD1\xD3\xD0\xD0\xC2\xB0\xE6\xB1\xBE\xCA\xC7\xB7\xF1\xB8\xFC\xD0\xC2";  // 当前已有新版本是否更新
// 当前为最新版本无需更新
const std::string kUpToDate =
    "\xB5\xB1\xC7\xB0\xCE\xAA\xD7\xEE\xD0\xC2\xB0\xE6\xB1\xBE\xCE\xDE\xD0\xE8\xB8\xFC\xD0\xC2";
const std::string kConnectFailed =
    " \xCA\xFD\xBE\xDD\xBF\xE2\xC1\xB4\xBD\xD3\xCA\xA7\xB0\xDC\xA3\xAC\xC7\xEB\xBC\xEC\xB2\xE9\xCD\xF8\xC2\xE7";

// start loads the catalog and then builds the program, with the StatementLog made first so that it
// records every statement the program sends. TearDown destroys the program before the log, so
// nothing is still sending into a log that is gone.
class Login : public ::testing::Test {
 protected:
  // endProgram only records the exit code, so an ending program does not end the test process. The
  // statistics and picture fetches return empty at once, and the 1 ms retry wait keeps statistics
  // retries from slowing the tests.
  ClientOptions options(unsigned port, const std::string& updateKey) {
    ClientOptions made;
    made.updatePublicKey = updateKey;
    made.database = {testdb::serverHost, port, build::databaseUser, build::databasePassword, testdb::demoCaFile()};
    made.endProgram = [this](int code) { exitCodes.push_back(code); };
    made.mainWindow.statsHost = "127.0.0.1:1";
    made.mainWindow.statsFetch = [](const std::string&, const std::stop_token&) { return std::string(); };
    made.mainWindow.statsRetryWait = std::chrono::milliseconds(1);
    made.mainWindow.pictureFetch = [](const std::string&, const std::stop_token&) { return std::string(); };
    return made;
  }
  // Without a key built in unless one is given: the rows are not signed.
  void start(const std::vector<SiteSettings>& settings, const std::string& updateKey = "") {
    testdb::CatalogFixture fixture;
    fixture.settings = settings;
    // Three catalog entries, which the TLS login test expects to see as three rows in the home
    // view.
    fixture.entries = entries(3, "1");
    ASSERT_TRUE(testdb::loadCatalog(fixture));
    log = std::make_unique<StatementLog>();
    program = std::make_unique<ClientProgram>(options(testdb::testServer().port, updateKey));
  }
  void clickLogin() { program->splash().loginButton().click(); }
  // Login is finished once the splash has handed over to either window; the tests wait on this.
  bool handedOver() { return program->mainWindow() != nullptr || program->updaterWindow() != nullptr; }
  // Counts only exact matches of the whole statement text.
  int sent(const std::string& statement) {
    const std::vector<std::string> all = log->statements();
    return static_cast<int>(std::count(all.begin(), all.end(), statement));
  }
  void TearDown() override {
    program.reset();
    log.reset();
  }

  ScriptedMessageBoxes boxes;
  std::vector<int> exitCodes;
  std::unique_ptr<StatementLog> log;
  std::unique_ptr<ClientProgram> program;
};

// The update address points at port 1, where nothing listens, so no case downloads anything.
SiteSettings settings(const std::string& zxbb, const std::string& qzgx) {
  SiteSettings made = settingsWithVersion(zxbb);
  made.forcedUpdateSwitch = qzgx;
  made.updateAddress = "http://127.0.0.1:1/update.zip";
  made.updateFileName = "qimubox-update";
  return made;
}

// Signs the row over the bytes "package bytes" with the demo private key. The signature is checked
// only when start is given the matching public key.
SiteSettings signedSettings(const std::string& zxbb, const std::string& qzgx) {
  SiteSettings made = settings(zxbb, qzgx);
  made.sidePanelSwitch = kOn;
  signInto(made, "package bytes", demoPrivateKeyPath());
  return made;
}

// The running version is V1.0. Without a key, any difference in the version text asks the
// question: "v1.0" and "V1.0 " both differ. Only a switch exactly equal to kOn forces the update,
// which then goes straight to the updater without a question. An empty ht asks, and only the first
// row is read. Example: "older, Yes" asks about V0.9, gets Yes and opens the updater.
TEST_F(Login, VersionGateBranches) {
  struct Case {
    const char* what;
    std::vector<SiteSettings> rows;
    int answer;  // to the question, when one is asked
    bool asked;
    bool mainWindow;
  };
  const std::vector<Case> cases = {
      {"same version", {settings("V1.0", "")}, kAnswerNo, false, true},
      {"same version, forced", {settings("V1.0", kOn)}, kAnswerNo, false, true},
      {"newer, forced", {settings("V1.1", kOn)}, kAnswerNo, false, false},
      {"older, No", {settings("V0.9", "")}, kAnswerNo, true, true},
      {"older, Yes", {settings("V0.9", "")}, kAnswerYes, true, false},
      {"lower case", {settings("v1.0", "")}, kAnswerNo, true, true},
      {"trailing blank", {settings("V1.0 ", "")}, kAnswerNo, true, true},
      {"switch not exactly on", {settings("V1.1", "ON")}, kAnswerNo, true, true},
      {"empty ht", {}, kAnswerNo, true, true},
      {"two rows, the first counts", {settings("V1.0", ""), settings("V2.0", kOn)}, kAnswerNo, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMessageBoxes caseBoxes;  // answers this case's boxes only
    caseBoxes.answerNext(c.answer);
    // Each case reloads the catalog and builds a new program, which is destroyed at the end of the
    // loop body.
    start(c.rows);
    clickLogin();
    EXPECT_EVENTUALLY(handedOver());
    EXPECT_EQ(caseBoxes.count(), c.asked ? 1u : 0u);
    if (caseBoxes.count() == 1) {
      EXPECT_EQ(caseBoxes.shown()[0].text, kUpdateQuestion);
      EXPECT_EQ(caseBoxes.shown()[0].style, kMessageYesNo);
      EXPECT_EQ(caseBoxes.shown()[0].title, kDefaultMessageTitle);
    }
    EXPECT_EQ(program->mainWindow() != nullptr, c.mainWindow);
    // Exactly one of the two windows must exist, and the splash must be hidden.
    EXPECT_EQ(program->updaterWindow() != nullptr, !c.mainWindow);
    if (program->mainWindow() != nullptr) {
      EXPECT_TRUE(program->mainWindow()->isVisible());
    }
    if (program->updaterWindow() != nullptr) {
      EXPECT_TRUE(program->updaterWindow()->isVisible());
    }
    EXPECT_FALSE(program->splash().isVisible());
    EXPECT_EQ(program->state().runningVersion, "V1.0");
    EXPECT_TRUE(exitCodes.empty());
    program.reset();
  }
}

// With the demo key built in, only a verified newer release is offered; an
// older or equal one opens the main window, whose 检查更新 then says that the
// version is current.
TEST_F(Login, SignedReleasesThatAreNotNewerAreNotOffered) {
  struct Case {
    const char* what;
    SiteSettings row;
    bool asked;
    bool mainWindow;
  };
  SiteSettings unsignedNewer = settings("V1.1", "");
  unsignedNewer.sidePanelSwitch = kOn;
  // With the key, versions compare by number: V1.0.1 is newer, and V1.0.0 equals V1.0. A
  // lower-case "v" or a missing signature means no offer, and a forced newer release opens the
  // updater without asking.
  const std::vector<Case> cases = {
      {"newer", signedSettings("V1.1", ""), true, true},
      {"newer, forced", signedSettings("V1.1", kOn), false, false},
      {"newer by its patch", signedSettings("V1.0.1", ""), true, true},
      {"equal", signedSettings("V1.0", ""), false, true},
      {"equal with a patch of 0", signedSettings("V1.0.0", kOn), false, true},
      {"older", signedSettings("V0.9", kOn), false, true},
      {"not of the version form", signedSettings("v2.0", kOn), false, true},
      {"newer but unsigned", unsignedNewer, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMessageBoxes caseBoxes;
    caseBoxes.answerNext(kAnswerNo);
    start({c.row}, build::updatePublicKey);
    clickLogin();
    EXPECT_EVENTUALLY(handedOver());
    EXPECT_EQ(caseBoxes.count(), c.asked ? 1u : 0u);
    EXPECT_EQ(program->mainWindow() != nullptr, c.mainWindow);
    if (program->mainWindow() != nullptr) {
      // The update button asks again for a newer release and otherwise reports that the version is
      // current. back() is the latest box shown.
      program->mainWindow()->updateButton().click();
      const std::string expected = c.asked ? kUpdateQuestion : kUpToDate;
      EXPECT_EQ(caseBoxes.shown().back().text, expected);
    }
    program.reset();
  }
}

// The second click comes while the settings read is pending and the third after the handover. Each
// statement is sent only once, so both clicks were ignored.
TEST_F(Login, SequenceOfStatementsAndSecondClickIgnored) {
  start({settings("V1.0", "")});
  EXPECT_FALSE(formControl<PictureBox>(program->splash(), "图片框1").isVisible());
  clickLogin();
  // The click shows picture box 1 while box 13 stays hidden.
  EXPECT_TRUE(formControl<PictureBox>(program->splash(), "图片框1").isVisible());
  EXPECT_FALSE(formControl<PictureBox>(program->splash(), "图片框13").isVisible());
  clickLogin();  // during the wait for the settings thread
  EXPECT_EVENTUALLY(handedOver());
  clickLogin();
  const std::vector<std::string> all = log->statements();
  ASSERT_GE(all.size(), 2u);
  EXPECT_EQ(all[0], "SET NAMES GBK");
  EXPECT_EQ(all[1], "SELECT * FROM ht");
  EXPECT_EQ(sent("SET NAMES GBK"), 1);
  EXPECT_EQ(sent("SELECT * FROM ht"), 1);
  EXPECT_EQ(program->state().settings.groupLink, settings("V1.0", "").groupLink);
}

TEST_F(Login, WaitsAtLeast200MillisecondsAndForASlowSettingsRead) {
  start({settings("V1.0", "")});
  log.reset();
  // The observer runs on the sending thread before the statement goes: the settings read takes 400 ms.
  setStatementObserver([](const std::string& statement) {
    if (statement == "SELECT * FROM ht") std::this_thread::sleep_for(std::chrono::milliseconds(400));
  });
  QElapsedTimer clock;
  clock.start();
  clickLogin();
  // Right after the click nothing has been handed over, even though the read is delayed on another
  // thread.
  EXPECT_FALSE(handedOver());
  EXPECT_EVENTUALLY(handedOver());
  // At least 400 ms passed, so the handover waited for the slow read and not only for the 200 ms
  // minimum.
  EXPECT_GE(clock.elapsed(), 400);
  // Clears the delay so later statements run at full speed.
  setStatementObserver({});
  EXPECT_NE(program->mainWindow(), nullptr);  // the gate saw V1.0: it ran after the read
  EXPECT_EQ(boxes.count(), 0u);
}

TEST_F(Login, QuickSettingsReadStillWaits200Milliseconds) {
  start({settings("V1.0", "")});
  QElapsedTimer clock;
  clock.start();
  clickLogin();
  EXPECT_EVENTUALLY(handedOver());
  // Even a quick read is held until at least 200 ms after the click.
  EXPECT_GE(clock.elapsed(), 200);
}

TEST_F(Login, UnreachableServerTellsTheUserAndEndsWithZero) {
  log = std::make_unique<StatementLog>();
  program = std::make_unique<ClientProgram>(options(1, ""));  // nothing listens on port 1
  clickLogin();
  ASSERT_EVENTUALLY(boxes.count() == 1u);
  EXPECT_EQ(boxes.shown()[0].text, kConnectFailed);
  EXPECT_EQ(boxes.shown()[0].style, kMessageOk);
  EXPECT_EQ(boxes.shown()[0].title, kDefaultMessageTitle);
  // The failure box has no owner window, no statement was logged, and the catalog connection ends
  // closed.
  EXPECT_EQ(boxes.shown()[0].owner, nullptr);
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_FALSE(handedOver());
  EXPECT_TRUE(log->statements().empty());
  EXPECT_TRUE(program->state().catalog.closed());
}

// The login goes over TLS: the server reports a cipher for the program's own
// connection, and the main window shows the rows read through it.
TEST_F(Login, LogsInOverTlsAndShowsRows) {
  start({settings("V1.0", "")});
  clickLogin();
  ASSERT_EVENTUALLY(program->mainWindow() != nullptr);
  MainWindow& window = *program->mainWindow();
  EXPECT_EVENTUALLY(window.catalogIdle() && window.pages().list(kHomeView).rowCount() == 3);
  std::optional<std::string> cipher;
  // The lambda runs with the catalog's connection, and its result comes back through the callback.
  // A non-empty Ssl_cipher shows that this very session is encrypted.
  program->state().catalog.run(
      &window,
      [](CatalogThread::Connection& connection, const std::stop_token&) {
        std::string value;
        if (execute(connection.get(), "SHOW SESSION STATUS LIKE 'Ssl_cipher'")) {
          std::unique_ptr<RecordSet> records = storeResult(connection.get());
          readField(records.get(), "Value", value);
        }
        return value;
      },
      [&cipher](std::string value) { cipher = std::move(value); });
  ASSERT_EVENTUALLY(cipher.has_value());
  EXPECT_FALSE(cipher->empty());
}

// A server whose certificate the build's CA did not sign is a server that
// cannot be reached, as far as the user is told.
TEST_F(Login, ServerWithAnUntrustedCertificateIsAConnectFailure) {
  // Makes a separate CA and certificate for 127.0.0.1. Handing the client this CA means the test
  // server's certificate does not verify.
  const std::optional<testdb::TlsFiles> other = testdb::makeTlsFiles("test-tls-login", "127.0.0.1");
  ASSERT_TRUE(other.has_value());
  log = std::make_unique<StatementLog>();
  ClientOptions untrusting = options(testdb::testServer().port, "");
  untrusting.database.caFile = other->caFile;
  program = std::make_unique<ClientProgram>(std::move(untrusting));
  clickLogin();
  ASSERT_EVENTUALLY(boxes.count() == 1u);
  EXPECT_EQ(boxes.shown()[0].text, kConnectFailed);
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_FALSE(handedOver());
  EXPECT_TRUE(log->statements().empty());
}

TEST_F(Login, CloseBeforeLoginEndsWithoutDatabaseTraffic) {
  start({settings("V1.0", "")});
  // Closing the splash before any login ends with code 0 and sends nothing to the database.
  program->splash().closeButton().click();
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  EXPECT_FALSE(program->splash().isVisible());
  EXPECT_TRUE(log->statements().empty());
  EXPECT_TRUE(program->state().catalog.closed());
}

TEST_F(Login, MinimiseButton) {
  start({settings("V1.0", "")});
  program->splash().minimizeButton().click();
  // Minimising only changes the window state; it ends nothing.
  EXPECT_TRUE(program->splash().windowState() & Qt::WindowMinimized);
  EXPECT_TRUE(exitCodes.empty());
}

TEST_F(Login, UpdateCheckFromTheMainWindowOpensTheUpdaterAndHidesIt) {
  SiteSettings newer = settings("V1.1", "");
  newer.sidePanelSwitch = kOn;
  // Answers are taken in order: No to the gate's question, then, after the handover, Yes to the
  // main window's question.
  boxes.answerNext(kAnswerNo);  // the gate's question: stay with the main window
  start({newer});
  clickLogin();
  EXPECT_EVENTUALLY(program->mainWindow() != nullptr);
  boxes.answerNext(kAnswerYes);
  program->mainWindow()->updateButton().click();
  ASSERT_NE(program->updaterWindow(), nullptr);
  EXPECT_TRUE(program->updaterWindow()->isVisible());
  EXPECT_FALSE(program->mainWindow()->isVisible());
  // The question from the main window is owned by that window, unlike the splash's failure box,
  // which has no owner.
  EXPECT_EQ(boxes.shown().back().owner, program->mainWindow());
}

TEST_F(Login, MainWindowCloseEndsWithZeroAndTheExitRoutineReleasesAll) {
  start({settings("V1.0", "")});
  clickLogin();
  EXPECT_EVENTUALLY(program->mainWindow() != nullptr);
  program->mainWindow()->closeButton().click();
  EXPECT_EQ(exitCodes, std::vector<int>{0});
  // Closing the main window ends with code 0 and closes the catalog connection before the program
  // is destroyed.
  EXPECT_TRUE(program->state().catalog.closed());
  program.reset();  // the exit routine, with the statistics thread possibly still running
}

}  // namespace
}  // namespace qimubox::testing
