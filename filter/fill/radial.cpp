// The radial fountain: concentric circles about the (offset) box centre,
// each held as a polygon of 16 to 128 sides for finding where the object
// crosses it, cut the object into rings; each ring is traced with the
// circles' own arcs.
//
// Where the object crosses a circle is decided by following the object
// along its path and asking, piece by piece, which part of it lies inside
// the circle's polygon (a convex polygon: one interval of the piece). A
// crossing is where that answer changes, so a path that only touches the
// polygon, at one of its corners or one of the object's, has no crossing
// there, and every closed subpath crosses each circle an even number of
// times.
#include <cmath>
#include <cstring>
#include <vector>

#include "filter/fill/band.h"
#include "filter/fill/steps.h"
#include "filter/fill/trace.h"
#include "filter/frame/frame.h"
#include "platform/memory/block.h"

namespace {

constexpr int kMaxSegs = 128;

// The circle's polygon: N + 1 points, point N equal to point 0. 0: none.
int CirclePolygon(int cx, int cy, int r, POINT* poly) {
  if (r <= 0) return 0;
  int q = r / 4;
  if (q < 16) q = 16;
  if (q > kMaxSegs) q = kMaxSegs;
  int N = 16;
  while (N * 2 <= q) N *= 2;
  const int k = int(std::int64_t(r) * 37 / 67);
  auto P = [](int x, int y) { return POINT{std::int16_t(x), std::int16_t(y)}; };
  const POINT quarters[4][4] = {
      {P(cx + r, cy), P(cx + r, cy + k), P(cx + k, cy + r), P(cx, cy + r)},
      {P(cx, cy + r), P(cx - k, cy + r), P(cx - r, cy + k), P(cx - r, cy)},
      {P(cx - r, cy), P(cx - r, cy - k), P(cx - k, cy - r), P(cx, cy - r)},
      {P(cx, cy - r), P(cx + k, cy - r), P(cx + r, cy - k), P(cx + r, cy)},
  };
  for (int i = 0; i < 4; ++i) DETBEZIERTOLINES(quarters[i], poly + i * (N / 4), std::int16_t(N / 4));
  poly[N] = poly[0];
  return N;
}

// A fraction num / den with den > 0, compared exactly.
struct Frac {
  std::int64_t num = 0, den = 1;
  double Value() const { return double(num) / double(den); }
};
bool Less(const Frac& a, const Frac& b) {
  return __int128(a.num) * b.den < __int128(b.num) * a.den;
}

std::int64_t Cross(std::int64_t ax, std::int64_t ay, std::int64_t bx, std::int64_t by) {
  return ax * by - ay * bx;
}

struct CircleCrossings {
  const ClpPath& path;
  const POINT* poly;
  int N;
  int cx, cy, r;
  CLPCIRCLEXING* list;
  int count = 0;
  bool overflow = false;
  double innerSq = 0;  // squared radius of a disc the polygon surely holds

  // Where piece a-b lies inside the closed polygon: [tE, tL] of 0..1, empty
  // when tL < tE (or the piece only touches it); eE / eL the polygon edges
  // that bound it.
  bool Interval(POINT a, POINT b, Frac* tE, Frac* tL, int* eE, int* eL) const {
    *tE = Frac{0, 1};
    *tL = Frac{1, 1};
    *eE = *eL = -1;
    const std::int64_t dx = b.x - a.x, dy = b.y - a.y;
    for (int j = 0; j < N; ++j) {
      const std::int64_t ex = poly[j + 1].x - poly[j].x, ey = poly[j + 1].y - poly[j].y;
      if (ex == 0 && ey == 0) continue;
      const std::int64_t num = Cross(ex, ey, a.x - poly[j].x, a.y - poly[j].y);
      const std::int64_t den = Cross(ex, ey, dx, dy);
      if (den == 0) {
        if (num < 0) return false;
        continue;
      }
      // num + t * den >= 0
      Frac f = den > 0 ? Frac{-num, den} : Frac{num, -den};
      if (den > 0) {
        if (Less(*tE, f)) {
          *tE = f;
          *eE = j;
        }
      } else if (Less(f, *tL)) {
        *tL = f;
        *eL = j;
      }
      if (!Less(*tE, *tL)) return false;
    }
    return true;
  }

  // Polygon segment and parameter of a point on the polygon's boundary: the
  // nearest segment. The segment that bounded the piece's interval is only
  // a hint: the rounded corners leave the polygon a little short of convex,
  // and the line of a neighbouring segment may bound it by a fraction.
  void OnPolygon(double px, double py, int hint, CLPCIRCLEXING* rec) const {
    int best = -1;
    double bestD = 1e300;
    auto distance = [&](int j) {
      const double ex = poly[j + 1].x - poly[j].x, ey = poly[j + 1].y - poly[j].y;
      const double len2 = ex * ex + ey * ey;
      if (len2 == 0) return 1e300;
      double t = ((px - poly[j].x) * ex + (py - poly[j].y) * ey) / len2;
      t = t < 0 ? 0 : t > 1 ? 1 : t;
      const double qx = poly[j].x + t * ex - px, qy = poly[j].y + t * ey - py;
      return qx * qx + qy * qy;
    };
    if (hint >= 0) {
      best = hint;
      bestD = distance(hint);
    }
    for (int j = 0; j < N; ++j) {
      const double d = distance(j);
      if (d < bestD) {
        bestD = d;
        best = j;
      }
    }
    if (best < 0) best = 0;
    const double ex = poly[best + 1].x - poly[best].x, ey = poly[best + 1].y - poly[best].y;
    const double len2 = ex * ex + ey * ey;
    double t = len2 > 0 ? ((px - poly[best].x) * ex + (py - poly[best].y) * ey) / len2 : 1.0;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    // A corner belongs to the segment it ends.
    if (t == 0.0) {
      best = best > 0 ? best - 1 : N - 1;
      t = 1.0;
    }
    rec->circleSegment = std::int16_t(best);
    rec->t = t;
  }

  void Keep(bool enter, int node, double s, double px, double py, int hint) {
    if (count >= CLP_MAXCROSSINGS) {
      overflow = true;
      return;
    }
    CLPCIRCLEXING rec{};
    OnPolygon(px, py, hint, &rec);
    rec.s = s;
    rec.segment = std::int16_t(node);
    // On the inner circle of a ring the ring's side is outside.
    rec.in = enter;
    rec.out = !enter;
    list[count++] = rec;
  }

  // States: inside the polygon just after the start / just before the end.
  void Piece(POINT a, POINT b, int node, int m, int p, bool* startIn, bool* endIn) {
    // Pieces far from the polygon need no cutting.
    const int minX = a.x < b.x ? a.x : b.x, maxX = a.x < b.x ? b.x : a.x;
    const int minY = a.y < b.y ? a.y : b.y, maxY = a.y < b.y ? b.y : a.y;
    if (maxX < cx - r || minX > cx + r || maxY < cy - r || minY > cy + r) {
      *startIn = *endIn = false;
      return;
    }
    auto near = [&](POINT q) {
      const double x = q.x - cx, y = q.y - cy;
      return x * x + y * y < innerSq;
    };
    if (near(a) && near(b)) {
      *startIn = *endIn = true;
      return;
    }
    Frac tE, tL;
    int eE, eL;
    if (!Interval(a, b, &tE, &tL, &eE, &eL)) {
      *startIn = *endIn = false;
      return;
    }
    *startIn = tE.num == 0;
    *endIn = tL.num == tL.den;
    auto at = [&](double u, double* x, double* y) {
      *x = a.x + u * (b.x - a.x);
      *y = a.y + u * (b.y - a.y);
    };
    double x, y;
    if (tE.num != 0) {
      const double u = tE.Value();
      at(u, &x, &y);
      Keep(true, node, p ? (m + u) / p : u, x, y, eE);
    }
    if (tL.num != tL.den) {
      const double u = tL.Value();
      at(u, &x, &y);
      Keep(false, node, p ? (m + u) / p : u, x, y, eL);
    }
  }

  void Collect() {
    count = 0;
    if (N == 0) return;
    const double inner = r * std::cos(3.14159265358979323846 / N) - 2;
    innerSq = inner > 0 ? inner * inner : 0;
    for (const ClpSubpath& sp : path.subpaths) {
      // The state where the subpath starts is where it ends; a change at a
      // corner of the object is a crossing at the end of the piece before.
      bool haveState = false, firstIn = false, state = false;
      int lastNode = -1;
      double lastS = 1.0;
      POINT lastPoint{};
      auto corner = [&](bool startIn, POINT at) {
        if (!haveState) {
          haveState = true;
          firstIn = startIn;
        } else if (startIn != state) {
          Keep(startIn, lastNode, lastS, at.x, at.y, -1);
        }
      };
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
        const int count1 = p ? p : 1;
        for (int m = 0; m < count1; ++m) {
          bool startIn = false, endIn = false;
          Piece(pieces[m], pieces[m + 1], seg.end, m, p, &startIn, &endIn);
          corner(startIn, pieces[m]);
          state = endIn;
          lastNode = seg.end;
          lastS = p ? double(m + 1) / p : 1.0;
          lastPoint = pieces[m + 1];
        }
      }
      if (haveState && firstIn != state) Keep(firstIn, lastNode, lastS, lastPoint.x, lastPoint.y, -1);
    }
    // Round the circle from angle 0: by polygon segment, then along it.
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

// Inside or on the closed polygon.
bool InPolygon(const POINT* poly, int N, POINT q, bool* on) {
  *on = false;
  for (int j = 0; j < N; ++j) {
    const std::int64_t c = Cross(poly[j + 1].x - poly[j].x, poly[j + 1].y - poly[j].y,
                                 q.x - poly[j].x, q.y - poly[j].y);
    if (c < 0) return false;
    if (c == 0 && (poly[j + 1].x != poly[j].x || poly[j + 1].y != poly[j].y)) *on = true;
  }
  return true;
}

}  // namespace

std::int16_t CLPRADIALFOUNTAINFILL(HDCEXP hDC, const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                   std::int16_t nPoints, const RECT* lpRect,
                                   const FillFountainS* lpFountain, CLPFOUNTAINCALLBACK lpfnCallBack) {
  // One step would leave the colour formula nothing to divide by.
  const int n = ClpFountainSteps(2);
  if (nPoints < 1 || nPoints > CLP_MAXPATHPOINTS || !lpPoints || !lpNodetypes || !lpFountain ||
      !lpfnCallBack)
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

  plat::Block outBlock = plat::Block::Alloc(CLP_OUTBLOCK);
  plat::Block ringBlock = plat::Block::Alloc(CLP_RINGBLOCK);
  if (!outBlock || !ringBlock) return 0;
  auto* prevList = reinterpret_cast<CLPCIRCLEXING*>(ringBlock.data());
  auto* curList = reinterpret_cast<CLPCIRCLEXING*>(ringBlock.data() + CLP_RINGCURRENT);
  auto* enclosed = reinterpret_cast<std::int16_t*>(ringBlock.data() + CLP_RINGENCLOSED);
  auto* prevPoly = reinterpret_cast<POINT*>(ringBlock.data() + CLP_RINGPREVPOLY);
  auto* curPoly = reinterpret_cast<POINT*>(ringBlock.data() + CLP_RINGCURPOLY);
  auto* outPts = reinterpret_cast<POINT*>(outBlock.data());
  std::uint8_t* outNts = outBlock.data() + CLP_OUTNODETYPES;

  const ClpPath path(lpPoints, lpNodetypes, nPoints);
  ClpCircle prev{prevPoly, 0, 32767};  // round everything: no polygon
  int nPrev = 0;
  for (int i = 0; i < n; ++i) {
    const int r = int(std::int64_t(r0) * (n - i - 1) / n);
    const int N = CirclePolygon(cx, cy, r, curPoly);
    const ClpCircle cur{curPoly, N, r};
    CircleCrossings cross{path, curPoly, N, cx, cy, r, curList};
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
        bool onPrev = false, onCur = false;
        // Without a polygon the outer circle is round everything (the first
        // ring) or has no inside at all (radius 0).
        const bool inPrev = prev.nSegs == 0 ? prev.radius > 0
                                            : InPolygon(prev.poly, prev.nSegs, lpPoints[k], &onPrev);
        const bool inCur = cur.nSegs > 0 && InPolygon(cur.poly, cur.nSegs, lpPoints[k], &onCur);
        if (onPrev || onCur) continue;
        return inPrev && !inCur;
      }
      return false;
    };
    if (!ClpLink(path, prevList, nPrev, curList, nCur,
                 [](const CLPCIRCLEXING& rec) { return rec.s; }, between, enclosed, &nEnclosed)) {
      RAPDB("fount fill: too many enclosed subpaths", i);
      return 0;
    }
    const std::uint32_t colour = CLPINTERMEDIATECOLOR(c1, c2, i, n - 1);
    std::int16_t count = 0;
    // Two circles of one radius hold no ring between them (and their
    // crossings lie on each other).
    if (r != prev.radius && !ClpRingPolygons(path, prevList, nPrev, prev, curList, nCur, cur, enclosed, nEnclosed,
                         std::int16_t(cx), std::int16_t(cy), outPts, outNts, &count)) {
      RAPDB("fount fill: ring failed", i);
      return 0;
    }
    if (!lpfnCallBack(hDC, outPts, outNts, count, std::int32_t(colour))) return 0;
    ClpTurnOver(curList, nCur, prevList);
    nPrev = nCur;
    std::memcpy(prevPoly, curPoly, 4u * std::size_t(N + 1));
    prev = ClpCircle{prevPoly, N, r};
  }
  return 1;
}
