// kernola: the font converter's command line. It drives the main window the
// way a user would (choose the type, move to the directory, pick a font,
// press "Convert" or "Convert All!"); nothing converts by a side door.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "converter/app/app_state.h"
#include "converter/app/dialogs.h"
#include "converter/app/driver.h"
#include "converter/app/environment.h"
#include "converter/app/mainwin.h"
#include "converter/app/settings.h"
#include "converter/core/convert_state.h"
#include "converter/core/report.h"
#include "converter/resources/templates.h"
#include "platform/dosfs/dosfs.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;
namespace pu = plat::ui;
using pu::DialogAction;

namespace {

constexpr int kExitOk = 0, kExitFailed = 1, kExitUsage = 2;
constexpr char kVersion[] = "2.01t";

const char* const kTypeNames[CNVT_NUM_TYPES] = {
    "bitstream", "digifont",  "readable-ps", "typefoundry", "substitution",
    "typedirector", "type1",  "nimbusq",     "qgl-to-otl",  "qgl-to-type1",
};

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kernola convert -t TYPE [options] SOURCE...\n"
               "       kernola convert -t TYPE [options] --all DIR\n"
               "       kernola list -t TYPE DIR\n"
               "       kernola info FILE.QGL [--block N] [--set FIELD=VALUE]...\n"
               "       kernola reinstall\n"
               "types: bitstream digifont readable-ps typefoundry substitution typedirector\n"
               "       type1 nimbusq qgl-to-otl qgl-to-type1 (or 0-9)\n"
               "options: -o, --output DIR   --install | --no-install   --file NAME.QGL\n"
               "         --name NAME   --style normal|bold|italic|bolditalic   --afm-dir DIR\n"
               "         --compress | --no-compress   --kern PERCENT   --yes | --no\n"
               "         --root DIR   -q   --help   --version\n"
               "See kernola(1).\n");
}

struct Options {
  std::string command;
  int type = -1;
  std::vector<std::string> sources;
  std::string allDir;
  std::string output;
  std::optional<bool> install;
  std::string file;
  std::string name;
  int style = 0;  // radio button id, 0 = as the font says
  std::string afmDir;
  std::optional<bool> compress;
  int kern = -1;
  int answer = 0;  // 1 yes, -1 no, 0 ask
  std::string root;
  bool quiet = false;
  int block = -1;
  std::vector<std::pair<std::string, std::string>> sets;
};

int ParseType(const std::string& s) {
  for (int i = 0; i < CNVT_NUM_TYPES; ++i)
    if (s == kTypeNames[i]) return i;
  if (s.size() == 1 && s[0] >= '0' && s[0] <= '9') return s[0] - '0';
  return -1;
}

// Texts from font files go to a terminal: control characters (C0, DEL and
// C1) are shown as \xHH, so that a name cannot move the cursor, change the
// title or send anything back.
std::string Shown(const std::string& text) {
  std::string out;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || (u >= 0x80 && u < 0xA0)) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", u);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

[[noreturn]] void UsageError(const std::string& msg) {
  std::fprintf(stderr, "kernola: %s\n", msg.c_str());
  Usage(stderr);
  std::exit(kExitUsage);
}

Options Parse(int argc, char** argv) {
  Options o;
  std::vector<std::string> args(argv + 1, argv + argc);
  auto need = [&](std::size_t& i) -> std::string {
    if (i + 1 >= args.size()) UsageError("option " + args[i] + " needs a value");
    return args[++i];
  };
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--help" || a == "-h") {
      Usage(stdout);
      std::exit(kExitOk);
    } else if (a == "--version") {
      std::printf("kernola %s\n", kVersion);
      std::exit(kExitOk);
    } else if (a == "-t" || a == "--type") {
      std::string v = need(i);
      o.type = ParseType(v);
      if (o.type < 0) UsageError("unknown type " + v);
    } else if (a == "-o" || a == "--output") {
      o.output = need(i);
    } else if (a == "--all") {
      o.allDir = need(i);
    } else if (a == "--install") {
      o.install = true;
    } else if (a == "--no-install") {
      o.install = false;
    } else if (a == "--file") {
      o.file = need(i);
    } else if (a == "--name") {
      o.name = need(i);
    } else if (a == "--style") {
      std::string v = need(i);
      static const std::map<std::string, int> styles = {
          {"normal", IDC_NORMAL}, {"bold", IDC_BOLD}, {"italic", IDC_ITALIC}, {"bolditalic", IDC_BOLDITALIC}};
      auto it = styles.find(v);
      if (it == styles.end()) UsageError("unknown style " + v);
      o.style = it->second;
    } else if (a == "--afm-dir") {
      o.afmDir = need(i);
    } else if (a == "--compress") {
      o.compress = true;
    } else if (a == "--no-compress") {
      o.compress = false;
    } else if (a == "--kern") {
      std::string v = need(i);
      char* end = nullptr;
      long k = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || k < 0 || k > 1000) UsageError("--kern needs a number of per cent");
      o.kern = int(k);
    } else if (a == "--yes" || a == "-y") {
      o.answer = 1;
    } else if (a == "--no" || a == "-n") {
      o.answer = -1;
    } else if (a == "--root") {
      o.root = need(i);
    } else if (a == "-q" || a == "--quiet") {
      o.quiet = true;
    } else if (a == "--block") {
      std::string v = need(i);
      char* end = nullptr;
      long b = std::strtol(v.c_str(), &end, 10);
      if (v.empty() || *end || b < 0 || b > 4095) UsageError("--block needs a block number");
      o.block = int(b);
    } else if (a == "--set") {
      std::string v = need(i);
      std::size_t eq = v.find('=');
      if (eq == std::string::npos) UsageError("--set needs FIELD=VALUE");
      std::string f = v.substr(0, eq);
      if (f != "family" && f != "psname" && f != "psfile" && f != "default")
        UsageError("--set knows family, psname, psfile and default");
      o.sets.push_back({f, v.substr(eq + 1)});
    } else if (a.size() > 1 && a[0] == '-') {
      UsageError("unknown option " + a);
    } else {
      rest.push_back(a);
    }
  }
  if (rest.empty()) UsageError("no command");
  o.command = rest[0];
  rest.erase(rest.begin());
  if (o.command == "convert") {
    if (o.type < 0) UsageError("convert needs -t TYPE");
    if (!o.allDir.empty() && !rest.empty()) UsageError("--all takes a directory and no sources");
    if (o.allDir.empty() && rest.empty()) UsageError("convert needs SOURCE... or --all DIR");
    if (o.style && (rest.size() != 1 || !o.allDir.empty()))
      UsageError("--style needs a single source");
    o.sources = rest;
  } else if (o.command == "list") {
    if (o.type < 0) UsageError("list needs -t TYPE");
    if (rest.size() != 1) UsageError("list needs one directory");
    o.allDir = rest[0];
  } else if (o.command == "info") {
    if (rest.size() != 1) UsageError("info needs one QGL file");
    if (!o.sets.empty() && o.block < 0) UsageError("--set needs --block N");
    o.sources = rest;
  } else if (o.command == "reinstall") {
    if (!rest.empty()) UsageError("reinstall takes no arguments");
  } else {
    UsageError("unknown command " + o.command);
  }
  if (o.type == CNVT_NIMBUSQ) UsageError("the NimbusQ type is not offered in the type list");
  return o;
}

// ---- the user at the other end of the window ------------------------------------

class Console {
 public:
  Options* opt = nullptr;
  pu::HWND main = nullptr;
  bool terminal = false;
  bool lineOpen = false;
  int problems = 0;
  std::string progressPrefix, savedPrefix, abortedText;

  static std::string Prefix(const std::string& fmt) { return fmt.substr(0, fmt.find('%')); }

  void Init(Options* o) {
    opt = o;
    terminal = isatty(STDOUT_FILENO);
    progressPrefix = Prefix(LoadConverterString(msg::REGISTERED_CHAR));
    savedPrefix = Prefix(LoadConverterString(msg::SAVED_NEW_FONT));
    abortedText = LoadConverterString(msg::CONVERSION_ABORTED);
  }

  void EndLine() {
    if (lineOpen) std::fputs("\n", stdout);
    lineOpen = false;
  }

  std::string lastStatus;
  void Status(const std::string& text) {
    // A window repaints the same line more than once.
    if (text == lastStatus) return;
    lastStatus = text;
    if (opt->quiet || text.empty()) return;
    const std::string shown = Shown(text);
    bool final = text.compare(0, savedPrefix.size(), savedPrefix) == 0 || text == abortedText;
    if (terminal) {
      std::printf("\r\033[K%s", shown.c_str());
      lineOpen = true;
      if (final) EndLine();
      std::fflush(stdout);
    } else if (final) {
      std::printf("%s\n", shown.c_str());
    }
  }

  int Box(const pu::MessageBoxRecord& box) {
    unsigned type = box.flags & pu::MB_TYPEMASK;
    bool question = type != pu::MB_OK;
    EndLine();
    std::fflush(stdout);
    std::string text = box.text;
    for (char& c : text)
      if (c == '\n') c = ' ';
    text = Shown(text);
    if (!question) {
      ++problems;
      std::fprintf(stderr, "kernola: %s\n", text.c_str());
      return pu::IDOK;
    }
    bool yesNo = type == pu::MB_YESNO || type == pu::MB_YESNOCANCEL;
    int yes = yesNo ? pu::IDYES : pu::IDOK;
    int no = pu::HeadlessBackend::LoseNothing(box);
    int answer = no;
    if (opt->answer > 0) {
      answer = yes;
    } else if (opt->answer == 0 && isatty(STDIN_FILENO) && isatty(STDERR_FILENO)) {
      std::fprintf(stderr, "kernola: %s [y/N] ", text.c_str());
      std::fflush(stderr);
      char line[64] = {};
      if (std::fgets(line, sizeof line, stdin) && (line[0] == 'y' || line[0] == 'Y')) answer = yes;
      return answer;
    }
    std::fprintf(stderr, "kernola: %s %s\n", text.c_str(), answer == yes ? (yesNo ? "Yes" : "OK")
                                                                       : (yesNo ? "No" : "Cancel"));
    return answer;
  }
};

Console gConsole;

std::string ToDos(const std::string& host, bool dir) {
  std::error_code ec;
  fs::path p = fs::absolute(host, ec);
  p = p.lexically_normal();
  std::string s = p.string();
  if (dir && (s.empty() || s.back() != '/')) s += '/';
  std::string dos;
  if (!plat::dosfs::FromHost(s, &dos)) return "";
  if (dir && (dos.empty() || dos.back() != '\\')) dos += '\\';
  return dos;
}

// The 8.3 name under which the directory search lists a host file.
std::string ListedName(const std::string& dosPath) {
  plat::dosfs::DirSearch s;
  plat::dosfs::FindData fd;
  if (!s.First(dosPath, 0, &fd)) return "";
  return fd.name;
}

class Session {
 public:
  Options& o;
  pu::HeadlessBackend backend;
  MainWindow window;
  pu::HWND w = nullptr;

  explicit Session(Options& opt) : o(opt) {}

  bool Start(const std::string& root) {
    backend.SetRecordRepaints(false);
    backend.SetPolicy([](const pu::MessageBoxRecord& b) { return gConsole.Box(b); });
    backend.SetRepaintObserver([this](const pu::Window& win) {
      if (&win != w) return;
      if (const pu::Control* c = win.Find(IDC_STATUS)) gConsole.Status(c->text);
    });
    pu::SetBackend(&backend);
    if (!window.Create(root)) return false;
    w = window.hwnd();
    gConsole.main = w;
    return true;
  }

  ~Session() {
    window.Destroy();
    pu::SetBackend(nullptr);
  }

  // A user leaves the type and the directory alone when the window shows
  // them already.
  bool ChooseType(int type) {
    if (Conv().nCnvtType == type && pu::ListGetCurSel(w, IDC_TYPELIST) == ListPositionFromType(type))
      return true;
    if (!pu::user::Select(w, IDC_TYPELIST, ListPositionFromType(type))) return false;
    return Conv().nCnvtType == type;
  }

  // "NewDir": the directory dialog, path field typed, then OK.
  bool MoveTo(const std::string& dosDir) {
    if (StringToUpper(pu::GetDlgItemText(w, IDC_SRCDIR)) == StringToUpper(dosDir)) return true;
    backend.QueueDialog(DLG_NEWDIR, {DialogAction::FocusOn(17), DialogAction::TypeText(17, dosDir + Format(Conv().nCnvtType).szPattern),
                                     DialogAction::FocusOn(15), DialogAction::Press(1)});
    pu::user::Click(w, IDC_NEWDIR);
    std::string cur = plat::dosfs::CurrentDirectory();
    if (cur.back() != '\\') cur += '\\';
    return StringToUpper(cur) == StringToUpper(dosDir);
  }

  bool MoreFiles() {
    if (!pu::IsWindowEnabled(w, IDC_MOREFILES)) return false;
    return pu::user::Click(w, IDC_MOREFILES);
  }

  // Finds name in the list, page by page; its index or -1.
  int FindInList(const std::string& name) {
    for (int pages = 0; pages < 100000; ++pages) {
      ConvertState& cs = Conv();
      for (int i = 0; i < cs.nNumAvailFonts; ++i)
        if (strncasecmp(cs.szFontFiles[i], name.c_str(), FONTFILE_LEN) == 0) return i;
      if (!MoreFiles()) return -1;
    }
    return -1;
  }

  void ApplyWindowOptions() {
    AppState& app = App();
    if (o.compress && *o.compress != Report().bCompressEnabled) pu::user::Menu(w, IDM_COMPRESS);
    bool wantInstall = o.install ? *o.install : (o.output.empty() ? app.bAutoSave : false);
    if (wantInstall != app.bAutoSave) pu::user::Menu(w, IDM_AUTOINSTALL);
    if (!o.output.empty()) pu::user::Type(w, IDC_DESTDIR, ToDos(o.output, true));
    if (o.kern >= 0) {
      backend.QueueDialog(DLG_KERN, {DialogAction::TypeText(241, std::to_string(o.kern)),
                                     DialogAction::CheckBox(242, true), DialogAction::Press(1)});
      pu::user::Menu(w, IDM_SETKERN);
    }
  }
};

int FailIf(bool bad) { return bad ? kExitFailed : kExitOk; }

// The companion files (AFM) that conversions since the given count went
// without: one line each, on standard error. Returns how many.
int ReportMissingCompanions(std::size_t since) {
  const auto& missing = App().szMissingCompanions;
  for (std::size_t i = since; i < missing.size(); ++i)
    std::fprintf(stderr, "kernola: %s: %s not found; converted without its metrics (no kerning)\n",
                 Shown(missing[i].first).c_str(), Shown(missing[i].second).c_str());
  return int(missing.size() - std::min(since, missing.size()));
}

int RunConvert(Session& s) {
  Options& o = s.o;
  if (!TypeAvailable(o.type)) {
    std::fprintf(stderr, "kernola: %s\n", NotAvailableText(o.type).c_str());
    return kExitFailed;
  }
  if ((o.type == CNVT_TYPEFOUNDRY || o.type == CNVT_TYPEDIRECTOR) == false && o.kern >= 0) {
    std::fprintf(stderr, "kernola: --kern applies to TypeFoundry and TypeDirector fonts only\n");
    return kExitUsage;
  }
  if (!o.afmDir.empty()) {
    std::string dos = ToDos(o.afmDir, true);
    if (dos.empty() || !plat::dosfs::IsDirectory(dos)) {
      std::fprintf(stderr, "kernola: %s: not a directory\n", o.afmDir.c_str());
      return kExitFailed;
    }
    // Holds for the whole run: finding an AFM beside a font does not move it.
    PinConfigData("AT1AfmFiles", dos.c_str());
  }
  if (!s.ChooseType(o.type)) {
    std::fprintf(stderr, "kernola: cannot choose the conversion type\n");
    return kExitFailed;
  }
  if (!o.output.empty()) {
    std::error_code ec;
    if (!fs::is_directory(o.output, ec)) {
      std::fprintf(stderr, "kernola: %s: not a directory\n", o.output.c_str());
      return kExitFailed;
    }
  }
  s.ApplyWindowOptions();
  AppState& app = App();

  if (!o.allDir.empty()) {
    std::error_code ec;
    std::string dos = ToDos(o.allDir, true);
    if (!fs::is_directory(o.allDir, ec) || dos.empty() || !s.MoveTo(dos)) {
      std::fprintf(stderr, "kernola: %s: not a directory\n", o.allDir.c_str());
      return kExitFailed;
    }
    if (Conv().nNumAvailFonts == 0) {
      std::fprintf(stderr, "kernola: %s\n", LoadConverterString(msg::NO_FONTS_FOUND).c_str());
      return kExitFailed;
    }
    for (;;) {
      s.backend.QueueAnswers({pu::IDOK});  // message 65: the command line asked for the batch
      pu::user::Menu(s.w, IDM_CONVERTALL);
      if (!s.MoreFiles()) break;
    }
    gConsole.EndLine();
    const int missing = ReportMissingCompanions(0);
    if (!o.quiet) {
      std::printf("%d converted", app.nConvertsDone);
      if (app.nConvertsFailed) std::printf(", %d failed", app.nConvertsFailed);
      if (missing) std::printf(", %d without their metrics file", missing);
      std::printf("\n");
    }
    return FailIf(app.nConvertsFailed > 0 || app.nConvertsDone == 0);
  }

  int failed = 0;
  for (const std::string& src : o.sources) {
    std::error_code ec;
    if (!fs::is_regular_file(src, ec)) {
      std::fprintf(stderr, "kernola: %s: no such file\n", src.c_str());
      ++failed;
      continue;
    }
    fs::path p = fs::absolute(src, ec);
    std::string dosDir = ToDos(p.parent_path().string(), true);
    std::string dosFile = dosDir.empty() ? "" : ListedName(dosDir + p.filename().string());
    if (dosFile.empty() || !s.MoveTo(dosDir)) {
      std::fprintf(stderr, "kernola: %s: cannot be reached\n", src.c_str());
      ++failed;
      continue;
    }
    int i = s.FindInList(dosFile);
    if (i < 0) {
      std::fprintf(stderr, "kernola: %s is not in the list of %s fonts\n", src.c_str(),
                   LoadConverterString(Format(o.type).nListNameId).c_str());
      ++failed;
      continue;
    }
    int before = app.nConvertsDone;
    if (!pu::user::Select(s.w, IDC_FONTLIST, i) || !Conv().nState) {
      std::fprintf(stderr, "kernola: %s: the font's data cannot be shown\n", src.c_str());
      ++failed;
      continue;
    }
    if (!o.file.empty()) pu::user::Type(s.w, IDC_FILENAME, o.file);
    if (!o.name.empty()) pu::user::Type(s.w, IDC_NAME, o.name);
    if (o.style) pu::user::Click(s.w, o.style);
    if (o.type >= CNVT_QGL_TO_OTL) {
      std::vector<DialogAction> pick;
      if (o.block >= 0) pick.push_back(DialogAction::SelectItem(15, o.block));
      pick.push_back(DialogAction::Press(1));
      s.backend.QueueDialog(DLG_SELECTFONT, pick);
    }
    const std::size_t missingBefore = app.szMissingCompanions.size();
    pu::user::Click(s.w, IDC_CONVERT);
    gConsole.EndLine();
    ReportMissingCompanions(missingBefore);
    if (app.nConvertsDone == before) ++failed;
  }
  return FailIf(failed > 0);
}

int RunList(Session& s) {
  Options& o = s.o;
  if (!TypeAvailable(o.type)) {
    std::fprintf(stderr, "kernola: %s\n", NotAvailableText(o.type).c_str());
    return kExitFailed;
  }
  bool quiet = o.quiet;
  o.quiet = true;
  s.ChooseType(o.type);
  std::error_code ec;
  std::string dos = ToDos(o.allDir, true);
  if (!fs::is_directory(o.allDir, ec) || dos.empty() || !s.MoveTo(dos)) {
    std::fprintf(stderr, "kernola: %s: not a directory\n", o.allDir.c_str());
    return kExitFailed;
  }
  int total = 0;
  for (;;) {
    ConvertState& cs = Conv();
    for (int i = 0; i < cs.nNumAvailFonts; ++i, ++total)
      std::printf("%s\t%s\t%s\n", Shown(std::string(cs.szFontFiles[i], strnlen(cs.szFontFiles[i], FONTFILE_LEN))).c_str(),
                  Shown(std::string(cs.szShortFaceNames[i], strnlen(cs.szShortFaceNames[i], SHORTFACE_LEN))).c_str(),
                  Shown(std::string(cs.szFaceNames[i], strnlen(cs.szFaceNames[i], FACENAME_LEN))).c_str());
    if (!s.MoreFiles()) break;
  }
  o.quiet = quiet;
  if (total == 0 && !quiet) std::fprintf(stderr, "kernola: %s\n", LoadConverterString(msg::NO_FONTS_FOUND).c_str());
  return kExitOk;
}

// One showing of dialog 3 through "Font File Info...": the file chosen in
// the file dialog, then the given actions. The record of dialog 3, or null.
const pu::DialogRecord* ShowFontProps(Session& s, const std::string& dosDir, const std::string& name,
                                      std::vector<DialogAction> actions) {
  s.backend.QueueDialog(DLG_FILEOPEN, {DialogAction::FocusOn(17), DialogAction::TypeText(17, dosDir + "*.QGL"), DialogAction::FocusOn(15),
                                       DialogAction::TypeText(13, name), DialogAction::FocusOn(13),
                                       DialogAction::Press(14)});
  s.backend.QueueDialog(DLG_FONTPROPS, std::move(actions));
  std::size_t before = s.backend.dialogs().size();
  pu::user::Menu(s.w, IDM_FONTINFO);
  const auto& d = s.backend.dialogs();
  for (std::size_t k = before; k < d.size(); ++k)
    if (d[k].dialogId == DLG_FONTPROPS) return &d[k];
  return nullptr;
}

int RunInfo(Session& s) {
  Options& o = s.o;
  const std::string& src = o.sources[0];
  std::error_code ec;
  if (!fs::is_regular_file(src, ec)) {
    std::fprintf(stderr, "kernola: %s: no such file\n", src.c_str());
    return kExitFailed;
  }
  fs::path p = fs::absolute(src, ec);
  std::string dosDir = ToDos(p.parent_path().string(), true);
  std::string name = dosDir.empty() ? "" : ListedName(dosDir + p.filename().string());
  if (name.empty()) {
    std::fprintf(stderr, "kernola: %s: cannot be reached\n", src.c_str());
    return kExitFailed;
  }
  auto field = [](const pu::Window& win, int id) {
    const pu::Control* c = win.Find(id);
    return Shown(c ? c->text : std::string());
  };
  const pu::DialogRecord* first = ShowFontProps(s, dosDir, name, {DialogAction::Press(2)});
  if (!first) return kExitFailed;
  const pu::Control* list = first->atStart.Find(15);
  int blocks = list ? int(list->items.size()) : 0;
  if (blocks == 0) {
    std::fprintf(stderr, "kernola: %s: no font blocks\n", src.c_str());
    return kExitFailed;
  }
  if (o.block >= blocks) {
    std::fprintf(stderr, "kernola: %s has no block %d (it has %d)\n", src.c_str(), o.block, blocks);
    return kExitFailed;
  }
  if (!o.sets.empty()) {
    static const std::map<std::string, int> ids = {{"family", 20}, {"psname", 27}, {"psfile", 28}, {"default", 23}};
    std::vector<DialogAction> edit = {DialogAction::SelectItem(15, o.block)};
    for (auto& [f, v] : o.sets) edit.push_back(DialogAction::TypeText(ids.at(f), v));
    edit.push_back(DialogAction::Press(1));
    const pu::DialogRecord* r = ShowFontProps(s, dosDir, name, edit);
    if (!r || r->result != 1) {
      std::fprintf(stderr, "kernola: %s: the block was not written\n", src.c_str());
      return kExitFailed;
    }
  }
  std::vector<std::string> items = list->items;
  for (int b = 0; b < blocks; ++b) {
    if (o.block >= 0 && b != o.block) continue;
    const pu::DialogRecord* r =
        ShowFontProps(s, dosDir, name, {DialogAction::SelectItem(15, b), DialogAction::Press(2)});
    if (!r) return kExitFailed;
    const pu::Control* shown = r->atEnd.Find(15);
    std::printf("block %d: %s\n", b,
                Shown(shown && b < int(shown->items.size()) ? shown->items[b] : items[b]).c_str());
    std::printf("  family=%s\n  psname=%s\n  psfile=%s\n  default=%s\n", field(r->atEnd, 20).c_str(),
                field(r->atEnd, 27).c_str(), field(r->atEnd, 28).c_str(), field(r->atEnd, 23).c_str());
  }
  return FailIf(gConsole.problems > 0);
}

int RunReinstall(Session& s) {
  pu::user::Menu(s.w, IDM_REINSTALL);
  return FailIf(gConsole.problems > 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options o = Parse(argc, argv);
  gConsole.Init(&o);
  std::string root = o.root.empty() ? DefaultEnvironmentRoot() : o.root;
  std::string error;
  if (!SetUpEnvironment(root, &error)) {
    std::fprintf(stderr, "kernola: %s\n", error.c_str());
    return kExitFailed;
  }
  int rc;
  {
    Session s(o);
    if (!s.Start(root)) return kExitFailed;
    if (o.command == "convert") rc = RunConvert(s);
    else if (o.command == "list") rc = RunList(s);
    else if (o.command == "info") rc = RunInfo(s);
    else rc = RunReinstall(s);
    gConsole.EndLine();
    // A settings file that could not be read or written has been said; the
    // run did not do all that was asked.
    if (rc == kExitOk && Report().nSettingsFailures > 0) rc = kExitFailed;
  }
  std::fflush(stdout);
  return rc;
}
