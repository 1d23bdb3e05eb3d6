// The operator's side of signed updates: the key pair, and the settings
// values of a signed package.
#pragma once

#include <optional>
#include <string>

#include "updater/update_signature.h"

namespace qimubox::admin {

// Makes an Ed25519 key pair, writes the private key as PEM to `privateKeyPath`
// (a new file, readable by its owner only) and returns the public key as the
// base64 of its 32 bytes, the client's build value. None, with `error`, on
// failure (also when the file exists).
std::optional<std::string> generateKey(const std::string& privateKeyPath, std::string& error);

// The base64 signature of `manifest` by the private key in `privateKeyPath`;
// none, with `error`, when the file holds no Ed25519 private key.
std::optional<std::string> signManifest(const UpdateManifest& manifest, const std::string& privateKeyPath,
                                        std::string& error);

// The values a signed release puts into ht; texts GBK.
struct SignedRelease {
  std::string version;      // zxbb
  std::string packageName;  // zxbbmc
  std::string size;         // gxdx
  std::string sha256;       // gxsha256
  std::string signature;    // gxqm
};

// Signs the package at `packagePath` (UTF-8; its name must end in ".zip",
// which zxbbmc leaves off) as version `versionUtf8` with the private key in
// `privateKeyPath`. None, with `error`, on failure.
std::optional<SignedRelease> signPackage(const std::string& packagePath, const std::string& versionUtf8,
                                         const std::string& privateKeyPath, std::string& error);

}  // namespace qimubox::admin
