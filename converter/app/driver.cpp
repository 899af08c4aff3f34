#include "converter/app/driver.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "converter/app/app_state.h"
#include "converter/app/dialogs.h"
#include "converter/app/settings.h"
#include "converter/app/winctl.h"
#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"
#include "platform/profile/profile.h"

namespace {

constexpr FormatInfo kFormats[CNVT_NUM_TYPES] = {
    {100, "TdfFiles", "*.tdf"},   {101, "DgiFiles", "*.dfi"},  {102, "FGAfmFiles", "*.afm"},
    {103, "TFFiles", "*.otl"},    {104, "AFFiles", "*.afm"},   {105, "TDFiles", "*.ff"},
    {106, "AT1Files", "*.pfb;*.pfa;*.t1"},  {107, "FNTFiles", "*.fnt"},  {108, "QGLFiles", "*.qgl"},
    {109, "QGLFiles", "*.qgl"},
};

constexpr int kMaxGrowth = int(QGL_GROWTH_LIMIT);
constexpr int MSG_NOT_INSTALLED = 140;

void CopyField(char* dst, std::size_t size, const std::string& src) {
  std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

std::string DirectoryOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

std::string FileNameOf(const std::string& path) {
  std::size_t cut = path.find_last_of("\\:");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool SourceCloseOnce(plat::HFILE* h) {
  ConvertState& cs = Conv();
  if (!cs.bSourceClosedByReader && *h > 0) plat::FileClose(*h);
  cs.bSourceClosedByReader = true;
  *h = 0;
  return true;
}

void ShowStyleButtons(plat::ui::HWND w, unsigned style) {
  ctl::Check(w, IDC_NORMAL, style & STYLE_NORMAL);
  ctl::Check(w, IDC_BOLD, style & STYLE_BOLD);
  ctl::Check(w, IDC_ITALIC, style & STYLE_ITALIC);
  ctl::Check(w, IDC_BOLDITALIC, style & STYLE_BOLDITALIC);
}

}  // namespace

const FormatInfo& Format(int type) {
  if (type < 0 || type >= CNVT_NUM_TYPES) type = 0;
  return kFormats[type];
}

bool TypeAvailable(int type) {
  if (type < 0 || type >= CNVT_NUM_TYPES) return false;
  if (type < CNVT_QGL_TO_OTL) {
    const ReaderRow& r = ReaderRows()[type];
    return r.ShowAvailableFonts && r.MakeAutoFileName && r.PrepParse && r.ParseForChar &&
           r.CloseParse && r.ParseForKerns;
  }
  const ExporterRow& e = ExporterRows()[type - CNVT_QGL_TO_OTL];
  return e.ShowAvailableFonts && e.OpenOtherCompany && e.PrepOtherCompany &&
         e.ParseOtherCompany && e.CloseOtherCompany && Hooks().SetWeight &&
         Hooks().RedoFileParams;
}

std::string NotAvailableText(int type) {
  return LoadConverterString(Format(type).nListNameId) +
         " conversion is not available in this build.";
}

int TypeFromListPosition(int position) { return position >= 7 ? position + 1 : position; }
int ListPositionFromType(int type) { return type >= 7 ? type - 1 : type; }

void ReplaceSpaces(char* text) {
  for (; *text; ++text)
    if (*text == ' ') *text = '_';
}

bool FileNameCharacterAllowed(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u >= 0x20 && u != 0x7F && !std::strchr("\\/:*?\"<>|+,;=[] ", c);
}

bool IsPlainFileName(const std::string& name) {
  if (name.empty() || name[0] == '.' || name.find("..") != std::string::npos) return false;
  for (char c : name)
    if (!FileNameCharacterAllowed(c)) return false;
  return true;
}

std::string SafeFileName(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (!FileNameCharacterAllowed(c)) c = '_';
    if (c == '.' && !out.empty() && out.back() == '.') c = '_';
    out += c;
  }
  if (!out.empty() && out[0] == '.') out[0] = '_';
  return out;
}

// ---- the main window's fields ----------------------------------------------

void InitMainState(plat::ui::HWND w) {
  ctl::ListSetSel(w, IDC_FONTLIST, -1);
  ctl::Enable(w, IDC_CONVERT, false);
  for (int id = IDC_NAME; id <= IDC_BOLDITALIC; ++id) ctl::Enable(w, id, false);
  ctl::SetText(w, IDC_NAME, "");
  ctl::SetText(w, IDC_FILENAME, "");
  ShowStyleButtons(w, 0);
  plat::ui::UpdateWindow(w);
  Conv().nState = 0;
}

void GetDataFromControls(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  AppState& app = App();
  app.szDestDir = ctl::Text(w, IDC_DESTDIR, 80);
  if (cs.nCnvtType == CNVT_QGL_TO_OTL) Settings().szOtlSaveDir = app.szDestDir;
  app.szDestFile = ctl::Text(w, IDC_FILENAME, 80);
  CopyField(cs.oQgl.szPathName, sizeof cs.oQgl.szPathName, app.szDestFile);
  int i = cs.iFontSelected;
  if (i >= 0 && i < MAX_AVAIL_FONTS) {
    CopyField(cs.szShortFaceNames[i], SHORTFACE_LEN, ctl::Text(w, IDC_NAME, SHORTFACE_LEN));
    std::string family(cs.szFaceNames[i], strnlen(cs.szFaceNames[i], FACENAME_LEN));
    if (family.size() > 29) family.resize(29);
    Qgl().fHead.set_family(family);
  }
  std::uint16_t style = STYLE_NORMAL;
  if (ctl::Checked(w, IDC_ITALIC)) style = STYLE_ITALIC;
  else if (ctl::Checked(w, IDC_BOLD)) style = STYLE_BOLD;
  else if (ctl::Checked(w, IDC_BOLDITALIC)) style = STYLE_BOLDITALIC;
  Qgl().fHead.set_u16(QGLHEADER::kStyle, style);
}

void UseOrnagrafDir(plat::ui::HWND w, bool autoInstall) {
  SettingsState& st = Settings();
  int t = Conv().nCnvtType;
  if (t == CNVT_QGL_TO_OTL) {
    const char* v = GetConfigData("OtlSaveDir");
    ctl::Enable(w, IDC_DESTDIR, true);
    ctl::SetText(w, IDC_DESTDIR, v ? DestinationDir(v) : st.szTavixFontsDir);
  } else if (t == CNVT_QGL_TO_TYPE1) {
    const char* v = GetATMConfigData("PFB_Dir");
    if (!v) v = GetConfigData("PfbSaveDir");
    ctl::Enable(w, IDC_DESTDIR, true);
    ctl::SetText(w, IDC_DESTDIR, v ? DestinationDir(v) : st.szTavixFontsDir);
  } else if (autoInstall) {
    SetConfigData("QglSaveDir", st.szTavixFontsDir.c_str());
    ctl::SetText(w, IDC_DESTDIR, st.szTavixFontsDir);
    ctl::Enable(w, IDC_DESTDIR, false);
  } else {
    const char* v = GetConfigData("QglSaveDir");
    ctl::Enable(w, IDC_DESTDIR, true);
    ctl::SetText(w, IDC_DESTDIR, v ? DestinationDir(v) : "");
  }
}

// ---- listing ----------------------------------------------------------------

void FillFontListBox(plat::ui::HWND w, int reset) {
  ConvertState& cs = Conv();
  const FormatInfo& f = Format(cs.nCnvtType);
  // Going back to the type's stored directory belongs to a new listing; the
  // next page ("More Files") and a new directory ("NewDir") list the
  // current one.
  const char* stored = reset ? GetConfigData(f.szKey) : nullptr;
  if (reset) cs.nNumFonts = 0;
  if (stored) {
    std::string dir = stored;
    if (dir.size() >= 2 && dir[1] == ':') {
      if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
      char prevDrive = plat::dosfs::CurrentDrive();
      std::string prevDir = plat::dosfs::CurrentDirectory();
      char d = char(std::toupper(static_cast<unsigned char>(dir[0])));
      if (!plat::dosfs::SetCurrentDrive(d) || !plat::dosfs::ChangeDirectory(dir)) {
        plat::dosfs::SetCurrentDrive(prevDrive);
        plat::dosfs::ChangeDirectory(prevDir);
      }
    }
  }
  std::string cur = plat::dosfs::CurrentDirectory();
  if (cur.empty() || cur.back() != '\\') cur += '\\';
  SetConfigData(f.szKey, cur.c_str());
  ctl::SetText(w, IDC_SRCDIR, cur);

  InitMainState(w);
  ctl::ListReset(w, IDC_FONTLIST);
  ctl::WaitCursor(true);

  ShowAvailableFontsFn lister = cs.nCnvtType < CNVT_QGL_TO_OTL
                                    ? ReaderRows()[cs.nCnvtType].ShowAvailableFonts
                                    : ExporterRows()[cs.nCnvtType - CNVT_QGL_TO_OTL].ShowAvailableFonts;
  if (!TypeAvailable(cs.nCnvtType)) {
    cs.nNumAvailFonts = 0;
    cs.nNumFonts = 0;
    StatusShow("%s", NotAvailableText(cs.nCnvtType).c_str());
    ctl::Enable(w, IDC_MOREFILES, false);
    ctl::WaitCursor(false);
    return;
  }

  cs.nNumAvailFonts = 0;
  const char* text = lister(cs.nNumFonts == 0 ? 1 : 0);
  if (!text && cs.nNumFonts == 0) {
    StatusShow("%s", LoadConverterString(59).c_str());
    ctl::Enable(w, IDC_MOREFILES, false);
  } else {
    while (text && cs.nNumAvailFonts < MAX_AVAIL_FONTS) {
      ctl::ListAdd(w, IDC_FONTLIST, text);
      text = lister(0);
    }
    if (text && cs.nNumAvailFonts == MAX_AVAIL_FONTS) ctl::ListAdd(w, IDC_FONTLIST, text);
    std::string fmt = LoadConverterString(60);
    StatusShow(fmt.c_str(), cs.nNumFonts * MAX_AVAIL_FONTS + cs.nNumAvailFonts);
  }
  if (cs.nNumAvailFonts == MAX_AVAIL_FONTS && lister(1)) {
    ctl::Enable(w, IDC_MOREFILES, true);
    cs.nNumFonts++;
  } else {
    ctl::Enable(w, IDC_MOREFILES, false);
    cs.nNumFonts = 0;
    ctl::Focus(w, IDC_FONTLIST);
  }
  for (int i = 0; i < cs.nNumAvailFonts; ++i) {
    cs.szShortFaceNames[i][SHORTFACE_LEN - 1] = '\0';
    ReplaceSpaces(cs.szShortFaceNames[i]);
  }
  ShowStyleButtons(w, 0);
  ctl::WaitCursor(false);
}

int ListNamedFont(plat::ui::HWND w, const char* fileName) {
  ConvertState& cs = Conv();
  if (!fileName || !fileName[0] || std::strlen(fileName) >= std::size_t(FONTFILE_LEN)) return -1;
  std::memcpy(cs.szListOnly, fileName, std::strlen(fileName) + 1);
  cs.nNumFonts = 0;
  FillFontListBox(w, 0);
  cs.szListOnly[0] = '\0';
  for (int i = 0; i < cs.nNumAvailFonts; ++i)
    if (strncasecmp(cs.szFontFiles[i], fileName, FONTFILE_LEN) == 0) return i;
  return -1;
}

void NextFontType(plat::ui::HWND w, int* pType, int init) {
  ConvertState& cs = Conv();
  SettingsState& st = Settings();
  cs.nNumAvailFonts = cs.nNumFonts = 0;
  int position = init ? ListPositionFromType(*pType) : *pType;
  if (position < 0 || position > 8) position = 0;
  ctl::ListSetSel(w, IDC_TYPELIST, position);
  // A stored NimbusQ type is kept: it is shown one position lower, where
  // the list has no entry of its own for it.
  int type = init && *pType == CNVT_NIMBUSQ ? CNVT_NIMBUSQ : TypeFromListPosition(position);
  *pType = type;
  cs.nCnvtType = type;

  FillFontListBox(w, 1);
  cs.iFontSelected = -1;
  SetConfigData("KernolaConversion", std::to_string(type).c_str());

  bool exportType = type >= CNVT_QGL_TO_OTL;
  ctl::SetText(w, IDC_NAMELABEL, LoadConverterString(exportType ? 117 : 118));
  ctl::Enable(w, IDC_NAMELABEL, !exportType);
  if (type == CNVT_QGL_TO_OTL) ctl::Enable(w, IDC_NAME, false);

  if (cs.nPrevCnvtType == CNVT_QGL_TO_TYPE1) {
    st.szPfbSaveDir = StringToUpper(ctl::Text(w, IDC_DESTDIR, 80));
    SetConfigData("PfbSaveDir", st.szPfbSaveDir.c_str());
  } else if (cs.nPrevCnvtType == CNVT_QGL_TO_OTL) {
    st.szOtlSaveDir = StringToUpper(ctl::Text(w, IDC_DESTDIR, 80));
    SetConfigData("OtlSaveDir", st.szOtlSaveDir.c_str());
  }

  bool t8 = type == CNVT_QGL_TO_OTL, t9 = type == CNVT_QGL_TO_TYPE1;
  ctl::MenuEnable(w, IDM_REINSTALL, !t8 && !t9);
  ctl::MenuEnable(w, IDM_CONVERTALL, !t8);
  ctl::MenuEnable(w, IDM_AUTOINSTALL, !t8 && !t9);
  ctl::MenuEnable(w, IDM_COMPRESS, !t8 && !t9);
  ctl::MenuEnable(w, IDM_SETKERN, type == CNVT_TYPEFOUNDRY || type == CNVT_TYPEDIRECTOR);
  ctl::MenuCheck(w, IDM_COMPRESS, !exportType && Report().bCompressEnabled);
  ctl::MenuCheck(w, IDM_AUTOINSTALL, !exportType && App().bAutoSave);

  UseOrnagrafDir(w, App().bAutoSave);
  cs.nPrevCnvtType = cs.nCnvtType;
}

// ---- selecting a font ---------------------------------------------------------

plat::HFILE OpenConfirm(plat::ui::HWND w, plat::OFSTRUCT* of, const char* file, const char* key) {
  std::string name = file ? file : "";
  plat::HFILE h = plat::HFILE_ERROR;
  if (key && *key) {
    if (const char* dir = GetConfigData(key)) {
      std::string d = dir;
      if (!d.empty() && d.back() != '\\' && d.back() != ':') d += '\\';
      h = plat::OpenFile((d + name).c_str(), of, plat::OF_READ);
    }
  }
  if (h == plat::HFILE_ERROR) h = plat::OpenFile(name.c_str(), of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) {
    SetProblemArg(name.c_str());
    WeHaveProblem(23);
    std::memset(of->szPathName, 0, sizeof of->szPathName);
    std::string patterns = name;
    plat::HFILE got = 0;
    if (!DlgOpen(w, of, &got, &patterns, LoadConverterString(75), LoadConverterString(76)))
      return 0;
    h = got;
  }
  if (h == plat::HFILE_ERROR || h == 0) return 0;
  if (key && *key) SetConfigData(key, DirectoryOf(of->szPathName).c_str());
  return h;
}

plat::HFILE OpenCompanion(plat::OFSTRUCT* of, const char* fileName, const char* configKey) {
  plat::HFILE h = OpenConfirm(App().hMain, of, fileName, configKey);
  if (h > 0) return h;
  const ConvertState& cs = Conv();
  std::string font;
  if (cs.iFontSelected >= 0 && cs.iFontSelected < MAX_AVAIL_FONTS)
    font.assign(cs.szFontFiles[cs.iFontSelected], strnlen(cs.szFontFiles[cs.iFontSelected], FONTFILE_LEN));
  App().szMissingCompanions.push_back({font, fileName ? fileName : ""});
  return plat::HFILE_ERROR;
}

int DisplayFontData(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  AppState& app = App();
  int i = cs.iFontSelected;
  if (i < 0 || i >= cs.nNumAvailFonts) return 0;
  int t = cs.nCnvtType;
  plat::HFILE h = OpenConfirm(w, &cs.oRead, cs.szFontFiles[i], Format(t).szKey);
  if (!h) return 0;
  cs.hRead = h;

  StatusShow("%s", LoadConverterString(40).c_str());
  cs.szCopyrightNotice[0] = '\0';
  for (int id = IDC_NAME; id <= IDC_BOLDITALIC; ++id) ctl::Enable(w, id, true);
  ctl::Enable(w, IDC_CONVERT, true);

  std::uint16_t style = STYLE_NORMAL;
  std::string fontFile(cs.szFontFiles[i], strnlen(cs.szFontFiles[i], FONTFILE_LEN));
  if (t < CNVT_QGL_TO_OTL) {
    char name[128] = {};
    if (ReaderRows()[t].MakeAutoFileName(h, name, &style)) {
      name[sizeof name - 1] = '\0';
      std::string n;
      for (const char* p = name; *p; ++p)
        if (*p != ' ') n += *p;
      ctl::SetText(w, IDC_FILENAME, SafeFileName(n) + ".qgl");
    } else {
      WeHaveProblem(36);
    }
    plat::FileClose(h);
    cs.hRead = 0;
    if (style != STYLE_NORMAL && style != STYLE_BOLD && style != STYLE_ITALIC &&
        style != STYLE_BOLDITALIC)
      style = STYLE_NORMAL;

    QGLHEADER& hd = Qgl().fHead;
    hd = QGLHEADER();
    hd.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
    hd.set_u16(QGLHEADER::kStyle, style);
    hd.set_u16(QGLHEADER::kSlantWord,
               (style == STYLE_ITALIC || style == STYLE_BOLDITALIC) ? 600 : 300);
    hd.set_u16(QGLHEADER::kEmSize, 512);
    hd.set_u16(QGLHEADER::kEmSize2, 512);
    hd.bytes[QGLHEADER::kStdEncoding] = 1;
    Keys().nFirstChar = 32;
    Keys().nLastChar = 33;
    hd.set_u16(QGLHEADER::kFirstChar, 32);
    hd.set_u16(QGLHEADER::kLastChar, 33);
    hd.set_u16(QGLHEADER::kDefaultChar, 46);
    std::string family(cs.szFaceNames[i], strnlen(cs.szFaceNames[i], FACENAME_LEN));
    if (family.size() > 47) family.resize(47);
    hd.set_family(family);
    std::string ps(cs.szShortFaceNames[i], strnlen(cs.szShortFaceNames[i], SHORTFACE_LEN));
    for (char& c : ps)
      if (c == ' ') c = '_';
    hd.set_psName(ps);
    std::string psFile;
    if (t == CNVT_BITSTREAM) psFile = fontFile.substr(0, 2) + "IP.PSO";
    else if (t == CNVT_SUBSTITUTION && Hooks().DownloadName) psFile = Hooks().DownloadName();
    else psFile = fontFile;
    hd.set_psFile(psFile);
  } else {
    if (!app.bDontMakeAutoFileName) {
      std::string base = fontFile;
      if (Report().fConvertAll && app.bHaveNameTables && i < int(app.pNewFontName1.size())) {
        if (app.pNewFontName1[i] != fontFile) base = app.pNewFontName1[i];
        else if (app.pNewFontName2[i] != fontFile) base = app.pNewFontName2[i];
      }
      std::size_t dot = base.find('.');
      base = base.substr(0, dot == std::string::npos ? 7 : std::min<std::size_t>(dot, 7));
      ctl::SetText(w, IDC_FILENAME, base + (t == CNVT_QGL_TO_OTL ? ".otl" : ".pfb"));
    }
    style = std::uint16_t(Hooks().SetWeight(h));
    ctl::Enable(w, IDC_NAME, false);
    plat::FileClose(h);
    cs.hRead = 0;
  }

  cs.szShortFaceNames[i][SHORTFACE_LEN - 1] = '\0';
  ReplaceSpaces(cs.szShortFaceNames[i]);
  ctl::SetText(w, IDC_NAME, cs.szShortFaceNames[i]);
  ShowStyleButtons(w, style);
  if (t >= CNVT_QGL_TO_OTL)
    for (int id = IDC_NORMAL; id <= IDC_BOLDITALIC; ++id) ctl::Enable(w, id, false);
  return 1;
}

// ---- converting -----------------------------------------------------------------

void ApplyKernDefaults(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  if (cs.bUserHasSetKernPercentage || cs.bUserHasLockedKernPercentage) return;
  if (cs.nCnvtType == CNVT_TYPEFOUNDRY) cs.nPercentKern = 6;
  if (cs.nCnvtType == CNVT_TYPEDIRECTOR) cs.nPercentKern = 10;
  if (ctl::Checked(w, IDC_ITALIC) || ctl::Checked(w, IDC_BOLDITALIC)) cs.nPercentKern = 25;
}

namespace {

int Abort(plat::HFILE* source, plat::HFILE dest, bool sizeLimit) {
  if (sizeLimit) WeHaveProblem(111);
  SourceCloseOnce(source);
  // The destination is a replacement: closed uncommitted, the file stays as it was.
  if (dest > 0) plat::FileClose(dest);
  Conv().hQgl = 0;
  StatusShow("%s", LoadConverterString(93).c_str());
  ctl::WaitCursor(false);
  return 0;
}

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
  if (App().bAutoSave &&
      !plat::profile::WritePrivateProfileString("OrnagrafFonts", name.c_str(), value,
                                                OrnagrafIniPath().c_str())) {
    SetProblemArg(OrnagrafIniPath().c_str());
    SettingsFailure(MSG_NOT_INSTALLED);
    ok = false;
  }
  if (!SetConfigFont(name.c_str(), value)) ok = false;
  return ok;
}

}  // namespace

int Convert(plat::ui::HWND w, int iFont) {
  ConvertState& cs = Conv();
  AppState& app = App();
  ctl::WaitCursor(true);
  std::string progress = LoadConverterString(57);
  GetDataFromControls(w);

  plat::HFILE src = plat::OpenFile(cs.oRead.szPathName, &cs.oRead, plat::OF_READ | plat::OF_REOPEN);
  if (src == plat::HFILE_ERROR) {
    ctl::WaitCursor(false);
    return 0;
  }
  cs.hRead = src;
  cs.bSourceClosedByReader = false;
  cs.bSourceIncomplete = false;
  ApplyKernDefaults(w);
  int t = cs.nCnvtType;

  if (!TypeAvailable(t)) {
    plat::FileClose(src);
    cs.hRead = 0;
    StatusShow("%s", NotAvailableText(t).c_str());
    ctl::WaitCursor(false);
    return 0;
  }

  if (t >= CNVT_QGL_TO_OTL) {
    const ExporterRow& e = ExporterRows()[t - CNVT_QGL_TO_OTL];
    plat::OFSTRUCT outOf;
    plat::HFILE out = e.OpenOtherCompany(&outOf, src);
    if (out == 0 || out == plat::HFILE_ERROR) {
      plat::FileClose(src);
      ctl::WaitCursor(false);
      return 0;
    }
    if (!e.PrepOtherCompany(src, out)) {
      plat::FileClose(src);
      plat::FileClose(out);
      ctl::WaitCursor(false);
      return 0;
    }
    while (e.ParseOtherCompany(src, out)) {
    }
    const bool complete = e.CloseOtherCompany(out, src) != 0;
    plat::FileClose(src);
    cs.hRead = 0;
    if (!complete) {
      // The writer has said what went wrong; nothing was saved.
      ctl::WaitCursor(false);
      return 0;
    }
    std::string fmt = LoadConverterString(58);
    StatusShow(fmt.c_str(), outOf.szPathName);
    app.szLastSaved = outOf.szPathName;
    ctl::WaitCursor(false);
    return 1;
  }

  const ReaderRow& r = ReaderRows()[t];
  std::uint16_t emSize = 512;
  // Only a substitution font's dialog marks a font resident.
  cs.nMarkAsResident = 0;
  if (!r.PrepParse(src, &emSize)) {
    SourceCloseOnce(&src);
    ctl::WaitCursor(false);
    return 0;
  }
  std::uint32_t blockStart = 0;
  plat::OFSTRUCT& qof = cs.oQgl;
  plat::HFILE dst = OpenQgl(app.szDestDir, app.szDestFile, &qof, &blockStart);
  if (!dst) {
    r.CloseParse(src);
    SourceCloseOnce(&src);
    ctl::WaitCursor(false);
    return 0;
  }
  cs.hQgl = dst;
  QglWriterState& q = Qgl();
  const std::uint16_t style = q.fHead.u16(QGLHEADER::kStyle);

  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  int registered = 0;
  for (;;) {
    plat::Block outline;
    std::int16_t width = 0;
    std::uint16_t key = 0;
    if (!r.ParseForChar(src, &outline, &width, &key)) break;
    if (t != CNVT_SUBSTITUTION && work && outline) CheckPents(outline, work);
    int rc = RegisterChar(dst, std::move(outline), width, key);
    if (rc == REGCHAR_TOOLARGE || QglGrowthExceeded(dst)) {
      r.CloseParse(src);
      return Abort(&src, dst, true);
    }
    if (rc == REGCHAR_WRITEFAIL) {
      r.CloseParse(src);
      return Abort(&src, dst, false);
    }
    if (rc == REGCHAR_DONE) {
      ++registered;
      StatusShow(progress.c_str(), key, key);
    }
  }
  work.Free();
  r.CloseParse(src);
  // A font without a single character, or read from a source that ended
  // early, is no conversion: nothing is saved or installed.
  if (registered == 0 || cs.bSourceIncomplete) return Abort(&src, dst, false);
  r.ParseForKerns(src, q.FFOffsetArray, Keys().nFirstChar);
  int dk = DumpKerns(dst, q.dwHoldPos);
  if (dk != DUMPKERNS_DONE) return Abort(&src, dst, dk == DUMPKERNS_TOOLARGE);
  if (!DumpInFFOffsetArray(dst, q.dwHoldPos, emSize)) return Abort(&src, dst, false);
  SourceCloseOnce(&src);
  cs.hRead = 0;
  bool closed = CloseQgl(dst) != 0;
  cs.hQgl = 0;
  if (!closed) return Abort(&src, 0, false);

  // The font file is complete; what follows only records it.
  if (!InstallFont(w, qof.szPathName, style)) {
    ctl::WaitCursor(false);
    return 0;
  }
  std::string fmt = LoadConverterString(58);
  StatusShow(fmt.c_str(), qof.szPathName);
  app.szLastSaved = qof.szPathName;
  ctl::WaitCursor(false);
  (void)iFont;
  return 1;
}
