// Every statement the client sends to the catalog and every column it reads.
// The catalog's table and column names appear here (and in the name search's
// statement, search_query.h) and nowhere else in the client: the rest of the
// program sees the records of records.h.
//
// All of these run on the catalog thread. A statement that fails reads as no
// rows, a count of 0, or fields left as they were.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"

namespace qimubox {

// The catalog's views: 0 is every entry, 1 to 7 the entries of that category.
inline constexpr int kCatalogViewCount = 8;

// Selects `database` and switches the session to GBK, as every client
// session must be before it reads texts. A refusal shows later, as
// statements that fail.
void startCatalogSession(DbConnection* connection, const std::string& database);

// The statement that counts the view's entries: one row with one integer,
// the number of rows that match its count condition.
std::string countStatement(int view);

// The page statement of `view`: the rows whose ids the view's prefix, the
// offset pageSize × page, "," and pageSize select, newest first. The same
// rows as the whole rows read with that limit, without reading whole every
// row the offset passes. `counted` is the view's last count: a page far
// enough into those rows is found from their oldest end instead, where the
// walk is shorter. Rows added since the count leave such a page as it was
// when counted.
std::string pageStatement(int view, int page, int pageSize, std::int64_t counted);

// A page whose offset is at most this many rows from either end of its view
// is read by pageStatement: walking that many ids costs about what finding
// the page in the page index does.
inline constexpr std::int64_t kDirectPageWalk = 4096;

// Where a row of a view lies: the skip-th of the view's rows (from 0, newest
// first) whose id is below `below`.
struct PageStart {
  std::int64_t below = 0;
  std::int64_t skip = 0;
};

// The statement that finds, in the catalog's page index (wzsj_block: each
// view's entries counted per block of ids), the PageStart of the view's row
// at `offset` (from 0, newest first): one row of the columns "below" and
// "skip", none when the view has no row there. It reads one row per block of
// the view, not one per entry.
std::string pageStartStatement(int view, std::int64_t offset);

// The page of `view` that begins at `start`: up to pageSize whole rows,
// newest first. The walk to its first row passes at most one block of ids.
std::string pageBelowStatement(int view, const PageStart& start, int pageSize);

// Sends pageStartStatement(view, offset); none when it fails (a catalog
// without the page index) or the view has no row there.
std::optional<PageStart> findPageStart(DbConnection* connection, int view, std::int64_t offset);

// Sends countStatement(view); the count, 0 when there is none.
std::int64_t countEntries(DbConnection* connection, int view);

// The rows of the page, newest first. A page near either end of the view is
// read by pageStatement(...); a page deeper than kDirectPageWalk from both is
// found in the page index and read by pageBelowStatement, as the rows stand
// now rather than as counted; when the index cannot find it, by
// pageStatement(...) after all.
std::vector<CatalogEntry> readPage(DbConnection* connection, int view, int page, int pageSize, std::int64_t counted);

// Sends `statement`, a select of whole entry rows, and reads every row of its
// result in order; none when it fails.
std::vector<CatalogEntry> readEntries(DbConnection* connection, const std::string& statement);

// The entries whose name holds one of the terms of the typed `text` (see
// search_query.h), newest first, at most kSearchRowLimit + 1; none when the
// statement fails or a term cannot be escaped.
std::vector<CatalogEntry> searchEntries(DbConnection* connection, const std::string& text);

// Fills `settings` from the first row of "SELECT * FROM ht". A failed query
// or an empty table leaves every field as it was; so does a column a catalog
// made before it existed lacks.
void readSiteSettings(DbConnection* connection, SiteSettings& settings);

// The six banner slots from "SELECT * FROM ggw", starting from `slots`: a
// field that cannot be read keeps its value.
std::array<BannerSlot, 6> readBannerSlots(DbConnection* connection, std::array<BannerSlot, 6> slots);

}  // namespace qimubox
