// Start-up of the converter's main window to its first paint, offscreen:
// the time from entering main to the first paint event of the window, with
// the same steps as kernola-gui (environment root, settings, the window
// from its template, the help file). "empty" shows a bare Qt main window
// with a label instead: the floor Qt itself sets.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter/gui/gui.h"

namespace {

class FirstPaint : public QObject {
 public:
  explicit FirstPaint(QElapsedTimer& clock) : clock_(clock) {}
  qint64 ns = -1;
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && ns < 0) {
      ns = clock_.nsecsElapsed();
      // exit, not quit: quit asks the windows to close first, and the
      // main window leaves that to its model.
      QMetaObject::invokeMethod(
          qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QElapsedTimer& clock_;
};

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer clock;
  clock.start();
  if (argc < 2 || (std::strcmp(argv[1], "kernola") != 0 && std::strcmp(argv[1], "empty") != 0)) {
    std::fprintf(stderr, "usage: window_startup kernola ROOT | empty\n");
    return 2;
  }
  const bool ours = std::strcmp(argv[1], "kernola") == 0;
  QApplication app(argc, argv);
  FirstPaint paint(clock);
  if (ours) {
    if (argc < 3) return 2;
    SetUpApplicationIdentity();
    KernolaWindows windows;
    std::string error;
    QWidget* top = nullptr;
    // The window is shown inside Start; watch every widget for its paint.
    app.installEventFilter(&paint);
    if (!windows.Start(argv[2], &error)) {
      std::fprintf(stderr, "window_startup: %s\n", error.c_str());
      return 1;
    }
    top = windows.backend().ViewOf(windows.hwnd());
    if (!top) return 1;
    app.exec();
  } else {
    QMainWindow w;
    w.setWindowTitle(QStringLiteral("Kernola Font Conversion Program"));
    w.setCentralWidget(new QLabel(QStringLiteral("Conversion Type:")));
    app.installEventFilter(&paint);
    w.show();
    app.exec();
  }
  std::printf("%.2f\n", double(paint.ns) / 1e6);
  return paint.ns < 0;
}
