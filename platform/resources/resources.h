#pragma once
// Resources as data: string tables, dialog templates and menus. Every text a
// user sees comes from them, with its number and exact words; every UI
// backend draws the same templates.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace plat::res {

using StringTable = std::map<int, std::string>;

// Copies string `id` into *out, cut to at most `maxChars` characters.
// False (and *out empty) when the table has no such string.
bool LoadString(const StringTable& table, int id, std::string* out, std::size_t maxChars = 255);

// A string table that is constant data: its entries, in ascending order of
// their numbers, lie in read-only memory, so that nothing is built or
// written for it when a program starts or first shows a text.
struct StringEntry {
  int id;
  std::string_view text;
};

class ConstStringTable {
 public:
  template <std::size_t N>
  constexpr explicit ConstStringTable(const StringEntry (&entries)[N]) : begin_(entries), end_(entries + N) {}
  constexpr const StringEntry* begin() const { return begin_; }
  constexpr const StringEntry* end() const { return end_; }
  constexpr std::size_t size() const { return std::size_t(end_ - begin_); }
  // The entry of number id; nullptr when there is none.
  constexpr const StringEntry* find(int id) const {
    const StringEntry* lo = begin_;
    const StringEntry* hi = end_;
    while (lo < hi) {
      const StringEntry* mid = lo + (hi - lo) / 2;
      if (mid->id < id)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo != end_ && lo->id == id ? lo : nullptr;
  }
  // Whether the numbers ascend strictly, as find needs them to.
  constexpr bool Ordered() const {
    for (const StringEntry* e = begin_; e + 1 < end_; ++e)
      if (e[0].id >= e[1].id) return false;
    return true;
  }

 private:
  const StringEntry* begin_;
  const StringEntry* end_;
};

// As LoadString above, from a constant table.
bool LoadString(const ConstStringTable& table, int id, std::string* out, std::size_t maxChars = 255);

// ---- dialog templates ------------------------------------------------------

enum class ControlKind {
  Static,
  Edit,
  PushButton,
  DefPushButton,
  CheckBox,         // the dialog procedure sets its check mark
  AutoCheckBox,     // a click toggles it
  RadioButton,      // the dialog procedure sets its check mark
  AutoRadioButton,  // a click checks it and clears the others of its group
  GroupBox,
  ListBox,
  ComboBox,
  Icon,
};

// Window and control styles, with the platform's values.
enum : unsigned {
  WS_POPUP = 0x80000000u,
  WS_CHILD = 0x40000000u,
  WS_VISIBLE = 0x10000000u,
  WS_DISABLED = 0x08000000u,
  WS_CAPTION = 0x00C00000u,
  WS_BORDER = 0x00800000u,
  WS_VSCROLL = 0x00200000u,
  WS_HSCROLL = 0x00100000u,
  WS_SYSMENU = 0x00080000u,
  WS_MINIMIZEBOX = 0x00020000u,
  WS_GROUP = 0x00020000u,  // on a control: the first of a group
  WS_TABSTOP = 0x00010000u,
  DS_MODALFRAME = 0x0080u,

  SS_LEFT = 0x0000u,
  SS_CENTER = 0x0001u,
  SS_RIGHT = 0x0002u,
  SS_NOPREFIX = 0x0080u,

  ES_LEFT = 0x0000u,
  ES_UPPERCASE = 0x0008u,  // what the user types becomes upper case
  ES_LOWERCASE = 0x0010u,
  ES_AUTOHSCROLL = 0x0080u,
  ES_READONLY = 0x0800u,  // the user cannot type into it

  LBS_NOTIFY = 0x0001u,
  LBS_SORT = 0x0002u,  // added strings are kept in order
  LBS_STANDARD = 0x00A00003u,

  CBS_SIMPLE = 0x0001u,
  CBS_DROPDOWN = 0x0002u,
  CBS_DROPDOWNLIST = 0x0003u,
  CBS_SORT = 0x0100u,
};

// The id of labels nobody addresses.
constexpr int IDC_STATIC = -1;

struct ControlTemplate {
  int id = IDC_STATIC;
  ControlKind kind = ControlKind::Static;
  std::string text;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  unsigned style = 0;
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int x = 0, y = 0, cx = 0, cy = 0;  // dialog units
  unsigned style = 0;
  std::string font;  // "8 Helv" style: point size and face
  std::vector<ControlTemplate> controls;
};

// ---- menus and accelerators ------------------------------------------------

enum : unsigned {
  MF_ENABLED = 0x0000u,
  MF_UNCHECKED = 0x0000u,
  MF_BYCOMMAND = 0x0000u,
  MF_GRAYED = 0x0001u,
  MF_DISABLED = 0x0002u,
  MF_CHECKED = 0x0008u,
  MF_POPUP = 0x0010u,
  MF_MENUBARBREAK = 0x0020u,
  MF_HELP = 0x4000u,
  MF_SEPARATOR = 0x0800u,
};

struct MenuItem {
  int id = 0;  // 0 for popups and separators
  std::string text;
  unsigned flags = 0;           // MF_CHECKED, MF_GRAYED, MF_SEPARATOR, MF_POPUP
  std::vector<MenuItem> items;  // a popup's items
};

struct MenuTemplate {
  int id = 0;
  std::vector<MenuItem> items;
};

// Virtual keys the accelerator tables use.
enum : int { VK_RETURN = 0x0D, VK_ESCAPE = 0x1B, VK_F1 = 0x70 };

struct Accelerator {
  int key = 0;  // virtual key
  int id = 0;   // command sent
};

}  // namespace plat::res
