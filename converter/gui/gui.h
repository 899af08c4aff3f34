#pragma once
// The converter's main window in real windows: the Qt backend made the
// window system, the application started as the command line starts it
// (environment root, one running copy, the settings), the help file put
// where the help command looks for it.
#include <memory>
#include <string>

#include "converter/app/mainwin.h"
#include "platform/ui/qt/qt_backend.h"

class KernolaWindows {
 public:
  KernolaWindows();
  ~KernolaWindows();
  KernolaWindows(const KernolaWindows&) = delete;
  KernolaWindows& operator=(const KernolaWindows&) = delete;

  // Needs a QApplication. False with a reason when the environment root
  // cannot be set up, or (reason empty) when another copy runs: message 68
  // has then been shown.
  bool Start(const std::string& hostRoot, std::string* error);
  // The message loop, until "Quit" or the window's close box.
  void Run();

  plat::ui::qt::QtBackend& backend() { return backend_; }
  MainWindow& main() { return main_; }
  plat::ui::HWND hwnd() const { return main_.hwnd(); }

 private:
  plat::ui::qt::QtBackend backend_;
  MainWindow main_;
  bool started_ = false;
};

// The application's name (string 20, "Kernola"): the window class, and
// the icon, for the QApplication about to show the window.
void SetUpApplicationIdentity();

// Writes our help file where the help command opens it ("Applic" of
// ORNAGRAF.INI + kernola.hlp) when it is missing or an older one of ours;
// only on drive C: (the environment root), and never over a help file of
// someone else. False when nothing was written and ours is not there.
bool InstallHelpFile();
