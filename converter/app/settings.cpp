#include "converter/app/settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "converter/core/report.h"
#include "platform/profile/profile.h"

SettingsState& Settings() {
  static SettingsState state;
  return state;
}

namespace {

constexpr char kConfigSection[] = "[KernolaConfig]";
constexpr char kFontsSection[] = "[OrnagrafFonts]";
constexpr char kATMSection[] = "[Setup]";
constexpr std::size_t kMaxLine = 255;      // characters of one line read
constexpr std::size_t kMaxFontLine = 79;   // in the installed-fonts section
constexpr std::size_t kMaxMove = 10000;    // bytes a rewrite may move

bool StartsWith(const std::string& s, const char* prefix) {
  return s.compare(0, std::strlen(prefix), prefix) == 0;
}

// The whole file behind an open handle; false when it cannot be read.
bool ReadAll(plat::HFILE h, std::string* out) {
  long len = plat::FileLength(h);
  if (len < 0 || plat::FileSeek(h, 0, 0) != 0) return false;
  out->assign(std::size_t(len), '\0');
  long got = len ? plat::FileRead(h, out->data(), len) : 0;
  if (got < 0) return false;
  out->resize(std::size_t(got));
  return true;
}

bool ReadFile(const plat::OFSTRUCT& of, std::string* out) {
  plat::OFSTRUCT o = of;
  plat::HFILE h = plat::OpenFile(o.szPathName, &o, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return false;
  bool ok = ReadAll(h, out);
  plat::FileClose(h);
  return ok;
}

// One line as fgets reads it: up to maxChars characters, through the line
// feed when it comes first. A longer line goes on as the next line.
bool ReadLine(const std::string& s, std::size_t* pos, std::size_t maxChars, std::string* line) {
  if (*pos >= s.size()) return false;
  std::size_t end = *pos;
  while (end < s.size() && end - *pos < maxChars) {
    if (s[end++] == '\n') break;
  }
  line->assign(s, *pos, end - *pos);
  *pos = end;
  return true;
}

void DropLineEnd(std::string* s) {
  while (!s->empty() && (s->back() == '\r' || s->back() == '\n')) s->pop_back();
}

bool EndsSection(const std::string& line) {
  return line.empty() || line[0] == '[' || line[0] == '\r' || line[0] == '\n';
}

// Finds the line that starts the section; *pos is then just behind it.
bool FindSection(const std::string& s, const char* section, std::size_t* pos, std::string* head) {
  *pos = 0;
  std::string line;
  while (ReadLine(s, pos, kMaxLine, &line)) {
    if (StartsWith(line, section)) {
      if (head) *head = line;
      return true;
    }
  }
  return false;
}

// The value of a key inside a section, or nullptr.
const char* FindValue(const std::string& s, const char* section, const char* key) {
  std::size_t pos;
  if (!FindSection(s, section, &pos, nullptr)) return nullptr;
  std::string line;
  while (ReadLine(s, &pos, kMaxLine, &line)) {
    if (StartsWith(line, key)) {
      std::size_t eq = line.find('=');
      if (eq == std::string::npos) return nullptr;
      std::size_t v = eq + 1;
      while (v < line.size() && (line[v] == '\t' || line[v] == ' ' || line[v] == '=')) ++v;
      std::string& out = Settings().szLine;
      out.assign(line, v, std::string::npos);
      DropLineEnd(&out);
      return out.c_str();
    }
    if (EndsSection(line)) return nullptr;
  }
  return nullptr;
}

bool WriteFrom(plat::HFILE h, long at, const std::string& bytes) {
  if (plat::FileSeek(h, at, 0) != at) return false;
  long n = long(bytes.size());
  if (n && plat::FileWrite(h, bytes.data(), n) != n) return false;
  return plat::FileTruncate(h, at + n);
}

// Replaces or inserts the line name=value in a section of kernola.ini.
bool SetLine(const char* section, const char* name, const char* value) {
  SettingsState& st = Settings();
  plat::OFSTRUCT o = st.ofsConfigFile;
  plat::HFILE h = st.bConfigFound ? plat::OpenFile(o.szPathName, &o, plat::OF_READWRITE)
                                  : plat::HFILE_ERROR;
  std::string s;
  if (h == plat::HFILE_ERROR || !ReadAll(h, &s)) {
    if (h != plat::HFILE_ERROR) plat::FileClose(h);
    WeHaveProblem(30);
    return false;
  }
  const std::string newLine = std::string(name) + "=" + value + "\r\n";

  std::size_t pos;
  std::size_t start;        // where the new line goes
  std::size_t end;          // the bytes from here on follow it
  std::string lead;         // a line end the file still lacks
  if (!FindSection(s, section, &pos, nullptr)) {
    // A file without the section (damaged or edited by hand): the section
    // is added at the end rather than the setting being dropped.
    start = end = s.size();
    if (!s.empty() && s.back() != '\n') lead = "\r\n";
    lead += std::string(section) + "\r\n";
  } else {
    if (pos == s.size() && (s.empty() || s.back() != '\n')) lead = "\r\n";
    std::string line;
    std::size_t nameLen = std::strlen(name);
    start = end = s.size();
    std::size_t lineStart = pos;
    bool found = false;
    while (ReadLine(s, &pos, kMaxLine, &line)) {
      if (line.compare(0, nameLen, name) == 0 && line.size() > nameLen &&
          (line[nameLen] == '=' || line[nameLen] == ' ')) {
        // The whole physical line is replaced, however long it is.
        std::size_t lf = s.find('\n', lineStart);
        start = lineStart;
        end = lf == std::string::npos ? s.size() : lf + 1;
        found = true;
        break;
      }
      if (EndsSection(line)) {
        start = end = lineStart;
        found = true;
        break;
      }
      lineStart = pos;
    }
    if (!found && lead.empty() && !s.empty() && s.back() != '\n') lead = "\r\n";
  }
  if (s.size() - end > kMaxMove) {
    plat::FileClose(h);
    WeHaveProblem(30);
    return false;
  }
  std::string tail = lead + newLine + s.substr(end);
  if (s.compare(start, std::string::npos, tail) == 0) {
    // The line already says this: nothing to write.
    plat::FileClose(h);
    return true;
  }
  if (!WriteFrom(h, long(start), tail)) {
    // Put the old contents back so that no other line is lost.
    WriteFrom(h, long(start), s.substr(start));
    plat::FileClose(h);
    WeHaveProblem(30);
    return false;
  }
  plat::FileClose(h);
  return true;
}

bool FindOrCreate(const std::string& path, plat::OFSTRUCT* of, const char* contents) {
  if (plat::OpenFile(path.c_str(), of, plat::OF_EXIST) != plat::HFILE_ERROR) return true;
  plat::HFILE h = plat::OpenFile(path.c_str(), of, plat::OF_CREATE | plat::OF_READWRITE);
  if (h == plat::HFILE_ERROR) return false;
  long n = long(std::strlen(contents));
  bool ok = n == 0 || plat::FileWrite(h, contents, n) == n;
  plat::FileClose(h);
  return ok;
}

std::string WithBackslash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

}  // namespace

bool FindConfigFile() {
  SettingsState& st = Settings();
  st.bConfigFound =
      FindOrCreate(st.szOrnagrafDir + KERNOLA_INI_NAME, &st.ofsConfigFile, KERNOLA_INI_TEMPLATE);
  if (!st.bConfigFound) WeHaveProblem(27);
  return st.bConfigFound;
}

bool FindATMConfigFile() {
  SettingsState& st = Settings();
  std::string path = WithBackslash(plat::profile::WindowsDirectory()) + ATM_INI_NAME;
  st.bATMConfigFound = FindOrCreate(path, &st.ofsATMConfigFile, "");
  if (!st.bATMConfigFound) WeHaveProblem(27);
  return st.bATMConfigFound;
}

const char* GetConfigData(const char* key) {
  SettingsState& st = Settings();
  std::string s;
  if (!st.bConfigFound || !ReadFile(st.ofsConfigFile, &s)) return nullptr;
  return FindValue(s, kConfigSection, key);
}

const char* GetATMConfigData(const char* key) {
  SettingsState& st = Settings();
  std::string s;
  if (!st.bATMConfigFound || !ReadFile(st.ofsATMConfigFile, &s)) return nullptr;
  const char* v = FindValue(s, kATMSection, key);
  if (v) st.szLine = StringToUpper(st.szLine);
  return v ? st.szLine.c_str() : nullptr;
}

bool SetConfigData(const char* key, const char* value) {
  return SetLine(kConfigSection, key, value);
}

bool SetConfigFont(const char* name, const char* value) {
  return SetLine(kFontsSection, name, value);
}

const char* GetConfigFont(int first) {
  SettingsState& st = Settings();
  std::string s;
  if (!st.bConfigFound || !ReadFile(st.ofsConfigFile, &s)) return nullptr;
  std::size_t pos;
  if (first) {
    if (!FindSection(s, kFontsSection, &pos, nullptr)) return nullptr;
  } else {
    if (!st.bFontLineValid) return nullptr;
    if (st.dwFontLinePos > long(kMaxMove)) {
      WeHaveProblem(30);
      return nullptr;
    }
    pos = std::size_t(st.dwFontLinePos);
  }
  std::string line;
  if (!ReadLine(s, &pos, kMaxFontLine, &line)) {
    st.bFontLineValid = false;
    return nullptr;
  }
  st.dwFontLinePos = long(pos);
  st.bFontLineValid = true;
  DropLineEnd(&line);
  if (!line.empty() && line[0] == '[') {
    st.bFontLineValid = false;
    return nullptr;
  }
  st.szLine = line;
  return st.szLine.c_str();
}

void StringToUpper(char* text, int length) {
  for (int i = 0; i < length && text[i]; ++i)
    text[i] = char(std::toupper(static_cast<unsigned char>(text[i])));
}

std::string StringToUpper(std::string text) {
  for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::string SafeIniText(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '=' || c == ';' || c == '[' || c == ']' || u < 0x20 || u == 0x7F) c = '_';
  }
  return out;
}

std::string OrnagrafIniPath() { return Settings().szOrnagrafDir + ORNAGRAF_INI_NAME; }

StartupSettings ReadStartupSettings() {
  SettingsState& st = Settings();
  std::string dir;
  plat::profile::GetProfileString("Ornagraf", "Dir", "", &dir, 128);
  st.szOrnagrafDir = StringToUpper(WithBackslash(dir));

  std::string fonts;
  std::string ini = OrnagrafIniPath();
  plat::profile::GetPrivateProfileString("OrnagrafConfig", "FontsDir", "", &fonts, 128, ini.c_str());
  if (fonts.empty())
    plat::profile::GetPrivateProfileString("OrnagrafConfig", "Applic", "?", &fonts, 128, ini.c_str());
  st.szTavixFontsDir = StringToUpper(WithBackslash(fonts));

  FindConfigFile();
  FindATMConfigFile();

  StartupSettings out;
  if (const char* v = GetConfigData("AutoInstall")) out.bAutoSave = v[0] != '0';
  if (const char* v = GetConfigData("CompressFonts")) out.bCompressEnabled = v[0] != '0';
  if (const char* v = GetConfigData("KernolaConversion")) {
    int t = std::atoi(v);
    out.nCnvtType = (t >= 0 && t <= 9) ? t : 0;
  }

  const char* otl = GetConfigData("OtlSaveDir");
  st.szOtlSaveDir = otl ? otl : st.szTavixFontsDir;
  const char* pfb = GetATMConfigData("PFB_Dir");
  if (!pfb) pfb = GetConfigData("PfbSaveDir");
  st.szPfbSaveDir = pfb ? pfb : st.szTavixFontsDir;
  return out;
}
