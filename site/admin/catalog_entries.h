// The tool's statements on the catalog's entries (table wzsj). The client
// lists entries by id, highest first, so a new entry takes an id above every
// one there is (the table's AUTO_INCREMENT) and is the newest.
#pragma once

#include <mysql.h>

#include <optional>
#include <string>
#include <vector>

#include "site/admin/entry_fields.h"

namespace qimubox::admin {

struct StoredEntry {
  int id = 0;
  EntryValues values;  // GBK, every field
};

struct EntryFilter {
  int id = 0;             // 0: any
  std::string category;   // empty: any
  std::string searchGbk;  // in the name or the summary; empty: any
};

// The entries that pass `filter`, newest first; none, with `error`, when
// the catalog refuses.
std::optional<std::vector<StoredEntry>> readEntries(MYSQL* connection, const EntryFilter& filter, std::string& error);

// Adds the entries (checked, GBK) in one transaction so that the first one
// becomes the newest, in the order given: the list reads as the client
// shows it. The new ids, in the order given; none, with `error`, when the
// catalog refuses one (then none is added).
std::optional<std::vector<int>> addEntries(MYSQL* connection, const std::vector<EntryValues>& newestFirst,
                                           std::string& error);

// Writes the given fields of entry `id`; false, with `error`, when there is
// no such entry or the catalog refuses.
bool changeEntry(MYSQL* connection, int id, const EntryValues& values, std::string& error);

// False, with `error`, when there is no such entry or the catalog refuses.
bool removeEntry(MYSQL* connection, int id, std::string& error);

}  // namespace qimubox::admin
