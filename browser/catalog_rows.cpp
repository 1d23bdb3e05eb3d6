/*
 * Rebuilds a list box from catalog entries: it clears the box first, then writes one row per entry
 * in the given order, putting each field into its fixed column.
 */
#include "browser/catalog_rows.h"

#include <string>

#include "forms/controls/super_list_box.h"

namespace qimubox {

void showEntryRows(const std::vector<CatalogEntry>& entries, SuperListBox& list) {
  list.deleteAllRows();
  for (const CatalogEntry& entry : entries) {
    const int at = list.insertRow();
    // The id is written as decimal text; every cell holds text.
    list.setCellText(at, kColumnId, std::to_string(entry.id));
    list.setCellText(at, kColumnName, entry.name);
    list.setCellText(at, kColumnIntroduction, entry.introduction);
    list.setCellText(at, kColumnUpdateTime, entry.updateTime);
    list.setCellText(at, kColumnSize, entry.sizeText);
    list.setCellText(at, kColumnIcon, entry.iconAddress);
    list.setCellText(at, kColumnDownload, entry.downloadAddress);
    list.setCellText(at, kColumnCategory, entry.category);
  }
}

}  // namespace qimubox
