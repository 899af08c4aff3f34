/*
 * Checks the matrix routines, whose entries are 16.16 fixed point (0x10000 is 1.0), on points in
 * whole units. Most tests start from the identity, apply one operation, and then read the entries
 * or send a point through Map. The expected values follow x' = cf11*x + cf21*y + cf31 and y' =
 * cf12*x + cf22*y + cf32. The unary plus passes the assertion a plain value instead of a reference
 * to a record's field.
 */
#include "filter/frame/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "filter/frame/frame.h"

namespace {

// The cast drops what lies below 1/65536; the values used here, such as 0.25 = 0x4000, are exact.
constexpr std::int32_t F(double v) { return static_cast<std::int32_t>(v * 65536.0); }

MATRIX Identity() { return MIDENTITYMATRIX; }

POINT Map(const MATRIX& m, std::int16_t x, std::int16_t y) {
  POINT p{x, y};
  TRANSFORMPOINT(&p, &m, 1);
  return p;
}

TEST(Matrix, FineRotateByNinetyDegrees) {
  MATRIX m = Identity();
  // The angle is in tenths of a degree here, while ROTATEMATRIX below takes whole degrees.
  FINEROTATEMATRIX(&m, 900);
  EXPECT_EQ(+m.cf11, 0);  // cos 90 degrees truncates to 0
  EXPECT_EQ(+m.cf12, 0x10000);
  EXPECT_EQ(+m.cf21, -0x10000);
  EXPECT_EQ(+m.cf22, 0);
  const POINT p = Map(m, 10, 0);
  EXPECT_EQ(+p.x, 0);
  EXPECT_EQ(+p.y, 10);
}

TEST(Matrix, RotateAboutACentreKeepsTheCentre) {
  struct Case {
    std::int16_t angle, cx, cy, x, y, wantX, wantY;
  };
  const Case cases[] = {
      {90, 100, 100, 100, 100, 100, 100},  // the centre stays
      {90, 100, 100, 110, 100, 100, 110},  // counter-clockwise, y upwards
      {180, 0, 0, 10, 20, -10, -20},
      {0, 50, 50, 7, 9, 7, 9},
  };
  for (const auto& c : cases) {
    MATRIX m = Identity();
    // In the second case (110, 100) lies (10, 0) from the centre, which turns into (0, 10) and
    // gives (100, 110).
    ROTATEMATRIX(&m, c.angle, c.cx, c.cy);
    const POINT p = Map(m, c.x, c.y);
    // The sine and cosine are truncated to 16.16, so a point may land one
    // unit short of the exact place.
    EXPECT_NEAR(+p.x, c.wantX, 1) << c.angle;
    EXPECT_NEAR(+p.y, c.wantY, 1) << c.angle;
  }
}

TEST(Matrix, TranslationFractionIsIgnoredByPointMapping) {
  MATRIX m = Identity();
  m.cf31 = 0x8000;   // 0.5
  m.cf32 = 0x18000;  // 1.5
  const POINT p = Map(m, 10, 10);
  EXPECT_EQ(+p.x, 10);
  EXPECT_EQ(+p.y, 11);
  // Taking the high half rounds down, not towards zero: -0.5 moves x from 10 to 9, where a
  // division by 65536 would leave it at 10.
  m.cf31 = -0x8000;  // -0.5: its high 16 bits are -1
  EXPECT_EQ(+Map(m, 10, 10).x, 9);
}

TEST(Matrix, StretchAboutACentre) {
  MATRIX m = Identity();
  STRETCHMATRIX(&m, 2.0f, 0.5f, 10, 20);
  EXPECT_EQ(+m.cf11, 0x20000);
  EXPECT_EQ(+m.cf22, 0x8000);
  const POINT centre = Map(m, 10, 20);
  EXPECT_EQ(+centre.x, 10);
  EXPECT_EQ(+centre.y, 20);
  // Distances from the centre are scaled: 10 + 2 * (15 - 10) = 20 and 20 + 0.5 * (40 - 20) = 30.
  const POINT p = Map(m, 15, 40);
  EXPECT_EQ(+p.x, 20);
  EXPECT_EQ(+p.y, 30);
  // A factor of exactly 1 leaves the entries alone.
  MATRIX n = Identity();
  n.cf21 = 3;
  STRETCHMATRIX(&n, 1.0f, 1.0f, 0, 0);
  EXPECT_EQ(+n.cf21, 3);
}

TEST(Matrix, SkewIsHorizontalThenVerticalShear) {
  MATRIX m = Identity();
  SKEWMATRIX(&m, 450, 0, 0, 0);  // tan 45 = 1: x' = x - y
  // A tangent just under 1 would be cut to 0xFFFF, which can shift the result by a unit, hence the
  // tolerance.
  EXPECT_NEAR(+Map(m, 0, 100).x, -100, 1);
  EXPECT_EQ(+Map(m, 0, 100).y, 100);
  MATRIX v = Identity();
  SKEWMATRIX(&v, 0, 450, 0, 0);  // y' = y + x
  EXPECT_EQ(+Map(v, 100, 0).x, 100);
  EXPECT_NEAR(+Map(v, 100, 0).y, 100, 1);
  MATRIX c = Identity();
  SKEWMATRIX(&c, 450, 0, 50, 50);  // about (50, 50) the centre stays
  const POINT p = Map(c, 50, 50);
  EXPECT_NEAR(+p.x, 50, 1);
  EXPECT_NEAR(+p.y, 50, 1);
}

TEST(Matrix, CompositionAppliesTheFirstThenTheSecond) {
  MATRIX m = Identity();
  TRANSLATEMATRIX(&m, 10, 0);
  MATRIX r = Identity();
  FINEROTATEMATRIX(&r, 900);
  // The result replaces the first argument. The origin goes to (10, 0) and then turns to (0, 10);
  // in the other order below it stays put under the rotation and ends at (10, 0).
  TRANSFORMMATRIX(&m, &r);  // translate, then rotate
  const POINT p = Map(m, 0, 0);
  EXPECT_EQ(+p.x, 0);
  EXPECT_EQ(+p.y, 10);
  MATRIX n = r;
  MATRIX t = Identity();
  TRANSLATEMATRIX(&t, 10, 0);
  TRANSFORMMATRIX(&n, &t);  // rotate, then translate
  const POINT q = Map(n, 0, 0);
  EXPECT_EQ(+q.x, 10);
  EXPECT_EQ(+q.y, 0);
  MATRIX s = Identity();
  s.cf11 = F(2.0);
  // Both arguments are the same matrix, so the product must not read entries it has already
  // overwritten.
  TRANSFORMMATRIX(&s, &s);  // composing with itself
  EXPECT_EQ(+s.cf11, F(4.0));
}

TEST(Matrix, InvertLinearPart) {
  struct Case {
    MATRIX m;
    std::int16_t answer;
    MATRIX want;
  };
  // The first case inverts 2 and 4 to 0.5 and 0.25 but keeps the translation (5, 6), where a full
  // inverse would need (-2.5, -1.5). The singular case has determinant 1*4 - 2*2 = 0: it answers 0
  // and clears the linear part.
  const Case cases[] = {
      {{F(2.0), 0, F(5.0), 0, F(4.0), F(6.0)}, 1, {F(0.5), 0, F(5.0), 0, F(0.25), F(6.0)}},
      {{0, -0x10000, 0, 0x10000, 0, 0}, 1, {0, 0x10000, 0, -0x10000, 0, 0}},  // rotation
      {{F(1.0), F(2.0), 7, F(2.0), F(4.0), 8}, 0, {0, 0, 7, 0, 0, 8}},        // singular
  };
  for (const auto& c : cases) {
    MATRIX m = c.m;
    EXPECT_EQ(INVERTMATRIX(&m), c.answer);
    EXPECT_EQ(+m.cf11, +c.want.cf11);
    EXPECT_EQ(+m.cf21, +c.want.cf21);
    EXPECT_EQ(+m.cf12, +c.want.cf12);
    EXPECT_EQ(+m.cf22, +c.want.cf22);
    EXPECT_EQ(+m.cf31, +c.want.cf31);  // the translation is left as it is
    EXPECT_EQ(+m.cf32, +c.want.cf32);
  }
}

TEST(Matrix, BoundingBoxHasTheLargestYOnTop) {
  const POINT one[] = {{5, -7}};
  RECT r{};
  GETBBOX(one, 1, &r);
  EXPECT_EQ(+r.left, 5);
  EXPECT_EQ(+r.right, 5);
  EXPECT_EQ(+r.top, -7);
  EXPECT_EQ(+r.bottom, -7);
  const POINT pts[] = {{0, 0}, {10, -5}, {-3, 8}, {4, 2}};
  // r still holds the box of the first call, so this also shows that the old box is replaced:
  // extending it would leave bottom at -7.
  GETBBOX(pts, 4, &r);
  EXPECT_EQ(+r.left, -3);
  EXPECT_EQ(+r.right, 10);
  EXPECT_EQ(+r.top, 8);
  EXPECT_EQ(+r.bottom, -5);
}

TEST(Matrix, IntegerSquareRoot) {
  // Roots from 2 upwards round to the nearest whole number: 2 gives 1 (1.41) and 3 gives 2 (1.73).
  // Inputs of 1 or less give 0. The largest input gives 46341, whose square no longer fits in 32
  // signed bits.
  const std::int32_t cases[][2] = {{10, 3},
                                   {16, 4},
                                   {1, 0},
                                   {0, 0},
                                   {-9, 0},
                                   {2, 1},
                                   {3, 2},
                                   {15, 4},
                                   {99, 10},
                                   {1000000, 1000},
                                   {2147395600, 46340},
                                   {2147483647, 46341}};
  for (const auto& c : cases) EXPECT_EQ(SQINT(c[0]), c[1]) << c[0];
}

TEST(Matrix, GuardedArctangent) {
  EXPECT_EQ(TVXATAN2(0.0, 0.0), 0.0);
  // Both arguments are tiny, so the answer is 0 where plain atan2 would give three quarters of pi.
  // One zero argument is not enough for that, as the next two lines show.
  EXPECT_EQ(TVXATAN2(5e-9, -5e-9), 0.0);
  EXPECT_DOUBLE_EQ(TVXATAN2(1.0, 0.0), M_PI / 2);
  EXPECT_DOUBLE_EQ(TVXATAN2(0.0, -1.0), M_PI);
  EXPECT_DOUBLE_EQ(TVXATAN2(2e-8, 0.0), M_PI / 2);  // just outside the dead zone
}

}  // namespace
