/*
 * Wraps the window model's calls in short functions and turns its messages into calls of a
 * Handler. RunDialog and CreateModeless look up a template and pass it on with a procedure from
 * MakeProc: WM_INITDIALOG reaches OnInit, and WM_COMMAND goes through Decode to OnCommand as one
 * Notify value. A modal handler finishes with End, whose result RunDialog returns. The User
 * functions work from the other side, feeding in input as if a person had made it.
 */
#include "converter/app/winctl.h"

#include "converter/resources/templates.h"

namespace ctl {

namespace pu = plat::ui;

// maxChars counts the terminator, so the substitution dialog passes 80 + 1 to accept 80
// characters.
std::string Text(HWND w, int id, std::size_t maxChars) {
  std::string out;
  pu::GetDlgItemText(w, id, &out, int(maxChars));
  return out;
}
void SetText(HWND w, int id, const std::string& text) { pu::SetDlgItemText(w, id, text); }
void Enable(HWND w, int id, bool on) { pu::EnableWindow(w, id, on); }
bool Enabled(HWND w, int id) { return pu::IsWindowEnabled(w, id); }
void Check(HWND w, int id, bool on) { pu::CheckDlgButton(w, id, on ? pu::BST_CHECKED : pu::BST_UNCHECKED); }
bool Checked(HWND w, int id) { return pu::IsDlgButtonChecked(w, id) == pu::BST_CHECKED; }

void ListReset(HWND w, int id) { pu::ListResetContent(w, id); }
int ListAdd(HWND w, int id, const std::string& text) { return pu::ListAddString(w, id, text); }
int ListCount(HWND w, int id) { return pu::ListGetCount(w, id); }
int ListSel(HWND w, int id) { return pu::ListGetCurSel(w, id); }
void ListSetSel(HWND w, int id, int index) { pu::ListSetCurSel(w, id, index); }
std::string ListText(HWND w, int id, int index) {
  std::string out;
  // A failed lookup gives an empty string, which a caller cannot tell from an empty item.
  if (pu::ListGetText(w, id, index, &out) < 0) out.clear();
  return out;
}

void Focus(HWND w, int id) { pu::SetFocus(w, id); }
int FocusId(HWND w) { return pu::GetFocus(w); }

void MenuCheck(HWND w, int id, bool on) {
  pu::CheckMenuItem(w, id, on ? plat::res::MF_CHECKED : plat::res::MF_UNCHECKED);
}
void MenuEnable(HWND w, int id, bool on) {
  pu::EnableMenuItem(w, id, on ? plat::res::MF_ENABLED : plat::res::MF_GRAYED);
}

void WaitCursor(bool on) { pu::SetCursor(on ? pu::Cursor::Wait : pu::Cursor::Arrow); }

namespace {

Notify Decode(int id, unsigned code, HWND w) {
  // Codes only have meaning per kind of control, so the kind is looked up first. Menu items and
  // accelerators are not controls; Find gives null for them and they are decoded like push
  // buttons.
  const pu::Control* c = w ? w->Find(id) : nullptr;
  plat::res::ControlKind kind = c ? c->kind : plat::res::ControlKind::PushButton;
  switch (kind) {
    case plat::res::ControlKind::ListBox:
    case plat::res::ControlKind::ComboBox:
      if (code == pu::LBN_SELCHANGE) return Notify::SelChange;
      if (code == pu::LBN_DBLCLK) return Notify::DblClk;
      // List and combo boxes have separate kill-focus codes, so each is accepted only from its own
      // kind.
      if (kind == plat::res::ControlKind::ListBox && code == pu::LBN_KILLFOCUS) return Notify::KillFocus;
      if (kind == plat::res::ControlKind::ComboBox && code == pu::CBN_KILLFOCUS) return Notify::KillFocus;
      return Notify::Other;
    case plat::res::ControlKind::Edit:
      if (code == pu::EN_CHANGE) return Notify::Change;
      if (code == pu::EN_KILLFOCUS) return Notify::KillFocus;
      return Notify::Other;
    default:
      // Buttons, menu items and accelerators.
      if (code == pu::BN_CLICKED || code == pu::ACCELERATOR_COMMAND) return Notify::Clicked;
      return Notify::Other;
  }
}

// The procedure keeps a reference to h, not a copy: the handler must outlive the window, which
// matters most for a modeless one.
pu::DialogProc MakeProc(Handler& h) {
  return [&h](HWND w, unsigned msg, std::uintptr_t wParam, std::intptr_t) -> bool {
    if (msg == pu::WM_INITDIALOG) {
      h.OnInit(w);
      return true;
    }
    if (msg == pu::WM_COMMAND) {
      int id = pu::CommandId(wParam);
      unsigned code = pu::CommandNotification(wParam);
      h.OnCommand(w, id, Decode(id, code, w));
      return true;
    }
    return false;
  };
}

class ModelessImpl : public Modeless {
 public:
  explicit ModelessImpl(std::unique_ptr<pu::Window> w) : w_(std::move(w)) {}
  HWND hwnd() override { return w_.get(); }

 private:
  std::unique_ptr<pu::Window> w_;
};

}  // namespace

int RunDialog(int templateId, HWND owner, Handler& handler) {
  const plat::res::DialogTemplate* t = ConverterDialog(templateId);
  // A missing template gives -1, distinct from the 0 and 1 that RunAdobeDlg's dialog ends with;
  // that caller treats anything but 1 as cancelled.
  if (!t) return -1;
  return pu::DialogBox(*t, owner, MakeProc(handler));
}

void End(HWND w, int result) { pu::EndDialog(w, result); }

std::unique_ptr<Modeless> CreateModeless(int templateId, const plat::res::MenuTemplate* menu,
                                         Handler& handler) {
  const plat::res::DialogTemplate* t = ConverterDialog(templateId);
  if (!t) return nullptr;
  std::unique_ptr<pu::Window> w = pu::CreateDialog(*t, MakeProc(handler), menu);
  if (!w) return nullptr;
  // Must come before the move below, which leaves w empty.
  pu::SetAccelerators(w.get(), ConverterAccelerators());
  return std::make_unique<ModelessImpl>(std::move(w));
}

void UserSelect(HWND w, int id, int index) { pu::user::Select(w, id, index); }
void UserDoubleClick(HWND w, int id, int index) { pu::user::DoubleClick(w, id, index); }
void UserClick(HWND w, int id) {
  // An id found in the menu goes there, even if a button shares it; w must not be null.
  if (w->FindMenuItem(id))
    pu::user::Menu(w, id);
  else
    pu::user::Click(w, id);
}
void UserType(HWND w, int id, const std::string& text) { pu::user::Type(w, id, text); }

}  // namespace ctl
