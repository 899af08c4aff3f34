#include "filter/scodl/scodl.h"

#include <cmath>
#include <cstring>

#include "filter/resources/filmout_resources.h"
#include "filter/scodl/expspec.h"
#include "filter/scodl/messages.h"
#include "filter/scodl/palette.h"
#include "platform/memory/block.h"

SCODLWriterS gSCODL;

void SCODLWriterS::Reset() {
  fpOutputFile.Detach();
  dScalingFactor = 1.0;
  bWriteError = 0;
  lDataLength = 0;
  bWriteEndOfImage = 1;
  bCancelled = 0;
  nCurrentEndCap = 0;
  nCurrentLineWidth = 0;
  bNoOutline = 0;
  bDoNotFill = 1;
  nCurrentOutlineColour = 0;
  nCurrentFillColour = 0;
  bPolygonIsClosed = 0;
  bPolygonsAreHoles = 0;
  std::memset(&SCODLRecord, 0, sizeof SCODLRecord);
  hOwner = nullptr;
  lphFile = nullptr;
}

// Bernstein weights of a cubic on 32 steps, scaled by 32^3: the end point's
// weight t^3 and the near control point's 3 t^2 (32 - t). The other two are
// the same rows read backwards.
const std::uint16_t BezierLut[2][33] = {
    {0,     1,     8,     27,    64,    125,   216,   343,   512,   729,   1000,
     1331,  1728,  2197,  2744,  3375,  4096,  4913,  5832,  6859,  8000,  9261,
     10648, 12167, 13824, 15625, 17576, 19683, 21952, 24389, 27000, 29791, 32768},
    {0,     93,    360,   783,   1344,  2025,  2808,  3675,  4608,  5589,  6600,
     7623,  8640,  9633,  10584, 11475, 12288, 13005, 13608, 14079, 14400, 14553,
     14520, 14283, 13824, 13125, 12168, 10935, 9408,  7569,  5400,  2883,  0},
};

namespace {

SCOStream& Out() { return gSCODL.fpOutputFile; }

// The first failure of a record write: remembered, reported once.
int RecordWriteFailed() {
  gSCODL.bWriteError = 1;
  ERRFileIOErrorMessage(ERR_WRITING, nullptr);
  return 0;
}

std::uint8_t Hi(std::int16_t v) { return std::uint8_t(std::uint16_t(v) >> 8); }
std::uint8_t Lo(std::int16_t v) { return std::uint8_t(std::uint16_t(v) & 0xFF); }

int WriteLineWidthRecord(std::int16_t width) {
  SCODLRecordU& r = gSCODL.SCODLRecord;
  r.LineWidth.cEndType = std::uint8_t(gSCODL.nCurrentEndCap);
  r.LineWidth.HiByte = Hi(width);
  r.LineWidth.LoByte = Lo(width);
  return WriteSCODLRecord(SCODL_LINEWIDTH, &r.LineWidth, 3, nullptr, 0);
}

int WriteColourPairRecord() {
  SCODLRecordU& r = gSCODL.SCODLRecord;
  r.TextColour.cTextOutlineColour = std::uint8_t(gSCODL.nCurrentOutlineColour);
  r.TextColour.cTextFillColour = std::uint8_t(gSCODL.nCurrentFillColour);
  return WriteSCODLRecord(SCODL_TEXTCOLOUR, &r.TextColour, 2, nullptr, 0);
}

}  // namespace

int WriteSCODLRecord(std::uint8_t nSCODLId, const void* pFixedData, std::int16_t nFixedDataSize,
                     const void* pVariableData, std::int32_t lVariableDataSize) {
  SCODLWriterS& w = gSCODL;
  if (w.bWriteError) return 0;
  if (!Out().PutByte(nSCODLId)) return RecordWriteFailed();
  std::int64_t total = std::int64_t(nFixedDataSize) + lVariableDataSize;
  w.lDataLength = std::int32_t(std::uint32_t(total));
  if (w.lDataLength < 0 || nFixedDataSize < 0) {
    w.bWriteError = 1;
    ERRStandardErrorMessage(IDS_RECORDTOOLARGE);
    return 0;
  }
  if (w.lDataLength == 0) return 1;
  if (nFixedDataSize > 0 && !Out().Write(pFixedData, std::size_t(nFixedDataSize))) return RecordWriteFailed();
  if (!pVariableData || lVariableDataSize <= 0) return 1;
  const auto* p = static_cast<const std::uint8_t*>(pVariableData);
  for (std::int32_t i = 0; i < lVariableDataSize; ++i)
    if (!Out().PutByte(p[i])) return RecordWriteFailed();
  return 1;
}

namespace {

// A coordinate as a point list carries it: truncated towards zero, then
// held inside its range (clamping in floating point keeps huge factors well
// defined), bit 0 the end mark.
inline std::uint16_t CoordinateWord(std::int16_t nValue, int bSetLSB, double factor) {
  const double x = double(nValue) * factor;
  std::uint16_t v;
  if (x > -SCODL_MAXCOORD && x < SCODL_MAXCOORD) {
    v = std::uint16_t(std::int16_t(int(x)));  // towards zero, inside the range
  } else {
    double s = std::trunc(x);
    if (s < -SCODL_MAXCOORD) s = -SCODL_MAXCOORD;
    if (s > SCODL_MAXCOORD) s = SCODL_MAXCOORD;
    v = std::uint16_t(std::int16_t(s));
  }
  if (bSetLSB)
    v |= 1u;
  else
    v &= 0xFFFEu;
  return v;
}

inline std::uint16_t CoordinateWord(std::int16_t nValue, int bSetLSB) {
  return CoordinateWord(nValue, bSetLSB, gSCODL.dScalingFactor);
}

// The weights of the 15 points a curve is written as, point j (1 ... 15) at
// t = 32 j / 15 (rounded down) of 32 steps: those of P0, P1, P2 and P3.
struct CurveWeights {
  std::int32_t w[15][4];
  CurveWeights() : w{} {
    for (int j = 1; j <= 15; ++j) {
      const int t = (32 * j) / 15;
      w[j - 1][0] = BezierLut[0][32 - t];
      w[j - 1][1] = BezierLut[1][32 - t];
      w[j - 1][2] = BezierLut[1][t];
      w[j - 1][3] = BezierLut[0][t];
    }
  }
};
const CurveWeights kCurveWeights;

}  // namespace

int SCOOutputCoordinate(std::int16_t nValue, int bSetLSB) {
  const std::uint16_t v = CoordinateWord(nValue, bSetLSB);
  if (!Out().PutByte(std::uint8_t(v >> 8))) return 0;
  if (!Out().PutByte(std::uint8_t(v & 0xFF))) return 0;
  return 1;
}

int SCOOutputPoint(const POINT* lpPoint, int bLastPoint) {
  const std::uint16_t x = CoordinateWord(lpPoint->x, 0), y = CoordinateWord(lpPoint->y, bLastPoint);
  return Out().Put4(std::uint8_t(x >> 8), std::uint8_t(x & 0xFF), std::uint8_t(y >> 8),
                    std::uint8_t(y & 0xFF));
}

int SCOPathIsClosed(const std::uint8_t* lpNodetypes, int nPoints) {
  for (int i = 0; i < nPoints; ++i)
    if (lpNodetypes[i] & NT_fClosed) return 1;
  return 0;
}

int SCOWritePolygonRecord(const std::uint8_t* lpNodetypes, const POINT* lpPoints, int nPoints) {
  SCODLWriterS& w = gSCODL;
  if (nPoints < 2) return 1;
  SCODLRecordU& r = w.SCODLRecord;
  int ok;
  if (!w.bPolygonIsClosed || w.bDoNotFill) {
    r.Polygon.cOutlineColour = std::uint8_t(w.nCurrentOutlineColour);
    ok = WriteSCODLRecord(SCODL_OUTLINE, &r.Polygon, 1, nullptr, 0);
  } else if (w.bPolygonsAreHoles) {
    ok = WriteSCODLRecord(SCODL_HOLE, nullptr, 0, nullptr, 0);
  } else {
    r.Polygon.cOutlineColour = std::uint8_t(w.nCurrentOutlineColour);
    r.Polygon.cReserved = 0;
    r.Polygon.cFillColour = std::uint8_t(w.nCurrentFillColour);
    ok = WriteSCODLRecord(SCODL_POLYGON, &r.Polygon, 3, nullptr, 0);
  }
  if (!ok) return 0;

  const int last = nPoints - 1;
  for (int i = 0; i < nPoints; ++i) {
    int seg = NodeSeg(lpNodetypes[i]);
    int written = 1;
    if (seg == SEG_CURVE && i >= 3) {
      const POINT& P0 = lpPoints[i - 3];
      const POINT& P1 = lpPoints[i - 2];
      const POINT& P2 = lpPoints[i - 1];
      const POINT& P3 = lpPoints[i];
      // The 15 points of the curve, written in one piece. The corners and
      // the factor are read once: the bytes written could alias them.
      const std::int32_t x0 = P0.x, x1 = P1.x, x2 = P2.x, x3 = P3.x;
      const std::int32_t y0 = P0.y, y1 = P1.y, y2 = P2.y, y3 = P3.y;
      const double factor = w.dScalingFactor;
      const int endMark = i == last;
      std::uint8_t bytes[15 * 4];
      for (int j = 0; j < 15; ++j) {
        const std::int32_t* k = kCurveWeights.w[j];
        const std::int16_t bx = std::int16_t((x3 * k[3] + x2 * k[2] + x0 * k[0] + x1 * k[1]) >> 15);
        const std::int16_t by = std::int16_t((y3 * k[3] + y2 * k[2] + y0 * k[0] + y1 * k[1]) >> 15);
        const std::uint16_t x = CoordinateWord(bx, 0, factor);
        const std::uint16_t y = CoordinateWord(by, endMark && j == 14, factor);
        std::uint8_t* b = bytes + 4 * j;
        b[0] = std::uint8_t(x >> 8);
        b[1] = std::uint8_t(x & 0xFF);
        b[2] = std::uint8_t(y >> 8);
        b[3] = std::uint8_t(y & 0xFF);
      }
      written = Out().Write(bytes, sizeof bytes);
    } else if (seg == SEG_CONTROL && i != last) {
      continue;
    } else {
      // A line end or the start of the list. A curve end without its three
      // points before it, or a control point that ends the list, is written
      // as a plain point so that the list still carries its end mark.
      written = SCOOutputPoint(&lpPoints[i], i == last);
    }
    if (!written) {
      ERRFileIOErrorMessage(ERR_WRITING, nullptr);
      return 0;
    }
  }
  return 1;
}

int SCOOutputCurve(const std::uint8_t* lpNodetypes, const POINT* lpPoints, int nPoints) {
  SCODLWriterS& w = gSCODL;
  w.bPolygonIsClosed = std::int16_t(SCOPathIsClosed(lpNodetypes, nPoints));
  w.bPolygonsAreHoles = 0;
  int i = 0;
  while (i < nPoints && NodeSeg(lpNodetypes[i]) == SEG_START) ++i;
  int start = i > 0 ? i - 1 : 0;
  while (i < nPoints) {
    while (i < nPoints && NodeSeg(lpNodetypes[i]) != SEG_START) ++i;
    SCOWritePolygonRecord(lpNodetypes + start, lpPoints + start, i - start);
    w.bPolygonsAreHoles = 1;
    start = i;
    ++i;
  }
  return 1;
}

int SCOOutputText(const std::uint8_t* lpNodetypes, const POINT* lpPoints, int nPoints) {
  int i = 0;
  while (i < nPoints && !(lpNodetypes[i] & NT_fLetter)) ++i;
  while (i < nPoints) {
    int start = i++;
    while (i < nPoints && !(lpNodetypes[i] & NT_fLetter)) ++i;
    SCOOutputCurve(lpNodetypes + start, lpPoints + start, i - start);
  }
  return 1;
}

int CMFCallBackNoOutline() {
  SCODLWriterS& w = gSCODL;
  int ok = WriteLineWidthRecord(0);
  w.bNoOutline = 1;
  return ok;
}

int CMFCallBackUniformOutline(int nCyan, int nMagenta, int nYellow, int nBlack) {
  SCODLWriterS& w = gSCODL;
  w.nCurrentOutlineColour = std::int16_t(LUTGetCMYKFromSCODLPalette(nCyan, nMagenta, nYellow, nBlack));
  if (!WriteLineWidthRecord(w.nCurrentLineWidth)) return 0;
  w.bNoOutline = 0;
  return WriteColourPairRecord();
}

int CMFCallBackNoFill() {
  gSCODL.bDoNotFill = 1;
  return 1;
}

int CMFCallBackUniformFill(int nCyan, int nMagenta, int nYellow, int nBlack) {
  SCODLWriterS& w = gSCODL;
  w.nCurrentFillColour = std::int16_t(LUTGetCMYKFromSCODLPalette(nCyan, nMagenta, nYellow, nBlack));
  if (!WriteColourPairRecord()) return 0;
  w.bDoNotFill = 0;
  return 1;
}

int CMFCallBackLineCaps(int nLineCaps) {
  gSCODL.nCurrentEndCap = nLineCaps == 1 ? 3 : 1;
  return WriteLineWidthRecord(gSCODL.nCurrentLineWidth);
}

int CMFCallBackLineWidths(int nLineWidth) {
  SCODLWriterS& w = gSCODL;
  // Truncated and taken as 16 bits like every SCODL number; going through
  // 64 bits keeps the conversion defined for any factor the page box gives.
  double s = std::trunc(double(nLineWidth) * w.dScalingFactor);
  std::int64_t wide = s >= 9.2e18 ? INT64_MAX : s <= -9.2e18 ? INT64_MIN : std::int64_t(s);
  w.nCurrentLineWidth = std::int16_t(std::uint16_t(std::uint64_t(wide) & 0xFFFF));
  if (w.bNoOutline) return 1;
  return WriteLineWidthRecord(w.nCurrentLineWidth);
}

int SCOStartFile(const RECT& pb, plat::HFILE hFile) {
  SCODLWriterS& w = gSCODL;
  int width = std::abs(int(pb.right) - int(pb.left));
  int height = std::abs(int(pb.top) - int(pb.bottom));
  int extent = width > height ? width : height;
  // An empty page box has no scale: refuse the export before any byte.
  if (extent == 0) return 0;
  if (!w.fpOutputFile.Open(hFile)) return 0;
  w.dScalingFactor = 65532.0 / extent;
  LUTWriteSCODLLut(1);
  LUTMarkAllUnused();
  CMFCallBackNoOutline();
  CMFCallBackNoFill();
  CMFCallBackLineWidths(1);
  return 1;
}

std::int16_t ExpSpecObjL1(TreeNodeS* /*lpNode*/, ObjectS* lpObj, DisplayS* lpDisp, PathS* /*lpPath*/,
                          OutlineS* lpOut, FillS* lpFill, MetaListS* /*lpMetas*/) {
  if ((lpOut->cType & OUT_TYPEMASK) == 0 && lpFill->cType == FILL_NONE) return 1;
  const std::uint8_t pathType = lpObj->cPathType;
  if (pathType == PATH_NOL1 || pathType == PATH_TEXT) return 0;
  if (pathType > PATH_TEXT) return 1;

  const std::uint8_t* nodeTypes = DispNodeTypes(lpDisp);
  const POINT* points = DispPoints(lpDisp);
  const int n = lpDisp->nNumOfPoints;
  FillS saved;
  std::memcpy(&saved, lpFill, sizeof saved);

  // Fountain fills are cut into bands (rings) of plain colour by the fill
  // library, which hands each to SCOFountainCallBack; the outline follows.
  if (lpFill->cType == FILL_LINEAR || lpFill->cType == FILL_RADIAL) {
    const FillFountainS& f = saved.fill.Fountain;
    if (f.csColor1.cAlgo == 0 || f.csColor2.cAlgo == 0) return 0;
    lpFill->cType = FILL_NONE;
    const std::int16_t done = saved.cType == FILL_LINEAR
                                  ? CLPLINEARFOUNTAINFILL(nullptr, points, nodeTypes, std::int16_t(n),
                                                          nullptr, &f, SCOFountainCallBack)
                                  : CLPRADIALFOUNTAINFILL(nullptr, points, nodeTypes, std::int16_t(n),
                                                          nullptr, &f, SCOFountainCallBack);
    // A fountain the fill library could not cut (too many crossings, a band
    // too large) would leave the object partly unpainted: it is painted whole
    // in the fountain's middle colour instead, over what was delivered.
    if (!done) {
      const std::uint32_t mid =
          CLPINTERMEDIATECOLOR(SCOConvertCStoRGB(&f.csColor1), SCOConvertCStoRGB(&f.csColor2), 1, 2);
      SCOFountainCallBack(nullptr, const_cast<POINT*>(points), const_cast<std::uint8_t*>(nodeTypes),
                          std::int16_t(n), std::int32_t(mid));
    }
    if ((lpOut->cType & OUT_TYPEMASK) == 0) {
      std::memcpy(lpFill, &saved, sizeof saved);
      return 1;
    }
  }

  if (!SCOSetAttributes(lpOut, lpFill)) return 0;
  if (pathType == PATH_LETTERS)
    SCOOutputText(nodeTypes, points, n);
  else
    SCOOutputCurve(nodeTypes, points, n);
  std::memcpy(lpFill, &saved, sizeof saved);
  return 1;
}

std::int16_t ExpSpecObjL3(std::int16_t L3Type, std::int16_t /*L3Rules*/, POINT* lpPoints,
                          std::int16_t nPoints) {
  const SCODLPaletteS& p = gPalette;
  if (L3Type == L3_POLYLINE) {
    if (p.bNullPen) return 1;
    CMFCallBackNoFill();
    CMFCallBackUniformOutline(p.nPenCyan, p.nPenMagenta, p.nPenYellow, p.nPenBlack);
  } else if (L3Type == L3_POLYGON) {
    CMFCallBackUniformOutline(p.nBrushCyan, p.nBrushMagenta, p.nBrushYellow, p.nBrushBlack);
    CMFCallBackNoOutline();
    CMFCallBackUniformFill(p.nBrushCyan, p.nBrushMagenta, p.nBrushYellow, p.nBrushBlack);
  } else {
    return 0;
  }
  if (nPoints < 2) return 1;

  plat::Block nodes = plat::Block::Alloc(std::size_t(nPoints));
  if (!nodes) {
    ERROutOfMemoryMessage(ERR_NODEARRAY_CONDITION, szFileName, ERR_NODEARRAY_LINE);
    return 0;
  }
  std::uint8_t* nt = nodes.data();
  nt[0] = NT_fEnabled | NT_fUser;
  for (int i = 1; i < nPoints; ++i) nt[i] = NT_fEnabled | NT_fUser | (SEG_LINE << NT_fSegShift);
  if (L3Type == L3_POLYGON) {
    nt[0] |= NT_fClosed;
    nt[nPoints - 1] |= NT_fClosed;
  }
  SCOOutputCurve(nt, lpPoints, nPoints);
  return 1;
}

std::int16_t SCOFountainCallBack(HDCEXP /*hDC*/, POINT* lpPoints, std::uint8_t* lpNodetypes,
                                 std::int16_t nPoints, std::int32_t lColour) {
  if (nPoints < 3) return 1;
  std::int16_t c, m, y, k;
  SCOConvertRGBtoCMYK(std::uint32_t(lColour), &c, &m, &y, &k);
  CMFCallBackUniformOutline(c, m, y, k);
  CMFCallBackNoOutline();
  CMFCallBackUniformFill(c, m, y, k);
  SCOOutputCurve(lpNodetypes, lpPoints, nPoints);
  return 1;
}

std::int16_t ExpSpecDone(const ExpFrameS* lpFrame) {
  SCODLWriterS& w = gSCODL;
  // A cancelled export, or one whose file never started, leaves the file as
  // it is; the frame closes its handle.
  if (w.bCancelled || !w.fpOutputFile.IsOpen()) return 1;
  if (w.bWriteEndOfImage) {
    w.SCODLRecord.cByteOut = 0;
    WriteSCODLRecord(SCODL_ENDOFIMAGE, &w.SCODLRecord.cByteOut, 1, nullptr, 0);
  }
  LUTWriteSCODLLut(0);
  if (!w.fpOutputFile.Close() && !w.bWriteError) {
    w.bWriteError = 1;
    ERRFileIOErrorMessage(ERR_WRITING, nullptr);
  }
  // The stream closed the frame's handle with it.
  if (lpFrame && lpFrame->lphFile) *lpFrame->lphFile = 0;
  return 1;
}
