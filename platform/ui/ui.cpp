/*
 * Holds a dialog model in the style of Win32: windows are plain data in memory, and free functions
 * read and change their controls, lists and menus. Input comes in through the user functions,
 * which change the model first and then send a WM_COMMAND through SendCommand and SendMessage to
 * the window's procedure. That procedure may change controls, open another dialog or call
 * EndDialog before the call returns, so code that goes on after a notification checks ended again
 * and looks its control up anew. Whatever has to be shown goes through CurrentBackend, and the
 * process-wide state sits in the one UiState.
 */
#include "platform/ui/ui.h"

#include <dlfcn.h>

#include <algorithm>

#include "platform/ui/headless.h"

namespace plat::ui {
namespace {

using res::ControlKind;

// Shared by all windows, so the two depth counters count nesting across the whole process and not
// per window. The backend pointer is not owned here.
struct UiState {
  Backend* backend = nullptr;
  Cursor cursor = Cursor::Arrow;
  int focusDepth = 0;  // focus changes made from focus notifications
  int modalDepth = 0;
  // Puts back the defaults above, which drops the chosen backend and zeroes both depth counters.
  void Reset() { *this = UiState{}; }
};
// Made on first use, so that a library's load-time constructor may use it.
UiState& Ui() {
  static UiState state;
  return state;
}

// Nested focus changes and dialogs opened from dialogs stop here, so a
// procedure that keeps answering by doing the same again cannot recurse
// without end.
constexpr int kMaxFocusDepth = 8;
// With 32 dialogs open inside each other the next DialogBox returns -1 before it makes a window or
// calls the procedure.
constexpr int kMaxModalDepth = 32;

// ASCII letters only and independent of the locale; other bytes pass through unchanged.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
// Orders by upper-cased bytes, taken as unsigned so that bytes from 0x80 up sort after ASCII. When
// one string begins the other the shorter comes first: "ab" against "ABC" matches for two
// characters and then gives -1, as 2 < 3.
int CompareNoCase(const std::string& a, const std::string& b) {
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = Upper(a[i]), y = Upper(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}
// An empty prefix matches every string. The size test comes first because a shorter string can
// never match.
bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && CompareNoCase(s.substr(0, prefix.size()), prefix) == 0;
}

bool IsButton(ControlKind k) {
  switch (k) {
    case ControlKind::PushButton:
    case ControlKind::DefPushButton:
    case ControlKind::CheckBox:
    case ControlKind::AutoCheckBox:
    case ControlKind::RadioButton:
    case ControlKind::AutoRadioButton:
      return true;
    default:
      return false;
  }
}
bool IsRadio(ControlKind k) { return k == ControlKind::RadioButton || k == ControlKind::AutoRadioButton; }
bool IsList(ControlKind k) { return k == ControlKind::ListBox || k == ControlKind::ComboBox; }
// The low two bits of a combo box style are a type number, not separate flags, so they are
// compared as a whole.
bool IsDropDownList(const Control& c) {
  return c.kind == ControlKind::ComboBox && (c.style & 0x3u) == res::CBS_DROPDOWNLIST;
}
bool Sorted(const Control& c) {
  if (c.kind == ControlKind::ListBox) return c.style & res::LBS_SORT;
  if (c.kind == ControlKind::ComboBox) return c.style & res::CBS_SORT;
  return false;
}
// Accepts null, so a Find result can be passed straight in; a missing control counts as unusable.
bool Usable(const Control* c) { return c && c->enabled && c->visible; }

// A kill-focus handler may end the dialog; the ended test then keeps the set-focus notification
// from following.
void Notify(HWND w, int id, unsigned code) {
  if (w && w->proc && !w->ended) SendCommand(w, id, code);
}

// 0: the control sends no focus notifications.
unsigned KillFocusCode(ControlKind k) {
  switch (k) {
    case ControlKind::Edit:
      return EN_KILLFOCUS;
    case ControlKind::ListBox:
      return LBN_KILLFOCUS;
    case ControlKind::ComboBox:
      return CBN_KILLFOCUS;
    default:
      return 0;
  }
}
unsigned SetFocusCode(ControlKind k) {
  switch (k) {
    case ControlKind::Edit:
      return EN_SETFOCUS;
    case ControlKind::ListBox:
      return LBN_SETFOCUS;
    case ControlKind::ComboBox:
      return CBN_SETFOCUS;
    default:
      return 0;
  }
}

// A combo box shows its selected item as its text, so the text has to follow each change made by
// ListSetCurSel. Without a valid selection the text becomes empty. List boxes keep their text
// untouched.
void SyncComboText(Control& c) {
  if (c.kind != ControlKind::ComboBox) return;
  c.text = c.selection >= 0 && std::size_t(c.selection) < c.items.size() ? c.items[std::size_t(c.selection)]
                                                                         : std::string();
}

Control* ListControl(HWND w, int id) { return w ? w->Find(id) : nullptr; }

bool ValidIndex(const Control& c, int index) { return index >= 0 && std::size_t(index) < c.items.size(); }

// Two passes in creation order: first a usable control with WS_TABSTOP, and if there is none, the
// first usable control that is not a label, group box or icon. 0 means that nothing can take the
// focus.
int FirstTabStop(const Window& w) {
  for (int id : w.order()) {
    const Control* c = w.Find(id);
    if (c && c->enabled && c->visible && (c->style & res::WS_TABSTOP)) return id;
  }
  for (int id : w.order()) {
    const Control* c = w.Find(id);
    if (c && c->enabled && c->visible && c->kind != ControlKind::Static && c->kind != ControlKind::GroupBox &&
        c->kind != ControlKind::Icon)
      return id;
  }
  return 0;
}

// Searches depth first, so the first match in menu order wins. Popups and separators never match,
// but the items below a popup are searched. The pointer leads into the menu's own vectors and is
// good only until they are changed, for example by SetMenu.
res::MenuItem* FindIn(std::vector<res::MenuItem>& items, int id) {
  for (res::MenuItem& m : items) {
    if (m.id == id && id != 0 && !(m.flags & (res::MF_POPUP | res::MF_SEPARATOR))) return &m;
    if (res::MenuItem* sub = FindIn(m.items, id)) return sub;
  }
  return nullptr;
}

}  // namespace

// ---- Window ----------------------------------------------------------------

std::unique_ptr<Window> Window::FromTemplate(const res::DialogTemplate& t) {
  auto w = std::make_unique<Window>(t.caption);
  // The full template is kept, including the controls that the loop below leaves out for a
  // repeated id.
  w->layout_ = t;
  for (const res::ControlTemplate& ct : t.controls) {
    // Item would hand back the existing control for a repeated id, and the later template entry
    // would overwrite its text and style.
    if (w->controls_.count(ct.id)) continue;
    Control& c = w->Item(ct.id);
    c.text = ct.text;
    c.kind = ct.kind;
    c.style = ct.style;
    c.enabled = !(ct.style & res::WS_DISABLED);
  }
  return w;
}

const Control* Window::Find(int id) const {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}
Control* Window::Find(int id) {
  auto it = controls_.find(id);
  return it == controls_.end() ? nullptr : &it->second;
}

res::MenuItem* Window::FindMenuItem(int id) { return FindIn(menu_, id); }
const res::MenuItem* Window::FindMenuItem(int id) const {
  // The cast only lets both overloads share FindIn, which changes nothing in the items.
  return FindIn(const_cast<std::vector<res::MenuItem>&>(menu_), id);
}

// ---- controls ----------------------------------------------------------------

Control* GetDlgItem(HWND w, int id) { return w ? w->Find(id) : nullptr; }

// Uses Item, not Find, so a missing control is created and joins the end of order(). No EN_CHANGE
// is sent; that comes only from user::Type.
void SetDlgItemText(HWND w, int id, const std::string& text) {
  if (w) w->Item(id).text = text;
}

std::string GetDlgItemText(HWND w, int id) {
  const Control* c = GetDlgItem(w, id);
  return c ? c->text : std::string();
}

int GetDlgItemText(HWND w, int id, std::string* out, int maxChars) {
  std::string t = GetDlgItemText(w, id);
  // Must be ruled out before the subtraction below: maxChars - 1 would be negative and turn into a
  // huge size.
  if (maxChars <= 0) {
    out->clear();
    return 0;
  }
  // For "abcdef" and maxChars 4 this copies "abc", leaving out the place a terminating zero would
  // take.
  out->assign(t, 0, std::min(t.size(), std::size_t(maxChars - 1)));
  return int(out->size());
}

int GetDlgItemInt(HWND w, int id, bool* translated, bool isSigned) {
  if (translated) *translated = false;
  std::string t = GetDlgItemText(w, id);
  std::size_t i = 0, n = t.size();
  while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
  bool negative = false;
  // When isSigned is false a '-' is not consumed, so "-5" reaches the check below with no digits
  // and is refused.
  if (isSigned && i < n && t[i] == '-') {
    negative = true;
    ++i;
  }
  long value = 0;
  std::size_t digits = 0;
  while (i < n && t[i] >= '0' && t[i] <= '9') {
    value = value * 10 + (t[i] - '0');
    // Keeps long digit strings from overflowing: the next round reaches at most 65536 * 10 + 9 =
    // 655369 before it is cut again. "99999" ends as 65536 and fails the range test.
    if (value > 65536) value = 65536;  // out of range below either way
    ++i;
    ++digits;
  }
  while (i < n && (t[i] == ' ' || t[i] == '\t')) ++i;
  // No digits covers empty text and a lone "-"; stopping before the end covers text such as "12x"
  // or "1 2".
  if (digits == 0 || i != n) return 0;
  if (negative) value = -value;
  // "40000" is refused when signed and accepted when unsigned; "-32768" is the lowest signed value
  // that passes.
  if (isSigned ? (value < -32768 || value > 32767) : value > 65535) return 0;
  if (translated) *translated = true;
  return int(value);
}

void SetDlgItemInt(HWND w, int id, int value, bool isSigned) {
  SetDlgItemText(w, id, isSigned ? std::to_string(value) : std::to_string(unsigned(value)));
}

void SetWindowText(HWND w, const std::string& caption) {
  if (w) w->set_caption(caption);
}
std::string GetWindowText(HWND w) { return w ? w->caption() : std::string(); }

void CheckDlgButton(HWND w, int id, unsigned check) {
  if (Control* c = GetDlgItem(w, id)) c->checked = check != BST_UNCHECKED;
}

unsigned IsDlgButtonChecked(HWND w, int id) {
  const Control* c = GetDlgItem(w, id);
  return c && c->checked ? BST_CHECKED : BST_UNCHECKED;
}

void CheckRadioButton(HWND w, int first, int last, int check) {
  if (!w) return;
  // Find cannot return null here, as Item enters each id in both the map and the order. If check
  // lies outside the range, every control in the range ends up cleared.
  for (int id : w->order())
    if (id >= first && id <= last) w->Find(id)->checked = id == check;
}

// False means either that the control was enabled or that it does not exist.
bool EnableWindow(HWND w, int id, bool enable) {
  Control* c = GetDlgItem(w, id);
  if (!c) return false;
  bool wasDisabled = !c->enabled;
  c->enabled = enable;
  return wasDisabled;
}

bool IsWindowEnabled(HWND w, int id) {
  const Control* c = GetDlgItem(w, id);
  return c && c->enabled;
}

void ShowWindow(HWND w, int id, bool show) {
  if (Control* c = GetDlgItem(w, id)) c->visible = show;
}

void LimitText(HWND w, int id, std::size_t maxChars) {
  if (Control* c = GetDlgItem(w, id)) c->textLimit = maxChars;
}

int SetFocus(HWND w, int id) {
  if (!w) return 0;
  int old = w->focus();
  // Setting the focus where it already is sends no notifications.
  if (old == id) return old;
  // At the limit the focus still moves, but silently, which ends a chain of handlers that keep
  // moving it.
  if (Ui().focusDepth >= kMaxFocusDepth) {
    w->set_focus_id(id);
    return old;
  }
  ++Ui().focusDepth;
  // Sent before the focus id changes, so a handler that calls GetFocus still sees the control that
  // is losing it.
  if (const Control* c = w->Find(old))
    if (unsigned code = KillFocusCode(c->kind)) Notify(w, old, code);
  // Set even if the kill-focus handler moved the focus elsewhere: the outer call has the last
  // word.
  w->set_focus_id(id);
  if (const Control* c = w->Find(id))
    if (unsigned code = SetFocusCode(c->kind)) Notify(w, id, code);
  --Ui().focusDepth;
  return old;
}

int GetFocus(HWND w) { return w ? w->focus() : 0; }

// ---- list and combo boxes --------------------------------------------------

void ListResetContent(HWND w, int id) {
  if (Control* c = ListControl(w, id)) {
    c->items.clear();
    c->itemData.clear();
    c->selection = -1;
    if (c->kind == ControlKind::ComboBox) c->text.clear();
  }
}

int ListInsertString(HWND w, int id, int index, const std::string& text) {
  Control* c = ListControl(w, id);
  if (!c) return LB_ERR;
  // An index equal to the count is valid and appends, as -1 does.
  if (index < -1 || (index >= 0 && std::size_t(index) > c->items.size())) return LB_ERR;
  if (c->items.size() >= c->capacity) return LB_ERRSPACE;
  // items is a public field and may have been filled without itemData; this evens out the lengths,
  // with 0 for missing entries, so that the insert below has a valid position.
  c->itemData.resize(c->items.size());
  std::size_t at = index < 0 ? c->items.size() : std::size_t(index);
  c->items.insert(c->items.begin() + long(at), text);
  c->itemData.insert(c->itemData.begin() + long(at), 0);
  // Keeps the same item selected: with selection 2, an insert at 1 moves it to 3, while an insert
  // at 3 leaves it alone.
  if (c->selection >= 0 && std::size_t(c->selection) >= at) ++c->selection;
  return int(at);
}

// In a sorted box the string goes behind those that compare equal: adding "APPLE" to "Apple",
// "pear" gives index 1. The binary search relies on the items being in order already, which
// ListInsertString with an explicit index does not ensure.
int ListAddString(HWND w, int id, const std::string& text) {
  Control* c = ListControl(w, id);
  if (!c) return LB_ERR;
  if (!Sorted(*c)) return ListInsertString(w, id, -1, text);
  auto it =
      std::upper_bound(c->items.begin(), c->items.end(), text,
                       [](const std::string& a, const std::string& b) { return CompareNoCase(a, b) < 0; });
  return ListInsertString(w, id, int(it - c->items.begin()), text);
}

int ListDeleteString(HWND w, int id, int index) {
  Control* c = ListControl(w, id);
  if (!c || !ValidIndex(*c, index)) return LB_ERR;
  c->itemData.resize(c->items.size());
  c->items.erase(c->items.begin() + index);
  c->itemData.erase(c->itemData.begin() + index);
  // Deleting the selected item leaves no selection; deleting one before it shifts the index down,
  // so selection 3 becomes 2 and still names the same item.
  if (c->selection == index)
    c->selection = -1;
  else if (c->selection > index)
    --c->selection;
  return int(c->items.size());
}

int ListGetCount(HWND w, int id) {
  const Control* c = ListControl(w, id);
  return c ? int(c->items.size()) : LB_ERR;
}

int ListGetCurSel(HWND w, int id) {
  const Control* c = ListControl(w, id);
  // The index is checked again because items may have shrunk without the selection being updated.
  return c && ValidIndex(*c, c->selection) ? c->selection : LB_ERR;
}

// Sends no notification, so a procedure may call it while handling LBN_SELCHANGE; user::Select is
// the one that notifies.
int ListSetCurSel(HWND w, int id, int index) {
  Control* c = ListControl(w, id);
  if (!c) return LB_ERR;
  if (!ValidIndex(*c, index)) {
    c->selection = -1;
    SyncComboText(*c);
    return LB_ERR;
  }
  c->selection = index;
  SyncComboText(*c);
  return index;
}

// out may be null, which is how ListGetTextLen asks for the length alone.
int ListGetText(HWND w, int id, int index, std::string* out) {
  const Control* c = ListControl(w, id);
  if (!c || !ValidIndex(*c, index)) {
    if (out) out->clear();
    return LB_ERR;
  }
  if (out) *out = c->items[std::size_t(index)];
  return int(c->items[std::size_t(index)].size());
}

int ListGetTextLen(HWND w, int id, int index) { return ListGetText(w, id, index, nullptr); }

namespace {
// Tries each item once, beginning after start and wrapping round, so the start item itself comes
// last. With 3 items and start 1 the order is 2, 0, 1. A start outside the list begins at 0.
template <class Pred>
int Search(HWND w, int id, int start, Pred match) {
  const Control* c = ListControl(w, id);
  if (!c || c->items.empty()) return LB_ERR;
  int n = int(c->items.size());
  int from = (start < 0 || start >= n) ? 0 : start + 1;
  for (int k = 0; k < n; ++k) {
    int i = (from + k) % n;
    if (match(c->items[std::size_t(i)])) return i;
  }
  return LB_ERR;
}
}  // namespace

int ListFindString(HWND w, int id, int start, const std::string& prefix) {
  return Search(w, id, start, [&](const std::string& s) { return StartsWithNoCase(s, prefix); });
}

int ListFindStringExact(HWND w, int id, int start, const std::string& text) {
  return Search(w, id, start, [&](const std::string& s) { return CompareNoCase(s, text) == 0; });
}

int ListSelectString(HWND w, int id, int start, const std::string& prefix) {
  int i = ListFindString(w, id, start, prefix);
  // When nothing matches the selection stays as it was, unlike ListSetCurSel with a bad index,
  // which clears it.
  return i < 0 ? LB_ERR : ListSetCurSel(w, id, i);
}

int ListSetItemData(HWND w, int id, int index, std::intptr_t data) {
  Control* c = ListControl(w, id);
  if (!c || !ValidIndex(*c, index)) return LB_ERR;
  c->itemData.resize(c->items.size());
  c->itemData[std::size_t(index)] = data;
  return 0;
}

// A stored value of -1 looks the same as LB_ERR, so callers that store it must check the index
// themselves.
std::intptr_t ListGetItemData(HWND w, int id, int index) {
  Control* c = ListControl(w, id);
  if (!c || !ValidIndex(*c, index)) return LB_ERR;
  c->itemData.resize(c->items.size());
  return c->itemData[std::size_t(index)];
}

// ---- menus -------------------------------------------------------------------

void SetMenu(HWND w, const res::MenuTemplate& menu) {
  if (w) w->menu() = menu.items;
}

int CheckMenuItem(HWND w, int id, unsigned check) {
  res::MenuItem* m = w ? w->FindMenuItem(id) : nullptr;
  if (!m) return -1;
  int prev = int(m->flags & res::MF_CHECKED);
  // Only the check bit is taken from the argument; grey state and other flags survive. The value
  // returned is the old bit itself, not 0 or 1 by promise.
  m->flags = (m->flags & ~res::MF_CHECKED) | (check & res::MF_CHECKED);
  return prev;
}

int EnableMenuItem(HWND w, int id, unsigned enable) {
  res::MenuItem* m = w ? w->FindMenuItem(id) : nullptr;
  if (!m) return -1;
  // Both bits are replaced together, so enabling an item clears whichever of the two was set.
  const unsigned mask = res::MF_GRAYED | res::MF_DISABLED;
  int prev = int(m->flags & mask);
  m->flags = (m->flags & ~mask) | (enable & mask);
  return prev;
}

int GetMenuState(HWND w, int id) {
  const res::MenuItem* m = w ? w->FindMenuItem(id) : nullptr;
  return m ? int(m->flags) : -1;
}

void SetAccelerators(HWND w, std::vector<res::Accelerator> table) {
  if (w) w->accelerators() = std::move(table);
}

// ---- dialogs -----------------------------------------------------------------

namespace {
// The procedure gets the proposed focus id in wParam. Returning true accepts it; returning false
// means the procedure has placed the focus itself, and it is left alone. Without a procedure the
// proposed control gets the focus.
void InitDialog(Window& w, std::intptr_t param) {
  int first = FirstTabStop(w);
  bool setFocus = true;
  if (w.proc) setFocus = w.proc(&w, WM_INITDIALOG, std::uintptr_t(first), param);
  if (setFocus && !w.ended && first) SetFocus(&w, first);
}
}  // namespace

int DialogBox(const res::DialogTemplate& t, HWND owner, DialogProc proc, std::intptr_t param) {
  if (Ui().modalDepth >= kMaxModalDepth) return -1;
  ++Ui().modalDepth;
  std::unique_ptr<Window> w = Window::FromTemplate(t);
  w->owner = owner;
  w->proc = std::move(proc);
  InitDialog(*w, param);
  // A procedure may end the dialog during WM_INITDIALOG; the backend then never runs it.
  if (!w->ended) CurrentBackend().RunModal(*w);
  // Whatever the backend did, the dialog does not outlive this call.
  if (!w->ended) SendCommand(w.get(), IDCANCEL, BN_CLICKED);
  // The procedure had its chance to cancel in its own way and pick a result; if it ignored that
  // command, the dialog is ended here by force.
  if (!w->ended) EndDialog(w.get(), IDCANCEL);
  --Ui().modalDepth;
  // The window is destroyed on return, so an HWND saved by the procedure must not be used
  // afterwards.
  return w->result;
}

// Only marks the window. It stays valid while the procedure returns, and SendMessage delivers
// nothing to it from now on. A second call replaces the result.
bool EndDialog(HWND w, int result) {
  if (!w) return false;
  w->ended = true;
  w->result = result;
  return true;
}

// Does not wait and does not count towards the modal depth. The procedure may already have ended
// the window when it is returned.
std::unique_ptr<Window> CreateDialog(const res::DialogTemplate& t, DialogProc proc,
                                     const res::MenuTemplate* menu, std::intptr_t param) {
  std::unique_ptr<Window> w = Window::FromTemplate(t);
  w->proc = std::move(proc);
  if (menu) SetMenu(w.get(), *menu);
  InitDialog(*w, param);
  return w;
}

bool SendMessage(HWND w, unsigned msg, std::uintptr_t wParam, std::intptr_t lParam) {
  if (!w || w->ended) return false;
  bool handled = w->proc ? w->proc(w, msg, wParam, lParam) : false;
  // ended is tested again because the procedure may have closed the window and still returned
  // false.
  if (msg == WM_CLOSE && !handled && !w->ended) return SendCommand(w, IDCANCEL, BN_CLICKED);
  return handled;
}

bool SendCommand(HWND w, int id, unsigned notification) {
  // The id travels as 16 bits and CommandId restores the sign: -1 is packed as 0xFFFF and read
  // back as -1. Ids outside -32768 to 32767 would not survive.
  return SendMessage(w, WM_COMMAND, MakeCommand(id, notification), 0);
}

// ---- what a user does ----------------------------------------------------------

namespace user {

bool Click(HWND w, int id) {
  if (!w || w->ended) return false;
  Control* c = w->Find(id);
  if (!c) {
    if (id != IDOK && id != IDCANCEL) return false;
    SendCommand(w, id, BN_CLICKED);
    return true;
  }
  if (!Usable(c) || !IsButton(c->kind)) return false;
  SetFocus(w, id);
  // The focus handlers have run by now. If one ended the dialog the click still counts as done,
  // but no command follows.
  if (w->ended) return true;
  // A focus handler may also have disabled or hidden the button, so it is tested once more.
  c = w->Find(id);
  if (!Usable(c)) return false;
  // Auto buttons change before BN_CLICKED goes out, so the procedure reads the new state. Plain
  // check boxes and radio buttons are left for the procedure to change.
  if (c->kind == ControlKind::AutoCheckBox) {
    c->checked = !c->checked;
  } else if (c->kind == ControlKind::AutoRadioButton) {
    // Its group: from the nearest control at or before it that starts a
    // group up to the next one that does.
    const std::vector<int>& order = w->order();
    std::size_t at = std::size_t(std::find(order.begin(), order.end(), id) - order.begin());
    // With ids 10, 11, 12, 13 where 10 and 13 have WS_GROUP, a click on 12 walks first back to 10
    // and stops last at 13, so 10 to 12 form the group.
    std::size_t first = at;
    while (first > 0 && !(w->Find(order[first])->style & res::WS_GROUP)) --first;
    std::size_t last = at + 1;
    while (last < order.size() && !(w->Find(order[last])->style & res::WS_GROUP)) ++last;
    for (std::size_t i = first; i < last; ++i) {
      Control* o = w->Find(order[i]);
      // Other kinds of control may sit inside the group; their check state is kept.
      if (IsRadio(o->kind)) o->checked = false;
    }
    c->checked = true;
  }
  SendCommand(w, id, BN_CLICKED);
  return true;
}

bool Select(HWND w, int id, int index) {
  if (!w || w->ended) return false;
  Control* c = w->Find(id);
  if (!Usable(c) || !IsList(c->kind) || !ValidIndex(*c, index)) return false;
  SetFocus(w, id);
  if (w->ended) return true;
  c = w->Find(id);
  // The focus handler may have refilled the list, so the index is checked against the items as
  // they are now.
  if (!ValidIndex(*c, index)) return false;
  ListSetCurSel(w, id, index);
  SendCommand(w, id, c->kind == ControlKind::ListBox ? LBN_SELCHANGE : CBN_SELCHANGE);
  return true;
}

// Exact match goes first, so "Arc" finds "Arc" even when "Arcs" stands above it; the prefix is
// only the fallback.
bool Select(HWND w, int id, const std::string& item) {
  if (!w) return false;
  int i = ListFindStringExact(w, id, -1, item);
  if (i < 0) i = ListFindString(w, id, -1, item);
  return i >= 0 && Select(w, id, i);
}

bool DoubleClick(HWND w, int id, int index) {
  if (!w || w->ended) return false;
  Control* c = w->Find(id);
  if (!Usable(c) || !IsList(c->kind)) return false;
  // With an index, the selection change is notified before the double click. With a negative index
  // the current selection is used and only the double click follows the focus move.
  if (index >= 0) {
    if (!Select(w, id, index)) return false;
  } else {
    if (!ValidIndex(*c, c->selection)) return false;
    SetFocus(w, id);
  }
  if (w->ended) return true;
  c = w->Find(id);
  SendCommand(w, id, c->kind == ControlKind::ListBox ? LBN_DBLCLK : CBN_DBLCLK);
  return true;
}

bool DoubleClick(HWND w, int id, const std::string& item) {
  if (!w) return false;
  int i = ListFindStringExact(w, id, -1, item);
  if (i < 0) i = ListFindString(w, id, -1, item);
  return i >= 0 && DoubleClick(w, id, i);
}

bool Type(HWND w, int id, const std::string& text) {
  if (!w || w->ended) return false;
  Control* c = w->Find(id);
  if (!Usable(c)) return false;
  bool edit = c->kind == ControlKind::Edit && !(c->style & res::ES_READONLY);
  // A drop-down list has no edit field, so nothing can be typed into it.
  bool combo = c->kind == ControlKind::ComboBox && !IsDropDownList(*c);
  if (!edit && !combo) return false;
  SetFocus(w, id);
  if (w->ended) return true;
  c = w->Find(id);
  std::string t = text;
  // The limit binds typed text only; SetDlgItemText does not look at it.
  if (c->textLimit && t.size() > c->textLimit) t.resize(c->textLimit);
  if (edit && (c->style & res::ES_UPPERCASE))
    for (char& ch : t) ch = Upper(ch);
  else if (edit && (c->style & res::ES_LOWERCASE))
    for (char& ch : t) ch = Lower(ch);
  // Stored before the notification, so the handler reads the new text. In a combo box the
  // selection index stays as it was.
  c->text = t;
  SendCommand(w, id, edit ? EN_CHANGE : CBN_EDITCHANGE);
  return true;
}

bool Check(HWND w, int id, bool on) {
  if (!w) return false;
  Control* c = w->Find(id);
  if (!Usable(c) || !IsButton(c->kind)) return false;
  if (c->checked != on && !Click(w, id)) return false;
  // The state is read back because a click need not bring it about: a plain check box changes only
  // if the procedure does it, and a checked auto radio button stays checked when clicked.
  c = w->Find(id);
  return c && c->checked == on;
}

bool Focus(HWND w, int id) {
  if (!w || w->ended) return false;
  if (!Usable(w->Find(id))) return false;
  SetFocus(w, id);
  return true;
}

bool Menu(HWND w, int id) {
  if (!w || w->ended) return false;
  const res::MenuItem* m = w->FindMenuItem(id);
  // Popups and separators are not found by FindMenuItem, so they cannot be chosen.
  if (!m || (m->flags & (res::MF_GRAYED | res::MF_DISABLED))) return false;
  SendCommand(w, id, MENU_COMMAND);
  return true;
}

bool Key(HWND w, int virtualKey) {
  if (!w || w->ended) return false;
  // The table comes first, so an accelerator on Escape or Enter replaces the built-in meaning
  // below.
  for (const res::Accelerator& a : w->accelerators())
    if (a.key == virtualKey) {
      SendCommand(w, a.id, ACCELERATOR_COMMAND);
      return true;
    }
  if (virtualKey == res::VK_ESCAPE) {
    SendCommand(w, IDCANCEL, BN_CLICKED);
    return true;
  }
  if (virtualKey == res::VK_RETURN) {
    // The default button answers Enter, wherever the focus is.
    int def = IDOK;
    for (int id : w->order()) {
      const Control* c = w->Find(id);
      if (c->kind == ControlKind::DefPushButton) {
        def = id;
        break;
      }
    }
    const Control* c = w->Find(def);
    // A default button that is disabled or hidden blocks Enter. If no control has the id, which
    // can only happen with IDOK, the command is sent all the same.
    if (c && !Usable(c)) return false;
    SendCommand(w, def, BN_CLICKED);
    return true;
  }
  return false;
}

// True means that the request was delivered; the procedure may handle WM_CLOSE and keep the window
// open.
bool Close(HWND w) {
  if (!w || w->ended) return false;
  SendMessage(w, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace user

// ---- the rest ------------------------------------------------------------------

void UpdateWindow(HWND w) {
  if (w) CurrentBackend().Repaint(*w);
}

bool PumpMessages() { return CurrentBackend().Pump(); }

void SetCursor(Cursor c) {
  // Remembered here so that GetCursor needs no backend and still answers after a change of
  // backend.
  Ui().cursor = c;
  CurrentBackend().CursorChanged(c);
}

Cursor GetCursor() { return Ui().cursor; }

bool WinHelp(HWND, const std::string& helpFile, unsigned command, std::uintptr_t data) {
  return CurrentBackend().Help(helpFile, command, data);
}

int MessageBox(HWND owner, const std::string& text, const std::string& caption, unsigned flags) {
  return CurrentBackend().MessageBox(owner, text, caption.empty() ? "Error" : caption, flags);
}

void MessageBeep(unsigned type) { CurrentBackend().Beep(type); }

namespace {
// A library that carries its own copy of the window model (the filter,
// loaded by a host) shows its windows through the window system of the
// process it runs in: a module loaded with global symbols that defines
// kWindowSystemSymbol. Looked up once: the host loads it before the library.
Backend* WindowSystem() {
  using Entry = Backend* (*)();
  // A failed lookup is kept as well, so a module loaded after the first call is not noticed. The
  // entry function itself is called each time.
  static const Entry entry = reinterpret_cast<Entry>(dlsym(RTLD_DEFAULT, kWindowSystemSymbol));
  return entry ? entry() : nullptr;
}
}  // namespace

// Resolved on every call, so a change made by SetBackend takes effect with the next request.
Backend& CurrentBackend() {
  if (Ui().backend) return *Ui().backend;
  if (Backend* system = WindowSystem()) return *system;
  return DefaultHeadlessBackend();
}

// Ownership stays with the caller: the backend must live until it is replaced here or by ResetUi.
void SetBackend(Backend* backend) { Ui().backend = backend; }

// Must not be called from inside DialogBox or SetFocus: they lower their depth counter on the way
// out, and from zero it would go negative.
void ResetUi() {
  Ui().Reset();
  HeadlessBackend& h = DefaultHeadlessBackend();
  h.Clear();
  h.SetPolicy(HeadlessBackend::LoseNothing);
  h.SetDialogPolicy(HeadlessBackend::CancelDialog);
  h.SetRepaintObserver(nullptr);
  h.SetRecordRepaints(true);
}

}  // namespace plat::ui
