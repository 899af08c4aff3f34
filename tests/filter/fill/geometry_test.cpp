// Segment intersection, circle arcs and point in fill, with the worked
// examples of their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "filter/fill/fill.h"
#include "tests/filter/case_name.h"

namespace {

// Checks the geometry helpers under the fills with small numbers that can be followed by hand:
// segment intersection, arcs turned into Bezier pieces, the point-in-fill test, curve splitting
// and colour steps. The helpers answer through output pointers, so the tests fill these with
// marker values first and can tell a result that was written from one left alone.
constexpr double kPi = 3.14159265358979323846;

// The first segment runs from a to b, the second from c to d; t and u are the positions along
// them, from 0 to 1. In "cross off centre" the lines meet at (2, 0): t = 2/10 = 0.2, and u = 1/4
// on the way from y = -1 to 3.
struct XCase {
  const char* name;
  POINT a, b, c, d;
  std::int16_t answer;
  double t, u;  // NAN: not written
};

// Overlapping collinear segments do not yield a common point: t = 1 is (10, 0) but u = 0 is (5,
// 0). Collinear ones apart answer 0 and still write -1 to both.
const XCase kXCases[] = {
    {"cross in the middle", {0, 0}, {10, 0}, {5, -5}, {5, 5}, 1, 0.5, 0.5},
    {"cross off centre", {0, 0}, {10, 0}, {2, -1}, {2, 3}, 1, 0.2, 0.25},
    {"end of the first", {0, 0}, {10, 0}, {10, -5}, {10, 5}, 1, 1.0, 0.5},
    {"parallel", {0, 0}, {10, 0}, {0, 5}, {10, 5}, 0, NAN, NAN},
    {"beyond the first", {0, 0}, {10, 0}, {20, -5}, {20, 5}, 0, NAN, NAN},
    {"collinear overlapping", {0, 0}, {10, 0}, {5, 0}, {20, 0}, 1, 1.0, 0.0},
    {"collinear apart", {0, 0}, {10, 0}, {20, 0}, {30, 0}, 0, -1.0, -1.0},
    {"start of the second", {0, 0}, {10, 10}, {5, 5}, {5, 20}, 1, 0.5, 0.0},
};

class Intersection : public ::testing::TestWithParam<XCase> {};

TEST_P(Intersection, AnswerAndParameters) {
  const XCase& c = GetParam();
  double t = NAN, u = NAN;
  EXPECT_EQ(EXTLINEINTERSECTION(c.a.x, c.a.y, c.b.x, c.b.y, c.c.x, c.c.y, c.d.x, c.d.y, &t, &u), c.answer);
  // NAN compares unequal even to itself, so the rows without parameters need a branch of their
  // own.
  if (std::isnan(c.t)) {
    EXPECT_TRUE(std::isnan(t) || c.answer == 0);
  } else {
    EXPECT_EQ(t, c.t);  // exact: the ends are never divided out
    EXPECT_EQ(u, c.u);
  }
}

INSTANTIATE_TEST_SUITE_P(Fill, Intersection, ::testing::ValuesIn(kXCases), filtertest::CaseName());

TEST(Intersection, OutOfRangeLeavesTheOtherParameterAlone) {
  // t is in range and stored, u is out of range: answer 0, u untouched.
  double t = -7, u = -7;
  // The lines meet at (5, 0), so t = 0.5, but the second segment starts at y = 1 and u would be
  // -1/9.
  EXPECT_EQ(EXTLINEINTERSECTION(0, 0, 10, 0, 5, 1, 5, 10, &t, &u), 0);
  EXPECT_EQ(u, -7);
}

struct ArcResult {
  std::int16_t answer;
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
};

// The count goes in as start and comes back as the new end, so the result holds just the points
// added by this call, also after a failure. The centre is (0, 0).
ArcResult Arc(double from, double to, int cw, int r = 100, std::int16_t start = 0) {
  std::vector<POINT> pts(4096);
  std::vector<std::uint8_t> types(4096);
  std::int16_t count = start;
  ArcResult res;
  res.answer = CLPCIRCLEARCTOBEZIERS(from, to, std::int16_t(cw), 0, 0, std::int16_t(r), pts.data(),
                                     types.data(), &count);
  res.pts.assign(pts.begin() + start, pts.begin() + count);
  res.types.assign(types.begin() + start, types.begin() + count);
  return res;
}

bool Eq(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

TEST(CircleArcs, QuarterHalfAndFull) {
  ArcResult q = Arc(0, kPi / 2, 0);
  ASSERT_EQ(q.answer, 1);
  // The starting point (100, 0) is not written; the caller must already have it. A quarter is two
  // control points and an end point.
  ASSERT_EQ(q.pts.size(), 3u);
  EXPECT_TRUE(Eq(q.pts[0], {100, 55}) && Eq(q.pts[1], {55, 100}) && Eq(q.pts[2], {0, 100}));
  EXPECT_EQ(q.types, (std::vector<std::uint8_t>{0xC0, 0xC0, 0x94}));

  ArcResult back = Arc(kPi / 2, 0, 1);
  ASSERT_EQ(back.pts.size(), 3u);
  EXPECT_TRUE(Eq(back.pts[0], {55, 100}) && Eq(back.pts[1], {100, 55}) && Eq(back.pts[2], {100, 0}));

  ArcResult half = Arc(0, kPi, 0);
  ASSERT_EQ(half.pts.size(), 6u);  // two quarter pieces
  EXPECT_TRUE(Eq(half.pts[2], {0, 100}) && Eq(half.pts[5], {-100, 0}));

  ArcResult full = Arc(0, 2 * kPi, 0);
  ASSERT_EQ(full.pts.size(), 12u);
  EXPECT_TRUE(Eq(full.pts[11], {100, 0}));
  EXPECT_TRUE(Eq(full.pts[5], {-100, 0}));
  for (int i = 2; i < 12; i += 3) EXPECT_EQ(full.types[std::size_t(i)], 0x94);
}

TEST(CircleArcs, UnderOneDegreeIsStraight) {
  ArcResult tiny = Arc(0, 0.0174, 0);
  ASSERT_EQ(tiny.pts.size(), 1u);
  EXPECT_EQ(tiny.types[0], 0x44);
  // 100 * sin(0.0174) = 1.74, rounded to 2. One degree is 0.01745, so 0.0174 is just below it.
  EXPECT_TRUE(Eq(tiny.pts[0], {100, 2}));
  ArcResult degree = Arc(0, kPi / 180, 0);
  EXPECT_EQ(degree.pts.size(), 3u);
}

TEST(CircleArcs, OutputLimit) {
  // A quarter from 4092 would end at 4095 and is refused, yet a straight piece may end at 4095.
  // From 4089 one quarter fits, and the next again starts at 4092.
  ArcResult full = Arc(0, kPi / 2, 0, 100, 4092);
  EXPECT_EQ(full.answer, 0);
  EXPECT_TRUE(full.pts.empty());
  EXPECT_EQ(Arc(0, 0.01, 0, 100, 4094).answer, 1);
  EXPECT_EQ(Arc(0, 0.01, 0, 100, 4095).answer, 0);
  // Earlier pieces stay: room for one quarter of four.
  ArcResult part = Arc(0, 2 * kPi, 0, 100, 4089);
  EXPECT_EQ(part.answer, 0);
  EXPECT_EQ(part.pts.size(), 3u);
}

// Answer 0 means the point lies on the outline; inside then keeps its marker -1. With answer 1 it
// is 1 or 0.
struct FillCase {
  const char* name;
  POINT p;
  std::int16_t answer, inside;
};

const std::vector<POINT> kSquare = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
const std::vector<POINT> kDiamond = {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}};
const std::vector<std::uint8_t> kClosed5 = {0x00, 0x40, 0x40, 0x40, 0x48};

TEST(PointInFill, SquareAndDiamond) {
  const FillCase square[] = {
      {"inside", {5, 5}, 1, 1},       {"right", {15, 5}, 1, 0},  {"left", {-5, 5}, 1, 0},
      {"on an edge", {10, 5}, 0, -1}, {"corner", {0, 0}, 0, -1}, {"bottom", {5, 0}, 0, -1},
  };
  for (const auto& c : square) {
    std::int16_t in = -1;
    EXPECT_EQ(CLPISPOINTINFILL(kSquare.data(), kClosed5.data(), 5, &c.p, &in), c.answer) << c.name;
    EXPECT_EQ(in, c.inside) << c.name;
  }
  // A line to the right from (2, 5) passes the vertex (10, 5), from (-1, 5) also (0, 5). Two edges
  // share a vertex, and it must count as one crossing.
  const FillCase diamond[] = {
      {"through one vertex", {2, 5}, 1, 1},
      {"through two vertices", {-1, 5}, 1, 0},
      {"on a vertex", {0, 5}, 0, -1},
  };
  for (const auto& c : diamond) {
    std::int16_t in = -1;
    EXPECT_EQ(CLPISPOINTINFILL(kDiamond.data(), kClosed5.data(), 5, &c.p, &in), c.answer) << c.name;
    EXPECT_EQ(in, c.inside) << c.name;
  }
}

TEST(PointInFill, OpenOrUnendedSubpathsAreIgnored) {
  const std::vector<std::uint8_t> open = {0x00, 0x40, 0x40, 0x40, 0x40};
  const std::vector<POINT> unended = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 1}};
  // Both points would answer differently on a closed square: inside, and on an edge.
  for (POINT p : {POINT{5, 5}, POINT{10, 5}}) {
    std::int16_t in = -1;
    EXPECT_EQ(CLPISPOINTINFILL(kSquare.data(), open.data(), 5, &p, &in), 1);
    EXPECT_EQ(in, 0);
    in = -1;
    EXPECT_EQ(CLPISPOINTINFILL(unended.data(), kClosed5.data(), 5, &p, &in), 1);
    EXPECT_EQ(in, 0);
  }
}

TEST(PointInFill, CurvesAndHoles) {
  // A circle of four quarters (r 100) with a square hole.
  const std::vector<POINT> pts = {{100, 0},  {100, 55},   {55, 100},   {0, 100},  {-55, 100}, {-100, 55},
                                  {-100, 0}, {-100, -55}, {-55, -100}, {0, -100}, {55, -100}, {100, -55},
                                  {100, 0},  {-10, -10},  {10, -10},   {10, 10},  {-10, 10},  {-10, -10}};
  const std::vector<std::uint8_t> nts = {0x00, 0xC0, 0xC0, 0x80, 0xC0, 0xC0, 0x80, 0xC0, 0xC0,
                                         0x80, 0xC0, 0xC0, 0x88, 0x00, 0x40, 0x40, 0x40, 0x48};
  // Circle and hole run the same way round, so the hole is empty by even and odd crossings, not by
  // direction. (69, 69) is 97.6 from the centre: inside the arc, though outside the chord between
  // its ends.
  const FillCase cases[] = {
      {"ring", {50, 0}, 1, 1},          {"hole", {0, 0}, 1, 0},          {"outside", {95, 95}, 1, 0},
      {"near the arc", {69, 69}, 1, 1}, {"on the arc", {100, 0}, 0, -1},
  };
  for (const auto& c : cases) {
    std::int16_t in = -1;
    EXPECT_EQ(CLPISPOINTINFILL(pts.data(), nts.data(), std::int16_t(pts.size()), &c.p, &in), c.answer)
        << c.name;
    EXPECT_EQ(in, c.inside) << c.name;
  }
}

TEST(Split, LineAndCubic) {
  POINT m{};
  CLPSPLITLINEIN2({0, 0}, {10, -5}, 0.5, &m);
  EXPECT_TRUE(Eq(m, {5, -3}));  // -2.5 rounds away from zero
  const POINT c[4] = {{0, 0}, {0, 80}, {80, 80}, {80, 0}};
  // The halves leave out their start point, so three points do; the middle piece of a split in
  // three has all four.
  POINT a[3], b[3], q[4];
  CLPSPLITBEZIERIN2(c, 0.5, a, b);
  EXPECT_TRUE(Eq(a[2], {40, 60}) && Eq(a[0], {0, 40}) && Eq(b[2], {80, 0}));
  CLPSPLITBEZIERIN3(c, 0.25, 0.5, q);
  EXPECT_TRUE(Eq(q[3], a[2]));  // the same end point as the split
  CLPSPLITBEZIERIN2(c, 0.25, a, b);
  EXPECT_TRUE(Eq(q[0], a[2]));
}

TEST(IntermediateColour, EndsAndSteps) {
  const std::uint32_t red = 0x0000FF, blue = 0xFF0000;
  EXPECT_EQ(CLPINTERMEDIATECOLOR(red, blue, 0, 39), red);
  EXPECT_EQ(CLPINTERMEDIATECOLOR(red, blue, 39, 39), blue);
  // Red, the low byte, falls to 170 = 0xAA while blue rises to 85 = 0x55.
  EXPECT_EQ(CLPINTERMEDIATECOLOR(red, blue, 1, 3), 0x5500AAu);  // 255/3 = 85, 2*255/3 = 170
}

}  // namespace
