// The font properties dialog (3), the kern tolerance dialog (7), the font
// selection dialog (8) and the about box (4).
#include <cstdlib>
#include <cstring>

#include "converter/app/app_state.h"
#include "converter/app/dialogs.h"
#include "converter/app/winctl.h"
#include "converter/core/convert_state.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/resources/templates.h"

namespace {

// The IDF_ ids belong to the properties and selection dialogs, which both name their list box
// IDF_LIST; the IDK_ ids belong to the kern dialog. Each handler below receives only its own
// dialog's events, so the shared number does not clash.
enum : int {
  IDF_LIST = 15,
  IDF_FAMILY = 20,
  IDF_DEFAULT = 23,
  IDF_PSNAME = 27,
  IDF_PSFILE = 28,
  IDK_PERCENT = 241,
  IDK_LOCKED = 242,
};

// A QGL file holds at most one block per style, so a walk of more blocks
// than this is a damaged file; the bound also ends chains that loop.
constexpr int kMaxBlocks = 4096;

// Fails on a short read as well as on a failed seek, so a position with fewer than QGL_HEADER_SIZE
// bytes behind it counts as no block. The bytes in h are then not to be used.
bool ReadHeaderAt(plat::HFILE f, std::uint32_t pos, QGLHEADER* h) {
  if (plat::FileSeek(f, long(pos), 0) != long(pos)) return false;
  return plat::FileRead(f, h->bytes.data(), QGL_HEADER_SIZE) == QGL_HEADER_SIZE;
}

bool KnownFormat(const QGLHEADER& h) {
  std::uint16_t f = h.u16(QGLHEADER::kFormat);
  return f == 100 || f == 101;
}

// The start positions of the blocks that dialog 3 lists.
std::vector<std::uint32_t> WalkBlocks(plat::HFILE f, std::vector<QGLHEADER>* headers) {
  std::vector<std::uint32_t> starts;
  std::uint32_t pos = 0;
  QGLHEADER h;
  while (int(starts.size()) < kMaxBlocks && ReadHeaderAt(f, pos, &h) && KnownFormat(h)) {
    starts.push_back(pos);
    if (headers) headers->push_back(h);
    std::uint16_t len = h.u16(QGLHEADER::kBlockLength);
    if (len == 0) break;
    pos += len;
  }
  return starts;
}

// Opens the QGL file of dialog 3 or 8 for reading; when it cannot be
// opened, the problem box for number 4 and the dialog ends.
plat::HFILE OpenForDialog(plat::ui::HWND w, const std::string& path) {
  plat::OFSTRUCT of;
  plat::HFILE f = plat::OpenFile(path.c_str(), &of, plat::OF_READ);
  if (f == plat::HFILE_ERROR) {
    SetProblemArg(msg::PROBLEM_CANT_OPEN);
    WeHaveProblem(msg::PROBLEM_CANT_OPEN);
    ctl::End(w, 0);
  }
  return f;
}

// FFHeader is the working copy of the block chosen in the list, and iCurrFont is that block's
// index in headers. Selecting another entry reloads both from headers, so texts typed for the
// entry before are dropped unless Ok has run.
class FontPropDialog : public ctl::Handler {
 public:
  std::string path;
  QGLHEADER FFHeader;
  int iCurrFont = 0;
  std::vector<QGLHEADER> headers;

  void Show(plat::ui::HWND w) {
    ctl::SetText(w, IDF_FAMILY, FFHeader.family());
    ctl::SetText(w, IDF_PSNAME, FFHeader.psName());
    ctl::SetText(w, IDF_PSFILE, FFHeader.psFile());
    ctl::SetText(w, IDF_DEFAULT, std::to_string(FFHeader.u16(QGLHEADER::kDefaultChar)));
  }

  void OnInit(plat::ui::HWND w) override {
    plat::HFILE f = OpenForDialog(w, path);
    if (f == plat::HFILE_ERROR) return;
    WalkBlocks(f, &headers);
    plat::FileClose(f);
    ctl::ListReset(w, IDF_LIST);
    for (const QGLHEADER& h : headers)
      ctl::ListAdd(w, IDF_LIST, h.family() + StyleText(h.u16(QGLHEADER::kStyle)));
    iCurrFont = 0;
    if (!headers.empty()) FFHeader = headers[0];
    Show(w);
  }

  // Works on FFHeader as loaded, so the header bytes that have no control in the dialog go back to
  // the file unchanged.
  void Ok(plat::ui::HWND w) {
    std::string def = ctl::Text(w, IDF_DEFAULT, 16);
    char* end = nullptr;
    unsigned long key = std::strtoul(def.c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the value round, so a negative entry is caught by its
    // first character. Text without leading digits leaves end at the start and also gives 0.
    if (end == def.c_str() || def[0] == '-') key = 0;
    FFHeader.set_u16(QGLHEADER::kDefaultChar, std::uint16_t(key));
    // Each text and its NUL overwrite the field's start; the bytes behind
    // (the copyright notice after the PostScript name) stay.
    auto put = [&](int off, std::size_t maxLen, std::string text, bool nul) {
      if (text.size() > maxLen) text.resize(maxLen);
      std::memcpy(&FFHeader.bytes[off], text.data(), text.size());
      if (nul) FFHeader.bytes[off + text.size()] = 0;
    };
    // The limits are one less than the sizes asked of the controls, which leaves a byte for the
    // NUL. A family of 5 letters writes 6 bytes: the letters and the 0.
    put(QGLHEADER::kFamily, 46, ctl::Text(w, IDF_FAMILY, 47), true);
    put(QGLHEADER::kPSName, 78, ctl::Text(w, IDF_PSNAME, 79), true);
    put(QGLHEADER::kPSFile, 15, ctl::Text(w, IDF_PSFILE, 16), true);

    // The header goes into a copy of the file that replaces it whole, so
    // that no moment leaves half a header in the file. A write that fails
    // is said and the dialog ends without result.
    plat::OFSTRUCT of;
    plat::HFILE f = plat::OpenReplacement(path.c_str(), &of, true);
    bool written = f != plat::HFILE_ERROR;
    if (written) {
      // The block is found by walking the replacement itself under the same rules as OnInit, so
      // iCurrFont means the same block in both walks as long as the file has not changed in
      // between.
      std::vector<std::uint32_t> starts = WalkBlocks(f, nullptr);
      if (iCurrFont < int(starts.size())) {
        long at = long(starts[iCurrFont]);
        // The commit is reached only when the seek and the full header write both succeed.
        // Otherwise the handle is closed without a commit and the result is a failure.
        if (plat::FileSeek(f, at, 0) == at &&
            plat::FileWrite(f, FFHeader.bytes.data(), QGL_HEADER_SIZE) == QGL_HEADER_SIZE)
          written = plat::FileCommit(f);  // closes f either way
        else
          written = (plat::FileClose(f), false);
      } else {
        plat::FileClose(f);  // the block cannot be reached: nothing is written
      }
    }
    if (!written) WeHaveProblem(msg::DISK_FULL);
    ctl::End(w, written ? 1 : 0);
  }

  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    if (id == IDF_LIST && n == ctl::Notify::SelChange) {
      int sel = ctl::ListSel(w, IDF_LIST);
      if (sel >= 0 && sel < int(headers.size())) {
        iCurrFont = sel;
        FFHeader = headers[sel];
        Show(w);
      }
    } else if (id == IDF_LIST && n == ctl::Notify::DblClk) {
      // A double click saves and ends the dialog just as OK does.
      Ok(w);
    } else if (id == plat::ui::IDOK && n == ctl::Notify::Clicked) {
      Ok(w);
    } else if (id == plat::ui::IDCANCEL && n == ctl::Notify::Clicked) {
      ctl::End(w, 0);
    }
  }
};

// Owner window for the properties dialog. RunFontPropDlg takes no owner of its own, so
// InitFontPropDlg has to run before it; until then the owner is null.
plat::ui::HWND gPropOwner = nullptr;

// Lets the user pick one block of a file that holds several. The result goes into AppState:
// nFontNumInFile gets the block's index and szNewFontTypeName the output name made from its style.
class SelectFontDialog : public ctl::Handler {
 public:
  std::string path;
  plat::HFILE open = plat::HFILE_ERROR;  // the file already open at path, if any
  std::vector<QGLHEADER> headers;

  void OnInit(plat::ui::HWND w) override {
    // Set before the file is opened, so that a failed open leaves block 0 selected and not the
    // choice from an earlier file.
    App().nFontNumInFile = 0;
    if (open != plat::HFILE_ERROR) {
      // A handle passed in stays the caller's and is not closed here, but reading the headers
      // moves its file position.
      headers = BlockHeaders(open);
    } else {
      plat::HFILE f = OpenForDialog(w, path);
      if (f == plat::HFILE_ERROR) return;
      headers = BlockHeaders(f);
      plat::FileClose(f);
    }
    ctl::ListReset(w, IDF_LIST);
    for (const QGLHEADER& hd : headers)
      ctl::ListAdd(w, IDF_LIST, hd.psName() + StyleText(hd.u16(QGLHEADER::kStyle)));
  }

  void Ok(plat::ui::HWND w) {
    AppState& app = App();
    int sel = ctl::ListSel(w, IDF_LIST);
    // No selection, or an index past the headers that were read, falls back to the first block.
    app.nFontNumInFile = sel < 0 ? 0 : sel;
    if (app.nFontNumInFile >= int(headers.size())) app.nFontNumInFile = 0;
    std::uint16_t style =
        headers.empty() ? std::uint16_t(STYLE_NORMAL) : headers[app.nFontNumInFile].u16(QGLHEADER::kStyle);
    // Without a main window the field is empty, and the output name is then just the style letter
    // and the extension.
    std::string field = app.hMain ? ctl::Text(app.hMain, IDC_FILENAME, 81) : std::string();
    app.szNewFontTypeName = SelectFontOutputName(field, style, Conv().nCnvtType == CNVT_QGL_TO_OTL);
    ctl::End(w, 1);
  }

  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    if ((id == IDF_LIST && n == ctl::Notify::DblClk) || (id == plat::ui::IDOK && n == ctl::Notify::Clicked)) {
      Ok(w);
    } else if (id == plat::ui::IDCANCEL && n == ctl::Notify::Clicked) {
      // The flag tells the rest of the program of the cancel; a dialog that ends because its file
      // did not open also returns 0 but leaves the flag alone.
      App().bCancelPressed = true;
      ctl::End(w, 0);
    }
  }
};

class KernDialog : public ctl::Handler {
 public:
  bool locked = false;
  void OnInit(plat::ui::HWND w) override {
    ConvertState& cs = Conv();
    ctl::SetText(w, IDK_PERCENT, std::to_string(cs.nPercentKern));
    locked = cs.bUserHasLockedKernPercentage;
    ctl::Check(w, IDK_LOCKED, locked);
  }
  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    if (n != ctl::Notify::Clicked) return;
    if (id == IDK_LOCKED) {
      // The handler flips the box itself, taking the state now shown as the old one.
      locked = !ctl::Checked(w, IDK_LOCKED);
      ctl::Check(w, IDK_LOCKED, locked);
    } else if (id == plat::ui::IDOK) {
      ConvertState& cs = Conv();
      int v = std::atoi(ctl::Text(w, IDK_PERCENT, 16).c_str());
      // Keeps the percentage within 6 to 50: an entry of 3 becomes 6, 80 becomes 50, and text that
      // is no number is read by atoi as 0 and so becomes 6.
      cs.nPercentKern = v < 6 ? 6 : v > 50 ? 50 : v;
      // From here on ApplyKernDefaults leaves the percentage alone, even if the user confirmed the
      // value unchanged.
      cs.bUserHasSetKernPercentage = true;
      cs.bUserHasLockedKernPercentage = ctl::Checked(w, IDK_LOCKED);
      ctl::End(w, 1);
    } else if (id == plat::ui::IDCANCEL) {
      ctl::End(w, 0);
    }
  }
};

class AboutDialog : public ctl::Handler {
 public:
  void OnCommand(plat::ui::HWND w, int id, ctl::Notify n) override {
    if (n == ctl::Notify::Clicked && (id == plat::ui::IDOK || id == plat::ui::IDCANCEL)) ctl::End(w, 1);
  }
};

}  // namespace

char StyleLetter(std::uint16_t style) {
  switch (style) {
    case STYLE_NORMAL:
      return 'N';
    case STYLE_BOLD:
      return 'B';
    case STYLE_ITALIC:
      return 'I';
    case STYLE_BOLDITALIC:
      return 'T';
    default:
      return 'N';
  }
}

std::string StyleText(std::uint16_t style) {
  switch (style) {
    case STYLE_NORMAL:
      return LoadConverterString(msg::STYLE_NORMAL_TEXT);
    case STYLE_BOLD:
      return LoadConverterString(msg::STYLE_BOLD_TEXT);
    case STYLE_ITALIC:
      return LoadConverterString(msg::STYLE_ITALIC_TEXT);
    case STYLE_BOLDITALIC:
      return LoadConverterString(msg::STYLE_BOLDITALIC_TEXT);
    default:
      return "";
  }
}

// Reads the block at *pPosition and moves the position on to the next one. A return of 0 has two
// meanings: the header could not be read, or its block length is 0. The position stays put in both
// cases, and in the second the header is filled.
int GetFont(plat::HFILE file, QGLHEADER* header, std::uint32_t* pPosition) {
  if (!ReadHeaderAt(file, *pPosition, header)) return 0;
  std::uint16_t len = header->u16(QGLHEADER::kBlockLength);
  if (len == 0) return 0;
  *pPosition += len;
  return 1;
}

std::vector<QGLHEADER> BlockHeaders(plat::HFILE file) {
  std::vector<QGLHEADER> headers;
  std::uint32_t pos = 0;
  QGLHEADER h;
  for (int n = 0; n < kMaxBlocks; ++n) {
    const std::uint32_t before = pos;
    const int more = GetFont(file, &h, &pos);
    // Tells the two zero results of GetFont apart by reading the same place again. A readable
    // header with length 0 is the last block and is kept; an unreadable one ends the list without
    // an entry. Unlike WalkBlocks, no format is checked here.
    if (!more && !ReadHeaderAt(file, before, &h)) break;
    headers.push_back(h);
    if (!more) break;
  }
  return headers;
}

// Cuts the field to 8 characters before looking for the dot. "ARIAL.OTL" becomes "ARIAL.OT" and,
// for bold, "ARIALB" plus the extension. "LONGNAME.OTL" loses its dot in the cut, so its last
// letter is replaced: "LONGNAMB". The base name therefore never exceeds 8 characters.
std::string SelectFontOutputName(const std::string& field, std::uint16_t style, bool otl) {
  std::string s = field.substr(0, 8);
  char letter = StyleLetter(style);
  std::size_t dot = s.find('.');
  if (dot != std::string::npos) {
    s = s.substr(0, dot) + letter;
  } else if (!s.empty()) {
    s.back() = letter;
  } else {
    s = std::string(1, letter);
  }
  return s + (otl ? ".otl" : ".pfb");
}

void InitFontPropDlg(plat::ui::HWND owner) { gPropOwner = owner; }

int RunFontPropDlg(const std::string& path) {
  FontPropDialog d;
  d.path = path;
  return ctl::RunDialog(DLG_FONTPROPS, gPropOwner, d) == 1 ? 1 : 0;
}

// Pass HFILE_ERROR as open to have the dialog open path itself. The result is 1 only when a font
// was confirmed.
int RunSelectFont(plat::ui::HWND owner, const std::string& path, plat::HFILE open) {
  SelectFontDialog d;
  d.path = path;
  d.open = open;
  return ctl::RunDialog(DLG_SELECTFONT, owner, d) == 1 ? 1 : 0;
}

int RunPreferences(plat::ui::HWND owner) {
  KernDialog d;
  return ctl::RunDialog(DLG_KERN, owner, d) == 1 ? 1 : 0;
}

void RunAbout(plat::ui::HWND owner) {
  AboutDialog d;
  ctl::RunDialog(DLG_ABOUT, owner, d);
}
