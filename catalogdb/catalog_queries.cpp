#include "catalogdb/catalog_queries.h"

#include <algorithm>
#include <memory>
#include <optional>

#include "catalogdb/search_query.h"
#include "platform/numbers.h"

namespace qimubox {

namespace {

// How each view finds its rows. A page is found from whichever end of its
// view is nearer. The whole catalog has an index for each direction; a
// category walks its one index backwards, at about twice the cost per entry,
// which its seventh of the rows leaves well inside the time of the whole
// catalog's pages.
struct ViewStatements {
  const char* countCondition;  // the rows counted by countStatement
  const char* pagePrefix;      // the statement of a page's ids up to its offset
  // The ids of the counted rows, oldest first, up to the offset: the view's
  // list read from its far end. The view lists these rows first.
  const char* oldestPrefix;
  // The ids the view lists after its counted rows, newest first, up to the
  // offset; nullptr when it lists no others.
  const char* uncountedPrefix;
  // The ids of the view below an id bound, newest first, up to the offset:
  // the bound, " ORDER BY id DESC limit " and the offset follow.
  const char* belowPrefix;
};

const std::array<ViewStatements, kCatalogViewCount>& viewStatements() {
  static const std::array<ViewStatements, kCatalogViewCount> table = {{
      {"id>0", "select id from wzsj FORCE INDEX (wzsj_newest) ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit ",
       "select id from wzsj WHERE id<=0 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_newest) WHERE id<"},
      {"fl=1", "select id from wzsj WHERE fl=1 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=1 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=1 AND id<"},
      {"fl=2", "select id from wzsj WHERE fl=2 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=2 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=2 AND id<"},
      {"fl=3", "select id from wzsj WHERE fl=3 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=3 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=3 AND id<"},
      {"fl=4", "select id from wzsj WHERE fl=4 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=4 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=4 AND id<"},
      {"fl=5", "select id from wzsj WHERE fl=5 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=5 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=5 AND id<"},
      {"fl=6", "select id from wzsj WHERE fl=6 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=6 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=6 AND id<"},
      {"fl=7", "select id from wzsj WHERE fl=7 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=7 ORDER BY id ASC limit ", nullptr,
       "select id from wzsj WHERE fl=7 AND id<"},
  }};
  return table;
}

// The entry at the cursor of `records`, its eight columns read in the order
// mc, jj, tb, xzdz, gxsj, rjdx, id, fl; a column that cannot be read stays
// empty (0 for id).
CatalogEntry readCatalogEntry(RecordSet* records) {
  CatalogEntry entry;
  readField(records, "mc", entry.name);
  readField(records, "jj", entry.introduction);
  readField(records, "tb", entry.iconAddress);
  readField(records, "xzdz", entry.downloadAddress);
  readField(records, "gxsj", entry.updateTime);
  readField(records, "rjdx", entry.sizeText);
  readField(records, "id", entry.id);
  readField(records, "fl", entry.category);
  return entry;
}

// The whole rows of the ids that `ids` selects, newest first. The offset is
// walked in a narrow index of ids alone; only the page's own rows are read
// whole.
std::string wholeRowsOf(const std::string& ids) {
  return "select wzsj.* from wzsj join (" + ids + ") page using (id) ORDER BY wzsj.id DESC";
}

}  // namespace

void startCatalogSession(DbConnection* connection, const std::string& database) {
  selectDatabase(connection, database);
  execute(connection, "SET NAMES GBK");
}

std::string countStatement(int view) {
  return std::string("select COUNT(*) from wzsj where ") +
         viewStatements().at(static_cast<std::size_t>(view)).countCondition;
}

std::string pageStatement(int view, int page, int pageSize, std::int64_t counted) {
  const ViewStatements& statements = viewStatements().at(static_cast<std::size_t>(view));
  // 64-bit, so that no page number can wrap the offset.
  const long long offset = static_cast<long long>(pageSize) * page;
  // The counted rows from the page's first one to the oldest.
  const long long toOldest = counted - offset;
  std::string ids;
  if (toOldest <= 0 || toOldest >= offset) {
    ids = statements.pagePrefix + std::to_string(offset) + "," + std::to_string(pageSize);
  } else {
    // Oldest first, the page's counted rows end at the toOldest-th one; a
    // page that reaches past them takes the rows listed after them.
    const long long countedRows = std::min<long long>(pageSize, toOldest);
    ids = statements.oldestPrefix + std::to_string(toOldest - countedRows) + "," + std::to_string(countedRows);
    if (countedRows < pageSize && statements.uncountedPrefix != nullptr) {
      ids = "(" + ids + ") UNION ALL (" + statements.uncountedPrefix + "0," + std::to_string(pageSize - countedRows) +
            ")";
    }
  }
  return wholeRowsOf(ids);
}

std::string pageStartStatement(int view, std::int64_t offset) {
  const std::string rows = std::to_string(offset);
  // The blocks newest first, each with the view's entries in it and in every
  // newer block: the first whose sum passes the offset holds its row. A
  // block's ids end where the next newer block begins; the newest's end
  // above every id (INT).
  return "select below, " + rows +
         " - (upto - entries) AS skip from (select first_id, entries, SUM(entries) OVER newest AS upto, "
         "COALESCE(LAG(first_id) OVER newest, 2147483648) AS below from wzsj_block where view_no=" +
         std::to_string(view) + " WINDOW newest AS (ORDER BY first_id DESC)) blocks where upto > " + rows +
         " ORDER BY first_id DESC limit 1";
}

std::string pageBelowStatement(int view, const PageStart& start, int pageSize) {
  const ViewStatements& statements = viewStatements().at(static_cast<std::size_t>(view));
  return wholeRowsOf(statements.belowPrefix + std::to_string(start.below) + " ORDER BY id DESC limit " +
                     std::to_string(start.skip) + "," + std::to_string(pageSize));
}

std::optional<PageStart> findPageStart(DbConnection* connection, int view, std::int64_t offset) {
  // No page index (a catalog made before it) or no such row: no start.
  if (!execute(connection, pageStartStatement(view, offset))) return std::nullopt;
  std::unique_ptr<RecordSet> result = storeResult(connection);
  std::string below;
  std::string skip;
  const bool found =
      rowCount(result.get()) == 1 && readField(result.get(), "below", below) && readField(result.get(), "skip", skip);
  freeResult(result);
  if (!found) return std::nullopt;
  return PageStart{textToInteger(below), textToInteger(skip)};
}

std::int64_t countEntries(DbConnection* connection, int view) {
  // The server counts; only the one number comes back. No result counts 0.
  execute(connection, countStatement(view));
  std::unique_ptr<RecordSet> result = storeResult(connection);
  std::string total;
  readField(result.get(), "COUNT(*)", total);
  freeResult(result);
  return textToInteger(total);
}

std::vector<CatalogEntry> readPage(DbConnection* connection, int view, int page, int pageSize, std::int64_t counted) {
  const std::int64_t offset = static_cast<std::int64_t>(pageSize) * page;
  if (std::min(offset, counted - offset) > kDirectPageWalk) {
    if (const std::optional<PageStart> start = findPageStart(connection, view, offset)) {
      return readEntries(connection, pageBelowStatement(view, *start, pageSize));
    }
  }
  return readEntries(connection, pageStatement(view, page, pageSize, counted));
}

std::vector<CatalogEntry> readEntries(DbConnection* connection, const std::string& statement) {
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

std::vector<CatalogEntry> searchEntries(DbConnection* connection, const std::string& text) {
  // The terms are data: escaped by the client library for the connection's
  // character set (GBK), so no typed text can end the literal.
  const std::optional<std::string> statement = searchStatement(
      searchTerms(text), [connection](const std::string& term) { return escapeText(connection, term); });
  if (!statement) return {};
  return readEntries(connection, *statement);
}

void readSiteSettings(DbConnection* connection, SiteSettings& settings) {
  execute(connection, "SELECT * FROM ht");
  std::unique_ptr<RecordSet> row = storeResult(connection);
  readField(row.get(), "ggnr", settings.announcement);
  readField(row.get(), "zxbb", settings.latestVersion);
  readField(row.get(), "tgkg", settings.sidePanelSwitch);
  readField(row.get(), "qzgx", settings.forcedUpdateSwitch);
  readField(row.get(), "qlj", settings.groupLink);
  readField(row.get(), "gxdz", settings.updateAddress);
  readField(row.get(), "gxrz", settings.updateLog);
  readField(row.get(), "zxbbmc", settings.updateFileName);
  readField(row.get(), "gxsha256", settings.updateSha256);
  readField(row.get(), "gxdx", settings.updateSize);
  readField(row.get(), "gxqm", settings.updateSignature);
  freeResult(row);
}

std::array<BannerSlot, 6> readBannerSlots(DbConnection* connection, std::array<BannerSlot, 6> slots) {
  execute(connection, "SELECT * FROM ggw");
  std::unique_ptr<RecordSet> row = storeResult(connection);
  // Column hdpggw<N>tp, dz and bt of slot N; read all pictures, then all links, then all titles.
  const auto column = [](std::size_t slot, const char* kind) { return "hdpggw" + std::to_string(slot + 1) + kind; };
  for (std::size_t slot = 0; slot < slots.size(); ++slot)
    readField(row.get(), column(slot, "tp"), slots[slot].pictureAddress);
  for (std::size_t slot = 0; slot < slots.size(); ++slot)
    readField(row.get(), column(slot, "dz"), slots[slot].linkAddress);
  for (std::size_t slot = 0; slot < slots.size(); ++slot) readField(row.get(), column(slot, "bt"), slots[slot].title);
  freeResult(row);
  return slots;
}

}  // namespace qimubox
