// The rows of the format table for the readers and exporters of this build.
// A format whose reader is not part of the build keeps an empty row: it
// stays in the type list and says that it is not available when chosen.
#include "converter/app/app_state.h"
#include "converter/app/driver.h"
#include "converter/readers/at1.h"
#include "converter/readers/otl.h"
#include "converter/readers/fg.h"
#include "converter/readers/bitstream.h"
#include "converter/readers/digifont.h"
#include "converter/readers/nimbusq.h"
#include "converter/readers/subst.h"
#include "converter/app/dialogs.h"
#include "converter/app/settings.h"
#include "converter/core/report.h"
#include "converter/readers/typedirector.h"
#if defined(KERNOLA_HAVE_EXPORTERS) && __has_include("converter/exporters/qgl_reader.h")
#include "converter/exporters/qgl_reader.h"
#define KERNOLA_HAVE_QGL_READER 1
#endif
#if defined(KERNOLA_HAVE_TYPE1_WRITER) && defined(KERNOLA_HAVE_QGL_READER)
#include "converter/exporters/export_env.h"
#include "converter/exporters/type1_writer.h"
#endif
#if defined(KERNOLA_HAVE_EXPORTERS) && __has_include("converter/exporters/otl_writer.h")
#include "converter/exporters/otl_writer.h"
#define KERNOLA_HAVE_OTL_WRITER 1
#endif

namespace {

// The Type 1 reader's kern step finds the .AFM file through OpenConfirm,
// the readable PostScript reader its .PFA file and the Bitstream reader
// its .BEZ and .BCO files.
plat::HFILE AT1OpenConfirm(plat::OFSTRUCT* of, const char* fileName, const char* configKey) {
  return OpenCompanion(of, fileName, configKey);
}

std::string BitstreamOrnagrafIni() { return OrnagrafIniPath(); }

// The visual font of a substitution: the file dialog on "*.qgl".
int SubstChooseVisualFont(plat::OFSTRUCT* of) {
  std::string patterns = "*.qgl";
  plat::HFILE h = 0;
  if (!DlgOpen(App().hMain, of, &h, &patterns, LoadConverterString(86), LoadConverterString(87))) return 0;
  if (h > 0) plat::FileClose(h);
  return 1;
}
int SubstConfirm(std::string* visual, std::string* download, int* resident) {
  return RunAdobeDlg(App().hMain, visual, download, resident);
}

#if defined(KERNOLA_HAVE_TYPE1_WRITER) && defined(KERNOLA_HAVE_QGL_READER)
// What the Type 1 writer takes from the application.
std::string EnvDestDir() { return App().szDestDir; }
std::string EnvDestFile() { return App().szDestFile; }
std::string EnvOrnagrafDir() { return Settings().szOrnagrafDir; }
std::string EnvATMConfig(const char* key) {
  const char* v = GetATMConfigData(key);
  return v ? v : "";
}
std::string EnvCopyrightNotice() {
  const char* v = GetConfigData(EXPORT_NOTICE_KEY);
  return v && *v ? v : EXPORT_DEFAULT_NOTICE;
}
#endif

struct Table {
  ReaderRow readers[CNVT_QGL_TO_OTL];
  ExporterRow exporters[2];
  FormatHooks hooks;
  Table() { Fill(); }
  void Fill() {
    for (ReaderRow& r : readers) r = ReaderRow();
    for (ExporterRow& e : exporters) e = ExporterRow();
    hooks = FormatHooks();
    readers[CNVT_TYPE1] = {GetAT1Font, MakeAT1Name, PrepAT1Font, ParseAT1Font, CloseAT1Font, KernAT1Font};
    SetAT1OpenConfirm(AT1OpenConfirm);
    readers[CNVT_TYPEFOUNDRY] = {GetTFFont, MakeTFName, PrepTF, ParseTF, CloseTF, KernTF};
    readers[CNVT_READABLE_PS] = {GetFGFont, MakeFGName, PrepFG, ParseFG, CloseFG, KernFG};
    SetFGOpenConfirm(AT1OpenConfirm);
    readers[CNVT_BITSTREAM] = {GetTDF, MakeBcoName, PrepBez, ParseBez, CloseBez, KernBco};
    BitstreamHooks bs;
    bs.OpenConfirm = AT1OpenConfirm;
    bs.OrnagrafIni = BitstreamOrnagrafIni;
    SetBitstreamHooks(bs);
    readers[CNVT_DIGIFONT] = {GetDgiFont, MakeDgiName, PrepDgi, ParseDgi, CloseDgi, KernDgi};
    readers[CNVT_NIMBUSQ] = {GetNQFont, MakeNQName, PrepNQFont, ParseNQFont, CloseNQFont, KernNQFont};
    readers[CNVT_SUBSTITUTION] = {GetAFont, MakeAFName, PrepAFont, ParseAFont, CloseAFont, KernAFont};
    SubstHooks sh;
    sh.GetConfigData = GetConfigData;
    sh.SetConfigData = SetConfigData;
    sh.ChooseVisualFont = SubstChooseVisualFont;
    sh.ConfirmAdobe = SubstConfirm;
    SetSubstHooks(sh);
    hooks.DownloadName = AdobeDownloadName;
    readers[CNVT_TYPEDIRECTOR] = {GetTDFont, MakeTDName, PrepTDFont, ParseTDFont, CloseTDFont, KernTDFont};
#ifdef KERNOLA_HAVE_QGL_READER
    // The QGL reader lists and selects the sources of both exports; the
    // rows stay incomplete (not available) until their writers are built.
    exporters[0].ShowAvailableFonts = GetTavixFont;
    exporters[1].ShowAvailableFonts = GetTavixFont;
    hooks.SetWeight = SetWeight;
    hooks.RedoFileParams = RedoFileParams;
#endif
#if defined(KERNOLA_HAVE_TYPE1_WRITER) && defined(KERNOLA_HAVE_QGL_READER)
    exporters[1].OpenOtherCompany = OpenPfb;
    exporters[1].PrepOtherCompany = PrepTavix2Font;
    exporters[1].ParseOtherCompany = ParseTavix2Font;
    exporters[1].CloseOtherCompany = CloseTavix2Font;
    ExportEnv env;
    env.DestDir = EnvDestDir;
    env.DestFile = EnvDestFile;
    env.OrnagrafDir = EnvOrnagrafDir;
    env.ATMConfig = EnvATMConfig;
    env.CopyrightNotice = EnvCopyrightNotice;
    SetExportEnv(env);
#endif
#if defined(KERNOLA_HAVE_OTL_WRITER) && defined(KERNOLA_HAVE_QGL_READER)
    exporters[0].OpenOtherCompany = OpenOtl;
    exporters[0].PrepOtherCompany = PrepTavixFont;
    exporters[0].ParseOtherCompany = ParseTavixFont;
    exporters[0].CloseOtherCompany = CloseTavixFont;
#endif
  }
};

Table& TheTable() {
  static Table t;
  return t;
}

}  // namespace

ReaderRow* ReaderRows() { return TheTable().readers; }
ExporterRow* ExporterRows() { return TheTable().exporters; }
FormatHooks& Hooks() { return TheTable().hooks; }
void ResetFormatTable() { TheTable().Fill(); }
