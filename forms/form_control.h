// The one way to find a control of a form by its object name. Only the
// forms, their tests and the benchmarks use it; the program's other classes
// are handed the controls they work on by the forms' accessors.
#pragma once

#include <QObject>
#include <QString>
#include <QtGlobal>

namespace qimubox {

// The form's child named `name` (UTF-8). The forms are fixed, so a missing
// control is a programming error: it ends the program naming the control, in
// every build (a Q_ASSERT would be compiled out of release builds).
template <class Control>
Control& formControl(const QObject& form, const char* name) {
  auto* found = form.findChild<Control*>(QString::fromUtf8(name));
  if (found == nullptr) {
    qFatal("%s has no %s named %s", qPrintable(form.objectName()), Control::staticMetaObject.className(), name);
  }
  return *found;
}

}  // namespace qimubox
