#include "updater/update_job.h"

#include <algorithm>
#include <mutex>

#include "platform/files.h"
#include "platform/gbk_text.h"
#include "platform/texts.h"
#include "updater/package_check.h"
#include "updater/resumable_download.h"

namespace qimubox {
namespace {

// The message for a transfer that did not complete.
std::string failureText(int result) {
  switch (result) {
    case kDownloadReadFailed:
      return kReadFailedText;
    case kDownloadInternetFailed:
      return kInternetFailedText;
    case kDownloadUrlFailed:
      return kUrlFailedText;
    case kDownloadNoSpace:
      return kFailedText;
    default:
      return kLocalFileFailedText;
  }
}

enum class Commit { Renamed, Failed, Stopped };

// Gives the file its final name unless the stop has been requested. A stop
// requested meanwhile waits until the rename is done, so that once the stop
// request has returned the file either has its name or never gets it.
Commit renameUnlessStopped(const std::string& from, const std::string& to, const std::stop_token& stop) {
  std::mutex renaming;
  const std::stop_callback waitForRename(stop, [&renaming] { const std::lock_guard wait(renaming); });
  const std::lock_guard hold(renaming);
  if (stop.stop_requested()) return Commit::Stopped;
  return renameFile(from, to) ? Commit::Renamed : Commit::Failed;
}

// Whether the complete file at `path` is the package `terms` describe.
PackageVerdict checkAgainst(const PackageTerms& terms, const std::string& path, const std::stop_token& stop) {
  if (terms.size && fileSize(path) != *terms.size) return PackageVerdict::Damaged;
  return checkPackage(path, terms.sha256, stop);
}

}  // namespace

std::string temporaryPathOf(const std::string& savePath) { return savePath + ".temp"; }

std::string fileNameOf(const std::string& path) {
  // Separators are single bytes that never occur inside a GBK character's
  // first byte, but '\\' can be a trail byte: scan character by character.
  std::size_t nameStart = 0;
  for (std::size_t i = 0; i < path.size(); i += gbkCharLength(path, i))
    if (path[i] == '\\' || path[i] == '/') nameStart = i + 1;
  return path.substr(nameStart);
}

UpdateOutcome runUpdateDownload(const UpdateRequest& request, DownloadState& state, std::stop_token stop) {
  using Kind = UpdateOutcome::Kind;
  const std::string& savePath = request.savePath;
  const PackageTerms& terms = request.terms;
  if (stop.stop_requested()) return {Kind::Stopped, {}};
  if (removeSpaces(request.address).empty() || removeSpaces(savePath).empty() || terms.trust == UpdateTrust::Rejected)
    return {Kind::NothingToDo, {}};

  // A file from an earlier download goes; a temporary file is continued.
  if (fileExists(savePath)) deleteFile(savePath);
  const std::string tempPath = temporaryPathOf(savePath);
  std::int64_t offset = fileExists(tempPath) ? std::max<std::int64_t>(fileSize(tempPath), 0) : 0;
  if (terms.size && offset > *terms.size) {
    // Longer than the package: not a beginning of it.
    deleteFile(tempPath);
    offset = 0;
  }
  if (fileExists(savePath) && !deleteFile(savePath)) return {Kind::FileExists, kFileExistsText + fileNameOf(savePath)};

  int result = kDownloadComplete;
  PackageVerdict verdict = PackageVerdict::Damaged;
  for (int attempt = 0; attempt < 2 && result == kDownloadComplete && verdict == PackageVerdict::Damaged; ++attempt) {
    if (attempt > 0) {
      // Not the package (a resume onto a changed file, a body cut short): once more, all of it.
      deleteFile(tempPath);
      offset = 0;
    }
    state.resumeOffset.store(offset);
    result = resumableDownload(request.address, tempPath, offset, state, stop, terms.size);
    if (stop.stop_requested()) return {Kind::Stopped, {}};
    if (result == kDownloadComplete) verdict = checkAgainst(terms, tempPath, stop);
    if (stop.stop_requested()) return {Kind::Stopped, {}};
  }

  if (result != kDownloadComplete) return {Kind::TransferFailed, failureText(result)};
  if (verdict == PackageVerdict::Damaged) deleteFile(tempPath);
  const Commit commit =
      verdict == PackageVerdict::Whole ? renameUnlessStopped(tempPath, savePath, stop) : Commit::Failed;
  switch (commit) {
    case Commit::Renamed:
      return {Kind::Completed, kCompleteText};
    case Commit::Stopped:
      return {Kind::Stopped, {}};
    case Commit::Failed:
      break;
  }
  return {Kind::Failed, kFailedText};
}

}  // namespace qimubox
