/*
 * Keeps the Qt event loop running while the caller waits, either for one pass or until a deadline.
 */
#include "platform/events.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace qimubox {

void processPendingEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void delayProcessingEvents(int milliseconds) {
  // Zero or a negative delay returns at once, without processing any events.
  if (milliseconds <= 0) return;
  QDeadlineTimer deadline(milliseconds);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents,
                                    static_cast<int>(std::min<qint64>(deadline.remainingTime(), 50)));
    // Each pass handles events for at most 50 ms, then sleeps at most 5 ms so an idle wait does
    // not spin.
    QThread::msleep(static_cast<unsigned long>(std::min<qint64>(deadline.remainingTime(), 5)));
  }
}

}  // namespace qimubox
