#pragma once
// The seam between the filter frame and the SCODL writer. Every export of the
// frame ends in exactly one of these seven routines; the frame calls nothing
// else of the writer. The writer reads the frame's state (gFrame: hFile,
// PageBox, hMainWind, lpRequestProc, ExportMessages, ExportTitle) and calls
// back only through LIBRARYDIALOG.
//
// All routines keep the system's convention: 0 failure, non-zero success.
#include <cstdint>

#include "filter/frame/host_records.h"
#include "platform/ui/ui.h"

// Interface version the SCODL writer announces in FilterInfoS::nVersion.
constexpr std::int16_t SCODL_WRITER_VERSION = 201;

// EXPWHO: fills the locked filter information record. Returns 1.
std::int16_t ExpSpecWho(FilterInfoS* lpExp);

// EXPINIT: runs the options (dialog or batch store) and starts the file.
// 1 ok, 0 the file could not be started, 2 the user cancelled.
std::int16_t ExpSpecInit();

// EXPOBJINFO: all fourteen arguments in the export's order. Answers 1.
std::int16_t ExpSpecInfo(std::int16_t Function, std::uint16_t spNode, TreeNodeS* lpNode,
                         ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                         FillS* lpFill, std::uint32_t dwColourType, std::uint32_t dwRGBColour,
                         void* lpUserFn, MetaListS* lpMetas, std::int16_t bInNonLinearTransfo,
                         MATRIX* lpAllMetaLinears);

// EXPOBJL1 (spNode dropped): non-zero when the object is written (or
// deliberately skipped), 0 when the host must render it at level 3.
std::int16_t ExpSpecObjL1(TreeNodeS* lpNode, ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath,
                          OutlineS* lpOut, FillS* lpFill, MetaListS* lpMetas);

// EXPCRVL3: one level-3 polyline (31) or polygon (32). 1 written, 0 failure.
std::int16_t ExpSpecObjL3(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints,
                          std::int16_t nPoints);

// EXPBML3: bitmap rows. SCODL has no bitmaps: every row answers 0.
std::int16_t ExpSpecBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                         std::int16_t nBitsPerPixel, std::int16_t wBmpCategory,
                         std::int16_t nBytePerRow, std::uint8_t* lpDataRow);

// EXPDONE: completes the colour table and the end of image, closes the
// output stream (which closes gFrame.hFile). Returns 1.
std::int16_t ExpSpecDone();

// Band callback of the fountain fill routines: one polygon of plain colour.
// lColour is RGB with red in the low byte. hDC is not used. Returns 1. The
// points and node types are valid only during the call.
std::int16_t SCOFountainCallBack(std::uint16_t hDC, POINT* lpPoints, std::uint8_t* lpNodetypes,
                                 std::int16_t nPoints, std::int32_t lColour);
using SCOFOUNTAINCALLBACK = decltype(&SCOFountainCallBack);

// ---------------------------------------------------------------------------
// What the writer needs of the frame beyond gFrame (filter/frame/frame.h).

// Runs dialog nDialog of the library's own resources (FilmoutDialog) as a
// modal dialog owned by hOwner, with lpDialogProc as its procedure, and
// returns the value the dialog ended with; -1 when it cannot be shown.
// Defined by the frame.
int LIBRARYDIALOG(HWNDEXP hOwner, const plat::ui::DialogProc& lpDialogProc, int nDialog);
