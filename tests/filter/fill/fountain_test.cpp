// Linear and radial fountains: band geometry and colours by the rules, and
// for every shape and direction, bands that cover the object exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/filter/case_name.h"
#include "tests/filter/fill/fill_fixture.h"

namespace filltest {
namespace {

// Runs the linear and radial fountain fills on made-up shapes and checks the bands that a
// recording callback collects. A test resets the Recorder, builds a Shape and its FillFountainS,
// calls the fill with Recorder::Take and then reads Recorder::bands, which is static and would
// otherwise carry over from the test before. Plain tests compare band edges and colours with
// worked numbers. Two parameterized suites share one table of shapes and leave the judging to
// Coverage, whose empty answer means that the bands fit the object.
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

// The corners are narrowed to 16 bits, so size must not exceed 32767. With one corner at (0, 0),
// band edges are plain multiples of the band height.
Shape Square(int size = 1000) {
  Shape s;
  s.Poly(
      {{0, 0}, {std::int16_t(size), 0}, {std::int16_t(size), std::int16_t(size)}, {0, std::int16_t(size)}});
  return s;
}

TEST(LinearFountain, FortyBandsOfTwentyFive) {
  Recorder::Reset();
  const Shape s = Square();
  const FillFountainS f = Fountain(900);
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  // 1000 units over 40 steps make 25 a band: band 3 runs from 75 to 100.
  ASSERT_EQ(Recorder::bands.size(), 40u);
  for (int i = 0; i < 40; ++i) {
    const Band& b = Recorder::bands[std::size_t(i)];
    EXPECT_EQ(MinY(b), i * 25) << i;
    EXPECT_EQ(MaxY(b), i == 39 ? 1000 : (i + 1) * 25) << i;
    // The divisor is 39, not 40: 40 bands have 39 colour steps between them, so index 0 gives
    // exactly the start colour and index 39 exactly the end colour.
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
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  ASSERT_EQ(Recorder::bands.size(), 40u);
  EXPECT_EQ(MinY(Recorder::bands[0]), 0);
  // Padding takes 20 percent, 200 units, at both ends. The 600 left make 40 bands of 15, and an
  // end band adds its padding: 200 + 15 = 215, and from the other side 1000 - 215 = 785.
  EXPECT_EQ(MaxY(Recorder::bands[0]), 215);
  EXPECT_EQ(MinY(Recorder::bands[39]), 785);
  EXPECT_EQ(Coverage(s, Recorder::bands), "");
}

TEST(LinearFountain, DirectionFollowsTheAngle) {
  struct Case {
    int angle;
    int firstMinX, firstMaxX;  // where the first band lies
  };
  // Angles are tenths of a degree. 1800 turns the fill round, so the first 25 units lie at the
  // right edge, 975 to 1000.
  const Case cases[] = {{0, 0, 25}, {1800, 975, 1000}};
  for (const Case& c : cases) {
    Recorder::Reset();
    const Shape s = Square();
    const FillFountainS f = Fountain(c.angle);
    ASSERT_EQ(
        CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take), 1);
    const Band& b = Recorder::bands.front();
    // Started at the opposite ends of the 16-bit range, so that a band without points fails both
    // checks below.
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
  // Above y = 300 the opening from x = 300 to 600 splits a horizontal band into two pieces, which
  // must not be joined across it.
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
  // At angle 900 the height of 705 makes 40 bands of 17.625. The small rectangle lies wholly in
  // the last one, above 687.375, so no band line crosses it. Bands in the gap between 400 and 700
  // hold nothing but still count.
  s.Poly({{0, 0}, {1000, 0}, {1000, 400}, {0, 400}});
  s.Poly({{100, 700}, {110, 700}, {110, 705}, {100, 705}});
  return s;
}
Shape Star() {  // vertices on the band lines and a self-touching vertex
  Shape s;
  // At 40 steps the band height is 25, so band lines run through the vertices at 250, 500 and 750.
  // With 8 steps of 125 they do so again.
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

// Both suites run the whole table, so a new row has to work as an angle and as a centre offset.
// The row with 2 steps gives three bands in the linear suite but two in the radial one.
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
    // Circles one unit apart, and bands of four units.
    {"small square", [] { return Square(100); }, 0, 0, 40},
    {"small square 300", [] { return Square(100); }, 300, 0, 25},
};

class LinearShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(LinearShapes, BandsCoverTheObjectExactly) {
  const ShapeCase& c = GetParam();
  // The step count reaches the fill through the Recorder, not through FillFountainS, so it has to
  // be set before the call.
  Recorder::Reset(c.steps);
  const Shape s = c.shape();
  const FillFountainS f = Fountain(c.angle, c.padding);
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  // A linear fill makes at least three bands: 2 steps become 3, 8 stay 8.
  EXPECT_EQ(int(Recorder::bands.size()), std::max(c.steps, 3));
  EXPECT_EQ(Coverage(s, Recorder::bands, 0), "");
}

INSTANTIATE_TEST_SUITE_P(Fill, LinearShapes, ::testing::ValuesIn(kShapeCases), filtertest::CaseName());

class RadialShapes : public ::testing::TestWithParam<ShapeCase> {};

// The offset comes from integer division, which cuts toward zero: 2700 gives (27, -13) and 450
// gives (4, -2). Rows with angle 0 keep the centre in the middle.
TEST_P(RadialShapes, RingsCoverTheObjectExactly) {
  const ShapeCase& c = GetParam();
  Recorder::Reset(c.steps);
  const Shape s = c.shape();
  // The angle column gives the centre offset here.
  const FillFountainS f =
      Fountain(0, c.padding, POINT{std::int16_t(c.angle / 100), std::int16_t(-c.angle / 200)});
  ASSERT_EQ(CLPRADIALFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  EXPECT_EQ(int(Recorder::bands.size()), std::max(c.steps, 2));
  EXPECT_EQ(Coverage(s, Recorder::bands, 0), "");
}

INSTANTIATE_TEST_SUITE_P(Fill, RadialShapes, ::testing::ValuesIn(kShapeCases), filtertest::CaseName());

}  // namespace
}  // namespace filltest

namespace filltest {
namespace {

TEST(LinearFountain, TheCoverageCheckSeesAMissingBand) {
  Recorder::Reset();
  const Shape s = Square();
  const FillFountainS f = Fountain(450);
  ASSERT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  std::vector<Band> bands = Recorder::bands;
  bands.erase(bands.begin() + 20);
  EXPECT_NE(Coverage(s, bands, 0), "");
  // Starts again from the full list: an area covered twice has to be reported just like one left
  // out.
  bands = Recorder::bands;
  bands.push_back(bands[5]);
  EXPECT_NE(Coverage(s, bands, 0), "");
}

TEST(RadialFountain, CentreAtTheBoxEdge) {
  // Offset (50, 0) on the square of 100: centre (100, 50), R = 112 and the
  // first circle 112 * 39 / 40 = 109; the outer ring is the two far corners.
  Recorder::Reset();
  const Shape s = Square(100);
  const FillFountainS f = Fountain(0, 0, POINT{50, 0});
  ASSERT_EQ(CLPRADIALFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  const Band& outer = Recorder::bands.front();
  ASSERT_FALSE(outer.pts.empty());
  for (std::size_t k = 0; k < outer.pts.size(); ++k) {
    // Control points do not lie on the outline, so their distance says nothing about the ring.
    if (NodeSeg(outer.types[k]) == SEG_CONTROL) continue;
    // 108.5 is the circle of 109 less half a unit for rounding.
    EXPECT_GE(std::hypot(outer.pts[k].x - 100, outer.pts[k].y - 50), 108.5) << k;
  }
  EXPECT_EQ(Coverage(s, Recorder::bands, 0), "");
}

TEST(RadialFountain, AllPaddingIsTheOuterColour) {
  Recorder::Reset();
  const Shape s = Square();
  const FillFountainS f = Fountain(0, 100);
  ASSERT_EQ(CLPRADIALFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            1);
  ASSERT_EQ(Recorder::bands.size(), 40u);
  EXPECT_EQ(Recorder::bands[0].pts.size(), 5u);  // the square itself
  for (std::size_t i = 1; i < 40; ++i) EXPECT_TRUE(Recorder::bands[i].pts.empty()) << i;
}

TEST(Fountains, DegenerateObjects) {
  struct Case {
    const char* name;
    std::vector<POINT> pts;
    std::vector<std::uint8_t> types;
    std::int16_t answer;
  };
  const Case cases[] = {
      {"flat", {{0, 0}, {100, 0}, {0, 0}}, {0x00, 0x40, 0x48}, 1},
      {"one point", {{5, 5}}, {0x08}, 1},
      {"open", {{0, 0}, {100, 0}, {100, 100}}, {0x00, 0x40, 0x40}, 1},
      {"none", {}, {}, 0},
  };
  for (const Case& c : cases) {
    for (int radial = 0; radial < 2; ++radial) {
      Recorder::Reset();
      const FillFountainS f = Fountain(450);
      const std::int16_t n = std::int16_t(c.pts.size());
      const std::int16_t answer =
          radial
              ? CLPRADIALFOUNTAINFILL(nullptr, c.pts.data(), c.types.data(), n, nullptr, &f, Recorder::Take)
              : CLPLINEARFOUNTAINFILL(nullptr, c.pts.data(), c.types.data(), n, nullptr, &f, Recorder::Take);
      // The check below also demands y = 0. The single point (5, 5) fails that, so for it the
      // bands must hold no points whatever, while the other objects may leave pieces along the x
      // axis.
      EXPECT_EQ(answer, c.answer) << c.name << radial;
      // Nothing, or pieces without area along the object itself.
      for (const Band& b : Recorder::bands)
        for (POINT p : b.pts) EXPECT_TRUE(p.y == 0 && p.x >= 0 && p.x <= 100) << c.name << radial;
    }
  }
}

TEST(Fountains, TooManyPointsAndARefusedBand) {
  Recorder::Reset();
  // 16384 still fits the 16-bit count, so the refusal comes from the fill's own limit on points
  // and not from an overflow.
  std::vector<POINT> pts(16384, POINT{0, 0});
  std::vector<std::uint8_t> types(16384, 0x40);
  const FillFountainS f = Fountain(900);
  EXPECT_EQ(CLPLINEARFOUNTAINFILL(nullptr, pts.data(), types.data(), 16384, nullptr, &f, Recorder::Take), 0);
  EXPECT_TRUE(Recorder::bands.empty());
  // A callback that refuses a band stops the fill there.
  Recorder::Reset();
  Recorder::refuseAt = 3;
  const Shape s = Square();
  EXPECT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            0);
  // refuseAt counts from 0: bands 0, 1 and 2 are kept, and the refused fourth is not recorded.
  EXPECT_EQ(Recorder::bands.size(), 3u);
  Recorder::Reset();
  Recorder::refuseAt = 0;
  EXPECT_EQ(CLPRADIALFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            0);
}

TEST(Fountains, FullOutputFailsTheFill) {
  // A saw-tooth bottom edge of 4200 points, all of it in the lowest band.
  Shape s;
  for (int i = 0; i <= 4200; ++i) {
    s.pts.push_back({std::int16_t(i), std::int16_t(i % 2)});
    s.types.push_back(i == 0 ? 0x00 : 0x40);
  }
  s.pts.push_back({4200, 1000});
  s.types.push_back(0x40);
  s.pts.push_back({0, 1000});
  s.types.push_back(0x40);
  s.pts.push_back({0, 0});
  s.types.push_back(0x48);
  Recorder::Reset();
  const FillFountainS f = Fountain(900);
  // A band is 25 high, so the 4201 saw-tooth points with y 0 or 1 fall into the first one. That
  // band fails before it reaches the callback, and the fill ends without a single band. The 4204
  // points are far below the 16384 refused above.
  EXPECT_EQ(CLPLINEARFOUNTAINFILL(nullptr, s.pts.data(), s.types.data(), s.n(), nullptr, &f, Recorder::Take),
            0);
  EXPECT_TRUE(Recorder::bands.empty());
}

}  // namespace
}  // namespace filltest
