#pragma once
// The window model. A window is a set of controls keyed by id; application
// code reads and changes the model, a backend shows it. A backend never holds
// application state. Message boxes return the button pressed.
//
// Dialogs: DialogBox builds a window from a template, sends WM_INITDIALOG to
// the dialog procedure and lets the backend run it until the procedure calls
// EndDialog. Commands reach the procedure as WM_COMMAND with the control id
// in the low word of wParam and the notification code in the high word.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/resources/resources.h"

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

// Messages a dialog procedure receives.
enum : unsigned {
  WM_CLOSE = 0x0010,
  WM_INITDIALOG = 0x0110,  // wParam: id of the control with the focus; lParam: DialogBox's param
  WM_COMMAND = 0x0111,     // wParam: MakeCommand(id, notification); lParam: 0
};

// Notification codes in the high word of a WM_COMMAND.
enum : unsigned {
  BN_CLICKED = 0,
  BN_DOUBLECLICKED = 5,
  LBN_SELCHANGE = 1,
  LBN_DBLCLK = 2,
  LBN_SETFOCUS = 4,
  LBN_KILLFOCUS = 5,
  CBN_SELCHANGE = 1,
  CBN_DBLCLK = 2,
  CBN_SETFOCUS = 3,
  CBN_KILLFOCUS = 4,
  CBN_EDITCHANGE = 5,
  EN_SETFOCUS = 0x0100,
  EN_KILLFOCUS = 0x0200,
  EN_CHANGE = 0x0300,
  MENU_COMMAND = 0,         // a menu item was chosen
  ACCELERATOR_COMMAND = 1,  // an accelerator key was pressed
};

// List and combo box results.
enum : int { LB_ERR = -1, LB_ERRSPACE = -2, CB_ERR = -1, CB_ERRSPACE = -2 };

// Button check states.
enum : unsigned { BST_UNCHECKED = 0, BST_CHECKED = 1 };

// Help engine commands.
enum : unsigned { HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002, HELP_CONTENTS = 0x0003, HELP_INDEX = 0x0003 };

inline std::uintptr_t MakeCommand(int id, unsigned notification) {
  return (std::uintptr_t(notification & 0xFFFF) << 16) | std::uintptr_t(std::uint16_t(id));
}
inline int CommandId(std::uintptr_t wParam) { return std::int16_t(wParam & 0xFFFF); }
inline unsigned CommandNotification(std::uintptr_t wParam) { return unsigned((wParam >> 16) & 0xFFFF); }

struct Control {
  int id = 0;
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool visible = true;
  std::vector<std::string> items;  // list and combo boxes
  int selection = -1;              // list and combo boxes
  res::ControlKind kind = res::ControlKind::Static;
  unsigned style = 0;
  std::vector<std::intptr_t> itemData;  // beside items, one each
  std::size_t textLimit = 0;            // what a user may type; 0: no limit
  std::size_t capacity = 32767;         // items a list or combo box holds
};

class Window;
using HWND = Window*;
using DialogProc = std::function<bool(HWND, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)>;

class Window {
 public:
  explicit Window(std::string caption = {}) : caption_(std::move(caption)) {}
  // A window with the template's caption and controls (each with the
  // template's text, kind and style; WS_DISABLED starts it disabled). Labels
  // sharing an id are kept in layout() only; the model holds the first.
  static std::unique_ptr<Window> FromTemplate(const res::DialogTemplate& t);

  // The control with this id, created empty on first use.
  Control& Item(int id) {
    auto [it, isNew] = controls_.try_emplace(id);
    if (isNew) order_.push_back(id);
    it->second.id = id;
    return it->second;
  }
  const Control* Find(int id) const;
  Control* Find(int id);
  const std::string& caption() const { return caption_; }
  void set_caption(std::string c) { caption_ = std::move(c); }

  // Control ids in template (or creation) order.
  const std::vector<int>& order() const { return order_; }
  // The template the window was made from (empty for a bare window).
  const res::DialogTemplate& layout() const { return layout_; }
  int dialogId() const { return layout_.id; }

  int focus() const { return focus_; }
  void set_focus_id(int id) { focus_ = id; }  // no notifications: see SetFocus

  std::vector<res::MenuItem>& menu() { return menu_; }
  const std::vector<res::MenuItem>& menu() const { return menu_; }
  res::MenuItem* FindMenuItem(int id);
  const res::MenuItem* FindMenuItem(int id) const;
  std::vector<res::Accelerator>& accelerators() { return accelerators_; }

  // The dialog procedure and the modal state.
  DialogProc proc;
  HWND owner = nullptr;
  bool ended = false;
  int result = 0;

 private:
  std::string caption_;
  std::map<int, Control> controls_;
  std::vector<int> order_;
  res::DialogTemplate layout_;
  int focus_ = 0;
  std::vector<res::MenuItem> menu_;
  std::vector<res::Accelerator> accelerators_;
};

// ---- controls ----------------------------------------------------------------

// The control, nullptr when the window has none of that id.
Control* GetDlgItem(HWND w, int id);
void SetDlgItemText(HWND w, int id, const std::string& text);
std::string GetDlgItemText(HWND w, int id);
// The text cut to maxChars - 1 characters, as into a buffer of maxChars;
// returns the length copied.
int GetDlgItemText(HWND w, int id, std::string* out, int maxChars);
// The text read as a decimal number in 16 bits (blanks around it allowed,
// a '-' only when isSigned). *translated false and 0 for anything else.
int GetDlgItemInt(HWND w, int id, bool* translated, bool isSigned);
void SetDlgItemInt(HWND w, int id, int value, bool isSigned);
void SetWindowText(HWND w, const std::string& caption);
std::string GetWindowText(HWND w);

void CheckDlgButton(HWND w, int id, unsigned check);
unsigned IsDlgButtonChecked(HWND w, int id);
// Checks `check` and clears every other existing button with an id in [first, last].
void CheckRadioButton(HWND w, int first, int last, int check);
// Enables or disables a control; returns whether it was disabled before.
bool EnableWindow(HWND w, int id, bool enable);
bool IsWindowEnabled(HWND w, int id);
void ShowWindow(HWND w, int id, bool show);
// The text a user may type into an edit control (0: no limit).
void LimitText(HWND w, int id, std::size_t maxChars);

// Moves the focus to a control (0: none), sending the kill-focus
// notification of the control that had it and the set-focus one of the
// new. Returns the id that had the focus.
int SetFocus(HWND w, int id);
int GetFocus(HWND w);

// List and combo boxes alike. Indexes are 0-based; errors are LB_ERR, a
// full box gives LB_ERRSPACE. Sorted boxes (LBS_SORT, CBS_SORT) insert added
// strings in order, case-insensitively.
void ListResetContent(HWND w, int id);
int ListAddString(HWND w, int id, const std::string& text);
int ListInsertString(HWND w, int id, int index, const std::string& text);  // -1: at the end
int ListDeleteString(HWND w, int id, int index);                           // the count left
int ListGetCount(HWND w, int id);
int ListGetCurSel(HWND w, int id);
int ListSetCurSel(HWND w, int id, int index);  // -1 clears; LB_ERR for a bad index (cleared too)
int ListGetText(HWND w, int id, int index, std::string* out);  // length or LB_ERR
int ListGetTextLen(HWND w, int id, int index);
// The first item after `start` (-1: from the top, wrapping around) that
// begins with `prefix` / equals `text`, case-insensitively.
int ListFindString(HWND w, int id, int start, const std::string& prefix);
int ListFindStringExact(HWND w, int id, int start, const std::string& text);
int ListSelectString(HWND w, int id, int start, const std::string& prefix);
int ListSetItemData(HWND w, int id, int index, std::intptr_t data);
std::intptr_t ListGetItemData(HWND w, int id, int index);  // LB_ERR for a bad index

// ---- menus -------------------------------------------------------------------

void SetMenu(HWND w, const res::MenuTemplate& menu);
// Set MF_CHECKED or MF_UNCHECKED; returns the previous state, -1 when the
// menu has no such item.
int CheckMenuItem(HWND w, int id, unsigned check);
// MF_ENABLED, MF_GRAYED or MF_DISABLED; returns the previous state or -1.
int EnableMenuItem(HWND w, int id, unsigned enable);
// The item's flags, or -1.
int GetMenuState(HWND w, int id);
void SetAccelerators(HWND w, std::vector<res::Accelerator> table);

// ---- dialogs -----------------------------------------------------------------

// Runs a modal dialog and returns what its procedure gave EndDialog.
int DialogBox(const res::DialogTemplate& t, HWND owner, DialogProc proc, std::intptr_t param = 0);
bool EndDialog(HWND w, int result);
// A modeless window (the converter's main window), owned by the caller.
// The menu, when given, is in place before WM_INITDIALOG.
std::unique_ptr<Window> CreateDialog(const res::DialogTemplate& t, DialogProc proc,
                                     const res::MenuTemplate* menu = nullptr, std::intptr_t param = 0);
// Delivers a message to the window's procedure; false when it has none or
// did not handle it. WM_CLOSE not handled by a dialog cancels it (IDCANCEL).
bool SendMessage(HWND w, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
bool SendCommand(HWND w, int id, unsigned notification = BN_CLICKED);

// What a user does, with the notifications a real control sends. The
// headless backend plays its scripts through these; the command line drives
// the main window with them. Each returns false when the control is missing,
// disabled, hidden or of the wrong kind, and then does nothing.
namespace user {
// A button: auto check boxes toggle, auto radio buttons check themselves and
// clear the rest of their group; the focus moves to the button. IDOK and
// IDCANCEL are sent even when the dialog has no such button (Enter, Escape).
bool Click(HWND w, int id);
bool DoubleClick(HWND w, int id, int index = -1);  // list or combo: selects, then LBN_DBLCLK
bool DoubleClick(HWND w, int id, const std::string& item);
bool Type(HWND w, int id, const std::string& text);    // replaces an edit's text: EN_CHANGE
bool Select(HWND w, int id, int index);                // list or combo: LBN_SELCHANGE
bool Select(HWND w, int id, const std::string& item);  // exact text, else prefix
bool Check(HWND w, int id, bool on);                   // clicks when the state differs
bool Focus(HWND w, int id);
bool Menu(HWND w, int id);         // a menu item that is not greyed
bool Key(HWND w, int virtualKey);  // through the accelerator table; Enter and Escape too
bool Close(HWND w);
}  // namespace user

// Draws the window at once (the status line during a long command).
void UpdateWindow(HWND w);

// Lets the window system handle what is waiting (a long loop calls it so
// the window stays alive); false when the application should stop.
bool PumpMessages();

enum class Cursor { Arrow, Wait };
void SetCursor(Cursor c);
Cursor GetCursor();

// Opens the help engine on a help file; false when it cannot be shown.
bool WinHelp(HWND w, const std::string& helpFile, unsigned command, std::uintptr_t data);

// Shows a message box and returns the button pressed (IDOK, IDYES, ...).
// caption empty: the system's default caption ("Error").
int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags);
void MessageBeep(unsigned type);

// What a backend provides. Application code never calls it directly.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) = 0;
  virtual void Repaint(const Window&) {}
  virtual void Beep(unsigned) {}
  // Runs a modal dialog until its procedure ends it. The default ends it at
  // once as cancelled.
  virtual void RunModal(Window& w) { user::Click(&w, IDCANCEL); }
  virtual void CursorChanged(Cursor) {}
  virtual bool Help(const std::string& /*helpFile*/, unsigned /*command*/, std::uintptr_t /*data*/) {
    return false;
  }
  virtual bool Pump() { return true; }
};

// The backend in use: the one set here, else the process's window system
// (below), else the headless one.
Backend& CurrentBackend();
// The C entry a window-system module exports (extern "C", returning its
// Backend*), so that libraries with their own copy of this layer find it.
constexpr char kWindowSystemSymbol[] = "plat_ui_window_system";
void SetBackend(Backend* backend);  // nullptr: back to the default headless backend
// The default headless backend made current again and cleared, the arrow
// cursor back (for tests).
void ResetUi();

}  // namespace plat::ui
