// Circle arcs as cubic Béziers: at most a quarter turn per piece, the
// control points at 4/3 tan(quarter of the piece's angle) along the
// tangents.
#include <cmath>

#include "filter/fill/fill.h"

namespace {

constexpr double kOneDegree = 0.017453292519943;
constexpr double kThreeHalvesPi = 4.71238898038469;
constexpr double kPi = 3.14159265358979323846;
constexpr double kHalfPi = 1.5707963267948966;

std::int16_t Coord(double v, std::int16_t offset) { return std::int16_t(CLPROUND(v) + offset); }

}  // namespace

std::int16_t CLPCIRCLEARCTOBEZIERS(double dStartAngle, double dEndAngle, std::int16_t /*bClockwise*/,
                                   std::int16_t cx, std::int16_t cy, std::int16_t r, POINT* lpPoints,
                                   std::uint8_t* lpNodetypes, std::int16_t* lpCount) {
  const double delta = std::fabs(dEndAngle - dStartAngle);
  if (delta <= kOneDegree) {
    if (*lpCount + 1 >= CLP_MAXOUTPOINTS) return 0;
    lpPoints[*lpCount] = POINT{Coord(r * std::cos(dEndAngle), cx), Coord(r * std::sin(dEndAngle), cy)};
    lpNodetypes[*lpCount] = 0x44;
    ++*lpCount;
    return 1;
  }
  const int m = delta > kThreeHalvesPi ? 4 : delta > kPi ? 3 : delta > kHalfPi ? 2 : 1;
  double theta[5] = {dStartAngle, 0, 0, 0, 0};
  theta[m] = dEndAngle;
  if (m == 2) {
    theta[1] = (theta[0] + theta[2]) / 2;
  } else if (m == 3) {
    theta[1] = (theta[0] + theta[0] + theta[3]) / 3;
    theta[2] = (theta[0] + theta[3] + theta[3]) / 3;
  } else if (m == 4) {
    theta[2] = (theta[0] + theta[4]) / 2;
    theta[1] = (theta[0] + theta[2]) / 2;
    theta[3] = (theta[2] + theta[4]) / 2;
  }
  for (int k = 0; k < m; ++k) {
    if (*lpCount + 4 >= CLP_MAXOUTPOINTS) return 0;
    const double a = theta[k], b = theta[k + 1];
    const double xs = r * std::cos(a), ys = r * std::sin(a);
    const double xe = r * std::cos(b), ye = r * std::sin(b);
    // Running clockwise the half angle is negative, and so are h and the
    // terms it enters: the same points as the formula for the other way.
    const double psi = (b - a) / 2;
    const double h = 4 * (1 - std::cos(psi)) / (3 * std::sin(psi));
    POINT* p = lpPoints + *lpCount;
    std::uint8_t* t = lpNodetypes + *lpCount;
    p[0] = POINT{Coord(xs - h * ys, cx), Coord(ys + h * xs, cy)};
    p[1] = POINT{Coord(xe + h * ye, cx), Coord(ye - h * xe, cy)};
    p[2] = POINT{Coord(xe, cx), Coord(ye, cy)};
    t[0] = 0xC0;
    t[1] = 0xC0;
    t[2] = 0x94;
    *lpCount = std::int16_t(*lpCount + 3);
  }
  return 1;
}
