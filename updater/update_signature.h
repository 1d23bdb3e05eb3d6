// The signed description of an update package, its Ed25519 check, and what
// a download must be once the catalog's values have been judged.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qimubox {

// What the operator signs. Texts are GBK bytes.
struct UpdateManifest {
  std::string version;      // the latest version
  std::string packageName;  // the update's file name, without ".zip"
  std::int64_t size = 0;    // bytes of the package
  std::string sha256;       // 64 lower-case hexadecimal digits
};

// The signed bytes: "qimubox\n<version>\n<name>.zip\n<size>\n<sha256>\n".
std::string manifestBytes(const UpdateManifest& manifest);

// Standard base64 with padding.
std::string encodeBase64(std::string_view bytes);
// The bytes of `text`; none when it is not base64.
std::optional<std::string> decodeBase64(std::string_view text);

// A package size as published: decimal digits only; none otherwise or when
// it is beyond any real package.
std::optional<std::int64_t> packageSizeOf(std::string_view text);

// True when `signatureBase64` is an Ed25519 signature of `message` by the key
// whose 32 raw bytes `publicKeyBase64` holds.
bool signatureVerifies(std::string_view message, std::string_view signatureBase64, std::string_view publicKeyBase64);

// The update as the site settings publish it (version, file name, size, digest, signature).
struct PublishedUpdate {
  std::string version;
  std::string packageName;
  std::string size;
  std::string sha256;
  std::string signature;
};

enum class UpdateTrust {
  Unsigned,  // no key is built in: the published values are taken as they are
  Signed,    // the signature verifies with the built-in key
  Rejected,  // a key is built in and the signature is missing or does not verify
};

// What the downloaded file is checked against before it gets its name.
struct PackageTerms {
  UpdateTrust trust = UpdateTrust::Unsigned;
  std::string sha256;                // the published digest text; lower-case hex once signed
  std::optional<std::int64_t> size;  // the signed size; none unless signed
};

// Judges `update` against `publicKeyBase64` (empty: no key built in).
PackageTerms packageTermsOf(const PublishedUpdate& update, std::string_view publicKeyBase64);

}  // namespace qimubox
