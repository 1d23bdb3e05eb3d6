// The running version and the comparisons of versions. The published version
// is the running one only when their bytes are the same; "newer" is defined
// on the form V<major>.<minor>[.<patch>] alone.
#pragma once

#include <string>

#include "platform/texts.h"  // kUpdateQuestion, asked when the published version is another one

namespace qimubox {

inline const std::string kRunningVersion = "V1.0";

// True when the published version `latest` is the running one.
inline bool isRunningVersion(const std::string& runningVersion, const std::string& latest) {
  return runningVersion == latest;
}

// True when `candidate` is a later version than `running`. A missing patch
// counts as 0 (V1.2 is V1.2.0); a text of any other form is never later, and
// nothing is later than a running version of another form.
bool isNewerVersion(const std::string& candidate, const std::string& running);

}  // namespace qimubox
