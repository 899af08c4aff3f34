/*
 * Builds the filter's string table and its options dialog in code. Each is a function-local
 * static, made on the first call and shared by later ones, so callers may keep the reference or
 * pointer but never free it.
 */
#include "filter/resources/filmout_resources.h"

const plat::res::StringTable& FilmoutStringTable() {
  // The message code fills the "%" fields itself, and picks the verb by offset from IDS_OPENING:
  // error 3 gives 202 + 2 = 204, "writing". The three verbs must therefore keep consecutive
  // numbers.
  static const plat::res::StringTable table = {
      {IDS_RECORDTOOLARGE, "Record is larger than SCODL maximum record size."},
      {IDS_ERRORTITLE, "SCODL Export Filter Error"},
      {IDS_FILEERROR, "Error %s file."},
      {IDS_OPENING, "opening"},
      {IDS_READING, "reading"},
      {IDS_WRITING, "writing"},
      {IDS_DISKFULL, "Not enough disk space to save file."},
      {IDS_CONDITION, "Condition #%4.4d-%s-%4.4d"},
      {IDS_OUTOFMEMORY, "Out of memory.  Please close other applications."},
  };
  return table;
}

namespace {

// Adds the child and visible bits, so callers pass only what differs between controls.
plat::res::ControlTemplate C(int id, plat::res::ControlKind kind, const char* text, int x, int y, int cx,
                             int cy, unsigned style) {
  plat::res::ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = plat::res::WS_CHILD | plat::res::WS_VISIBLE | style;
  return c;
}

plat::res::DialogTemplate MakeOptionsDialog() {
  using K = plat::res::ControlKind;
  using namespace plat::res;
  DialogTemplate d;
  d.id = IDD_SCODLOPTIONS;
  d.x = 43;
  d.y = 54;
  d.cx = 98;
  d.cy = 102;
  d.font = "8 Helv";
  // A pop-up with a dialog frame and a system menu; no caption.
  d.style = WS_POPUP | DS_MODALFRAME | WS_SYSMENU;
  // Order matters: in Windows dialogs a group runs until the next WS_GROUP control, so the check
  // box's flag ends the radio pair. Ids 1 and 2 are the standard IDOK and IDCANCEL that
  // DlgSCDSelect handles.
  d.controls = {
      C(IDC_SCODLTITLE, K::Static, "Export SCODL", 3, 5, 88, 8, SS_LEFT | WS_GROUP),
      C(IDC_BACKGROUNDGROUP, K::GroupBox, " Background Color", 4, 14, 88, 44, 0),
      // The two backgrounds form one group of radio buttons.
      C(IDC_BLACKBACKGROUND, K::AutoRadioButton, "&Black Background", 10, 30, 77, 8, WS_GROUP | WS_TABSTOP),
      C(IDC_WHITEBACKGROUND, K::AutoRadioButton, "&White Background", 10, 43, 77, 8, 0),
      C(IDC_ENDOFIMAGE, K::AutoCheckBox, "&Send end of image", 4, 62, 88, 12, WS_GROUP | WS_TABSTOP),
      C(1, K::DefPushButton, "OK", 5, 80, 35, 14, WS_GROUP | WS_TABSTOP),
      C(2, K::PushButton, "CANCEL", 57, 80, 35, 14, WS_TABSTOP),
  };
  return d;
}

}  // namespace

const plat::res::DialogTemplate* FilmoutDialog(int id) {
  static const plat::res::DialogTemplate options = MakeOptionsDialog();
  return id == IDD_SCODLOPTIONS ? &options : nullptr;
}
