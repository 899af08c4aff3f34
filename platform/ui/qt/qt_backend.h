#pragma once
// The Qt 6 Widgets backend: the window model drawn as real windows. A view
// is made for each model window shown (the modeless main window through
// Show, every modal dialog through RunModal); what the user does in a view
// goes to the model through plat::ui::user, with the notifications a real
// control sends, and after each such action every view is brought up to
// date with its model. The views hold no application state: a view can be
// dropped and made again from its model at any time.
//
// Needs a QApplication made before it.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/ui.h"

class QEventLoop;
class QFont;
class QWidget;
class QTextBrowser;

namespace plat::ui::qt {

class View;

class QtBackend : public Backend {
 public:
  QtBackend();
  ~QtBackend() override;
  QtBackend(const QtBackend&) = delete;
  QtBackend& operator=(const QtBackend&) = delete;

  // Shows a modeless window (the converter's main window) as a top-level
  // window with its menu and accelerators. Forget it before the model goes.
  QWidget* Show(HWND w);
  void Forget(HWND w);
  // Runs the message loop until keepRunning answers false; it is asked
  // after everything the user does. Returns at once when it already does.
  void Run(std::function<bool()> keepRunning);

  // The top-level widget showing w, nullptr when none does.
  QWidget* ViewOf(const Window* w) const;
  // The widget of control id in w's view.
  QWidget* ControlOf(const Window* w, int id) const;
  // The help window, once help was asked for (nullptr before).
  QTextBrowser* HelpWindow() const;
  // Cursor shapes set so far, in order (the arrow and the hour-glass).
  const std::vector<Cursor>& cursors() const { return cursors_; }

  int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) override;
  void Repaint(const Window& w) override;
  void Beep(unsigned type) override;
  void RunModal(Window& w) override;
  void CursorChanged(Cursor c) override;
  // Opens the help file (a DOS path; the file is HTML) in the help window.
  bool Help(const std::string& helpFile, unsigned command, std::uintptr_t data) override;
  bool Pump() override;

  // Called by the views: runs what the user did, then brings every view
  // up to date and ends loops whose window has ended.
  void Act(const std::function<void()>& action);
  bool syncing() const { return syncing_ > 0; }
  int& syncDepth() { return syncing_; }

 private:
  void AfterAction();
  void SyncAll();
  QWidget* ParentFor(const Window* owner) const;

  std::map<const Window*, std::unique_ptr<View>> views_;
  struct Modal {
    Window* window;
    QEventLoop* loop;
  };
  std::vector<Modal> modals_;
  std::function<bool()> keepRunning_;
  QEventLoop* mainLoop_ = nullptr;
  int syncing_ = 0;
  bool waitCursor_ = false;
  std::vector<Cursor> cursors_;
  std::unique_ptr<QTextBrowser> help_;
};

// Dialog units to pixels for a template's font ("8 Helv"): the font's
// average character width and its height, as the dialog manager measures them.
struct DialogUnits {
  int baseX = 6, baseY = 13;
  int X(int du) const { return (du * baseX + 2) / 4; }
  int Y(int du) const { return (du * baseY + 4) / 8; }
};

// The font a template names ("8 Helv"), and the dialog units it gives.
QFont TemplateFont(const std::string& fontText);
DialogUnits UnitsOf(const QFont& font);

}  // namespace plat::ui::qt
