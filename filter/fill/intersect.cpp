// Where two straight segments meet. All products in 32-bit integers; the
// parameters 0.0 and 1.0 never come from a division, so a meeting at the end
// of a segment can be recognised by comparing with them.
#include "filter/fill/fill.h"

namespace {

// A parameter from its numerator and denominator: exactly 0.0 or 1.0 at the
// ends, false when it lies outside 0..1.
bool Parameter(std::int32_t num, std::int32_t den, double* out) {
  if (num == 0) {
    *out = 0.0;
    return true;
  }
  if (num == den) {
    *out = 1.0;
    return true;
  }
  if ((num < 0) != (den < 0)) return false;
  const std::int64_t an = num < 0 ? -std::int64_t(num) : num;
  const std::int64_t ad = den < 0 ? -std::int64_t(den) : den;
  if (an > ad) return false;
  *out = double(num) / double(den);
  return true;
}

bool StrictlyBetween(int v, int a, int b) { return (a < v && v < b) || (b < v && v < a); }

}  // namespace

std::int16_t EXTLINEINTERSECTION(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                                 std::int16_t x3, std::int16_t y3, std::int16_t x4, std::int16_t y4,
                                 double* lpT, double* lpU) {
  const std::int32_t D =
      std::int32_t(x2 - x1) * std::int32_t(y3 - y4) - std::int32_t(y2 - y1) * std::int32_t(x3 - x4);
  const std::int32_t Nt =
      std::int32_t(x3 - x4) * std::int32_t(y1 - y3) - std::int32_t(y3 - y4) * std::int32_t(x1 - x3);
  if (D != 0) {
    double t = 0;
    if (!Parameter(Nt, D, &t)) return 0;
    *lpT = t;
    const std::int32_t Nu =
        std::int32_t(y3 - y1) * std::int32_t(x1 - x2) - std::int32_t(x3 - x1) * std::int32_t(y1 - y2);
    double u = 0;
    if (!Parameter(Nu, -D, &u)) return 0;
    *lpU = u;
    return 1;
  }
  if (Nt != 0) return 0;  // parallel, on different lines
  // Collinear: an end that lies inside the other segment's span.
  auto inside = [](int px, int py, int ax, int ay, int bx, int by) {
    return StrictlyBetween(px, ax, bx) || StrictlyBetween(py, ay, by);
  };
  double t = -1.0, u = -1.0;
  if (inside(x1, y1, x3, y3, x4, y4))
    t = 0.0;
  else if (inside(x2, y2, x3, y3, x4, y4))
    t = 1.0;
  if (inside(x3, y3, x1, y1, x2, y2))
    u = 0.0;
  else if (inside(x4, y4, x1, y1, x2, y2))
    u = 1.0;
  *lpT = t;
  *lpU = u;
  return (t == -1.0 && u == -1.0) ? 0 : 1;
}
