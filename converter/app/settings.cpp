#include "converter/app/settings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

SettingsState& Settings() {
  static SettingsState state;
  return state;
}

namespace {

constexpr char kConfigSection[] = "[KernolaConfig]";
constexpr char kFontsSection[] = "[OrnagrafFonts]";
constexpr char kATMSection[] = "[Setup]";
constexpr std::size_t kMaxLine = 255;     // characters of one line read
constexpr std::size_t kMaxFontLine = 79;  // in the installed-fonts section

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

bool SameStat(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The whole of a settings file, whatever its size. A file that cannot be
// read is reported (message 30), once until a read succeeds again: the
// settings are read key by key, and one box per key says nothing more.
// The settings are read key by key, so the file's bytes are kept and read
// again only when the file has changed since.
//
// A file whose every name on the host is the DOS name itself resolves to
// that host path whatever else its folders hold (an exact name is matched
// before any other), so it is looked at there at once; any other is found
// through the folders' listings.
bool SettingsHostFile(const char* dosPath, std::string* host, struct stat* now) {
  if (plat::dosfs::ExactHostFile(dosPath, host, now)) return true;
  return plat::dosfs::ToHost(dosPath, host) && stat(host->c_str(), now) == 0 && S_ISREG(now->st_mode);
}

// True when the copy kept still holds the file's bytes: read after the
// file's last change, or written by this process and the file untouched
// since, which is trusted for the clock tick of that write only (another
// process's change in the same tick would bear the same times).
bool KeptCopyHolds(const KeptSettingsFile& k, const struct stat& now) {
  if (!SameStat(k.st, now)) return false;
  // A short run trusts what it read or wrote itself while the file looks the same.
  if (plat::dosfs::ShortRun()) return true;
  if (k.ownWrite) return !plat::dosfs::Settled(now, plat::dosfs::ReadingStarts());
  return plat::dosfs::Settled(now, k.readStart);
}

bool ReadFile(const plat::OFSTRUCT& of, std::string* out) {
  SettingsState& st = Settings();
  std::string host;
  struct stat now = {};
  const struct timespec readStart = plat::dosfs::ReadingStarts();
  bool known = SettingsHostFile(of.szPathName, &host, &now);
  if (known) {
    auto it = st.kept.find(host);
    if (it != st.kept.end() && KeptCopyHolds(it->second, now)) {
      *out = it->second.bytes;
      st.bReadFailureShown = false;
      return true;
    }
  }
  plat::OFSTRUCT o = of;
  plat::HFILE h = plat::OpenFile(o.szPathName, &o, plat::OF_READ);
  bool ok = h != plat::HFILE_ERROR && ReadAll(h, out);
  if (h != plat::HFILE_ERROR) plat::FileClose(h);
  if (ok && known) {
    if (st.kept.size() > 8) st.kept.clear();
    st.kept[host] = KeptSettingsFile{now, readStart, *out};
  } else if (known) {
    st.kept.erase(host);
  }
  if (ok) {
    st.bReadFailureShown = false;
  } else if (!st.bReadFailureShown) {
    st.bReadFailureShown = true;
    SettingsFailure(msg::CANT_READ_CONFIG);
  }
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

// Replaces or inserts the line name=value in a section of kernola.ini.
bool SetLine(const char* section, const char* name, const char* value) {
  SettingsState& st = Settings();
  std::string s;
  if (!st.bConfigFound) {
    SettingsFailure(msg::CANT_READ_CONFIG);
    return false;
  }
  if (!ReadFile(st.ofsConfigFile, &s)) return false;
  const std::string newLine = std::string(name) + "=" + value + "\r\n";

  std::size_t pos;
  std::size_t start;  // where the new line goes
  std::size_t end;    // the bytes from here on follow it
  std::string lead;   // a line end the file still lacks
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
  std::string tail = lead + newLine + s.substr(end);
  if (s.compare(start, std::string::npos, tail) == 0) return true;  // the line says this already
  // The file is the converter's own: it is rewritten whole, whatever its
  // size, as a replacement, so that a failed write leaves every line as it was.
  const std::string out = s.substr(0, start) + tail;
  plat::OFSTRUCT o = st.ofsConfigFile;
  plat::HFILE h = plat::OpenReplacement(o.szPathName, &o, false);
  bool ok = h != plat::HFILE_ERROR && plat::FileWrite(h, out.data(), long(out.size())) == long(out.size());
  if (h != plat::HFILE_ERROR) ok = ok ? plat::FileCommit(h) : (plat::FileClose(h), false);
  if (!ok) SettingsFailure(msg::CANT_READ_CONFIG);
  // What was just written is known without reading it back.
  std::string host;
  struct stat now = {};
  if (ok && SettingsHostFile(st.ofsConfigFile.szPathName, &host, &now) &&
      std::size_t(now.st_size) == out.size()) {
    if (st.kept.size() > 8) st.kept.clear();
    st.kept[host] = KeptSettingsFile{now, {}, out, true};
  }
  return ok;
}

// A new file appears whole, with its contents, or not at all.
bool FindOrCreate(const std::string& path, plat::OFSTRUCT* of, const char* contents) {
  if (plat::OpenFile(path.c_str(), of, plat::OF_EXIST) != plat::HFILE_ERROR) return true;
  plat::HFILE h = plat::OpenReplacement(path.c_str(), of, false);
  if (h == plat::HFILE_ERROR) return false;
  long n = long(std::strlen(contents));
  if (n != 0 && plat::FileWrite(h, contents, n) != n) {
    plat::FileClose(h);
    return false;
  }
  return plat::FileCommit(h);
}

std::string WithBackslash(std::string dir) {
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  return dir;
}

// A directory from a settings file without a drive letter would be taken
// on whatever drive is current, which is the host's own (Z:) once a source
// was found there: it is taken on drive C:, inside the environment.
std::string OnADrive(std::string dir) {
  if (dir.size() >= 2 && dir[1] == ':') return dir;
  if (dir.empty() || dir[0] != '\\') dir.insert(0, 1, '\\');
  return "C:" + dir;
}

}  // namespace

bool FindConfigFile() {
  SettingsState& st = Settings();
  st.bConfigFound =
      FindOrCreate(st.szOrnagrafDir + KERNOLA_INI_NAME, &st.ofsConfigFile, KERNOLA_INI_TEMPLATE);
  if (!st.bConfigFound) SettingsFailure(msg::CANT_ESTABLISH_CONFIG);
  return st.bConfigFound;
}

bool FindATMConfigFile() {
  SettingsState& st = Settings();
  std::string path = WithBackslash(plat::profile::WindowsDirectory()) + ATM_INI_NAME;
  st.bATMConfigFound = FindOrCreate(path, &st.ofsATMConfigFile, "");
  if (!st.bATMConfigFound) SettingsFailure(msg::CANT_ESTABLISH_CONFIG);
  return st.bATMConfigFound;
}

const char* GetConfigData(const char* key) {
  SettingsState& st = Settings();
  if (auto it = st.pinned.find(key ? key : ""); it != st.pinned.end()) {
    st.szLine = it->second;
    return st.szLine.c_str();
  }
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
  if (Settings().pinned.count(key ? key : "")) return true;  // the run's own value holds
  return SetLine(kConfigSection, key, value);
}

bool PinConfigData(const char* key, const char* value) {
  SettingsState& st = Settings();
  st.pinned.erase(key);
  bool ok = SetLine(kConfigSection, key, value);
  st.pinned[key] = value;
  return ok;
}

bool SetConfigFont(const char* name, const char* value) { return SetLine(kFontsSection, name, value); }

const char* GetConfigFont(int first) {
  SettingsState& st = Settings();
  std::string s;
  if (!st.bConfigFound || !ReadFile(st.ofsConfigFile, &s)) return nullptr;
  std::size_t pos;
  if (first) {
    if (!FindSection(s, kFontsSection, &pos, nullptr)) return nullptr;
  } else {
    if (!st.bFontLineValid || st.dwFontLinePos > long(s.size())) return nullptr;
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

std::string DestinationDir(const std::string& dir) { return dir.empty() ? dir : OnADrive(dir); }

std::string OrnagrafIniPath() { return Settings().szOrnagrafDir + ORNAGRAF_INI_NAME; }

StartupSettings ReadStartupSettings() {
  SettingsState& st = Settings();
  std::string dir;
  plat::profile::GetProfileString("Ornagraf", "Dir", "", &dir, 128);
  st.szOrnagrafDir = StringToUpper(WithBackslash(OnADrive(dir)));

  std::string fonts;
  std::string ini = OrnagrafIniPath();
  // The profile functions read a file they cannot read as empty, which
  // would send the fonts elsewhere without a word: say so.
  plat::OFSTRUCT probe;
  if (plat::dosfs::Exists(ini) &&
      plat::OpenFile(ini.c_str(), &probe, plat::OF_READ | plat::OF_EXIST) == plat::HFILE_ERROR)
    SettingsFailure(msg::CANT_READ_CONFIG);
  plat::profile::GetPrivateProfileString("OrnagrafConfig", "FontsDir", "", &fonts, 128, ini.c_str());
  if (fonts.empty())
    plat::profile::GetPrivateProfileString("OrnagrafConfig", "Applic", "?", &fonts, 128, ini.c_str());
  st.szTavixFontsDir = StringToUpper(WithBackslash(OnADrive(fonts)));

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
  st.szOtlSaveDir = otl ? DestinationDir(otl) : st.szTavixFontsDir;
  const char* pfb = GetATMConfigData("PFB_Dir");
  if (!pfb) pfb = GetConfigData("PfbSaveDir");
  st.szPfbSaveDir = pfb ? DestinationDir(pfb) : st.szTavixFontsDir;
  return out;
}
