// The linear fountain: the object is turned so that the fountain runs along
// +y, cut by horizontal lines into bands, and each band is traced from the
// unturned path at the same curve parameters.
#include <algorithm>
#include <cstring>
#include <vector>

#include "filter/fill/band.h"
#include "filter/fill/steps.h"
#include "filter/fill/trace.h"
#include "filter/fill/work.h"
#include "filter/frame/frame.h"
#include "filter/frame/matrix.h"
#include "platform/memory/block.h"

// An answer below 1, like a missing callback (-1 here), becomes 40 before the caller's minimum
// applies, so a host answer of 2 with least 3 gives 3.
int ClpFountainSteps(int least) {
  const CLPHOOKS& h = CLPGETHOOKS();
  int n = h.lpRequestProc ? h.lpRequestProc(REQ_FOUNTSTEPS, 0, nullptr) : -1;
  if (n < 1) n = 40;
  return n < least ? least : n;
}

std::uint32_t ClpColour(const ColorSpecS* c) {
  const CLPHOOKS& h = CLPGETHOOKS();
  return h.lpfnCStoRGB ? h.lpfnCStoRGB(c) : 0x7F7F7Fu;
}

RECT ClpBox(const POINT* points, int n, const RECT* lpRect) {
  RECT b{};
  if (lpRect)
    b = *lpRect;
  else
    GETBBOX(points, std::int16_t(n), &b);
  return b;
}

// Works byte by byte: with n = 39, a component going from 0 to 255 is 255 / 39 = 6 at i = 1. The
// clamp matters only for i outside 0..n, and n <= 0 returns c1 before the division.
std::uint32_t CLPINTERMEDIATECOLOR(std::uint32_t c1, std::uint32_t c2, int i, int n) {
  if (n <= 0) return c1;
  std::uint32_t r = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::int32_t a = std::int32_t((c1 >> shift) & 0xFF), b = std::int32_t((c2 >> shift) & 0xFF);
    std::int32_t v = (b * i + a * (n - i)) / n;
    v = v < 0 ? 0 : v > 255 ? 255 : v;
    r |= std::uint32_t(v) << shift;
  }
  return r;
}

namespace {

// Both limits lie outside the 16-bit range of turned coordinates, so no node equals them and
// strict comparisons put all nodes between them.
constexpr std::int32_t kBelowAll = INT32_MIN;  // the line under the first band
constexpr std::int32_t kAboveAll = INT32_MAX;  // the line over the last band

// x' of TRANSFORMPOINT without its 16-bit wrap.
std::int32_t Mul(std::int32_t n, std::int32_t f) {
  // The factor is 16.16 fixed point. The sign of n is taken off before the shift and put back
  // after it, so -3 times one half gives -1, where shifting the negative product would give -2.
  const std::int64_t p = (std::int64_t(n < 0 ? -n : n) * f) >> 16;
  return std::int32_t(n < 0 ? -p : p);
}
// Must run on the points before TRANSFORMPOINT does, since wrapped results could no longer be told
// from real ones.
bool FitsTurned(const POINT* p, int n, const MATRIX& m) {
  for (int i = 0; i < n; ++i) {
    const std::int32_t x = Mul(p[i].x, m.cf11) + Mul(p[i].y, m.cf21) + (m.cf31 >> 16);
    const std::int32_t y = Mul(p[i].x, m.cf12) + Mul(p[i].y, m.cf22) + (m.cf32 >> 16);
    if (x < -32768 || x > 32767 || y < -32768 || y > 32767) return false;
  }
  return true;
}

// Finds where the closed subpaths cross one horizontal line. Path supplies the segments and turned
// the coordinates, both under the same node numbers; list is the caller's memory and needs room
// for CLP_MAXCROSSINGS records.
struct LineCrossings {
  const ClpPath& path;
  const POINT* turned;
  HDCEXP hDC;
  CLPBANDXING* list;
  int count = 0;
  bool overflow = false;

  // Records past the limit are dropped and only flagged, so the caller must test overflow before
  // using the list.
  void Keep(const CLPBANDXING& r) {
    if (count >= CLP_MAXCROSSINGS) {
      overflow = true;
      return;
    }
    list[count++] = r;
  }

  // One straight piece P0-P1 of segment `node`; pieces of a cut curve are
  // j of k (k = 0: a straight segment).
  void Piece(POINT P0, POINT P1, std::int32_t y, int node, int j, int k, const POINT* controls, bool& pending,
             CLPBANDXING& pend, bool& haveD0, std::uint8_t& d0) {
    const bool on0 = P0.y == y, on1 = P1.y == y;
    // A piece lying along the line decides nothing; a pending arrival stays open until the path
    // leaves the line.
    if (on0 && on1) return;
    if (on0) {
      // Leaving the line completes a pending arrival. It counts only if the path changed sides; a
      // mere touch (in equal to out) is dropped. With no arrival pending, the subpath began on the
      // line, and its first departure is held in d0 until the end.
      const std::uint8_t out = P1.y < y;
      if (pending) {
        pend.out = out;
        if (pend.out != pend.in) Keep(pend);
        pending = false;
      } else if (!haveD0) {
        haveD0 = true;
        d0 = out;
      }
      return;
    }
    if (on1) {
      pend = CLPBANDXING{};
      pend.x = P1.x;
      // Piece j of k ends at (j + 1) / k of the curve, so j = 3 of 8 gives 0.5 and the last piece
      // gives exactly 1.0.
      pend.t = k ? double(j + 1) / k : 1.0;
      pend.segment = std::int16_t(node);
      pend.in = P0.y < y;
      pending = true;
      return;
    }
    if ((P0.y < y) == (P1.y < y)) return;
    // The ends lie strictly on opposite sides, so the divisor is not 0 and tp lies between 0 and
    // 1. From y = 10 to 30 with the line at 15, tp is 0.25; in piece 2 of 8 that makes t = 2.25 /
    // 8 = 0.28125.
    const double tp = double(y - P0.y) / double(P1.y - P0.y);
    CLPBANDXING r{};
    if (k) {
      r.t = (j + tp) / k;
      const double x0 = controls[0].x, x1 = controls[1].x, x2 = controls[2].x, x3 = controls[3].x;
      const double a = x3 - 3 * x2 + 3 * x1 - x0, b = 3 * x2 - 6 * x1 + 3 * x0, c = 3 * x1 - 3 * x0;
      const double t = r.t;
      // Takes x from the cubic itself at t, not from the chord, so the sort order follows the
      // curve.
      r.x = std::int16_t(CLPROUND(((a * t + b) * t + c) * t + x0));
    } else {
      r.t = tp;
      r.x = std::int16_t(CLPROUND(P0.x + tp * (P1.x - P0.x)));
    }
    r.segment = std::int16_t(node);
    r.in = P0.y < y;
    r.out = P1.y < y;
    Keep(r);
  }

  // Refills the list from the start for one line height. The pending state is kept per subpath,
  // because a vertex on the line may join two segments.
  void Collect(std::int32_t y) {
    count = 0;
    for (const ClpSubpath& sp : path.subpaths) {
      bool pending = false, haveD0 = false;
      std::uint8_t d0 = 0;
      CLPBANDXING pend{};
      for (int s = sp.segFirst; s < sp.segFirst + sp.segCount; ++s) {
        const ClpSegment& seg = path.segs[std::size_t(s)];
        if (!seg.curve) {
          Piece(turned[seg.start], turned[seg.end], y, seg.end, 0, 0, nullptr, pending, pend, haveD0, d0);
          continue;
        }
        const POINT* q = turned + seg.start;
        // A cubic stays within the hull of its control points, so four points strictly on one side
        // rule out a crossing without cutting the curve.
        bool above = true, below = true;
        for (int i = 0; i < 4; ++i) {
          above &= q[i].y > y;
          below &= q[i].y < y;
        }
        if (above || below) continue;
        // Holds k + 1 points, so k may be at most 32.
        POINT pieces[33];
        const std::int16_t k = DETCALCULATENUMBEZIERLINES(hDC, q);
        DETBEZIERTOLINES(q, pieces, k);
        for (int j = 0; j < k; ++j)
          Piece(pieces[j], pieces[j + 1], y, seg.end, j, k, q, pending, pend, haveD0, d0);
      }
      // The closing vertex: the subpath ends where it began, on the line.
      if (pending && haveD0) {
        // The arrival of the last segment is paired with the departure remembered from the first
        // one, giving one crossing for the shared vertex.
        pend.out = d0;
        if (pend.out != pend.in) Keep(pend);
      }
    }
    // Sorting has to come before ClpLink, whose links are indexes into the sorted list. Crossings
    // with equal x stay in path order.
    std::stable_sort(list, list + count,
                     [](const CLPBANDXING& a, const CLPBANDXING& b) { return a.x < b.x; });
  }
};

}  // namespace

std::int16_t CLPLINEARFOUNTAINFILL(HDCEXP hDC, const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                   std::int16_t nPoints, const RECT* lpRect, const FillFountainS* lpFountain,
                                   CLPFOUNTAINCALLBACK lpfnCallBack) {
  // Fewer than 3 steps leave no room between the two end bands.
  const int n = ClpFountainSteps(3);
  if (nPoints < 1 || nPoints > CLP_MAXPATHPOINTS || !lpPoints || !lpNodetypes || !lpFountain || !lpfnCallBack)
    return 0;
  plat::Block turnedBlock = plat::Block::Alloc(4u * std::size_t(nPoints));
  ClpWorkBlock outBlock(CLP_OUTBLOCK);
  if (!turnedBlock || !outBlock) return 0;
  auto* turned = reinterpret_cast<POINT*>(turnedBlock.data());
  std::memcpy(turned, lpPoints, 4u * std::size_t(nPoints));

  const RECT B = ClpBox(lpPoints, nPoints, lpRect);
  // The sum is formed in 32 bits, since two 16-bit edges can add up to more than 16 bits hold.
  const std::int16_t cx = std::int16_t((std::int32_t(B.left) + B.right) / 2);
  const std::int16_t cy = std::int16_t((std::int32_t(B.top) + B.bottom) / 2);
  MATRIX M = MIDENTITYMATRIX;
  TRANSLATEMATRIX(&M, std::int16_t(-cx), std::int16_t(-cy));
  // An angle of 900 already runs along +y and needs no turn; an angle of 0 is turned by 900 tenths
  // of a degree.
  FINEROTATEMATRIX(&M, std::int16_t(900 - lpFountain->nAngle));
  TRANSLATEMATRIX(&M, cx, cy);
  POINT corners[4] = {{B.left, B.top}, {B.right, B.top}, {B.right, B.bottom}, {B.left, B.bottom}};
  // Turned coordinates are 16-bit: an object that would not fit once turned
  // is refused rather than cut along wrapped coordinates.
  if (!FitsTurned(turned, nPoints, M) || !FitsTurned(corners, 4, M)) {
    RAPDB("fount fill: object too large to turn", 0);
    return 0;
  }
  TRANSFORMPOINT(turned, &M, nPoints);
  TRANSFORMPOINT(corners, &M, 4);
  RECT R{};
  GETBBOX(corners, 4, &R);

  const std::uint32_t c1 = ClpColour(&lpFountain->csColor1);
  const std::uint32_t c2 = ClpColour(&lpFountain->csColor2);

  const std::int32_t H = std::int32_t(R.top) - R.bottom;
  std::int32_t pad = H * lpFountain->nPadding / 100;
  // More than half the extent in the end colours would put the inner lines
  // in reverse order: the two colours then meet in the middle.
  if (pad > H / 2) pad = H / 2;
  // The padding is added to one ordinary step at each end. With H = 1000, 10 percent and n = 10, p
  // is 100 + 800 / 10 = 180, and the inner lines share the remaining 640 in 8 steps of 80.
  const std::int32_t p = pad + (H - 2 * pad) / n;
  const std::int32_t yTop = R.top - p, yBot = R.bottom + p;
  auto line = [&](int i) -> std::int32_t {
    if (i >= n - 1) return kAboveAll;
    return yBot + std::int32_t(std::int64_t(yTop - yBot) * i / (n - 2));
  };

  ClpWorkBlock bandBlock(CLP_BANDBLOCK);
  if (!bandBlock) return 0;
  auto* prevList = reinterpret_cast<CLPBANDXING*>(bandBlock.data());
  auto* curList = reinterpret_cast<CLPBANDXING*>(bandBlock.data() + CLP_BANDCURRENT);
  auto* enclosed = reinterpret_cast<std::int16_t*>(bandBlock.data() + CLP_BANDENCLOSED);
  auto* outPts = reinterpret_cast<POINT*>(outBlock.data());
  std::uint8_t* outNts = outBlock.data() + CLP_OUTNODETYPES;

  // Built on the unturned points; a crossing's node number and parameter carry over from the
  // turned copy, its x does not.
  const ClpPath path(lpPoints, lpNodetypes, nPoints);
  LineCrossings cross{path, turned, hDC, curList};
  std::int32_t yPrev = kBelowAll;
  int nPrev = 0;
  // What the blocks were given, for clearing them on the way out.
  int mostCrossings = 0, mostEnclosed = 0, mostPoints = 0;
  for (int i = 0; i < n; ++i) {
    const std::int32_t y = line(i);
    cross.count = 0;
    // The last band has no upper line, so its current list stays empty.
    if (i < n - 1) cross.Collect(y);
    if (cross.overflow) {
      RAPDB("fount fill: too many crossings", y);
      return 0;
    }
    const int nCur = cross.count;
    int nEnclosed = 0;
    // The first on-path node off both lines decides for the whole subpath, which holds only if it
    // crosses neither line. Control points are skipped because they may lie outside the band while
    // the curve does not.
    auto between = [&](const ClpSubpath& sp) {
      for (int k = sp.first; k <= sp.last; ++k) {
        if (NodeSeg(lpNodetypes[k]) == SEG_CONTROL) continue;
        const std::int32_t v = turned[k].y;
        if (v == yPrev || v == y) continue;
        return yPrev < v && v < y;
      }
      return false;  // every node on a boundary: nothing to fill
    };
    if (!ClpLink(
            path, prevList, nPrev, curList, nCur, [](const CLPBANDXING& r) { return r.t; }, between, enclosed,
            &nEnclosed)) {
      RAPDB("fount fill: too many enclosed subpaths", i);
      return 0;
    }
    // Dividing by n - 1 gives the first band exactly c1 and the last exactly c2.
    const std::uint32_t colour = CLPINTERMEDIATECOLOR(c1, c2, i, n - 1);
    std::int16_t count = 0;
    // Two lines at one height hold no band between them (and their
    // crossings lie on each other).
    if (y != yPrev &&
        !ClpBandPolygons(path, prevList, nPrev, curList, nCur, enclosed, nEnclosed, outPts, outNts, &count)) {
      RAPDB("fount fill: band failed", i);
      return 0;
    }
    // The callback is also called with count 0, as when two lines share one height.
    if (!lpfnCallBack(hDC, outPts, outNts, count, std::int32_t(colour))) return 0;
    // This band's upper line is the next one's lower line, so the list, nPrev and yPrev must move
    // on together.
    ClpTurnOver(curList, nCur, prevList);
    nPrev = nCur;
    yPrev = y;
    mostCrossings = std::max(mostCrossings, nCur);
    mostEnclosed = std::max(mostEnclosed, nEnclosed);
    mostPoints = std::max(mostPoints, int(count));
  }
  // These are maxima over all bands, since an earlier band may have filled more of a block than
  // the last.
  outBlock.WroteOutput(mostPoints);
  bandBlock.Wrote(0, sizeof(CLPBANDXING) * std::size_t(mostCrossings));
  bandBlock.Wrote(CLP_BANDCURRENT, sizeof(CLPBANDXING) * std::size_t(mostCrossings));
  bandBlock.Wrote(CLP_BANDENCLOSED, sizeof(std::int16_t) * std::size_t(mostEnclosed));
  return 1;
}
