// Whether a downloaded file is the whole update package, before it is given
// its final name.
#pragma once

#include <stop_token>
#include <string>
#include <string_view>

namespace qimubox {

enum class PackageVerdict {
  Whole,    // the published digest matches, or the archive reads back intact
  Damaged,  // it does not: the file is not the package
  Stopped,  // the check was stopped before it could tell
};

// The published SHA-256 in lower case when `text` (spaces around it allowed)
// is 64 hexadecimal digits; empty otherwise, so that a catalog without one
// checks nothing by digest.
std::string publishedSha256(std::string_view text);

// The SHA-256 of the file at `gbkPath` as 64 lower-case hexadecimal digits;
// empty when the file cannot be read or the stop is requested meanwhile.
std::string fileSha256(const std::string& gbkPath, const std::stop_token& stop = {});

// Checks the file at `gbkPath`: with a published digest (see above), the file's
// digest must equal it. Without one, a file that begins as a ZIP archive must
// have a consistent central directory and every entry must read back with its
// CRC-32; any other file is taken as it is.
PackageVerdict checkPackage(const std::string& gbkPath, std::string_view publishedDigest,
                            const std::stop_token& stop = {});

}  // namespace qimubox
