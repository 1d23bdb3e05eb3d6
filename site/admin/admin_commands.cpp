/*
 * Maps the tool's command word to a handler and holds the two commands that do not touch entries:
 * making a key and signing a release. runAdminCommand finds the first word in a fixed table and
 * passes the whole argument list, command word included, to the handler. Each handler parses its
 * options with commandLine, does its work, writes results to `out` and diagnostics to `errors`,
 * and returns kDone, kFailed or kUsage. sign can also publish the signed release, which needs
 * --apply and the catalog's options together.
 */
#include "site/admin/admin_commands.h"

#include <map>

#include "site/admin/command_support.h"
#include "site/admin/entry_commands.h"
#include "site/admin/operator_text.h"
#include "site/admin/release_publishing.h"
#include "site/admin/site_commands.h"
#include "site/admin/update_signing.h"

namespace qimubox::admin {
namespace {

int keygen(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  // No words come before the options, and --out is required, so a command line without it returns
  // kUsage before any key is made.
  const std::optional<CommandLine> line = commandLine(arguments, 0, {{"--out"}, {}}, {"--out"}, errors);
  if (!line) return kUsage;
  std::string error;
  // Only the returned text is printed; when generation fails, `error` says why and the command
  // exits with kFailed.
  const std::optional<std::string> publicKey = generateKey(line->value("--out"), error);
  if (!publicKey) return failed(errors, error);
  out << *publicKey << "\n";
  return kDone;
}

// Writes the release through the admin account of the catalog `line` names.
bool apply(const CommandLine& line, const SignedRelease& release, std::string& error) {
  // openCatalog hands back a null connection with `error` set when no account can be named or
  // reached, so the && stops before publishRelease gets a null handle.
  const CatalogConnection connection = openCatalog(line, error);
  return connection && publishRelease(connection.get(), release, error);
}

int sign(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const OptionTable table = withCatalogOptions({{"--package", "--version", "--key"}, {"--apply"}});
  const std::optional<CommandLine> line = commandLine(arguments, 0, table, {"--package", "--version", "--key"}, errors);
  if (!line) return kUsage;
  // Each side must match the other: --apply with no catalog option, or catalog options with no
  // --apply, is a usage error. For example, "sign ... --state s" alone returns 2.
  if (line->has("--apply") != namesCatalog(*line)) {
    errors << "qimubox-admin: --apply and the catalog's options go together\n" << kUsageText;
    return kUsage;
  }
  std::string error;
  const std::optional<SignedRelease> release =
      signPackage(line->value("--package"), line->value("--version"), line->value("--key"), error);
  if (!release) return failed(errors, error);
  // Signing comes before any connection, and a failed publish returns before the print below, so
  // the lines are written only when every step succeeded.
  if (line->has("--apply") && !apply(*line, *release, error)) return failed(errors, error);
  // The version and package name pass through utf8Of; size, digest and signature are printed as
  // they are.
  out << "zxbb=" << utf8Of(release->version) << "\n"
      << "zxbbmc=" << utf8Of(release->packageName) << "\n"
      << "gxdx=" << release->size << "\n"
      << "gxsha256=" << release->sha256 << "\n"
      << "gxqm=" << release->signature << "\n";
  return kDone;
}

}  // namespace

int runAdminCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  using Command = int (*)(const std::vector<std::string>&, std::ostream&, std::ostream&);
  // The table is built once, on the first call. A word is found only by exact match, so adding a
  // command means adding one pair here.
  static const std::map<std::string, Command> commands = {
      {"keygen", keygen},        {"sign", sign},
      {"list", listEntries},     {"add", addEntry},
      {"edit", editEntry},       {"remove", removeEntryCommand},
      {"import", importEntries}, {"export", exportEntries},
      {"banner", setBanner},     {"notice", setNotice},
      {"settings", setSettings},
  };
  // An empty argument list is treated like an unknown word: the usage text, exit code 2.
  const auto command = arguments.empty() ? commands.end() : commands.find(arguments.front());
  if (command != commands.end()) return command->second(arguments, out, errors);
  errors << kUsageText;
  return kUsage;
}

}  // namespace qimubox::admin
