// The rows of the format table for the readers and exporters of this build.
// A format whose reader is not part of the build keeps an empty row: it
// stays in the type list and says that it is not available when chosen.
#include "converter/app/app_state.h"
#include "converter/app/driver.h"
#include "converter/readers/at1.h"
#if defined(KERNOLA_HAVE_EXPORTERS) && __has_include("converter/exporters/qgl_reader.h")
#include "converter/exporters/qgl_reader.h"
#define KERNOLA_HAVE_QGL_READER 1
#endif

namespace {

// The Type 1 reader's kern step finds the .AFM file through OpenConfirm.
plat::HFILE AT1OpenConfirm(plat::OFSTRUCT* of, const char* fileName, const char* configKey) {
  plat::HFILE h = OpenConfirm(App().hMain, of, fileName, configKey);
  return h > 0 ? h : plat::HFILE_ERROR;
}

struct Table {
  ReaderRow readers[CNVT_QGL_TO_OTL];
  ExporterRow exporters[2];
  FormatHooks hooks;
  Table() { Fill(); }
  void Fill() {
    for (ReaderRow& r : readers) r = ReaderRow();
    for (ExporterRow& e : exporters) e = ExporterRow();
    hooks = FormatHooks();
    readers[CNVT_TYPE1] = {GetAT1Font, MakeAT1Name, PrepAT1Font, ParseAT1Font, CloseAT1Font,
                           KernAT1Font};
    SetAT1OpenConfirm(AT1OpenConfirm);
#ifdef KERNOLA_HAVE_QGL_READER
    // The QGL reader lists and selects the sources of both exports; the
    // rows stay incomplete (not available) until their writers are built.
    exporters[0].ShowAvailableFonts = GetTavixFont;
    exporters[1].ShowAvailableFonts = GetTavixFont;
    hooks.SetWeight = SetWeight;
    hooks.RedoFileParams = RedoFileParams;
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
