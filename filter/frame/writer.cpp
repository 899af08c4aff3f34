/*
 * Forwards the frame's calls to the table that SETEXPSPEC stored last. Each Writer call checks
 * first the table and then the one routine it needs, so either may be null; otherwise the
 * routine's own answer goes back unchanged. Who, Init and Done also receive a view of gFrame built
 * by EXPFRAMEFORWRITER, while the others pass their arguments straight through.
 */
#include "filter/frame/writer.h"

#include "filter/frame/frame.h"

namespace {
// Not part of FrameS: the writer is chosen once, not per export.
const ExpSpecS* gExpSpec = nullptr;
}  // namespace

// Only the pointer is kept, so the table must outlive every later Writer call.
void SETEXPSPEC(const ExpSpecS* lpSpec) { gExpSpec = lpSpec; }
const ExpSpecS* GETEXPSPEC() { return gExpSpec; }

// PageBox is copied, but the file handle and both text buffers are lent by address, so what the
// writer stores there lands in gFrame. The two sizes are taken with sizeof and hold only while
// those members are arrays.
ExpFrameS EXPFRAMEFORWRITER() {
  FrameS& f = gFrame;
  ExpFrameS w;
  w.hMainWind = f.hMainWind;
  w.lphFile = &f.hFile;
  w.lpRequestProc = f.lpRequestProc;
  w.PageBox = f.PageBox;
  w.ExportMessages = f.ExportMessages;
  w.cbExportMessages = sizeof f.ExportMessages;
  w.ExportTitle = f.ExportTitle;
  w.cbExportTitle = sizeof f.ExportTitle;
  w.lpfnLibraryDialog = LIBRARYDIALOG;
  return w;
}

std::int16_t WriterWho(FilterInfoS* lpExp) {
  if (!gExpSpec || !gExpSpec->Who) return 0;
  const ExpFrameS w = EXPFRAMEFORWRITER();
  return gExpSpec->Who(&w, lpExp);
}

std::int16_t WriterInit() {
  if (!gExpSpec || !gExpSpec->Init) return 0;
  const ExpFrameS w = EXPFRAMEFORWRITER();
  return gExpSpec->Init(&w);
}

std::int16_t WriterInfo(std::int16_t Function, std::uint16_t spNode, TreeNodeS* lpNode, ObjectS* lpObj,
                        DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut, FillS* lpFill,
                        std::uint32_t dwColourType, std::uint32_t dwRGBColour, void* lpUserFn,
                        MetaListS* lpMetas, std::int16_t bInNonLinearTransfo, MATRIX* lpAllMetaLinears) {
  // By the 0-is-failure convention, 1 lets the export go on when nobody listens to these notices.
  if (!gExpSpec || !gExpSpec->Info) return 1;
  return gExpSpec->Info(Function, spNode, lpNode, lpObj, lpDisp, lpPath, lpOut, lpFill, dwColourType,
                        dwRGBColour, lpUserFn, lpMetas, bInNonLinearTransfo, lpAllMetaLinears);
}

std::int16_t WriterObjL1(TreeNodeS* lpNode, ObjectS* lpObj, DisplayS* lpDisp, PathS* lpPath, OutlineS* lpOut,
                         FillS* lpFill, MetaListS* lpMetas) {
  if (!gExpSpec || !gExpSpec->ObjL1) return 0;
  return gExpSpec->ObjL1(lpNode, lpObj, lpDisp, lpPath, lpOut, lpFill, lpMetas);
}

std::int16_t WriterObjL3(std::int16_t L3Type, std::int16_t L3Rules, POINT* lpPoints, std::int16_t nPoints) {
  if (!gExpSpec || !gExpSpec->ObjL3) return 0;
  return gExpSpec->ObjL3(L3Type, L3Rules, lpPoints, nPoints);
}

std::int16_t WriterBML3(std::int16_t wBmpOp, std::int16_t nPxlWidth, std::int16_t PxlHeight,
                        std::int16_t nBitsPerPixel, std::int16_t wBmpCategory, std::int16_t nBytePerRow,
                        std::uint8_t* lpDataRow) {
  if (!gExpSpec || !gExpSpec->BML3) return 0;
  return gExpSpec->BML3(wBmpOp, nPxlWidth, PxlHeight, nBitsPerPixel, wBmpCategory, nBytePerRow, lpDataRow);
}

std::int16_t WriterDone() {
  if (!gExpSpec || !gExpSpec->Done) return 1;
  const ExpFrameS w = EXPFRAMEFORWRITER();
  return gExpSpec->Done(&w);
}
