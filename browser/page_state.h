// Where one catalog view stands: the page it shows and how many pages it had
// at its last count, and the rules that move it.
#pragma once

#include <cstdint>

namespace qimubox {

struct PageState {
  int currentPage = 0;       // from 0; the user sees currentPage + 1
  int pageCount = 0;         // as last counted; kept when a count finds nothing
  std::int64_t entries = 0;  // what the last count found, 0 included
};

// The page count after counting `entries`: the pages the entries fill, the
// last one perhaps partly (20 entries give 2 pages, 21 give 3), `previous`
// for none. Mended from floor(entries / pageSize) + 1, which gave a last page
// with nothing on it whenever the count was a multiple of the page size.
int pageCountAfter(std::int64_t entries, int pageSize, int previous);

// The page a jump to the typed number `typed` lands on: the last page beyond
// the count, otherwise typed - 1, and never below the first page (a jump to
// page 0 or below would send a negative offset the server rejects).
int jumpTarget(std::int64_t typed, int pageCount);

}  // namespace qimubox
