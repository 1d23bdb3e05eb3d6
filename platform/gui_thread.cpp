#include "platform/gui_thread.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace qimubox {

namespace {

// Calls on their way to the GUI thread. They wait here, under this lock,
// rather than inside Qt's posted events: the hand-over is then one the
// program (and ThreadSanitizer, which cannot see Qt's own) can see. Each call
// has its own wake-up event, which carries only the call's number; the event
// is made and read only under this lock too.
struct PendingCall {
  QPointer<QObject> context;
  std::function<void()> call;
};

std::mutex pendingLock;
std::map<std::uint64_t, PendingCall> pendingCalls;  // under pendingLock
std::uint64_t lastCallNumber = 0;                   // under pendingLock

QEvent::Type wakeUpType() {
  static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
  return registered;
}

// Delivered to the hand-back receiver, which runs its call. Qt deletes it
// also when it throws it away undelivered (the receiver or the application
// going): its call is then dropped with it, never run.
class WakeUp : public QEvent {
 public:
  // Under pendingLock.
  explicit WakeUp(std::uint64_t number) : QEvent(wakeUpType()), number_(number) {}
  ~WakeUp() override {
    PendingCall dropped;
    {
      const std::lock_guard<std::mutex> hold(pendingLock);
      dropped = takeCall();
    }
  }
  WakeUp(const WakeUp&) = delete;
  WakeUp& operator=(const WakeUp&) = delete;

  // Under pendingLock: the call this wake-up stands for, once.
  PendingCall takeCall() {
    PendingCall taken;
    if (auto found = pendingCalls.find(number_); found != pendingCalls.end()) {
      taken = std::move(found->second);
      pendingCalls.erase(found);
    }
    return taken;
  }

 private:
  const std::uint64_t number_;
};

// Lives on the GUI thread and runs the calls whose wake-ups it gets. One per
// application object, deleted with it.
class HandBackReceiver : public QObject {
 public:
  bool event(QEvent* event) override {
    PendingCall due;
    bool wakeUp = false;
    {
      // Pairs with the lock the event was made under.
      const std::lock_guard<std::mutex> hold(pendingLock);
      wakeUp = event->type() == wakeUpType();
      if (wakeUp) due = static_cast<WakeUp*>(event)->takeCall();
    }
    if (!wakeUp) return QObject::event(event);
    if (due.call && due.context) due.call();
    return true;
  }
};

// Queues `call` and makes its wake-up event.
WakeUp* addPendingCall(PendingCall call) {
  const std::lock_guard<std::mutex> hold(pendingLock);
  pendingCalls.emplace(++lastCallNumber, std::move(call));
  return new WakeUp(lastCallNumber);
}

std::mutex receiverLock;
HandBackReceiver* receiver = nullptr;  // under receiverLock

// Posts `wakeUp` to the application's receiver, made on first use.
void postWakeUp(QCoreApplication* app, WakeUp* wakeUp) {
  const std::lock_guard<std::mutex> hold(receiverLock);
  if (receiver == nullptr) {
    receiver = new HandBackReceiver;
    // Made on the calling thread, which alone may move it.
    receiver->moveToThread(app->thread());
    QObject::connect(app, &QObject::destroyed, [] {
      const std::lock_guard<std::mutex> gone(receiverLock);
      delete receiver;  // its undelivered wake-ups, and their calls, go with it
      receiver = nullptr;
    });
  }
  QCoreApplication::postEvent(receiver, wakeUp);
}

}  // namespace

bool onGuiThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app == nullptr || QThread::currentThread() == app->thread();
}

void requireGuiThread(const char* what) {
  if (onGuiThread()) return;
  std::fprintf(stderr, "qimubox: %s called off the GUI thread\n", what);
  std::abort();
}

QObject* guiContext() { return QCoreApplication::instance(); }

void runOnThreadOf(QObject* context, std::function<void()> call) {
  if (context == nullptr) return;
  if (QThread::currentThread() == context->thread()) {
    call();
    return;
  }
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (context->thread() != app->thread()) {
    // An object of another worker thread with an event loop of its own.
    QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection);
    return;
  }
  postWakeUp(app, addPendingCall({QPointer<QObject>(context), std::move(call)}));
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
