// The shell-open seam: addresses handed to the desktop (download addresses,
// the group link, banner and announcement links). Tests record them instead.
#pragma once

#include <functional>
#include <string>

namespace qimubox {

struct ShellOpenRequest {
  std::string address;  // GBK, a web address, passed on unchanged
  std::string verb;     // "open" / "Open"
};

using ShellOpenHandler = std::function<void(const ShellOpenRequest&)>;

// Hands a web address (isWebAddress) to the desktop's handler; the result is
// not examined. Any other address opens nothing and shows nothing: the
// catalog's addresses come from the network. Callable from any thread.
void shellOpen(const std::string& address, const std::string& verb = "open");

// Installs a handler (an empty one restores the desktop) and returns the previous one.
ShellOpenHandler setShellOpenHandler(ShellOpenHandler handler);

}  // namespace qimubox
