#include "converter/app/mainwin.h"

#include <cstdio>
#include <cstring>

#include "converter/app/app_state.h"
#include "converter/app/dialogs.h"
#include "converter/app/driver.h"
#include "converter/app/environment.h"
#include "converter/app/settings.h"
#include "converter/core/convert_state.h"
#include "converter/core/report.h"
#include "converter/resources/templates.h"
#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

AppState& App() {
  static AppState state;
  return state;
}

namespace {

SingleInstanceLock& Lock() {
  static SingleInstanceLock lock;
  return lock;
}

// The output of the shown font as an export batch keeps it: destination
// directory and file name up to its dot (the .PFB, .AFM and .PFM of one
// font share it), upper case.
std::string OutputKey(plat::ui::HWND w) {
  std::string dir = StringToUpper(ctl::Text(w, IDC_DESTDIR, 81));
  if (!dir.empty() && dir.back() != '\\') dir += '\\';
  std::string file = StringToUpper(ctl::Text(w, IDC_FILENAME, 81));
  return dir + file.substr(0, file.find('.'));
}

// Before each font of an export batch: a file name this batch has written
// already is said and replaced by the next free one, made as the batch makes
// its names (up to 7 characters and the style letter), a number taking the
// place of the last characters before the letter.
void AvoidOwnOutput(plat::ui::HWND w) {
  AppState& app = App();
  if (!app.batchOutputs.count(OutputKey(w))) return;
  const std::string file = ctl::Text(w, IDC_FILENAME, 81);
  const std::size_t dot = file.find('.');
  const std::string stem = file.substr(0, dot), ext = dot == std::string::npos ? "" : file.substr(dot);
  const std::string base = stem.empty() ? stem : stem.substr(0, stem.size() - 1);
  const std::string letter = stem.empty() ? "N" : stem.substr(stem.size() - 1);
  for (int k = 1; k < 10000000; ++k) {
    const std::string digits = std::to_string(k);
    const std::string name = base.substr(0, 7 - digits.size()) + digits + letter + ext;
    ctl::SetText(w, IDC_FILENAME, name);
    if (!app.batchOutputs.count(OutputKey(w))) break;
  }
  SetProblemArg(file.c_str());
  ShowInBatch(msg::ALREADY_WRITTEN);
}

// Selects listed font i in a batch and shows its data; a font whose data
// cannot be shown counts as failed, and ends the batch (false).
bool SelectInBatch(plat::ui::HWND w, int i) {
  ConvertState& cs = Conv();
  ctl::ListSetSel(w, IDC_FONTLIST, i);
  cs.iFontSelected = i;
  if (!DisplayFontData(w)) {
    App().nConvertsFailed++;
    return false;
  }
  cs.nState = true;
  return true;
}

// Converts the shown font in a batch; for an export, never over a file the
// batch wrote itself.
bool ConvertInBatch(plat::ui::HWND w, int i) {
  AppState& app = App();
  const bool exporting = Conv().nCnvtType >= CNVT_QGL_TO_OTL;
  if (!VerifyEntries(w)) {
    WeHaveProblem(msg::ENTRY_INVALID);
    return false;
  }
  if (exporting) AvoidOwnOutput(w);
  const std::string key = OutputKey(w);
  if (!Convert(w, i)) return false;
  if (exporting) app.batchOutputs.insert(key);
  return true;
}

// A batch that ended at entry i of its n listed fonts: the fonts after
// the one it stopped at were not converted either (one whose selection
// failed is counted already), and the batch is marked as stopped.
void StopCount(int i, int n) {
  AppState& app = App();
  if (i >= n) return;
  app.bBatchStopped = true;
  const bool selectionFailed = Report().bDiskNotFull;
  const int untried = n - i - (selectionFailed ? 1 : 0);
  app.nBatchUntried += untried;
  app.nConvertsFailed += untried;
}

}  // namespace

MainWindow::MainWindow() = default;
MainWindow::~MainWindow() { Destroy(); }

bool MainWindow::Create(const std::string& hostRoot) {
  if (!Lock().Acquire(hostRoot)) {
    plat::ui::MessageBox(nullptr, LoadConverterString(msg::ALREADY_RUNNING), "", plat::ui::MB_OK);
    return false;
  }
  // No other copy runs: what a killed run left half-written can go.
  RemoveLeftovers(hostRoot);
  quit_ = false;
  window_ = ctl::CreateModeless(DLG_MAIN, &ConverterMenu(), *this);
  if (!window_) {
    Lock().Release();
    return false;
  }
  hwnd_ = window_->hwnd();
  return true;
}

void MainWindow::Destroy() {
  if (!window_) return;
  if (Conv().nState) {
    InitMainState(hwnd_);
    Conv().iFontSelected = -1;
  }
  if (Report().hMainWnd == hwnd_) Report().hMainWnd = nullptr;
  if (Report().hMsgWind == hwnd_) Report().hMsgWind = nullptr;
  App().hMain = nullptr;
  window_.reset();
  hwnd_ = nullptr;
  quit_ = true;
  Lock().Release();
}

void MainWindow::OnInit(plat::ui::HWND w) {
  hwnd_ = w;
  App().hMain = w;
  Report().hMainWnd = w;
  Report().hMsgWind = w;
  Report().nMsgCtl = IDC_STATUS;
  WBInit(w);
}

void WBInit(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  ctl::ListReset(w, IDC_TYPELIST);
  for (int id = msg::FIRST_TYPE_NAME; id <= msg::LAST_TYPE_NAME; ++id)
    if (id != msg::NIMBUSQ_TYPE_NAME) ctl::ListAdd(w, IDC_TYPELIST, LoadConverterString(id));
  ctl::ListSetSel(w, IDC_TYPELIST, 0);
  InitMainState(w);

  StartupSettings s = ReadStartupSettings();
  App().bAutoSave = s.bAutoSave;
  Report().bCompressEnabled = s.bCompressEnabled;
  int type = App().nStartType >= 0 ? App().nStartType : s.nCnvtType;
  ctl::SetText(w, IDC_DESTDIR, type == CNVT_QGL_TO_TYPE1 ? Settings().szPfbSaveDir : Settings().szOtlSaveDir);
  // No type has been left yet: the destination field only shows the stored
  // directory, so nothing is read back into the settings at start.
  cs.nPrevCnvtType = -1;
  NextFontType(w, &type, 1);
  ctl::Focus(w, IDC_FONTLIST);
}

void MainWindow::SelectFont(plat::ui::HWND w, int index) {
  ConvertState& cs = Conv();
  cs.iFontSelected = index;
  cs.bUserHasSetKernPercentage = false;
  if (index < 0 || index >= cs.nNumAvailFonts) {
    InitMainState(w);
    return;
  }
  if (DisplayFontData(w)) cs.nState = true;
}

void MainWindow::OnCommand(plat::ui::HWND w, int id, ctl::Notify n) {
  ConvertState& cs = Conv();
  AppState& app = App();
  using ctl::Notify;
  switch (id) {
    case IDC_TYPELIST:
      if (n == Notify::SelChange) {
        if (cs.nState) InitMainState(w);
        int position = ctl::ListSel(w, IDC_TYPELIST);
        NextFontType(w, &position, 0);
        cs.bUserHasSetKernPercentage = false;
      }
      break;
    case IDC_FONTLIST:
      if (n == Notify::SelChange) {
        SelectFont(w, ctl::ListSel(w, IDC_FONTLIST));
      } else if (n == Notify::DblClk) {
        int sel = ctl::ListSel(w, IDC_FONTLIST);
        if (!cs.nState || cs.iFontSelected != sel) SelectFont(w, sel);
        ConvertCommand(w);
      }
      break;
    case IDC_CONVERT:
      if (n == Notify::Clicked) ConvertCommand(w);
      break;
    case IDC_QUIT:
      if (n == Notify::Clicked) quit_ = true;
      break;
    case IDC_NEWDIR:
      if (n == Notify::Clicked) {
        DlgNewDir(w, LoadConverterString(msg::SELECT_NEW_DIRECTORY), Format(cs.nCnvtType).szPattern);
        // The new directory is listed from its first page: a page count left
        // from the old directory would continue the old search.
        cs.nNumFonts = 0;
        FillFontListBox(w, 0);
        ctl::Focus(w, IDC_FONTLIST);
        cs.iFontSelected = -1;
      }
      break;
    case IDC_MOREFILES:
      if (n == Notify::Clicked) FillFontListBox(w, 0);
      break;
    case IDM_FONTINFO:
      FontFileInfo(w);
      break;
    case IDM_AUTOINSTALL:
      app.bAutoSave = !app.bAutoSave;
      UseOrnagrafDir(w, app.bAutoSave);
      ctl::MenuCheck(w, IDM_AUTOINSTALL, app.bAutoSave);
      break;
    case IDM_COMPRESS:
      Report().bCompressEnabled = !Report().bCompressEnabled;
      ctl::MenuCheck(w, IDM_COMPRESS, Report().bCompressEnabled);
      break;
    case IDM_REINSTALL:
      ReinstallFonts();
      break;
    case IDM_CONVERTALL:
      if (cs.nCnvtType == CNVT_QGL_TO_TYPE1)
        ConvertAllType1(w);
      else
        ConvertAll(w);
      break;
    case IDM_SETKERN:
      ApplyKernDefaults(w);
      RunPreferences(w);
      break;
    case IDM_ABOUT:
      RunAbout(w);
      break;
    case IDM_HELP:
      Help(w);
      break;
    default:
      break;
  }
}

void MainWindow::ConvertCommand(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  AppState& app = App();
  if (!cs.nState) {
    if (cs.iFontSelected < 0) {
      WeHaveProblem(msg::SELECT_A_FONT);
    } else {
      SetProblemArg(msg::PROBLEM_NO_FONT_DATA);
      WeHaveProblem(msg::PROBLEM_NO_FONT_DATA);
    }
    app.nConvertsFailed++;
    return;
  }
  int t = cs.nCnvtType;
  if (t >= CNVT_QGL_TO_OTL && TypeAvailable(t)) {
    // The QGL file is opened once for the dialog's list of blocks and the
    // chosen block's position; only when it cannot be opened does the
    // dialog try (and say so) itself.
    plat::OFSTRUCT of = cs.oRead;
    plat::HFILE h = plat::OpenFile(of.szPathName, &of, plat::OF_READ | plat::OF_REOPEN);
    RunSelectFont(w, cs.oRead.szPathName, h);
    if (!app.bCancelPressed) {
      if (!app.bDontMakeAutoFileName) ctl::SetText(w, IDC_FILENAME, app.szNewFontTypeName);
      if (h == plat::HFILE_ERROR) {
        of = cs.oRead;
        h = plat::OpenFile(of.szPathName, &of, plat::OF_READ | plat::OF_REOPEN);
      }
      if (h != plat::HFILE_ERROR) Hooks().RedoFileParams(app.nFontNumInFile, cs.iFontSelected, h);
      app.bDontMakeAutoFileName = true;
      DisplayFontData(w);
      app.bDontMakeAutoFileName = false;
    }
    if (h != plat::HFILE_ERROR) plat::FileClose(h);
  }
  bool ok = false;
  if (VerifyEntries(w)) {
    if (!app.bCancelPressed) ok = Convert(w, cs.iFontSelected) != 0;
  } else {
    WeHaveProblem(msg::ENTRY_INVALID);
  }
  if (ok)
    app.nConvertsDone++;
  else
    app.nConvertsFailed++;
  app.bCancelPressed = false;
  InitMainState(w);
}

void MainWindow::ConvertAll(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  ReportState& rs = Report();
  AppState& app = App();
  rs.fConvertAll = true;
  int answer = AskUser(msg::CONVERT_ALL_WARNING, msg::PROGRAM_NAME, plat::ui::MB_OKCANCEL);
  app.bBatchStopped = false;
  if (answer == plat::ui::IDOK) {
    int n = cs.nNumAvailFonts;
    int i = 0;
    for (; i < n && rs.bDiskNotFull; ++i) {
      if (!SelectInBatch(w, i)) break;
      if (ConvertInBatch(w, i))
        app.nConvertsDone++;
      else
        app.nConvertsFailed++;
    }
    StopCount(i, n);
  }
  app.batchOutputs.clear();
  InitMainState(w);
  rs.bDiskNotFull = true;
  rs.fConvertAll = false;
}

void MainWindow::ConvertAllType1(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  ReportState& rs = Report();
  AppState& app = App();
  int answer = AskUser(msg::CONVERT_ALL_WARNING, msg::PROGRAM_NAME, plat::ui::MB_OKCANCEL);
  if (answer != plat::ui::IDOK) return;
  app.pNewFontName1.assign(BATCH_NAME_ENTRIES, std::string());
  app.pNewFontName2.assign(BATCH_NAME_ENTRIES, std::string());
  app.bHaveNameTables = true;
  RunCheckFontName(w);
  rs.fConvertAll = true;
  app.bBatchStopped = false;
  int n = cs.nNumAvailFonts;
  int i = 0;
  for (; i < n && rs.bDiskNotFull; ++i) {
    if (!SelectInBatch(w, i)) break;
    plat::OFSTRUCT of = cs.oRead;
    plat::HFILE h = plat::OpenFile(of.szPathName, &of, plat::OF_READ | plat::OF_REOPEN);
    if (h == plat::HFILE_ERROR) {
      app.nConvertsFailed++;  // none of its fonts converted
      continue;
    }
    const std::vector<QGLHEADER> blocks = BlockHeaders(h);
    for (int k = 0; k < int(blocks.size()) && rs.bDiskNotFull; ++k) {
      app.nFontNumInFile = k;
      std::string field = ctl::Text(w, IDC_FILENAME, 81);
      std::string name = BatchOutputName(field, blocks[k].u16(QGLHEADER::kStyle), k == 0);
      if (!app.bDontMakeAutoFileName) ctl::SetText(w, IDC_FILENAME, name);
      Hooks().RedoFileParams(k, i, h);
      if (ConvertInBatch(w, i))
        app.nConvertsDone++;
      else
        app.nConvertsFailed++;
    }
    plat::FileClose(h);
  }
  StopCount(i, n);
  app.batchOutputs.clear();
  app.pNewFontName1.clear();
  app.pNewFontName2.clear();
  app.bHaveNameTables = false;
  InitMainState(w);
  rs.fConvertAll = false;
  rs.bDiskNotFull = true;
}

void MainWindow::FontFileInfo(plat::ui::HWND w) {
  plat::OFSTRUCT of;
  if (const char* dir = GetConfigData("QglInfoDir")) {
    std::strncpy(of.szPathName, dir, sizeof of.szPathName - 1);
  }
  plat::HFILE h = 0;
  std::string patterns = "*.QGL";
  if (!DlgOpen(w, &of, &h, &patterns, LoadConverterString(msg::OPEN_BUTTON),
               LoadConverterString(msg::SELECT_FONT_FILE)))
    return;
  plat::FileClose(h);
  std::string path = of.szPathName;
  std::string upper = StringToUpper(path);
  if (upper.size() < 4 || upper.compare(upper.size() - 4, 4, ".QGL") != 0) {
    WeHaveProblem(msg::FONT_INFO_ONLY_QGL);
    return;
  }
  InitFontPropDlg(w);
  RunFontPropDlg(path);
  SetConfigData("QglInfoDir", DirectoryOf(path).c_str());
}

std::string HelpFilePath() {
  std::string applic;
  plat::profile::GetPrivateProfileString("OrnagrafConfig", "Applic", "?", &applic, 128,
                                         OrnagrafIniPath().c_str());
  if (applic.empty() || applic.back() != '\\') applic += '\\';
  return applic + "kernola.hlp";
}

void MainWindow::Help(plat::ui::HWND w) {
  App().szHelpRequested = HelpFilePath();
  plat::ui::WinHelp(w, App().szHelpRequested, plat::ui::HELP_CONTENTS, 0);
}

void ReinstallFonts() {
  SettingsState& st = Settings();
  // GetConfigFont only moves forward and stops 10000 bytes into the file,
  // so this loop ends; the bound is a second guard.
  int guard = 0;
  for (const char* p = GetConfigFont(1); p && guard < 100000; p = GetConfigFont(0), ++guard) {
    std::string line = p;
    if (line.empty() || static_cast<unsigned char>(line[0]) < 0x20) continue;
    std::size_t cut = line.find_first_of("= ");
    std::string name = line.substr(0, cut);
    std::string value;
    if (cut != std::string::npos) {
      std::size_t v = line.find_first_not_of("= \t", cut);
      if (v != std::string::npos) value = line.substr(v);
    }
    char file[80] = {};
    int styleCodes = 0;
    if (std::sscanf(value.c_str(), "%d %79s", &styleCodes, file) != 2) file[0] = '\0';
    std::string path = st.szTavixFontsDir + file;
    if (!file[0] || std::strpbrk(file, "\\/:") || !plat::dosfs::Exists(path) ||
        plat::dosfs::IsDirectory(path)) {
      SetProblemArg(name.c_str());
      WeHaveProblem(msg::FONT_NOT_FOUND);
      continue;
    }
    plat::profile::WritePrivateProfileString("OrnagrafFonts", SafeIniText(name).c_str(),
                                             SafeIniText(value).c_str(), OrnagrafIniPath().c_str());
  }
}
