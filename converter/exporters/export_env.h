#pragma once
// What the exporters take from the application: the destination fields of
// the main window, the drawing application's directory, ATM's directories
// and the maker's copyright notice. The application installs its own
// accessors (SetExportEnv); without them the exporters read the same things
// where the application keeps them: controls 11 and 28 of the main window
// (Report().hMainWnd), "Dir" of [Ornagraf] in WIN.INI, [Setup] of ATM.INI in
// the Windows directory, and "CopyrightNotice" of [KernolaConfig] in
// kernola.ini.
#include <string>

// The notice written as header line 7 of a .PFB and as the AFM "Notice"
// when kernola.ini sets none.
constexpr char EXPORT_DEFAULT_NOTICE[] = "Copyright (c) Tavix. All rights reserved.";
// The kernola.ini key ([KernolaConfig]) that replaces it.
constexpr char EXPORT_NOTICE_KEY[] = "CopyrightNotice";

struct ExportEnv {
  std::string (*DestDir)() = nullptr;                   // destination-directory field
  std::string (*DestFile)() = nullptr;                  // file-name field
  std::string (*OrnagrafDir)() = nullptr;               // ends in '\'
  std::string (*ATMConfig)(const char* key) = nullptr;  // upper case, "" when missing
  std::string (*CopyrightNotice)() = nullptr;
};
void SetExportEnv(const ExportEnv& env);

// The values, through the installed accessors or the defaults above.
std::string ExportDestDir();
std::string ExportDestFile();
std::string ExportOrnagrafDir();
std::string ExportATMConfig(const char* key);
// One line of text: control characters become blanks, at most 200 characters.
std::string ExportCopyrightNotice();
