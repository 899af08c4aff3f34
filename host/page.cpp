// The page in the host's world plane, and the host's colour records.
#include <algorithm>
#include <cmath>

#include "host/export.h"

namespace host {

PageMap PageMap::For(double width, double height) {
  PageMap m;
  m.width = width;
  m.height = height;
  const double longer = std::max(width, height);
  // Scaled by the longer side, so that it spans 2 * kHalfSpan and the shorter one fits too; a page
  // without a positive side gets 1 instead of a division by zero.
  m.scale = longer > 0 ? 2 * kHalfSpan / longer : 1;
  const auto hw = static_cast<std::int16_t>(std::lround(width * m.scale / 2));
  const auto hh = static_cast<std::int16_t>(std::lround(height * m.scale / 2));
  // Each half is rounded once and negated, which keeps the box symmetric about the origin; y runs
  // up, so top is the positive one.
  m.pageBox = RECT{static_cast<std::int16_t>(-hw), hh, hw, static_cast<std::int16_t>(-hh)};
  return m;
}

void PageMap::ScodlBox(int* x0, int* y0, int* x1, int* y1) const {
  // The writer maps the longer side of the box to 65532 units: twice ours.
  *x0 = 2 * pageBox.left;
  *x1 = 2 * pageBox.right;
  *y0 = 2 * pageBox.bottom;
  *y1 = 2 * pageBox.top;
}

ColorSpecS ColourSpec(Rgb c) {
  auto pct = [](int v) { return static_cast<int>(std::floor((255 - v) * 100.0 / 255.0 + 0.5)); };
  int cy = pct(c.r), ma = pct(c.g), ye = pct(c.b);
  // The grey share common to all three inks moves to black: {200, 100, 50} gives 22, 61, 80
  // percent, hence 0, 39, 58 and black 22.
  const int k = std::min({cy, ma, ye});
  return ColorSpecS{1, static_cast<std::uint8_t>(cy - k), static_cast<std::uint8_t>(ma - k),
                    static_cast<std::uint8_t>(ye - k), static_cast<std::uint8_t>(k)};
}

Rgb Blend(Rgb c, double alpha, Rgb under) {
  auto mix = [&](int a, int b) {
    return static_cast<std::uint8_t>(
        std::lround(std::clamp(alpha, 0.0, 1.0) * a + (1 - std::clamp(alpha, 0.0, 1.0)) * b));
  };
  return {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b)};
}

// Red goes in the lowest byte: {1, 2, 3} packs to 0x030201.
std::uint32_t PackRgb(Rgb c) {
  return static_cast<std::uint32_t>(c.r) | (static_cast<std::uint32_t>(c.g) << 8) |
         (static_cast<std::uint32_t>(c.b) << 16);
}

// Yields 100 or 101 for white, 200 or 201 otherwise, the odd value marking endOfImage.
std::uint16_t OptionsWord(const ExportOptions& o) {
  return static_cast<std::uint16_t>((o.white ? 100 : 200) + (o.endOfImage ? 1 : 0));
}
}  // namespace host
