/*
 * Implements the list, add, edit, remove, import and export commands on catalog entries. Each one
 * parses its options with commandLine, checks values with checkedEntry or checkedValue, converts
 * text between the operator's UTF-8 and the stored GBK, opens the catalog and calls the statements
 * of catalog_entries. Icons go through a SitePictures: after checking, its planned copies are
 * listed in a dry run, or copied before the catalog write and removed again when the write fails.
 * Import and export share one CSV layout whose header is the field names in kEntryFields order.
 */
#include "site/admin/entry_commands.h"

#include <fstream>
#include <iterator>

#include "site/admin/catalog_entries.h"
#include "site/admin/command_support.h"
#include "site/admin/entry_csv.h"
#include "site/admin/operator_text.h"
#include "site/admin/value_checks.h"

namespace qimubox::admin {
namespace {

namespace fs = std::filesystem;

// The options naming an entry's fields, "--name" and so on.
std::string optionOf(EntryField field) { return std::string("--") + fieldName(field); }

// The options of the commands that write entries.
OptionTable entryOptions() {
  // add and edit share this table: every field's option, --www, --site-url, --dry-run and the
  // catalog options.
  OptionTable table = withCatalogOptions({{"--www", "--site-url"}, {"--dry-run"}});
  for (const EntryField field : kEntryFields) table.withValue.insert(optionOf(field));
  return table;
}

// Absent options give empty texts; the third value names the subfolder used for icons.
SitePictures iconsOf(const CommandLine& line) { return {line.value("--www"), line.value("--site-url"), "icons"}; }

// The entry fields given as options on the command line.
EntryValues givenFields(const CommandLine& line) {
  // Only fields given as options are included, so edit writes just those. An option given with an
  // empty value still counts as given.
  EntryValues given;
  for (const EntryField field : kEntryFields)
    if (line.has(optionOf(field))) given[field] = line.value(optionOf(field));
  return given;
}

std::vector<std::string> headerCells() {
  std::vector<std::string> cells;
  // kEntryFields order, the same order entryLine writes and checkedRows reads.
  for (const EntryField field : kEntryFields) cells.emplace_back(fieldName(field));
  return cells;
}

// The entry's fields as a line of the import and export files.
std::string entryLine(const EntryValues& gbk, const std::string& firstCell = {}) {
  // list passes the id as the first cell; export passes none, so its file has the layout that
  // import expects.
  std::vector<std::string> cells;
  if (!firstCell.empty()) cells.push_back(firstCell);
  for (const EntryField field : kEntryFields) {
    const auto value = gbk.find(field);
    // A missing field becomes an empty cell, which keeps the columns aligned.
    cells.push_back(value == gbk.end() ? std::string() : utf8Of(value->second));
  }
  return csvLine(cells);
}

// The entry id of a command's first word; 0 when it is none.
int idOf(const std::string& word) {
  // Only non-empty strings of at most nine digits are read, so stoi cannot overflow an int. "abc",
  // "-3" and "1234567890" give 0, which callers treat as no id.
  return word.find_first_not_of("0123456789") == std::string::npos && !word.empty() && word.size() < 10
             ? std::stoi(word)
             : 0;
}

// The one entry `id`, or none with `error`.
std::optional<StoredEntry> storedEntry(MYSQL* connection, int id, std::string& error) {
  // Only the id filter is set. Callers have already rejected 0, which would match every entry.
  std::optional<std::vector<StoredEntry>> found = readEntries(connection, {id, {}, {}}, error);
  // An empty answer becomes a not-found error; a refused query keeps readEntries' own error.
  if (found && found->empty()) error = "there is no entry " + std::to_string(id);
  if (!found || found->empty()) return std::nullopt;
  return found->front();
}

// Copies the planned pictures, adds the entries, and takes the copies back
// when the catalog refuses.
std::optional<std::vector<int>> addWithPictures(MYSQL* connection, const std::vector<EntryValues>& newestFirst,
                                                SitePictures& pictures, std::string& error) {
  // Copies are made before the insert, so the URLs stored by the insert name files already in
  // place.
  if (!pictures.copyAll(error)) return std::nullopt;
  std::optional<std::vector<int>> ids = addEntries(connection, newestFirst, error);
  if (!ids) pictures.removeCopies();
  return ids;
}

void tellCopies(const SitePictures& pictures, const char* verb, std::ostream& out) {
  for (const std::string& copy : pictures.plannedCopies()) out << verb << " " << copy << "\n";
}

std::optional<std::string> readWholeFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot read " + path;
    return std::nullopt;
  }
  // Read in binary so that the bytes reach parseCsv unchanged.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The rows of an import file, checked; every problem is named by its line.
std::optional<std::vector<EntryValues>> checkedRows(const std::vector<CsvRecord>& records, SitePictures& icons,
                                                    const fs::path& base, std::vector<std::string>& problems) {
  // The first record must equal the header exactly, and an empty file fails here too.
  if (records.empty() || records.front().cells != headerCells()) {
    std::string header = csvLine(headerCells());
    // csvLine ends its line with one break character, which would otherwise sit inside the
    // message.
    header.pop_back();  // its line break
    problems.push_back("line 1: the first line must be " + header);
    return std::nullopt;
  }
  std::vector<EntryValues> rows;
  for (auto record = records.begin() + 1; record != records.end(); ++record) {
    const std::string where = "line " + std::to_string(record->line) + ", ";
    // A row with the wrong number of cells is reported and skipped, and checking goes on, so one
    // run names every bad line.
    if (record->cells.size() != kEntryFields.size()) {
      problems.push_back(where + "has " + std::to_string(record->cells.size()) + " cells, not " +
                         std::to_string(kEntryFields.size()));
      continue;
    }
    EntryValues given;
    for (std::size_t i = 0; i < kEntryFields.size(); ++i) given[kEntryFields[i]] = record->cells[i];
    std::vector<std::string> rowProblems;
    // Rows are checked as add checks its entry (true); edit passes false.
    if (std::optional<EntryValues> row = checkedEntry(given, true, icons, base, rowProblems)) rows.push_back(*row);
    for (const std::string& problem : rowProblems) problems.push_back(where + problem);
  }
  // Any problem refuses the whole file, so nothing is added in part.
  if (!problems.empty()) return std::nullopt;
  return rows;
}

}  // namespace

int listEntries(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line =
      commandLine(arguments, 0, withCatalogOptions({{"--category", "--search"}, {}}), {}, errors);
  if (!line) return kUsage;
  std::string problem;
  EntryFilter filter;
  // The category is checked before use, and a bad one fails without contacting the catalog.
  if (line->has("--category") &&
      !checkedValue(line->value("--category"), {ValueRule::kCategory, 1}, problem).has_value())
    return failed(errors, "category: " + problem);
  filter.category = line->value("--category");
  // Stored values are GBK, so the search text is converted first; a character GBK cannot hold
  // fails the command.
  const std::optional<std::string> search = gbkOf(line->value("--search"));
  if (!search) return failed(errors, "search: holds a character that GBK cannot hold");
  filter.searchGbk = *search;
  std::string error;
  const CatalogConnection connection = openCatalog(*line, error);
  const std::optional<std::vector<StoredEntry>> entries =
      connection ? readEntries(connection.get(), filter, error) : std::nullopt;
  if (!entries) return failed(errors, error);
  // list adds an id column in front, unlike export.
  std::vector<std::string> header = headerCells();
  header.insert(header.begin(), "id");
  out << csvLine(header);
  for (const StoredEntry& entry : *entries) out << entryLine(entry.values, std::to_string(entry.id));
  return kDone;
}

int addEntry(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line = commandLine(arguments, 0, entryOptions(), {}, errors);
  if (!line) return kUsage;
  const EntryValues given = givenFields(*line);
  SitePictures icons = iconsOf(*line);
  std::vector<std::string> problems;
  // A relative icon path is looked up in the working directory; import looks beside its file
  // instead.
  const std::optional<EntryValues> entry = checkedEntry(given, true, icons, fs::current_path(), problems);
  if (!entry) return refused(errors, problems, "nothing was added");
  std::string error;
  const CatalogConnection connection = openCatalog(*line, error);
  // The catalog is opened before the dry-run check, so a dry run still proves the connection
  // works.
  if (!connection) return failed(errors, error);
  if (line->has("--dry-run")) {
    tellCopies(icons, "would copy", out);
    out << "would add as the newest entry: " << entryLine(*entry);
    return kDone;
  }
  const std::optional<std::vector<int>> ids = addWithPictures(connection.get(), {*entry}, icons, error);
  if (!ids) return failed(errors, error);
  out << "added entry " << ids->front() << ": " << entryLine(*entry);
  return kDone;
}

int editEntry(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line = commandLine(arguments, 1, entryOptions(), {}, errors);
  if (!line) return kUsage;
  // arguments[1] exists because commandLine accepted one positional word.
  const int id = idOf(arguments[1]);
  const EntryValues given = givenFields(*line);
  // An id of 0 here means the word was not a usable number.
  if (id == 0 || given.empty()) {
    errors << "qimubox-admin: edit takes an entry's id and at least one field\n" << kUsageText;
    return kUsage;
  }
  SitePictures icons = iconsOf(*line);
  std::vector<std::string> problems;
  const std::optional<EntryValues> changes = checkedEntry(given, false, icons, fs::current_path(), problems);
  if (!changes) return refused(errors, problems, "nothing was changed");
  std::string error;
  const CatalogConnection connection = openCatalog(*line, error);
  // Reading the entry first confirms that it exists and supplies the old values printed below.
  const std::optional<StoredEntry> before = connection ? storedEntry(connection.get(), id, error) : std::nullopt;
  if (!before) return failed(errors, error);
  const bool dryRun = line->has("--dry-run");
  // A dry run neither copies nor writes. Otherwise icons are copied first and changeEntry runs
  // only if copying worked; after either failure, removeCopies takes back whatever was copied.
  if (!dryRun && (!icons.copyAll(error) || !changeEntry(connection.get(), id, *changes, error))) {
    icons.removeCopies();
    return failed(errors, error);
  }
  tellCopies(icons, dryRun ? "would copy" : "copied", out);
  // readEntries fills every field of kEntryFields, so at() finds each changed field in `before`.
  for (const auto& [field, value] : *changes)
    out << (dryRun ? "would change " : "changed ") << "entry " << id << " " << fieldName(field) << ": "
        << utf8Of(before->values.at(field)) << " -> " << utf8Of(value) << "\n";
  return kDone;
}

int removeEntryCommand(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line =
      commandLine(arguments, 1, withCatalogOptions({{}, {"--dry-run"}}), {}, errors);
  if (!line) return kUsage;
  const int id = idOf(arguments[1]);
  if (id == 0) {
    errors << "qimubox-admin: remove takes an entry's id\n" << kUsageText;
    return kUsage;
  }
  std::string error;
  const CatalogConnection connection = openCatalog(*line, error);
  const std::optional<StoredEntry> entry = connection ? storedEntry(connection.get(), id, error) : std::nullopt;
  const bool dryRun = line->has("--dry-run");
  // A dry run still needs the entry to exist, and it prints the entry that would be removed.
  if (!entry || (!dryRun && !removeEntry(connection.get(), id, error))) return failed(errors, error);
  out << (dryRun ? "would remove" : "removed") << " entry " << id << ": " << entryLine(entry->values);
  return kDone;
}

int importEntries(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line =
      commandLine(arguments, 1, withCatalogOptions({{"--www", "--site-url"}, {"--dry-run"}}), {}, errors);
  if (!line) return kUsage;
  const std::string& file = arguments[1];
  std::string error;
  const std::optional<std::string> text = readWholeFile(file, error);
  const std::optional<std::vector<CsvRecord>> records = text ? parseCsv(*text, error) : std::nullopt;
  if (!records) return failed(errors, error);
  SitePictures icons = iconsOf(*line);
  std::vector<std::string> problems;
  // A local icon is found beside the file.
  const std::optional<std::vector<EntryValues>> rows =
      checkedRows(*records, icons, fs::absolute(file).parent_path(), problems);
  if (!rows) return refused(errors, problems, "nothing was imported from " + file);
  const CatalogConnection connection = openCatalog(*line, error);
  if (!connection) return failed(errors, error);
  if (line->has("--dry-run")) {
    tellCopies(icons, "would copy", out);
    // Rows are printed in file order, the first one being the entry that would become the newest.
    out << "would add " << rows->size() << " entries, the first row the newest:\n";
    for (const EntryValues& row : *rows) out << entryLine(row);
    return kDone;
  }
  const std::optional<std::vector<int>> ids = addWithPictures(connection.get(), *rows, icons, error);
  if (!ids) return failed(errors, error + "; nothing was imported");
  out << "imported " << ids->size() << " entries";
  // ids follow the row order, so front() is the highest: for three rows given 10 to 12, this
  // prints "ids 10 to 12".
  if (!ids->empty()) out << ", ids " << ids->back() << " to " << ids->front() << " (the first row the newest)";
  out << "\n";
  return kDone;
}

int exportEntries(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& errors) {
  const std::optional<CommandLine> line = commandLine(arguments, 1, withCatalogOptions({}), {}, errors);
  if (!line) return kUsage;
  std::string error;
  const CatalogConnection connection = openCatalog(*line, error);
  const std::optional<std::vector<StoredEntry>> entries =
      connection ? readEntries(connection.get(), {}, error) : std::nullopt;
  if (!entries) return failed(errors, error);
  // The file is truncated only after the entries were read, so a failed read leaves an existing
  // file as it was.
  std::ofstream file(arguments[1], std::ios::binary | std::ios::trunc);
  file << csvLine(headerCells());
  for (const StoredEntry& entry : *entries) file << entryLine(entry.values);
  file.close();
  // The stream is checked after close, which catches a failed open as well as a failed write or
  // flush.
  if (!file) return failed(errors, "cannot write " + arguments[1]);
  out << "exported " << entries->size() << " entries to " << arguments[1] << ", the newest first\n";
  return kDone;
}

}  // namespace qimubox::admin
