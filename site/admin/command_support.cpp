/*
 * Holds what every command shares: the usage text, the split of a command line into positional
 * words and options, adding the catalog options to a table, opening the named catalog, and
 * printing errors with an exit code. A command calls commandLine first, then openCatalog, and ends
 * through failed or refused when something goes wrong.
 */
#include "site/admin/command_support.h"

namespace qimubox::admin {

// Printed after every usage error, so a new command or option belongs here as well.
const char* const kUsageText =
    "usage: qimubox-admin COMMAND [OPTIONS] CATALOG\n"
    "  CATALOG: --state FILE (of catalog.sh or cluster.sh), or --port N --user U\n"
    "           [--host H] [--password P] [--ca FILE]\n"
    "  keygen --out FILE\n"
    "  sign --package FILE.zip --version V --key FILE [--apply CATALOG]\n"
    "  list [--category N] [--search TEXT] CATALOG\n"
    "  add --name T --category N --download URL [--summary T] [--icon FILE|URL] [--date T] [--size T]\n"
    "      [--www DIR --site-url URL] [--dry-run] CATALOG\n"
    "  edit ID [--name T] [--category N] [... the options of add] [--dry-run] CATALOG\n"
    "  remove ID [--dry-run] CATALOG\n"
    "  import FILE.csv [--www DIR --site-url URL] [--dry-run] CATALOG\n"
    "  export FILE.csv CATALOG\n"
    "  banner SLOT [--picture FILE|URL] [--link URL] [--title T] [--www DIR --site-url URL] [--dry-run] CATALOG\n"
    "  notice FILE [--dry-run] CATALOG\n"
    "  settings [--forced on|off] [--update-url URL] [--log T] [--group-link URL] [--panel on|off]\n"
    "           [--dry-run] CATALOG\n"
    "  Texts are UTF-8. A local picture is copied into DIR/icons or DIR/banners and\n"
    "  stored as URL/icons/NAME or URL/banners/NAME.\n";

std::optional<CommandLine> commandLine(const std::vector<std::string>& arguments, std::size_t positionals,
                                       const OptionTable& table, const std::vector<std::string>& required,
                                       std::ostream& errors) {
  std::string error;
  std::optional<CommandLine> line;
  // Index 0 is the command word, then the positional words, then the options. For "edit 12 --name
  // X", positionals is 1 and options start at index 2.
  const std::size_t firstOption = 1 + positionals;
  bool positionalsGiven = arguments.size() >= firstOption;
  // A positional word that starts with "--" counts as missing, so "edit --name X" is refused
  // rather than reading "--name" as the id.
  for (std::size_t i = 1; positionalsGiven && i < firstOption; ++i) positionalsGiven = !arguments[i].starts_with("--");
  // arguments.front() exists in the else branch because runAdminCommand dispatches only when a
  // command word was found.
  if (positionalsGiven)
    line = parseOptions(
        std::vector<std::string>(arguments.begin() + static_cast<std::ptrdiff_t>(firstOption), arguments.end()), table,
        error);
  else
    error = arguments.front() + " takes " + std::to_string(positionals) + " word(s) before its options";
  // Required options are checked only when parsing succeeded, so a parse error keeps its own
  // message.
  const std::string missing = line ? missingOption(*line, required) : std::string();
  if (!missing.empty()) {
    error = "missing " + missing;
    line.reset();
  }
  // Every failure, whether a missing word, a bad option or a missing required option, reaches this
  // one message followed by the usage text.
  if (!line) errors << "qimubox-admin: " << error << "\n" << kUsageText;
  return line;
}

OptionTable withCatalogOptions(OptionTable table) {
  // The catalog options all take a value, so they go into withValue.
  table.withValue.insert(catalogOptions().begin(), catalogOptions().end());
  return table;
}

CatalogConnection openCatalog(const CommandLine& line, std::string& error) {
  const std::optional<CatalogAccount> account = accountOf(line, error);
  // When no account can be named, `error` already holds accountOf's reason, and the null handle
  // makes callers skip the database work.
  return account ? connectCatalog(*account, error) : CatalogConnection(nullptr, &mysql_close);
}

int failed(std::ostream& errors, const std::string& error) {
  errors << "qimubox-admin: " << error << "\n";
  return kFailed;
}

// Each problem goes on its own line, then the outcome line, and the result is kFailed.
int refused(std::ostream& errors, const std::vector<std::string>& problems, const std::string& outcome) {
  for (const std::string& problem : problems) errors << "qimubox-admin: " << problem << "\n";
  return failed(errors, outcome);
}

}  // namespace qimubox::admin
