// Shows one form with sample contents for looking at it by eye:
//   forms_viewer splash|main|updater
#include <QApplication>
#include <QTextStream>
#include <memory>

#include "forms/main_form.h"
#include "forms/splash_form.h"
#include "forms/updater_form.h"

// The first argument picks the form and anything else, or nothing, shows the main form; for the
// splash, any third argument puts it in its connecting state before it is shown.
int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The argument is decoded with the local 8-bit codec, so it is compared as the text the shell
  // passed.
  const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("main");
  std::unique_ptr<QWidget> form;
  if (which == QStringLiteral("splash")) {
    auto splash = std::make_unique<qimubox::SplashForm>();
    if (argc > 2) splash->showConnecting();
    form = std::move(splash);
  } else if (which == QStringLiteral("updater")) {
    form = std::make_unique<qimubox::UpdaterForm>();
  } else {
    form = std::make_unique<qimubox::MainForm>();
  }
  form->show();
  // The form stays up until the event loop ends, and exec's result becomes the exit code.
  return application.exec();
}
