// The eight catalog views of the main window: 首页 with every entry and the
// seven categories of column fl. Each row names the view's controls (the
// form's object names) and the statements that count and page it.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace qimubox {

struct Category {
  // The view's controls, by object name (UTF-8), each written out whole so
  // that a search for a name finds where it is used.
  const char* linkName;               // the navigation link
  const char* tabPageName;            // its page of 选择夹1
  const char* listName;               // its list box
  const char* pageNumberName;         // label 第 … 页: currentPage + 1
  const char* pageCountName;          // label 共 … 页: pageCount
  const char* pageNumberCaptionName;  // caption "第       页" under pageNumberName
  const char* pageCountCaptionName;   // caption "共       页" under pageCountName
  const char* jumpBoxName;            // the jump box
  const char* firstPageName;          // the paging buttons
  const char* previousPageName;
  const char* nextPageName;
  const char* lastPageName;
  const char* jumpName;
  const char* countCondition;  // the rows counted by countStatement
  const char* pagePrefix;      // the statement of a page's ids up to its offset
  // The ids of the counted rows, oldest first, up to the offset: the view's
  // list read from its far end. The view lists these rows first.
  const char* oldestPrefix;
  // The ids the view lists after its counted rows, newest first, up to the
  // offset; nullptr when it lists no others.
  const char* uncountedPrefix;
};

inline constexpr int kCategoryCount = 8;
inline constexpr int kHomeView = 0;

// The view index equals the tab page of 选择夹1.
const std::array<Category, kCategoryCount>& categories();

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

}  // namespace qimubox
