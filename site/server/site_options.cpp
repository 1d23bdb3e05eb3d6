/*
 * Turns the arguments of qimubox-site into SiteOptions, or into a help or error outcome, starting
 * from the CA file and password the caller passes as defaults. Options come in name and value
 * pairs, read left to right, so a later option overrides an earlier one that sets the same field;
 * --db-port and --db-state both set the database port. Files are read only for the state port and
 * the password.
 */
#include "site/server/site_options.h"

#include <charconv>
#include <fstream>

namespace qimubox::site {

namespace {

// The whole text must be a decimal number from `lowest` to 65535: "80x", "+80" and "" fail, and
// `port` stays untouched on failure.
bool readPort(const std::string& text, int lowest, int& port) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < lowest || value > 65535) return false;
  port = value;
  return true;
}

// The database port from the key=value lines of the state file that
// site/catalog.sh writes for the server it starts.
bool readStatePort(const std::string& stateFile, unsigned& port) {
  // A missing or unreadable file yields no lines, so the result is false.
  std::ifstream in(stateFile);
  std::string line;
  while (std::getline(in, line)) {
    int value = 0;
    // The first port= line holding a valid port wins; a malformed one or port=0 is skipped and the
    // search goes on.
    if (line.starts_with("port=") && readPort(line.substr(5), 1, value)) {
      port = static_cast<unsigned>(value);
      return true;
    }
  }
  return false;
}

// The first line of `file`, without its line end; empty when there is none.
std::string firstLine(const std::string& file) {
  // A missing file gives an empty line, which the caller reports as no password.
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  // Dropping a CR makes a file saved with CRLF line ends give the same password.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::string siteUsage() {
  return "Usage: qimubox-site [options]\n"
         "Answers the statistics endpoint /hezi/tongji.php behind nginx (site/site.sh\n"
         "starts both): ?var=times counts one use and answers true, ?return=times3\n"
         "answers the count. The site's files are nginx's.\n"
         "\n"
         "  --address ADDR      address to listen on (default 127.0.0.1)\n"
         "  --port N            port to listen on, 0 for a free one (default 8087)\n"
         "  --db-host HOST      database server of the counter (default 127.0.0.1)\n"
         "  --db-port N         its port (default 3306)\n"
         "  --db-state FILE     take the port from the state file of site/catalog.sh\n"
         "  --db-user USER      account of the counter (default tongji)\n"
         "  --db-password-file FILE  its password, the file's first line (default\n"
         "                      $QIMUBOX_SITE_DB_PASSWORD, else that of the demo schema)\n"
         "  --db-name NAME      database holding usage_counter (default tool)\n"
         "  --db-ca FILE        CA of the database server's certificate (PEM; default\n"
         "                      the one installed with the client); the connection is\n"
         "                      TLS with the certificate checked\n"
         "  --help              show this text\n";
}

ParsedOptions parseSiteOptions(const std::vector<std::string>& arguments, const SiteDefaults& defaults) {
  ParsedOptions parsed;
  SiteOptions& options = parsed.options;
  options.database.caFile = defaults.databaseCaFile;
  // An empty environment value counts as unset and leaves the password as the options were built.
  if (defaults.databasePassword != nullptr && *defaults.databasePassword != '\0')
    options.database.password = defaults.databasePassword;
  // Returns a copy of `parsed` with the error set, so each check ends parsing in one return.
  const auto fail = [&](std::string message) {
    parsed.outcome = ParsedOptions::Outcome::error;
    parsed.message = std::move(message);
    return parsed;
  };

  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& name = arguments[i];
    // Help ends parsing at once; later arguments, even unknown ones, are not looked at.
    if (name == "--help" || name == "-h") {
      parsed.outcome = ParsedOptions::Outcome::help;
      return parsed;
    }
    // Each other option needs a value, so a trailing "--bogus" is reported as needing a value
    // rather than as unknown.
    if (i + 1 >= arguments.size()) return fail(name + " needs a value");
    // The value is consumed too, even one beginning with "--", so the next round reads an option
    // name.
    const std::string& value = arguments[++i];
    int port = 0;
    if (name == "--address") {
      options.address = value;
    } else if (name == "--port") {
      // The listener may take 0 for a free port; the database port cannot.
      if (!readPort(value, 0, port)) return fail("--port takes a number from 0 to 65535, not '" + value + "'");
      options.port = port;
    } else if (name == "--db-host") {
      options.database.host = value;
    } else if (name == "--db-port") {
      if (!readPort(value, 1, port)) return fail("--db-port takes a number from 1 to 65535, not '" + value + "'");
      options.database.port = static_cast<unsigned>(port);
    } else if (name == "--db-state") {
      // Overwrites any earlier --db-port, and a later --db-port overwrites it in turn.
      if (!readStatePort(value, options.database.port)) return fail("no port=N line in '" + value + "'");
    } else if (name == "--db-user") {
      options.database.user = value;
    } else if (name == "--db-password-file") {
      // Replaces the environment's password; an empty first line fails rather than falling back to
      // it.
      options.database.password = firstLine(value);
      if (options.database.password.empty()) return fail("no password in the first line of '" + value + "'");
    } else if (name == "--db-ca") {
      options.database.caFile = value;
    } else if (name == "--db-name") {
      options.database.name = value;
    } else {
      return fail("unknown option '" + name + "'");
    }
  }
  return parsed;
}

}  // namespace qimubox::site
