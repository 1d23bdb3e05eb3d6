#include "browser/category.h"

#include <algorithm>

namespace qimubox {

namespace {

// A page is found from whichever end of its view is nearer. The whole
// catalog has an index for each direction; a category walks its one index
// backwards, at about twice the cost per entry, which its seventh of the
// rows leaves well inside the time of the whole catalog's pages.

}  // namespace

const std::array<Category, kCategoryCount>& categories() {
  static const std::array<Category, kCategoryCount> table = {{
      {"首页", "页_首页", "超级列表框1", "透明标签7", "透明标签5", "透明标签6", "透明标签4", "编辑框2", "按钮_首页",
       "按钮_上一页", "按钮_下一页", "按钮_尾页", "按钮_跳转", "id>0",
       "select id from wzsj FORCE INDEX (wzsj_newest) ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_oldest) WHERE id>0 ORDER BY id ASC limit ",
       "select id from wzsj WHERE id<=0 ORDER BY id DESC limit "},
      {"聊天软件", "页_聊天软件", "超级列表框2", "透明标签12", "透明标签10", "透明标签11", "透明标签8", "编辑框5",
       "按钮_首页1", "按钮_上一页1", "按钮_下一页1", "按钮_尾页1", "按钮_跳转1", "fl=1",
       "select id from wzsj WHERE fl=1 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=1 ORDER BY id ASC limit ", nullptr},
      {"音频软件", "页_音频软件", "超级列表框3", "透明标签14", "透明标签15", "透明标签16", "透明标签13", "编辑框6",
       "按钮_首页2", "按钮_上一页2", "按钮_下一页2", "按钮_尾页2", "按钮_跳转2", "fl=2",
       "select id from wzsj WHERE fl=2 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=2 ORDER BY id ASC limit ", nullptr},
      {"游戏娱乐", "页_游戏娱乐", "超级列表框4", "透明标签19", "透明标签17", "透明标签20", "透明标签18", "编辑框7",
       "按钮_首页3", "按钮_上一页3", "按钮_下一页3", "按钮_尾页3", "按钮_跳转3", "fl=3",
       "select id from wzsj WHERE fl=3 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=3 ORDER BY id ASC limit ", nullptr},
      {"安全杀毒", "页_安全杀毒", "超级列表框5", "透明标签22", "透明标签21", "透明标签24", "透明标签23", "编辑框8",
       "按钮_首页4", "按钮_上一页4", "按钮_下一页4", "按钮_尾页4", "按钮_跳转4", "fl=4",
       "select id from wzsj WHERE fl=4 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=4 ORDER BY id ASC limit ", nullptr},
      {"网络应用", "页_网络应用", "超级列表框6", "透明标签28", "透明标签26", "透明标签27", "透明标签25", "编辑框9",
       "按钮_首页5", "按钮_上一页5", "按钮_下一页5", "按钮_尾页5", "按钮_跳转5", "fl=5",
       "select id from wzsj WHERE fl=5 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=5 ORDER BY id ASC limit ", nullptr},
      {"系统工具", "页_系统工具", "超级列表框7", "透明标签32", "透明标签30", "透明标签31", "透明标签29", "编辑框10",
       "按钮_首页6", "按钮_上一页6", "按钮_下一页6", "按钮_尾页6", "按钮_跳转6", "fl=6",
       "select id from wzsj WHERE fl=6 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=6 ORDER BY id ASC limit ", nullptr},
      {"其他软件", "页_其他软件", "超级列表框8", "透明标签36", "透明标签34", "透明标签35", "透明标签33", "编辑框11",
       "按钮_首页7", "按钮_上一页7", "按钮_下一页7", "按钮_尾页7", "按钮_跳转7", "fl=7",
       "select id from wzsj WHERE fl=7 ORDER BY id DESC limit ",
       "select id from wzsj FORCE INDEX (wzsj_fl_newest) WHERE fl=7 ORDER BY id ASC limit ", nullptr},
  }};
  return table;
}

std::string countStatement(int view) {
  return std::string("select COUNT(*) from wzsj where ") + categories()[static_cast<std::size_t>(view)].countCondition;
}

std::string pageStatement(int view, int page, int pageSize, std::int64_t counted) {
  const Category& category = categories()[static_cast<std::size_t>(view)];
  // 64-bit, so that no page number can wrap the offset.
  const long long offset = static_cast<long long>(pageSize) * page;
  // The counted rows from the page's first one to the oldest.
  const long long toOldest = counted - offset;
  std::string ids;
  if (toOldest <= 0 || toOldest >= offset) {
    // The offset is walked in a narrow index of ids alone; only the page's
    // own rows are then read whole.
    ids = category.pagePrefix + std::to_string(offset) + "," + std::to_string(pageSize);
  } else {
    // Oldest first, the page's counted rows end at the toOldest-th one; a
    // page that reaches past them takes the rows listed after them.
    const long long countedRows = std::min<long long>(pageSize, toOldest);
    ids = category.oldestPrefix + std::to_string(toOldest - countedRows) + "," + std::to_string(countedRows);
    if (countedRows < pageSize && category.uncountedPrefix != nullptr) {
      ids =
          "(" + ids + ") UNION ALL (" + category.uncountedPrefix + "0," + std::to_string(pageSize - countedRows) + ")";
    }
  }
  return "select wzsj.* from wzsj join (" + ids + ") page using (id) ORDER BY wzsj.id DESC";
}

}  // namespace qimubox
