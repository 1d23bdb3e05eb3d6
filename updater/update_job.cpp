#include "updater/update_job.h"

#include "platform/files.h"
#include "platform/gbk_text.h"
#include "platform/texts.h"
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
    default:
      return kLocalFileFailedText;
  }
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

void runUpdateDownload(UpdateControls& controls, DownloadState& state, std::stop_token stop) {
  const std::string address = controls.downloadAddress();
  const std::string savePath = controls.savePath();
  if (stop.stop_requested()) return;
  if (removeSpaces(address).empty() || removeSpaces(savePath).empty()) {
    controls.setIdleButtons();
    return;
  }

  // A file from an earlier download goes; a temporary file is continued.
  if (fileExists(savePath)) deleteFile(savePath);
  const std::string tempPath = temporaryPathOf(savePath);
  state.resumeOffset.store(fileExists(tempPath) ? fileSize(tempPath) : 0);
  if (fileExists(savePath) && !deleteFile(savePath)) {
    controls.setIdleButtons();
    controls.showMessage(kFileExistsText + fileNameOf(savePath), nullptr);
    return;
  }

  const int result = resumableDownload(address, tempPath, state.resumeOffset.load(), state, stop);
  if (stop.stop_requested()) return;

  if (controls.progressPosition() >= 100) controls.stopProgressTimer();
  if (result != kDownloadComplete) {
    controls.setIdleButtons();
    controls.showMessage(failureText(result), nullptr);
    return;
  }
  if (renameFile(tempPath, savePath)) {
    controls.setIdleButtons();
    controls.showMessage(kCompleteText, controls.completionMessageOwner());
    return;
  }
  deleteFile(tempPath);
  controls.setIdleButtons();
  controls.showMessage(kFailedText, nullptr);
}

}  // namespace qimubox
