// kernola-gui: the converter's main window in real windows. `kernola`
// starts it when it is given no command (or "gui"); it is a program of its
// own so that the command line never loads the window system.
#include <QApplication>
#include <cstdio>
#include <cstring>
#include <string>

#include "converter/app/environment.h"
#include "converter/gui/gui.h"

namespace {

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kernola-gui [--root DIR]\n"
               "Opens the converter's main window (see kernola(1)).\n");
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      Usage(stdout);
      return 0;
    }
  // Qt takes its own options (-platform, -display, ...) out of argv first.
  QApplication app(argc, argv);
  std::string root;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0 && i + 1 < argc) {
      root = argv[++i];
    } else {
      std::fprintf(stderr, "kernola: unknown argument %s\n", argv[i]);
      Usage(stderr);
      return 2;
    }
  }
  SetUpApplicationIdentity();
  KernolaWindows windows;
  std::string error;
  if (!windows.Start(root.empty() ? DefaultEnvironmentRoot() : root, &error)) {
    if (!error.empty()) std::fprintf(stderr, "kernola: %s\n", error.c_str());
    return 1;
  }
  windows.Run();
  return 0;
}
