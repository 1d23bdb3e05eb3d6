/*
 * Implements the commands that set values in the site's single-row tables. Each command lists its
 * values as RowValue (option, column, rule), parses the command line against a table built from
 * them, and keeps the options actually given. It hands those to writeRow, which checks them all,
 * copies any local picture into the site and writes the columns in one transaction.
 */
#include "site/admin/site_commands.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "site/admin/command_support.h"
#include "site/admin/site_pictures.h"
#include "site/admin/sql_text.h"
#include "site/admin/value_checks.h"

namespace qimubox::admin {
namespace {

// A value of a single row: the option that gives it, its column and rule.
struct RowValue {
  std::string option;
  std::string column;
  ValueRule rule;
  bool picture = false;  // FILE|URL: a local file is copied into the site
};

// Every row value's option takes a value; a picture value also needs --www and --site-url to place
// a local file.
OptionTable optionsOf(const std::vector<RowValue>& values) {
  OptionTable table = withCatalogOptions({{}, {"--dry-run"}});
  for (const RowValue& value : values) {
    table.withValue.insert(value.option);
    if (value.picture) table.withValue.insert({"--www", "--site-url"});
  }
  return table;
}

// Checks the given values of `values` (UTF-8 by option) and writes them into
// the single row of `table`, telling what it sets.
int writeRow(const CommandLine& line, const std::string& table, const std::vector<RowValue>& values,
             const std::map<std::string, std::string>& given, std::ostream& out, std::ostream& errors) {
  // Pictures go to the banners folder. The site folder and address stay empty unless given, which
  // is enough for values that are addresses.
  SitePictures pictures(line.value("--www"), line.value("--site-url"), "banners");
  ColumnValues columns;
  std::vector<std::string> problems;
  std::vector<std::string> told;
  for (const RowValue& value : values) {
    const auto found = given.find(value.option);
    if (found == given.end()) continue;
    std::string problem;
    // A local picture path is taken relative to the working directory.
    std::optional<std::string> stored =
        value.picture ? pictures.addressOf(found->second, std::filesystem::current_path(), problem)
                      : std::optional<std::string>(found->second);
    // The address as given or planned is kept from before the rule's check, for the lines told to
    // the operator.
    const std::string shown = stored.value_or(std::string());
    if (stored) stored = checkedValue(*stored, value.rule, problem);
    if (!stored) {
      // substr(2) drops the leading dashes, so --title gives "title: ...".
      problems.push_back(value.option.substr(2) + ": " + problem);
      continue;
    }
    columns.emplace_back(value.column, *stored);
    told.push_back(value.option.substr(2) + ": " + shown);
  }
  // One bad value refuses the whole command, before the catalog is even opened.
  if (!problems.empty()) return refused(errors, problems, "nothing was changed");
  std::string error;
  const CatalogConnection connection = openCatalog(line, error);
  if (!connection) return failed(errors, error);
  const bool dryRun = line.has("--dry-run");
  // Pictures are copied before the row is written, so the row never points at a missing file; when
  // the write fails, the copies are taken back. A dry run still opens the catalog but neither
  // copies nor writes.
  if (!dryRun && (!pictures.copyAll(error) || !writeSingleRow(connection.get(), table, columns, error))) {
    pictures.removeCopies();
    return failed(errors, error);
  }
  // Planned copies are reported in both modes, prefixed by what would happen or what did.
  for (const std::string& copy : pictures.plannedCopies()) out << (dryRun ? "would copy " : "copied ") << copy << "\n";
  for (const std::string& setting : told) out << (dryRun ? "would set " : "set ") << setting << "\n";
  return kDone;
}

// The given options of `values`; none after telling that none is given.
std::optional<std::map<std::string, std::string>> givenValues(const CommandLine& line,
                                                              const std::vector<RowValue>& values,
                                                              std::ostream& errors) {
  std::map<std::string, std::string> given;
  for (const RowValue& value : values)
    if (line.has(value.option)) given[value.option] = line.value(value.option);
  if (!given.empty()) return given;
  errors << "qimubox-admin: give at least one value to set\n" << kUsageText;
  return std::nullopt;
}

}  // namespace

int setBanner(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::string slot = arguments.size() > 1 ? arguments[1] : std::string();
  // Only a single digit from 1 to 6 names a slot; "7", "01" and an empty slot are refused.
  const bool slotValid = slot.size() == 1 && slot[0] >= '1' && slot[0] <= '6';
  // Slot 3 gives the columns hdpggw3tp, hdpggw3dz and hdpggw3bt.
  const std::string prefix = "hdpggw" + slot;
  const std::vector<RowValue> values = {{"--picture", prefix + "tp", {ValueRule::kAddress, 255}, true},
                                        {"--link", prefix + "dz", {ValueRule::kAddress, 255}},
                                        {"--title", prefix + "bt", {ValueRule::kText, 100}}};
  const std::optional<CommandLine> line = commandLine(arguments, 1, optionsOf(values), {}, errors);
  if (!line) return kUsage;
  // The slot is checked after the command line, so option errors are reported first.
  if (!slotValid) {
    errors << "qimubox-admin: banner takes a slot from 1 to 6\n" << kUsageText;
    return kUsage;
  }
  const auto given = givenValues(*line, values, errors);
  return given ? writeRow(*line, "ggw", values, *given, out, errors) : kUsage;
}

int setNotice(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  // The notice has no option of its own. Its text is the whole file named after the command, read
  // byte for byte and passed as if it were given to --notice.
  const std::vector<RowValue> values = {{"--notice", "ggnr", {ValueRule::kLongText, kTextColumnBytes}}};
  const std::optional<CommandLine> line =
      commandLine(arguments, 1, withCatalogOptions({{}, {"--dry-run"}}), {}, errors);
  if (!line) return kUsage;
  std::ifstream in(arguments[1], std::ios::binary);
  if (!in) return failed(errors, "cannot read " + arguments[1]);
  const std::string markup((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return writeRow(*line, "ht", values, {{"--notice", markup}}, out, errors);
}

int setSettings(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::vector<RowValue> values = {{"--forced", "qzgx", {ValueRule::kSwitch, 0}},
                                        {"--update-url", "gxdz", {ValueRule::kAddress, 255}},
                                        {"--log", "gxrz", {ValueRule::kLongText, kTextColumnBytes}},
                                        {"--group-link", "qlj", {ValueRule::kAddress, 255}},
                                        {"--panel", "tgkg", {ValueRule::kSwitch, 0}}};
  const std::optional<CommandLine> line = commandLine(arguments, 0, optionsOf(values), {}, errors);
  if (!line) return kUsage;
  // At least one of the five options must be given; columns not given keep their stored values.
  const auto given = givenValues(*line, values, errors);
  return given ? writeRow(*line, "ht", values, *given, out, errors) : kUsage;
}

}  // namespace qimubox::admin
