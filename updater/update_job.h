// The update download job: what the updater window hands to its worker, and
// the one outcome it hands back.
#pragma once

#include <stop_token>
#include <string>

#include "updater/download_state.h"
#include "updater/update_signature.h"

namespace qimubox {

// What the window's controls and the catalog said when "立即更新" was pressed.
// The job reads nothing else of the window.
struct UpdateRequest {
  std::string address;   // GBK
  std::string savePath;  // GBK
  PackageTerms terms;
};

// How a job ended, for the window to apply on its own thread.
struct UpdateOutcome {
  enum class Kind {
    NothingToDo,     // an empty address or save path, or a rejected package
    FileExists,      // the old file at the save path could not be deleted
    TransferFailed,  // the transfer did not complete
    Failed,          // not the package, twice, or the rename failed
    Completed,       // the package has its final name
    Stopped,         // the stop was seen: nothing to show
  };
  Kind kind = Kind::Stopped;
  // The message box's text (GBK); empty when nothing is shown.
  std::string message;

  bool operator==(const UpdateOutcome&) const = default;
};

// The temporary file of a save path: the save path + ".temp".
std::string temporaryPathOf(const std::string& savePath);

// The file name of a path: the text after its last backslash or slash, or
// the whole path when it has none.
std::string fileNameOf(const std::string& path);

// Clears the way for the new file, continues an interrupted download from the
// size of its temporary file, checks that the complete download is the whole
// package (a signed one by its size and SHA-256, any other by checkPackage),
// gives it its final name and returns what the user is to be told. A rejected
// package is not downloaded at all. A signed package's download stops at its
// size, and fails with "下载失败" at once when it cannot fit on the disk. A file
// that fails the check is deleted and downloaded once more from byte 0; when
// that fails the check too, nothing is left and the outcome is "下载失败". A
// transfer that fails, or a rename that fails, keeps the temporary file for
// the next start. Progress goes to `state` only. Once `stop` is requested the
// job ends as soon as it sees it, without a rename, as Stopped; a stop
// requested while the file is being renamed returns only once the rename is
// done.
UpdateOutcome runUpdateDownload(const UpdateRequest& request, DownloadState& state, std::stop_token stop = {});

}  // namespace qimubox
