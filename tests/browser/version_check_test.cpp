// Which published versions are later than the running one.
#include "browser/version_check.h"

#include <gtest/gtest.h>

namespace qimubox {
namespace {

TEST(VersionOrder, OnlyALaterVersionOfTheVersionFormIsNewer) {
  struct Case {
    const char* candidate;
    const char* running;
    bool newer;
  };
  const Case cases[] = {
      {"V1.1", "V1.0", true},
      {"V1.10", "V1.2", true},  // numbers, not texts
      {"V1.2", "V1.10", false},
      {"V2.0", "V1.99", true},
      {"V1.0.1", "V1.0", true},
      {"V1.2", "V1.2.0", false},  // the same version
      {"V1.2.0", "V1.2", false},
      {"V1.0", "V1.0", false},
      {"V0.9", "V1.0", false},
      {"V01.1", "V1.0", true},  // leading zeros are still the number
      {"v1.1", "V1.0", false},  // not the form: never newer
      {"V1", "V1.0", false},
      {"V1.1 ", "V1.0", false},
      {"V1.1.1.1", "V1.0", false},
      {"V1..1", "V1.0", false},
      {"V1.1a", "V1.0", false},
      {"V-1.1", "V1.0", false},
      {"V1.1", "", false},
      {"", "V1.0", false},
      {"V1.1234567890", "V1.0", false},  // a part beyond nine digits does not parse
      {"V1.999999999", "V1.0", true},
      {"V2.0", "Version 1", false},  // nothing is newer than a running version of another form
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isNewerVersion(c.candidate, c.running), c.newer) << c.candidate << " against " << c.running;
  }
}

}  // namespace
}  // namespace qimubox
