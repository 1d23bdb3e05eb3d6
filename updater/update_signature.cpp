/*
 * Builds the exact bytes an update's signer covers, converts base64 with OpenSSL, checks Ed25519
 * signatures, and turns a published update into the terms a download is checked against.
 * packageTermsOf parses the size, passes the digest through publishedSha256, rebuilds the manifest
 * bytes from those parsed values and verifies the signature over them. A Signed result therefore
 * carries the size and digest that were signed.
 */
#include "updater/update_signature.h"

#include <openssl/evp.h>

#include <algorithm>
#include <memory>

#include "updater/package_check.h"

namespace qimubox {
namespace {

constexpr std::size_t kEd25519KeyBytes = 32;
constexpr std::size_t kEd25519SignatureBytes = 64;
// Fifteen digits are more than any package: sizes stay far from overflowing.
constexpr std::size_t kLongestSizeDigits = 15;

using PublicKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytesOf(std::string_view text) { return reinterpret_cast<const unsigned char*>(text.data()); }

PublicKey publicKeyOf(std::string_view publicKeyBase64) {
  const std::optional<std::string> raw = decodeBase64(publicKeyBase64);
  // A key that is not base64, or does not decode to 32 bytes, gives an empty pointer, which
  // signatureVerifies treats as a failed check.
  if (!raw || raw->size() != kEd25519KeyBytes) return PublicKey(nullptr, &EVP_PKEY_free);
  return PublicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytesOf(*raw), raw->size()), &EVP_PKEY_free);
}

}  // namespace

std::string manifestBytes(const UpdateManifest& manifest) {
  return "qimubox\n" + manifest.version + "\n" + manifest.packageName + ".zip\n" + std::to_string(manifest.size) +
         "\n" + manifest.sha256 + "\n";
}

std::string encodeBase64(std::string_view bytes) {
  // Four characters for each started group of three bytes, plus one for the terminating zero
  // EVP_EncodeBlock writes: 4 bytes need 4*2+1 = 9; the resize then drops the terminator.
  std::string text(4 * ((bytes.size() + 2) / 3) + 1, '\0');
  const int length =
      EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()), bytesOf(bytes), static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

std::optional<std::string> decodeBase64(std::string_view text) {
  const auto isBase64 = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
  };
  // Counts the trailing '=': for "QQ==" the last other character is at 1, so padding is 4-2 = 2;
  // for "====" npos+1 wraps to 0, padding becomes 4 and the check below rejects it.
  const std::size_t padding = text.size() - std::min(text.size(), text.find_last_not_of('=') + 1);
  if (text.empty() || text.size() % 4 != 0 || padding > 2 ||
      !std::all_of(text.begin(), text.end() - static_cast<std::ptrdiff_t>(padding), isBase64))
    return std::nullopt;
  // EVP_DecodeBlock counts the padding as zero bytes.
  std::string bytes(text.size() / 4 * 3, '\0');
  if (EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()), bytesOf(text), static_cast<int>(text.size())) < 0)
    return std::nullopt;
  // Drops the zero bytes decoded from padding: "QQ==" decodes to 3 bytes, less 2, leaving one.
  bytes.resize(bytes.size() - padding);
  return bytes;
}

std::optional<std::int64_t> packageSizeOf(std::string_view text) {
  if (text.empty() || text.size() > kLongestSizeDigits ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  std::int64_t size = 0;
  for (const char digit : text) size = size * 10 + (digit - '0');
  return size;
}

bool signatureVerifies(std::string_view message, std::string_view signatureBase64, std::string_view publicKeyBase64) {
  const PublicKey key = publicKeyOf(publicKeyBase64);
  const std::optional<std::string> signature = decodeBase64(signatureBase64);
  const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!key || !signature || signature->size() != kEd25519SignatureBytes || !context) return false;
  // Ed25519 hashes the message itself: no digest is named.
  if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
  return EVP_DigestVerify(context.get(), bytesOf(*signature), signature->size(), bytesOf(message), message.size()) == 1;
}

PackageTerms packageTermsOf(const PublishedUpdate& update, std::string_view publicKeyBase64) {
  if (publicKeyBase64.empty()) return {UpdateTrust::Unsigned, update.sha256, std::nullopt};
  const std::optional<std::int64_t> size = packageSizeOf(update.size);
  const std::string sha256 = publishedSha256(update.sha256);
  if (!size || sha256.empty()) return {UpdateTrust::Rejected, {}, std::nullopt};
  // The manifest is rebuilt from the parsed number, so a published "0100" is checked as signed
  // bytes holding "100".
  const std::string signedBytes = manifestBytes({update.version, update.packageName, *size, sha256});
  if (!signatureVerifies(signedBytes, update.signature, publicKeyBase64))
    return {UpdateTrust::Rejected, {}, std::nullopt};
  return {UpdateTrust::Signed, sha256, size};
}

}  // namespace qimubox
