#pragma once
// The window model. A window is a set of controls keyed by id; application
// code reads and changes the model, a backend shows it. A backend never holds
// application state. Message boxes return the button pressed.
#include <map>
#include <string>
#include <vector>

namespace plat::ui {

enum : unsigned {
  MB_OK = 0x0000,
  MB_OKCANCEL = 0x0001,
  MB_ABORTRETRYIGNORE = 0x0002,
  MB_YESNOCANCEL = 0x0003,
  MB_YESNO = 0x0004,
  MB_RETRYCANCEL = 0x0005,
  MB_TYPEMASK = 0x000F,
  MB_ICONHAND = 0x0010,
  MB_ICONQUESTION = 0x0020,
  MB_ICONEXCLAMATION = 0x0030,
  MB_ICONASTERISK = 0x0040,
  MB_DEFBUTTON2 = 0x0100,
  MB_SYSTEMMODAL = 0x1000,
  MB_TASKMODAL = 0x2000,
  MB_NOFOCUS = 0x8000,
};

enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct Control {
  int id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool visible = true;
  std::vector<std::string> items;  // list and combo boxes
  int selection = -1;              // list and combo boxes
};

class Window {
 public:
  explicit Window(std::string caption = {}) : caption_(std::move(caption)) {}
  // The control with this id, created empty on first use.
  Control& Item(int id) { Control& c = controls_[id]; c.id = id; return c; }
  const Control* Find(int id) const;
  const std::string& caption() const { return caption_; }
  void set_caption(std::string c) { caption_ = std::move(c); }

 private:
  std::string caption_;
  std::map<int, Control> controls_;
};
using HWND = Window*;

void SetDlgItemText(HWND w, int id, const std::string& text);
std::string GetDlgItemText(HWND w, int id);
// Draws the window at once (the status line during a long command).
void UpdateWindow(HWND w);

// Shows a message box and returns the button pressed (IDOK, IDYES, ...).
// caption empty: the system's default caption ("Error").
int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags);
void MessageBeep(unsigned type);

// What a backend provides. Application code never calls it directly.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption,
                         unsigned flags) = 0;
  virtual void Repaint(const Window& w) {}
  virtual void Beep(unsigned type) {}
};

// The backend in use; the headless one when none was set.
Backend& CurrentBackend();
void SetBackend(Backend* backend);  // nullptr: back to the default headless backend

}  // namespace plat::ui
