#pragma once
// Small helpers over the window model for the converter's windows: texts
// with the platform's length limits, lists, buttons, menu states, focus and
// the wait cursor.
#include <memory>
#include <string>

#include "platform/resources/resources.h"

#include "platform/ui/ui.h"

namespace ctl {

using plat::ui::HWND;

// Text of a control cut to maxChars - 1 characters, as GetDlgItemText does.
std::string Text(HWND w, int id, std::size_t maxChars);
void SetText(HWND w, int id, const std::string& text);
void Enable(HWND w, int id, bool on);
bool Enabled(HWND w, int id);
void Check(HWND w, int id, bool on);
bool Checked(HWND w, int id);

void ListReset(HWND w, int id);
int ListAdd(HWND w, int id, const std::string& text);
int ListCount(HWND w, int id);
int ListSel(HWND w, int id);
void ListSetSel(HWND w, int id, int index);
std::string ListText(HWND w, int id, int index);

void Focus(HWND w, int id);

void MenuCheck(HWND w, int id, bool on);
void MenuEnable(HWND w, int id, bool on);

void WaitCursor(bool on);
// Id of the control that has the focus in w, 0 for none.
int FocusId(HWND w);

// Dialogs. A dialog's behaviour is a handler; the notifications are those a
// real control sends.
enum class Notify { Clicked, SelChange, DblClk, Change, KillFocus, Other };
class Handler {
 public:
  virtual ~Handler() = default;
  virtual void OnInit(HWND /*w*/) {}
  // The Enter key and the default button arrive as Clicked of their id.
  virtual void OnCommand(HWND /*w*/, int /*id*/, Notify /*n*/) {}
};
// Runs dialog template `id` modally over owner; returns what End was given.
int RunDialog(int templateId, HWND owner, Handler& handler);
void End(HWND w, int result);

// A modeless window made from a template (the main window), with a menu.
class Modeless {
 public:
  virtual ~Modeless() = default;
  virtual HWND hwnd() = 0;
};
std::unique_ptr<Modeless> CreateModeless(int templateId, const plat::res::MenuTemplate* menu,
                                         Handler& handler);

// What a user does, delivered to a window's handler with the notifications
// a real control sends (the command line drives the main window this way).
void UserSelect(HWND w, int id, int index);       // list or combo box
void UserDoubleClick(HWND w, int id, int index);  // list box
void UserClick(HWND w, int id);                   // button or menu command
void UserType(HWND w, int id, const std::string& text);

}  // namespace ctl
