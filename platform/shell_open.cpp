#include "platform/shell_open.h"

#include <QDesktopServices>
#include <QUrl>
#include <mutex>

#include "platform/gbk_convert.h"
#include "platform/gui_thread.h"
#include "platform/web_address.h"

namespace qimubox {
namespace {

std::mutex handlerMutex;
ShellOpenHandler& installedHandler() {
  static ShellOpenHandler handler;
  return handler;
}

void openWithDesktop(const ShellOpenRequest& request) {
  // The address goes as it is: no guessing that "www.x" means http://www.x
  // or that a path means file://. What Qt makes of it must still be a web
  // page, whatever its parser reads differently from ours.
  const QUrl url(toDisplay(request.address));
  const QString scheme = url.scheme();
  if (!url.isValid() || url.host().isEmpty() || (scheme != u"http" && scheme != u"https")) return;
  runOnThreadOf(guiContext(), [url] { QDesktopServices::openUrl(url); });
}

}  // namespace

ShellOpenHandler setShellOpenHandler(ShellOpenHandler handler) {
  std::lock_guard lock(handlerMutex);
  return std::exchange(installedHandler(), std::move(handler));
}

void shellOpen(const std::string& address, const std::string& verb) {
  if (!isWebAddress(address)) return;
  ShellOpenHandler handler;
  {
    std::lock_guard lock(handlerMutex);
    handler = installedHandler();
  }
  const ShellOpenRequest request{address, verb};
  if (handler)
    handler(request);
  else
    openWithDesktop(request);
}

}  // namespace qimubox
