#include "filter/scodl/options.h"

#include <cstring>
#include <string>

#include "filter/frame/frame.h"
#include "filter/resources/filmout_resources.h"
#include "filter/scodl/expspec.h"
#include "filter/scodl/palette.h"
#include "filter/scodl/scodl.h"

SCODLOptionsS gOptions;

namespace {

std::int16_t AskHost(std::uint16_t wRequest, void* lpData) {
  // Without a host to ask, every question gets "no": interactive, nothing stored.
  if (!gFrame.lpRequestProc) return 0;
  return gFrame.lpRequestProc(wRequest, 0, lpData);
}

// String `id` into a frame buffer of `bufSize` bytes, then into a record
// field of `fieldSize` bytes; both keep their terminators.
void LoadInto(int id, char* buf, std::size_t bufSize, char* field, std::size_t fieldSize) {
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

std::int16_t ExpSpecWho(FilterInfoS* lpExp) {
  lpExp->nVersion = SCODL_WRITER_VERSION;
  lpExp->nFilterType = 1;
  lpExp->nColourCap = 2;
  lpExp->nDrawType = 1;  // bit 2 clear: this filter fills
  // The table carries no name and no pattern for this filter: the host
  // takes both from its own configuration when the fields stay empty.
  LoadInto(IDS_FILTERNAME, gFrame.ExportMessages, sizeof gFrame.ExportMessages, lpExp->szFiltName,
           sizeof lpExp->szFiltName);
  LoadInto(IDS_FILEPATTERN, gFrame.ExportTitle, sizeof gFrame.ExportTitle, lpExp->szExtention,
           sizeof lpExp->szExtention);
  return 1;
}

std::intptr_t DlgSCDSelect(plat::ui::HWND hDlg, unsigned msg, std::uintptr_t mp1, std::intptr_t mp2) {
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
          int word = IsDlgButtonChecked(hDlg, IDC_BLACKBACKGROUND) ? OPT_BLACKBACKGROUND
                                                                   : OPT_WHITEBACKGROUND;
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

std::int16_t ExpSpecInit() {
  // Every export starts from the load state: a cancelled or failed export
  // before this one leaves nothing behind.
  gSCODL.Reset();
  gPalette.Reset();
  gOptions.Reset();

  const std::int16_t mode = AskHost(REQ_BATCHMODE, nullptr);
  const bool replayed = mode == 2 && AskHost(REQ_LOADOPTIONS, gOptions.anDlgValues) != 0;
  if (!replayed) {
    const int result = LIBRARYDIALOG(
        gFrame.hMainWind,
        [](plat::ui::HWND h, unsigned m, std::uintptr_t w, std::intptr_t l) {
          return DlgSCDSelect(h, m, w, l) != 0;
        },
        IDD_SCODLOPTIONS);
    if (result == -1) {
      gSCODL.bCancelled = 1;
      return 2;
    }
    gOptions.anDlgValues[0] = std::int16_t(result);
    if (mode == 1) AskHost(REQ_STOREOPTIONS, gOptions.anDlgValues);
  }
  const std::int16_t word = gOptions.anDlgValues[0];
  gSCODL.bWriteEndOfImage = std::int16_t(word & OPT_ENDOFIMAGE);
  if ((word & ~OPT_ENDOFIMAGE) == OPT_BLACKBACKGROUND) LUTSetBlackBackground();
  return std::int16_t(SCOStartFile() ? 1 : 0);
}

std::int16_t ExpSpecBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                         std::int16_t nBitsPerPixel, std::int16_t wBmpCategory,
                         std::int16_t nBytePerRow, std::uint8_t* lpDataRow) {
  // SCODL has no bitmap records: the frame tells the host at the end that
  // bitmaps were left out.
  return 0;
}
