// kernola: the font converter's command line. It drives the main window the
// way a user would (choose the type, move to the directory, pick a font,
// press "Convert" or "Convert All!"); nothing converts by a side door.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
#include "converter/cli/inspect.h"
#include "converter/cli/options.h"
#include "converter/cli/terminal.h"
#include "converter/core/convert_state.h"
#include "converter/core/report.h"
#include "converter/resources/templates.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/ui/headless.h"
#include "platform/ui/ui.h"

namespace fs = std::filesystem;
namespace pu = plat::ui;
using pu::DialogAction;

namespace {

using cli::HostShown;
using cli::kExitFailed;
using cli::kExitOk;
using cli::kExitUsage;
using cli::Options;
using cli::Shown;

// ---- the user at the other end of the window ------------------------------------

std::string BaseName(const std::string& path) {
  std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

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
  // A batch's place: the font being converted and how many there are.
  int batchTotal = 0, batchDone = 0;

  void Status(const std::string& text) {
    // A window repaints the same line more than once.
    if (text == lastStatus) return;
    lastStatus = text;
    if (text.empty()) return;
    bool saved = text.compare(0, savedPrefix.size(), savedPrefix) == 0;
    if (saved) {
      Saved(text);
      return;
    }
    if (opt->quiet) return;
    const std::string shown = cli::Plain(text);
    if (shown.empty()) return;
    if (terminal) {
      std::printf("\r\033[K%s", shown.c_str());
      lineOpen = true;
      if (text == abortedText) EndLine();
      std::fflush(stdout);
    } else if (text == abortedText) {
      std::printf("%s\n", shown.c_str());
    }
  }

  // The line for a saved font, in the user's terms: which font (family and
  // style) went to which host file; in a batch with its place in the batch.
  // While an export is made under another name and moved after, its line
  // waits for the name it ends up with.
  bool holdSaved = false;
  std::string heldFont;

  void Saved(const std::string& appText) {
    if (holdSaved) {
      heldFont = FontShown();
      return;
    }
    if (opt->quiet) return;
    EndLine();
    std::string dest = HostShown(appText.substr(savedPrefix.size()));
    std::string font = FontShown();
    if (batchTotal > 0) {
      ++batchDone;
      std::printf("[%d/%d] %s -> %s%s\n", batchDone, std::max(batchDone, batchTotal), SourceShown().c_str(),
                  BaseName(dest).c_str(), font.empty() ? "" : (" (" + font + ")").c_str());
    } else {
      std::printf("saved %s%s%s\n", font.c_str(), font.empty() ? "" : " in ", dest.c_str());
    }
    if (opt->verbose) {
      std::printf("  %s\n", Shown(appText).c_str());
      Used();
    }
    std::fflush(stdout);
  }

  // With -v: the companion files the conversion read since the last line.
  std::size_t usedShown = 0;
  void Used() {
    const auto& used = App().szCompanionsUsed;
    for (; usedShown < used.size(); ++usedShown)
      std::printf("  read %s\n", HostShown(used[usedShown]).c_str());
  }

  // The font in the user's terms: its family as the list shows it (the
  // Ornagraf name where the list has none) and the style chosen.
  std::string FontShown() const {
    const ConvertState& cs = Conv();
    std::string name;
    if (cs.iFontSelected >= 0 && cs.iFontSelected < cs.nNumAvailFonts)
      name.assign(cs.szFaceNames[cs.iFontSelected], strnlen(cs.szFaceNames[cs.iFontSelected], FACENAME_LEN));
    if (name.empty() && main) name = pu::GetDlgItemText(main, IDC_NAME);
    static const std::pair<int, const char*> styles[] = {
        {IDC_NORMAL, "Normal"}, {IDC_BOLD, "Bold"}, {IDC_ITALIC, "Italic"}, {IDC_BOLDITALIC, "Bold Italic"}};
    for (const auto& [id, label] : styles)
      if (main && pu::IsDlgButtonChecked(main, id) && pu::IsWindowEnabled(main, id)) {
        name += name.empty() ? "" : " ";
        name += label;
      }
    return Shown(name);
  }

  // The selected font's host file name.
  std::string SourceShown() const {
    const ConvertState& cs = Conv();
    if (cs.iFontSelected < 0 || cs.iFontSelected >= cs.nNumAvailFonts) return "?";
    std::string dos = plat::dosfs::CurrentDirectory();
    if (dos.empty() || dos.back() != '\\') dos += '\\';
    dos += std::string(cs.szFontFiles[cs.iFontSelected],
                       strnlen(cs.szFontFiles[cs.iFontSelected], FONTFILE_LEN));
    return BaseName(HostShown(dos));
  }

  int Box(const pu::MessageBoxRecord& box) {
    unsigned type = box.flags & pu::MB_TYPEMASK;
    bool question = type != pu::MB_OK;
    EndLine();
    std::fflush(stdout);
    std::string text = cli::Plain(box.text);
    if (opt->verbose) {
      std::string own = box.text;
      for (char& c : own)
        if (c == '\n') c = ' ';
      if (Shown(own) != text) std::fprintf(stderr, "kernola: [%s]\n", Shown(own).c_str());
    }
    if (!question) {
      if (text.empty()) return pu::IDOK;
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
    std::fprintf(stderr, "kernola: %s %s\n", text.c_str(),
                 answer == yes ? (yesNo ? "Yes" : "OK") : (yesNo ? "No" : "Cancel"));
    return answer;
  }
};

Console gConsole;

std::string ToDosUncached(const std::string& host, bool dir) {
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

// The DOS form of a host path; a path the run asked for before is not
// resolved again, component by component, in the same run.
std::string ToDos(const std::string& host, bool dir) {
  static std::map<std::pair<std::string, bool>, std::string> known;
  auto [it, fresh] = known.try_emplace({host, dir});
  if (fresh) it->second = ToDosUncached(host, dir);
  return it->second;
}

// How many files of the directory the type's patterns ("*.pfb;*.t1") name.
int CountListed(const std::string& dosDir, const std::string& patterns) {
  int n = 0;
  std::size_t at = 0;
  while (at <= patterns.size()) {
    std::size_t semi = patterns.find(';', at);
    std::string one = patterns.substr(at, semi == std::string::npos ? std::string::npos : semi - at);
    plat::dosfs::DirSearch search;
    plat::dosfs::FindData fd;
    for (bool more = !one.empty() && search.First(dosDir + one, 0, &fd); more; more = search.Next(&fd)) ++n;
    if (semi == std::string::npos) break;
    at = semi + 1;
  }
  return n;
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
  std::string outputFile;  // -o FILE.PFB or FILE.OTL: the one export's file name
  std::string root_;

  bool Start(const std::string& root) {
    root_ = root;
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
  // them already. The list does not offer NimbusQ: the window reaches it
  // only as the type it starts in.
  bool ChooseType(int type) {
    if (Conv().nCnvtType == type && pu::ListGetCurSel(w, IDC_TYPELIST) == ListPositionFromType(type))
      return true;
    if (type == CNVT_NIMBUSQ) return false;
    if (!pu::user::Select(w, IDC_TYPELIST, ListPositionFromType(type))) return false;
    return Conv().nCnvtType == type;
  }

  // "NewDir": the directory dialog, path field typed, then OK.
  bool MoveTo(const std::string& dosDir) {
    if (StringToUpper(pu::GetDlgItemText(w, IDC_SRCDIR)) == StringToUpper(dosDir)) return true;
    backend.QueueDialog(DLG_NEWDIR, {DialogAction::FocusOn(17),
                                     DialogAction::TypeText(17, dosDir + Format(Conv().nCnvtType).szPattern),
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

  // The named file listed alone, as a page of its own; its index or -1.
  int FindInList(const std::string& name) { return ListNamedFont(w, name.c_str()); }

  // A font about to be picked by its file name: the window's listings until
  // then (at start-up, of the directory it was last in, and after a change
  // of directory) show that file alone, so that no other font of the folder
  // is opened for a list nobody looks at. Picking it lists it as before.
  static void NarrowListingTo(const std::string& name) {
    ConvertState& cs = Conv();
    cs.szListOnly[0] = '\0';
    if (name.empty() || name.size() >= sizeof cs.szListOnly) return;
    std::memcpy(cs.szListOnly, name.c_str(), name.size() + 1);
  }

  // The visual font of a substitution: the file dialog moved to its
  // directory and given its name, then dialog 6 confirmed.
  std::string visualDir, visualName;
  void QueueVisualFont() {
    if (o.type != CNVT_SUBSTITUTION || visualName.empty()) return;
    backend.QueueDialog(DLG_FILEOPEN,
                        {DialogAction::FocusOn(17), DialogAction::TypeText(17, visualDir + "*.QGL"),
                         DialogAction::FocusOn(15), DialogAction::TypeText(13, visualName),
                         DialogAction::FocusOn(13), DialogAction::Press(14)});
    std::vector<DialogAction> confirm;
    if (o.download) confirm.push_back(DialogAction::TypeText(30, *o.download));
    if (o.resident) confirm.push_back(DialogAction::CheckBox(25, true));
    confirm.push_back(DialogAction::Press(1));
    backend.QueueDialog(DLG_SUBSTITUTION, confirm);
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

// Why a source named on the command line cannot be converted, in plain
// terms with the fix where there is one; "" when it can be read.
std::string SourceProblem(const std::string& src) {
  struct stat st;
  if (::stat(src.c_str(), &st) != 0) return "no such file";
  if (S_ISDIR(st.st_mode)) return "is a directory: use --all " + Shown(src);
  if (!S_ISREG(st.st_mode)) return "not a regular file";
  if (access(src.c_str(), R_OK) != 0) return std::strerror(errno);
  return "";
}

// The companion files (AFM) that conversions since the given count went
// without: one line each, on standard error, in the user's terms. Returns
// how many.
int ReportMissingCompanions(std::size_t since, const Options& o) {
  const auto& missing = App().szMissingCompanions;
  std::string dir = plat::dosfs::CurrentDirectory();
  if (dir.empty() || dir.back() != '\\') dir += '\\';
  for (std::size_t i = since; i < missing.size(); ++i) {
    const std::string& companion = missing[i].second;
    std::string ext = companion.substr(std::min(companion.size(), companion.rfind('.') + 1));
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    // Where it was looked for, and what the conversion does without it.
    std::string where, without;
    if (ext == "AFM") {
      where = o.afmDir.empty() ? "in the metrics directory kernola remembers (--afm-dir DIR names one)"
                               : "in " + Shown(o.afmDir);
      without = "; widths come from the font, no kerning";
    } else if (ext == "PFA") {
      where = o.pfaDir.empty() ? "in the directory kernola remembers for them (--pfa-dir DIR names one)"
                               : "in " + Shown(o.pfaDir);
    } else {
      where = "in the directory kernola remembers for it";
    }
    std::fprintf(stderr, "kernola: %s: no %s beside it or %s%s\n",
                 BaseName(HostShown(dir + missing[i].first)).c_str(), Shown(companion).c_str(), where.c_str(),
                 without.c_str());
  }
  return int(missing.size() - std::min(since, missing.size()));
}

// The number of font blocks of a QGL file, as the font selection dialog
// lists them; 0 when it cannot be read.
int CountBlocks(const std::string& dosPath) {
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(dosPath.c_str(), &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return 0;
  const int n = int(BlockHeaders(h).size());
  plat::FileClose(h);
  return n;
}

// The export's files under the name -o gave. The window names an export by
// the first characters of its file name and the style's letter, so the
// export is made in a folder of its own beside the target and moved from
// there: no file of that other name is touched.
bool MoveExport(const fs::path& madeIn, const fs::path& target, bool otl, bool overwrite, std::string* why) {
  std::error_code ec;
  const std::vector<std::string> exts =
      otl ? std::vector<std::string>{".OTL"} : std::vector<std::string>{".PFB", ".AFM", ".PFM"};
  fs::path made;
  for (const auto& e : fs::directory_iterator(madeIn, ec))
    if (e.path().extension() == exts[0]) made = e.path();
  if (made.empty()) {
    *why = "the export wrote no file";
    return false;
  }
  // The companions' extensions in the case the user gave the font's.
  const std::string given = target.extension().string();
  const bool lower = !given.empty() && std::islower(static_cast<unsigned char>(given.back()));
  auto named = [&](const std::string& e) {
    std::string x = e;
    if (lower)
      for (char& c : x) c = char(std::tolower(static_cast<unsigned char>(c)));
    fs::path b = target;
    b.replace_extension(x);
    return b;
  };
  for (const std::string& e : exts) {
    const fs::path b = named(e);
    if (fs::exists(b, ec) && !overwrite) {
      *why = b.string() + " exists (--yes replaces it)";
      return false;
    }
  }
  for (const std::string& e : exts) {
    fs::path a = made;
    a.replace_extension(e);
    const fs::path b = named(e);
    if (!fs::exists(a, ec)) continue;
    fs::rename(a, b, ec);
    plat::dosfs::ForgetOwnChanges();
    if (ec) {
      *why = b.string() + ": " + ec.message();
      return false;
    }
  }
  return true;
}

// Exports blocks of the listed QGL file at list position i, each chosen in
// the font selection dialog as a user chooses it: every block, or the one
// named. Returns the number that failed.
int ExportBlocks(Session& s, int i, const std::vector<int>& blocks, const std::string& fileName) {
  AppState& app = App();
  int failed = 0;
  // -o FILE: the export is made in a folder of its own beside the target.
  fs::path madeIn;
  if (!fileName.empty()) {
    std::string tmpl = (fs::path(s.o.output) / "KEXXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::fprintf(stderr, "kernola: cannot write into %s: %s\n", Shown(s.o.output).c_str(),
                   std::strerror(errno));
      return 1;
    }
    madeIn = tmpl;
    plat::dosfs::ForgetOwnChanges();
    pu::user::Type(s.w, IDC_DESTDIR, ToDos(madeIn.string(), true));
    gConsole.holdSaved = true;
  }
  const std::string file(Conv().szFontFiles[i], strnlen(Conv().szFontFiles[i], FONTFILE_LEN));
  for (int b : blocks) {
    const int before = app.nConvertsDone;
    if (!pu::user::Select(s.w, IDC_FONTLIST, i) || !Conv().nState) {
      std::fprintf(stderr, "kernola: %s: the font's data cannot be shown\n", Shown(file).c_str());
      return failed + 1;
    }
    s.backend.QueueDialog(DLG_SELECTFONT, {DialogAction::SelectItem(15, b), DialogAction::Press(1)});
    if (s.o.verbose) std::printf("block %d of %s\n", b, Shown(file).c_str());
    pu::user::Click(s.w, IDC_CONVERT);
    gConsole.EndLine();
    if (app.nConvertsDone == before) {
      ++failed;
      continue;
    }
    std::string why;
    const fs::path target = fs::path(s.o.output) / fileName;
    if (!madeIn.empty() &&
        !MoveExport(madeIn, target, Conv().nCnvtType == CNVT_QGL_TO_OTL, s.o.answer > 0, &why)) {
      std::fprintf(stderr, "kernola: %s\n", Shown(why).c_str());
      ++failed;
    } else if (!madeIn.empty() && !s.o.quiet) {
      std::printf("saved %s in %s\n", gConsole.heldFont.c_str(), Shown(target.string()).c_str());
    }
  }
  if (!madeIn.empty()) {
    gConsole.holdSaved = false;
    std::error_code ec;
    fs::remove_all(madeIn, ec);
    plat::dosfs::ForgetOwnChanges();
    pu::user::Type(s.w, IDC_DESTDIR, ToDos(s.o.output, true));
  }
  return failed;
}

std::vector<int> BlocksToExport(int count, int only) {
  std::vector<int> blocks;
  for (int b = 0; b < count; ++b)
    if (only < 0 || b == only) blocks.push_back(b);
  return blocks;
}

// The fonts of a batch that it never came to. When it stopped, or when it
// went over more than a page or its one page was full, the directory's
// fonts are listed again from the first page: those beyond the ones the
// batch was given were not converted (a list that lost its place after a
// conversion ends early just so: its next page is empty, or it offers no
// other). The fonts of its pages that a stopped "Convert All!"
// left are counted already (untried). Says how many on standard error and
// returns those it found beyond the pages.
int NotReached(Session& s, const std::string& dosDir, int listed, int untried) {
  int missed = 0, total = listed;
  if (plat::dosfs::SetCurrentDrive(dosDir[0]) && plat::dosfs::ChangeDirectory(dosDir)) {
    // The status line of this listing is not progress of the batch.
    const bool quiet = s.o.quiet;
    s.o.quiet = true;
    Conv().nNumFonts = 0;
    FillFontListBox(s.w, 0);
    total = 0;
    do total += Conv().nNumAvailFonts;
    while (s.MoreFiles());
    missed = std::max(0, total - listed);
    s.o.quiet = quiet;
  }
  if (missed + untried > 0)
    std::fprintf(stderr, "kernola: %d of the %d fonts in %s were not converted\n", missed + untried,
                 std::max(total, listed), HostShown(dosDir).c_str());
  return missed;
}

// "Convert All!" is not offered for the TypeFoundry export, so the whole
// directory is exported as a user would do it by hand: every listed QGL
// file, and in it every font, chosen one by one in the font selection
// dialog (which gives each its own style letter in the file name).
int ConvertEachOtl(Session& s, const std::string& dir) {
  AppState& app = App();
  int failed = 0, listed = 0, pages = 0;
  bool lastPageFull = false;
  for (;;) {
    const int page = Conv().nNumAvailFonts;
    listed += page;
    ++pages;
    lastPageFull = page == MAX_AVAIL_FONTS;
    for (int i = 0; i < page; ++i) {
      const std::string file(Conv().szFontFiles[i], strnlen(Conv().szFontFiles[i], FONTFILE_LEN));
      failed += ExportBlocks(s, i, BlocksToExport(std::max(1, CountBlocks(dir + file)), -1), "");
    }
    if (!s.MoreFiles()) break;
  }
  if (pages > 1 || lastPageFull) failed += NotReached(s, dir, listed, 0);
  return FailIf(failed > 0 || app.nConvertsDone == 0);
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
  if (!o.pfaDir.empty()) {
    // Readable PostScript: where the .PFA beside each chosen .AFM is
    // looked for first.
    std::string dos = ToDos(o.pfaDir, true);
    if (dos.empty() || !plat::dosfs::IsDirectory(dos)) {
      std::fprintf(stderr, "kernola: %s: not a directory\n", o.pfaDir.c_str());
      return kExitFailed;
    }
    SetConfigData("FGPfaFiles", dos.c_str());
  }
  if (!s.ChooseType(o.type)) {
    std::fprintf(stderr, "kernola: cannot choose the conversion type\n");
    return kExitFailed;
  }
  if (o.type >= CNVT_QGL_TO_OTL) {
    // Exports go where the user is, as other font tools' do, unless -o
    // names a directory or, for one font, the file itself.
    if (o.output.empty()) o.output = ".";
    std::error_code ec;
    const std::string want = o.type == CNVT_QGL_TO_OTL ? ".OTL" : ".PFB";
    fs::path out = o.output;
    std::string ext = out.extension().string();
    for (char& c : ext) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (!fs::is_directory(out, ec) && ext == want) {
      const std::string name = out.filename().string();
      const std::string stem = out.stem().string();
      if (stem.empty() || stem.size() > 8 || stem.find_first_of(" .\\/:*?\"<>|") != std::string::npos) {
        std::fprintf(stderr, "kernola: %s: the file name must fit 8.3 (up to 8 characters before %s)\n",
                     Shown(o.output).c_str(), want.c_str());
        return kExitFailed;
      }
      s.outputFile = name;
      o.output = out.has_parent_path() ? out.parent_path().string() : ".";
    }
  }
  if (!o.output.empty()) {
    std::error_code ec;
    if (!fs::is_directory(o.output, ec)) {
      std::fprintf(stderr, "kernola: %s: %s\n", Shown(o.output).c_str(),
                   fs::exists(o.output, ec) ? "not a directory" : "no such directory");
      return kExitFailed;
    }
    if (access(o.output.c_str(), W_OK | X_OK) != 0) {
      std::fprintf(stderr, "kernola: cannot write into %s: %s\n", Shown(o.output).c_str(),
                   std::strerror(errno));
      return kExitFailed;
    }
  }
  s.ApplyWindowOptions();
  AppState& app = App();
  int visualStyle = 0;  // the radio button of --visual-block's style
  if (!o.visual.empty()) {
    std::error_code ec;
    fs::path p = fs::absolute(o.visual, ec);
    s.visualDir = fs::is_regular_file(p, ec) ? ToDos(p.parent_path().string(), true) : "";
    s.visualName = s.visualDir.empty() ? "" : ListedName(s.visualDir + p.filename().string());
    if (s.visualName.empty()) {
      std::fprintf(stderr, "kernola: %s: no such file\n", o.visual.c_str());
      return kExitFailed;
    }
    if (o.visualBlock >= 0) {
      plat::OFSTRUCT of;
      plat::HFILE h = plat::OpenFile((s.visualDir + s.visualName).c_str(), &of, plat::OF_READ);
      QGLHEADER head;
      std::uint32_t pos = 0;
      bool found = h != plat::HFILE_ERROR;
      for (int b = 0; found && b < o.visualBlock; ++b) found = GetFont(h, &head, &pos) != 0;
      if (found)
        found = plat::FileSeek(h, long(pos), 0) == long(pos) &&
                plat::FileRead(h, head.bytes.data(), QGL_HEADER_SIZE) == QGL_HEADER_SIZE;
      if (h != plat::HFILE_ERROR) plat::FileClose(h);
      static const std::map<int, int> buttons = {{STYLE_NORMAL, IDC_NORMAL},
                                                 {STYLE_BOLD, IDC_BOLD},
                                                 {STYLE_ITALIC, IDC_ITALIC},
                                                 {STYLE_BOLDITALIC, IDC_BOLDITALIC}};
      auto it = found ? buttons.find(head.u16(QGLHEADER::kStyle)) : buttons.end();
      if (it == buttons.end()) {
        std::fprintf(stderr, "kernola: %s has no block %d\n", o.visual.c_str(), o.visualBlock);
        return kExitFailed;
      }
      visualStyle = it->second;
    }
  }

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
    gConsole.batchTotal = CountListed(dos, Format(o.type).szPattern);
    if (o.type == CNVT_QGL_TO_OTL) return ConvertEachOtl(s, dos);
    int listed = 0, pages = 0;  // fonts of the pages given to "Convert All!", and the pages
    bool lastPageFull = false;
    for (;;) {
      listed += Conv().nNumAvailFonts;
      ++pages;
      lastPageFull = Conv().nNumAvailFonts == MAX_AVAIL_FONTS;
      for (int i = 0; i < Conv().nNumAvailFonts; ++i) s.QueueVisualFont();
      s.backend.QueueAnswers({pu::IDOK});  // message 65: the command line asked for the batch
      pu::user::Menu(s.w, IDM_CONVERTALL);
      // A batch that stopped (a font could not be selected, the disk is
      // full) is not taken up again on the next page.
      if (app.bBatchStopped || !s.MoreFiles()) break;
    }
    gConsole.EndLine();
    if (app.bBatchStopped || pages > 1 || lastPageFull)
      app.nConvertsFailed += NotReached(s, dos, listed, app.nBatchUntried);
    gConsole.batchTotal = 0;
    const int missing = ReportMissingCompanions(0, o);
    if (!o.quiet) {
      const int warnings = gConsole.problems + missing;
      std::printf("%d converted, %d failed, %d warning%s\n", app.nConvertsDone, app.nConvertsFailed, warnings,
                  warnings == 1 ? "" : "s");
    }
    return FailIf(app.nConvertsFailed > 0 || app.nConvertsDone == 0);
  }

  int failed = 0;
  for (const std::string& src : o.sources) {
    if (const std::string why = SourceProblem(src); !why.empty()) {
      std::fprintf(stderr, "kernola: %s: %s\n", Shown(src).c_str(), why.c_str());
      ++failed;
      continue;
    }
    std::error_code ec;
    fs::path p = fs::absolute(src, ec);
    std::string dosDir = ToDos(p.parent_path().string(), true);
    std::string dosFile = dosDir.empty() ? "" : ListedName(dosDir + p.filename().string());
    if (!dosFile.empty()) Session::NarrowListingTo(dosFile);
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
    if (o.type >= CNVT_QGL_TO_OTL) {
      const int count = CountBlocks(dosDir + dosFile);
      if (o.block >= count) {
        std::fprintf(stderr, "kernola: %s has no block %d (it has %d)\n", Shown(src).c_str(), o.block, count);
        ++failed;
        continue;
      }
      const std::vector<int> blocks = BlocksToExport(std::max(1, count), o.block);
      if (!s.outputFile.empty() && blocks.size() > 1) {
        std::fprintf(stderr, "kernola: %s holds %d fonts and -o names one file: add --block N\n",
                     Shown(src).c_str(), count);
        ++failed;
        continue;
      }
      failed += ExportBlocks(s, i, blocks, s.outputFile);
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
    if (visualStyle) pu::user::Click(s.w, visualStyle);
    s.QueueVisualFont();
    const std::size_t missingBefore = app.szMissingCompanions.size();
    pu::user::Click(s.w, IDC_CONVERT);
    gConsole.EndLine();
    ReportMissingCompanions(missingBefore, o);
    if (app.nConvertsDone == before) {
      ++failed;
      if (o.type == CNVT_SUBSTITUTION && o.visual.empty())
        std::fprintf(stderr, "kernola: no visual font was chosen (--visual FILE.QGL)\n");
    }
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
      std::printf(
          "%s\t%s\t%s\n",
          Shown(std::string(cs.szFontFiles[i], strnlen(cs.szFontFiles[i], FONTFILE_LEN))).c_str(),
          Shown(std::string(cs.szShortFaceNames[i], strnlen(cs.szShortFaceNames[i], SHORTFACE_LEN))).c_str(),
          Shown(std::string(cs.szFaceNames[i], strnlen(cs.szFaceNames[i], FACENAME_LEN))).c_str());
    if (!s.MoreFiles()) break;
  }
  o.quiet = quiet;
  if (total == 0 && !quiet)
    std::fprintf(stderr, "kernola: %s\n", LoadConverterString(msg::NO_FONTS_FOUND).c_str());
  return kExitOk;
}

// One showing of dialog 3 through "Font File Info...": the file chosen in
// the file dialog, then the given actions. The record of dialog 3, or null.
const pu::DialogRecord* ShowFontProps(Session& s, const std::string& dosDir, const std::string& name,
                                      std::vector<DialogAction> actions) {
  s.backend.QueueDialog(
      DLG_FILEOPEN,
      {DialogAction::FocusOn(17), DialogAction::TypeText(17, dosDir + "*.QGL"), DialogAction::FocusOn(15),
       DialogAction::TypeText(13, name), DialogAction::FocusOn(13), DialogAction::Press(14)});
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
    static const std::map<std::string, int> ids = {
        {"family", 20}, {"psname", 27}, {"psfile", 28}, {"default", 23}};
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
  // Every block shown in one opening of the dialog, which reads the file's
  // chain of blocks once.
  std::vector<DialogAction> look;
  for (int b = 0; b < blocks; ++b) {
    if (o.block >= 0 && b != o.block) continue;
    look.push_back(DialogAction::SelectItem(15, b));
    look.push_back(DialogAction::TakeLook());
  }
  look.push_back(DialogAction::Press(2));
  const pu::DialogRecord* all = ShowFontProps(s, dosDir, name, look);
  if (!all) return kExitFailed;
  std::size_t seen = 0;
  for (int b = 0; b < blocks; ++b) {
    if (o.block >= 0 && b != o.block) continue;
    if (seen >= all->looks.size()) return kExitFailed;
    const pu::Window& atLook = all->looks[seen++];
    const pu::Control* shown = atLook.Find(15);
    std::printf("block %d: %s\n", b,
                Shown(shown && b < int(shown->items.size()) ? shown->items[b] : items[b]).c_str());
    std::printf("  family=%s\n  psname=%s\n  psfile=%s\n  default=%s\n", field(atLook, 20).c_str(),
                field(atLook, 27).c_str(), field(atLook, 28).c_str(), field(atLook, 23).c_str());
    if (!cli::PrintBlockFacts(src, b)) ++gConsole.problems;
  }
  return FailIf(gConsole.problems > 0);
}

int RunReinstall(Session& s) {
  pu::user::Menu(s.w, IDM_REINSTALL);
  return FailIf(gConsole.problems > 0);
}

// ---- the main window ------------------------------------------------------------

// Without a command the main window opens, when there is a display to open
// it on; "gui" opens it in any case. The windows are the program
// kernola-gui beside this one, so that the command line never loads the
// window system. -1 when the arguments ask for a command.
int OpenWindows(int argc, char** argv) {
  std::vector<std::string> pass;
  bool gui = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "gui" && !gui) {
      gui = true;
    } else if (a == "--root" && i + 1 < argc) {
      pass.push_back(a);
      pass.push_back(argv[++i]);
    } else if (gui) {
      pass.push_back(a);  // the rest is the windows' own (-platform, ...)
    } else {
      return -1;
    }
  }
  bool display = false;
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* e = std::getenv(v); e && *e) display = true;
  if (!gui && !display) {
    std::fprintf(stderr, "kernola: no display to open the main window on; give a command\n");
    cli::Usage(stderr);
    return kExitUsage;
  }
  char self[4096];
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  std::string dir = n > 0 ? std::string(self, std::size_t(n)) : std::string("./kernola");
  const std::string program = dir.substr(0, dir.rfind('/') + 1) + "kernola-gui";
  std::vector<char*> args;
  args.push_back(const_cast<char*>("kernola"));
  for (std::string& a : pass) args.push_back(a.data());
  args.push_back(nullptr);
  execv(program.c_str(), args.data());
  std::fprintf(stderr, "kernola: the main window cannot be opened: %s: %s\n", program.c_str(),
               std::strerror(errno));
  return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  if (int rc = OpenWindows(argc, argv); rc >= 0) return rc;
  cli::InitTerminalEncoding();
  Options o = cli::Parse(argc, argv);
  gConsole.Init(&o);
  // One command and the process ends: what the DOS layer has seen of the
  // host holds for the run, but for the run's own changes.
  plat::dosfs::SetShortRun(true);
  std::string root = o.root.empty() ? DefaultEnvironmentRoot() : o.root;
  // The folders the runs before this one read, as long as they are unchanged.
  const std::string listings = root + "/" + LISTINGS_FILE_NAME;
  plat::dosfs::LoadListings(listings);
  std::string error;
  if (!SetUpEnvironment(root, &error)) {
    std::fprintf(stderr, "kernola: %s\n", error.c_str());
    return kExitFailed;
  }
  int rc;
  {
    Session s(o);
    App().nStartType = o.type;
    if (o.command == "convert" && o.allDir.empty() && !o.sources.empty()) {
      // The window starts showing the first font to be converted alone.
      std::error_code ec;
      const fs::path first = fs::absolute(o.sources[0], ec);
      const std::string dir = ec ? std::string() : ToDos(first.parent_path().string(), true);
      if (!dir.empty() && fs::is_regular_file(first, ec))
        Session::NarrowListingTo(ListedName(dir + first.filename().string()));
    }
    if (!s.Start(root)) return kExitFailed;
    if (o.command == "convert")
      rc = RunConvert(s);
    else if (o.command == "list")
      rc = RunList(s);
    else if (o.command == "info")
      rc = RunInfo(s);
    else if (o.command == "glyphs")
      rc = cli::RunGlyphs(o);
    else if (o.command == "preview")
      rc = cli::RunPreview(o);
    else
      rc = RunReinstall(s);
    gConsole.EndLine();
    // A settings file that could not be read or written has been said; the
    // run did not do all that was asked.
    if (rc == kExitOk && Report().nSettingsFailures > 0) rc = kExitFailed;
    // Only a cache: a run that cannot keep it has lost nothing.
    plat::dosfs::SaveListings(listings);
  }
  std::fflush(stdout);
#if !defined(__SANITIZE_ADDRESS__)
  // Every file the command wrote is closed and every message written: what
  // is left is the freeing of the layers' listings, caches and tables,
  // which the end of the process does at once. With a handle still open its
  // closing (and the removal of a replacement never committed) is left to
  // the normal exit.
  if (plat::OpenHandleCount() == 0) {
    std::fflush(stderr);
    _exit(rc);
  }
#endif
  return rc;
}
