// The ring builder: the object's interior between an outer and an inner
// circle, its circular sides written as arcs of the circles. Round a circle,
// the object's interior is every other arc between crossings; which ones is
// told by a point of the circle between two crossings (the middle of the
// widest gap) that is not on the object's boundary: inside or outside the
// object, it fixes the arc it lies on.
#include <cmath>
#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "filter/fill/band.h"
#include "filter/fill/trace.h"
#include "filter/fill/work.h"
#include "platform/memory/block.h"

namespace {

constexpr double kTwoPi = 6.28318530717958647692;

struct Circles {
  const ClpPath& path;
  CLPCIRCLEXING* lists[2];
  int counts[2];
  ClpCircle circles[2];
  std::int16_t cx, cy;
  int offset[2] = {0, 0};
  bool inside[2] = {false, false};

  double Turns(int c, int k) const {
    const CLPCIRCLEXING& r = lists[c][k];
    return (r.circleSegment + r.t) / circles[c].nSegs;
  }

  // Whether the circle's point at `turns` of a turn is inside the object;
  // false when it lies on the object's boundary.
  bool InsideAt(int c, double turns, bool* in) const {
    const double th = kTwoPi * turns, r = circles[c].radius;
    const POINT p{std::int16_t(CLPROUND(r * std::cos(th)) + cx),
                  std::int16_t(CLPROUND(r * std::sin(th)) + cy)};
    std::int16_t inFill = 0;
    if (!CLPISPOINTINFILL(path.points, path.types, std::int16_t(path.n), &p, &inFill)) return false;
    *in = inFill != 0;
    return true;
  }

  bool Setup() {
    for (int c = 0; c < 2; ++c) {
      const int n = counts[c];
      inside[c] = false;
      if (circles[c].nSegs == 0) continue;
      if (n == 0) {
        // No crossing: the circle is inside the object or outside it whole.
        for (int k = 0; k < 16; ++k)
          if (InsideAt(c, k / 16.0, &inside[c])) break;
        continue;
      }
      if (n & 1) return false;
      // Gaps between neighbours round the circle, widest first.
      std::vector<std::pair<double, int>> gaps;
      for (int k = 0; k < n; ++k) {
        double g = (k + 1 < n ? Turns(c, k + 1) : Turns(c, 0) + 1.0) - Turns(c, k);
        gaps.push_back({-g, k});
      }
      std::sort(gaps.begin(), gaps.end());
      bool found = false;
      for (const auto& [negGap, k] : gaps) {
        bool in = false;
        if (!InsideAt(c, Turns(c, k) - negGap / 2, &in)) continue;
        // The arc from crossing k to the next holds the point.
        offset[c] = in ? k : (k + 1) % n;
        found = true;
        break;
      }
      if (!found) return false;
    }
    return true;
  }

  double Param(const CLPCIRCLEXING& r) const { return r.s; }

  double Angle(int c, const CLPCIRCLEXING& r) const {
    return kTwoPi * (r.circleSegment + r.t) / circles[c].nSegs;
  }

  bool Partner(std::int16_t i, std::int16_t* p) const {
    const int c = (i & CLP_CURRENT) ? 1 : 0, k = i & 0x7FFF, n = counts[c];
    if (k >= n || n < 2) return false;
    const int rel = (k - offset[c] + n) % n;
    const int other = rel % 2 == 0 ? (k + 1) % n : (k - 1 + n) % n;
    *p = std::int16_t(other | (i & CLP_CURRENT));
    return true;
  }

  bool Join(std::int16_t from, std::int16_t to, ClpOutput& out) const {
    const int c = (from & CLP_CURRENT) ? 1 : 0, n = counts[c];
    const int ka = from & 0x7FFF, kb = to & 0x7FFF;
    const CLPCIRCLEXING& a = lists[c][ka];
    const CLPCIRCLEXING& b = lists[c][kb];
    const ClpCircle& k = circles[c];
    double ta = Angle(c, a), tb = Angle(c, b);
    const bool ccw = (ka - offset[c] + n) % n % 2 == 0;
    if (ccw && kb < ka) tb += kTwoPi;
    if (!ccw && kb > ka) ta += kTwoPi;
    std::int16_t count = std::int16_t(out.count());
    if (!CLPCIRCLEARCTOBEZIERS(ta, tb, ccw ? 0 : 1, cx, cy, std::int16_t(k.radius), out.points(), out.types(),
                               &count))
      return false;
    out.Grew(count);
    return out.Room(0);
  }

  // A circle the object holds whole: one closed subpath of four quarters.
  bool WholeCircle(int c, ClpOutput& out) const {
    const int r = circles[c].radius;
    const int k = int(std::int64_t(r) * 37 / 67);
    if (!out.Room(13)) return false;
    auto P = [](int x, int y) { return POINT{std::int16_t(x), std::int16_t(y)}; };
    const POINT pts[13] = {P(cx + r, cy),     P(cx + r, cy + k), P(cx + k, cy + r), P(cx, cy + r),
                           P(cx - k, cy + r), P(cx - r, cy + k), P(cx - r, cy),     P(cx - r, cy - k),
                           P(cx - k, cy - r), P(cx, cy - r),     P(cx + k, cy - r), P(cx + r, cy - k),
                           P(cx + r, cy)};
    const std::uint8_t nts[13] = {0x1C, 0xC0, 0xC0, 0x90, 0xC0, 0xC0, 0x90,
                                  0xC0, 0xC0, 0x90, 0xC0, 0xC0, 0x98};
    const int at = out.count();
    std::memcpy(out.points() + at, pts, sizeof pts);
    std::memcpy(out.types() + at, nts, sizeof nts);
    out.Grew(at + 13);
    return true;
  }
};

}  // namespace

std::int16_t ClpRingPolygons(const ClpPath& path, CLPCIRCLEXING* lpPrev, int nPrev, const ClpCircle& prev,
                             CLPCIRCLEXING* lpCur, int nCur, const ClpCircle& cur,
                             const std::int16_t* lpEnclosed, int nEnclosed, std::int16_t cx, std::int16_t cy,
                             POINT* lpOutPoints, std::uint8_t* lpOutNodetypes, std::int16_t* lpOutCount) {
  ClpWorkBlock work(CLP_OUTBLOCK);
  if (!work) return 0;
  auto* pts = reinterpret_cast<POINT*>(work.data());
  std::uint8_t* nts = work.data() + CLP_OUTNODETYPES;
  ClpOutput out(pts, nts);
  Circles circles{path, {lpPrev, lpCur}, {nPrev, nCur}, {prev, cur}, cx, cy};
  if (!circles.Setup()) return 0;
  if (!ClpTrace(path, lpPrev, nPrev, lpCur, nCur, circles, out)) return 0;
  for (int c = 0; c < 2; ++c)
    if (circles.counts[c] == 0 && circles.circles[c].nSegs > 0 && circles.inside[c] &&
        !circles.WholeCircle(c, out))
      return 0;
  if (!ClpAppendSubpaths(path, lpEnclosed, nEnclosed, out)) return 0;
  work.WroteOutput(out.count());
  std::memcpy(lpOutPoints, pts, 4u * std::size_t(out.count()));
  std::memcpy(lpOutNodetypes, nts, std::size_t(out.count()));
  *lpOutCount = std::int16_t(out.count());
  return 1;
}

std::int16_t CLPGENERATERINGPOLYGONS(const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                     std::int16_t nPoints, CLPCIRCLEXING* lpPrev, std::int16_t nPrev,
                                     std::int16_t nPrevSegs, std::int16_t nPrevRadius, CLPCIRCLEXING* lpCur,
                                     std::int16_t nCur, std::int16_t nCurSegs, std::int16_t nCurRadius,
                                     const std::int16_t* lpEnclosed, std::int16_t nEnclosed, std::int16_t cx,
                                     std::int16_t cy, POINT* lpOutPoints, std::uint8_t* lpOutNodetypes,
                                     std::int16_t* lpOutCount) {
  const ClpPath path(lpPoints, lpNodetypes, nPoints);
  return ClpRingPolygons(path, lpPrev, nPrev, ClpCircle{nPrevSegs, nPrevRadius}, lpCur, nCur,
                         ClpCircle{nCurSegs, nCurRadius}, lpEnclosed, nEnclosed, cx, cy, lpOutPoints,
                         lpOutNodetypes, lpOutCount);
}
