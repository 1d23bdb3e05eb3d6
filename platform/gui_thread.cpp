#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <utility>

namespace qimubox {

namespace {

// Calls on their way to the GUI thread. They pass through this queue, under
// its lock, rather than inside Qt's posted events: the hand-over is then one
// the program (and ThreadSanitizer) can see, and the event that wakes the GUI
// thread carries nothing.
struct PendingCall {
  QPointer<QObject> context;
  std::function<void()> call;
};

std::mutex pendingLock;
std::deque<PendingCall> pendingCalls;

std::deque<PendingCall> takePendingCalls() {
  std::deque<PendingCall> taken;
  const std::lock_guard<std::mutex> hold(pendingLock);
  taken.swap(pendingCalls);
  return taken;
}

// Posted to the application object, which outlives every context; Qt deletes
// it on the GUI thread once delivered, and that runs what is due, in order.
// Qt also deletes it undelivered when the application goes: what is due is
// then dropped, never run into a program that is being torn down.
class WakeUp : public QEvent {
 public:
  WakeUp() : QEvent(type()) {}
  ~WakeUp() override {
    std::deque<PendingCall> due = takePendingCalls();
    if (QCoreApplication::closingDown()) return;
    for (PendingCall& pending : due) {
      if (pending.context) pending.call();
    }
  }

 private:
  static QEvent::Type type() {
    static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return registered;
  }
};

}  // namespace

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

QObject* guiContext() { return QCoreApplication::instance(); }

void runOnThreadOf(QObject* context, std::function<void()> call) {
  if (context == nullptr) return;
  if (QThread::currentThread() == context->thread()) {
    call();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr || context->thread() != app->thread()) {
    // An object of another worker thread with an event loop of its own.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    return;
  }
  {
    const std::lock_guard<std::mutex> hold(pendingLock);
    pendingCalls.push_back({QPointer<QObject>(context), std::move(call)});
  }
  QCoreApplication::postEvent(app, new WakeUp);
}

void runOnThreadOfAndWait(QObject* context, const std::function<void()>& call) {
  if (context == nullptr) return;
  if (QThread::currentThread() == context->thread()) {
    call();
    return;
  }
  // Answered when the call has run or has been dropped with its context, so
  // the waiter never hangs: the answer goes with the last copy of the call.
  auto done = std::make_shared<std::promise<void>>();
  std::future<void> finished = done->get_future();
  std::shared_ptr<void> answer(nullptr, [done](void*) { done->set_value(); });
  runOnThreadOf(context, [answer, &call] { call(); });
  answer.reset();
  finished.wait();
}

}  // namespace qimubox
