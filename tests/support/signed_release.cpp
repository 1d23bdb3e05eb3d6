/*
 * Test helpers that compute a lower-case hexadecimal SHA-256 with OpenSSL. They also fill a
 * settings row's size, digest and signature for a package, signing through the admin manifest
 * signer with the key file given.
 */
#include "tests/support/signed_release.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <array>

#include "site/admin/update_signing.h"

namespace qimubox::testing {

std::string demoPrivateKeyPath() { return QIMUBOX_SOURCE_DIR "/site/keys/demo-only-update-key.pem"; }

std::string sha256Of(const std::string& bytes) {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  EXPECT_EQ(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr), 1);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // Each digest byte becomes two hex digits, high nibble first, so 0xAB gives "ab".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

void signInto(SiteSettings& settings, const std::string& package, const std::string& keyPath) {
  const auto size = static_cast<std::int64_t>(package.size());
  settings.updateSize = std::to_string(size);
  settings.updateSha256 = sha256Of(package);
  std::string error;
  const std::optional<std::string> signature = admin::signManifest(
      {settings.latestVersion, settings.updateFileName, size, settings.updateSha256}, keyPath, error);
  // On failure ASSERT_TRUE returns from this void function, leaving updateSignature unchanged
  // while size and digest are already set.
  ASSERT_TRUE(signature.has_value()) << error;
  settings.updateSignature = *signature;
}

}  // namespace qimubox::testing
