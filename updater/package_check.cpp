/*
 * Decides whether a downloaded update package is whole. With a valid published SHA-256, the file's
 * digest is computed through OpenSSL and compared with it. Otherwise a file that begins with a zip
 * signature is opened by libzip over an ifstream-backed source, and every entry is read to its end
 * on several threads, so decompression or CRC errors show up as damage. A file that has no usable
 * published digest and does not begin as a zip counts as whole. The reading loops poll the stop
 * token, and a requested stop turns the verdict into Stopped.
 */
#include "updater/package_check.h"

#include <openssl/evp.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/gbk_convert.h"

namespace qimubox {
namespace {

// One 1 MiB buffer per hash or per zip reader, reused for every read.
constexpr std::size_t kReadBytes = 1024 * 1024;
constexpr std::string_view kZipSignatures[] = {std::string_view("PK\x03\x04", 4), std::string_view("PK\x05\x06", 4)};

std::ifstream openForReading(const std::string& gbkPath) {
  return std::ifstream(toFilePath(gbkPath), std::ios::binary);
}

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool beginsAsZip(const std::string& gbkPath) {
  std::ifstream in = openForReading(gbkPath);
  std::array<char, 4> head{};
  // A file shorter than four bytes fails this read, so it is not taken for a zip and checkPackage
  // accepts it as whole.
  if (!in.read(head.data(), head.size())) return false;
  const std::string_view start(head.data(), head.size());
  return std::find(std::begin(kZipSignatures), std::end(kZipSignatures), start) != std::end(kZipSignatures);
}

// The archive read through a seekable stream: libzip's own file source takes
// a narrow path, which cannot name every file on every system.
class StreamSource {
 public:
  // error_ lives as long as the object, so libzip can fetch it through ZIP_SOURCE_ERROR at any
  // time.
  explicit StreamSource(const std::string& gbkPath) : path_(toFilePath(gbkPath)) { zip_error_init(&error_); }
  ~StreamSource() { zip_error_fini(&error_); }
  StreamSource(const StreamSource&) = delete;
  StreamSource& operator=(const StreamSource&) = delete;

  // libzip hands back the userdata pointer given to zip_source_function_create, which here is
  // always the StreamSource.
  static zip_int64_t call(void* self, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    return static_cast<StreamSource*>(self)->answer(data, length, command);
  }

 private:
  zip_int64_t answer(void* data, zip_uint64_t length, zip_source_cmd_t command) {
    switch (command) {
      case ZIP_SOURCE_OPEN:
        in_.open(path_, std::ios::binary);
        if (!in_) return fail(ZIP_ER_OPEN);
        in_.seekg(0, std::ios::end);
        // The size is taken once on open and serves both STAT and the bounds of every seek.
        size_ = static_cast<zip_int64_t>(in_.tellg());
        in_.seekg(0);
        return 0;
      case ZIP_SOURCE_READ:
        in_.read(static_cast<char*>(data), static_cast<std::streamsize>(length));
        if (in_.bad()) return fail(ZIP_ER_READ);
        // A short read at end of file sets eof and fail but not bad, so the bytes actually read
        // are returned, and 0 tells libzip the data has ended.
        return static_cast<zip_int64_t>(in_.gcount());
      case ZIP_SOURCE_SEEK: {
        // An earlier read to the end leaves fail set, and tellg would then return -1, so the flags
        // are cleared first.
        in_.clear();
        // Turns the seek arguments in data into an absolute offset, giving -1 and an error in
        // error_ when the result falls outside 0..size.
        const zip_int64_t to = zip_source_seek_compute_offset(static_cast<zip_uint64_t>(in_.tellg()),
                                                              static_cast<zip_uint64_t>(size_), data, length, &error_);
        if (to < 0) return -1;
        in_.seekg(to);
        return in_ ? 0 : fail(ZIP_ER_SEEK);
      }
      case ZIP_SOURCE_TELL:
        return static_cast<zip_int64_t>(in_.tellg());
      case ZIP_SOURCE_STAT: {
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = static_cast<zip_uint64_t>(size_);
        stat->valid |= ZIP_STAT_SIZE;
        return sizeof *stat;
      }
      case ZIP_SOURCE_CLOSE:
        in_.close();
        return 0;
      case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&error_, data, length);
      case ZIP_SOURCE_FREE:
        return 0;
      case ZIP_SOURCE_SUPPORTS:
        // Listing SEEK and TELL marks the source seekable, which libzip needs to read an archive's
        // central directory.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        return fail(ZIP_ER_OPNOTSUPP);
    }
  }

  // Records the code for a later ZIP_SOURCE_ERROR query and returns libzip's failure value.
  zip_int64_t fail(int code) {
    zip_error_set(&error_, code, 0);
    return -1;
  }

  std::filesystem::path path_;
  std::ifstream in_;
  zip_int64_t size_ = 0;
  zip_error_t error_;
};

using ZipArchive = std::unique_ptr<zip_t, decltype(&zip_discard)>;
using ZipEntry = std::unique_ptr<zip_file_t, decltype(&zip_fclose)>;

// Reads one entry to its end; libzip compares its CRC-32 at the end.
PackageVerdict readEntry(zip_t* archive, zip_uint64_t index, std::vector<char>& buffer, const std::stop_token& stop) {
  // The entry is closed on every return path, including a stop.
  const ZipEntry entry(zip_fopen_index(archive, index, 0), &zip_fclose);
  if (!entry) return PackageVerdict::Damaged;
  for (;;) {
    if (stop.stop_requested()) return PackageVerdict::Stopped;
    // The data itself is thrown away; only reading through matters, since a damaged stream or a
    // CRC mismatch shows as a negative count.
    const zip_int64_t got = zip_fread(entry.get(), buffer.data(), buffer.size());
    if (got < 0) return PackageVerdict::Damaged;
    if (got == 0) return PackageVerdict::Whole;
  }
}

// Opens the archive and checks its central directory; none when it is damaged.
ZipArchive openArchive(StreamSource& stream) {
  zip_error_t error;
  zip_error_init(&error);
  // The source only points at the stream; in checkEntries the stream is declared before the
  // archive, so it outlives it.
  zip_source_t* source = zip_source_function_create(&StreamSource::call, &stream, &error);
  // ZIP_CHECKCONS adds consistency checks on open; zip_discard closes without writing anything
  // back.
  ZipArchive archive(source == nullptr ? nullptr : zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error),
                     &zip_discard);
  zip_error_fini(&error);
  // On success the archive owns the source and frees it itself.
  if (!archive && source != nullptr) zip_source_free(source);  // still ours when the open failed
  return archive;
}

// Reads entries first, first + step, ... of the archive to their ends.
PackageVerdict checkEntries(const std::string& gbkPath, zip_int64_t first, zip_int64_t step,
                            const std::stop_token& stop) {
  // Each call opens its own stream and archive, so readers on different threads share no file
  // position or libzip state.
  StreamSource stream(gbkPath);
  const ZipArchive archive = openArchive(stream);
  if (!archive) return PackageVerdict::Damaged;
  std::vector<char> buffer(kReadBytes);
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  // With four readers, reader 1 reads entries 1, 5, 9 and so on; a failure ends only that reader's
  // share.
  for (zip_int64_t index = first; index < entries; index += step) {
    const PackageVerdict verdict = readEntry(archive.get(), static_cast<zip_uint64_t>(index), buffer, stop);
    if (verdict != PackageVerdict::Whole) return verdict;
  }
  return PackageVerdict::Whole;
}

// The entries are shared out among the processor's cores: inflating and
// summing them is what the check spends its time on.
PackageVerdict checkZip(const std::string& gbkPath, const std::stop_token& stop) {
  // hardware_concurrency may report 0; the floor of 1 leaves the calling thread as the only
  // reader.
  const auto readers = static_cast<zip_int64_t>(std::max(1u, std::thread::hardware_concurrency()));
  // Each reader writes only its own slot, so no lock is needed; slot 0 belongs to the calling
  // thread.
  std::vector<PackageVerdict> verdicts(static_cast<std::size_t>(readers), PackageVerdict::Whole);
  {
    // Destroying this vector at the end of the block joins every thread before the verdicts are
    // read.
    std::vector<std::jthread> threads;
    for (zip_int64_t reader = 1; reader < readers; ++reader) {
      // reader is captured by value because the loop changes it; the references stay valid because
      // all threads are joined inside the block.
      const auto readShare = [&, reader] {
        verdicts[static_cast<std::size_t>(reader)] = checkEntries(gbkPath, reader, readers, stop);
      };
      // A system that refuses another thread gets the share read here, more
      // slowly, rather than an update ended by an escaped exception.
      try {
        threads.emplace_back(readShare);
      } catch (const std::system_error&) {
        readShare();
      }
    }
    verdicts[0] = checkEntries(gbkPath, 0, readers, stop);
  }
  // Stopped readers leave non-Whole verdicts, which all_of would otherwise report as Damaged.
  if (stop.stop_requested()) return PackageVerdict::Stopped;
  const bool whole =
      std::all_of(verdicts.begin(), verdicts.end(), [](PackageVerdict v) { return v == PackageVerdict::Whole; });
  return whole ? PackageVerdict::Whole : PackageVerdict::Damaged;
}

}  // namespace

// Only spaces are trimmed; anything other than exactly 64 hex digits gives an empty string,
// meaning no published digest. " 9F…" with 64 digits comes back as "9f…".
std::string publishedSha256(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.size() != 64 || !std::all_of(text.begin(), text.end(), isHexDigit)) return {};
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c; });
  return lower;
}

std::string fileSha256(const std::string& gbkPath, const std::stop_token& stop) {
  std::ifstream in = openForReading(gbkPath);
  const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  // Any setup failure returns an empty string, which never equals a valid expected digest, so the
  // package counts as damaged.
  if (!in || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return {};
  std::vector<char> buffer(kReadBytes);
  // The last short read sets fail and ends the loop, but its gcount bytes are hashed first.
  while (in) {
    if (stop.stop_requested()) return {};
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    if (in.bad() || EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(in.gcount())) != 1)
      return {};
  }
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  // Two lowercase hex digits per byte, so the 32 bytes of SHA-256 give 64 characters in the same
  // form publishedSha256 returns.
  for (unsigned int i = 0; i < length; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0xF];
  }
  return hex;
}

PackageVerdict checkPackage(const std::string& gbkPath, std::string_view publishedDigest, const std::stop_token& stop) {
  const std::string expected = publishedSha256(publishedDigest);
  if (!expected.empty()) {
    const std::string actual = fileSha256(gbkPath, stop);
    // Checked after hashing so that a stopped hash's empty result is not reported as damage.
    if (stop.stop_requested()) return PackageVerdict::Stopped;
    return actual == expected ? PackageVerdict::Whole : PackageVerdict::Damaged;
  }
  if (!beginsAsZip(gbkPath)) return PackageVerdict::Whole;
  return checkZip(gbkPath, stop);
}

}  // namespace qimubox
