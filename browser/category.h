// The eight catalog views of the main window: 首页 with every entry and the
// seven categories. Each row names the view's controls (the form's object
// names); the statements that count and page it are the catalog's.
#pragma once

#include <array>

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
};

inline constexpr int kCategoryCount = 8;
inline constexpr int kHomeView = 0;

// The view index equals the tab page of 选择夹1.
const std::array<Category, kCategoryCount>& categories();

}  // namespace qimubox
