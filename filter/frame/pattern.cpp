/*
 * Fills an object with copies of a vector drawing, with gFrame carrying the state between the
 * routines. EXPPLAYPATTERNFILL sets TILEINFO and the region of CLIPVECTPAT for one tile, then asks
 * the host to replay the drawing. During that request SETVECTPATSCALE turns RPATTERN and TILEINFO
 * into MVECTPATSCALE, which has to happen before EXPVECTPATL1 or EXPVECTPATL3 maps an object's
 * points with it. Those two clip the mapped points against CLIPVECTPAT and hand what is left to
 * the writing routines.
 */
#include "filter/frame/pattern.h"

#include <cstring>

#include "filter/frame/cliplib.h"
#include "filter/frame/flatten.h"
#include "filter/frame/frame.h"
#include "filter/frame/matrix.h"
#include "filter/frame/text.h"
#include "platform/memory/block.h"

namespace {

// Without a request procedure the answer is 0, which the tile loop takes as a signal to stop.
std::int16_t AskHost(std::uint16_t request, std::uint16_t wParam) {
  return gFrame.lpRequestProc ? gFrame.lpRequestProc(request, wParam, nullptr) : 0;
}

// The start of a row (column) kept within one tile of the object's left
// (top) edge: a shift between rows that carried it further in would leave
// the object's edge without tiles.
std::int32_t RowStart(std::int32_t x, std::int32_t w, std::int32_t left) {
  while (x > left + 1) x -= w;
  while (left >= x + w) x += w;
  // Here x <= left + 1 and x + w > left, so the first tile reaches the left edge. With left = 100
  // and w = 50, 131 becomes 81 and 30 becomes 80. A w of 0 would loop forever; the caller rules it
  // out.
  return x;
}
std::int32_t ColumnStart(std::int32_t y, std::int32_t h, std::int32_t top) {
  while (y < top) y += h;
  while (y - h >= top) y -= h;
  // Here top <= y < top + h, and the tile hangs down from y. With top = 500 and h = 100, 430
  // becomes 530 and 640 becomes 540.
  return y;
}

}  // namespace

void EXPPLAYPATTERNFILL(TreeNodeS* lpNode, DisplayS* lpDisp, FillS* lpFill) {
  FrameS& f = gFrame;
  if (!lpNode || !lpDisp || !lpFill) return;
  const FillVectorS v = lpFill->fill.Vector;
  f.ROBJTOFILL = lpNode->rPhysBbox;
  const RECT box = f.ROBJTOFILL;
  // A tile without size has nothing to lay out (and would never advance).
  const std::int32_t w = v.nXTileWidth, h = v.nYTileHeight;
  if (w <= 0 || h <= 0) {
    RAPDB("vp tile of no size", 0);
    return;
  }
  // This context holds the whole object as its region for all tiles, while CLIPVECTPAT gets a new
  // region for each tile.
  ClipContextS local{};
  ClipInit(&local);
  SetClippingRegion(DispPoints(lpDisp), DispNodeTypes(lpDisp), std::int16_t(lpDisp->nNumOfPoints), &local);
  const MATRIX saved = f.MVECTPATSCALE;

  // Positions in 32 bits: tiles that run past the 16-bit plane end the
  // layout instead of wrapping round.
  std::int32_t x = box.left + 1, y = box.top;
  // Offsets are percentages of the tile size biased by 100, and 0 also means no shift. An offset
  // of 125 with w = 80 moves the layout 20 to the right; vertically, the same value moves it down.
  if (v.nXTileOffset != 0) x += (v.nXTileOffset - 100) * w / 100;
  if (v.nYTileOffset != 0) y -= (v.nYTileOffset - 100) * h / 100;
  const bool columns = v.Flags & 1;
  if (columns) {
    y = ColumnStart(y, h, box.top);
  } else {
    x = RowStart(x, w, box.left);
  }
  // Start of the current column or row, kept apart from x and y so that the offset between columns
  // or rows adds up from one to the next.
  std::int32_t start = columns ? y : x;

  static constexpr std::uint8_t kTileTypes[5] = {0x0C, 0x44, 0x44, 0x44, 0x4C};
  for (;;) {
    // With all four edges in range, the 16-bit casts of the corners below lose nothing.
    if (x < -32768 || x + w > 32767 || y > 32767 || y - h < -32768) break;
    POINT tile[5] = {{std::int16_t(x), std::int16_t(y)},
                     {std::int16_t(x + w), std::int16_t(y)},
                     {std::int16_t(x + w), std::int16_t(y - h)},
                     {std::int16_t(x), std::int16_t(y - h)},
                     {std::int16_t(x), std::int16_t(y)}};
    std::uint8_t types[5];
    std::memcpy(types, kTileTypes, sizeof types);
    // Must be set before the host is asked, since SETVECTPATSCALE reads the tile from here during
    // the replay.
    f.TILEINFO[0] = std::int16_t(x);
    f.TILEINFO[1] = std::int16_t(y);
    f.TILEINFO[2] = std::int16_t(w);
    f.TILEINFO[3] = std::int16_t(h);
    bool stop = false;
    const std::int16_t clipped = ClipGenPgon(tile, types, 5, &local);
    if (!clipped) {
      RAPDB("vp clip tile to object failed", 0);
    } else if (local.nResultPoints > 2) {
      if (!SetClippingRegion(local.lpResultPoints, local.lpResultNodeTypes, local.nResultPoints,
                             f.LPCLIPVECTPAT)) {
        RAPDB("vp set clip region failed", 0);
      } else {
        const std::int16_t answer = AskHost(REQ_PLAYPATTERN, v.spPatternNode);
        if (answer == -1 && !f.BPATTERNFAILTOLD) {
          RAPDB("Failed to play pattern", 0);
          f.BPATTERNFAILTOLD = 1;
        }
        // Either answer ends the whole layout, not just this tile. A tile that fails to clip, or
        // has fewer than three points left inside the object, is skipped and the layout goes on.
        stop = answer == 0 || answer == -1;
      }
    }
    ReleasePgonClip(&local);
    // The replay may have changed the matrix. It is restored before the stop test, so the caller's
    // value is back however the loop ends.
    f.MVECTPATSCALE = saved;
    if (stop) break;

    if (columns) {
      y -= h;
      if (y > box.bottom) continue;
      x += w;
      if (x >= box.right) break;
      // With top = 500, h = 80 and an offset of 150, start goes from 500 to 460, which ColumnStart
      // lifts to 540; the next column is back at 500, giving a brick layout.
      if (v.nInterTileOffset != 0) start -= (v.nInterTileOffset - 100) * h / 100;
      start = ColumnStart(start, h, box.top);
      y = start;
    } else {
      x += w;
      if (x < box.right) continue;
      y -= h;
      if (y <= box.bottom) break;
      if (v.nInterTileOffset != 0) start += (v.nInterTileOffset - 100) * w / 100;
      start = RowStart(start, w, box.left);
      x = start;
    }
  }
  ClipExit(&local);
}

// Stretches the drawing about its top-left corner, then moves that corner onto the tile's. For a
// drawing from x = 0 to 200 and a tile 100 wide at x = 50, the scale is 0.5 and x = 200 lands on
// 150.
void SETVECTPATSCALE() {
  FrameS& f = gFrame;
  MATRIX m = MIDENTITYMATRIX;
  std::int32_t pw = std::int32_t(f.RPATTERN.right) - f.RPATTERN.left;
  std::int32_t ph = std::int32_t(f.RPATTERN.top) - f.RPATTERN.bottom;
  // A drawing with no width or height, such as a single straight line, would otherwise divide by
  // zero.
  if (pw == 0) pw = 1;
  if (ph == 0) ph = 1;
  STRETCHMATRIX(&m, float(f.TILEINFO[2]) / float(pw), float(f.TILEINFO[3]) / float(ph), f.RPATTERN.left,
                f.RPATTERN.top);
  TRANSLATEMATRIX(&m, std::int16_t(f.TILEINFO[0] - f.RPATTERN.left),
                  std::int16_t(f.TILEINFO[1] - f.RPATTERN.top));
  f.MVECTPATSCALE = m;
}

// An answer of 0 leaves the object to level 3; a nonzero answer means it is dealt with, even when
// nothing had to be drawn.
std::int16_t EXPVECTPATL1(TreeNodeS* /*lpNode*/, std::uint16_t /*spNode*/, ObjectS* lpObj, DisplayS* lpDisp,
                          PathS* /*lpPath*/, OutlineS* /*lpOut*/, FillS* /*lpFill*/, MetaListS* /*lpMetas*/) {
  FrameS& f = gFrame;
  // An outline needs the pen's width in the tile's scale: the host draws it
  // at level 3, where it is clipped like any polygon.
  if (lpObj->Out.cType != 0) return 0;
  if (lpObj->cPathType == PATH_LETTERS || lpObj->cPathType == PATH_TEXT) return 0;
  if (lpObj->cPathType == PATH_NOL1) return 1;
  if (!lpDisp || lpDisp->nNumOfPoints == 0) return 1;
  const std::size_t n = lpDisp->nNumOfPoints;
  // TRANSFORMPOINT works in place, so mapping a copy leaves the display list in pattern
  // coordinates. Each point takes 4 bytes and each node type 1: for n = 300 the types start at
  // byte 1200 of 1500.
  plat::Block copy = plat::Block::Alloc(5 * n);
  if (!copy) return 0;
  auto* pts = reinterpret_cast<POINT*>(copy.data());
  std::uint8_t* nts = copy.data() + 4 * n;
  std::memcpy(pts, DispPoints(lpDisp), 4 * n);
  std::memcpy(nts, DispNodeTypes(lpDisp), n);
  TRANSFORMPOINT(pts, &f.MVECTPATSCALE, std::int16_t(n));
  const std::int16_t clipped = ClipGenPgonPline(pts, nts, std::int16_t(n), f.LPCLIPVECTPAT);
  copy.Free();
  std::int16_t answer = 0;
  if (clipped) {
    const ClipContextS& c = *f.LPCLIPVECTPAT;
    if (c.nResultPoints > 0 && c.lpResultPoints && c.lpResultNodeTypes)
      answer = WRITECURVEOBJECT(c.lpResultPoints, c.lpResultNodeTypes, c.nResultPoints, &lpObj->Out,
                                &lpObj->Fill, 0);
    else
      answer = clipped;  // nothing of it in this tile
  }
  // Released only now because the writer reads its points straight from this context.
  ReleasePgonClip(f.LPCLIPVECTPAT);
  ReleasePlineClip(f.LPCLIPVECTPAT);
  return answer;
}

std::int16_t EXPVECTPATL3(std::int16_t L3Type, std::int16_t L3Rules, const POINT* lpPoints,
                          std::int16_t nPoints) {
  FrameS& f = gFrame;
  if (nPoints < 1 || !lpPoints) return 0;
  const std::size_t n = std::size_t(nPoints);
  plat::Block copy = plat::Block::Alloc(5 * n);
  if (!copy) return 0;
  auto* pts = reinterpret_cast<POINT*>(copy.data());
  std::uint8_t* nts = copy.data() + 4 * n;
  std::memcpy(pts, lpPoints, 4 * n);
  TRANSFORMPOINT(pts, &f.MVECTPATSCALE, nPoints);
  nts[0] = 0x04;
  for (std::size_t i = 1; i < n; ++i) nts[i] = 0x44;
  // Level 3 points arrive without node types, so they are made up here; only a polygon is marked
  // closed, on its first and last nodes.
  if (L3Type == L3_POLYGON) {
    nts[0] |= NT_fClosed;
    nts[n - 1] |= NT_fClosed;
  }
  const std::int16_t clipped = ClipGenPgon(pts, nts, nPoints, f.LPCLIPVECTPAT);
  std::int16_t answer = clipped;
  const ClipContextS& c = *f.LPCLIPVECTPAT;
  // With two points or fewer left, nothing is written and the clip call's nonzero answer stands.
  if (clipped && c.nResultPoints > 2 && c.lpResultPoints && c.lpResultNodeTypes) {
    answer = EXPCURVEPATHTOL3(L3Type, L3Rules, c.lpResultPoints, c.lpResultNodeTypes, c.nResultPoints);
    if (!answer) RAPDB("VectPatL3:ExpCurvePathToL3 failed", 0);
  }
  ReleasePgonClip(f.LPCLIPVECTPAT);
  return answer;
}
