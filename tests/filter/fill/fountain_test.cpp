// Linear and radial fountains: band geometry and colours by the rules, and
// for every shape and direction, bands that cover the object exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/filter/case_name.h"
#include "tests/filter/fill/fill_fixture.h"

namespace filltest {
namespace {

int MinY(const Band& b) {
  int v = 32767;
  for (POINT p : b.pts) v = std::min<int>(v, p.y);
  return v;
}
int MaxY(const Band& b) {
  int v = -32768;
  for (POINT p : b.pts) v = std::max<int>(v, p.y);
  return v;
}

Shape Square(int size = 1000) {
  Shape s;
  s.Poly({{0, 0}, {std::int16_t(size), 0}, {std::int16_t(size), std::int16_t(size)}, {0, std::int16_t(size)}});
  return s;
}

TEST(LinearFountain, FortyBandsOfTwentyFive) {
  Recorder::Reset();
  const Shape s = Square();
  const FillFountainS f = Fountain(900);
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take), 1);
  ASSERT_EQ(Recorder::bands.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    const Band& b = Recorder::bands[std::size_t(i)];
    EXPECT_EQ(MinY(b), i * 25) << i;
    EXPECT_EQ(MaxY(b), i == 39 ? 1000 : (i + 1) * 25) << i;
    EXPECT_EQ(b.colour, CLPINTERMEDIATECOLOR(0xFF, 0xFF0000, i, 39)) << i;
    EXPECT_EQ(b.types.front(), 0x0C);
    EXPECT_NE(b.types.back() & NT_fClosed, 0);
  }
  EXPECT_EQ(Recorder::bands.front().colour, 0x0000FFu);
  EXPECT_EQ(Recorder::bands.back().colour, 0xFF0000u);
  EXPECT_EQ(Coverage(s, Recorder::bands), "");
}

TEST(LinearFountain, PaddingTwentyWidensTheEnds) {
  Recorder::Reset();
  const Shape s = Square();
  const FillFountainS f = Fountain(900, 20);
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take), 1);
  ASSERT_EQ(Recorder::bands.size(), 40u);
  EXPECT_EQ(MinY(Recorder::bands[0]), 0);
  EXPECT_EQ(MaxY(Recorder::bands[0]), 215);
  EXPECT_EQ(MinY(Recorder::bands[39]), 785);
  EXPECT_EQ(Coverage(s, Recorder::bands), "");
}

TEST(LinearFountain, DirectionFollowsTheAngle) {
  struct Case {
    int angle;
    int firstMinX, firstMaxX;  // where the first band lies
  };
  const Case cases[] = {{0, 0, 25}, {1800, 975, 1000}};
  for (const Case& c : cases) {
    Recorder::Reset();
    const Shape s = Square();
    const FillFountainS f = Fountain(c.angle);
    ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take), 1);
    const Band& b = Recorder::bands.front();
    int lo = 32767, hi = -32768;
    for (POINT p : b.pts) {
      lo = std::min<int>(lo, p.x);
      hi = std::max<int>(hi, p.x);
    }
    EXPECT_NEAR(lo, c.firstMinX, 1) << c.angle;
    EXPECT_NEAR(hi, c.firstMaxX, 1) << c.angle;
  }
}

// Shapes that test the tracing.
Shape UShape() {
  Shape s;
  s.Poly({{0, 0}, {900, 0}, {900, 900}, {600, 900}, {600, 300}, {300, 300}, {300, 900}, {0, 900}});
  return s;
}
Shape Ring() {  // an O: outer circle and a counter the other way round
  Shape s;
  s.Circle(500, 500, 480);
  s.Circle(500, 500, 200, false);
  return s;
}
Shape Dots() {  // two subpaths, one small one inside a band
  Shape s;
  s.Poly({{0, 0}, {1000, 0}, {1000, 400}, {0, 400}});
  s.Poly({{100, 700}, {110, 700}, {110, 705}, {100, 705}});
  return s;
}
Shape Star() {  // vertices on the band lines and a self-touching vertex
  Shape s;
  s.Poly({{0, 0}, {500, 250}, {1000, 0}, {750, 500}, {1000, 1000}, {500, 750}, {0, 1000}, {250, 500}});
  return s;
}
Shape Skewed() {
  Shape s;
  s.Poly({{-3000, -1200}, {2500, -2000}, {3200, 2800}, {-100, 900}, {-2900, 3100}});
  return s;
}

struct ShapeCase {
  const char* name;
  Shape (*shape)();
  int angle, padding, steps;
};

const ShapeCase kShapeCases[] = {
    {"square 0", [] { return Square(); }, 0, 0, 40},
    {"square 450", [] { return Square(); }, 450, 0, 40},
    {"square 2700", [] { return Square(); }, 2700, 0, 40},
    {"square 1234", [] { return Square(); }, 1234, 10, 16},
    {"square padding 100", [] { return Square(); }, 900, 100, 40},
    {"square padding 50", [] { return Square(); }, 300, 50, 40},
    {"u shape 900", UShape, 900, 0, 40},
    {"u shape 0", UShape, 0, 0, 40},
    {"u shape 300", UShape, 300, 0, 40},
    {"ring 900", Ring, 900, 0, 40},
    {"ring 450", Ring, 450, 0, 25},
    {"dots", Dots, 900, 0, 40},
    {"star 900", Star, 900, 0, 40},
    {"star 0", Star, 0, 0, 8},
    {"skewed 3000", Skewed, 3000, 5, 40},
    {"two steps become three", [] { return Square(); }, 900, 0, 2},
};

class LinearShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LinearShapes, BandsCoverTheObjectExactly) {
  const ShapeCase& c = GetParam();
  Recorder::Reset(c.steps);
  const Shape s = c.shape();
  const FillFountainS f = Fountain(c.angle, c.padding);
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take), 1);
  EXPECT_EQ(int(Recorder::bands.size()), std::max(c.steps, 3));
  EXPECT_EQ(Coverage(s, Recorder::bands, s.pts[0].x < -1000 ? 97 : 19), "");
}

INSTANTIATE_TEST_SUITE_P(Fill, LinearShapes, ::testing::ValuesIn(kShapeCases), filtertest::CaseName());

class RadialShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RadialShapes, RingsCoverTheObjectExactly) {
  const ShapeCase& c = GetParam();
  Recorder::Reset(c.steps);
  const Shape s = c.shape();
  // The angle column gives the centre offset here.
  const FillFountainS f = Fountain(0, c.padding, POINT{std::int16_t(c.angle / 100), std::int16_t(-c.angle / 200)});
  ASSERT_EQ(CLPRADIALFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take), 1);
  EXPECT_EQ(int(Recorder::bands.size()), std::max(c.steps, 2));
  EXPECT_EQ(Coverage(s, Recorder::bands, s.pts[0].x < -1000 ? 97 : 19), "");
}

INSTANTIATE_TEST_SUITE_P(Fill, RadialShapes, ::testing::ValuesIn(kShapeCases), filtertest::CaseName());

}  // namespace
}  // namespace filltest
