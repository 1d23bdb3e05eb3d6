// Reading rows of table wzsj (on the catalog thread) and filling a catalog
// list box with them (on the GUI thread), in the eight-column layout every
// list box shares.
#pragma once

#include <string>
#include <vector>

#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"

namespace qimubox {

class SuperListBox;

// The columns of a catalog list box; the four of width 0 hold data only.
enum CatalogColumn : int {
  kColumnId = 0,
  kColumnName = 1,
  kColumnIntroduction = 2,
  kColumnUpdateTime = 3,
  kColumnSize = 4,
  kColumnIcon = 5,
  kColumnDownload = 6,
  kColumnCategory = 7,
};

// Sends `statement` and reads every row of its result, in order; none when
// it fails.
std::vector<CatalogEntry> selectEntries(DbConnection* connection, const std::string& statement);

// Appends one row per entry, in order.
void appendEntryRows(const std::vector<CatalogEntry>& entries, SuperListBox& list);

}  // namespace qimubox
