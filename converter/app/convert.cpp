// The conversion of one font: to QGL through a reader row, or from QGL
// through an exporter row, and the installation of a new QGL font.
#include <cstdio>
#include <string>
#include <vector>

#include "converter/app/app_state.h"
#include "converter/app/driver.h"
#include "converter/app/settings.h"
#include "converter/app/winctl.h"
#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "platform/profile/profile.h"

namespace {

// The wait cursor while a conversion runs, restored however it ends.
class WaitCursorGuard {
 public:
  WaitCursorGuard() { ctl::WaitCursor(true); }
  ~WaitCursorGuard() { ctl::WaitCursor(false); }
  WaitCursorGuard(const WaitCursorGuard&) = delete;
  WaitCursorGuard& operator=(const WaitCursorGuard&) = delete;
};

// An open file, closed when its owner goes unless handed on first. A QGL
// destination is a replacement: closed so, uncommitted, its file stays as
// it was.
class FileHandle {
 public:
  explicit FileHandle(plat::HFILE h = 0) : h_(h > 0 ? h : 0) {}
  ~FileHandle() { Close(); }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  plat::HFILE get() const { return h_; }
  explicit operator bool() const { return h_ > 0; }
  void Close() {
    if (h_ > 0) plat::FileClose(h_);
    h_ = 0;
  }
  // For a call that closes the file itself.
  plat::HFILE Release() {
    plat::HFILE h = h_;
    h_ = 0;
    return h;
  }

 private:
  plat::HFILE h_ = 0;
};

// The source font: closed exactly once, by its owner unless a reader's
// close or kern step has closed it (bSourceClosedByReader).
class SourceFile {
 public:
  explicit SourceFile(plat::HFILE h) : h_(h > 0 ? h : 0) {
    ConvertState& cs = Conv();
    cs.hRead = h_;
    cs.bSourceClosedByReader = false;
    cs.bSourceIncomplete = false;
  }
  ~SourceFile() { Close(); }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  plat::HFILE get() const { return h_; }
  explicit operator bool() const { return h_ > 0; }
  void Close() {
    ConvertState& cs = Conv();
    if (h_ > 0 && !cs.bSourceClosedByReader) plat::FileClose(h_);
    cs.bSourceClosedByReader = true;
    cs.hRead = 0;
    h_ = 0;
  }

 private:
  plat::HFILE h_ = 0;
};

// False when a settings file could not take the line (reported): the font
// is in its file but not installed everywhere it should be.
bool InstallFont(plat::ui::HWND w, const std::string& destPath, std::uint16_t style) {
  QglWriterState& q = Qgl();
  q.cFontsInFile = std::uint8_t(q.cFontsInFile | style);
  char value[160];
  std::snprintf(value, sizeof value, "%d %s %d", int(q.cFontsInFile),
                SafeIniText(FileNameOf(destPath)).c_str(), Conv().nMarkAsResident);
  std::string name = SafeIniText(ctl::Text(w, IDC_NAME, 31));
  bool ok = true;
  if (App().bAutoSave && !plat::profile::WritePrivateProfileString("OrnagrafFonts", name.c_str(), value,
                                                                   OrnagrafIniPath().c_str())) {
    SetProblemArg(OrnagrafIniPath().c_str());
    SettingsFailure(msg::NOT_INSTALLED);
    ok = false;
  }
  if (!SetConfigFont(name.c_str(), value)) ok = false;
  return ok;
}

void ShowSaved(const char* path) {
  StatusShowMessage(msg::SAVED_NEW_FONT, {TextArg(path)});
  App().szLastSaved = path;
}

// Types 8 and 9: the selected font of the QGL source through the type's
// exporter row. The row's close step closes the output itself.
int ExportFromQgl(SourceFile& src) {
  const ExporterRow& e = ExporterRows()[Conv().nCnvtType - CNVT_QGL_TO_OTL];
  plat::OFSTRUCT outOf;
  FileHandle out(e.OpenOtherCompany(&outOf, src.get()));
  if (!out || !e.PrepOtherCompany(src.get(), out.get())) return 0;
  while (e.ParseOtherCompany(src.get(), out.get())) {
  }
  const bool complete = e.CloseOtherCompany(out.Release(), src.get()) != 0;
  src.Close();
  // Incomplete: the writer has said what went wrong; nothing was saved.
  if (!complete) return 0;
  ShowSaved(outOf.szPathName);
  return 1;
}

// The progress line shown for a registered key: the same few hundred keys
// come in every font of a batch, so a key's line is kept once the key comes
// again for the format of the run. A run of one font keeps none: each line
// is made in one scratch string, which takes no fresh memory.
const std::string& ProgressText(const std::string& progress, std::uint16_t key) {
  static std::string format;
  static bool plain = false;
  static std::vector<bool> seen;          // by key: its line was made before
  static std::vector<std::string> texts;  // by key; "" while not kept
  static std::string scratch;
  if (format != progress) {
    format = progress;
    plain = RegisteredTextIsPlain(format);
    seen.clear();
    texts.clear();
  }
  if (key < texts.size() && !texts[key].empty()) return texts[key];
  if (key >= seen.size()) seen.resize(std::size_t(key) + 1);
  if (!seen[key]) {
    seen[key] = true;
    scratch = RegisteredText(progress, key, key, plain);
    return scratch;
  }
  if (key >= texts.size()) texts.resize(std::size_t(key) + 1);
  texts[key] = RegisteredText(progress, key, key, plain);
  return texts[key];
}

// How the writing of a QGL font ends.
enum class Ending { Complete, Aborted, TooLarge };

// The characters, the kern lists and the completed header of the new font
// block; the reader's close step is called on every way out.
Ending WriteQglFont(const ReaderRow& r, SourceFile& src, plat::HFILE dst, std::uint16_t emSize,
                    const std::string& progress) {
  const int t = Conv().nCnvtType;
  QglWriterState& q = Qgl();
  Ending ending = Ending::Complete;
  int registered = 0;
  {
    plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
    for (;;) {
      plat::Block outline;
      std::int16_t width = 0;
      std::uint16_t key = 0;
      if (!r.ParseForChar(src.get(), &outline, &width, &key)) break;
      if (t != CNVT_SUBSTITUTION && work && outline) CheckPents(outline, work);
      int rc = RegisterChar(dst, std::move(outline), width, key);
      if (rc == REGCHAR_TOOLARGE || QglGrowthExceeded(dst)) {
        ending = Ending::TooLarge;
        break;
      }
      if (rc == REGCHAR_WRITEFAIL) {
        ending = Ending::Aborted;
        break;
      }
      if (rc == REGCHAR_DONE) {
        ++registered;
        StatusShow("%s", ProgressText(progress, key).c_str());
      }
    }
  }
  r.CloseParse(src.get());
  if (ending != Ending::Complete) return ending;
  // A font without a single character, or read from a source that ended
  // early, is no conversion: nothing is saved or installed.
  if (registered == 0 || Conv().bSourceIncomplete) return Ending::Aborted;
  r.ParseForKerns(src.get(), q.FFOffsetArray, Keys().nFirstChar);
  int dk = DumpKerns(dst, q.dwHoldPos);
  if (dk != DUMPKERNS_DONE) return dk == DUMPKERNS_TOOLARGE ? Ending::TooLarge : Ending::Aborted;
  if (!DumpInFFOffsetArray(dst, q.dwHoldPos, emSize)) return Ending::Aborted;
  return Ending::Complete;
}

// Types 0-7: the source font through the type's reader row into a new
// block of the destination QGL file, which takes the old file's place only
// when complete; then the font is installed.
int ConvertToQgl(plat::ui::HWND w, SourceFile& src, const std::string& progress) {
  ConvertState& cs = Conv();
  AppState& app = App();
  const ReaderRow& r = ReaderRows()[cs.nCnvtType];
  std::uint16_t emSize = 512;
  // Only a substitution font's dialog marks a font resident.
  cs.nMarkAsResident = 0;
  if (!r.PrepParse(src.get(), &emSize)) return 0;
  std::uint32_t blockStart = 0;
  plat::OFSTRUCT& qof = cs.oQgl;
  FileHandle dst(OpenQgl(app.szDestDir, app.szDestFile, &qof, &blockStart));
  if (!dst) {
    r.CloseParse(src.get());
    return 0;
  }
  cs.hQgl = dst.get();
  const std::uint16_t style = Qgl().fHead.u16(QGLHEADER::kStyle);

  Ending ending = WriteQglFont(r, src, dst.get(), emSize, progress);
  if (ending == Ending::Complete) {
    src.Close();
    if (!CloseQgl(dst.Release())) ending = Ending::Aborted;
  }
  cs.hQgl = 0;
  if (ending != Ending::Complete) {
    // The abort: the file as it was, nothing installed.
    if (ending == Ending::TooLarge) WeHaveProblem(msg::FONT_TOO_COMPLICATED);
    src.Close();
    dst.Close();
    StatusShow("%s", LoadConverterString(msg::CONVERSION_ABORTED).c_str());
    return 0;
  }
  // The font file is complete; what follows only records it.
  if (!InstallFont(w, qof.szPathName, style)) return 0;
  ShowSaved(qof.szPathName);
  return 1;
}

}  // namespace

int Convert(plat::ui::HWND w, int /*iFont*/) {
  WaitCursorGuard cursor;
  const std::string progress = LoadConverterString(msg::REGISTERED_CHAR);
  GetDataFromControls(w);
  ConvertState& cs = Conv();
  SourceFile src(plat::OpenFile(cs.oRead.szPathName, &cs.oRead, plat::OF_READ | plat::OF_REOPEN));
  if (!src) return 0;  // the source cannot be reopened: the conversion ends silently
  ApplyKernDefaults(w);
  const int t = cs.nCnvtType;
  if (!TypeAvailable(t)) {
    src.Close();
    StatusShow("%s", NotAvailableText(t).c_str());
    return 0;
  }
  return t >= CNVT_QGL_TO_OTL ? ExportFromQgl(src) : ConvertToQgl(w, src, progress);
}
