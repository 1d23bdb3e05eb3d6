// qimubox: the software box client. It takes nothing from its command line
// and reads no configuration; the servers it uses are values of the build.
#include <QApplication>

#include "startup/client_program.h"

int main(int argc, char** argv) {
  // Only the program's name: Qt's own options (-platform, -stylesheet, ...)
  // are not taken from the command line either.
  int argumentCount = argc > 0 ? 1 : 0;
  char* arguments[] = {argc > 0 ? argv[0] : nullptr, nullptr};
  QApplication application(argumentCount, arguments);
  // The exit routine: the program, then the application object. Every
  // thread is owned by what it serves and stops with it.
  qimubox::ClientProgram program(qimubox::defaultClientOptions());
  return QApplication::exec();
}
