// The contour orientation check.
#include "converter/core/orientation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr std::uint8_t Kind(std::uint8_t flag) { return flag & PF_KINDMASK; }

struct Counts {
  int crossings = 0;
  int left = 0;
  int right = 0;
};

struct Pt {
  int x, y;
};

// Rounds half away from zero: floor(v + 0.5) for v >= 0 and ceil(v - 0.5)
// below, which the conversion to int (towards zero) gives for coordinates.
int RoundAway(double v) { return v < 0 ? int(v - 0.5) : int(v + 0.5); }

// The edge A-B against the upward vertical ray from P.
void EdgeTest(Pt a, Pt b, Pt p, Counts* c) {
  if (a.x == p.x) {
    if (a.y > p.y) {
      if (b.x > p.x)
        ++c->right;
      else if (b.x < p.x)
        ++c->left;
    }
  } else if (b.x == p.x) {
    if (b.y > p.y) {
      if (a.x < p.x)
        ++c->left;
      else
        ++c->right;
    }
  } else if ((a.x < p.x) != (b.x < p.x)) {
    if (a.y > p.y && b.y > p.y) {
      ++c->crossings;
    } else if (a.y < p.y && b.y < p.y) {
      // below the test point: no crossing
    } else {
      int ix = 0, iy = 0;
      if (LineIntersection(a.x, a.y, b.x, b.y, p.x, p.y, p.x, std::max(a.y, b.y), &ix, &iy) && iy > p.y)
        ++c->crossings;
    }
  }
}

// The cubic P0..P3 cut into chords, each through the edge test.
void CurveTest(Pt p0, Pt p1, Pt p2, Pt p3, Pt p, Counts* c) {
  if ((p0.x < p.x && p1.x < p.x && p3.x < p.x) || (p0.x > p.x && p1.x > p.x && p3.x > p.x) ||
      (p0.y < p.y && p1.y < p.y && p3.y < p.y))
    return;
  int minX = std::min({p0.x, p1.x, p2.x, p3.x}), maxX = std::max({p0.x, p1.x, p2.x, p3.x});
  int minY = std::min({p0.y, p1.y, p2.y, p3.y}), maxY = std::max({p0.y, p1.y, p2.y, p3.y});
  int steps = std::max(maxX - minX, maxY - minY) / 4;
  steps = std::clamp(steps, 2, 32);
  const std::int32_t c1x = 3 * (p1.x - p0.x), c1y = 3 * (p1.y - p0.y);
  const std::int32_t c2x = 3 * (p2.x - 2 * p1.x + p0.x), c2y = 3 * (p2.y - 2 * p1.y + p0.y);
  const std::int32_t c3x = p3.x - p0.x + 3 * (p1.x - p2.x), c3y = p3.y - p0.y + 3 * (p1.y - p2.y);
  Pt prev = p0;
  for (int j = 1; j < steps; ++j) {
    double t = double(j) / steps;
    Pt cur{RoundAway(p0.x + ((c3x * t + c2x) * t + c1x) * t),
           RoundAway(p0.y + ((c3y * t + c2y) * t + c1y) * t)};
    EdgeTest(prev, cur, p, c);
    prev = cur;
  }
  EdgeTest(prev, p3, p, c);
}

}  // namespace

int FindSubPath(const std::uint8_t* flags, int start, int n) {
  for (int i = start + 1; i < n - 1; ++i) {
    if (Kind(flags[i]) == PF_MOVETO) return i;
  }
  return n - 1;
}

std::int32_t SubPathArea(CharPoints points, int count) {
  // Terms are formed in 64 bits: coordinates near the int16 limits would
  // overflow 32, and only the sign and rough size of the sum matter.
  std::int64_t s = 0;
  for (int i = 0; i + 1 < count; ++i) {
    std::int64_t term = std::int64_t(points.y(i + 1) + points.y(i)) * (points.x(i + 1) - points.x(i));
    s += term / 2;
  }
  return std::int32_t(std::clamp<std::int64_t>(s, INT32_MIN, INT32_MAX));
}

namespace {

// The edges of the contour starting at s (up to the next move-to) against
// the upward ray from p.
void ContourTest(CharPoints points, const std::uint8_t* flags, int n, int s, Pt p, Counts* counts) {
  auto at = [&](int k) { return Pt{points.x(k), points.y(k)}; };
  for (int k = s + 1; k < n && Kind(flags[k]) != PF_MOVETO; ++k) {
    switch (Kind(flags[k])) {
      case PF_LINETO:
        EdgeTest(at(k - 1), at(k), p, counts);
        break;
      case PF_CURVEEND:
        if (k - s > 2) CurveTest(at(k - 3), at(k - 2), at(k - 1), at(k), p, counts);
        break;
      default:
        break;  // control points belong to the curve ending later
    }
  }
}

int Parity(Counts counts) {
  if ((counts.left & 1) && (counts.right & 1)) ++counts.crossings;
  return counts.crossings & 1;
}

// The points from a contour's start up to the next move-to, and the box
// around them. Reversing a contour moves its points within it only, so
// the box stays what it was.
struct ContourBox {
  int start;
  int minX, maxX, maxY;
};

// No edge of a contour wholly left of, right of or below the test point
// counts, nor a curve (its chords stay within the box of its points).
bool MissesRay(const ContourBox& b, Pt p) { return b.maxX < p.x || b.minX > p.x || b.maxY < p.y; }

}  // namespace

int IsSubpathHole(CharPoints points, const std::uint8_t* flags, int n, int c) {
  const Pt p{points.x(c), points.y(c)};
  Counts counts;
  for (int s = 0; s < n - 1; ++s) {
    if (s == c || Kind(flags[s]) != PF_MOVETO || !(flags[s] & PF_CONTOUREND)) continue;
    ContourTest(points, flags, n, s, p, &counts);
  }
  return Parity(counts);
}

void ReversePath(std::uint8_t* flags, CharPoints points, int start, int end) {
  if (end - start < 2) return;
  const int mid = (start + end) / 2;
  for (int lo = start; lo <= mid; ++lo) {
    int hi = start + end - lo;
    std::int16_t x = points.x(lo), y = points.y(lo);
    points.set(lo, points.x(hi), points.y(hi));
    points.set(hi, x, y);
    std::swap(flags[lo], flags[hi]);
  }
  for (int k = end; k > start; --k) {
    if (Kind(flags[k]) == PF_CONTROL) continue;
    std::uint8_t kind = Kind(flags[k - 1]) == PF_CONTROL ? PF_CURVEEND : PF_LINETO;
    flags[k] = std::uint8_t((flags[k] & ~PF_KINDMASK) | kind);
  }
  flags[start] = std::uint8_t(flags[start] & ~PF_KINDMASK);
}

int LineIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int* pX, int* pY) {
  if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
      std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
    return 0;
  // 64-bit products: differences of int16 coordinates multiply beyond 32 bits.
  const std::int64_t d = std::int64_t(x2 - x1) * (y4 - y3) - std::int64_t(y2 - y1) * (x4 - x3);
  const std::int64_t un = std::int64_t(x3 - x1) * (y2 - y1) - std::int64_t(y3 - y1) * (x2 - x1);
  const std::int64_t tn = std::int64_t(x3 - x1) * (y4 - y3) - std::int64_t(y3 - y1) * (x4 - x3);
  double u = 0, t = 0;
  if (un != 0) {
    if (d == 0) return 0;
    u = double(un) / double(d);
  }
  if (tn != 0) {
    if (d == 0) return 0;
    t = double(tn) / double(d);
  }
  if (u < 0 || u > 1 || t < 0 || t > 1) return 0;
  if (pX) *pX = x1 + RoundAway((x2 - x1) * t);
  if (pY) *pY = y1 + RoundAway((y2 - y1) * t);
  return 1;
}

int CheckCharDefinition(plat::Block& block) {
  if (!CharDefFits(block)) return 0;
  const int n = CharDefCount(block);
  CharPoints points = CharDefPoints(block);
  std::uint8_t* flags = CharDefFlags(block);
  // The contours IsSubpathHole would look at are those starting where the
  // walk below starts one: index 0 and every move-to before the last entry.
  static std::vector<ContourBox> boxes;
  boxes.clear();
  for (int c = 0; c < n - 2; c = FindSubPath(flags, c, n)) {
    ContourBox b{c, points.x(c), points.x(c), points.y(c)};
    for (int k = c + 1; k < n && Kind(flags[k]) != PF_MOVETO; ++k) {
      const int x = points.x(k), y = points.y(k);
      b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x), b.maxY = std::max(b.maxY, y);
    }
    boxes.push_back(b);
  }
  // Then the same test as IsSubpathHole over the contours only, skipping
  // those that miss the ray. Reversing a contour makes no other point a
  // move-to, so the move-tos stay among the walk's starts and the one at
  // n - 2, which starts no walked contour and is always tested.
  auto isHole = [&](int c) {
    const Pt p{points.x(c), points.y(c)};
    Counts counts;
    auto tested = [&](int s) { return s != c && Kind(flags[s]) == PF_MOVETO && (flags[s] & PF_CONTOUREND); };
    for (const ContourBox& b : boxes)
      if (tested(b.start) && !MissesRay(b, p)) ContourTest(points, flags, n, b.start, p, &counts);
    if (n - 2 > 0 && tested(n - 2)) ContourTest(points, flags, n, n - 2, p, &counts);
    return Parity(counts);
  };
  int c = 0;
  while (c < n - 2) {
    int b = FindSubPath(flags, c, n);
    std::int32_t s = SubPathArea(points + c, b - c);
    int hole = isHole(c);
    if ((hole && s > 0) || (!hole && s < 0)) ReversePath(flags, points, c, b - 1);
    c = b;
  }
  return 1;
}

int CheckPents(plat::Block& hPentets, plat::Block& hWork) {
  const int count = int(std::min<std::size_t>(PentetCount(hPentets), PentetCapacity(hPentets)));
  if (count < 2) return 0;
  const int n = count + 1;
  if (n > 0xFFFF) return 0;  // the count word cannot say it
  const std::size_t need = CharDefSize(std::size_t(n));
  if (hWork.size() < need && !hWork.Resize(need)) return 0;
  // The closing entry keeps the flag byte that stood in its place, as a
  // move-to without marks or reference bit.
  std::uint8_t closing = std::uint8_t(hWork.data()[4 + 4 * std::size_t(n) + (n - 1)] & 0x0D);
  SetCharDefCount(hWork, std::uint16_t(n));
  CharPoints points = CharDefPoints(hWork);
  std::uint8_t* flags = CharDefFlags(hWork);
  for (int i = 0; i < count; ++i) {
    PENTET p = GetPentet(hPentets, i);
    points.set(i, p.x, p.y);
    flags[i] = p.flag;
  }
  points.set(n - 1, 0, 0);
  flags[n - 1] = closing;
  CheckCharDefinition(hWork);
  for (int i = 0; i < count; ++i) PutPentet(hPentets, i, {points.x(i), points.y(i), flags[i]});
  return 1;
}
