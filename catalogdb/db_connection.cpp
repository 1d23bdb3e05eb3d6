#include "catalogdb/db_connection.h"

#include <errmsg.h>
#include <mysql.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>

#include "catalogdb/secure_login.h"
#include "platform/gbk_text.h"
#include "platform/socket_wait.h"

namespace qimubox {

namespace {

// connect and close run one at a time: the client library's first-use set-up
// inside mysql_init is not safe to run on two threads at once.
std::mutex connectionLock;

constexpr unsigned connectTimeoutSeconds = 20;
constexpr unsigned readWriteTimeoutSeconds = 30;
// How often a wait for the server looks at the job's stop.
constexpr int stopCheckMilliseconds = 50;

std::mutex observerLock;
StatementObserver statementObserver;

void reportStatement(const std::string& statement) {
  const std::lock_guard<std::mutex> hold(observerLock);
  if (statementObserver) statementObserver(statement);
}

const char* givenOrNull(const std::string& text) { return text.empty() ? nullptr : text.c_str(); }

// One field of the cursor's row: absent for SQL NULL.
using FieldBytes = std::optional<std::string>;

// Reads the column `column` of the cursor's row and puts the cursor back, so
// that reading never moves it. Empty when there is no such column or no row.
// The cursor is never past the last row (moveToRow checks the row number and
// every read puts it back), so no row at the cursor means no rows at all.
std::optional<FieldBytes> fieldAtCursor(RecordSet* records, const std::string& column) {
  if (records == nullptr) return std::nullopt;
  MYSQL_RES* result = records->handle();
  const MYSQL_FIELD* fields = mysql_fetch_fields(result);
  const unsigned fieldCount = mysql_num_fields(result);
  unsigned index = 0;
  while (index < fieldCount && std::string_view(fields[index].name, fields[index].name_length) != column) {
    ++index;
  }
  if (index == fieldCount) return std::nullopt;

  const MYSQL_ROW_OFFSET cursor = mysql_row_tell(result);
  const MYSQL_ROW row = mysql_fetch_row(result);
  if (row == nullptr) return std::nullopt;
  const unsigned long* lengths = mysql_fetch_lengths(result);
  FieldBytes value;
  if (row[index] != nullptr) {
    // A text ends at its first zero byte.
    value.emplace(row[index], strnlen(row[index], lengths[index]));
  }
  mysql_row_seek(result, cursor);
  return value;
}

// Leading blanks, an optional sign, then decimal digits up to the first other
// character; clamped to the range of int.
int decimalPrefixValue(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || (text[at] >= '\t' && text[at] <= '\r'))) ++at;
  bool negative = false;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
    negative = text[at] == '-';
    ++at;
  }
  constexpr long long limit = static_cast<long long>(INT_MAX) + 1;
  long long magnitude = 0;
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
    magnitude = std::min(limit, magnitude * 10 + (text[at] - '0'));
  }
  if (negative) return static_cast<int>(-magnitude);
  return static_cast<int>(std::min<long long>(magnitude, INT_MAX));
}

// "SET NAMES GBK" switches the server side of the connection; the client
// library hears of it only from servers that report session variables, yet
// escapeText must know it to keep double-byte characters whole.
bool switchesToGbk(std::string_view statement) {
  constexpr std::string_view setNamesGbk = "SET NAMES GBK";
  return statement.size() == setNamesGbk.size() && findText(statement, setNamesGbk, 1, true) == 1;
}

// Waits for what the client library asked for in `status`. Returns the
// events that came, or MYSQL_WAIT_TIMEOUT when the library's time-out ran out
// or the job's stop was requested: the library then fails the call.
int waitForServer(MYSQL* handle, int status, const std::stop_token& stop) {
  using Clock = std::chrono::steady_clock;
  const bool timed = (status & MYSQL_WAIT_TIMEOUT) != 0;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(mysql_get_timeout_value_ms(handle));
  int wanted = 0;
  if ((status & MYSQL_WAIT_READ) != 0) wanted |= kSocketReadable;
  if ((status & MYSQL_WAIT_WRITE) != 0) wanted |= kSocketWritable;
  for (;;) {
    if (stop.stop_requested()) return MYSQL_WAIT_TIMEOUT;
    int slice = stopCheckMilliseconds;
    if (timed) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return MYSQL_WAIT_TIMEOUT;
      slice = static_cast<int>(std::min<long long>(slice, left));
    }
    const int ready = waitForSocket(static_cast<std::intptr_t>(mysql_get_socket(handle)), wanted, slice);
    if (ready == 0) continue;
    int events = 0;
    if ((ready & kSocketReadable) != 0) events |= MYSQL_WAIT_READ;
    if ((ready & kSocketWritable) != 0) events |= MYSQL_WAIT_WRITE;
    if ((ready & kSocketFailed) != 0) events |= MYSQL_WAIT_EXCEPT | (status & (MYSQL_WAIT_READ | MYSQL_WAIT_WRITE));
    return events;
  }
}

// Drives a non-blocking client call to its end: `begin` is its start
// function, `resume` its continue function. Over TLS the library does not
// hand every wait back here but reads inside the call, up to its read
// time-out; a stop requested meanwhile shuts the socket down, which ends
// that read at once and fails the call as on a lost connection.
template <class Begin, class Resume>
void finishCall(MYSQL* handle, const std::stop_token& stop, Begin begin, Resume resume) {
  const std::stop_callback shutDownOnStop(
      stop, [socket = static_cast<std::intptr_t>(mysql_get_socket(handle))] { shutDownSocket(socket); });
  int status = begin();
  while (status != 0) status = resume(waitForServer(handle, status, stop));
}

void closeHandle(MYSQL* handle) {
  const std::lock_guard<std::mutex> hold(connectionLock);
  mysql_close(handle);
}

// A new handle, connected with the layer's options; null on failure.
MYSQL* openHandle(const ConnectValues& values, const std::stop_token& stop) {
  MYSQL* handle = nullptr;
  {
    const std::lock_guard<std::mutex> hold(connectionLock);
    handle = mysql_init(nullptr);
  }
  if (handle == nullptr) return nullptr;
  mysql_options(handle, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeoutSeconds);
  mysql_options(handle, MYSQL_OPT_READ_TIMEOUT, &readWriteTimeoutSeconds);
  mysql_options(handle, MYSQL_OPT_WRITE_TIMEOUT, &readWriteTimeoutSeconds);
  mysql_options(handle, MYSQL_OPT_NONBLOCK, nullptr);
  if (!requireSecureLogin(handle, values.caFile)) {
    closeHandle(handle);
    return nullptr;
  }
  MYSQL* connected = nullptr;
  finishCall(
      handle, stop,
      [&] {
        return mysql_real_connect_start(&connected, handle, givenOrNull(values.host), givenOrNull(values.user),
                                        givenOrNull(values.password), givenOrNull(values.database), values.port,
                                        nullptr, 0);
      },
      [&](int events) { return mysql_real_connect_cont(&connected, handle, events); });
  if (connected == nullptr) {
    closeHandle(handle);
    return nullptr;
  }
  return handle;
}

bool sendStatement(MYSQL* handle, const std::string& statement, const std::stop_token& stop) {
  reportStatement(statement);
  int failed = 1;
  finishCall(
      handle, stop, [&] { return mysql_real_query_start(&failed, handle, statement.data(), statement.size()); },
      [&](int events) { return mysql_real_query_cont(&failed, handle, events); });
  if (failed != 0) return false;
  if (switchesToGbk(statement) && std::strcmp(mysql_character_set_name(handle), "gbk") != 0) {
    finishCall(
        handle, stop, [&] { return mysql_set_character_set_start(&failed, handle, "gbk"); },
        [&](int events) { return mysql_set_character_set_cont(&failed, handle, events); });
  }
  return true;
}

bool useDatabase(MYSQL* handle, const std::string& database, const std::stop_token& stop) {
  int failed = 1;
  finishCall(
      handle, stop, [&] { return mysql_select_db_start(&failed, handle, database.c_str()); },
      [&](int events) { return mysql_select_db_cont(&failed, handle, events); });
  return failed == 0;
}

bool connectionGone(MYSQL* handle) {
  const unsigned error = mysql_errno(handle);
  return error == CR_SERVER_GONE_ERROR || error == CR_SERVER_LOST;
}

}  // namespace

DbConnection::DbConnection(st_mysql* handle, ConnectValues values, std::stop_token stop)
    : handle_(handle), values_(std::move(values)), stop_(std::move(stop)) {}
DbConnection::~DbConnection() = default;

void DbConnection::Closer::operator()(st_mysql* handle) const { closeHandle(handle); }

RecordSet::RecordSet(st_mysql_res* result) : result_(result) {}
RecordSet::~RecordSet() = default;

void RecordSet::Freer::operator()(st_mysql_res* result) const { mysql_free_result(result); }

std::unique_ptr<DbConnection> connect(const std::string& host, const std::string& user, const std::string& password,
                                      const std::string& database, unsigned port, const std::string& caFile,
                                      std::stop_token stop) {
  ConnectValues values{host, user, password, database, port, caFile};
  MYSQL* handle = openHandle(values, stop);
  if (handle == nullptr) return nullptr;
  return std::make_unique<DbConnection>(handle, std::move(values), std::move(stop));
}

bool selectDatabase(DbConnection* connection, const std::string& database) {
  if (connection == nullptr || !useDatabase(connection->handle(), database, connection->stop_)) return false;
  connection->selectedDatabase_ = database;
  return true;
}

bool execute(DbConnection* connection, const std::string& statement) {
  if (connection == nullptr) return false;
  const std::stop_token& stop = connection->stop_;
  if (!sendStatement(connection->handle(), statement, stop)) {
    if (!connectionGone(connection->handle()) || stop.stop_requested()) return false;
    MYSQL* reopened = openHandle(connection->values_, stop);
    if (reopened == nullptr) return false;
    connection->handle_.reset(reopened);
    if (!connection->selectedDatabase_.empty()) useDatabase(reopened, connection->selectedDatabase_, stop);
    if (connection->namesGbk_) sendStatement(reopened, "SET NAMES GBK", stop);
    if (!sendStatement(reopened, statement, stop)) return false;
  }
  if (switchesToGbk(statement)) connection->namesGbk_ = true;
  return true;
}

std::unique_ptr<RecordSet> storeResult(DbConnection* connection) {
  if (connection == nullptr) return nullptr;
  MYSQL* handle = connection->handle();
  MYSQL_RES* result = nullptr;
  finishCall(
      handle, connection->stopToken(), [&] { return mysql_store_result_start(&result, handle); },
      [&](int events) { return mysql_store_result_cont(&result, handle, events); });
  if (result == nullptr) return nullptr;
  return std::make_unique<RecordSet>(result);
}

std::string selectStatement(const std::string& table, const std::string& columns, const std::string& condition,
                            const std::string& order) {
  std::string statement = "select " + columns + " from " + table;
  if (!condition.empty()) statement += " where " + condition;
  if (!order.empty()) statement += " order by " + order;
  return statement;
}

std::unique_ptr<RecordSet> selectRows(DbConnection* connection, const std::string& table, const std::string& columns,
                                      const std::string& condition, const std::string& order) {
  if (!execute(connection, selectStatement(table, columns, condition, order))) return nullptr;
  return storeResult(connection);
}

std::int64_t rowCount(const RecordSet* records) {
  if (records == nullptr) return 0;
  return static_cast<std::int64_t>(mysql_num_rows(records->handle()));
}

bool moveToRow(RecordSet* records, std::int64_t row) {
  if (records == nullptr || row < 0 || row >= rowCount(records)) return false;
  MYSQL_RES* result = records->handle();
  if (row < records->cursorRow_) {
    mysql_data_seek(result, static_cast<unsigned long long>(row));
  } else {
    // Stored rows are a list that mysql_data_seek walks from the start; going
    // on from the cursor keeps reading a long result row by row linear.
    for (std::int64_t at = records->cursorRow_; at < row; ++at) mysql_fetch_row(result);
  }
  records->cursorRow_ = row;
  return true;
}

bool readField(RecordSet* records, const std::string& column, std::string& target) {
  const std::optional<FieldBytes> field = fieldAtCursor(records, column);
  if (!field) return false;
  target = field->value_or(std::string());
  return true;
}

bool readField(RecordSet* records, const std::string& column, int& target) {
  const std::optional<FieldBytes> field = fieldAtCursor(records, column);
  if (!field) return false;
  target = field->has_value() ? decimalPrefixValue(**field) : 0;
  return true;
}

void freeResult(std::unique_ptr<RecordSet>& records) { records.reset(); }

void close(std::unique_ptr<DbConnection>& connection) { connection.reset(); }

StatementObserver setStatementObserver(StatementObserver observer) {
  const std::lock_guard<std::mutex> hold(observerLock);
  std::swap(observer, statementObserver);
  return observer;
}

std::optional<std::string> escapeText(DbConnection* connection, const std::string& text) {
  if (connection == nullptr) return std::nullopt;
  // The library writes at most two bytes per input byte and a final zero.
  std::string escaped(text.size() * 2 + 1, '\0');
  const unsigned long length = mysql_real_escape_string(connection->handle(), escaped.data(), text.data(), text.size());
  if (length == static_cast<unsigned long>(-1)) return std::nullopt;
  escaped.resize(length);
  return escaped;
}

}  // namespace qimubox
