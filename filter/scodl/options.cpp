#include "filter/scodl/options.h"

#include <cstring>
#include <string>

#include "filter/resources/filmout_resources.h"
#include "filter/scodl/expspec.h"
#include "filter/scodl/palette.h"
#include "filter/scodl/scodl.h"

SCODLOptionsS gOptions;

namespace {

std::int16_t AskHost(LPREQUESTPROC lpRequestProc, std::uint16_t wRequest, void* lpData) {
  // Without a host to ask, every question gets "no": interactive, nothing stored.
  if (!lpRequestProc) return 0;
  return lpRequestProc(wRequest, 0, lpData);
}

// String `id` into a frame buffer of `bufSize` bytes (when the frame lends
// one), then into a record field of `fieldSize` bytes; both keep their
// terminators.
void LoadInto(int id, char* buf, std::size_t bufSize, char* field, std::size_t fieldSize) {
  char own[80];
  if (!buf || bufSize == 0) {
    buf = own;
    bufSize = sizeof own;
  }
  std::string s;
  plat::res::LoadString(FilmoutStringTable(), id, &s, bufSize - 1);
  std::memset(buf, 0, bufSize);
  s.copy(buf, bufSize - 1);
  std::size_t n = std::strlen(buf);
  if (n > fieldSize - 1) n = fieldSize - 1;
  std::memset(field, 0, fieldSize);
  std::memcpy(field, buf, n);
}

}  // namespace

std::int16_t ExpSpecWho(const ExpFrameS* lpFrame, FilterInfoS* lpExp) {
  const ExpFrameS none{};
  const ExpFrameS& f = lpFrame ? *lpFrame : none;
  lpExp->nVersion = SCODL_WRITER_VERSION;
  lpExp->nFilterType = 1;
  lpExp->nColourCap = 2;
  lpExp->nDrawType = 1;  // bit 2 clear: this filter fills
  // The table carries no name and no pattern for this filter: the host
  // takes both from its own configuration when the fields stay empty.
  LoadInto(IDS_FILTERNAME, f.ExportMessages, f.cbExportMessages, lpExp->szFiltName, sizeof lpExp->szFiltName);
  LoadInto(IDS_FILEPATTERN, f.ExportTitle, f.cbExportTitle, lpExp->szExtention, sizeof lpExp->szExtention);
  return 1;
}

std::intptr_t DlgSCDSelect(plat::ui::HWND hDlg, unsigned msg, std::uintptr_t mp1, std::intptr_t /*mp2*/) {
  using namespace plat::ui;
  switch (msg) {
    case WM_INITDIALOG:
      CheckDlgButton(hDlg, IDC_BLACKBACKGROUND, BST_CHECKED);
      CheckDlgButton(hDlg, IDC_ENDOFIMAGE, BST_CHECKED);
      return 1;
    case WM_COMMAND:
    case SCD_PRIVATECOMMAND:
      switch (CommandId(mp1)) {
        case IDOK: {
          int word =
              IsDlgButtonChecked(hDlg, IDC_BLACKBACKGROUND) ? OPT_BLACKBACKGROUND : OPT_WHITEBACKGROUND;
          if (IsDlgButtonChecked(hDlg, IDC_ENDOFIMAGE)) word += OPT_ENDOFIMAGE;
          EndDialog(hDlg, word);
          break;
        }
        case IDCANCEL:
          EndDialog(hDlg, -1);
          break;
        default:
          break;
      }
      return 1;
    default:
      return 0;
  }
}

std::int16_t ExpSpecInit(const ExpFrameS* lpFrame) {
  // Every export starts from the load state: a cancelled or failed export
  // before this one leaves nothing behind.
  gSCODL.Reset();
  gPalette.Reset();
  gOptions.Reset();
  const ExpFrameS none{};
  const ExpFrameS& f = lpFrame ? *lpFrame : none;
  gSCODL.hOwner = f.hMainWind;
  gSCODL.lphFile = f.lphFile;
  // The fill library asks the host for its step count and takes colours
  // the way this writer does.
  CLPHOOKS hooks;
  hooks.lpRequestProc = f.lpRequestProc;
  hooks.lpfnCStoRGB = SCOConvertCStoRGB;
  CLPSETHOOKS(hooks);

  const LPREQUESTPROC ask = f.lpRequestProc;
  const std::int16_t mode = AskHost(ask, REQ_BATCHMODE, nullptr);
  const bool replayed = mode == 2 && AskHost(ask, REQ_LOADOPTIONS, gOptions.anDlgValues) != 0;
  if (!replayed) {
    const plat::ui::DialogProc proc = [](plat::ui::HWND h, unsigned m, std::uintptr_t w, std::intptr_t l) {
      return DlgSCDSelect(h, m, w, l) != 0;
    };
    const int result = f.lpfnLibraryDialog ? f.lpfnLibraryDialog(f.hMainWind, proc, IDD_SCODLOPTIONS) : -1;
    if (result == -1) {
      gSCODL.bCancelled = 1;
      return 2;
    }
    gOptions.anDlgValues[0] = std::int16_t(result);
    if (mode == 1) AskHost(ask, REQ_STOREOPTIONS, gOptions.anDlgValues);
  }
  const std::int16_t word = gOptions.anDlgValues[0];
  gSCODL.bWriteEndOfImage = std::int16_t(word & OPT_ENDOFIMAGE);
  if ((word & ~OPT_ENDOFIMAGE) == OPT_BLACKBACKGROUND) LUTSetBlackBackground();
  return std::int16_t(SCOStartFile(f.PageBox, f.lphFile ? *f.lphFile : 0) ? 1 : 0);
}

std::int16_t ExpSpecBML3(std::int16_t /*wBmpOp*/, std::int16_t /*nPxlWidth*/, std::int16_t /*PxlHeight*/,
                         std::int16_t /*nBitsPerPixel*/, std::int16_t /*wBmpCategory*/,
                         std::int16_t /*nBytePerRow*/, std::uint8_t* /*lpDataRow*/) {
  // SCODL has no bitmap records: the frame tells the host at the end that
  // bitmaps were left out.
  return 0;
}
