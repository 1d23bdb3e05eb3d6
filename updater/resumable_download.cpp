#include "updater/resumable_download.h"

#include <curl/curl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/curl_handle.h"
#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/gbk_convert.h"
#include "platform/gbk_text.h"
#include "platform/numbers.h"

namespace qimubox {
namespace {

constexpr long kConnectTimeoutSeconds = 30;
// A response that brings no byte for this long has broken off.
constexpr long kSilentSecondsLimit = 60;
// How long the transfer loop sleeps at most before it looks at the stop request.
constexpr int kStopCheckMilliseconds = 100;
// The encodings libcurl undoes; the header block's own line is what is sent.
constexpr const char* kDecodedEncodings = "gzip, deflate";
// Larger sizes from a header are no sizes at all: figures stay far from
// overflowing whatever they are added to.
constexpr std::int64_t kLargestSize = std::int64_t{1} << 50;

// Internal to the engine: the temporary file cannot be continued, the
// transfer begins again from byte 0; or the server says it holds all of it.
constexpr int kRestartFromZero = 100;
constexpr int kAlreadyComplete = 101;
// The end of a complete temporary file that is compared with the server's.
constexpr std::int64_t kTailBytes = 64 * 1024;

// The header block announces the encodings a browser would, and a body sent
// in one of them is decoded before it is written.
constexpr std::string_view kFixedHeaders =
    "Accept: */*\r\n"
    "Accept-Language: zh-cn\r\n"
    "Accept-Encoding: gzip, deflate\r\n"
    "User-Agent: Mozilla/4.0(compatible; MSIE 6.0; Windows NT 5.0; MyIE2; .NET CLR 1.1.4322)";

using CurlMulti = std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)>;

// Keeps an easy handle attached to a multi handle for the transfer's lifetime.
class MultiAttachment {
 public:
  MultiAttachment(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    attached_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
  }
  ~MultiAttachment() {
    if (attached_) curl_multi_remove_handle(multi_, easy_);
  }
  MultiAttachment(const MultiAttachment&) = delete;
  MultiAttachment& operator=(const MultiAttachment&) = delete;
  bool attached() const { return attached_; }

 private:
  CURLM* multi_;
  CURL* easy_;
  bool attached_ = false;
};

// The agent the handle announces; the header block's own User-Agent line takes
// its place on the wire.
std::string agentText() { return "Agent" + numberToText(static_cast<double>(uptimeMilliseconds())); }

// A size from a header, or none when it is negative or beyond belief.
std::optional<std::int64_t> plausibleSize(std::int64_t size) {
  if (size < 0 || size > kLargestSize) return std::nullopt;
  return size;
}

// The digits at the start of `text` as a size, and the text after them.
std::optional<std::int64_t> leadingSize(std::string_view& text) {
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
  if (digits == 0) return std::nullopt;
  const std::int64_t value = textToInteger(text.substr(0, digits));
  text.remove_prefix(digits);
  return plausibleSize(value);
}

// The parts of a "Content-Range: bytes S-E/N" or "bytes */N" header line.
struct ContentRange {
  std::optional<std::int64_t> first;     // S
  std::optional<std::int64_t> last;      // E
  std::optional<std::int64_t> complete;  // N
};

std::optional<ContentRange> contentRangeOf(std::string_view line) {
  const int bytes = findText(line, "bytes", 1, true);
  if (findText(line, "Content-Range:", 1, true) != 1 || bytes < 0) return std::nullopt;
  std::string_view rest = line.substr(static_cast<std::size_t>(bytes) + 4);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '=')) rest.remove_prefix(1);
  ContentRange range;
  range.first = leadingSize(rest);
  if (range.first && !rest.empty() && rest.front() == '-') {
    rest.remove_prefix(1);
    range.last = leadingSize(rest);
  }
  const std::size_t slash = rest.find('/');
  if (slash != std::string_view::npos) {
    rest.remove_prefix(slash + 1);
    range.complete = leadingSize(rest);
  }
  return range;
}

// True for a "Content-Encoding:" header line naming an encoding other than identity.
bool isEncodingLine(std::string_view line) {
  constexpr std::string_view name = "Content-Encoding:";
  if (findText(line, name, 1, true) != 1) return false;
  std::string_view value = line.substr(name.size());
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' '))
    value.remove_suffix(1);
  return !value.empty() && findText(value, "identity", 1, true) != 1;
}

// Whether `bytes` more fit into the folder of `gbkPath`; true when the disk
// cannot tell.
bool roomFor(const std::string& gbkPath, std::int64_t bytes) {
  std::error_code error;
  std::filesystem::path folder = toFilePath(gbkPath).parent_path();
  if (folder.empty()) folder = ".";
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  return error || bytes <= 0 || static_cast<std::uintmax_t>(bytes) <= space.available;
}

// One transfer: decides from the final response's head what becomes of its
// body, writes the body chunk by chunk and keeps the state current.
class Transfer {
 public:
  Transfer(CURL* curl, const std::string& tempPath, std::int64_t resumeOffset, DownloadState& state,
           std::stop_token stop, std::optional<std::int64_t> packageSize)
      : curl_(curl),
        tempPath_(tempPath),
        resumeOffset_(resumeOffset),
        state_(state),
        stop_(std::move(stop)),
        packageSize_(packageSize) {}

  std::size_t onHeaderLine(std::string_view line) {
    // Every response (a redirect, then the file) starts with its status line.
    if (line.rfind("HTTP/", 0) == 0) {
      range_.reset();
      encoded_ = false;
    }
    if (auto range = contentRangeOf(line)) range_ = range;
    if (isEncodingLine(line)) encoded_ = true;
    return line.size();
  }

  std::size_t onBody(const char* data, std::size_t size) {
    if (outcome_ == Outcome::Pending && !stop_.stop_requested()) beginBody();
    // Also after opening the file, which may take long on a slow file system.
    if (stop_.stop_requested()) {
      stopped_ = true;
      return CURL_WRITEFUNC_ERROR;
    }
    if (outcome_ != Outcome::Writing) return CURL_WRITEFUNC_ERROR;
    const std::size_t kept = limit_ ? static_cast<std::size_t>(std::clamp<std::int64_t>(
                                          *limit_ - downloaded_, 0, static_cast<std::int64_t>(size)))
                                    : size;
    if (kept > 0 && !file_.write(data, kept)) {
      outcome_ = Outcome::FileFailed;
      return CURL_WRITEFUNC_ERROR;
    }
    downloaded_ += static_cast<std::int64_t>(kept);
    state_.downloadedBytes.store(downloaded_);
    const std::int64_t elapsed = uptimeMilliseconds() - startMs_;
    state_.elapsedMs.store(elapsed == 0 ? 10 : elapsed);
    state_.receivedBytes.store(downloaded_ - offset_);
    if (kept == size) return size;
    // The file has its whole size: whatever else comes is not the package.
    reachedLimit_ = true;
    return CURL_WRITEFUNC_ERROR;
  }

  // The result code once libcurl has ended the transfer with `code`.
  int finish(CURLcode code) {
    if (stopped_ || stop_.stop_requested()) {
      file_.close();
      return kDownloadReadFailed;
    }
    // A response that ended, or broke off, before its first body byte.
    if (outcome_ == Outcome::Pending && responseStatus() != 0) beginBody();
    file_.close();
    switch (outcome_) {
      case Outcome::Writing:
        return reachedLimit_ || (code == CURLE_OK && !partEndedEarly()) ? kDownloadComplete : kDownloadReadFailed;
      case Outcome::NoSpace:
        return kDownloadNoSpace;
      case Outcome::FileFailed:
        return kDownloadFileFailed;
      case Outcome::Refused:
        return kDownloadUrlFailed;
      case Outcome::AlreadyComplete:
        return kAlreadyComplete;
      case Outcome::Restart:
        return kRestartFromZero;
      case Outcome::Pending:
        break;
    }
    return kDownloadUrlFailed;  // no response at all
  }

 private:
  enum class Outcome { Pending, Writing, Refused, AlreadyComplete, Restart, NoSpace, FileFailed };

  long responseStatus() const {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  // Judges the final response's head and opens the temporary file for its body.
  void beginBody() {
    const long status = responseStatus();
    if (status == 416) {
      outcome_ = judgeUnsatisfiableRange();
      return;
    }
    // An error page or anything but the file itself never goes into the update.
    if (status < 200 || status > 299) {
      outcome_ = Outcome::Refused;
      return;
    }
    offset_ = resumeOffset_;
    if (offset_ > 0 && status == 206 && encoded_) {
      // A range of the encoded form cannot be decoded on its own.
      outcome_ = Outcome::Restart;
      return;
    }
    if (offset_ > 0 && status != 206) {
      // The server ignored the range and sends the whole body: start afresh.
      offset_ = 0;
      state_.resumeOffset.store(0);
    } else if (status == 206 && range_ && range_->first != offset_) {
      outcome_ = Outcome::Refused;  // a part that does not continue the file
      return;
    }
    limit_ = packageSize_ ? packageSize_ : announcedSize(status);
    if (limit_ && !roomFor(tempPath_, *limit_ - offset_)) {
      outcome_ = Outcome::NoSpace;
      return;
    }
    state_.totalBytes.store(0);
    state_.receivedBytes.store(0);
    const auto mode = offset_ == 0 ? OutputFile::Mode::CreateTruncate : OutputFile::Mode::AppendOrCreate;
    if (!file_.open(tempPath_, mode)) {
      outcome_ = Outcome::FileFailed;
      return;
    }
    downloaded_ = offset_;
    state_.downloadedBytes.store(downloaded_);
    // The length of an encoded body says nothing about the bytes written.
    curl_off_t length = -1;
    if (!encoded_ && curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      state_.totalBytes.store(plausibleSize(length).value_or(0));
    startMs_ = uptimeMilliseconds();
    state_.elapsedMs.store(10);
    outcome_ = Outcome::Writing;
  }

  // The length of the whole file as the response's head gives it; none for
  // an encoded body, whose lengths are those of its encoded form.
  std::optional<std::int64_t> announcedSize(long status) const {
    if (encoded_) return std::nullopt;
    if (status == 206) return range_ ? range_->complete : std::nullopt;
    curl_off_t length = -1;
    if (status != 200 || curl_easy_getinfo(curl_, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK)
      return std::nullopt;
    return plausibleSize(length);
  }

  // A range from the very end of the file is refused with 416 and the file's
  // length: the temporary file already holds all of it. Any other length
  // means the temporary file is not a beginning of this file.
  Outcome judgeUnsatisfiableRange() {
    if (resumeOffset_ <= 0 || !range_ || range_->complete != resumeOffset_) return Outcome::Restart;
    state_.totalBytes.store(0);
    state_.receivedBytes.store(0);
    state_.downloadedBytes.store(resumeOffset_);
    state_.elapsedMs.store(10);
    return Outcome::AlreadyComplete;
  }

  // A part whose end the server announced but whose body stopped short of it
  // (a body delimited only by the connection's close).
  bool partEndedEarly() const {
    if (responseStatus() != 206 || encoded_ || !range_ || !range_->last) return false;
    return downloaded_ < *range_->last + 1;
  }

  CURL* curl_;
  const std::string& tempPath_;
  const std::int64_t resumeOffset_;
  DownloadState& state_;
  std::stop_token stop_;
  const std::optional<std::int64_t> packageSize_;
  std::optional<std::int64_t> limit_;  // the file's size at most, when known
  Outcome outcome_ = Outcome::Pending;
  bool stopped_ = false;
  bool reachedLimit_ = false;
  OutputFile file_;
  std::int64_t offset_ = 0;      // where this transfer's body starts in the file
  std::int64_t downloaded_ = 0;  // bytes in the file
  std::int64_t startMs_ = 0;
  std::optional<ContentRange> range_;
  bool encoded_ = false;
};

template <typename Receiver>
std::size_t headerCallback(char* data, std::size_t size, std::size_t count, void* receiver) {
  return static_cast<Receiver*>(receiver)->onHeaderLine(std::string_view(data, size * count));
}

template <typename Receiver>
std::size_t bodyCallback(char* data, std::size_t size, std::size_t count, void* receiver) {
  return static_cast<Receiver*>(receiver)->onBody(data, size * count);
}

// The bytes of a part asked for from `first` on, kept in memory up to `length`.
class TailProbe {
 public:
  TailProbe(CURL* curl, std::int64_t first, std::int64_t length) : curl_(curl), first_(first), length_(length) {}

  std::size_t onHeaderLine(std::string_view line) {
    if (line.rfind("HTTP/", 0) == 0) range_.reset();
    if (auto range = contentRangeOf(line)) range_ = range;
    return line.size();
  }
  std::size_t onBody(const char* data, std::size_t size) {
    long status = 0;
    curl_easy_getinfo(curl_, CURLINFO_RESPONSE_CODE, &status);
    if (status != 206 || !range_ || range_->first != first_) return CURL_WRITEFUNC_ERROR;
    if (static_cast<std::int64_t>(bytes_.size() + size) > length_) return CURL_WRITEFUNC_ERROR;
    bytes_.append(data, size);
    return size;
  }
  const std::string& bytes() const { return bytes_; }

 private:
  CURL* curl_;
  const std::int64_t first_;
  const std::int64_t length_;
  std::optional<ContentRange> range_;
  std::string bytes_;
};

CurlHeaderList requestHeaderList(std::int64_t resumeOffset) {
  CurlHeaderList list = emptyHeaderList();
  for (const std::string& line : splitText(downloadRequestHeaders(resumeOffset), "\r\n")) appendHeader(list, line);
  // Always from the network: no cache on the way may answer.
  appendHeader(list, "Pragma: no-cache");
  return list;
}

// Runs the attached transfer until it ends or a stop is requested.
CURLcode runTransfer(CURLM* multi, const std::stop_token& stop) {
  int running = 1;
  while (running > 0 && !stop.stop_requested()) {
    if (curl_multi_perform(multi, &running) != CURLM_OK) return CURLE_FAILED_INIT;
    if (running > 0) curl_multi_poll(multi, nullptr, 0, kStopCheckMilliseconds, nullptr);
  }
  if (running > 0) return CURLE_ABORTED_BY_CALLBACK;
  CURLcode result = CURLE_FAILED_INIT;
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued))
    if (message->msg == CURLMSG_DONE) result = message->data.result;
  return result;
}

// One GET with the header block, asking for the body from `offset` on.
class Request {
 public:
  Request(const std::string& url, std::int64_t offset)
      : curl_(makeCurlHandle()),
        multi_(curl_multi_init(), &curl_multi_cleanup),
        agent_(agentText()),
        headers_(requestHeaderList(offset)) {
    if (curl_) configure(url);
  }

  bool valid() const { return curl_ && multi_; }
  CURL* easy() const { return curl_.get(); }

  // Runs the request into `receiver` until it ends or a stop is requested.
  template <typename Receiver>
  CURLcode run(Receiver& receiver, const std::stop_token& stop) {
    CURL* easy = curl_.get();
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &headerCallback<Receiver>);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &receiver);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &bodyCallback<Receiver>);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &receiver);
    const MultiAttachment attachment(multi_.get(), easy);
    if (!attachment.attached()) return CURLE_FAILED_INIT;
    return runTransfer(multi_.get(), stop);
  }

 private:
  void configure(const std::string& url) {
    CURL* easy = curl_.get();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // Only web addresses: an update address must not read local files.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent_.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_.get());
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, kDecodedEncodings);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kSilentSecondsLimit);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kDownloadChunkBytes));
  }

  CurlHandle curl_;
  CurlMulti multi_;
  const std::string agent_;
  const CurlHeaderList headers_;
};

// One request for the body from `resumeOffset` on; may answer
// kRestartFromZero or kAlreadyComplete.
int transferOnce(const std::string& url, const std::string& tempPath, std::int64_t resumeOffset, DownloadState& state,
                 const std::stop_token& stop, std::optional<std::int64_t> packageSize) {
  Request request(url, resumeOffset);
  if (!request.valid()) return kDownloadInternetFailed;
  Transfer transfer(request.easy(), tempPath, resumeOffset, state, stop, packageSize);
  return transfer.finish(request.run(transfer, stop));
}

// Whether the last bytes of a complete temporary file of `size` bytes are
// those the server has at the same place. A file of another package of the
// same length differs there: a ZIP archive keeps every entry's checksum at
// its end.
bool tailMatches(const std::string& url, const std::string& tempPath, std::int64_t size, const std::stop_token& stop) {
  const std::int64_t first = std::max<std::int64_t>(0, size - kTailBytes);
  std::string kept(static_cast<std::size_t>(size - first), '\0');
  std::ifstream file(toFilePath(tempPath), std::ios::binary);
  if (!file.seekg(first) || !file.read(kept.data(), static_cast<std::streamsize>(kept.size()))) return false;
  Request request(url, first);
  if (!request.valid()) return false;
  TailProbe probe(request.easy(), first, size - first);
  return request.run(probe, stop) == CURLE_OK && probe.bytes() == kept;
}

}  // namespace

std::string downloadRequestHeaders(std::int64_t resumeOffset) {
  return std::string(kFixedHeaders) + "\r\nRange:bytes=" + numberToText(static_cast<double>(resumeOffset)) + "-";
}

int resumableDownload(const std::string& url, const std::string& tempPath, std::int64_t resumeOffset,
                      DownloadState& state, std::stop_token stop, std::optional<std::int64_t> packageSize) {
  int result = transferOnce(url, tempPath, resumeOffset, state, stop, packageSize);
  if (result == kAlreadyComplete) {
    if (tailMatches(url, tempPath, resumeOffset, stop)) return kDownloadComplete;
    if (stop.stop_requested()) return kDownloadReadFailed;
    result = kRestartFromZero;
  }
  if (result != kRestartFromZero) return result;
  // The temporary file is of another file, or longer than this one: the body
  // from byte 0 replaces it once it arrives.
  state.resumeOffset.store(0);
  const int again = transferOnce(url, tempPath, 0, state, stop, packageSize);
  return again == kRestartFromZero || again == kAlreadyComplete ? kDownloadUrlFailed : again;
}

}  // namespace qimubox
