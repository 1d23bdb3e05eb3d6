// Carrying work from any thread to the thread that owns a widget: the one way
// the program's threads hand anything to the GUI thread (WorkerPool's results
// come back through it too).
#pragma once

#include <QObject>
#include <functional>

namespace qimubox {

// True on the application's GUI thread (or when no application exists yet).
bool onGuiThread();

// Ends the program with a message naming `what` when called off the GUI
// thread: the objects that check it keep their state without locks. On in
// every build, tests included.
void requireGuiThread(const char* what);

// Runs `call` on the thread of `context`: at once when already there,
// otherwise queued; nothing runs when `context` is destroyed first, nor when
// Qt throws the queued call away undelivered (the application going).
void runOnThreadOf(QObject* context, std::function<void()> call);

// As runOnThreadOf, but waits until the call has run or has been dropped.
// Only for callers on a worker thread that cannot go on without the GUI
// thread's answer (a message box's button, the rich text label's calls);
// never while the GUI thread is itself waiting for that worker.
void runOnThreadOfAndWait(QObject* context, const std::function<void()>& call);

// The application object, the context for calls that belong to no widget.
QObject* guiContext();

}  // namespace qimubox
