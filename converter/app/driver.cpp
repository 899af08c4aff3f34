// The format table as the driver sees it: each type's list name, source
// directory key and pattern, and whether its reader or writer is built. The
// rows themselves are filled in formats.cpp; the window work of the driver
// is in fontlist.cpp, the conversion of one font in convert.cpp.
#include "converter/app/driver.h"

#include "converter/core/report.h"

namespace {

constexpr FormatInfo kFormats[CNVT_NUM_TYPES] = {
    {msg::FIRST_TYPE_NAME + 0, "TdfFiles", "*.tdf"},
    {msg::FIRST_TYPE_NAME + 1, "DgiFiles", "*.dfi"},
    {msg::FIRST_TYPE_NAME + 2, "FGAfmFiles", "*.afm"},
    {msg::FIRST_TYPE_NAME + 3, "TFFiles", "*.otl"},
    {msg::FIRST_TYPE_NAME + 4, "AFFiles", "*.afm"},
    {msg::FIRST_TYPE_NAME + 5, "TDFiles", "*.ff"},
    {msg::FIRST_TYPE_NAME + 6, "AT1Files", "*.pfb;*.pfa;*.t1"},
    {msg::FIRST_TYPE_NAME + 7, "FNTFiles", "*.fnt"},
    {msg::FIRST_TYPE_NAME + 8, "QGLFiles", "*.qgl"},
    {msg::FIRST_TYPE_NAME + 9, "QGLFiles", "*.qgl"},
};

}  // namespace

const FormatInfo& Format(int type) {
  if (type < 0 || type >= CNVT_NUM_TYPES) type = 0;
  return kFormats[type];
}

bool TypeAvailable(int type) {
  if (type < 0 || type >= CNVT_NUM_TYPES) return false;
  if (type < CNVT_QGL_TO_OTL) {
    const ReaderRow& r = ReaderRows()[type];
    return r.ShowAvailableFonts && r.MakeAutoFileName && r.PrepParse && r.ParseForChar && r.CloseParse &&
           r.ParseForKerns;
  }
  const ExporterRow& e = ExporterRows()[type - CNVT_QGL_TO_OTL];
  return e.ShowAvailableFonts && e.OpenOtherCompany && e.PrepOtherCompany && e.ParseOtherCompany &&
         e.CloseOtherCompany && Hooks().SetWeight && Hooks().RedoFileParams;
}

std::string NotAvailableText(int type) {
  return LoadConverterString(Format(type).nListNameId) + " conversion is not available in this build.";
}

int TypeFromListPosition(int position) { return position >= 7 ? position + 1 : position; }
int ListPositionFromType(int type) { return type >= 7 ? type - 1 : type; }
