#pragma once
// The main window's state and control ids, shared by the driver, the main
// window's commands and the dialogs. One running copy, one conversion at a
// time: this is process-wide, and Reset() gives tests a clean start.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/ui.h"

// Controls of the main window (dialog 1).
enum : int {
  IDC_CONVERT = 1,
  IDC_QUIT = 2,
  IDC_SRCDIR = 10,
  IDC_DESTDIR = 11,
  IDC_STATUS = 12,
  IDC_FONTLIST = 15,
  IDC_NEWDIR = 17,
  IDC_TYPELIST = 22,
  IDC_NAMELABEL = 26,
  IDC_NAME = 27,
  IDC_FILENAME = 28,
  IDC_NORMAL = 31,
  IDC_BOLD = 32,
  IDC_ITALIC = 33,
  IDC_BOLDITALIC = 34,
  IDC_MOREFILES = 80,
};

// Menu commands.
enum : int {
  IDM_FONTINFO = 100,
  IDM_AUTOINSTALL = 101,
  IDM_ABOUT = 102,
  IDM_COMPRESS = 103,
  IDM_REINSTALL = 104,
  IDM_CONVERTALL = 105,
  IDM_HELP = 200,
  IDM_SETKERN = 201,
};

constexpr int BATCH_NAME_ENTRIES = 33;
constexpr int BATCH_NAME_LEN = 14;

struct AppState {
  plat::ui::HWND hMain = nullptr;
  bool bAutoSave = true;               // "AutoInstall"
  bool bDontMakeAutoFileName = false;  // keep the file-name field while redisplaying
  bool bCancelPressed = false;         // the font selection dialog was cancelled
  // A front end that names the type to work in: the window starts in it
  // instead of the stored type (and stores it, as choosing it would), so
  // the stored type's directory is not listed first. -1: the stored type.
  int nStartType = -1;

  // The destination as GetDataFromControls read it.
  std::string szDestDir;
  std::string szDestFile;

  // Font selection of a QGL file (dialog 8) and the type 9 batch.
  int nFontNumInFile = 0;
  std::string szNewFontTypeName;

  // The name-collision check of the type 9 batch (dialog 9).
  bool bHaveNameTables = false;
  std::vector<std::string> pNewFontName1;
  std::vector<std::string> pNewFontName2;
  int nFirstFile = 0;
  int nSecondFile = 0;
  bool bNoPfbSuffix = false;
  // What an export batch has written so far: destination directory and
  // file name without extension, upper case. A batch never writes over its
  // own output.
  std::set<std::string> batchOutputs;

  // The directory the pages of the font list come from ("More Files" goes
  // on there).
  std::string szListedDir;

  // What the commands did, for a front end that reports to its user.
  int nConvertsDone = 0;    // conversions that completed
  int nConvertsFailed = 0;  // conversions started or asked for that did not
  // The last batch stopped before the end of its list (a font could not be
  // selected, or the disk is full); its fonts not reached count as failed.
  bool bBatchStopped = false;
  int nBatchUntried = 0;        // fonts of its list it did not come to
  std::string szLastSaved;      // full path of the last font saved
  std::string szHelpRequested;  // the help file the help command asked for
  // Companion files (font file, the file it lacked) conversions went without.
  std::vector<std::pair<std::string, std::string>> szMissingCompanions;
  // The companion files (AFM, PFA, ...) conversions opened, as full DOS
  // paths, for a front end that names the files it used.
  std::vector<std::string> szCompanionsUsed;

  void Reset() { *this = AppState(); }
};
AppState& App();
