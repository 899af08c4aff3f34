// The Qt backend as the window system of a process whose program does not
// link it: a host loads this module with global symbols (svg2scodl
// --dialog), and every copy of the window model in the process (the
// filter's own) shows its windows through the one backend made here.
#include <QApplication>

#include "platform/ui/qt/qt_backend.h"

extern "C" __attribute__((visibility("default"))) plat::ui::Backend* plat_ui_window_system() {
  // Made on the first request and kept to the end of the process: the
  // windows may be asked for from a library's destructor as well.
  static plat::ui::qt::QtBackend* backend = [] {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "svg2scodl";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);
    }
    return new plat::ui::qt::QtBackend;
  }();
  return backend;
}
