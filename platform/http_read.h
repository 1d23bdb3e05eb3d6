// HTTP read of a whole URL.
#pragma once

#include <cstddef>
#include <string>

namespace qimubox {

// GETs `url` (http or https, redirects included) without cache and returns
// the body bytes; empty on any failure. Gives up on a host that does not
// connect within 15 s or stalls for 15 s, and on a body longer than
// `maxBytes` (0 sets none), which then counts as a failure.
std::string httpReadFile(const std::string& url, std::size_t maxBytes);

}  // namespace qimubox
