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

// Sends countStatement(view); the count, 0 when there is none.
std::int64_t countEntries(DbConnection* connection, int view);

// Sends pageStatement(...) and reads its rows, newest first.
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
