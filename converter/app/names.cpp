// The name rules: the check of the main window's names before a conversion,
// and the name-collision check of the Type 1 batch with dialog 9.
#include <cctype>

#include "converter/app/app_state.h"
#include "converter/app/dialogs.h"
#include "converter/app/driver.h"
#include "converter/app/settings.h"
#include "converter/app/winctl.h"
#include "converter/core/convert_state.h"
#include "converter/core/report.h"
#include "converter/resources/templates.h"

namespace {

enum : int { IDN_FIRST = 28, IDN_SECOND = 35 };

std::string Upper(std::string s) { return StringToUpper(std::move(s)); }

std::string ListedFile(int i) {
  const char* f = Conv().szFontFiles[i];
  return std::string(f, strnlen(f, FONTFILE_LEN));
}

bool Same7(const std::string& a, const std::string& b) { return a.substr(0, 7) == b.substr(0, 7); }

// A box of the name-collision check: titled with the program name, no focus.
void NameBox(int id) {
  plat::ui::MessageBox(App().hMain, LoadConverterString(id), LoadConverterString(msg::PROGRAM_NAME),
                       plat::ui::MB_OK | plat::ui::MB_NOFOCUS);
}

class ChangeNameDialog : public ctl::Handler {
 public:
  void OnInit(plat::ui::HWND w) override {
    AppState& app = App();
    if (!app.bNoPfbSuffix) {
      for (std::string* s : {&app.pNewFontName1[app.nFirstFile], &app.pNewFontName2[app.nSecondFile]}) {
        std::size_t dot = s->find_last_of('.');
        if (dot != std::string::npos) *s = s->substr(0, dot + 1) + "PFB";
      }
    }
    app.bNoPfbSuffix = false;
    ctl::SetText(w, IDN_FIRST, app.pNewFontName1[app.nFirstFile]);
    ctl::SetText(w, IDN_SECOND, app.pNewFontName2[app.nSecondFile]);
  }
  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    if (id == plat::ui::IDOK && n == ctl::Notify::Clicked) {
      first = ctl::Text(w, IDN_FIRST, 81);
      second = ctl::Text(w, IDN_SECOND, 81);
      ctl::End(w, 1);
    }
    // The dialog has no cancel button; the system's close (Escape) leaves
    // the pair as it is.
    if (id == plat::ui::IDCANCEL) ctl::End(w, 0);
  }
  std::string first, second;
};

std::string ToQglName(const std::string& s) {
  std::size_t dot = s.find_last_of('.');
  std::string base = dot == std::string::npos ? s : s.substr(0, dot);
  if (base.size() > 8) base.resize(8);
  return base + ".QGL";
}

}  // namespace

int VerifyEntries(plat::ui::HWND w) {
  std::string text = Upper(ctl::Text(w, IDC_FILENAME, 81));
  SetProblemArg(text.c_str());
  if (Conv().nCnvtType < CNVT_QGL_TO_OTL && text.find(".QGL") == std::string::npos) {
    WeHaveProblem(msg::NEEDS_QGL_EXTENSION);
    SetProblemArg(text.c_str());
    return 0;
  }
  // The file is written in the destination directory under this name, and
  // the settings record it: a path, or a character that would read
  // otherwise in an INI line, would make the two disagree.
  if (!IsPlainFileName(text)) {
    WeHaveProblem(msg::ILLEGAL_FILE_NAME);
    SetProblemArg(text.c_str());
    return 0;
  }
  text = Upper(ctl::Text(w, IDC_NAME, 81));
  SetProblemArg(text.c_str());
  if (text.find(' ') != std::string::npos) {
    WeHaveProblem(msg::NAME_HAS_SPACES);
    SetProblemArg(text.c_str());
    return 0;
  }
  if (text.empty()) {
    WeHaveProblem(msg::NAME_MISSING);
    SetProblemArg(text.c_str());
    return 0;
  }
  return 1;
}

void RunChangeFontName(plat::ui::HWND owner) {
  AppState& app = App();
  ChangeNameDialog d;
  int r = ctl::RunDialog(DLG_CHANGENAME, owner, d);
  if (r != 1) {
    // Closed without OK (no one to answer it): the pair keeps its names.
    return;
  }
  const std::string& a = d.first;
  const std::string& b = d.second;
  if (Upper(a).find(".PFB") == std::string::npos || Upper(b).find(".PFB") == std::string::npos) {
    app.pNewFontName1[app.nFirstFile] = a;
    app.pNewFontName2[app.nSecondFile] = b;
    app.nSecondFile--;
    NameBox(msg::NEEDS_PFB_EXTENSION);
    app.bNoPfbSuffix = true;
    return;
  }
  app.pNewFontName1[app.nFirstFile] = ToQglName(a);
  app.pNewFontName2[app.nSecondFile] = ToQglName(b);
  const std::string& n1 = app.pNewFontName1[app.nFirstFile];
  const std::string& n2 = app.pNewFontName2[app.nSecondFile];
  for (int k = 0; k < Conv().nNumAvailFonts; ++k) {
    if (k == app.nFirstFile || k == app.nSecondFile) continue;
    if (Same7(n1, ListedFile(k))) {
      app.nSecondFile--;
      NameBox(msg::FIRST_NAME_USED);
      return;
    }
    if (Same7(n2, ListedFile(k))) {
      app.nSecondFile--;
      NameBox(msg::SECOND_NAME_USED);
      return;
    }
  }
}

void RunCheckFontName(plat::ui::HWND w) {
  AppState& app = App();
  ConvertState& cs = Conv();
  int n = cs.nNumAvailFonts;
  for (int i = 0; i < n && i < BATCH_NAME_ENTRIES; ++i) {
    app.pNewFontName1[i] = ListedFile(i);
    app.pNewFontName2[i] = ListedFile(i);
  }
  // A pair is shown again while its names are refused; a dialog that cannot
  // be answered (closed without OK) moves on, so the check always ends.
  for (int i = 0; i + 1 < n; ++i) {
    for (int j = i + 1; j < n; ++j) {
      if (!Same7(ListedFile(i), ListedFile(j))) continue;
      app.nFirstFile = i;
      app.nSecondFile = j;
      int guard = 0;
      do {
        app.nSecondFile = j;
        RunChangeFontName(w);
      } while (app.nSecondFile < j && ++guard < 100);
      j = app.nSecondFile < j ? j : app.nSecondFile;
    }
  }
}

std::string BatchOutputName(const std::string& field, std::uint16_t style, bool first) {
  std::string s = field.substr(0, 8);
  std::size_t d = field.substr(0, 9).find('.');
  int dp = d == std::string::npos ? 9 : int(d);
  int q = first ? std::min(dp, 7) : std::min(dp, 8) - 1;
  if (q < 0) q = 0;
  if (q > int(s.size())) q = int(s.size());
  s = s.substr(0, std::size_t(q)) + StyleLetter(style);
  return s + ".pfb";
}
