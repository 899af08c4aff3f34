// The file dialog (2) and the directory dialog (5). Both move the program's
// current drive and directory as the user moves through them.
#include <cctype>
#include <cstring>

#include "converter/app/dialogs.h"
#include "converter/app/winctl.h"
#include "converter/core/report.h"
#include "converter/resources/templates.h"
#include "platform/dosfs/dosfs.h"

namespace {

enum : int {
  IDD_ACCEPT_OK = 1,
  IDD_CANCEL = 2,
  IDD_NAME = 13,
  IDD_ACCEPT = 14,
  IDD_FILES = 15,
  IDD_DIRS = 16,
  IDD_PATH = 17,
  IDD_UP = 18,
  IDD_TITLE = 19,
};

// SplitPatterns cuts at these characters, so none of them can be part of a pattern.
bool IsPatternSeparator(char c) { return c == ',' || c == ';' || c == ' ' || c == '\t'; }

// A message box of the dialog: default caption, OK, at most 49 characters.
void DialogMessage(plat::ui::HWND w, int id) {
  std::string text = LoadConverterString(id);
  if (text.size() > 49) text.resize(49);
  plat::ui::MessageBox(w, text, "", plat::ui::MB_OK);
}

// One handler serves both dialogs, with openFile choosing between them. Moving through directories
// changes drive and dir and then calls Fill, which checks the place, makes it current and
// refreshes the lists. Since dir begins and ends with '\', Place() can take a pattern or a name
// directly behind it.
class FileDialog : public ctl::Handler {
 public:
  bool openFile = true;  // dialog 2; dialog 5 otherwise
  std::string title, buttonText, patterns;
  plat::OFSTRUCT* of = nullptr;
  plat::HFILE* pHandle = nullptr;
  char drive = 'C';
  std::string dir = "\\";  // with leading and trailing '\'
  std::string lastGood;    // drive and directory that listed last
  // Once set this is never cleared: every later Fill of the same dialog lists "*.afm" and no
  // longer looks for another place.
  bool fallback = false;
  // The place to go back to when the directory dialog is cancelled. Fill changes the current drive
  // and directory while the dialog is still open, so it has to be noted before the first Fill.
  char startDrive = 'C';
  std::string startDir;
  std::string shownPath;  // what the path field showed after the last fill

  void OnInit(plat::ui::HWND w) override {
    startDrive = plat::dosfs::CurrentDrive();
    startDir = plat::dosfs::CurrentDirectory();
    std::string from = startDir;
    // The cut keeps the separator, so "C:\F\A.PFB" starts in "C:\F\" and "C:A.PFB" hands "C:" to
    // FullPath. If FullPath fails, the dialog starts in the current directory.
    if (openFile && of && of->szPathName[0]) {
      std::string p = of->szPathName;
      std::size_t cut = p.find_last_of("\\:");
      if (cut != std::string::npos) p = p.substr(0, cut + 1);
      std::string full;
      if (plat::dosfs::FullPath(p, &full)) from = full;
    }
    SetPlace(from);
    ctl::SetText(w, IDD_TITLE, title);
    if (openFile) {
      ctl::SetText(w, IDD_ACCEPT, buttonText);
      ctl::SetText(w, IDD_NAME, "");
      ctl::Enable(w, IDD_ACCEPT, false);
    }
    Fill(w);
  }

  // "C:\DIR\SUB" (or "C:\") into drive and dir.
  void SetPlace(const std::string& full) {
    // "c:\FONTS" gives drive 'C' and dir "\FONTS\", while "C:\" gives dir "\". Text without a
    // drive letter leaves drive as it was.
    if (full.size() >= 2 && full[1] == ':') {
      drive = char(std::toupper(static_cast<unsigned char>(full[0])));
      dir = full.substr(2);
    } else {
      dir = full;
    }
    if (dir.empty() || dir[0] != '\\') dir = "\\" + dir;
    if (dir.back() != '\\') dir += '\\';
  }

  std::string Place() const { return std::string(1, drive) + ":" + dir; }

  // Returns false before touching the list when where is no directory, so Fill can try another
  // place. Subdirectories are entered as "[SUB]" and drives as "[-c-]"; EnterDirectoryEntry tells
  // them apart by this form, so both must change together.
  bool ListDirectories(plat::ui::HWND w, const std::string& where) {
    plat::dosfs::DirSearch s;
    plat::dosfs::FindData fd;
    if (!plat::dosfs::IsDirectory(where)) return false;
    ctl::ListReset(w, IDD_DIRS);
    if (s.First(where + "*.*", plat::dosfs::ATTR_DIRECTORY | plat::dosfs::FIND_DIRECTORIES_ONLY, &fd)) {
      do {
        if ((fd.attrib & plat::dosfs::ATTR_DIRECTORY) && fd.name != "." && fd.name != "..")
          ctl::ListAdd(w, IDD_DIRS, "[" + fd.name + "]");
      } while (s.Next(&fd));
    }
    for (char d = 'A'; d <= 'Z'; ++d)
      if (!plat::dosfs::DriveHostDir(d).empty())
        ctl::ListAdd(w, IDD_DIRS, std::string("[-") + char(std::tolower(d)) + "-]");
    return true;
  }

  void Fill(plat::ui::HWND w) {
    std::vector<std::string> pats = SplitPatterns(patterns);
    // A place that cannot be listed is replaced step by step: the root of the same drive, then the
    // current directory of C:, and last the place that listed before, in fallback mode.
    if (!fallback && !ListDirectories(w, Place())) {
      bool ok = false;
      if (dir != "\\") {
        dir = "\\";
        ok = ListDirectories(w, Place());
      }
      if (!ok && plat::dosfs::SetCurrentDrive('C')) {
        SetPlace(plat::dosfs::CurrentDirectory('C'));
        ok = ListDirectories(w, Place());
      }
      if (!ok) {
        fallback = true;
        if (!lastGood.empty()) SetPlace(lastGood);
      }
    }
    if (fallback) {
      pats = {"*.afm"};
      ListDirectories(w, Place());
    }
    // The place is read back after the change, so drive and dir follow what is really current even
    // when ChangeDirectory did not succeed.
    plat::dosfs::SetCurrentDrive(drive);
    plat::dosfs::ChangeDirectory(Place());
    SetPlace(plat::dosfs::CurrentDirectory());
    lastGood = Place();
    shownPath = Place() + (fallback ? std::string("*.afm") : patterns);
    ctl::SetText(w, IDD_PATH, shownPath);

    ctl::ListReset(w, IDD_FILES);
    bool full = false;
    for (const std::string& p : pats) {
      plat::dosfs::DirSearch s;
      plat::dosfs::FindData fd;
      if (!s.First(Place() + p, 0, &fd)) continue;
      do {
        if (fd.attrib & (plat::dosfs::ATTR_DIRECTORY | plat::dosfs::ATTR_VOLUME)) continue;
        // Tested before adding, so exactly 512 matches bring no message; the 513th sets full,
        // which ends the pattern loop as well.
        if (ctl::ListCount(w, IDD_FILES) >= FILE_LIST_CAPACITY) {
          full = true;
          break;
        }
        ctl::ListAdd(w, IDD_FILES, fd.name);
      } while (s.Next(&fd));
      if (full) break;
    }
    if (full) DialogMessage(w, msg::TOO_MANY_FILES);
    ctl::Enable(w, IDD_UP, !(dir.empty() || dir == "\\"));
  }

  void EnterDirectoryEntry(plat::ui::HWND w) {
    int sel = ctl::ListSel(w, IDD_DIRS);
    if (sel < 0) return;
    std::string e = ctl::ListText(w, IDD_DIRS, sel);
    if (e.size() == 5 && e.compare(0, 2, "[-") == 0) {
      char d = char(std::toupper(static_cast<unsigned char>(e[2])));
      char prev = drive;
      // The drive is entered at its own current directory, not at its root. If that is no
      // directory, the previous drive is made current again and the Fill below lists the old
      // place.
      if (plat::dosfs::SetCurrentDrive(d) && plat::dosfs::IsDirectory(plat::dosfs::CurrentDirectory(d))) {
        drive = d;
        SetPlace(plat::dosfs::CurrentDirectory(d));
      } else {
        plat::dosfs::SetCurrentDrive(prev);
      }
    } else if (e.size() > 2 && e.front() == '[' && e.back() == ']') {
      dir += e.substr(1, e.size() - 2) + "\\";
    }
    Fill(w);
  }

  void Up(plat::ui::HWND w) {
    if (dir.size() <= 1) return;
    // The search starts before the trailing '\': in "\FONTS\SUB\" it finds the one at index 6,
    // which leaves "\FONTS\".
    std::size_t cut = dir.find_last_of('\\', dir.size() - 2);
    dir = cut == std::string::npos ? "\\" : dir.substr(0, cut + 1);
    Fill(w);
  }

  // The path field's text: drive and directory before its last '\' or ':',
  // the pattern list after it.
  void TakePathField(plat::ui::HWND w) {
    std::string text = ctl::Text(w, IDD_PATH, 261);
    // Accept calls this and then moves the focus, and losing the focus calls it too; the
    // comparison keeps the second call from filling the lists again.
    if (text == shownPath) return;  // left without a change
    // A directory needs its closing '\': "C:\FONTS\*.pfb" splits into "C:\FONTS\" and "*.pfb", but
    // "C:\FONTS" is taken as pattern "FONTS" in "C:\".
    std::size_t cut = text.find_last_of("\\:");
    std::string where = cut == std::string::npos ? std::string() : text.substr(0, cut + 1);
    std::string pats = cut == std::string::npos ? text : text.substr(cut + 1);
    if (!pats.empty()) patterns = pats;
    if (!where.empty()) {
      std::string full;
      if (plat::dosfs::FullPath(where, &full)) {
        char prev = drive;
        std::string prevDir = dir;
        SetPlace(full);
        // An unknown directory puts the old place back, but a pattern list typed with it stays in
        // force.
        if (!plat::dosfs::IsDirectory(Place())) {
          drive = prev;
          dir = prevDir;
        }
      }
    }
    Fill(w);
  }

  void Accept(plat::ui::HWND w) {
    // The focus decides what accepting means: in the path field it applies the text, on a selected
    // directory it enters it, and otherwise it finishes the dialog.
    int focus = ctl::FocusId(w);
    if (focus == IDD_PATH) {
      TakePathField(w);
      ctl::Focus(w, IDD_FILES);
      return;
    }
    if (focus == IDD_DIRS && ctl::ListSel(w, IDD_DIRS) >= 0) {
      EnterDirectoryEntry(w);
      return;
    }
    if (!openFile) {
      ctl::End(w, 1);
      return;
    }
    // IDD_ACCEPT_OK also leads here, whatever the state of the IDD_ACCEPT button, so that state is
    // checked again.
    if (!ctl::Enabled(w, IDD_ACCEPT)) return;
    std::string name = ctl::Text(w, IDD_NAME, 14);
    std::size_t slash = name.find_last_of('\\');
    std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
    // Looks for a dot after the last '\', so one in a directory name does not count: with
    // "*.pfb;*.pfa", "SUB.X\HELV" becomes "SUB.X\HELV.PFB".
    if (last.find('.') == std::string::npos) name += FirstPatternExtension(patterns);
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    std::string full;
    if (name.empty() || name.find_first_of("*?") != std::string::npos ||
        !plat::dosfs::FullPath(name, &full) || full.back() == '\\') {
      DialogMessage(w, msg::ILLEGAL_FILE_NAME);
      return;
    }
    if (!plat::dosfs::Exists(full) || plat::dosfs::IsDirectory(full)) {
      DialogMessage(w, msg::FILE_NOT_FOUND);
      return;
    }
    // The dialog stays open if this fails, and *pHandle is written only after success, so a
    // cancelled dialog leaves the caller's handle unchanged.
    plat::HFILE h = plat::OpenFile(full.c_str(), of, plat::OF_READ);
    if (h == plat::HFILE_ERROR) {
      DialogMessage(w, msg::FILE_NOT_FOUND);
      return;
    }
    *pHandle = h;
    ctl::End(w, 1);
  }

  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    using ctl::Notify;
    switch (id) {
      case IDD_FILES:
        if (!openFile) break;
        if (n == Notify::SelChange || n == Notify::DblClk) {
          int sel = ctl::ListSel(w, IDD_FILES);
          if (sel >= 0) {
            ctl::SetText(w, IDD_NAME, ctl::ListText(w, IDD_FILES, sel));
            ctl::Enable(w, IDD_ACCEPT, true);
          }
          if (n == Notify::DblClk && sel >= 0) {
            // Accept acts on the focus, so it is put on the file list first to make the double
            // click open the file.
            ctl::Focus(w, IDD_FILES);
            Accept(w);
          }
        }
        break;
      case IDD_DIRS:
        if (n == Notify::DblClk) EnterDirectoryEntry(w);
        break;
      case IDD_NAME:
        if (n == Notify::Change) ctl::Enable(w, IDD_ACCEPT, !ctl::Text(w, IDD_NAME, 14).empty());
        break;
      case IDD_PATH:
        // A name picked earlier belongs to the old path, so editing the path drops it and blocks
        // accepting until a new one is chosen.
        if (n == Notify::Change && openFile) ctl::SetText(w, IDD_NAME, ""), ctl::Enable(w, IDD_ACCEPT, false);
        if (n == Notify::KillFocus) TakePathField(w);
        break;
      case IDD_UP:
        if (n == Notify::Clicked) Up(w);
        break;
      case IDD_ACCEPT:
        if (n == Notify::Clicked && openFile) Accept(w);
        break;
      case IDD_ACCEPT_OK:
        if (n == Notify::Clicked) Accept(w);
        break;
      case IDD_CANCEL:
        if (n == Notify::Clicked) {
          // The file dialog does not go back: after its cancel the current drive and directory
          // stay where the last Fill left them.
          if (!openFile) {
            plat::dosfs::SetCurrentDrive(startDrive);
            plat::dosfs::ChangeDirectory(startDir);
          }
          ctl::End(w, 0);
        }
        break;
      default:
        break;
    }
  }
};

}  // namespace

// Runs of separators give no empty patterns, and a list without any pattern gives "*.*". The
// result therefore has at least one element, which FirstPatternExtension relies on.
std::vector<std::string> SplitPatterns(const std::string& patterns) {
  std::vector<std::string> out;
  std::string cur;
  for (char c : patterns) {
    if (IsPatternSeparator(c)) {
      if (!cur.empty()) out.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) out.push_back(cur);
  if (out.empty()) out.push_back("*.*");
  return out;
}

std::string FirstPatternExtension(const std::string& patterns) {
  std::string first = SplitPatterns(patterns)[0];
  std::size_t dot = first.find('.');
  if (dot == std::string::npos) return "";
  // Stops at a wildcard too: "*.pf?" gives ".pf" and "*.*" gives just ".".
  std::size_t end = first.find_first_of(",; *?", dot);
  return first.substr(dot, end == std::string::npos ? std::string::npos : end - dot);
}

int DlgOpen(plat::ui::HWND owner, plat::OFSTRUCT* of, plat::HFILE* pHandle, std::string* patterns,
            const std::string& buttonText, const std::string& title) {
  FileDialog d;
  d.openFile = true;
  d.of = of;
  d.pHandle = pHandle;
  d.patterns = patterns ? *patterns : std::string("*.*");
  d.buttonText = buttonText;
  d.title = title;
  int r = ctl::RunDialog(DLG_FILEOPEN, owner, d);
  // The caller's patterns change only on success; a null patterns starts the dialog with "*.*".
  if (r == 1 && patterns) *patterns = d.patterns;
  return r == 1 ? 1 : 0;
}

std::string DlgNewDir(plat::ui::HWND owner, const std::string& title, const std::string& patterns) {
  FileDialog d;
  d.openFile = false;
  d.patterns = patterns;
  d.title = title;
  int r = ctl::RunDialog(DLG_NEWDIR, owner, d);
  std::string out;
  if (r == 1) {
    out = d.Place() + d.patterns;
  } else {
    // Covers every result other than 1, not just the Cancel button, which has already restored the
    // place itself. The returned directory then carries no pattern list.
    plat::dosfs::SetCurrentDrive(d.startDrive);
    plat::dosfs::ChangeDirectory(d.startDir);
    out = d.startDir;
  }
  // The cut takes from the end, so a long path loses its pattern list first.
  if (out.size() > 80) out.resize(80);
  return out;
}
