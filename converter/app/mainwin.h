#pragma once
// The converter's main window (dialog template 1 with menu 1): start-up,
// its commands and the batch conversions.
#include <memory>
#include <string>

#include "converter/app/winctl.h"

class MainWindow : public ctl::Handler {
 public:
  MainWindow();
  ~MainWindow() override;

  // Start-up: one running copy per environment root (message 68 and false
  // when another holds it), the window from template 1, and the settings.
  // hostRoot is the environment root already set up.
  bool Create(const std::string& hostRoot);
  plat::ui::HWND hwnd() const { return hwnd_; }
  bool quit() const { return quit_; }
  // The window goes away: the selection is given up.
  void Destroy();

  void OnInit(plat::ui::HWND w) override;
  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override;

 private:
  void ConvertCommand(plat::ui::HWND w);
  void ConvertAll(plat::ui::HWND w);
  void ConvertAllType1(plat::ui::HWND w);
  void FontFileInfo(plat::ui::HWND w);
  void Help(plat::ui::HWND w);
  void SelectFont(plat::ui::HWND w, int index);

  std::unique_ptr<ctl::Modeless> window_;
  plat::ui::HWND hwnd_ = nullptr;
  bool quit_ = false;
};

// Start-up settings and the type switch (the window parts of it).
void WBInit(plat::ui::HWND w);
// "Reinstall Fonts!".
void ReinstallFonts();
// The help file the help command opens: "Applic" of ORNAGRAF.INI + kernola.hlp.
std::string HelpFilePath();
