/*
 * Settles which catalog database a command works on and opens the connection to it. accountOf
 * takes the account either from a key=value state file, through readCatalogState, or from separate
 * options, and never from both. connectCatalog then turns that CatalogAccount into a MySQL handle
 * with a connect timeout, the secure-login settings and the GBK character set. Every failure
 * returns none, or a null handle, with `error` set.
 */
#include "site/admin/catalog_access.h"

#include <cstdlib>
#include <fstream>
#include <map>

#include "catalogdb/secure_login.h"

namespace qimubox::admin {
namespace {

// Passed by address to mysql_optionsv, so it has to outlive that call; a namespace-scope constant
// does.
constexpr unsigned kConnectTimeoutSeconds = 10;

// Lines without '=' are skipped, a repeated key keeps its last value, and a value keeps everything
// after the first '=', further '=' signs included.
std::map<std::string, std::string> stateValues(std::ifstream& in) {
  std::map<std::string, std::string> values;
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return values;
}

}  // namespace

std::optional<CatalogAccount> readCatalogState(const std::string& stateFile, std::string& error) {
  std::ifstream in(stateFile);
  if (!in) {
    error = "cannot read the state file " + stateFile;
    return std::nullopt;
  }
  std::map<std::string, std::string> values = stateValues(in);
  CatalogAccount account;
  // primary_port wins over port. If both are missing the text is empty, strtoul gives 0, and the
  // check below rejects the file.
  const std::string port = values.count("primary_port") != 0 ? values["primary_port"] : values["port"];
  // Without an end pointer, trailing characters are ignored: "3306x" reads as 3306.
  account.port = static_cast<unsigned>(std::strtoul(port.c_str(), nullptr, 10));
  account.user = values["admin_user"];
  account.password = values["admin_password"];
  account.caFile = values["tls_ca"];
  // The host is never read from the file, so it stays at the default 127.0.0.1.
  if (account.port == 0 || account.port > 65535 || account.user.empty()) {
    error = "the state file " + stateFile + " names no port and admin account";
    return std::nullopt;
  }
  return account;
}

const std::set<std::string>& catalogOptions() {
  static const std::set<std::string> options = {"--state", "--host", "--port", "--user", "--password", "--ca"};
  return options;
}

bool namesCatalog(const CommandLine& line) {
  for (const std::string& option : catalogOptions())
    if (line.has(option)) return true;
  return false;
}

std::optional<CatalogAccount> accountOf(const CommandLine& line, std::string& error) {
  // Any connection value together with --state is refused, even one that would agree with the
  // file.
  const bool byValues =
      line.has("--host") || line.has("--port") || line.has("--user") || line.has("--password") || line.has("--ca");
  if (line.has("--state")) {
    if (!byValues) return readCatalogState(line.value("--state"), error);
    error = "give either --state or the connection values, not both";
    return std::nullopt;
  }
  CatalogAccount account;
  if (line.has("--host")) account.host = line.value("--host");
  const std::string port = line.value("--port");
  char* end = nullptr;
  const unsigned long number = std::strtoul(port.c_str(), &end, 10);
  // The whole text must be digits and at most 65535. "", "3306x" and "70000" all become 0, which
  // fails the check below.
  account.port = end != port.c_str() && *end == '\0' && number <= 65535 ? static_cast<unsigned>(number) : 0;
  account.user = line.value("--user");
  account.password = line.value("--password");
  account.caFile = line.value("--ca");
  // The host can be empty only when --host "" is given, because it defaults to 127.0.0.1.
  if (account.port == 0 || account.user.empty() || account.host.empty()) {
    error = "name the catalog with --state FILE, or with --port and --user (and --host, --password, --ca)";
    return std::nullopt;
  }
  return account;
}

CatalogConnection connectCatalog(const CatalogAccount& account, std::string& error) {
  // mysql_close is the deleter, so every early return closes the handle. mysql_init gives null
  // only when it cannot allocate.
  CatalogConnection connection(mysql_init(nullptr), &mysql_close);
  if (!connection) {
    error = "out of memory";
    return connection;
  }
  mysql_optionsv(connection.get(), MYSQL_OPT_CONNECT_TIMEOUT, &kConnectTimeoutSeconds);
  // When the TLS settings are refused, reset closes the handle and the caller gets a null
  // connection.
  if (!requireSecureLogin(connection.get(), account.caFile)) {
    error = "the client library refuses the TLS settings";
    connection.reset();
    return connection;
  }
  // Affected rows count the rows found, also those a write leaves unchanged.
  if (mysql_real_connect(connection.get(), account.host.c_str(), account.user.c_str(), account.password.c_str(), "tool",
                         account.port, nullptr, CLIENT_FOUND_ROWS) == nullptr ||
      mysql_set_character_set(connection.get(), "gbk") != 0) {
    // The message is read before reset, because reset closes the handle that mysql_error reads.
    error = std::string("cannot connect to the catalog: ") + mysql_error(connection.get());
    connection.reset();
  }
  return connection;
}

}  // namespace qimubox::admin
