// The fields of a catalog entry as the operator names them: the options of
// add and edit (with "--") and the columns of an import file, in its order.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "site/admin/site_pictures.h"

namespace qimubox::admin {

enum class EntryField { kName, kCategory, kSummary, kIcon, kDownload, kDate, kSize };

inline constexpr std::array<EntryField, 7> kEntryFields = {
    EntryField::kName,     EntryField::kCategory, EntryField::kSummary, EntryField::kIcon,
    EntryField::kDownload, EntryField::kDate,     EntryField::kSize};

// "name", "category", ...
const char* fieldName(EntryField field);
// Its column of wzsj.
const char* columnOf(EntryField field);

// Values by field: UTF-8 as the operator gives them, or GBK as checked.
using EntryValues = std::map<EntryField, std::string>;

// The fields an entry cannot do without.
bool isRequired(EntryField field);

// `values` checked and in GBK, the icon as the address to store (a local
// file is planned into `pictures`, relative to `base`). Each bad field adds
// "FIELD: what is wrong" to `problems`, also a required field given empty,
// and with `whole` (a new entry) one that is not given.
std::optional<EntryValues> checkedEntry(const EntryValues& values, bool whole, SitePictures& pictures,
                                        const std::filesystem::path& base, std::vector<std::string>& problems);

}  // namespace qimubox::admin
