/*
 * Builds and applies affine transforms on row vectors: x' = x * cf11 + y * cf21 + cf31 and y' = x
 * * cf12 + y * cf22 + cf32. The routines that take a centre shift it to the origin, change all
 * three rows and shift back, so these steps cannot be reordered. Angles, ratios and inverses are
 * worked out in floating point and enter the matrix through ToFixed; sums of products then wrap in
 * 32 bits. No state is kept between calls: the matrix passed in is both input and result.
 */
#include "filter/frame/matrix.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "common/fixedpoint/fixedpoint.h"

namespace {

constexpr double kDegree = 0.017453292519943;

// A real number to 16.16, truncated towards zero as the integer conversion
// does; a value out of range (tan near 90 degrees, a nearly singular inverse)
// gives 0x80000000 as the processor's conversion does.
std::int32_t ToFixed(double v) {
  const double f = v * 65536.0;
  // The test is negated so that NaN, which fails every comparison, also gives INT32_MIN. The lower
  // limit is one below INT32_MIN because a value such as -2147483648.5 still truncates to a number
  // that fits.
  if (!(f > -2147483649.0 && f < 2147483648.0)) return INT32_MIN;
  return static_cast<std::int32_t>(f);
}

// Sums and differences of fixed-point numbers wrap, as the 32-bit registers did.
std::int32_t Add(std::int32_t a, std::int32_t b) {
  // Added as unsigned because signed overflow is undefined in C++, while unsigned sums wrap.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t Sub(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// Keeps the low 16 bits as a signed number: 32768 becomes -32768 and 65537 becomes 1.
std::int16_t Low16(std::int32_t v) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v) & 0xFFFFu));
}

// Right-multiplies by the rotation whose cosine and sine are c and s (16.16).
void RotateBy(MATRIX* m, std::int32_t c, std::int32_t s) {
  // Without the copy, cf12 would be computed from the cf11 just overwritten. The third row is
  // turned as well, so an earlier translation rotates with the rest.
  const MATRIX o = *m;
  m->cf11 = Sub(CCMULT(c, o.cf11), CCMULT(s, o.cf12));
  m->cf12 = Add(CCMULT(c, o.cf12), CCMULT(s, o.cf11));
  m->cf21 = Sub(CCMULT(c, o.cf21), CCMULT(s, o.cf22));
  m->cf22 = Add(CCMULT(c, o.cf22), CCMULT(s, o.cf21));
  m->cf31 = Sub(CCMULT(c, o.cf31), CCMULT(s, o.cf32));
  m->cf32 = Add(CCMULT(c, o.cf32), CCMULT(s, o.cf31));
}

}  // namespace

void TRANSLATEMATRIX(MATRIX* m, std::int16_t dx, std::int16_t dy) {
  // Wrapping adds, as the 32-bit fixed-point arithmetic does.
  m->cf31 = static_cast<std::int32_t>(static_cast<std::uint32_t>(m->cf31) +
                                      (static_cast<std::uint32_t>(static_cast<std::int32_t>(dx)) << 16));
  m->cf32 = static_cast<std::int32_t>(static_cast<std::uint32_t>(m->cf32) +
                                      (static_cast<std::uint32_t>(static_cast<std::int32_t>(dy)) << 16));
}

void FINEROTATEMATRIX(MATRIX* m, std::int16_t angle) {
  const double theta = angle * kDegree / 10.0;
  RotateBy(m, ToFixed(std::cos(theta)), ToFixed(std::sin(theta)));
}

void ROTATEMATRIX(MATRIX* m, std::int16_t angle, std::int16_t cx, std::int16_t cy) {
  TRANSLATEMATRIX(m, static_cast<std::int16_t>(-cx), static_cast<std::int16_t>(-cy));
  const double theta = angle * kDegree;
  // Rounding to float before ToFixed truncates hides the small shortfall of kDegree: the sine of
  // 30 degrees comes out just below 0.5, becomes exactly 0.5 as a float and gives 32768.
  // FINEROTATEMATRIX truncates the double and gives 32767 for its angle 300.
  const float c = static_cast<float>(std::cos(theta));
  const float s = static_cast<float>(std::sin(theta));
  RotateBy(m, ToFixed(c), ToFixed(s));
  TRANSLATEMATRIX(m, cx, cy);
}

void STRETCHMATRIX(MATRIX* m, float sx, float sy, std::int16_t cx, std::int16_t cy) {
  TRANSLATEMATRIX(m, static_cast<std::int16_t>(-cx), static_cast<std::int16_t>(-cy));
  // A factor of exactly 1 leaves its column untouched. With cx = 100 and sx = 2, x = 110 goes to
  // 10, then 20, then 120, while x = 100 stays where it is.
  if (sx != 1.0f) {
    const std::int32_t k = ToFixed(sx);
    m->cf11 = CCMULT(m->cf11, k);
    m->cf21 = CCMULT(m->cf21, k);
    m->cf31 = CCMULT(m->cf31, k);
  }
  if (sy != 1.0f) {
    const std::int32_t k = ToFixed(sy);
    m->cf12 = CCMULT(m->cf12, k);
    m->cf22 = CCMULT(m->cf22, k);
    m->cf32 = CCMULT(m->cf32, k);
  }
  TRANSLATEMATRIX(m, cx, cy);
}

void SKEWMATRIX(MATRIX* m, std::int16_t ax, std::int16_t ay, std::int16_t cx, std::int16_t cy) {
  TRANSLATEMATRIX(m, static_cast<std::int16_t>(-cx), static_cast<std::int16_t>(-cy));
  const float degX = static_cast<float>(ax) / 10.0f;
  const float degY = static_cast<float>(ay) / 10.0f;
  const std::int32_t tx = ToFixed(std::tan(degX * kDegree));
  const std::int32_t ty = ToFixed(std::tan(degY * kDegree));
  // Both shears are folded into one product. Putting x' = x - tx * y into y' = y + ty * x' gives
  // y' = (1 - tx * ty) * y + ty * x, and k is that factor of y.
  const std::int32_t k = Sub(0x10000, CCMULT(tx, ty));
  const MATRIX o = *m;
  m->cf11 = Sub(o.cf11, CCMULT(tx, o.cf12));
  m->cf12 = Add(CCMULT(k, o.cf12), CCMULT(ty, o.cf11));
  m->cf21 = Sub(o.cf21, CCMULT(tx, o.cf22));
  m->cf22 = Add(CCMULT(k, o.cf22), CCMULT(ty, o.cf21));
  m->cf31 = Sub(o.cf31, CCMULT(tx, o.cf32));
  m->cf32 = Add(CCMULT(k, o.cf32), CCMULT(ty, o.cf31));
  TRANSLATEMATRIX(m, cx, cy);
}

void TRANSFORMMATRIX(MATRIX* m, const MATRIX* n) {
  const MATRIX o = *m;
  const MATRIX b = *n;  // n may be m itself
  m->cf11 = Add(CCMULT(o.cf11, b.cf11), CCMULT(o.cf12, b.cf21));
  m->cf12 = Add(CCMULT(o.cf11, b.cf12), CCMULT(o.cf12, b.cf22));
  m->cf21 = Add(CCMULT(o.cf21, b.cf11), CCMULT(o.cf22, b.cf21));
  m->cf22 = Add(CCMULT(o.cf21, b.cf12), CCMULT(o.cf22, b.cf22));
  // The old translation passes through n's linear part before n's own is added: a shift of 10,
  // then a doubling with a shift of 5, gives 25.
  m->cf31 = Add(Add(CCMULT(o.cf31, b.cf11), CCMULT(o.cf32, b.cf21)), b.cf31);
  m->cf32 = Add(Add(CCMULT(o.cf31, b.cf12), CCMULT(o.cf32, b.cf22)), b.cf32);
}

std::int16_t INVERTMATRIX(MATRIX* m) {
  const double a = m->cf11 / 65536.0;
  const double b = m->cf21 / 65536.0;
  const double d = m->cf12 / 65536.0;
  const double e = m->cf22 / 65536.0;
  const double det = a * e - d * b;
  // Very small scales count as singular too: with cf11 = cf22 = 6 and no cross terms the
  // determinant is about 8.4e-9 and the answer is 0, while 7 gives about 1.1e-8 and is inverted.
  if (det > -1e-8 && det < 1e-8) {
    m->cf11 = m->cf12 = m->cf21 = m->cf22 = 0;
    return 0;
  }
  // As cf31 and cf32 are not inverted, a caller undoing a whole transform has to subtract them
  // from the point before applying this result.
  m->cf11 = ToFixed(e / det);
  m->cf12 = ToFixed(-d / det);
  m->cf21 = ToFixed(-b / det);
  m->cf22 = ToFixed(a / det);
  return 1;
}

void TRANSFORMPOINT(POINT* points, const MATRIX* m, std::int16_t count) {
  // The shift rounds down, so a translation of -0.5 moves points by -1, not 0.
  const std::int16_t tx = Low16(m->cf31 >> 16);
  const std::int16_t ty = Low16(m->cf32 >> 16);
  for (std::int16_t i = 0; i < count; ++i) {
    const std::int16_t x = points[i].x;
    const std::int16_t y = points[i].y;
    points[i].x = Low16(ICMULT(x, m->cf11) + ICMULT(y, m->cf21) + tx);
    points[i].y = Low16(ICMULT(x, m->cf12) + ICMULT(y, m->cf22) + ty);
  }
}

void GETBBOX(const POINT* points, std::int16_t count, RECT* r) {
  r->left = r->right = points[0].x;
  r->top = r->bottom = points[0].y;
  for (std::int16_t i = 1; i < count; ++i) {
    if (points[i].x < r->left) r->left = points[i].x;
    if (points[i].x > r->right) r->right = points[i].x;
    if (points[i].y > r->top) r->top = points[i].y;
    if (points[i].y < r->bottom) r->bottom = points[i].y;
  }
}

std::int32_t SQINT(std::int32_t n) {
  std::int32_t r = n / 2;
  if (r <= 0) return 0;
  // Newton steps from n / 2 settle within about 40 rounds for any 32-bit n;
  // the bound only keeps a caller from spinning on a pathological value.
  for (int round = 0; round < 64; ++round) {
    // For n = 100 the estimate runs 50, 26, 15, 11, 10. It stops once n / r and r differ by less
    // than 2, so the result can be one above the rounded-down root: 15 gives 4.
    const std::int32_t d = (n / r - r) / 2;
    if (d == 0) break;
    r += d;
  }
  return r;
}

double TVXATAN2(double y, double x) {
  if (y > -1e-8 && y < 1e-8 && x > -1e-8 && x < 1e-8) return 0.0;
  return std::atan2(y, x);
}
