// The radial fountain: concentric circles about the (offset) box centre
// cut the object into rings; each ring is traced with the circles' own
// arcs.
//
// Where the object crosses a circle is decided by following the object
// along its path and asking, piece by piece, which part of it lies inside
// the circle (one interval of a straight piece, from the piece's quadratic,
// exact in its sign). A crossing is where that answer changes, so a path
// that only touches a circle has no crossing there, every closed subpath
// crosses each circle an even number of times, and the crossings of two
// circles along the object come in the order of their radii. A crossing's
// place round the circle is kept as (j + t) / N of a turn, N the segment
// count of the circle's polygon (16 to 128 by its radius).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "filter/fill/band.h"
#include "filter/fill/steps.h"
#include "filter/fill/trace.h"
#include "filter/fill/work.h"
#include "filter/frame/frame.h"
#include "platform/memory/block.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

// Segments of a circle's polygon: r / 4, limited to 16 ... 128, the largest
// power of two not above it. 0: no circle.
int CircleSegments(int r) {
  if (r <= 0) return 0;
  int q = r / 4;
  if (q < 16) q = 16;
  if (q > 128) q = 128;
  int N = 16;
  while (N * 2 <= q) N *= 2;
  return N;
}

struct CircleCrossings {
  const ClpPath& path;
  int N;
  int cx, cy, r;
  CLPCIRCLEXING* list;
  int count = 0;
  bool overflow = false;
  double innerSq = 0;  // pieces wholly within this squared distance are inside

  void Keep(bool enter, int node, double s, double px, double py) {
    if (count >= CLP_MAXCROSSINGS) {
      overflow = true;
      return;
    }
    CLPCIRCLEXING rec{};
    double th = std::atan2(py - cy, px - cx);
    if (th < 0) th += kTwoPi;
    double turns = th / kTwoPi * N;
    int j = int(turns);
    if (j >= N) j = N - 1;
    rec.circleSegment = std::int16_t(j);
    rec.t = turns - j;
    rec.s = s;
    rec.segment = std::int16_t(node);
    // On the inner circle of a ring the ring's side is outside.
    rec.in = enter;
    rec.out = !enter;
    list[count++] = rec;
  }

  // States: inside the circle (closed disc) just after the start / just
  // before the end of the piece a-b; crossings inside it are kept.
  void Piece(POINT a, POINT b, int node, int m, int p, bool* startIn, bool* endIn) {
    const int minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
    const int minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
    *startIn = *endIn = false;
    if (maxX < cx - r || minX > cx + r || maxY < cy - r || minY > cy + r) return;
    const std::int64_t fx = a.x - cx, fy = a.y - cy, dx = b.x - a.x, dy = b.y - a.y;
    const std::int64_t A = dx * dx + dy * dy, B = 2 * (fx * dx + fy * dy);
    const std::int64_t C = fx * fx + fy * fy - std::int64_t(r) * r;
    if (A == 0) {
      *startIn = *endIn = C <= 0;
      return;
    }
    const std::int64_t ex = b.x - cx, ey = b.y - cy;
    if (double(fx * fx + fy * fy) < innerSq && double(ex * ex + ey * ey) < innerSq) {
      *startIn = *endIn = true;
      return;
    }
    const __int128 disc = __int128(B) * B - __int128(4) * A * C;
    if (disc <= 0) return;  // apart, or touching at one point
    const double root = std::sqrt(double(disc));
    const double t1 = (-double(B) - root) / (2.0 * double(A));
    const double t2 = (-double(B) + root) / (2.0 * double(A));
    const double lo = t1 > 0 ? t1 : 0, hi = t2 < 1 ? t2 : 1;
    if (!(lo < hi)) return;
    *startIn = t1 <= 0;
    *endIn = t2 >= 1;
    auto keep = [&](bool enter, double u) {
      Keep(enter, node, p ? (m + u) / p : u, a.x + u * double(dx), a.y + u * double(dy));
    };
    if (t1 > 0) keep(true, t1);
    if (t2 < 1) keep(false, t2);
  }

  void Collect() {
    count = 0;
    if (N == 0) return;
    innerSq = r > 1 ? double(r - 1) * (r - 1) : 0;
    for (const ClpSubpath& sp : path.subpaths) {
      // The state where the subpath starts is where it ends; a change at a
      // corner of the object is a crossing at the end of the piece before.
      bool haveState = false, firstIn = false, state = false;
      int lastNode = -1;
      double lastS = 1.0;
      POINT lastPoint{};
      for (int s = sp.segFirst; s < sp.segFirst + sp.segCount; ++s) {
        const ClpSegment& seg = path.segs[std::size_t(s)];
        POINT pieces[33];
        int p = 0;
        if (seg.curve) {
          p = DETCALCULATENUMBEZIERLINES(nullptr, path.Controls(seg));
          DETBEZIERTOLINES(path.Controls(seg), pieces, std::int16_t(p));
        } else {
          pieces[0] = path.points[seg.start];
          pieces[1] = path.points[seg.end];
        }
        const int nPieces = p ? p : 1;
        for (int m = 0; m < nPieces; ++m) {
          bool startIn = false, endIn = false;
          Piece(pieces[m], pieces[m + 1], seg.end, m, p, &startIn, &endIn);
          if (!haveState) {
            haveState = true;
            firstIn = startIn;
          } else if (startIn != state) {
            Keep(startIn, lastNode, lastS, lastPoint.x, lastPoint.y);
          }
          state = endIn;
          lastNode = seg.end;
          lastS = p ? double(m + 1) / p : 1.0;
          lastPoint = pieces[m + 1];
        }
      }
      if (haveState && firstIn != state) Keep(firstIn, lastNode, lastS, lastPoint.x, lastPoint.y);
    }
    // Round the circle from angle 0: by segment, then along it.
    for (int pass = 0; pass < count; ++pass) {
      bool swapped = false;
      for (int i = 0; i + 1 < count; ++i) {
        CLPCIRCLEXING& a = list[i];
        CLPCIRCLEXING& b = list[i + 1];
        if (b.circleSegment < a.circleSegment || (b.circleSegment == a.circleSegment && b.t < a.t)) {
          const CLPCIRCLEXING t = a;
          a = b;
          b = t;
          swapped = true;
        }
      }
      if (!swapped) break;
    }
  }
};

}  // namespace

std::int16_t CLPRADIALFOUNTAINFILL(HDCEXP hDC, const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                   std::int16_t nPoints, const RECT* lpRect, const FillFountainS* lpFountain,
                                   CLPFOUNTAINCALLBACK lpfnCallBack) {
  // One step would leave the colour formula nothing to divide by.
  const int n = ClpFountainSteps(2);
  if (nPoints < 1 || nPoints > CLP_MAXPATHPOINTS || !lpPoints || !lpNodetypes || !lpFountain || !lpfnCallBack)
    return 0;
  const std::uint32_t c1 = ClpColour(&lpFountain->csColor1);
  const std::uint32_t c2 = ClpColour(&lpFountain->csColor2);
  const RECT B = ClpBox(lpPoints, nPoints, lpRect);
  const std::int32_t w = std::int32_t(B.right) - B.left, h = std::int32_t(B.top) - B.bottom;
  const std::int32_t cx = (std::int32_t(B.left) + B.right) / 2 + w * lpFountain->pCenterOffset.x / 100;
  const std::int32_t cy = (std::int32_t(B.top) + B.bottom) / 2 + h * lpFountain->pCenterOffset.y / 100;
  std::int64_t far = 0;
  const std::int32_t xs[2] = {B.left, B.right}, ys[2] = {B.top, B.bottom};
  for (std::int32_t x : xs)
    for (std::int32_t y : ys) {
      const std::int64_t d = std::int64_t(x - cx) * (x - cx) + std::int64_t(y - cy) * (y - cy);
      if (d > far) far = d;
    }
  const std::int32_t R = CLPROUND(std::sqrt(double(far)));
  const std::int32_t pad = R * lpFountain->nPadding / 100;
  std::int32_t r0 = R - pad - pad / n;
  if (r0 < 0) r0 = 0;  // all padding: the whole object in the outer colour
  // Circles are drawn in 16-bit coordinates.
  if (cx - r0 < -32767 || cx + r0 > 32767 || cy - r0 < -32767 || cy + r0 > 32767) {
    RAPDB("fount fill: circles too large", r0);
    return 0;
  }

  ClpWorkBlock outBlock(CLP_OUTBLOCK);
  ClpWorkBlock ringBlock(CLP_RINGBLOCK);
  if (!outBlock || !ringBlock) return 0;
  auto* prevList = reinterpret_cast<CLPCIRCLEXING*>(ringBlock.data());
  auto* curList = reinterpret_cast<CLPCIRCLEXING*>(ringBlock.data() + CLP_RINGCURRENT);
  auto* enclosed = reinterpret_cast<std::int16_t*>(ringBlock.data() + CLP_RINGENCLOSED);
  auto* outPts = reinterpret_cast<POINT*>(outBlock.data());
  std::uint8_t* outNts = outBlock.data() + CLP_OUTNODETYPES;

  const ClpPath path(lpPoints, lpNodetypes, nPoints);
  ClpCircle prev{0, 32767};  // round everything: the outside of the first ring
  int nPrev = 0;
  // What the blocks were given, for clearing them on the way out.
  int mostCrossings = 0, mostEnclosed = 0, mostPoints = 0;
  for (int i = 0; i < n; ++i) {
    const int r = int(std::int64_t(r0) * (n - i - 1) / n);
    const int N = CircleSegments(r);
    const ClpCircle cur{N, r};
    CircleCrossings cross{path, N, cx, cy, r, curList};
    cross.Collect();
    if (cross.overflow) {
      RAPDB("fount fill: too many crossings", r);
      return 0;
    }
    const int nCur = cross.count;
    int nEnclosed = 0;
    auto between = [&](const ClpSubpath& sp) {
      for (int k = sp.first; k <= sp.last; ++k) {
        if (NodeSeg(lpNodetypes[k]) == SEG_CONTROL) continue;
        const std::int64_t dx = lpPoints[k].x - cx, dy = lpPoints[k].y - cy;
        const std::int64_t d = dx * dx + dy * dy;
        const std::int64_t rp = prev.radius, rc = r;
        if ((prev.nSegs && d == rp * rp) || (N && d == rc * rc)) continue;
        // The first ring's outer circle is round everything.
        const bool inPrev = prev.nSegs == 0 ? prev.radius > 0 : d < rp * rp;
        return inPrev && !(N && d < rc * rc);
      }
      return false;
    };
    if (!ClpLink(
            path, prevList, nPrev, curList, nCur, [](const CLPCIRCLEXING& rec) { return rec.s; }, between,
            enclosed, &nEnclosed)) {
      RAPDB("fount fill: too many enclosed subpaths", i);
      return 0;
    }
    const std::uint32_t colour = CLPINTERMEDIATECOLOR(c1, c2, i, n - 1);
    std::int16_t count = 0;
    // Two circles of one radius hold no ring between them (and their
    // crossings lie on each other).
    if (r != prev.radius &&
        !ClpRingPolygons(path, prevList, nPrev, prev, curList, nCur, cur, enclosed, nEnclosed,
                         std::int16_t(cx), std::int16_t(cy), outPts, outNts, &count)) {
      RAPDB("fount fill: ring failed", i);
      return 0;
    }
    if (!lpfnCallBack(hDC, outPts, outNts, count, std::int32_t(colour))) return 0;
    ClpTurnOver(curList, nCur, prevList);
    nPrev = nCur;
    prev = cur;
    mostCrossings = std::max(mostCrossings, nCur);
    mostEnclosed = std::max(mostEnclosed, nEnclosed);
    mostPoints = std::max(mostPoints, int(count));
  }
  outBlock.WroteOutput(mostPoints);
  ringBlock.Wrote(0, sizeof(CLPCIRCLEXING) * std::size_t(mostCrossings));
  ringBlock.Wrote(CLP_RINGCURRENT, sizeof(CLPCIRCLEXING) * std::size_t(mostCrossings));
  ringBlock.Wrote(CLP_RINGENCLOSED, sizeof(std::int16_t) * std::size_t(mostEnclosed));
  return 1;
}
