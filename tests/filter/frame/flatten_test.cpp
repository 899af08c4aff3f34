/*
 * Tests how Bézier curves become line points and how whole paths reach the writer at level 3. The
 * first tests check the step counts and the computed points against exact integer arithmetic. The
 * path tests then send nodes through EXPCURVEPATHTOL3 with the recording writer installed and
 * compare what it logged. Those tests share the globals gFrame and gWriter, so both are reset
 * before each one.
 */
#include "filter/frame/flatten.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/frame/frame.h"
#include "tests/filter/case_name.h"
#include "tests/filter/frame/fake_writer.h"

namespace {

// The exact cubic at t = j / 16, times 4096 (integers only).
std::int64_t Cubic4096(std::int64_t p0, std::int64_t p1, std::int64_t p2, std::int64_t p3, int j) {
  // The four weights add up to (u + t)^3 = 16^3 = 4096, which is where the scale comes from. At j
  // = 8 they are 512, 1536, 1536 and 512.
  const std::int64_t u = 16 - j, t = j;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}
// Rounds towards minus infinity, where C++ division rounds towards zero: -5 over 4 gives -((5 + 3)
// / 4) = -2, not -1. The divisor must be positive.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

TEST(Flatten, StepCountFollowsTheLargerExtent) {
  struct Case {
    POINT b[4];
    std::int16_t want;
  };
  // The extent covers all four points, control points included. In the third case only a control
  // point reaches 10000, and 10000 * 512 / 32766 = 156. An extent of 1024 gives exactly 16, and
  // 2048 gives 32.
  const Case cases[] = {
      {{{-16383, 0}, {0, 5}, {5, 0}, {16383, 0}}, 224},  // 32766 wide: 512, limited to 224
      {{{0, 0}, {1000, 0}, {0, 10}, {500, 0}}, 16},      // 1000 * 512 / 32766 = 15, raised
      {{{0, 0}, {0, 10000}, {10, 0}, {0, 5}}, 156},      // the taller extent counts
      {{{0, 0}, {0, 0}, {0, 0}, {0, 0}}, 16},           {{{0, 0}, {0, 1024}, {0, 0}, {0, 0}}, 16},
      {{{0, 0}, {0, 2048}, {0, 0}, {0, 0}}, 32},
  };
  for (const auto& c : cases) EXPECT_EQ(NUMBEROFSTEPTOUSE(c.b), c.want);
}

TEST(Flatten, SixteenPointsSkipTheFifteenthOnCurvePoint) {
  const POINT b[4] = {{-100, 37}, {250, 900}, {731, -420}, {1000, 13}};
  POINT out[16];
  ASSERT_EQ(FLATTENCURVE(b, out, 16), 16);
  // Four halvings give 17 on-curve points at t = j / 16, exact in 16.16;
  // output i takes point i * 16 / 15, so point 15 is left out.
  for (int i = 0; i < 16; ++i) {
    const int j = i * 16 / 15;
    // The expected value is floored because some coordinates are negative; dropping the fraction
    // bits of a 16.16 number rounds down there as well.
    EXPECT_EQ(+out[i].x, FloorDiv(Cubic4096(+b[0].x, +b[1].x, +b[2].x, +b[3].x, j), 4096)) << i;
    EXPECT_EQ(+out[i].y, FloorDiv(Cubic4096(+b[0].y, +b[1].y, +b[2].y, +b[3].y, j), 4096)) << i;
  }
  EXPECT_EQ(+out[0].x, +b[0].x);
  EXPECT_EQ(+out[15].x, +b[3].x);
  EXPECT_EQ(+out[15].y, +b[3].y);
}

TEST(Flatten, LargestCountStaysWithinTheArrayAndEndsOnP3) {
  // Neighbouring points lie 64000 apart and some pairs add up to 64000 or -64000. Neither fits in
  // 16 bits, so halving has to work in a wider type.
  const POINT b[4] = {{-32000, -32000}, {32000, -32000}, {-32000, 32000}, {32000, 32000}};
  std::vector<POINT> out(224);
  ASSERT_EQ(FLATTENCURVE(b, out.data(), 224), 224);
  EXPECT_EQ(+out.front().x, -32000);
  EXPECT_EQ(+out.back().x, 32000);
  EXPECT_EQ(+out.back().y, 32000);
  // Monotone in y for this curve: no wrapped midpoint near the 16-bit limits.
  for (std::size_t i = 1; i < out.size(); ++i) EXPECT_GE(+out[i].y, +out[i - 1].y) << i;
}

TEST(Flatten, FillPieceCountByExtent) {
  struct Case {
    std::int16_t w, h;
    std::int16_t want;
  };
  // Widths sit on both sides of each threshold: 280 gives 32 pieces, 140 gives 16, 20 gives 8, and
  // anything narrower gives 4.
  const Case cases[] = {
      {280, 0, 32}, {279, 0, 16}, {140, 0, 16}, {139, 0, 8},
      {20, 0, 8},   {19, 0, 4},   {10, 300, 4}};  // without a device context height never counts
  for (const auto& c : cases) {
    const POINT b[4] = {{0, 0}, {0, c.h}, {c.w, c.h}, {c.w, 0}};
    EXPECT_EQ(DETCALCULATENUMBEZIERLINES(nullptr, b), c.want) << c.w << "x" << c.h;
  }
  // A device context whose y runs downwards lets the height count.
  DeviceContextS dc;
  // The negative y extent makes the difference: the same 10 by 300 box that got 4 pieces above now
  // gets 32.
  dc.ptViewportExt = {1, -1};
  const POINT tall[4] = {{0, 0}, {0, 300}, {10, 300}, {10, 0}};
  EXPECT_EQ(DETCALCULATENUMBEZIERLINES(&dc, tall), 32);
}

TEST(Flatten, EqualParameterPiecesForTheFillRoutines) {
  const POINT b[4] = {{0, 0}, {0, 80}, {80, 80}, {80, 0}};
  POINT out[9];
  // Eight pieces need nine points, so out has n + 1 entries. Point 4 is the middle of the curve: x
  // = (0 + 0 + 3 * 80 + 80) / 8 = 40 and y = (0 + 3 * 80 + 3 * 80 + 0) / 8 = 60.
  DETBEZIERTOLINES(b, out, 8);
  EXPECT_EQ(+out[0].x, 0);
  EXPECT_EQ(+out[0].y, 0);
  EXPECT_EQ(+out[4].x, 40);
  EXPECT_EQ(+out[4].y, 60);
  EXPECT_EQ(+out[8].x, 80);
  EXPECT_EQ(+out[8].y, 0);
  // n = 32 and anything larger give the same 33 points.
  POINT a[33], c[33];
  DETBEZIERTOLINES(b, a, 32);
  // The count is capped at 32, so an array of 33 points is enough even when 100 pieces are asked
  // for.
  DETBEZIERTOLINES(b, c, 100);
  for (int i = 0; i < 33; ++i) {
    EXPECT_EQ(+a[i].x, +c[i].x);
    EXPECT_EQ(+a[i].y, +c[i].y);
  }
  EXPECT_EQ(+a[16].x, 40);
  EXPECT_EQ(+a[16].y, 60);
}

// ---- level-3 paths ---------------------------------------------------------

constexpr std::uint8_t S = 0x00, L = 0x40, C = 0xC0, E = 0x80;  // fSeg values
constexpr std::uint8_t Cl = NT_fClosed;

// One path and what should come of it. pts and types run in parallel, one type for each point, and
// an empty sent means that nothing reaches the writer.
struct PathCase {
  const char* name;
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
  std::int16_t l3Type;
  std::int16_t answer;
  std::vector<int> sent;  // point counts reaching the writer, in order
};

class CurvePathToL3 : public ::testing::TestWithParam<PathCase> {
 protected:
  void SetUp() override {
    gFrame.Reset();
    gWriter.Reset();
  }
};

TEST_P(CurvePathToL3, SplitsIntoSubpaths) {
  const PathCase& c = GetParam();
  // EXPCURVEPATHTOL3 takes a single count for both arrays, so a case with uneven lists would read
  // past the shorter one.
  ASSERT_EQ(c.pts.size(), c.types.size());
  const std::int16_t r =
      EXPCURVEPATHTOL3(c.l3Type, 0, c.pts.data(), c.types.data(), static_cast<std::int16_t>(c.pts.size()));
  EXPECT_EQ(r, c.answer);
  // These pointers refer to entries inside gWriter.calls and hold only until another call is
  // logged or the writer is reset.
  const auto sent = gWriter.Of(WriterCall::ObjL3);
  ASSERT_EQ(sent.size(), c.sent.size());
  for (std::size_t i = 0; i < sent.size(); ++i) {
    EXPECT_EQ(static_cast<int>(sent[i]->points.size()), c.sent[i]) << i;
    EXPECT_EQ(sent[i]->l3Type, c.l3Type);
  }
}

const POINT kT0{0, 0}, kT1{100, 0}, kT2{50, 80};

// Type 32 sends polygons and 31 polylines. A polygon left open gains a copy of its first point, so
// four points arrive as five. A curve this small takes the minimum of 16 steps: the start node
// plus 16 flattened points make 17, and a closing line makes 18. In the single line case the
// two-point subpath ends the work with answer 0, so the valid three-point subpath after it is not
// sent either.
INSTANTIATE_TEST_SUITE_P(
    Frame, CurvePathToL3,
    ::testing::Values(PathCase{"closed triangle", {kT0, kT1, kT2, kT0}, {Cl, L, L, L | Cl}, 32, 1, {4}},
                      PathCase{"open triangle polygon gets its closing point",
                               {kT0, kT1, kT2, {10, 10}},
                               {S, L, L, L},
                               32,
                               1,
                               {5}},
                      PathCase{"two subpaths",
                               {kT0, kT1, kT2, kT0, {200, 0}, {300, 0}, {300, 100}, {200, 100}, {200, 0}},
                               {Cl, L, L, L | Cl, Cl, L, L, L, L | Cl},
                               32,
                               1,
                               {4, 5}},
                      PathCase{
                          "three points are too few for a polygon", {kT0, kT1, kT2}, {S, L, L}, 32, 0, {}},
                      PathCase{"but make a polyline", {kT0, kT1, kT2}, {S, L, L}, 31, 1, {3}},
                      PathCase{"a single line is too small and stops the path",
                               {kT0, kT1, {5, 5}, {6, 6}, {7, 5}},
                               {S, L, S, L, L},
                               31,
                               0,
                               {}},
                      PathCase{"a curve adds its flattened points, the first repeating",
                               {kT0, {0, 100}, {100, 100}, {100, 0}},
                               {S, C, C, E},
                               31,
                               1,
                               {17}},
                      PathCase{"a closed curve polygon",
                               {kT0, {0, 100}, {100, 100}, {100, 0}, kT0},
                               {Cl, C, C, E, L | Cl},
                               32,
                               1,
                               {18}},
                      PathCase{"a lone start node at the end sends nothing more",
                               {kT0, kT1, kT2, kT0, {9, 9}},
                               {Cl, L, L, L | Cl, S},
                               32,
                               1,
                               {4}},
                      PathCase{"a curve end without its control nodes counts as a line",
                               {kT0, kT1, kT2},
                               {S, E, L},
                               31,
                               1,
                               {3}}),
    filtertest::CaseName());

// The cases above compare only point counts; this one checks the coordinates too.
TEST(CurvePathToL3Points, CurvePointsFollowTheFlattening) {
  gFrame.Reset();
  gWriter.Reset();
  const POINT pts[] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
  const std::uint8_t types[] = {Cl, C, C, E, L | Cl};
  ASSERT_EQ(EXPCURVEPATHTOL3(32, 0, pts, types, 5), 1);
  const auto sent = gWriter.Of(WriterCall::ObjL3);
  ASSERT_EQ(sent.size(), 1u);
  POINT flat[16];
  // Reads just the first four points, which are the curve; the fifth belongs to the closing line.
  FLATTENCURVE(pts, flat, 16);
  const auto& got = sent[0]->points;
  EXPECT_EQ(+got[0].x, 0);
  for (int i = 0; i < 16; ++i) {
    // The offset of 1 skips the start node. The flattening begins with that same point, so got[0]
    // and got[1] are equal.
    EXPECT_EQ(+got[1 + i].x, +flat[i].x) << i;
    EXPECT_EQ(+got[1 + i].y, +flat[i].y) << i;
  }
  EXPECT_EQ(+got[17].x, 0);  // the closing line back to the start
  EXPECT_EQ(+got[17].y, 0);
}

}  // namespace
