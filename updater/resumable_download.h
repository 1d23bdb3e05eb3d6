// Resumable download: fetches one URL over HTTP and appends its body to a
// temporary file, asking the server to start where an earlier transfer ended.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "updater/download_state.h"

namespace qimubox {

enum DownloadResult : int {
  kDownloadComplete = 0,        // the body was read to its end and written
  kDownloadReadFailed = 1,      // the transfer broke off part-way (or was stopped)
  kDownloadInternetFailed = 2,  // no network handle could be made
  kDownloadUrlFailed = 3,       // no connection, bad address, refused, or an HTTP error status
  kDownloadFileFailed = -1,     // the temporary file could not be opened or written
  kDownloadNoSpace = 4,         // the rest of the package cannot fit on the disk
};

// Longest piece of body handed over, and written, at a time.
inline constexpr std::size_t kDownloadChunkBytes = 10240;

// Downloads `url` (http or https) into `tempPath` (GBK), which already holds
// `resumeOffset` bytes of it, keeping `state` current. Never writes the body of
// an error response; a body in gzip or deflate is written decoded. When the
// server ignores the range and sends the whole body, the temporary file is
// started afresh; when the temporary file cannot be continued (a 416 with
// another length, a file longer than the server's, an encoded part), the
// body is asked for again from byte 0, once, and replaces it. A temporary file
// the server calls complete (a 416 with its length) must end with the bytes
// the server has there. A part that ends
// before its announced last byte has broken off. A stop request ends the
// transfer within about 100 ms, even while the server is silent, and no byte
// is written after it is seen; the result is then kDownloadReadFailed.
// The file never grows past `packageSize` when it is given, or else past the
// length the server announces for the whole file (the Content-Length of a
// 200, the total of a 206's Content-Range): a body that goes on beyond it is
// cut there and counts as complete. When that size is known and the rest
// cannot fit on the disk, nothing is written and the result is
// kDownloadNoSpace.
int resumableDownload(const std::string& url, const std::string& tempPath, std::int64_t resumeOffset,
                      DownloadState& state, std::stop_token stop = {},
                      std::optional<std::int64_t> packageSize = std::nullopt);

// The request header block: the fixed browser-like headers and the range from
// `resumeOffset` on, always sent, also for 0.
std::string downloadRequestHeaders(std::int64_t resumeOffset);

}  // namespace qimubox
