// The command line of qimubox-site.
#pragma once

#include <string>
#include <vector>

#include "site/server/usage_counter.h"

namespace qimubox::site {

struct SiteOptions {
  std::string address = "127.0.0.1";
  int port = 8087;
  CounterDatabase database;
};

struct ParsedOptions {
  enum class Outcome { run, help, error } outcome = Outcome::run;
  SiteOptions options;
  std::string message;  // what is wrong, for Outcome::error
};

// What the options default to besides the demo's values: the CA of the
// database server, and the counter's password from the environment (QIMUBOX_SITE_DB_PASSWORD), which --db-password-file
// overrides.
struct SiteDefaults {
  std::string databaseCaFile;
  const char* databasePassword = nullptr;  // none: the demo's
};

// Reads the arguments after the program name. The password is never taken
// from the command line, where other users of the machine can read it.
ParsedOptions parseSiteOptions(const std::vector<std::string>& arguments, const SiteDefaults& defaults);

// The --help text.
std::string siteUsage();

}  // namespace qimubox::site
