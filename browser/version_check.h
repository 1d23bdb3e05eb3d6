// The running version and the one comparison of versions: byte for byte,
// with no ordering, so any other text (older, newer, "v1.0", empty) is new.
#pragma once

#include <string>

#include "platform/texts.h"  // kUpdateQuestion, asked when the published version is another one

namespace qimubox {

inline const std::string kRunningVersion = "V1.0";

// True when the published version `latest` is the running one.
inline bool isRunningVersion(const std::string& runningVersion, const std::string& latest) {
  return runningVersion == latest;
}

}  // namespace qimubox
