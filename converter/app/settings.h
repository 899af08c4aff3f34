#pragma once
// The converter's settings: its own file kernola.ini (read and rewritten with
// our own line routines, so that the file keeps exactly the lines we put in
// it), the drawing application's ORNAGRAF.INI and the Windows profile
// (through plat::profile), and Adobe Type Manager's ATM.INI.
#include <sys/stat.h>

#include <ctime>
#include <map>
#include <string>

#include "platform/files/files.h"

// A settings file as last read, with the host's word on it at the time: it
// is read again only when that word changes.
struct KeptSettingsFile {
  struct stat st = {};
  struct timespec readStart = {};
  std::string bytes;
  bool ownWrite = false;  // bytes this process wrote, not read back
};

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
  std::string szLine;      // the shared value buffer of the Get routines
  long dwFontLinePos = 0;  // where GetConfigFont goes on
  bool bFontLineValid = false;
  bool bReadFailureShown = false;  // message 30 shown for a read; again after a good one
  // Keys whose value the command line gave for the whole run.
  std::map<std::string, std::string> pinned;
  // kernola.ini and ATM.INI as last read, by host path.
  std::map<std::string, KeptSettingsFile> kept;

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
// False (after message 30) when the file was left as it was. The file is read
// whole and rewritten whole, whatever its size.
bool SetConfigData(const char* key, const char* value);
bool SetConfigFont(const char* name, const char* value);
// Sets a key and holds it for the rest of the run: GetConfigData gives this
// value and SetConfigData leaves it (an option given on the command line).
// False when it could not be stored in the file (it holds for the run all
// the same).
bool PinConfigData(const char* key, const char* value);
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

// A destination directory read from the settings: one without a drive
// letter is taken on drive C:, so that it never means a host directory.
std::string DestinationDir(const std::string& dir);

// The drawing application's settings file, as a DOS path.
std::string OrnagrafIniPath();
