// The tool's one edge between the operator's UTF-8 and the catalog's GBK.
#pragma once

#include <optional>
#include <string>

namespace qimubox::admin {

// `utf8` in GBK; none when it is not UTF-8 or GBK cannot hold one of its
// characters.
std::optional<std::string> gbkOf(const std::string& utf8);

// GBK text of the catalog as UTF-8.
std::string utf8Of(const std::string& gbk);

// The number of characters of `utf8`, the unit of the catalog's VARCHAR
// lengths.
std::size_t characterCount(const std::string& utf8);

}  // namespace qimubox::admin
