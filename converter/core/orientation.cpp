// The contour orientation check.
#include "converter/core/orientation.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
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
inline void EdgeTest(Pt a, Pt b, Pt p, Counts* c) {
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

// The edge test where it can count nothing: both ends strictly on one side
// of the ray, or both at or below the test point (an intersection lies
// between the ends' heights, so it cannot rise above P either).
inline bool EdgeMisses(Pt a, Pt b, Pt p) {
  return (a.x < p.x && b.x < p.x) || (a.x > p.x && b.x > p.x) || (a.y <= p.y && b.y <= p.y);
}

// The edge test for an edge whose ends both lie above the test point: only
// the sides of its ends matter (also called with the sides -1, 0, 1 of the
// ends and 0 for the ray).
inline void EdgeTestAbove(int ax, int bx, int px, Counts* c) {
  if (ax == px) {
    if (bx > px)
      ++c->right;
    else if (bx < px)
      ++c->left;
  } else if (bx == px) {
    if (ax < px)
      ++c->left;
    else
      ++c->right;
  } else if ((ax < px) != (bx < px)) {
    ++c->crossings;
  }
}

// The cubic P0..P3 cut into chords, each through the edge test.
//
// The chord points lie within the box of the four points (a point of the
// curve does, and rounding keeps it within the whole units around it), so
// a curve whose box keeps off the ray or stays at or below P counts
// nothing. Otherwise what decides a chord first is the side of the ray
// each of its ends lies on, and that is found without rounding: with
// D = N^3, the point for step j is x = P0.x + X(j) / D, X(j) = c1 j N^2 +
// c2 j^2 N + c3 j^3 an integer, stepped by its differences. The rounded x
// equals P.x when |x - P.x| < 1/2 and lies on the side of x otherwise; a
// point of the curve is a multiple of 1/D, so the evaluation in doubles
// (off by far less than 1/(2D)) rounds to the same side except where x is
// exactly half a unit from P.x: those points are evaluated as the chords
// always were. Coordinates are worked out, the same way, only for the
// chords that meet the ray.
void CurveTest(Pt p0, Pt p1, Pt p2, Pt p3, Pt p, Counts* c) {
  if ((p0.x < p.x && p1.x < p.x && p3.x < p.x) || (p0.x > p.x && p1.x > p.x && p3.x > p.x) ||
      (p0.y < p.y && p1.y < p.y && p3.y < p.y))
    return;
  const int minX = std::min(std::min(p0.x, p1.x), std::min(p2.x, p3.x));
  const int maxX = std::max(std::max(p0.x, p1.x), std::max(p2.x, p3.x));
  const int minY = std::min(std::min(p0.y, p1.y), std::min(p2.y, p3.y));
  const int maxY = std::max(std::max(p0.y, p1.y), std::max(p2.y, p3.y));
  if (maxX < p.x || minX > p.x || maxY <= p.y) return;
  int steps = std::max(maxX - minX, maxY - minY) / 4;
  steps = std::clamp(steps, 2, 32);
  const std::int32_t c1x = 3 * (p1.x - p0.x), c1y = 3 * (p1.y - p0.y);
  const std::int32_t c2x = 3 * (p2.x - 2 * p1.x + p0.x), c2y = 3 * (p2.y - 2 * p1.y + p0.y);
  const std::int32_t c3x = p3.x - p0.x + 3 * (p1.x - p2.x), c3y = p3.y - p0.y + 3 * (p1.y - p2.y);
  auto xAt = [&](int j) {
    double t = double(j) / steps;
    return RoundAway(p0.x + ((c3x * t + c2x) * t + c1x) * t);
  };
  auto yAt = [&](int j) {
    double t = double(j) / steps;
    return RoundAway(p0.y + ((c3y * t + c2y) * t + c1y) * t);
  };
  // f = 2 D (x - P.x) at step j and its differences.
  const std::int64_t n = steps, d = n * n * n;
  std::int64_t f = 2 * (p0.x - p.x) * d;
  std::int64_t d1 = 2 * (c1x * n * n + c2x * n + c3x);
  std::int64_t d2 = 2 * (2 * c2x * n + 6 * c3x);
  const std::int64_t d3 = 2 * 6 * c3x;
  // The side of the rounded x: -1 left of P, 0 on the ray, 1 right.
  auto side = [&](int j) {
    if (f < -d) return -1;
    if (f > d) return 1;
    if (f != d && f != -d) return 0;
    const int x = xAt(j);
    return x < p.x ? -1 : x > p.x ? 1 : 0;
  };
  int prevSide = p0.x < p.x ? -1 : p0.x > p.x ? 1 : 0;
  if (minY > p.y) {
    // Every chord lies above P: the sides alone decide.
    for (int j = 1; j < steps; ++j) {
      f += d1, d1 += d2, d2 += d3;
      const int s = side(j);
      EdgeTestAbove(prevSide, s, 0, c);
      prevSide = s;
    }
    EdgeTestAbove(prevSide, p3.x < p.x ? -1 : p3.x > p.x ? 1 : 0, 0, c);
    return;
  }
  // A chord both of whose ends lie strictly on one side counts nothing; the
  // others go through the edge test with their points worked out.
  auto point = [&](int j) { return j == 0 ? p0 : j == steps ? p3 : Pt{xAt(j), yAt(j)}; };
  for (int j = 1; j <= steps; ++j) {
    int s;
    if (j < steps) {
      f += d1, d1 += d2, d2 += d3;
      s = side(j);
    } else {
      s = p3.x < p.x ? -1 : p3.x > p.x ? 1 : 0;
    }
    if (s == 0 || prevSide == 0 || s != prevSide) EdgeTest(point(j - 1), point(j), p, c);
    prevSide = s;
  }
}

inline Pt At(const std::uint8_t* raw, int k) {
  if constexpr (std::endian::native == std::endian::little) {
    std::uint32_t v;
    std::memcpy(&v, raw + 4 * k, 4);
    return Pt{std::int16_t(v & 0xFFFF), std::int16_t(v >> 16)};
  } else {
    return Pt{std::int16_t(GetLE16(raw + 4 * k)), std::int16_t(GetLE16(raw + 4 * k + 2))};
  }
}

// The edges of the contour from s up to (not including) e against the
// upward ray from p; e is the next move-to or n.
void ContourEdges(const std::uint8_t* raw, const std::uint8_t* flags, int s, int e, Pt p, Counts* counts) {
  for (int k = s + 1; k < e; ++k) {
    switch (Kind(flags[k])) {
      case PF_LINETO: {
        const Pt a = At(raw, k - 1), b = At(raw, k);
        if (!EdgeMisses(a, b, p)) EdgeTest(a, b, p, counts);
        break;
      }
      case PF_CURVEEND:
        if (k - s > 2) CurveTest(At(raw, k - 3), At(raw, k - 2), At(raw, k - 1), At(raw, k), p, counts);
        break;
      default:
        break;  // control points belong to the curve ending later
    }
  }
}

// The contour starting at s: its edges run until the next move-to or n.
int ContourEnd(const std::uint8_t* flags, int s, int n) {
  int k = s + 1;
  while (k < n && Kind(flags[k]) != PF_MOVETO) ++k;
  return k;
}

int Parity(Counts counts) {
  if ((counts.left & 1) && (counts.right & 1)) ++counts.crossings;
  return counts.crossings & 1;
}

// A contour of the walk: its start, where its edges end (the next move-to,
// or n), the box around its points and the sign of its area measure, all
// taken before any contour is reversed. Reversing a contour moves its points within it
// only and makes no other entry a move-to, so starts, ends and boxes stay
// what they were; the area is wanted of each contour before it is turned.
struct Contour {
  int start, end;
  int minX, maxX, maxY;
  int area;  // its sign: -1, 0 or 1
};

// No edge of a contour wholly left of, right of or at and below the test
// point counts, nor a curve (its chords stay within the box of its points).
bool MissesRay(const Contour& b, Pt p) { return b.maxX < p.x || b.minX > p.x || b.maxY <= p.y; }

// The sign of the area measure of entries s .. e - 1 (see SubPathArea),
// and with Box the box around them. The measure is the sum of the halved
// terms t, each truncated: (sum t - r) / 2 with r the sum of the m
// remainders, each -1, 0 or 1. When |sum t| exceeds m that has the sign of
// sum t; otherwise the halved terms are summed as they stand.
template <bool Box>
int AreaSign(const std::uint8_t* raw, int s, int e, Contour* box) {
  Pt prev = At(raw, s);
  int minX = prev.x, maxX = prev.x, maxY = prev.y;
  std::int64_t sum = 0;
  for (int i = s + 1; i < e; ++i) {
    const Pt cur = At(raw, i);
    if constexpr (Box)
      minX = std::min(minX, cur.x), maxX = std::max(maxX, cur.x), maxY = std::max(maxY, cur.y);
    sum += std::int64_t(cur.y + prev.y) * (cur.x - prev.x);
    prev = cur;
  }
  if constexpr (Box) box->minX = minX, box->maxX = maxX, box->maxY = maxY;
  const std::int64_t m = e - s - 1;
  if (sum > m) return 1;
  if (sum < -m) return -1;
  std::int64_t halves = 0;
  prev = At(raw, s);
  for (int i = s + 1; i < e; ++i) {
    const Pt cur = At(raw, i);
    halves += std::int64_t(cur.y + prev.y) * (cur.x - prev.x) / 2;
    prev = cur;
  }
  return halves > 0 ? 1 : halves < 0 ? -1 : 0;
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

int IsSubpathHole(CharPoints points, const std::uint8_t* flags, int n, int c) {
  const std::uint8_t* raw = points.data();
  const Pt p = At(raw, c);
  Counts counts;
  for (int s = 0; s < n - 1; ++s) {
    if (s == c || Kind(flags[s]) != PF_MOVETO || !(flags[s] & PF_CONTOUREND)) continue;
    ContourEdges(raw, flags, s, ContourEnd(flags, s, n), p, &counts);
  }
  return Parity(counts);
}

void ReversePath(std::uint8_t* flags, CharPoints points, int start, int end) {
  if (end - start < 2) return;
  std::uint8_t* raw = points.data();
  // Whole entries swap as four bytes: the layout of a point stays as it is.
  for (int lo = start, hi = end; lo < hi; ++lo, --hi) {
    std::uint32_t a, b;
    std::memcpy(&a, raw + 4 * lo, 4);
    std::memcpy(&b, raw + 4 * hi, 4);
    std::memcpy(raw + 4 * lo, &b, 4);
    std::memcpy(raw + 4 * hi, &a, 4);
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
  std::uint8_t* raw = points.data();
  std::uint8_t* flags = CharDefFlags(block);
  // The walk visits index 0 and every move-to before the last entry; a
  // contour runs up to the next move-to, the closing entry or (when that is
  // no move-to, in a block made elsewhere) the end of the block for its
  // edges, and up to the closing entry for its area.
  auto contourEnd = [&](int c) {
    int k = c + 1;
    while (k < n - 1 && Kind(flags[k]) != PF_MOVETO) ++k;
    return k;
  };
  // Reversing moves flag bytes among entries 0 .. n - 2 and changes their
  // kinds only: when none of them carries the contour-end mark, no move-to
  // ever does, no contour is tested in another's hole test and every one
  // counts as outer (so it is during a conversion).
  std::uint8_t marks = 0;
  for (int i = 0; i < n - 1; ++i) marks |= flags[i];
  if (!(marks & PF_CONTOUREND)) {
    for (int c = 0; c < n - 2;) {
      const int b = contourEnd(c);
      if (AreaSign<false>(raw, c, b, nullptr) < 0) ReversePath(flags, points, c, b - 1);
      c = b;
    }
    return 1;
  }
  // Each contour with its box and the sign of its area, in one pass over
  // its entries. The store is kept from character to character: no
  // allocation once it has grown to the largest count of contours.
  thread_local std::vector<Contour> contours;
  contours.clear();
  for (int c = 0; c < n - 2;) {
    const int b = contourEnd(c);
    Contour box{c, b, 0, 0, 0, 0};
    box.area = AreaSign<true>(raw, c, b, &box);
    if (b == n - 1 && Kind(flags[b]) != PF_MOVETO) {
      const Pt cur = At(raw, b);
      box.minX = std::min(box.minX, cur.x), box.maxX = std::max(box.maxX, cur.x),
      box.maxY = std::max(box.maxY, cur.y);
      box.end = n;
    }
    contours.push_back(box);
    c = b;
  }
  // A contour counts in another's test when its move-to carries the
  // contour-end mark; the marks are read as the walk goes, since turning
  // contour 0 can make its first entry a move-to. The one-entry contour at
  // n - 2, which the walk does not visit, is tested as well.
  auto isHole = [&](int c) {
    const Pt p = At(raw, c);
    Counts counts;
    auto tested = [&](int s) { return s != c && Kind(flags[s]) == PF_MOVETO && (flags[s] & PF_CONTOUREND); };
    for (const Contour& b : contours)
      if (!MissesRay(b, p) && tested(b.start)) ContourEdges(raw, flags, b.start, b.end, p, &counts);
    if (n - 2 > 0 && tested(n - 2)) ContourEdges(raw, flags, n - 2, ContourEnd(flags, n - 2, n), p, &counts);
    return Parity(counts);
  };
  for (const Contour& b : contours) {
    const int e = std::min(b.end, n - 1);
    const int hole = isHole(b.start);
    if ((hole && b.area > 0) || (!hole && b.area < 0)) ReversePath(flags, points, b.start, e - 1);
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
  std::uint8_t* raw = CharDefPoints(hWork).data();
  std::uint8_t* flags = CharDefFlags(hWork);
  // A pentet is a point's four bytes and its flag: the bytes move as they are.
  const std::uint8_t* pent = hPentets.data() + 2;
  for (int i = 0; i < count; ++i, pent += PENTET_SIZE) {
    std::memcpy(raw + 4 * i, pent, 4);
    flags[i] = pent[4];
  }
  std::memset(raw + 4 * (n - 1), 0, 4);
  flags[n - 1] = closing;
  CheckCharDefinition(hWork);
  std::uint8_t* out = hPentets.data() + 2;
  for (int i = 0; i < count; ++i, out += PENTET_SIZE) {
    std::memcpy(out, raw + 4 * i, 4);
    out[4] = flags[i];
  }
  return 1;
}
