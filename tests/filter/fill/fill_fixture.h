#pragma once
// Fountain fills under test: a host that answers the step count, the bands
// the callback receives, and a coverage check that every point of a grid
// inside the object lies in exactly one band and every point outside in none.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/fill/fill.h"

namespace filltest {

struct Band {
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
  std::uint32_t colour;
};

struct Recorder {
  static inline int steps = -1;  // answer to request 15
  static inline std::vector<Band> bands;
  static inline int refuseAt = -1;  // answer 0 for this band
  static std::int16_t Host(std::uint16_t request, std::uint16_t, void*) {
    return request == REQ_FOUNTSTEPS ? std::int16_t(steps) : 0;
  }
  static std::uint32_t CsToRgb(const ColorSpecS* c) {
    // The components straight as RGB, for readable expectations.
    return std::uint32_t(c->cCyan) | std::uint32_t(c->cMagenta) << 8 | std::uint32_t(c->cYellow) << 16;
  }
  static std::int16_t Take(HDCEXP, POINT* p, std::uint8_t* t, std::int16_t n, std::int32_t colour) {
    if (int(bands.size()) == refuseAt) return 0;
    bands.push_back(Band{{p, p + n}, {t, t + n}, std::uint32_t(colour)});
    return 1;
  }
  static void Reset(int nSteps = -1) {
    steps = nSteps;
    bands.clear();
    refuseAt = -1;
    CLPHOOKS h;
    h.lpRequestProc = Host;
    h.lpfnCStoRGB = CsToRgb;
    CLPSETHOOKS(h);
  }
};

// A shape: points and node types.
struct Shape {
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
  void Poly(std::initializer_list<POINT> ps) {
    bool first = true;
    POINT start{};
    for (POINT p : ps) {
      pts.push_back(p);
      types.push_back(first ? 0x00 : 0x40);
      if (first) start = p;
      first = false;
    }
    pts.push_back(start);
    types.push_back(0x48);
  }
  // A circle of four quarter Béziers, counter-clockwise (or not).
  void Circle(int cx, int cy, int r, bool ccw = true) {
    const int k = r * 552 / 1000;
    std::vector<POINT> q = {
        {std::int16_t(cx + r), std::int16_t(cy)},     {std::int16_t(cx + r), std::int16_t(cy + k)},
        {std::int16_t(cx + k), std::int16_t(cy + r)}, {std::int16_t(cx), std::int16_t(cy + r)},
        {std::int16_t(cx - k), std::int16_t(cy + r)}, {std::int16_t(cx - r), std::int16_t(cy + k)},
        {std::int16_t(cx - r), std::int16_t(cy)},     {std::int16_t(cx - r), std::int16_t(cy - k)},
        {std::int16_t(cx - k), std::int16_t(cy - r)}, {std::int16_t(cx), std::int16_t(cy - r)},
        {std::int16_t(cx + k), std::int16_t(cy - r)}, {std::int16_t(cx + r), std::int16_t(cy - k)},
        {std::int16_t(cx + r), std::int16_t(cy)}};
    if (!ccw) std::reverse(q.begin(), q.end());
    for (std::size_t i = 0; i < q.size(); ++i) {
      pts.push_back(q[i]);
      types.push_back(i == 0 ? 0x00 : i % 3 == 0 ? (i == 12 ? 0x88 : 0x80) : 0xC0);
    }
  }
  std::int16_t n() const { return std::int16_t(pts.size()); }
};

inline FillFountainS Fountain(int angle, int padding = 0, POINT offset = {0, 0}) {
  FillFountainS f{};
  f.nAngle = std::int16_t(angle);
  f.csColor1 = ColorSpecS{1, 255, 0, 0, 0};  // red, through CsToRgb
  f.csColor2 = ColorSpecS{1, 0, 0, 255, 0};  // blue
  f.nPadding = std::int16_t(padding);
  f.pCenterOffset = offset;
  return f;
}

// Every grid point clear of every boundary (by more than `clear` units):
// inside the shape in exactly one band, outside in none. Rounding may leave
// slivers thinner than that along shared edges; a hole or an overlap of any
// size beyond it is found. Returns a description of the first few faults.
// A path with its curves cut into the straight pieces point-in-fill cuts
// them into, so that the many point tests below need not cut them again.
inline Band Straightened(const std::vector<POINT>& pts, const std::vector<std::uint8_t>& types) {
  Band out{{}, {}, 0};
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const std::uint8_t seg = NodeSeg(types[k]);
    if (seg == SEG_CONTROL) continue;
    if (seg == SEG_CURVE && k >= 3) {
      POINT pieces[33];
      const std::int16_t n = DETCALCULATENUMBEZIERLINES(nullptr, &pts[k - 3]);
      DETBEZIERTOLINES(&pts[k - 3], pieces, n);
      for (int j = 1; j <= n; ++j) {
        out.pts.push_back(pieces[j]);
        out.types.push_back(std::uint8_t(0x40 | (j == n ? (types[k] & NT_fClosed) : 0)));
      }
      continue;
    }
    out.pts.push_back(pts[k]);
    out.types.push_back(seg == SEG_START ? std::uint8_t(types[k] & ~NT_fSegMask)
                                         : std::uint8_t(0x40 | (types[k] & NT_fClosed)));
  }
  return out;
}

inline std::string Coverage(const Shape& shape, const std::vector<Band>& curved, int step = 7,
                            int clear = 2) {
  int lo = 32767, hi = -32768;
  for (POINT p : shape.pts) {
    lo = std::min<int>({lo, p.x, p.y});
    hi = std::max<int>({hi, p.x, p.y});
  }
  // 0: about 50 points across the shape; small shapes are looked at closer.
  if (step == 0) step = std::max(2, (hi - lo) / 50);
  if (hi - lo < 500) clear = 1;
  const Band flat = Straightened(shape.pts, shape.types);
  Shape s;
  s.pts = flat.pts;
  s.types = flat.types;
  std::vector<Band> bands;
  for (const Band& b : curved) bands.push_back(Straightened(b.pts, b.types));
  int minX = 32767, maxX = -32768, minY = 32767, maxY = -32768;
  for (POINT p : s.pts) {
    minX = std::min<int>(minX, p.x);
    maxX = std::max<int>(maxX, p.x);
    minY = std::min<int>(minY, p.y);
    maxY = std::max<int>(maxY, p.y);
  }
  // Inside answer of a path at p and round it; false when they differ or p
  // is on the boundary.
  auto steady = [clear](const std::vector<POINT>& pts, const std::vector<std::uint8_t>& types, POINT p,
                        std::int16_t* in) {
    const POINT around[5] = {p,
                             {std::int16_t(p.x + clear), p.y},
                             {std::int16_t(p.x - clear), p.y},
                             {p.x, std::int16_t(p.y + clear)},
                             {p.x, std::int16_t(p.y - clear)}};
    for (int i = 0; i < 5; ++i) {
      std::int16_t v = 0;
      if (!CLPISPOINTINFILL(pts.data(), types.data(), std::int16_t(pts.size()), &around[i], &v)) return false;
      if (i == 0)
        *in = v;
      else if (v != *in)
        return false;
    }
    return true;
  };
  // Bands whose box is far from a point leave it outside.
  std::vector<std::array<int, 4>> boxes;
  for (const Band& band : bands) {
    std::array<int, 4> b = {32767, 32767, -32768, -32768};
    for (POINT p : band.pts) {
      b[0] = std::min<int>(b[0], p.x);
      b[1] = std::min<int>(b[1], p.y);
      b[2] = std::max<int>(b[2], p.x);
      b[3] = std::max<int>(b[3], p.y);
    }
    boxes.push_back(b);
  }
  std::string faults;
  int nFaults = 0, tested = 0;
  for (int y = minY - 13; y <= maxY + 13; y += step) {
    for (int x = minX - 13; x <= maxX + 13; x += step) {
      const POINT p{std::int16_t(x), std::int16_t(y)};
      std::int16_t in = 0;
      if (!steady(s.pts, s.types, p, &in)) continue;
      int count = 0;
      bool clearOfAll = true;
      for (std::size_t k = 0; k < bands.size(); ++k) {
        const Band& band = bands[k];
        const auto& b = boxes[k];
        if (band.pts.empty() || x < b[0] - clear - 1 || x > b[2] + clear + 1 || y < b[1] - clear - 1 ||
            y > b[3] + clear + 1)
          continue;
        std::int16_t inBand = 0;
        if (!steady(band.pts, band.types, p, &inBand)) {
          clearOfAll = false;
          break;
        }
        count += inBand;
      }
      if (!clearOfAll) continue;
      ++tested;
      if (count != in) {
        if (nFaults++ < 5)
          faults += "(" + std::to_string(x) + "," + std::to_string(y) + ") in " + std::to_string(in) +
                    " bands " + std::to_string(count) + "; ";
      }
    }
  }
  if (nFaults) faults += std::to_string(nFaults) + " of " + std::to_string(tested) + " points";
  // A check that saw (almost) nothing would prove nothing.
  if (tested < 100) faults += "only " + std::to_string(tested) + " points tested";
  return faults;
}

}  // namespace filltest
