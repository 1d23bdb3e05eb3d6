// HTTP read of a whole URL.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>

namespace qimubox {

// GETs `url` (http or https, redirects included) without cache and returns
// the body bytes; empty on any failure. Gives up on a host that does not
// connect within 15 s or stalls for 15 s, and on a body longer than
// `maxBytes` (0 sets none), which then counts as a failure, and at once when
// `stop` is requested.
std::string httpReadFile(const std::string& url, std::size_t maxBytes, const std::stop_token& stop);

}  // namespace qimubox
