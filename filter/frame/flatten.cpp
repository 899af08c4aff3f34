#include "filter/frame/flatten.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "filter/frame/frame.h"
#include "filter/frame/writer.h"
#include "platform/memory/block.h"

namespace {

// One coordinate of a subdivision array. Sums are taken in 64 bits so that
// coordinates near the 16-bit limits do not wrap; every midpoint fits again.
using Fixed = std::int32_t;

Fixed MidFloor(Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<std::int64_t>(a) + b) >> 1); }
Fixed MidTrunc(Fixed a, Fixed b) { return static_cast<Fixed>((static_cast<std::int64_t>(a) + b) / 2); }

// One halving round on an array of m = 3k + 1 points (k cubic pieces): every
// piece is split at parameter 1/2. The array must have room for 2m - 1.
template <Fixed (*Mid)(Fixed, Fixed)>
int Halve(Fixed* v, int m) {
  const int n = 2 * m - 1;
  for (int j = m - 1; j > 0; --j) v[2 * j] = v[j];
  for (int i = n - 2; i > 0; i -= 2) v[i] = Mid(v[i - 1], v[i + 1]);
  for (int i = n - 1; i > 0; --i)
    if (i % 2 == 0 && i % 6 != 0) v[i] = Mid(v[i - 1], v[i + 1]);
  for (int i = n - 1; i > 0; --i)
    if (i % 6 == 3) v[i] = Mid(v[i - 1], v[i + 1]);
  return n;
}

template <Fixed (*Mid)(Fixed, Fixed)>
int HalveBoth(Fixed* xs, Fixed* ys, int m) {
  Halve<Mid>(xs, m);
  return Halve<Mid>(ys, m);
}

void Load(const POINT* b, Fixed* xs, Fixed* ys) {
  for (int i = 0; i < 4; ++i) {
    xs[i] = static_cast<Fixed>(static_cast<std::uint32_t>(static_cast<std::int32_t>(b[i].x)) << 16);
    ys[i] = static_cast<Fixed>(static_cast<std::uint32_t>(static_cast<std::int32_t>(b[i].y)) << 16);
  }
}

std::int16_t High16(Fixed v) { return static_cast<std::int16_t>(v >> 16); }

bool SamePoint(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

}  // namespace

void LPTODP(HDCEXP dc, POINT* points, int count) {
  if (!dc) return;
  const int wex = dc->ptWindowExt.x ? dc->ptWindowExt.x : 1;
  const int wey = dc->ptWindowExt.y ? dc->ptWindowExt.y : 1;
  for (int i = 0; i < count; ++i) {
    const long x =
        static_cast<long>(points[i].x - dc->ptWindowOrg.x) * dc->ptViewportExt.x / wex + dc->ptViewportOrg.x;
    const long y =
        static_cast<long>(points[i].y - dc->ptWindowOrg.y) * dc->ptViewportExt.y / wey + dc->ptViewportOrg.y;
    points[i].x = static_cast<std::int16_t>(static_cast<std::uint16_t>(x & 0xFFFF));
    points[i].y = static_cast<std::int16_t>(static_cast<std::uint16_t>(y & 0xFFFF));
  }
}

std::int16_t NUMBEROFSTEPTOUSE(const POINT* b) {
  int minX = b[0].x, maxX = b[0].x, minY = b[0].y, maxY = b[0].y;
  for (int i = 1; i < 4; ++i) {
    minX = std::min<int>(minX, b[i].x);
    maxX = std::max<int>(maxX, b[i].x);
    minY = std::min<int>(minY, b[i].y);
    maxY = std::max<int>(maxY, b[i].y);
  }
  const std::int32_t e = std::max(maxX - minX, maxY - minY);
  const std::int32_t n = e * 512 / 32766;
  return static_cast<std::int16_t>(std::clamp<std::int32_t>(n, 16, 224));
}

std::int16_t FLATTENCURVE(const POINT* b, POINT* out, std::int16_t count) {
  if (count <= 0) return 0;
  if (count == 1) {
    out[0] = b[0];
    return 1;
  }
  // 769 points is the last array that halving keeps (257 on the curve).
  Fixed xs[800], ys[800];
  Load(b, xs, ys);
  int m = 4;
  while (m / 3 + 1 < count && m <= 768) m = HalveBoth<MidFloor>(xs, ys, m);
  const int a = m / 3 + 1;
  for (int i = 0; i < count; ++i) {
    const int k = 3 * (i * (a - 1) / (count - 1));
    out[i].x = High16(xs[k]);
    out[i].y = High16(ys[k]);
  }
  return count;
}

std::int16_t DETCALCULATENUMBEZIERLINES(HDCEXP hDC, const POINT* b) {
  // top is the smallest y here, so without a device context (y upwards)
  // top - bottom is never positive and only the width counts.
  int left = b[0].x, top = b[0].y, right = b[0].x, bottom = b[0].y;
  for (int i = 1; i < 4; ++i) {
    left = std::min<int>(left, b[i].x);
    top = std::min<int>(top, b[i].y);
    right = std::max<int>(right, b[i].x);
    bottom = std::max<int>(bottom, b[i].y);
  }
  POINT corners[2] = {{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top)},
                      {static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)}};
  LPTODP(hDC, corners, 2);
  const int e = std::max(corners[0].y - corners[1].y, corners[1].x - corners[0].x);
  if (e >= 280) return 32;
  if (e >= 140) return 16;
  if (e >= 20) return 8;
  return 4;
}

void DETBEZIERTOLINES(const POINT* b, POINT* out, std::int16_t n) {
  if (n > 32) n = 32;
  Fixed xs[97], ys[97];
  Load(b, xs, ys);
  int m = 4;
  while (m / 3 + 1 <= n) m = HalveBoth<MidTrunc>(xs, ys, m);
  for (int i = 0; i <= n; ++i) {
    out[i].x = static_cast<std::int16_t>((static_cast<std::int64_t>(xs[3 * i]) + 0x8000) >> 16);
    out[i].y = static_cast<std::int16_t>((static_cast<std::int64_t>(ys[3 * i]) + 0x8000) >> 16);
  }
}

namespace {

// A curve end node needs its three predecessors for its control polygon; one
// without them (a broken path) counts as a straight node.
bool IsCurveEnd(const std::uint8_t* nt, int i) { return NodeSeg(nt[i]) == SEG_CURVE && i >= 3; }

}  // namespace

std::int16_t EXPCURVEPATHTOL3(std::int16_t L3Type, std::int16_t L3Rules, const POINT* lpPoints,
                              const std::uint8_t* lpNodetypes, std::int16_t nPoints) {
  // The largest primitive the writer can take: its count is a short, and a
  // polygon may need its closing point.
  constexpr long kMaxSend = 32766;
  plat::Block buffer;
  long largest = 0;
  int scan = 1;
  std::int16_t result = 1;
  for (;;) {
    while (scan < nPoints && NodeSeg(lpNodetypes[scan]) == SEG_START) ++scan;
    long count = 1;
    int end = scan;
    for (; end < nPoints && NodeSeg(lpNodetypes[end]) != SEG_START; ++end) {
      if (IsCurveEnd(lpNodetypes, end))
        count += NUMBEROFSTEPTOUSE(lpPoints + end - 3);
      else if (NodeSeg(lpNodetypes[end]) != SEG_CONTROL)
        ++count;
    }
    if (count == 1) break;
    if (count < 3 || (count == 3 && L3Type == L3_POLYGON) || count > kMaxSend) {
      result = 0;
      break;
    }
    if (count > largest) {
      buffer = plat::Block::Alloc(static_cast<std::size_t>(4 * count + 8));
      if (!buffer) {
        result = 0;
        break;
      }
      largest = count;
    }
    auto* out = reinterpret_cast<POINT*>(buffer.data());
    long filled = 0;
    out[filled++] = lpPoints[scan - 1];
    for (int i = scan; i < end && filled < count; ++i) {
      if (IsCurveEnd(lpNodetypes, i)) {
        const std::int16_t steps = NUMBEROFSTEPTOUSE(lpPoints + i - 3);
        // The first flattened point repeats the one before; the count made
        // room for all of them.
        filled += FLATTENCURVE(lpPoints + i - 3, out + filled, steps);
      } else if (NodeSeg(lpNodetypes[i]) != SEG_CONTROL) {
        out[filled++] = lpPoints[i];
      }
    }
    if (L3Type == L3_POLYGON && !SamePoint(out[filled - 1], out[0])) {
      out[filled] = out[0];
      ++filled;
    }
    WriterObjL3(L3Type, L3Rules, out, static_cast<std::int16_t>(filled));
    scan = end;
  }
  buffer.Free();
  if (result == 0) RAPDB("CurveToL3 failed", 0);
  return result;
}
