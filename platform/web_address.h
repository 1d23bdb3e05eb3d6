// Which addresses may leave the program for the desktop: only web pages.
// Anything else (file:, smb:, javascript:, search-ms:, an address without a
// host) can make the desktop run or fetch something the user never chose.
#pragma once

#include <string_view>

namespace qimubox {

// True for an "http" or "https" address (the scheme in any letter case)
// with "//" and a non-empty host, and no control bytes anywhere.
bool isWebAddress(std::string_view address);

}  // namespace qimubox
