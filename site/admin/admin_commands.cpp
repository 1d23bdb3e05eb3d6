#include "site/admin/admin_commands.h"

#include "platform/gbk_convert.h"
#include "site/admin/admin_options.h"
#include "site/admin/catalog_access.h"
#include "site/admin/release_publishing.h"
#include "site/admin/update_signing.h"

namespace qimubox::admin {
namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

constexpr const char* kUsageText =
    "usage: qimubox-admin keygen --out FILE\n"
    "       qimubox-admin sign --package FILE.zip --version V --key FILE [--apply --state FILE]\n";

std::string utf8Of(const std::string& gbk) { return toDisplay(gbk).toUtf8().toStdString(); }

// The options of a command, or none after telling what is wrong.
std::optional<CommandLine> commandLine(const std::vector<std::string>& arguments, const OptionTable& table,
                                       const std::vector<std::string>& required, std::ostream& errors) {
  std::string error;
  std::optional<CommandLine> line =
      parseOptions(std::vector<std::string>(arguments.begin() + 1, arguments.end()), table, error);
  const std::string missing = line ? missingOption(*line, required) : std::string();
  if (!missing.empty()) {
    error = "missing " + missing;
    line.reset();
  }
  if (!line) errors << "qimubox-admin: " << error << "\n" << kUsageText;
  return line;
}

int failed(std::ostream& errors, const std::string& error) {
  errors << "qimubox-admin: " << error << "\n";
  return kFailed;
}

int keygen(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line = commandLine(arguments, {{"--out"}, {}}, {"--out"}, errors);
  if (!line) return kUsage;
  std::string error;
  const std::optional<std::string> publicKey = generateKey(line->value("--out"), error);
  if (!publicKey) return failed(errors, error);
  out << *publicKey << "\n";
  return kDone;
}

// Writes the release through the admin account of the state file.
bool apply(const std::string& stateFile, const SignedRelease& release, std::string& error) {
  const std::optional<CatalogAccount> account = readCatalogState(stateFile, error);
  const CatalogConnection connection =
      account ? connectCatalog(*account, error) : CatalogConnection(nullptr, &mysql_close);
  return connection && publishRelease(connection.get(), release, error);
}

int sign(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const OptionTable table{{"--package", "--version", "--key", "--state"}, {"--apply"}};
  const std::optional<CommandLine> line = commandLine(arguments, table, {"--package", "--version", "--key"}, errors);
  if (!line) return kUsage;
  if (line->has("--apply") != line->has("--state")) {
    errors << "qimubox-admin: --apply and --state go together\n" << kUsageText;
    return kUsage;
  }
  std::string error;
  const std::optional<SignedRelease> release =
      signPackage(line->value("--package"), line->value("--version"), line->value("--key"), error);
  if (!release) return failed(errors, error);
  if (line->has("--apply") && !apply(line->value("--state"), *release, error)) return failed(errors, error);
  out << "zxbb=" << utf8Of(release->version) << "\n"
      << "zxbbmc=" << utf8Of(release->packageName) << "\n"
      << "gxdx=" << release->size << "\n"
      << "gxsha256=" << release->sha256 << "\n"
      << "gxqm=" << release->signature << "\n";
  return kDone;
}

}  // namespace

int runAdminCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::string command = arguments.empty() ? std::string() : arguments.front();
  if (command == "keygen") return keygen(arguments, out, errors);
  if (command == "sign") return sign(arguments, out, errors);
  errors << kUsageText;
  return kUsage;
}

}  // namespace qimubox::admin
