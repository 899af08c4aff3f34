/*
 * Decides for the contours of an outline, in order, whether they run the right way round, and
 * turns those that do not. Check compares a contour's signed area with the answer of Hole, which
 * sends a ray straight up from the contour's first point and counts what it meets in the other
 * marked contours. Lines go to Edge directly, curves as chords through Curve, and both add to one
 * Counts. Reversal happens in place, so later contours are tested against earlier ones as already
 * turned.
 */
#pragma once
// The orientation check written out the plain way, for the tests to hold
// the converter's check against: every contour against every marked contour
// entry by entry, every chord of every curve evaluated, nothing skipped. It
// shares no code with converter/core/orientation.cpp.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "converter/core/pentet.h"

namespace orientref {

struct Entry {
  int x, y;
  std::uint8_t flag;
};

inline int Kind(std::uint8_t f) { return f & PF_KINDMASK; }
// Halves go away from zero, so -1.5 gives -2; the cast alone would cut toward zero.
inline int Round(double v) { return v < 0 ? int(v - 0.5) : int(v + 0.5); }

inline int Intersect(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int* px, int* py) {
  // Segments on one line have d, un and tn all 0 and would pass as meeting at (x1, y1); this box
  // test is what rejects those lying apart.
  if (std::max(x1, x2) < std::min(x3, x4) || std::max(x3, x4) < std::min(x1, x2) ||
      std::max(y1, y2) < std::min(y3, y4) || std::max(y3, y4) < std::min(y1, y2))
    return 0;
  const long long d = (long long)(x2 - x1) * (y4 - y3) - (long long)(y2 - y1) * (x4 - x3);
  const long long un = (long long)(x3 - x1) * (y2 - y1) - (long long)(y3 - y1) * (x2 - x1);
  const long long tn = (long long)(x3 - x1) * (y4 - y3) - (long long)(y3 - y1) * (x4 - x3);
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
  *px = x1 + Round((x2 - x1) * t);
  *py = y1 + Round((y2 - y1) * t);
  return 1;
}

struct Counts {
  int crossings = 0, left = 0, right = 0;
};

// An end exactly on the ray's column is only noted as a touch from the left or right, for Hole to
// pair up. Otherwise a crossing must lie strictly above py: from (-10, 0) to (10, 10) the edge
// passes x = 0 at 5 and counts for the point (0, 0).
inline void Edge(int ax, int ay, int bx, int by, int px, int py, Counts* c) {
  if (ax == px) {
    if (ay > py) {
      if (bx > px) ++c->right;
      if (bx < px) ++c->left;
    }
  } else if (bx == px) {
    if (by > py) {
      if (ax < px)
        ++c->left;
      else
        ++c->right;
    }
  } else if ((ax < px && bx > px) || (ax > px && bx < px)) {
    if (ay > py && by > py) {
      ++c->crossings;
    } else if (!(ay < py && by < py)) {
      int ix, iy;
      if (Intersect(ax, ay, bx, by, px, py, px, std::max(ay, by), &ix, &iy) && iy > py) ++c->crossings;
    }
  }
}

inline void Curve(const Entry* q, int px, int py, Counts* c) {
  const Entry &p0 = q[0], &p1 = q[1], &p2 = q[2], &p3 = q[3];
  if (p0.x < px && p1.x < px && p3.x < px) return;
  if (p0.x > px && p1.x > px && p3.x > px) return;
  if (p0.y < py && p1.y < py && p3.y < py) return;
  const int w = std::max({p0.x, p1.x, p2.x, p3.x}) - std::min({p0.x, p1.x, p2.x, p3.x});
  const int h = std::max({p0.y, p1.y, p2.y, p3.y}) - std::min({p0.y, p1.y, p2.y, p3.y});
  // A span of 40 gives 10 chords; below 12 it is 2, from 128 up 32.
  const int steps = std::clamp(std::max(w, h) / 4, 2, 32);
  const int c1x = 3 * (p1.x - p0.x), c1y = 3 * (p1.y - p0.y);
  const int c2x = 3 * (p2.x - 2 * p1.x + p0.x), c2y = 3 * (p2.y - 2 * p1.y + p0.y);
  const int c3x = p3.x - p0.x + 3 * (p1.x - p2.x), c3y = p3.y - p0.y + 3 * (p1.y - p2.y);
  int ax = p0.x, ay = p0.y;
  for (int j = 1; j <= steps; ++j) {
    // The last chord ends on p3 itself, so that it joins the next edge without a rounding gap.
    int bx = p3.x, by = p3.y;
    if (j < steps) {
      const double t = double(j) / steps;
      bx = Round(p0.x + ((c3x * t + c2x) * t + c1x) * t);
      by = Round(p0.y + ((c3y * t + c2y) * t + c1y) * t);
    }
    Edge(ax, ay, bx, by, px, py, c);
    ax = bx, ay = by;
  }
}

inline int Hole(const std::vector<Entry>& e, int c) {
  const int n = int(e.size());
  const int px = e[c].x, py = e[c].y;
  Counts k;
  for (int s = 0; s < n - 1; ++s) {
    if (s == c || Kind(e[s].flag) != PF_MOVETO || !(e[s].flag & PF_CONTOUREND)) continue;
    for (int i = s + 1; i < n && Kind(e[i].flag) != PF_MOVETO; ++i) {
      if (Kind(e[i].flag) == PF_LINETO) Edge(e[i - 1].x, e[i - 1].y, e[i].x, e[i].y, px, py, &k);
      // The curve starts three entries back, which must not fall before the contour's move-to at
      // s.
      if (Kind(e[i].flag) == PF_CURVEEND && i - s > 2) Curve(&e[i - 3], px, py, &k);
    }
  }
  // One left and one right touch make a crossing at a vertex; two from the same side only graze
  // the ray and add nothing.
  if ((k.left & 1) && (k.right & 1)) ++k.crossings;
  return k.crossings & 1;
}

inline void Reverse(std::vector<Entry>& e, int start, int end) {
  if (end - start < 2) return;
  std::reverse(e.begin() + start, e.begin() + end + 1);
  // A kind belongs to the entry where a segment ends, so it is set anew after the turn: move,
  // line, control, control, curve end becomes move, control, control, curve end, line. Other flag
  // bits travel with their point.
  for (int k = end; k > start; --k) {
    if (Kind(e[k].flag) == PF_CONTROL) continue;
    const int kind = Kind(e[k - 1].flag) == PF_CONTROL ? PF_CURVEEND : PF_LINETO;
    e[k].flag = std::uint8_t((e[k].flag & ~PF_KINDMASK) | kind);
  }
  e[start].flag = std::uint8_t(e[start].flag & ~PF_KINDMASK);
}

// The whole check on the entries of a character definition (closing entry
// included); returns the entries afterwards.
inline std::vector<Entry> Check(std::vector<Entry> e) {
  const int n = int(e.size());
  for (int c = 0; c < n - 2;) {
    int b = c + 1;
    while (b < n - 1 && Kind(e[b].flag) != PF_MOVETO) ++b;
    long long area = 0;
    // Clockwise gives a positive sum, with control points taken as corners. Halving term by term
    // truncates, which can turn a tiny area into 0, and 0 is left unturned.
    for (int i = c; i + 1 < b; ++i) area += (long long)(e[i + 1].y + e[i].y) * (e[i + 1].x - e[i].x) / 2;
    area = std::clamp<long long>(area, INT32_MIN, INT32_MAX);
    const int hole = Hole(e, c);
    if ((hole && area > 0) || (!hole && area < 0)) Reverse(e, c, b - 1);
    c = b;
  }
  return e;
}

}  // namespace orientref
