#pragma once
// The seam between the filter frame and its writer. A writer is a const
// table of seven routines (ExpSpecS), filled by the writer and held and
// called by the frame; every export of the frame ends in exactly one of them.
// A routine the writer lacks is left null and the frame answers for it.
// What the writer needs of the frame it gets as arguments (ExpFrameS): the
// writer includes nothing of the frame.
//
// All routines keep the system's convention: 0 failure, non-zero success.
#include <cstddef>
#include <cstdint>

#include "abi/host_records.h"
#include "platform/files/files.h"
#include "platform/ui/ui.h"

// Runs dialog nDialog of the library's own resources as a modal dialog owned
// by hOwner, with lpDialogProc as its procedure; answers the value the dialog
// ended with, -1 when it cannot be shown. The frame's LIBRARYDIALOG.
using LPFNLIBRARYDIALOG = int (*)(HWNDEXP hOwner, const plat::ui::DialogProc& lpDialogProc, int nDialog);

// What the frame lends the writer for the calls that start and end an
// export. Everything belongs to the frame; the writer copies what it keeps.
struct ExpFrameS {
  HWNDEXP hMainWind = nullptr;     // owner of dialogs and message boxes
  plat::HFILE* lphFile = nullptr;  // the output file: the writer's stream takes it
                                   // over, closes it at the end and sets it to 0
  LPREQUESTPROC lpRequestProc = nullptr;
  RECT PageBox{};
  char* ExportMessages = nullptr;  // buffer for the filter name
  std::size_t cbExportMessages = 0;
  char* ExportTitle = nullptr;  // buffer for the file pattern
  std::size_t cbExportTitle = 0;
  LPFNLIBRARYDIALOG lpfnLibraryDialog = nullptr;
};

// The writer's routines, in the order of the frame's exports.
struct ExpSpecS {
  // EXPWHO: fills the locked filter information record. Returns 1.
  std::int16_t (*Who)(const ExpFrameS* lpFrame, FilterInfoS* lpExp);
  // EXPINIT: runs the options and starts the file. 1 ok, 0 the file could
  // not be started, 2 the user cancelled.
  std::int16_t (*Init)(const ExpFrameS* lpFrame);
  // EXPOBJINFO: all fourteen arguments in the export's order.
  std::int16_t (*Info)(std::int16_t Function, std::uint16_t spNode, TreeNodeS* lpNode, ObjectS* lpObj,
                       DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut, FillS* lpFill,
                       std::uint32_t dwColourType, std::uint32_t dwRGBColour, void* lpUserFn,
                       MetaListS* lpMetas, std::int16_t bInNonLinearTransfo, MATRIX* lpAllMetaLinears);
  // EXPOBJL1 (spNode dropped): non-zero when the object is written (or
  // deliberately skipped), 0 when the host must render it at level 3.
  std::int16_t (*ObjL1)(TreeNodeS* lpNode, ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                        FillS* lpFill, MetaListS* lpMetas);
  // EXPCRVL3: one level-3 polyline (31) or polygon (32). 1 written, 0 failure.
  std::int16_t (*ObjL3)(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints, std::int16_t nPoints);
  // EXPBML3: bitmap rows.
  std::int16_t (*BML3)(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                       std::int16_t nBitsPerPixel, std::int16_t wBmpCategory, std::int16_t nBytePerRow,
                       std::uint8_t* lpDataRow);
  // EXPDONE: completes and closes the output. Returns 1.
  std::int16_t (*Done)(const ExpFrameS* lpFrame);
};

// ---------------------------------------------------------------------------
// The SCODL writer.

// Interface version the SCODL writer announces in FilterInfoS::nVersion.
constexpr std::int16_t SCODL_WRITER_VERSION = 201;

// Its table, for the library that puts frame and writer together.
extern const ExpSpecS SCODLEXPSPEC;

// The same routines by name, for the writer's own tests.
std::int16_t ExpSpecWho(const ExpFrameS* lpFrame, FilterInfoS* lpExp);
std::int16_t ExpSpecInit(const ExpFrameS* lpFrame);
std::int16_t ExpSpecInfo(std::int16_t Function, std::uint16_t spNode, TreeNodeS* lpNode, ObjectS* lpObj,
                         DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut, FillS* lpFill,
                         std::uint32_t dwColourType, std::uint32_t dwRGBColour, void* lpUserFn,
                         MetaListS* lpMetas, std::int16_t bInNonLinearTransfo, MATRIX* lpAllMetaLinears);
std::int16_t ExpSpecObjL1(TreeNodeS* lpNode, ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                          FillS* lpFill, MetaListS* lpMetas);
std::int16_t ExpSpecObjL3(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints, std::int16_t nPoints);
// SCODL has no bitmaps: every row answers 0.
std::int16_t ExpSpecBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                         std::int16_t nBitsPerPixel, std::int16_t wBmpCategory, std::int16_t nBytePerRow,
                         std::uint8_t* lpDataRow);
std::int16_t ExpSpecDone(const ExpFrameS* lpFrame);
