#include "browser/catalog_rows.h"

#include <memory>
#include <string>

#include "forms/controls/super_list_box.h"

namespace qimubox {

std::vector<CatalogEntry> selectEntries(DbConnection* connection, const std::string& statement) {
  // A refused statement stores no result, which has no rows.
  execute(connection, statement);
  std::unique_ptr<RecordSet> records = storeResult(connection);
  std::vector<CatalogEntry> entries;
  const std::int64_t rows = rowCount(records.get());
  entries.reserve(static_cast<std::size_t>(rows));
  for (std::int64_t row = 0; row < rows; ++row) {
    moveToRow(records.get(), row);
    entries.push_back(readCatalogEntry(records.get()));
  }
  freeResult(records);
  return entries;
}

void appendEntryRows(const std::vector<CatalogEntry>& entries, SuperListBox& list) {
  for (const CatalogEntry& entry : entries) {
    const int at = list.insertRow();
    list.setCellText(at, kColumnId, std::to_string(entry.id));
    list.setCellText(at, kColumnName, entry.mc);
    list.setCellText(at, kColumnIntroduction, entry.jj);
    list.setCellText(at, kColumnUpdateTime, entry.gxsj);
    list.setCellText(at, kColumnSize, entry.rjdx);
    list.setCellText(at, kColumnIcon, entry.tb);
    list.setCellText(at, kColumnDownload, entry.xzdz);
    list.setCellText(at, kColumnCategory, entry.fl);
  }
}

}  // namespace qimubox
