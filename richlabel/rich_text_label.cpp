/*
 * Front end of the label that any thread may call. Each setter copies its arguments into a call
 * that post runs on the controller's thread. Create, SubclassParent and GetSubclassedWindow
 * instead block until that thread has answered. The controller is owned here and moved to the
 * application's thread when it was made elsewhere, so every later call lands there. Observers
 * bypass the queue and check their thread through observed.
 */
#include "richlabel/rich_text_label.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QThread>

#include "platform/gbk_convert.h"
#include "platform/gui_thread.h"
#include "richlabel/label_controller.h"

namespace qimubox {

RichTextLabel::RichTextLabel() : controller_(new LabelController) {
  // The state lives on the widgets' thread whichever thread made the label.
  if (QCoreApplication* app = QCoreApplication::instance(); app != nullptr && controller_->thread() != app->thread())
    controller_->moveToThread(app->thread());
}

RichTextLabel::~RichTextLabel() {
  // The controller is deleted at once on its own thread; otherwise deleteLater hands the deletion
  // to that thread's event loop, so it is never destroyed on a foreign thread.
  if (QThread::currentThread() == controller_->thread())
    delete controller_;
  else
    controller_->deleteLater();
}

// Carries a call to the widgets' thread (at once when already there). Calls
// from one thread keep their order; a call still queued when the label is
// destroyed is dropped.
template <class Call>
void RichTextLabel::post(Call call) {
  // The call captures the controller pointer, not this label, so running it later needs nothing
  // from the label object.
  LabelController* controller = controller_;
  runOnThreadOf(controller, [controller, call = std::move(call)]() mutable { call(*controller); });
}

int RichTextLabel::AttachWindow(QLabel* window, int repeatToFill, int /*reserved*/) {
  // The claim is made on the caller's thread before posting, so a competing AttachWindow is
  // refused at once rather than after the first bind has run.
  if (window == nullptr || !controller_->claimWindow()) return 0;
  // QPointer becomes null if the widget is deleted before the queued bind runs, and that case is
  // checked on the controller's thread.
  QPointer<QLabel> target(window);
  post([target, repeatToFill](LabelController& controller) {
    if (target.isNull()) {
      controller.releaseClaim();  // the widget went before the bind reached it
      return;
    }
    controller.bindWindow(target.data(), repeatToFill != 0);
  });
  return 1;
}

void RichTextLabel::SetMargin(int pixels) {
  post([pixels](LabelController& controller) { controller.setMargin(pixels); });
}

void RichTextLabel::SetScrollInterval(int milliseconds) {
  post([milliseconds](LabelController& controller) { controller.setScrollInterval(milliseconds); });
}

void RichTextLabel::SetPlainTextColor(std::uint32_t colour) {
  post([colour](LabelController& controller) { controller.setPlainTextColor(colour); });
}

void RichTextLabel::SetLinkColor(std::uint32_t colour) {
  post([colour](LabelController& controller) { controller.setLinkColor(colour); });
}

void RichTextLabel::SetBackColor(std::uint32_t colour) {
  post([colour](LabelController& controller) { controller.setBackColor(colour); });
}

void RichTextLabel::SetRepeatToFill(int flag) {
  post([flag](LabelController& controller) { controller.setRepeatToFill(flag != 0); });
}

int RichTextLabel::SetBackPicture(std::string_view bytes, int mode) {
  // Decoding needs no widget, so it happens here and the result is known at once.
  StreamImage picture;
  const int loaded = picture.LoadFromBytes(bytes);
  post([picture = std::move(picture), mode](LabelController& controller) mutable {
    controller.setBackPicture(std::move(picture), mode);
  });
  // Returns the decode result at once; the picture is posted even when it did not load.
  return loaded;
}

void RichTextLabel::SetText(const std::string& text) {
  post([text](LabelController& controller) { controller.setText(text); });
}

void RichTextLabel::Refresh(bool rebuild) {
  post([rebuild](LabelController& controller) { controller.refresh(rebuild); });
}

int RichTextLabel::Create(QWidget* parent, int x, int y, int width, int height, int repeatToFill, int /*reserved*/) {
  int result = 0;
  // Blocks until the controller's thread has run the check, the claim, the child creation and the
  // bind, so the returned result is final.
  runOnThreadOfAndWait(controller_, [&] {
    if (controller_->hasLiveWindow()) {
      result = 1;
      return;
    }
    if (parent == nullptr || !controller_->claimWindow()) return;
    QLabel* child = CreateChildWindow({}, x, y, width, height, parent);
    controller_->bindWindow(child, repeatToFill != 0);
    child->show();
    result = 1;
  });
  return result;
}

QLabel* RichTextLabel::CreateChildWindow(const std::string& title, int x, int y, int width, int height,
                                         QWidget* parent) {
  if (parent == nullptr) return nullptr;
  QLabel* child = nullptr;
  // A widget must be made on its parent's thread, so the child is created there while the caller
  // waits for the pointer.
  runOnThreadOfAndWait(parent, [&] {
    child = new QLabel(toDisplay(title), parent);
    child->setGeometry(x, y, width, height);
  });
  return child;
}

void RichTextLabel::AddTooltip(const std::string& text, const QRect& rect, bool useRect) {
  post([text, rect, useRect](LabelController& controller) {
    // The client rectangle is read when the call runs, so a tooltip added while no window is bound
    // is dropped.
    const QLabel* window = controller.window();
    if (window == nullptr) return;
    controller.tooltips().add(text, rect, useRect, window->rect());
  });
}

void RichTextLabel::RemoveTooltips() {
  post([](LabelController& controller) { controller.tooltips().removeAll(); });
}

int RichTextLabel::SubclassParent() {
  int result = 0;
  runOnThreadOfAndWait(controller_, [&] { result = controller_->hookParent() ? 1 : 0; });
  return result;
}

// Returns 0 without reading its parameter, so the thread from StartThread ends right away.
int RichTextLabel::ThreadProc(void* /*parameter*/) { return 0; }

std::jthread RichTextLabel::StartThread(void* parameter) {
  // Ownership of the jthread passes to the caller; destroying it joins the thread.
  return std::jthread([parameter] { ThreadProc(parameter); });
}

QLabel* RichTextLabel::GetSubclassedWindow() const {
  QLabel* window = nullptr;
  runOnThreadOfAndWait(controller_, [&] { window = controller_->window(); });
  return window;
}

// Every observer passes through here, so requireGuiThread is given the observer's name before the
// controller is read.
const LabelController& RichTextLabel::observed(const char* what) const {
  requireGuiThread(what);
  return *controller_;
}

const std::vector<TextRun>& RichTextLabel::runs() const { return observed("RichTextLabel::runs").runs(); }
int RichTextLabel::margin() const { return observed("RichTextLabel::margin").margin(); }
int RichTextLabel::scrollInterval() const { return observed("RichTextLabel::scrollInterval").scrollInterval(); }
bool RichTextLabel::scrolling() const { return observed("RichTextLabel::scrolling").scrolling(); }
std::uint32_t RichTextLabel::plainTextColor() const {
  return observed("RichTextLabel::plainTextColor").plainTextColor();
}
std::uint32_t RichTextLabel::linkColor() const { return observed("RichTextLabel::linkColor").linkColor(); }
std::uint32_t RichTextLabel::backColor() const { return observed("RichTextLabel::backColor").backColor(); }
bool RichTextLabel::parentHooked() const { return observed("RichTextLabel::parentHooked").parentHooked(); }
int RichTextLabel::tooltipCount() const { return observed("RichTextLabel::tooltipCount").tooltips().count(); }

std::string RichTextLabel::tooltipAt(QPoint point) const {
  // The text is copied because textAt points into the tooltip list, which add and removeAll
  // change.
  const std::string* text = observed("RichTextLabel::tooltipAt").tooltips().textAt(point);
  return text != nullptr ? *text : std::string();
}

}  // namespace qimubox
