// The driver's window work: the main window's fields, the listing of a
// type's fonts, the switch between types and the selection of one font.
#include <strings.h>

#include <cstring>

#include "converter/app/app_state.h"
#include "converter/app/dialogs.h"
#include "converter/app/driver.h"
#include "converter/app/settings.h"
#include "converter/app/winctl.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"

namespace {

// Copies what fits and ends it with a NUL: with size 8 at most 7 characters are taken. The size
// must be at least 1, since size - 1 is computed unsigned.
void CopyField(char* dst, std::size_t size, const std::string& src) {
  std::size_t n = src.size() < size - 1 ? src.size() : size - 1;
  std::memcpy(dst, src.data(), n);
  dst[n] = '\0';
}

// Makes a directory with a drive letter the current one; when its drive
// cannot be selected or the directory changed to, the drive and directory
// that were current stay so.
void GoToDirectory(std::string dir) {
  if (dir.size() < 2 || dir[1] != ':') return;
  // Removes a closing backslash but keeps that of a root: "C:\FONTS\" becomes "C:\FONTS", while
  // "C:\" has only 3 characters and stays, because "C:" alone would not name the root.
  if (dir.size() > 3 && dir.back() == '\\') dir.pop_back();
  char prevDrive = plat::dosfs::CurrentDrive();
  std::string prevDir = plat::dosfs::CurrentDirectory();
  char d = char(std::toupper(static_cast<unsigned char>(dir[0])));
  // The drive is switched first, and a failure of the second step would leave the new drive
  // current; hence both the drive and the directory are put back.
  if (!plat::dosfs::SetCurrentDrive(d) || !plat::dosfs::ChangeDirectory(dir)) {
    plat::dosfs::SetCurrentDrive(prevDrive);
    plat::dosfs::ChangeDirectory(prevDir);
  }
}

// The style is tested as a bit mask, so 0 clears all four buttons, as a window without a selected
// font needs.
void ShowStyleButtons(plat::ui::HWND w, unsigned style) {
  ctl::Check(w, IDC_NORMAL, style & STYLE_NORMAL);
  ctl::Check(w, IDC_BOLD, style & STYLE_BOLD);
  ctl::Check(w, IDC_ITALIC, style & STYLE_ITALIC);
  ctl::Check(w, IDC_BOLDITALIC, style & STYLE_BOLDITALIC);
}

}  // namespace

// ---- the main window's fields ----------------------------------------------

void InitMainState(plat::ui::HWND w) {
  ctl::ListSetSel(w, IDC_FONTLIST, -1);
  ctl::Enable(w, IDC_CONVERT, false);
  // Relies on the ids from IDC_NAME to IDC_BOLDITALIC being consecutive; a control whose id is
  // placed in that range is switched along with them.
  for (int id = IDC_NAME; id <= IDC_BOLDITALIC; ++id) ctl::Enable(w, id, false);
  ctl::SetText(w, IDC_NAME, "");
  ctl::SetText(w, IDC_FILENAME, "");
  ShowStyleButtons(w, 0);
  plat::ui::UpdateWindow(w);
  Conv().nState = false;
}

// Carries what the user may have edited from the window into the conversion state, the reverse of
// DisplayFontData. The name edits apply to the entry at iFontSelected and are skipped when no font
// is selected.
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
    // The face name may fill its array without a NUL, so strnlen bounds the read.
    std::string family(cs.szFaceNames[i], strnlen(cs.szFaceNames[i], FACENAME_LEN));
    if (family.size() > 29) family.resize(29);
    Qgl().fHead.set_family(family);
  }
  std::uint16_t style = STYLE_NORMAL;
  // The first checked button in this order wins, and with none checked the style is normal.
  if (ctl::Checked(w, IDC_ITALIC))
    style = STYLE_ITALIC;
  else if (ctl::Checked(w, IDC_BOLD))
    style = STYLE_BOLD;
  else if (ctl::Checked(w, IDC_BOLDITALIC))
    style = STYLE_BOLDITALIC;
  Qgl().fHead.set_u16(QGLHEADER::kStyle, style);
}

// Fills the destination field for the current type. For the export types and without autoInstall
// the directory comes from the configuration and can be edited. With autoInstall the other types
// are fixed to szTavixFontsDir, which is also stored as QglSaveDir, and the field is locked.
void UseOrnagrafDir(plat::ui::HWND w, bool autoInstall) {
  SettingsState& st = Settings();
  int t = Conv().nCnvtType;
  if (t == CNVT_QGL_TO_OTL) {
    const char* v = GetConfigData("OtlSaveDir");
    ctl::Enable(w, IDC_DESTDIR, true);
    ctl::SetText(w, IDC_DESTDIR, v ? DestinationDir(v) : st.szTavixFontsDir);
  } else if (t == CNVT_QGL_TO_TYPE1) {
    const char* v = GetATMConfigData("PFB_Dir");
    // The PFB_Dir entry of the ATM configuration takes precedence; the program's own PfbSaveDir
    // counts only when that is absent.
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
  if (stored) GoToDirectory(stored);
  // The next page goes on with the search of the pages before it, in their
  // directory, wherever a file dialog has moved the current one since (the
  // visual font of a substitution is chosen in its own folder): the fonts
  // it lists are opened from there.
  if (!reset && cs.nNumFonts > 0) GoToDirectory(App().szListedDir);
  std::string cur = plat::dosfs::CurrentDirectory();
  if (cur.empty() || cur.back() != '\\') cur += '\\';
  App().szListedDir = cur;
  // Stores the directory really reached, which differs from the stored one if GoToDirectory
  // failed, so the next new listing starts there.
  SetConfigData(f.szKey, cur.c_str());
  ctl::SetText(w, IDC_SRCDIR, cur);

  InitMainState(w);
  ctl::ListReset(w, IDC_FONTLIST);
  ctl::WaitCursor(true);

  // Reader types index their table directly, while the exporter table starts at CNVT_QGL_TO_OTL,
  // so that type has row 0 there.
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
  // The argument 1 is passed for the first page and 0 for a later one, which goes on from the page
  // before.
  const char* text = lister(cs.nNumFonts == 0 ? 1 : 0);
  if (!text && cs.nNumFonts == 0) {
    StatusShow("%s", LoadConverterString(msg::NO_FONTS_FOUND).c_str());
    ctl::Enable(w, IDC_MOREFILES, false);
  } else {
    while (text && cs.nNumAvailFonts < MAX_AVAIL_FONTS) {
      ctl::ListAdd(w, IDC_FONTLIST, text);
      text = lister(0);
    }
    // The loop stops as soon as the count reaches the maximum, with the text for the last slot
    // fetched but not yet in the box. Without this line a full page would lack its last font.
    if (text && cs.nNumAvailFonts == MAX_AVAIL_FONTS) ctl::ListAdd(w, IDC_FONTLIST, text);
    // The total takes in the earlier pages: after 2 full pages and 5 fonts on this one it is 2 *
    // MAX_AVAIL_FONTS + 5.
    StatusShowMessage(msg::FONTS_FOUND, {NumberArg(cs.nNumFonts * MAX_AVAIL_FONTS + cs.nNumAvailFonts)});
  }
  // Only a full page can have a successor, and the button is enabled only if the lister still
  // returns a text. In all other cases the page count goes back to 0, so the next call begins a
  // new listing.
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

// Lists just one named file from the current directory and returns its index among the listed
// fonts, or -1. Names are compared without regard to case. A missing, empty or overlong name
// returns before the window is changed.
int ListNamedFont(plat::ui::HWND w, const char* fileName) {
  ConvertState& cs = Conv();
  if (!fileName || !fileName[0] || std::strlen(fileName) >= std::size_t(FONTFILE_LEN)) return -1;
  std::memcpy(cs.szListOnly, fileName, std::strlen(fileName) + 1);
  cs.nNumFonts = 0;
  FillFontListBox(w, 0);
  // The restriction holds for this one listing; left in place, it would carry over into later
  // ones.
  cs.szListOnly[0] = '\0';
  for (int i = 0; i < cs.nNumAvailFonts; ++i)
    if (strncasecmp(cs.szFontFiles[i], fileName, FONTFILE_LEN) == 0) return i;
  return -1;
}

// On init *pType holds a stored type, which is turned into a list position; otherwise it holds a
// list position. In both cases it holds the type on return, so the caller must not pass the result
// back as a position.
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
  // Must be set before FillFontListBox, which picks the lister and the directory key by it.
  cs.nCnvtType = type;

  FillFontListBox(w, 1);
  cs.iFontSelected = -1;
  SetConfigData("KernolaConversion", std::to_string(type).c_str());

  bool exportType = type >= CNVT_QGL_TO_OTL;
  ctl::SetText(w, IDC_NAMELABEL,
               LoadConverterString(exportType ? msg::POSTSCRIPT_NAME_LABEL : msg::ORNAGRAF_NAME_LABEL));
  ctl::Enable(w, IDC_NAMELABEL, !exportType);
  if (type == CNVT_QGL_TO_OTL) ctl::Enable(w, IDC_NAME, false);

  // The destination field still shows the directory of the type being left, because UseOrnagrafDir
  // refills it only further down. Saving it after that call would store the new type's directory
  // under the old type's key.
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
  // Set last, since the code above needs the type that was current before this switch.
  cs.nPrevCnvtType = cs.nCnvtType;
}

// ---- selecting a font ---------------------------------------------------------

plat::HFILE OpenConfirm(plat::ui::HWND w, plat::OFSTRUCT* of, const char* file, const char* key) {
  std::string name = file ? file : "";
  plat::HFILE h = plat::HFILE_ERROR;
  if (key && *key) {
    if (const char* dir = GetConfigData(key)) {
      std::string d = dir;
      // Adds the separator only where it is needed: "C:\FONTS" gets one, while "C:" and "C:\" are
      // joined to the name as they are.
      if (!d.empty() && d.back() != '\\' && d.back() != ':') d += '\\';
      h = plat::OpenFile((d + name).c_str(), of, plat::OF_READ);
    }
  }
  if (h == plat::HFILE_ERROR) h = plat::OpenFile(name.c_str(), of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) {
    SetProblemArg(name.c_str());
    WeHaveProblem(msg::FONT_NOT_IN_DIRECTORY);
    // Clears the path of the failed attempt before the file dialog gets the structure.
    std::memset(of->szPathName, 0, sizeof of->szPathName);
    std::string patterns = name;
    plat::HFILE got = 0;
    if (!DlgOpen(w, of, &got, &patterns, LoadConverterString(msg::USE_BUTTON),
                 LoadConverterString(msg::SELECT_FILE)))
      return 0;
    h = got;
  }
  if (h == plat::HFILE_ERROR || h == 0) return 0;
  // Remembers where the file was found, so that after the user has pointed to a folder once, the
  // next file under this key is looked for there first.
  if (key && *key) SetConfigData(key, DirectoryOf(of->szPathName).c_str());
  return h;
}

// Turns OpenConfirm's 0 into HFILE_ERROR for its callers and keeps a record either way: the full
// path of a companion that was opened, or the selected font with the name of the one it lacks.
plat::HFILE OpenCompanion(plat::OFSTRUCT* of, const char* fileName, const char* configKey) {
  plat::HFILE h = OpenConfirm(App().hMain, of, fileName, configKey);
  if (h > 0) {
    App().szCompanionsUsed.push_back(of->szPathName);
    return h;
  }
  const ConvertState& cs = Conv();
  std::string font;
  if (cs.iFontSelected >= 0 && cs.iFontSelected < MAX_AVAIL_FONTS)
    font.assign(cs.szFontFiles[cs.iFontSelected], strnlen(cs.szFontFiles[cs.iFontSelected], FONTFILE_LEN));
  App().szMissingCompanions.push_back({font, fileName ? fileName : ""});
  return plat::HFILE_ERROR;
}

// Shows the selected font in the window and, for the reader types, prepares a fresh QGL header
// from it. Returns 1 when the font is shown, and 0 when the index is outside the listed fonts or
// the file was not opened.
int DisplayFontData(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  AppState& app = App();
  int i = cs.iFontSelected;
  if (i < 0 || i >= cs.nNumAvailFonts) return 0;
  int t = cs.nCnvtType;
  plat::HFILE h = OpenConfirm(w, &cs.oRead, cs.szFontFiles[i], Format(t).szKey);
  if (!h) return 0;
  cs.hRead = h;

  StatusShow("%s", LoadConverterString(msg::HERE_IS_THE_FONT_DATA).c_str());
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
      // Blanks are dropped before the name is made fit for a file, so "Times Roman" is passed on
      // as "TimesRoman".
      for (const char* p = name; *p; ++p)
        if (*p != ' ') n += *p;
      ctl::SetText(w, IDC_FILENAME, SafeFileName(n) + ".qgl");
    } else {
      WeHaveProblem(msg::NO_SYNTHETIC_NAME);
    }
    plat::FileClose(h);
    cs.hRead = 0;
    if (style != STYLE_NORMAL && style != STYLE_BOLD && style != STYLE_ITALIC && style != STYLE_BOLDITALIC)
      style = STYLE_NORMAL;

    QGLHEADER& hd = Qgl().fHead;
    // Starts from an empty header so that no field of the font shown before survives in this one.
    hd = QGLHEADER();
    hd.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
    hd.set_u16(QGLHEADER::kStyle, style);
    hd.set_u16(QGLHEADER::kSlantWord, (style == STYLE_ITALIC || style == STYLE_BOLDITALIC) ? 600 : 300);
    hd.set_u16(QGLHEADER::kEmSize, 512);
    hd.set_u16(QGLHEADER::kEmSize2, 512);
    hd.bytes[QGLHEADER::kStdEncoding] = 1;
    // The key range is held both in Keys() and in the header, and the two are set to the same
    // values here.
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
    if (t == CNVT_BITSTREAM)
      psFile = fontFile.substr(0, 2) + "IP.PSO";
    else if (t == CNVT_SUBSTITUTION && Hooks().DownloadName)
      psFile = Hooks().DownloadName();
    else
      psFile = fontFile;
    hd.set_psFile(psFile);
  } else {
    if (!app.bDontMakeAutoFileName) {
      std::string base = fontFile;
      // When all fonts are converted, the first new name that differs from the file name is used;
      // if neither differs, the file name itself stays the base.
      if (Report().fConvertAll && app.bHaveNameTables && i < int(app.pNewFontName1.size())) {
        if (app.pNewFontName1[i] != fontFile)
          base = app.pNewFontName1[i];
        else if (app.pNewFontName2[i] != fontFile)
          base = app.pNewFontName2[i];
      }
      std::size_t dot = base.find('.');
      // Cuts at the dot, but after 7 characters at most. That leaves an eighth place for the style
      // letter: "GARAMOND.QGL" gives "GARAMON.otl", from which SelectFontOutputName makes
      // "GARAMONB.otl" for bold.
      base = base.substr(0, dot == std::string::npos ? 7 : std::min<std::size_t>(dot, 7));
      ctl::SetText(w, IDC_FILENAME, base + (t == CNVT_QGL_TO_OTL ? ".otl" : ".pfb"));
    }
    // SetWeight works on the open handle, so the file is closed only after it.
    style = std::uint16_t(Hooks().SetWeight(h));
    ctl::Enable(w, IDC_NAME, false);
    plat::FileClose(h);
    cs.hRead = 0;
  }

  cs.szShortFaceNames[i][SHORTFACE_LEN - 1] = '\0';
  ReplaceSpaces(cs.szShortFaceNames[i]);
  ctl::SetText(w, IDC_NAME, cs.szShortFaceNames[i]);
  ShowStyleButtons(w, style);
  // For the export types the style comes from the file itself and is only displayed, so the
  // buttons enabled above are locked again.
  if (t >= CNVT_QGL_TO_OTL)
    for (int id = IDC_NORMAL; id <= IDC_BOLDITALIC; ++id) ctl::Enable(w, id, false);
  return 1;
}

// Needs the style buttons already set, so it belongs after DisplayFontData. The order of the tests
// matters: an italic TypeDirector font first gets 10 and then 25. An upright font of a type other
// than the two named keeps the percentage it had.
void ApplyKernDefaults(plat::ui::HWND w) {
  ConvertState& cs = Conv();
  if (cs.bUserHasSetKernPercentage || cs.bUserHasLockedKernPercentage) return;
  if (cs.nCnvtType == CNVT_TYPEFOUNDRY) cs.nPercentKern = 6;
  if (cs.nCnvtType == CNVT_TYPEDIRECTOR) cs.nPercentKern = 10;
  if (ctl::Checked(w, IDC_ITALIC) || ctl::Checked(w, IDC_BOLDITALIC)) cs.nPercentKern = 25;
}
