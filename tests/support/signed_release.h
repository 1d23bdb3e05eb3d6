// Signing settings rows in tests, with the demo's private key or a fresh one.
#pragma once

#include <string>

#include "catalogdb/records.h"

namespace qimubox::testing {

// The demo-only private key of the repository.
std::string demoPrivateKeyPath();

// The lower-case hexadecimal SHA-256 of `bytes`.
std::string sha256Of(const std::string& bytes);

// Fills gxdx, gxsha256 and gxqm of `settings` for `package` published as its
// zxbb and zxbbmc, signed with the private key in `keyPath`. Fails the
// calling test when the key cannot sign.
void signInto(SiteSettings& settings, const std::string& package, const std::string& keyPath);

}  // namespace qimubox::testing
