// Whether a point lies inside the closed subpaths of a path (even-odd), on
// their boundary, or outside: a ray towards +x, with vertices the ray runs
// through counted by their touches.
#include <cmath>

#include "filter/fill/fill.h"

namespace {

// The path is walked subpath by subpath, and each line or curve is tested against the ray while
// one shared set of counters gathers the results. Curves are flattened and go through the line
// test as well. A segment that holds the point ends the whole walk at once; otherwise the parity
// of the counters gives the answer at the end.
struct Counters {
  int crossings = 0, up = 0, down = 0;
};

// One straight segment A-B against the ray from P. False: P is on it.
bool TestLine(POINT A, POINT B, POINT P, Counters& c) {
  if (P.y == A.y) {
    if (P.x == A.x) return false;
    if (B.y > P.y && P.x < A.x) ++c.up;
    if (B.y < P.y && P.x < A.x) ++c.down;
    // A level segment on the ray adds no count; its neighbours count their own ends at its
    // vertices.
    if (B.y == P.y) {
      const int lo = A.x < B.x ? A.x : B.x, hi = A.x < B.x ? B.x : A.x;
      if (P.x >= lo && P.x <= hi) return false;
    }
    return true;
  }
  if (P.y == B.y) {
    if (P.x == B.x) return false;
    if (P.x < B.x) {
      if (A.y < P.y) ++c.down;
      if (A.y > P.y) ++c.up;
    }
    return true;
  }
  const bool between = (A.y < P.y && P.y < B.y) || (B.y < P.y && P.y < A.y);
  if (!between) return true;
  if (A.x > P.x && B.x > P.x) {
    ++c.crossings;
    return true;
  }
  if (A.x < P.x && B.x < P.x) return true;
  // The crossing is rounded to whole units before comparing: A (0,0), B (10,4), P (3,1) gives 2.5,
  // rounded to 3, so P counts as on the boundary.
  const double X = A.x + double(B.x - A.x) * (P.y - A.y) / double(B.y - A.y);
  const std::int32_t x = CLPROUND(X);
  if (x == P.x) return false;
  if (x > P.x) ++c.crossings;
  return true;
}

bool TestCubic(const POINT* q, POINT P, Counters& c) {
  bool allBelow = true, allAbove = true, allLeft = true, allRight = true;
  for (int i = 0; i < 4; ++i) {
    allBelow &= P.y < q[i].y;
    allAbove &= P.y > q[i].y;
    allLeft &= q[i].x < P.x;
    allRight &= q[i].x > P.x;
  }
  if (allBelow || allAbove || allLeft) return true;
  const bool between = (q[0].y < P.y && P.y < q[3].y) || (q[3].y < P.y && P.y < q[0].y);
  // Ends on opposite sides of the ray mean an odd number of crossings, and one has the same
  // parity.
  if (allRight && between) {
    ++c.crossings;
    return true;
  }
  // Room for 32 pieces, as n pieces need n + 1 points.
  POINT pieces[33];
  const std::int16_t n = DETCALCULATENUMBEZIERLINES(nullptr, q);
  DETBEZIERTOLINES(q, pieces, n);
  for (int j = 0; j < n; ++j)
    if (!TestLine(pieces[j], pieces[j + 1], P, c)) return false;
  return true;
}

}  // namespace

std::int16_t CLPISPOINTINFILL(const POINT* lpPoints, const std::uint8_t* lpNodetypes, std::int16_t nPoints,
                              const POINT* lpPoint, std::int16_t* lpInside) {
  const POINT P = *lpPoint;
  Counters c;
  int a = 0;
  while (a < nPoints) {
    int b = a + 1;
    while (b < nPoints && NodeSeg(lpNodetypes[b]) != SEG_START) ++b;
    const int last = b - 1;
    // Open subpaths enclose nothing, so even a point lying on one is not reported as boundary.
    const bool takesPart = last > a && (lpNodetypes[last] & NT_fClosed) &&
                           lpPoints[last].x == lpPoints[a].x && lpPoints[last].y == lpPoints[a].y;
    if (takesPart) {
      for (int k = a + 1; k <= last; ++k) {
        const std::uint8_t seg = NodeSeg(lpNodetypes[k]);
        if (seg == SEG_LINE) {
          // *lpInside stays unwritten here, so callers must check the return value first.
          if (!TestLine(lpPoints[k - 1], lpPoints[k], P, c)) return 0;
        } else if (seg == SEG_CURVE && k - 3 >= a) {
          if (!TestCubic(lpPoints + k - 3, P, c)) return 0;
        }
      }
    }
    a = b;
  }
  // Passing through a vertex leaves up 1, down 1: one crossing. A peak touching the ray leaves
  // down 2: none.
  if ((c.up & 1) && (c.down & 1)) ++c.crossings;
  *lpInside = std::int16_t(c.crossings & 1);
  return 1;
}
