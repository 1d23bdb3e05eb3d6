// Page loads, page counts and long result walks against a private server
// holding a synthetic catalog of 1 000, 100 000 or 1 000 000 entries; the
// counts and first, middle and deep pages of every view as the window reads
// them at 1 000 000.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>

#include "browser/category.h"
#include "catalogdb/catalog_queries.h"
#include "catalogdb/db_connection.h"
#include "catalogdb/records.h"
#include "tests/support/db/test_database.h"

namespace qimubox {
namespace {

testdb::PrivateServer& server() {
  static testdb::PrivateServer instance("bench-mariadb", "schema-only");
  return instance;
}

// A tool connection to a catalog of `entries` synthetic rows, filled anew
// only when the size changes.
DbConnection* catalogOf(benchmark::State& state, int entries) {
  static int loaded = -1;
  static std::unique_ptr<DbConnection> tool;
  if (!server().running()) {
    state.SkipWithError("the private server did not start");
    return nullptr;
  }
  if (loaded != entries) {
    if (!testdb::loadCatalog({}, server().state()) || !testdb::insertSyntheticEntries(entries, server().state())) {
      state.SkipWithError("loading the catalog failed");
      return nullptr;
    }
    loaded = entries;
  }
  if (tool == nullptr) tool = testdb::connectAsTool(server().state());
  return tool.get();
}

// Runs `read` once per iteration and counts the rows it reads.
void readAll(benchmark::State& state, const std::function<std::vector<CatalogEntry>()>& read) {
  std::int64_t rows = 0;
  for (auto _ : state) {
    const std::vector<CatalogEntry> entries = read();
    benchmark::DoNotOptimize(entries.data());
    rows += static_cast<std::int64_t>(entries.size());
  }
  state.counters["rows"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void readAll(benchmark::State& state, DbConnection* connection, const std::string& statement) {
  readAll(state, [connection, &statement] { return readEntries(connection, statement); });
}

void BM_FirstPage(benchmark::State& state) {
  if (DbConnection* c = catalogOf(state, static_cast<int>(state.range(0)))) {
    readAll(state, c, "select * from wzsj ORDER BY id DESC limit 0,10");
  }
}

void BM_LastPageOfCategory(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  if (DbConnection* c = catalogOf(state, entries)) {
    const int inCategory = (entries + 4) / 7;
    readAll(state, c,
            "select * from wzsj WHERE fl=3 ORDER BY id DESC limit " + std::to_string(inCategory / 10 * 10) + ",10");
  }
}

void BM_CountHomePages(benchmark::State& state) {
  if (DbConnection* c = catalogOf(state, static_cast<int>(state.range(0)))) {
    for (auto _ : state) {
      std::unique_ptr<RecordSet> records = selectRows(c, "wzsj", "id", "id>0", "id DESC");
      benchmark::DoNotOptimize(rowCount(records.get()));
      freeResult(records);
    }
  }
}

void BM_ReadWholeCatalog(benchmark::State& state) {
  if (DbConnection* c = catalogOf(state, static_cast<int>(state.range(0)))) {
    readAll(state, c, "select * from wzsj ORDER BY id DESC");
  }
}

// The floor of a count: the whole table counted in its narrowest index.
void BM_CountFloor(benchmark::State& state) {
  if (DbConnection* c = catalogOf(state, static_cast<int>(state.range(0)))) {
    readAll(state, c, "select COUNT(*) from wzsj");
  }
}

// The count of view range(1), as the window sends it.
void BM_CountView(benchmark::State& state) {
  if (DbConnection* c = catalogOf(state, static_cast<int>(state.range(0)))) {
    readAll(state, c, countStatement(static_cast<int>(state.range(1))));
  }
}

// A page of view range(1) (1/7 of the entries in each category): range(2)
// picks it, 0 the first, 1 the middle one, 2 the last one walked from the
// newest end, 3 the first one walked from the oldest end, 4 the last one.
// range(3) 1 reads it as the window does with the view counted (a deep page
// through the page index); 0 as the window did before it used the count,
// always walking from the newest end.
void BM_PageOfView(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  const int view = static_cast<int>(state.range(1));
  const std::int64_t inView = view == kHomeView ? entries : (entries + 7 - view) / 7;
  const int lastPage = static_cast<int>((inView - 1) / 10);
  int fromOldest = 0;
  while (fromOldest < lastPage &&
         pageStatement(view, fromOldest, 10, inView) == pageStatement(view, fromOldest, 10, 0)) {
    ++fromOldest;
  }
  const std::array<int, 5> pages = {0, lastPage / 2, fromOldest - 1, fromOldest, lastPage};
  const int page = pages[static_cast<std::size_t>(state.range(2))];
  state.SetLabel("page " + std::to_string(page + 1) + " of " + std::to_string(lastPage + 1));
  if (DbConnection* c = catalogOf(state, entries)) {
    if (state.range(3) == 1) {
      readAll(state, [c, view, page, inView] { return readPage(c, view, page, 10, inView); });
    } else {
      readAll(state, c, pageStatement(view, page, 10, 0));
    }
  }
}

// Grouped by catalog size so that each size is loaded once.
BENCHMARK(BM_FirstPage)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastPageOfCategory)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountHomePages)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadWholeCatalog)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstPage)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastPageOfCategory)->Arg(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CountHomePages)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadWholeCatalog)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountFloor)->Arg(1000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CountView)->ArgsProduct({{1000000}, {0, 1, 2, 3, 4, 5, 6, 7}})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfView)
    ->ArgsProduct({{1000000}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qimubox

BENCHMARK_MAIN();
