// The update download job: the body of the updater's download thread.
#pragma once

#include <stop_token>
#include <string>

#include "updater/download_state.h"
#include "updater/update_signature.h"

class QWidget;

namespace qimubox {

// The updater window's controls as the job sees them. Calls come from the
// download thread; an implementation carries them to the GUI thread. When the
// download is being stopped meanwhile, a read may give an empty text or 0.
class UpdateControls {
 public:
  virtual ~UpdateControls() = default;
  virtual std::string downloadAddress() = 0;  // GBK
  virtual std::string savePath() = 0;         // GBK
  // 立即更新 enabled, 停止更新 disabled.
  virtual void setIdleButtons() = 0;
  virtual int progressPosition() = 0;
  virtual void stopProgressTimer() = 0;
  // The window that owns the "下载完成" box (the splash window; may be none).
  virtual QWidget* completionMessageOwner() = 0;
  // An OK box with the default title; returns once it is answered.
  virtual void showMessage(const std::string& gbkText, QWidget* owner) = 0;
  // What the package must be, as judged from the catalog's values.
  virtual PackageTerms packageTerms() = 0;
};

// The temporary file of a save path: the save path + ".temp".
std::string temporaryPathOf(const std::string& savePath);

// The file name of a path: the text after its last backslash or slash, or
// the whole path when it has none.
std::string fileNameOf(const std::string& path);

// Clears the way for the new file, continues an interrupted download from the
// size of its temporary file, checks that the complete download is the whole
// package (a signed one by its size and SHA-256, any other by checkPackage),
// gives it its final name and tells the user the outcome. A rejected package
// is not downloaded at all. A signed package's download stops at its size,
// and fails with "下载失败" at once when it cannot fit on the disk. A file that fails the check is deleted and
// downloaded once more from byte 0; when that fails the check too, nothing is left and the user is told "下载失败". A
// transfer that fails, or a rename that fails, keeps the temporary file for the next start. Once `stop` is requested
// the job ends as soon as it sees it: no rename, no message, no further control call; a stop requested while the file
// is being renamed returns only once the rename is done.
void runUpdateDownload(UpdateControls& controls, DownloadState& state, std::stop_token stop = {});

}  // namespace qimubox
