/*
 * Describes each entry field once (its name, catalog column, value rule and whether it is
 * required) and checks operator values against those descriptions. checkedEntry walks the fields
 * in kEntryFields order. It sends the icon through SitePictures, so a local file becomes a site
 * address, then applies the field's rule, and it collects one problem per bad field instead of
 * stopping at the first.
 */
#include "site/admin/entry_fields.h"

#include "site/admin/value_checks.h"

namespace qimubox::admin {
namespace {

struct FieldSpec {
  const char* name;
  const char* column;
  ValueRule rule;  // the lengths of the columns in site/sql/10-schema.sql
  bool required;
};

const FieldSpec& specOf(EntryField field) {
  // The array is indexed by the enumerator's value, so its rows must stay in the order of
  // EntryField.
  static const std::array<FieldSpec, kEntryFields.size()> specs = {{
      {"name", "mc", {ValueRule::kText, 100}, true},
      {"category", "fl", {ValueRule::kCategory, 1}, true},
      {"summary", "jj", {ValueRule::kLongText, kTextColumnBytes}, false},
      {"icon", "tb", {ValueRule::kAddress, 255}, false},
      {"download", "xzdz", {ValueRule::kAddress, 255}, true},
      {"date", "gxsj", {ValueRule::kText, 32}, false},
      {"size", "rjdx", {ValueRule::kText, 32}, false},
  }};
  return specs[static_cast<std::size_t>(field)];
}

}  // namespace

const char* fieldName(EntryField field) { return specOf(field).name; }
const char* columnOf(EntryField field) { return specOf(field).column; }
bool isRequired(EntryField field) { return specOf(field).required; }

std::optional<EntryValues> checkedEntry(const EntryValues& values, bool whole, SitePictures& pictures,
                                        const std::filesystem::path& base, std::vector<std::string>& problems) {
  EntryValues checked;
  const std::size_t problemsBefore = problems.size();
  for (const EntryField field : kEntryFields) {
    const auto given = values.find(field);
    const std::string name = fieldName(field);
    // A field left out counts as missing only for a new entry. A required field given empty counts
    // as missing for edits too, so an edit cannot blank the name.
    if (given == values.end() ? whole && isRequired(field) : given->second.empty() && isRequired(field)) {
      problems.push_back(name + ": missing");
      continue;
    }
    if (given == values.end()) continue;
    std::string problem;
    std::optional<std::string> value = field == EntryField::kIcon ? pictures.addressOf(given->second, base, problem)
                                                                  : std::optional<std::string>(given->second);
    if (value) value = checkedValue(*value, specOf(field).rule, problem);
    if (value)
      checked[field] = *value;
    else
      problems.push_back(name + ": " + problem);
  }
  // Only problems added here are counted, so problems already in the list from earlier calls do
  // not refuse this entry.
  if (problems.size() != problemsBefore) return std::nullopt;
  return checked;
}

}  // namespace qimubox::admin
