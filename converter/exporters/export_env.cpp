// The exporters' view of the application's settings and fields.
#include "converter/exporters/export_env.h"

#include <algorithm>
#include <cctype>

#include "converter/core/report.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"

namespace {

constexpr int kDestDirControl = 11;
constexpr int kFileNameControl = 28;
constexpr int kFieldChars = 81;
constexpr std::size_t kNoticeMax = 200;

// Each pointer is null until SetExportEnv copies an environment in. Every accessor below tests
// just its own pointer, so an application may install some of them and leave the rest to the
// defaults.
ExportEnv g_env;

// An empty directory stays empty: a lone backslash would turn "no directory" into the root of the
// current drive.
std::string WithBackslash(std::string s) {
  if (!s.empty() && s.back() != '\\') s += '\\';
  return s;
}

std::string Upper(std::string s) {
  // toupper is defined for unsigned char values and EOF, so a character that is negative as a
  // signed char must be cast first.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

std::string Field(int id) {
  std::string out;
  if (Report().hMainWnd) plat::ui::GetDlgItemText(Report().hMainWnd, id, &out, kFieldChars);
  return out;
}

}  // namespace

void SetExportEnv(const ExportEnv& env) { g_env = env; }

std::string ExportDestDir() { return g_env.DestDir ? g_env.DestDir() : Field(kDestDirControl); }
std::string ExportDestFile() { return g_env.DestFile ? g_env.DestFile() : Field(kFileNameControl); }

// Text from an installed accessor goes back as it is, so it must already end in a backslash. The
// default path adds one itself.
std::string ExportOrnagrafDir() {
  if (g_env.OrnagrafDir) return g_env.OrnagrafDir();
  std::string dir;
  plat::profile::GetProfileString("Ornagraf", "Dir", "", &dir, 128);
  return Upper(WithBackslash(dir));
}

std::string ExportATMConfig(const char* key) {
  if (g_env.ATMConfig) return g_env.ATMConfig(key);
  std::string v;
  const std::string ini = WithBackslash(plat::profile::WindowsDirectory()) + "ATM.INI";
  plat::profile::GetPrivateProfileString("Setup", key, "", &v, 128, ini.c_str());
  return Upper(v);
}

std::string ExportCopyrightNotice() {
  std::string v;
  if (g_env.CopyrightNotice) {
    v = g_env.CopyrightNotice();
  } else {
    const std::string ini = ExportOrnagrafDir() + "KERNOLA.INI";
    plat::profile::GetPrivateProfileString("KernolaConfig", EXPORT_NOTICE_KEY, "", &v, 256, ini.c_str());
  }
  // It becomes a comment line of the font program and one AFM line: nothing
  // in it may end the line.
  for (char& c : v)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  while (!v.empty() && v.back() == ' ') v.pop_back();
  if (v.size() > kNoticeMax) v.resize(kNoticeMax);
  // A notice of blanks or control characters alone has been trimmed to nothing by now and gives
  // the default.
  return v.empty() ? std::string(EXPORT_DEFAULT_NOTICE) : v;
}
