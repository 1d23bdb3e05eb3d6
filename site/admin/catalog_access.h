// The catalog an operator command works on, named by the state file that
// site/catalog.sh or site/cluster.sh writes or by connection values, and the
// one place that connects to it with the admin account.
#pragma once

#include <mysql.h>

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "site/admin/admin_options.h"

namespace qimubox::admin {

struct CatalogAccount {
  std::string host = "127.0.0.1";
  unsigned port = 0;
  std::string user;
  std::string password;
  std::string caFile;  // the server's certificate is checked against it
};

// The admin account of a state file: catalog.sh's port, or the primary of a
// cluster.sh state (writes go to the primary), and the CA of its servers. None, with `error`, when the
// file cannot be read or lacks the account.
std::optional<CatalogAccount> readCatalogState(const std::string& stateFile, std::string& error);

// The options that name the catalog, the same for every command: --state
// FILE, or --host (default 127.0.0.1), --port, --user, --password and --ca
// (default the system's trust store).
const std::set<std::string>& catalogOptions();

// True when `line` gives any of them.
bool namesCatalog(const CommandLine& line);

// The account `line` names; none, with `error`, when it names none, mixes a
// state file with connection values or its state file cannot be read.
std::optional<CatalogAccount> accountOf(const CommandLine& line, std::string& error);

using CatalogConnection = std::unique_ptr<MYSQL, decltype(&mysql_close)>;

// Connects as the account to the database "tool" with GBK texts, over TLS
// checked as every connection of the system is; none, with `error`, when the
// server refuses or cannot be trusted.
CatalogConnection connectCatalog(const CatalogAccount& account, std::string& error);

}  // namespace qimubox::admin
