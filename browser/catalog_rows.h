// Filling a catalog list box with entries, in the eight-column layout every
// list box shares.
#pragma once

#include <string>
#include <vector>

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

// Replaces the list's rows with one row per entry, in order.
void showEntryRows(const std::vector<CatalogEntry>& entries, SuperListBox& list);

}  // namespace qimubox
