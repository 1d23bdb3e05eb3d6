/*
 * Finds the run's MariaDB server from the state file that catalog.sh writes, opens GBK connections
 * to it as tool or as admin, and fills the catalog tables from fixtures or raw statements. Every
 * load first goes through emptyCatalog, whose admin connection then runs the inserts; values are
 * escaped through that connection, so they match its GBK character set. PrivateServer drives its
 * own server through the same script: state_ is set only when a start succeeded and cleared before
 * a stop runs, so running() is false once a stop has been asked for.
 */
#include "tests/support/db/test_database.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <thread>

#include "qimubox/build_values.h"

namespace qimubox::testdb {

namespace {

// The name and page indexes too: a TRUNCATE fires no trigger.
const char* const catalogTables[] = {"ht", "wzsj", "wzsj_gram", "wzsj_block", "ggw"};

// Connects with no database, then selects "tool" and switches to GBK; a failure at any step drops
// the connection and gives null.
std::unique_ptr<DbConnection> connectGbk(const ServerState& server, const std::string& user,
                                         const std::string& password, std::stop_token stop = {}) {
  std::unique_ptr<DbConnection> connection =
      connect(serverHost, user, password, "", server.port, demoCaFile(), std::move(stop));
  if (!selectDatabase(connection.get(), "tool") || !execute(connection.get(), "SET NAMES GBK")) {
    return nullptr;
  }
  return connection;
}

// Stops at the first refused statement and reports it to the test without ending it; the
// statements after it are not run, and an empty list gives true.
bool runAll(DbConnection* connection, const std::vector<std::string>& statements) {
  for (const std::string& statement : statements) {
    if (!execute(connection, statement)) {
      ADD_FAILURE() << "statement refused: " << statement;
      return false;
    }
  }
  return true;
}

// Connects as admin and empties the three catalog tables.
std::unique_ptr<DbConnection> emptyCatalog(const ServerState& server) {
  std::unique_ptr<DbConnection> admin = connectAsAdmin(server);
  if (admin == nullptr) {
    ADD_FAILURE() << "cannot connect as admin to port " << server.port;
    return nullptr;
  }
  for (const char* table : catalogTables) {
    // A refused TRUNCATE gives null, and runAll has already reported it.
    if (!runAll(admin.get(), {std::string("TRUNCATE TABLE ") + table})) return nullptr;
  }
  return admin;
}

// Each text is escaped and quoted, with a comma before all but the first: "a" and "b" give
// "('a','b')", and no texts give "()".
std::string valuesOf(DbConnection* connection, const std::vector<const std::string*>& texts) {
  std::string values = "(";
  for (const std::string* text : texts) {
    if (values.size() > 1) values += ',';
    values += quoted(connection, *text);
  }
  return values + ')';
}

std::string entryValues(DbConnection* connection, const CatalogEntry& entry) {
  // Id 0 is written as NULL so that the database picks the next free id.
  const std::string id = entry.id == 0 ? std::string("NULL") : std::to_string(entry.id);
  // substr(1) drops the opening parenthesis of valuesOf, so id 5 and its seven texts give
  // "(5,'…',…)" as one tuple.
  return "(" + id + "," +
         valuesOf(connection, {&entry.category, &entry.name, &entry.introduction, &entry.iconAddress,
                               &entry.downloadAddress, &entry.updateTime, &entry.sizeText})
             .substr(1);
}

// The column order must match entryValues: the id, then the seven texts in the order it passes
// them.
constexpr const char* entryColumns = "INSERT INTO wzsj (id, fl, mc, jj, tb, xzdz, gxsj, rjdx) VALUES ";

}  // namespace

const char* demoCaFile() { return QIMUBOX_SOURCE_DIR "/site/tls/demo-only-ca.pem"; }

std::optional<ServerState> readServerState(const std::string& stateFile) {
  std::ifstream in(stateFile);
  if (!in) return std::nullopt;
  ServerState state;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    // Lines without '=' are skipped and unknown keys ignored; a value keeps everything after the
    // first '=', and a repeated key takes its last value.
    if (equals == std::string::npos) continue;
    const std::string key = line.substr(0, equals);
    const std::string value = line.substr(equals + 1);
    if (key == "port") state.port = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
    if (key == "socket") state.socket = value;
    if (key == "pid") state.pid = std::atoi(value.c_str());
    if (key == "admin_user") state.adminUser = value;
    if (key == "admin_password") state.adminPassword = value;
  }
  // A port that is missing or not a number reads as 0, and either it or a missing admin user gives
  // none.
  if (state.port == 0 || state.adminUser.empty()) return std::nullopt;
  return state;
}

ServerState testServer() {
  const char* stateFile = std::getenv("QIMUBOX_TEST_DB_STATE");
  // An unset variable is read as the path "", which does not open, so the test fails below.
  std::optional<ServerState> state = readServerState(stateFile == nullptr ? "" : stateFile);
  if (!state) {
    ADD_FAILURE() << "no test database: run through ctest (fixture catalog_db), "
                     "QIMUBOX_TEST_DB_STATE="
                  << (stateFile == nullptr ? "(unset)" : stateFile);
    // Port 0, so every connection attempted with this state fails.
    return ServerState{};
  }
  return *state;
}

std::unique_ptr<DbConnection> connectAsTool(const ServerState& server, std::stop_token stop) {
  return connectGbk(server, build::databaseUser, build::databasePassword, std::move(stop));
}

bool openAsTool(CatalogThread& catalog, const ServerState& server) {
  // Shared with the callback, which runs on the catalog's thread and may set the value after this
  // call has given up waiting.
  auto opened = std::make_shared<std::promise<bool>>();
  std::future<bool> outcome = opened->get_future();
  catalog.run(
      nullptr,
      [server, opened](CatalogThread::Connection& connection, const std::stop_token& stop) {
        // Stored in the catalog thread's own connection slot, so that thread owns it from here on.
        connection = connectAsTool(server, stop);
        opened->set_value(connection != nullptr);
      },
      [] {});
  // False when sixty seconds pass without an outcome; get is called only once the value is ready.
  return outcome.wait_for(std::chrono::seconds(60)) == std::future_status::ready && outcome.get();
}

std::unique_ptr<DbConnection> connectAsAdmin(const ServerState& server) {
  return connectGbk(server, server.adminUser, server.adminPassword);
}

std::string quoted(DbConnection* connection, const std::string& text) {
  return "'" + escapeText(connection, text).value() + "'";
}

bool loadCatalog(const CatalogFixture& fixture, const ServerState& server) {
  std::unique_ptr<DbConnection> admin = emptyCatalog(server);
  if (admin == nullptr) return false;
  std::vector<std::string> statements;
  for (const SiteSettings& s : fixture.settings) {
    // Eleven columns, listed in the same order as the eleven texts below.
    statements.push_back(
        "INSERT INTO ht (ggnr, zxbb, tgkg, qzgx, qlj, gxdz, gxrz, zxbbmc, gxsha256, gxdx, gxqm) VALUES " +
        valuesOf(admin.get(), {&s.announcement, &s.latestVersion, &s.sidePanelSwitch, &s.forcedUpdateSwitch,
                               &s.groupLink, &s.updateAddress, &s.updateLog, &s.updateFileName, &s.updateSha256,
                               &s.updateSize, &s.updateSignature}));
  }
  for (const CatalogEntry& entry : fixture.entries) {
    statements.push_back(entryColumns + entryValues(admin.get(), entry));
  }
  // Six slots of three texts each, 18 values inserted with no column list, so the order must be
  // the table's column order.
  for (const std::array<BannerSlot, 6>& slots : fixture.banners) {
    std::vector<const std::string*> texts;
    for (const BannerSlot& slot : slots) {
      texts.insert(texts.end(), {&slot.pictureAddress, &slot.linkAddress, &slot.title});
    }
    // Inserting settings, then entries, then banners keeps entries with id 0 numbered in fixture
    // order.
    statements.push_back("INSERT INTO ggw VALUES " + valuesOf(admin.get(), texts));
  }
  return runAll(admin.get(), statements);
}

bool loadCatalogSql(const std::vector<std::string>& statements, const ServerState& server) {
  std::unique_ptr<DbConnection> admin = emptyCatalog(server);
  // The statements run only when emptying succeeded.
  return admin != nullptr && runAll(admin.get(), statements);
}

// Appends without emptying the catalog, 1000 rows per INSERT: 2500 entries take three statements
// of 1000, 1000 and 500. A count of 0 or less runs nothing and gives true.
bool insertSyntheticEntries(int count, const ServerState& server) {
  std::unique_ptr<DbConnection> admin = connectAsAdmin(server);
  if (admin == nullptr) return false;
  constexpr int rowsPerStatement = 1000;
  for (int first = 0; first < count; first += rowsPerStatement) {
    std::string statement = entryColumns;
    for (int n = first; n < std::min(count, first + rowsPerStatement); ++n) {
      CatalogEntry entry;
      // n % 7 + 1 cycles 1..7: n = 0 gives 1, n = 6 gives 7 and n = 7 gives 1 again.
      entry.category = std::to_string(n % 7 + 1);
      entry.name = "\xC8\xED\xBC\xFE" + std::to_string(n);           // 软件
      entry.introduction = "\xBC\xF2\xBD\xE9 " + std::to_string(n);  // 简介
      entry.iconAddress = "http://127.0.0.1/icons/icon01.png";
      entry.downloadAddress = "http://127.0.0.1/downloads/soft" + std::to_string(n) + ".zip";
      entry.updateTime = "2026-11-03";
      entry.sizeText = "12.5MB";
      // A comma before every row but the first of its batch.
      if (n > first) statement += ',';
      statement += entryValues(admin.get(), entry);
    }
    if (!runAll(admin.get(), {statement})) return false;
  }
  return true;
}

std::optional<TlsFiles> makeTlsFiles(const std::string& name, const std::string& hostName) {
  const std::string folder = std::string(QIMUBOX_TEST_DATA_DIR) + "/" + name;
  const std::string command = std::string("bash '") + QIMUBOX_CATALOG_SCRIPT + "' tls-init '" + folder + "' --name " +
                              hostName + " >'" + folder + ".log' 2>&1";
  // Only the script's exit status is checked; its output goes to the folder's .log beside it.
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return TlsFiles{folder + "/ca.pem", folder + "/server-cert.pem", folder + "/server-key.pem"};
}

TlsFiles demoTlsFiles() {
  const std::string folder = std::string(QIMUBOX_SOURCE_DIR) + "/site/tls/";
  return {demoCaFile(), folder + "demo-only-server-cert.pem", folder + "demo-only-server-key.pem"};
}

PrivateServer::PrivateServer(const std::string& name, const std::string& dataSet)
    : dataFolder_(std::string(QIMUBOX_TEST_DATA_DIR) + "/" + name), dataSet_(dataSet) {
  // Port "auto" and a reset, so the server starts on a free port with fresh data.
  start("auto", true);
}

void PrivateServer::start(const std::string& port, bool reset) {
  const std::string command = std::string("bash '") + QIMUBOX_CATALOG_SCRIPT + "' start" + (reset ? " --reset" : "") +
                              " --port " + port + " --data " + dataSet_ + " --password " + build::databasePassword +
                              " --datadir '" + dataFolder_ + "' >>'" + dataFolder_ + ".log' 2>&1";
  // On a failed start state_ keeps its earlier value; a state file that reads as none also leaves
  // the server counted as not running.
  if (std::system(command.c_str()) == 0) state_ = readServerState(dataFolder_ + "/state");
}

bool PrivateServer::restart() {
  // Read before stop, which clears state_; port 0 means it never ran, and restart gives false.
  const unsigned port = state().port;
  if (!stop() || port == 0) return false;
  start(std::to_string(port), false);
  // Succeeds only if the server came back on the port it had.
  return running() && state_->port == port;
}

bool PrivateServer::pause() {
  if (!state_ || ::kill(state_->pid, SIGSTOP) != 0) return false;
  // The signal is delivered asynchronously: wait until every thread has stopped.
  const std::string taskFolder = "/proc/" + std::to_string(state_->pid) + "/task";
  // Polls every 5 ms for about five seconds; on time-out it gives false and the server stays
  // frozen.
  for (int waited = 0; waited < 5000; waited += 5) {
    bool allStopped = true;
    for (const auto& task : std::filesystem::directory_iterator(taskFolder)) {
      std::ifstream stat(task.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // Searched from the end because the name in parentheses may itself contain ')'; the state
      // letter follows it after a space, and 'T' means stopped. An unreadable stat counts as not
      // stopped.
      const std::size_t afterName = line.rfind(')');
      if (afterName == std::string::npos || afterName + 2 >= line.size() || line[afterName + 2] != 'T')
        allStopped = false;
    }
    if (allStopped) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

bool PrivateServer::resume() { return state_ && ::kill(state_->pid, SIGCONT) == 0; }

PrivateServer::~PrivateServer() { stop(); }

bool PrivateServer::stop() {
  if (!state_) return true;
  // A frozen server could not shut down, so it is let go on first.
  resume();
  // Cleared before the script runs, so even a failed stop leaves running() false.
  state_.reset();
  const std::string command = std::string("bash '") + QIMUBOX_CATALOG_SCRIPT + "' stop --datadir '" + dataFolder_ +
                              "' >>'" + dataFolder_ + ".log' 2>&1";
  return std::system(command.c_str()) == 0;
}

}  // namespace qimubox::testdb
