// The converter's dialog templates. Rectangles are in dialog units.
#include <map>

#include "converter/resources/templates.h"

using plat::res::ControlKind;
using plat::res::ControlTemplate;
using plat::res::DialogTemplate;

// Builds the converter's dialogs as plain data and hands them out by number. The helper C makes
// one control and D makes one dialog around a list of them; MakeDialogs combines both into a map
// keyed by dialog number. ConverterDialog fills that map once, at its first call, and afterwards
// only looks things up. No window is created and no input is handled here, so texts, limits and
// button behaviour belong to whoever uses the templates.
const char* const kNotAvailableFormat = "%s conversion is not available in this build.";

namespace {

// The number for labels and frames that are not addressed singly. Many controls of one dialog
// share it, so a control whose text or state must be reached at run time needs a number of its
// own.
constexpr int kNone = plat::res::IDC_STATIC;

// The arguments run number, kind, text, then left, top, width, height. The style holds only the
// bits a control adds for itself, such as a scroll bar; left out, it is 0.
ControlTemplate C(int id, ControlKind kind, const char* text, int x, int y, int cx, int cy,
                  unsigned style = 0) {
  ControlTemplate c;
  c.id = id;
  c.kind = kind;
  c.text = text;
  c.x = x;
  c.y = y;
  c.cx = cx;
  c.cy = cy;
  c.style = style;
  return c;
}

// Only the size is passed in, since the position, font and frame style are the same for every
// dialog. Control positions count from the dialog's own corner: in DLG_FONTPROPS, Cancel starts at
// 170 and is 44 wide, so it ends at 214 and leaves 6 of the 220 units as margin.
DialogTemplate D(int id, const char* caption, int cx, int cy, std::vector<ControlTemplate> controls) {
  DialogTemplate d;
  d.id = id;
  d.caption = caption;
  d.x = 20;
  d.y = 20;
  d.cx = cx;
  d.cy = cy;
  d.font = "8 Helv";
  d.style = plat::res::WS_POPUP | plat::res::WS_CAPTION | plat::res::WS_SYSMENU | plat::res::DS_MODALFRAME;
  d.controls = std::move(controls);
  return d;
}

// The number is given twice per entry, as map key and as the template's own id, and the two must
// agree. Assigning to a key already used would replace the earlier dialog without any error.
std::map<int, DialogTemplate> MakeDialogs() {
  using K = ControlKind;
  std::map<int, DialogTemplate> m;

  // The dialogs keep their hand layout, a control a line.
  // clang-format off
  m[DLG_MAIN] = D(DLG_MAIN, "Kernola Font Conversion Program", 300, 226, {
      C(kNone, K::Static, "Conversion Type:", 6, 6, 70, 9),
      C(22, K::ComboBox, "", 80, 4, 150, 80, plat::res::CBS_DROPDOWNLIST | plat::res::WS_VSCROLL),
      C(kNone, K::Static, "Source Directory:", 6, 22, 70, 9),
      C(10, K::Edit, "", 80, 20, 160, 12, plat::res::WS_DISABLED | plat::res::ES_AUTOHSCROLL),
      C(17, K::PushButton, "NewDir", 246, 20, 48, 13),
      C(kNone, K::Static, "Destination Directory:", 6, 38, 74, 9),
      C(11, K::Edit, "", 80, 36, 160, 12, plat::res::ES_AUTOHSCROLL),
      C(kNone, K::Static, "Available Fonts:", 6, 54, 70, 9),
      C(15, K::ListBox, "", 6, 64, 140, 110, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(80, K::PushButton, "More Files", 6, 176, 60, 13),
      C(kNone, K::GroupBox, "Style", 154, 60, 140, 40),
      C(31, K::AutoRadioButton, "Normal", 160, 70, 60, 10, plat::res::WS_GROUP),
      C(32, K::AutoRadioButton, "Bold", 226, 70, 60, 10),
      C(33, K::AutoRadioButton, "Italic", 160, 84, 60, 10),
      C(34, K::AutoRadioButton, "BoldItalic", 226, 84, 60, 10),
      C(26, K::Static, "Ornagraf Name:", 154, 106, 140, 9),
      C(27, K::Edit, "", 154, 116, 140, 12),
      C(kNone, K::Static, "File Name:", 154, 132, 140, 9),
      C(28, K::Edit, "", 154, 142, 140, 12),
      C(1, K::DefPushButton, "Convert", 154, 162, 64, 14),
      C(2, K::PushButton, "Quit", 230, 162, 64, 14),
      C(12, K::Static, "", 6, 200, 288, 20),
  });

  m[DLG_FILEOPEN] = D(DLG_FILEOPEN, "", 220, 150, {
      C(19, K::Static, "", 6, 4, 208, 9),
      C(kNone, K::Static, "Path:", 6, 18, 30, 9),
      C(17, K::Edit, "", 40, 16, 174, 12, plat::res::ES_AUTOHSCROLL),
      C(kNone, K::Static, "File:", 6, 34, 30, 9),
      C(13, K::Edit, "", 40, 32, 100, 12),
      C(kNone, K::Static, "Files", 6, 50, 60, 9),
      C(15, K::ListBox, "", 6, 60, 80, 84, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(kNone, K::Static, "Directories", 92, 50, 60, 9),
      C(16, K::ListBox, "", 92, 60, 70, 84, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(14, K::DefPushButton, "Open", 168, 60, 46, 14),
      C(2, K::PushButton, "Cancel", 168, 80, 46, 14),
      C(18, K::PushButton, "Up", 168, 100, 46, 14),
  });

  m[DLG_FONTPROPS] = D(DLG_FONTPROPS, "Font File Info", 220, 140, {
      C(kNone, K::Static, "FamilyName", 6, 6, 70, 9),
      C(20, K::Edit, "", 80, 4, 134, 12),
      C(kNone, K::Static, "Typestyles in File", 6, 22, 100, 9),
      C(15, K::ListBox, "", 6, 32, 208, 40, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(kNone, K::Static, "PS FontName", 6, 80, 70, 9),
      C(27, K::Edit, "", 80, 78, 134, 12),
      C(kNone, K::Static, "PS FileName", 6, 96, 70, 9),
      C(28, K::Edit, "", 80, 94, 80, 12),
      C(kNone, K::Static, "Default Character", 6, 112, 70, 9),
      C(23, K::Edit, "", 80, 110, 30, 12),
      C(1, K::DefPushButton, "OK", 120, 122, 44, 14),
      C(2, K::PushButton, "Cancel", 170, 122, 44, 14),
  });

  m[DLG_ABOUT] = D(DLG_ABOUT, "About Kernola", 160, 90, {
      C(kNone, K::Static, "Kernola", 6, 6, 148, 9),
      C(kNone, K::Static, "Font Conversion and Maintenance", 6, 18, 148, 9),
      C(kNone, K::Static, "Font Maintenance for Ornagraf", 6, 30, 148, 9),
      C(kNone, K::Static, "Version 2.01t", 6, 42, 148, 9),
      C(1, K::DefPushButton, "OK", 58, 66, 44, 14),
  });

  // Shares numbers 15 to 19 with DLG_FILEOPEN for the same kinds of control, but has no file field
  // 13, and its default button is 1.
  m[DLG_NEWDIR] = D(DLG_NEWDIR, "", 200, 140, {
      C(19, K::Static, "", 6, 4, 188, 9),
      C(kNone, K::Static, "Path:", 6, 18, 30, 9),
      C(17, K::Edit, "", 40, 16, 154, 12),
      C(kNone, K::Static, "Files", 6, 34, 60, 9),
      C(15, K::ListBox, "", 6, 44, 70, 90, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(kNone, K::Static, "Directories", 82, 34, 60, 9),
      C(16, K::ListBox, "", 82, 44, 60, 90, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(1, K::DefPushButton, "OK", 148, 44, 46, 14),
      C(2, K::PushButton, "Cancel", 148, 64, 46, 14),
      C(18, K::PushButton, "Up", 148, 84, 46, 14),
  });

  m[DLG_SUBSTITUTION] = D(DLG_SUBSTITUTION, "", 220, 100, {
      C(kNone, K::Static, "Confirm Adobe Font Approximation", 6, 6, 208, 9),
      C(kNone, K::Static, "Visual Font:", 6, 22, 60, 9),
      C(28, K::Edit, "", 70, 20, 144, 12),
      C(kNone, K::Static, "DownLoad File:", 6, 38, 60, 9),
      C(30, K::Edit, "", 70, 36, 100, 12),
      C(25, K::AutoCheckBox, "Mark as Resident", 6, 54, 100, 10),
      C(1, K::DefPushButton, "OK", 120, 78, 44, 14),
      C(2, K::PushButton, "Cancel", 170, 78, 44, 14),
  });

  // The range in the label is only text; the template does not enforce it. Control 242 is a plain
  // CheckBox, not an AutoCheckBox like 25 in DLG_SUBSTITUTION, so a click does not toggle it by
  // itself.
  m[DLG_KERN] = D(DLG_KERN, "Set Kern Percentage", 160, 80, {
      C(kNone, K::Static, "Kern Tolerance (6%-50%)", 6, 8, 100, 9),
      C(241, K::Edit, "", 110, 6, 40, 12),
      C(242, K::CheckBox, "Kern Value Locked", 6, 26, 100, 10),
      C(1, K::DefPushButton, "OK", 56, 56, 44, 14),
      C(2, K::PushButton, "Cancel", 106, 56, 44, 14),
  });

  m[DLG_SELECTFONT] = D(DLG_SELECTFONT, "PostScript FontNames in File", 180, 110, {
      C(kNone, K::Static, "Select Font to Convert", 6, 6, 168, 9),
      C(15, K::ListBox, "", 6, 18, 168, 64, plat::res::LBS_NOTIFY | plat::res::WS_VSCROLL),
      C(1, K::DefPushButton, "OK", 80, 88, 44, 14),
      C(2, K::PushButton, "Cancel", 130, 88, 44, 14),
  });

  // The labels carry numbers 100 to 102 instead of kNone, so they can be told apart at run time.
  // There is no button 2 here, only OK.
  m[DLG_CHANGENAME] = D(DLG_CHANGENAME, "", 200, 110, {
      C(100, K::Static,
        "These files will both have the same filename \nwhen converted because their first 7 "
        "\ncharacters are identical. Please change at \nleast one of the filenames.",
        6, 6, 188, 36),
      C(101, K::Static, "First Filename:", 6, 48, 70, 9),
      C(28, K::Edit, "", 80, 46, 110, 12),
      C(102, K::Static, "Second Filename:", 6, 64, 70, 9),
      C(35, K::Edit, "", 80, 62, 110, 12),
      C(1, K::DefPushButton, "OK", 78, 88, 44, 14),
  });
  // clang-format on
  return m;
}

}  // namespace

const DialogTemplate* ConverterDialog(int id) {
  // Built at the first call and never changed afterwards, so the pointers returned stay valid
  // until the program ends.
  static const std::map<int, DialogTemplate> dialogs = MakeDialogs();
  // A lookup with find adds nothing for an unknown number: 10 gives nullptr, not an empty dialog.
  auto it = dialogs.find(id);
  return it == dialogs.end() ? nullptr : &it->second;
}
