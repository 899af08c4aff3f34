#pragma once
// The converter's settings: its own file kernola.ini (read and rewritten with
// our own line routines, so that the file keeps exactly the lines we put in
// it), the drawing application's ORNAGRAF.INI and the Windows profile
// (through plat::profile), and Adobe Type Manager's ATM.INI.
#include <string>

#include "platform/files/files.h"

// The template a missing kernola.ini is created with (36 bytes).
constexpr char KERNOLA_INI_TEMPLATE[] = "[KernolaConfig]\r\n\r\n[OrnagrafFonts]\r\n";
constexpr char KERNOLA_INI_NAME[] = "kernola.ini";
constexpr char ORNAGRAF_INI_NAME[] = "ORNAGRAF.INI";
constexpr char ATM_INI_NAME[] = "ATM.INI";

struct SettingsState {
  std::string szOrnagrafDir;     // the drawing application's directory, ends in '\'
  std::string szTavixFontsDir;   // its fonts directory, ends in '\'
  std::string szOtlSaveDir;      // destination of type 8
  std::string szPfbSaveDir;      // destination of type 9
  plat::OFSTRUCT ofsConfigFile;  // kernola.ini, kept for reopening
  plat::OFSTRUCT ofsATMConfigFile;
  bool bConfigFound = false;
  bool bATMConfigFound = false;
  std::string szLine;            // the shared value buffer of the Get routines
  long dwFontLinePos = 0;        // where GetConfigFont goes on
  bool bFontLineValid = false;

  void Reset() { *this = SettingsState(); }
};
SettingsState& Settings();

// Locates kernola.ini in the drawing application's directory, creating it
// from the template when missing; message 27 when neither works.
bool FindConfigFile();
// The same for ATM.INI in the Windows directory; a missing one is created empty.
bool FindATMConfigFile();

// Value of a key of [KernolaConfig] (or of [Setup] of ATM.INI, upper-cased);
// nullptr when missing. The text lives in a buffer the next call overwrites.
const char* GetConfigData(const char* key);
const char* GetATMConfigData(const char* key);
// Sets a key of [KernolaConfig] / a line of [OrnagrafFonts] of kernola.ini.
// False (after message 30) when the file was left as it was.
bool SetConfigData(const char* key, const char* value);
bool SetConfigFont(const char* name, const char* value);
// Next line of [OrnagrafFonts] (first != 0 starts at the head); nullptr at its end.
const char* GetConfigFont(int first);

void StringToUpper(char* text, int length);
std::string StringToUpper(std::string text);

// Names taken from font files end up as INI keys and values: characters that
// would change what a line means (=, ;, [, ], line ends, other control
// characters) become '_'.
std::string SafeIniText(const std::string& text);

// Start-up steps 1, 2, 4-6 of the settings (the window parts are the main
// window's): locates the drawing application and its fonts directory, opens
// or creates the settings files and reads the destinations. Returns the
// stored conversion type (0 when missing or outside 0-9).
struct StartupSettings {
  bool bAutoSave = true;
  bool bCompressEnabled = true;
  int nCnvtType = 0;
};
StartupSettings ReadStartupSettings();

// The drawing application's settings file, as a DOS path.
std::string OrnagrafIniPath();
