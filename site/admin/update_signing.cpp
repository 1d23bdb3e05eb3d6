/*
 * Makes and uses the Ed25519 key that signs update releases, through OpenSSL. generateKey writes a
 * new private key to a file only its owner can read and returns the public key in Base64.
 * signPackage reads the package's size and SHA-256, converts its name and version to GBK, and
 * signs that manifest with signManifest. The unique_ptr aliases free each OpenSSL object and file
 * on every return path.
 */
#include "site/admin/update_signing.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/gbk_convert.h"
#include "site/admin/operator_text.h"
#include "updater/package_check.h"
#include "updater/update_signature.h"

namespace qimubox::admin {
namespace {

using PrivateKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using KeyContext = std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;
using File = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

constexpr std::string_view kPackageExtension = ".zip";

// A null key, not an exception, tells the caller that generation failed.
PrivateKey newKey() {
  EVP_PKEY* made = nullptr;
  const KeyContext context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
    return PrivateKey(nullptr, &EVP_PKEY_free);
  return PrivateKey(made, &EVP_PKEY_free);
}

// A new file that only its owner may read, opened for writing.
File createPrivateFile(const std::string& path) {
  // O_EXCL makes an existing file an error, so a key is never written over; 0600 limits reading to
  // the owner.
  const int descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (descriptor < 0) return File(nullptr, &std::fclose);
  File file(::fdopen(descriptor, "w"), &std::fclose);
  // When fdopen fails, the descriptor is not yet owned by a FILE, so it is closed here.
  if (!file) ::close(descriptor);
  return file;
}

PrivateKey readPrivateKey(const std::string& path) {
  const File file(std::fopen(path.c_str(), "r"), &std::fclose);
  return PrivateKey(file ? PEM_read_PrivateKey(file.get(), nullptr, nullptr, nullptr) : nullptr, &EVP_PKEY_free);
}

std::optional<std::string> publicKeyOf(EVP_PKEY* key) {
  // An Ed25519 public key is 32 raw bytes; any other length is treated as failure.
  std::string raw(32, '\0');
  std::size_t length = raw.size();
  if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char*>(raw.data()), &length) != 1 ||
      length != raw.size())
    return std::nullopt;
  return encodeBase64(raw);
}

std::optional<std::string> signedBy(EVP_PKEY* key, const std::string& message) {
  const DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // An Ed25519 signature is 64 bytes. Ed25519 signs in one pass, so no digest is given to the
  // init.
  std::string signature(64, '\0');
  std::size_t length = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1 ||
      EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                     reinterpret_cast<const unsigned char*>(message.data()), message.size()) != 1)
    return std::nullopt;
  signature.resize(length);
  return encodeBase64(signature);
}

}  // namespace

std::optional<std::string> signManifest(const UpdateManifest& manifest, const std::string& privateKeyPath,
                                        std::string& error) {
  const PrivateKey key = readPrivateKey(privateKeyPath);
  // A readable key of another type is refused as well.
  if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519) {
    error = "cannot read an Ed25519 private key from " + privateKeyPath;
    return std::nullopt;
  }
  std::optional<std::string> signature = signedBy(key.get(), manifestBytes(manifest));
  if (!signature) error = "cannot sign with " + privateKeyPath;
  return signature;
}

std::optional<std::string> generateKey(const std::string& privateKeyPath, std::string& error) {
  const PrivateKey key = newKey();
  const std::optional<std::string> publicKey = key ? publicKeyOf(key.get()) : std::nullopt;
  if (!publicKey) {
    error = "cannot make an Ed25519 key";
    return std::nullopt;
  }
  File file = createPrivateFile(privateKeyPath);
  if (!file) {
    error = "cannot create " + privateKeyPath + " (it must not exist yet)";
    return std::nullopt;
  }
  // The file is released before fclose so it is closed only once, and a failing close, with the
  // buffered key not reaching the disk, counts as a failed write.
  if (PEM_write_PrivateKey(file.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1 ||
      std::fclose(file.release()) != 0) {
    error = "cannot write " + privateKeyPath;
    return std::nullopt;
  }
  return publicKey;
}

std::optional<SignedRelease> signPackage(const std::string& packagePath, const std::string& versionUtf8,
                                         const std::string& privateKeyPath, std::string& error) {
  const std::string fileName = std::filesystem::path(packagePath).filename().string();
  // The name must be longer than the extension: "tool-2.zip" gives the name "tool-2", while ".zip"
  // alone is refused.
  const bool zipName = fileName.size() > kPackageExtension.size() && fileName.ends_with(kPackageExtension);
  const std::optional<std::string> name =
      zipName ? gbkOf(fileName.substr(0, fileName.size() - kPackageExtension.size())) : std::nullopt;
  const std::optional<std::string> version = gbkOf(versionUtf8);
  if (!name || !version || version->empty()) {
    error = "the package must be a .zip file, and its name and the version texts GBK can hold";
    return std::nullopt;
  }
  std::error_code sizeError;
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(packagePath, sizeError));
  const std::string gbkPath = fromFilePath(std::filesystem::path(packagePath));
  // A size error skips the digest, and an empty digest stands for any read failure.
  const std::string sha256 = sizeError ? std::string() : fileSha256(gbkPath);
  if (sha256.empty()) {
    error = "cannot read the package " + packagePath;
    return std::nullopt;
  }
  // The manifest holds the GBK version and name, the size and the digest, the same values that are
  // returned for publishing.
  const std::optional<std::string> signature = signManifest({*version, *name, size, sha256}, privateKeyPath, error);
  if (!signature) return std::nullopt;
  return SignedRelease{*version, *name, std::to_string(size), sha256, *signature};
}

}  // namespace qimubox::admin
