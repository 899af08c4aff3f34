// The SVG model: attribute languages, the element walk and its warnings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/fonts.h"
#include "host/geometry.h"
#include "host/paint_servers.h"
#include "host/svg.h"

#include <pugixml.hpp>

namespace host {
namespace {

// ParseColour writes both a colour and an alpha, so a row checks the two together. Text that does
// not parse is checked for the return value alone, since what is left in the outputs then is not
// laid down here.
TEST(Colour, ValuesAndKeywords) {
  // Half steps round up: 50% of 255 is 127.5 and becomes 128, and hsl(120, 100%, 25%) gives a
  // green of 0.5, again 128. Hue wraps round the circle, so -120 is 240, which is blue. Alpha is
  // clipped as the channels are: 2 becomes 1.
  struct Case {
    const char* text;
    bool ok;
    Rgb rgb;
    // Rows without an alpha expect 1, so keywords, hex and rgb() must set it to opaque rather than
    // leave it alone.
    double alpha = 1;
  } cases[] = {
      {"red", true, {255, 0, 0}},
      {"  Navy ", true, {0, 0, 128}},
      {"lightgoldenrodyellow", true, {250, 250, 210}},
      {"aliceblue", true, {240, 248, 255}},   // first of the table
      {"yellowgreen", true, {154, 205, 50}},  // last of the table
      {"grey", true, {128, 128, 128}},
      {"#fc0", true, {255, 204, 0}},
      {"#FFCC00", true, {255, 204, 0}},
      {"#12345", false, {}},
      {"#ggg", false, {}},
      {"rgb(10, 20,30)", true, {10, 20, 30}},
      {"rgb(100%,50%,0%)", true, {255, 128, 0}},
      {"rgb(300,-5,0)", true, {255, 0, 0}},  // clipped into range
      {"rgb(1,2)", false, {}},
      {"rgb(1,2,3,4)", false, {}},
      {"notacolour", false, {}},
      {"", false, {}},
      {"rgba(10, 20, 30, 0.5)", true, {10, 20, 30}, 0.5},
      {"rgba(100%, 0%, 0%, 2)", true, {255, 0, 0}, 1},
      {"RGBA(0,0,255,25%)", true, {0, 0, 255}, 0.25},
      {"rgba(1,2,3)", false, {}},
      {"hsl(0, 100%, 50%)", true, {255, 0, 0}},
      {"hsl(120, 100%, 25%)", true, {0, 128, 0}},
      {"hsl(240,100%,50%)", true, {0, 0, 255}},
      {"hsl(-120, 100%, 50%)", true, {0, 0, 255}},
      {"hsl(0, 0%, 100%)", true, {255, 255, 255}},
      {"hsla(60, 100%, 50%, 0.3)", true, {255, 255, 0}, 0.3},
      {"hsl(60, 100, 50)", false, {}},  // saturation and lightness are percentages
      {"transparent", true, {0, 0, 0}, 0},
      {"rebeccapurple", false, {}},  // CSS Color 4, not 3
  };
  for (const Case& c : cases) {
    // The starting colour and the alpha of -1 match no accepted row, so a parser that returns true
    // without writing its outputs fails the checks below.
    Rgb got{1, 2, 3};
    double alpha = -1;
    EXPECT_EQ(ParseColour(c.text, &got, &alpha), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(got, c.rgb) << c.text;
      EXPECT_NEAR(alpha, c.alpha, 1e-9) << c.text;
    }
  }
}

// Absolute units are tied to 96 px to the inch: 2.54cm, 25.4mm and 72pt are each one inch, and a
// pica is a sixth of it, 16 px. An unknown unit and a unit without a number are refused, while
// blanks around the number are allowed.
TEST(Length, Units) {
  struct Case {
    const char* text;
    bool ok;
    double px;
  } cases[] = {
      {"12", true, 12},     {"12px", true, 12}, {"1in", true, 96},      {"2.54cm", true, 96},
      {"25.4mm", true, 96}, {"72pt", true, 96}, {"1pc", true, 16},      {"50%", true, 100},
      {"-3e1", true, -30},  {" 7 ", true, 7},   {"1furlong", false, 0}, {"px", false, 0},
  };
  for (const Case& c : cases) {
    double v = -1;
    // The 200 is the length that percentages refer to, which makes 50% come out as 100; the other
    // rows must not depend on it.
    EXPECT_EQ(ParseLength(c.text, 200, &v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_NEAR(v, c.px, 1e-9) << c.text;
    }
  }
}

// Each row sends one point through the parsed matrix, which tests the order of the matrix entries
// without naming them. For matrix(1 2 3 4 5 6) and (1,1), x is 1 + 3 + 5 = 9 and y is 2 + 4 + 6 =
// 12. A missing second argument means 0 for translate but the same factor again for scale.
TEST(Transform, MapsPoints) {
  struct Case {
    const char* text;
    Pt in, out;
  } cases[] = {
      {"translate(10,20)", {1, 1}, {11, 21}},
      {"translate(5)", {1, 1}, {6, 1}},
      {"scale(2)", {3, 4}, {6, 8}},
      {"scale(2,-1)", {3, 4}, {6, -4}},
      {"rotate(90)", {1, 0}, {0, 1}},
      {"rotate(180 10 10)", {0, 0}, {20, 20}},
      {"skewX(45)", {0, 1}, {1, 1}},
      {"skewY(45)", {1, 0}, {1, 1}},
      {"matrix(1 2 3 4 5 6)", {1, 1}, {9, 12}},
      // Lists apply right to left to the point: scale first, then translate.
      {"translate(10,0) scale(2)", {1, 1}, {12, 2}},
      {"scale(2),translate(10,0)", {1, 1}, {22, 2}},
  };
  for (const Case& c : cases) {
    Affine m;
    // A failed parse ends the test here, because mapping a point through a matrix that was not
    // read would only add misleading failures.
    ASSERT_TRUE(ParseTransform(c.text, &m)) << c.text;
    Pt p = m.Apply(c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-9) << c.text;
    EXPECT_NEAR(p.y, c.out.y, 1e-9) << c.text;
  }
  // In turn: a missing closing bracket, a rotate with an angle and half a centre, an unknown name,
  // no arguments, and a matrix with three of its six numbers.
  for (const char* bad : {"translate(1,2", "rotate(1,2)", "spin(3)", "scale()", "matrix(1 2 3)"}) {
    Affine m;
    EXPECT_FALSE(ParseTransform(bad, &m)) << bad;
  }
}

// The end points of each segment, flattened to a list per subpath.
std::vector<std::vector<Pt>> Ends(const Path& p) {
  std::vector<std::vector<Pt>> r;
  for (const Subpath& sp : p) {
    // The start point goes in first, so a subpath of n segments yields n + 1 points. Control
    // points are left out, and the line drawn by closing adds no point.
    r.push_back({sp.start});
    for (const Segment& s : sp.segs) r.back().push_back(s.p);
  }
  return r;
}

// Each row compares the end points of the segments, the closed flag of each subpath and the
// success flag. In "A5 5 0 1100 10" the flags are the single digits 1 and 1, the digits 00 after
// them are x = 0, and y is 10; the half circle comes out as two segments that meet at (5,5).
TEST(PathData, CommandsAndTheirEnds) {
  struct Case {
    const char* d;
    bool ok;
    std::vector<std::vector<Pt>> ends;
    // Runs parallel to ends, one flag for each subpath, and is indexed with the same i below.
    std::vector<bool> closed;
  } cases[] = {
      {"M10 20 L30 40", true, {{{10, 20}, {30, 40}}}, {false}},
      {"m10 20 30 40", true, {{{10, 20}, {40, 60}}}, {false}},  // implicit relative lineto
      {"M0,0H10V5h-2v-1z", true, {{{0, 0}, {10, 0}, {10, 5}, {8, 5}, {8, 4}}}, {true}},
      {"M1.5.5L.5-1e1", true, {{{1.5, 0.5}, {0.5, -10}}}, {false}},         // numbers run together
      {"M0 0 Z L 5 5", true, {{{0, 0}}, {{0, 0}, {5, 5}}}, {true, false}},  // draws on from the start
      {"M0 0 L10 0 M20 20 l1 1", true, {{{0, 0}, {10, 0}}, {{20, 20}, {21, 21}}}, {false, false}},
      {"M0 0 L10 0 L", false, {{{0, 0}, {10, 0}}}, {false}},  // drawn up to the error
      {"L10 10", false, {}, {}},                              // must begin with a moveto
      {"M0 0 C1 1 2 2 3 3 S5 5 6 6", true, {{{0, 0}, {3, 3}, {6, 6}}}, {false}},
      {"M0 0 Q5 5 10 0 T20 0", true, {{{0, 0}, {10, 0}, {20, 0}}}, {false}},
      {"M0 0 A5 5 0 1100 10", true, {{{0, 0}, {5, 5}, {0, 10}}}, {false}},  // flags run together
  };
  for (const Case& c : cases) {
    // Starting from the opposite of the expected result makes a parser that never sets the flag
    // fail in both directions.
    bool ok = !c.ok;
    // The path is examined even when the parse fails, because the segments before the error must
    // survive: "M0 0 L10 0 L" still yields its first line.
    Path p = ParsePathData(c.d, &ok);
    EXPECT_EQ(ok, c.ok) << c.d;
    auto got = Ends(p);
    // The counts are asserted before the loops index p, c.closed and c.ends by the same numbers; a
    // mismatch would otherwise read past the end of one of them.
    ASSERT_EQ(got.size(), c.ends.size()) << c.d;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(p[i].closed, c.closed[i]) << c.d;
      ASSERT_EQ(got[i].size(), c.ends[i].size()) << c.d << " subpath " << i;
      for (std::size_t j = 0; j < got[i].size(); ++j) {
        EXPECT_NEAR(got[i][j].x, c.ends[i][j].x, 1e-6) << c.d << " point " << j;
        EXPECT_NEAR(got[i][j].y, c.ends[i][j].y, 1e-6) << c.d << " point " << j;
      }
    }
  }
}

// Numbers of path data come out as strtod reads them, bit for bit: short
// decimals are read by hand, the rest by strtod.
TEST(PathData, NumbersAreReadAsStrtodReadsThem) {
  // Chosen around the places where decimal reading goes wrong: the sign of zero, a missing digit
  // on either side of the point, exponents, and 15 digits against 16 and more. 9007199254740993 is
  // 2^53 + 1, which no double holds, so it shows the rounding; the last entry is the largest
  // finite double.
  std::vector<std::string> numbers = {"0",
                                      "-0",
                                      "+3.25",
                                      "12.375",
                                      "-12.375",
                                      ".5",
                                      "5.",
                                      "0.1",
                                      "0.3",
                                      "2.675",
                                      "1e3",
                                      "-2.5E-2",
                                      "123456789012345",
                                      "1234567890123456",
                                      "12345678901234567890",
                                      "0.000000000000001",
                                      "0.0000000000000001",
                                      "9007199254740993",
                                      "999999999999999.9",
                                      "0.123456789012345",
                                      "7.0000000000000001",
                                      "1.7976931348623157e308"};
  // And many more of every length, from a fixed sequence.
  std::uint32_t state = 12345;
  // A linear congruential step that wraps at 32 bits and returns the new state. With the fixed
  // seed the same numbers come up on each run, so a failure can be repeated.
  auto next = [&] { return state = state * 1103515245u + 12345u; };
  for (int i = 0; i < 20000; ++i) {
    // The low bits of such a generator repeat after short periods, the lowest simply alternating,
    // so the draws here use the upper 16 bits.
    std::string t = (next() >> 16) % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>((next() >> 16) % 18);
    // Ranges from 0 to digits inclusive. Both extremes give a number without a point: 0 is held
    // back by the k > 0 test, and digits is never reached by k.
    const int point = static_cast<int>((next() >> 16) % (digits + 1));
    for (int k = 0; k < digits; ++k) {
      if (k == point && k > 0) t += '.';
      t += static_cast<char>('0' + (next() >> 16) % 10);
    }
    numbers.push_back(t);
  }
  for (const std::string& t : numbers) {
    bool ok = false;
    // The number becomes the x of a moveto, followed by a y of 0, so it passes through the path
    // reader itself and can be read back from the start point.
    const Path p = ParsePathData("M" + t + " 0", &ok);
    ASSERT_TRUE(ok) << t;
    ASSERT_EQ(p.size(), 1u) << t;
    const std::string plain = t[0] == '+' ? t.substr(1) : t;
    const double want = std::strtod(plain.c_str(), nullptr);
    // Comparing bytes is stricter than ==, which takes 0 and -0 for equal and would let a lost
    // sign through.
    EXPECT_EQ(std::memcmp(&p[0].start.x, &want, sizeof want), 0)
        << t << ": " << p[0].start.x << " against " << want;
  }
}

// S takes its first control point by mirroring the previous curve's second one in the current
// point: (10,10) mirrored in (10,0) is (10,-10).
TEST(PathData, SmoothCurvesReflectTheirControlPoint) {
  bool ok;
  Path p = ParsePathData("M0 0 C0 10 10 10 10 0 S20 -10 20 0", &ok);
  ASSERT_TRUE(ok);
  // One segment per curve command, asserted before segs[1] is read.
  ASSERT_EQ(p[0].segs.size(), 2u);
  EXPECT_NEAR(p[0].segs[1].c1.x, 10, 1e-9);
  EXPECT_NEAR(p[0].segs[1].c1.y, -10, 1e-9);
  // Q becomes a cubic with controls two thirds towards the quadratic's.
  p = ParsePathData("M0 0 Q15 30 30 0", &ok);
  // Two thirds of the way from (0,0) to the control (15,30) is (10,20).
  EXPECT_NEAR(p[0].segs[0].c1.x, 10, 1e-9);
  EXPECT_NEAR(p[0].segs[0].c1.y, 20, 1e-9);
  // The second control is measured from the other end: 30 + 2/3 * (15 - 30) = 20.
  EXPECT_NEAR(p[0].segs[0].c2.x, 20, 1e-9);
}

// The check needs no knowledge of how the arc is split: it flattens the curve, finds the circle
// through three of its points, and asks that the other points lie on that circle too.
TEST(Arc, PointsLieOnTheEllipse) {
  struct Case {
    Pt from, to;
    // Both radii are equal in each row, which the circle check below relies on. The rotation of 30
    // in the last row therefore must not alter the curve.
    double rx, ry, rot;
    bool large, sweep;
  } cases[] = {
      {{0, 0}, {20, 0}, 10, 10, 0, false, true},  {{0, 0}, {20, 0}, 10, 10, 0, true, false},
      {{0, 0}, {10, 10}, 10, 10, 0, true, true},  // three quarters of a circle
      {{0, 0}, {40, 0}, 5, 5, 0, false, true},    // radii grown until the arc fits
      {{3, 4}, {-3, -4}, 5, 5, 30, false, false},
  };
  for (const Case& c : cases) {
    Subpath sp;
    sp.start = c.from;
    AppendArc(sp, c.from, c.rx, c.ry, c.rot, c.large, c.sweep, c.to);
    // Guards the back() calls that follow, which are undefined on an empty vector.
    ASSERT_FALSE(sp.segs.empty());
    // Exact equality on purpose: the last segment has to end on the given point itself, not on one
    // recomputed through sines and cosines, so that whatever follows joins without a gap.
    EXPECT_EQ(sp.segs.back().p.x, c.to.x);
    EXPECT_EQ(sp.segs.back().p.y, c.to.y);
    // Circles here: the flattened points keep one distance to the centre.
    Path path{sp};
    // The small tolerance keeps the flattened points close enough to the curve for the one percent
    // limit used further down.
    auto lines = Flatten(path, 0.001);
    double cx = 0, cy = 0;
    for (const Pt& q : lines[0].pts) cx += q.x, cy += q.y;
    std::vector<double> r;
    // The centre is equidistant from the ends; find it from three points.
    const Pt a = lines[0].pts.front(), b = lines[0].pts[lines[0].pts.size() / 2], e = lines[0].pts.back();
    // Four times the signed area of the triangle a, b, e, and the divisor of both centre
    // coordinates. It is zero when the three points lie on one line, in which case no circle
    // passes through them. For the first row, with b near (10,-10), it is about 400.
    const double d = 2 * (a.x * (b.y - e.y) + b.x * (e.y - a.y) + e.x * (a.y - b.y));
    ASSERT_NE(d, 0);
    // The usual circumcentre formula. In the first row it gives 400 * 10 / 400 = 10 for x and 0
    // for y, the middle of the chord, as befits a half circle.
    const double ux = ((a.x * a.x + a.y * a.y) * (b.y - e.y) + (b.x * b.x + b.y * b.y) * (e.y - a.y) +
                       (e.x * e.x + e.y * e.y) * (a.y - b.y)) /
                      d;
    const double uy = ((a.x * a.x + a.y * a.y) * (e.x - b.x) + (b.x * b.x + b.y * b.y) * (a.x - e.x) +
                       (e.x * e.x + e.y * e.y) * (b.x - a.x)) /
                      d;
    // Starting values outside the range of the radii tested, so the first point replaces both.
    double rmin = 1e9, rmax = 0;
    for (const Pt& q : lines[0].pts) {
      const double rr = std::hypot(q.x - ux, q.y - uy);
      rmin = std::min(rmin, rr);
      rmax = std::max(rmax, rr);
    }
    // One percent of the radius leaves room for the curves, which only approximate a circle, and
    // for the flattening.
    EXPECT_LT(rmax - rmin, 0.01 * rmax) << c.from.x << "," << c.from.y;
    // The radius may grow but not shrink: it is at least the one asked for and at least half the
    // chord. In the row with radius 5 and a chord of 40 it must reach 20.
    EXPECT_GE(rmax, std::max(c.rx, std::hypot(c.to.x - c.from.x, c.to.y - c.from.y) / 2) - 1e-6);
  }
}

TEST(Arc, SweepPicksTheSide) {
  // Sweep 1 turns the positive way, clockwise on a y-down page: from (0,0)
  // to (20,0) it passes over the chord, through (10,-10); sweep 0 through
  // (10,10).
  for (bool sweep : {false, true}) {
    // The chord of 20 is exactly the diameter, so both possible arcs are half circles and the
    // large flag cannot decide between them; sweep alone does.
    Subpath sp;
    sp.start = {0, 0};
    AppendArc(sp, {0, 0}, 10, 10, 0, false, sweep, {20, 0});
    auto lines = Flatten(Path{sp}, 0.01);
    // Zero is the y of the chord, so an arc on one side leaves the extreme of the other side at 0
    // and the expected check fails if the side is wrong.
    double ymin = 0, ymax = 0;
    for (const Pt& q : lines[0].pts) ymin = std::min(ymin, q.y), ymax = std::max(ymax, q.y);
    if (sweep)
      EXPECT_NEAR(ymin, -10, 0.05);
    else
      EXPECT_NEAR(ymax, 10, 0.05);
  }
}

// All that one parse produces, kept together so that a test can look at the drawing and at the
// messages. The warnings stay in the order they were reported, and several tests compare the whole
// list.
struct Parsed {
  bool ok;
  Drawing d;
  std::vector<std::string> warnings;
  std::string error;
};

// Makes no assertion of its own, so tests of malformed input can use it too; callers check ok
// before they look at the drawing.
Parsed Parse(const std::string& svg) {
  Parsed p;
  // The callback writes into p through a reference, which is sound because w does not outlive this
  // function and p is returned only after the parse is over.
  Warnings w([&](const std::string& s) { p.warnings.push_back(s); });
  p.ok = ParseSvg(svg, &p.d, w, &p.error);
  return p;
}

// Width and height win over the viewBox, and percentages fall back on its size. With a width of
// 960 and a viewBox of 480 by 360 the height is 960 * 360 / 480 = 720. With neither given the size
// is 300 by 150.
TEST(Document, PageSizeFromWidthHeightAndViewBox) {
  struct Case {
    const char* attrs;
    double w, h;
  } cases[] = {
      {R"~(width="200" height="100")~", 200, 100},
      {R"~(width="2in" height="1in")~", 192, 96},
      {R"~(viewBox="0 0 480 360")~", 480, 360},
      {R"~(width="100%" height="100%" viewBox="0 0 480 360")~", 480, 360},
      {R"~(width="960" viewBox="0 0 480 360")~", 960, 720},  // the other side keeps the aspect
      {R"~()~", 300, 150},
  };
  for (const Case& c : cases) {
    // The root is closed at once, so this also shows that a document without content parses
    // successfully.
    Parsed p = Parse(std::string("<svg xmlns='http://www.w3.org/2000/svg' ") + c.attrs + "/>");
    ASSERT_TRUE(p.ok) << c.attrs;
    EXPECT_NEAR(p.d.width, c.w, 1e-9) << c.attrs;
    EXPECT_NEAR(p.d.height, c.h, 1e-9) << c.attrs;
  }
}

// Shapes are stored in page units, with the transforms already applied to their points. The
// viewBox of 100 on a page of 200 contributes the outer factor of 2.
TEST(Document, ViewBoxAndNestedTransformsReachThePage) {
  Parsed p = Parse(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="200" height="200" viewBox="0 0 100 100">
    <g transform="translate(10,10)"><g transform="scale(2)">
      <rect x="1" y="2" width="3" height="4" fill="red"/>
    </g></g></svg>)~");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.d.shapes.size(), 1u);
  const Subpath& sp = p.d.shapes[0].path[0];
  // page = 2 * (10 + 2 * user)
  EXPECT_NEAR(sp.start.x, 2 * (10 + 2 * 1), 1e-9);
  EXPECT_NEAR(sp.start.y, 2 * (10 + 2 * 2), 1e-9);
  // The second segment of a rect ends at the corner opposite its start, in user units (1 + 3, 2 +
  // 4) = (4, 6), which lands at (36, 44) on the page.
  EXPECT_NEAR(sp.segs[1].p.x, 2 * (10 + 2 * 4), 1e-9);
  EXPECT_NEAR(sp.segs[1].p.y, 2 * (10 + 2 * 6), 1e-9);
}

// The group supplies values to inherit, and each child overrides them in a different way. The
// indices below count only what is drawn: the two rects with display none and the hidden one take
// no place in the list.
TEST(Document, CascadeOfPresentationAttributesAndStyle) {
  Parsed p = Parse(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
    <g fill="blue" stroke="green" stroke-width="3" style="fill-rule:evenodd">
      <rect width="1" height="1"/>
      <rect width="1" height="1" fill="red" style="fill:#00ff00; stroke:none"/>
      <rect width="1" height="1" fill="inherit" stroke-linecap="round" stroke-width="0"/>
      <rect width="1" height="1" display="none"/>
      <g visibility="hidden"><rect width="1" height="1"/><rect width="1" height="1" visibility="visible" fill="white"/></g>
      <rect width="1" height="1" style="display:none"/>
      <rect width="1" height="1" fill="none" stroke="currentColor" color="#123456"/>
    </g></svg>)~");
  ASSERT_TRUE(p.ok);
  // Eight rects less three that are not shown. The assertion protects the fixed indices used from
  // here on.
  ASSERT_EQ(p.d.shapes.size(), 5u);
  const auto& s = p.d.shapes;
  EXPECT_EQ(*s[0].fill, (Rgb{0, 0, 255}));
  EXPECT_EQ(*s[0].stroke, (Rgb{0, 128, 0}));
  EXPECT_EQ(s[0].strokeWidth, 3);
  // Set in the group's style attribute, so declarations there are inherited just as presentation
  // attributes are.
  EXPECT_EQ(s[0].fillRule, FillRule::EvenOdd);
  EXPECT_EQ(*s[1].fill, (Rgb{0, 255, 0}));  // the style attribute wins
  EXPECT_FALSE(s[1].stroke);
  // The keyword inherit takes the blue of the group, not the initial black.
  EXPECT_EQ(*s[2].fill, (Rgb{0, 0, 255}));
  EXPECT_FALSE(s[2].stroke);                    // zero width: no stroke
  EXPECT_EQ(*s[3].fill, (Rgb{255, 255, 255}));  // visible child of a hidden group
  EXPECT_FALSE(s[4].fill);
  // currentColor resolves against the color set on the same element.
  EXPECT_EQ(*s[4].stroke, (Rgb{0x12, 0x34, 0x56}));
}

// Two kinds of cycle must end without drawing anything: a group that uses itself, and two use
// elements that refer to each other.
TEST(Document, UseIsPlacedAndCyclesEnd) {
  Parsed p = Parse(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
    <defs><rect id="r" width="1" height="1"/></defs>
    <use xlink:href="#r" x="5" y="6"/>
    <g id="loop"><use xlink:href="#loop"/></g>
    <use id="a" xlink:href="#b"/><use id="b" xlink:href="#a"/>
    </svg>)~");
  ASSERT_TRUE(p.ok);
  // The one shape comes from the first use. The rect inside defs is not drawn in its own right,
  // and the cycles add nothing.
  ASSERT_EQ(p.d.shapes.size(), 1u);
  // The rect starts at the origin and the page has no scaling, so x and y of the use are the whole
  // offset and can be compared exactly.
  EXPECT_EQ(p.d.shapes[0].path[0].start.x, 5);
  EXPECT_EQ(p.d.shapes[0].path[0].start.y, 6);
}

// A gradient fill is kept in fillGradient and its definition in def. Shapes follow the order of
// the rects, so index 1 is the radial gradient without stops of its own and index 3 the reference
// to an id that does not exist.
TEST(Document, GradientsArePlacedOnTheirShapes) {
  Parsed p = Parse(
      R"~(<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink" width="10" height="10">
    <linearGradient id="g"><stop offset="0" stop-color="black"/><stop offset="1" stop-color="white"/></linearGradient>
    <radialGradient id="h" xlink:href="#g"/>
    <linearGradient id="k"><stop offset="0.5" style="stop-color:#ff0000"/></linearGradient>
    <rect width="1" height="1" fill="url(#g)"/>
    <rect width="1" height="1" fill="url(#h)"/>
    <rect width="1" height="1" fill="url(#k)"/>
    <rect width="1" height="1" fill="url(#missing) yellow"/>
    </svg>)~");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.d.shapes.size(), 4u);
  ASSERT_TRUE(p.d.shapes[0].fillGradient);
  EXPECT_FALSE(p.d.shapes[0].fillGradient->def.radial);
  EXPECT_EQ(p.d.shapes[0].fillGradient->def.stops.size(), 2u);
  ASSERT_TRUE(p.d.shapes[1].fillGradient);  // stops from the referenced gradient
  EXPECT_TRUE(p.d.shapes[1].fillGradient->def.radial);
  // White is the last stop of g, so the order of the stops survives being taken over through the
  // reference.
  EXPECT_EQ(p.d.shapes[1].fillGradient->def.stops.back().rgb, (Rgb{255, 255, 255}));
  // A gradient with a single stop has one colour everywhere, so the fill is expected to hold that
  // colour.
  EXPECT_EQ(*p.d.shapes[2].fill, (Rgb{255, 0, 0}));
  EXPECT_FALSE(p.d.shapes[3].fillGradient);
  EXPECT_EQ(*p.d.shapes[3].fill, (Rgb{255, 255, 0}));  // the fallback colour
  // Counts the exact text, so a change of wording in the model would make this pass whatever is
  // reported; keep the two in step.
  EXPECT_EQ(std::count(p.warnings.begin(), p.warnings.end(),
                       "gradients are exported as a uniform fill of their average colour"),
            0);
}

// Each unsupported name is reported once however often it occurs: two images give one warning and
// two filters another. Opacity is supported, and the element from a foreign namespace passes
// without a message.
TEST(Document, UnsupportedThingsAreNamedOnce) {
  Parsed p = Parse(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">
    <image width="1" height="1"/><image width="2" height="2"/>
    <rect width="1" height="1" filter="url(#f)" opacity="0.5"/>
    <rect width="1" height="1" filter="url(#f)" opacity="1"/>
    <foo:bar xmlns:foo="urn:x"/>
    </svg>)~");
  ASSERT_TRUE(p.ok);
  // An ignored attribute does not cost the element its place: both rects are still drawn.
  EXPECT_EQ(p.d.shapes.size(), 2u);
  std::vector<std::string> want = {"unsupported element <image> ignored",
                                   "unsupported attribute 'filter' ignored"};
  // Comparing the whole list checks the order of the messages as well as the absence of others.
  EXPECT_EQ(p.warnings, want);
}

// Sizes of zero or below draw nothing. The side drawn by closing is not a segment, so a rect has
// 3; rounded corners give 8, four sides and four corners. A circle is made of 4 curves.
TEST(Document, ShapesAndTheirDegenerateCases) {
  struct Case {
    const char* element;
    std::size_t shapes;
    std::size_t segments;  // of the first shape
    bool closed;
  } cases[] = {
      {R"~(<rect width="10" height="5"/>)~", 1, 3, true},
      {R"~(<rect width="10" height="5" rx="2"/>)~", 1, 8, true},
      {R"~(<rect width="0" height="5"/>)~", 0, 0, false},
      {R"~(<rect width="10" height="-5"/>)~", 0, 0, false},
      {R"~(<circle r="3"/>)~", 1, 4, true},
      {R"~(<circle r="0"/>)~", 0, 0, false},
      {R"~(<ellipse rx="3" ry="0"/>)~", 0, 0, false},
      {R"~(<line x2="5" stroke="black"/>)~", 1, 1, false},
      {R"~(<line x2="5"/>)~", 0, 0, false},  // no stroke, and a line has no fill
      {R"~(<polyline points="0,0 10,0 10,10"/>)~", 1, 2, false},
      {R"~(<polygon points="0,0 10,0 10,10 5"/>)~", 1, 2, true},  // the odd number is dropped
      {R"~(<polygon points=""/>)~", 0, 0, false},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(std::string(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)~") +
                     c.element + "</svg>");
    ASSERT_TRUE(p.ok) << c.element;
    ASSERT_EQ(p.d.shapes.size(), c.shapes) << c.element;
    // Rows that draw nothing have no shapes[0] to look at, so their last two columns go unused.
    if (c.shapes == 0) continue;
    EXPECT_EQ(p.d.shapes[0].path[0].segs.size(), c.segments) << c.element;
    EXPECT_EQ(p.d.shapes[0].path[0].closed, c.closed) << c.element;
  }
}

TEST(Document, MalformedInputIsAnError) {
  // The html row is well-formed XML with the wrong root element, so being readable as XML is not
  // enough for success.
  for (const char* bad : {"", "<svg", "<svg></g>", "<html/>", "not xml at all"}) {
    Parsed p = Parse(bad);
    EXPECT_FALSE(p.ok) << bad;
    EXPECT_FALSE(p.error.empty()) << bad;
  }
}

// The document read in place from its own buffer says where the text is
// malformed as the XML reader does from a copy of the text, whose last byte
// it reads as well.
TEST(Document, MalformedInputIsPlacedAsTheReaderPlacesIt) {
  // Most rows break off at different points: inside a tag, an attribute, the XML declaration, or
  // before an element is closed. The row with a complete declaration and nothing after it fails as
  // well, for want of a root element.
  for (const char* bad :
       {"<svg", "<svg></g>", "<?xml version=\"1.0\"?>", "<?xml", "<svg a='1' a", "  <",
        "<svg xmlns='http://www.w3.org/2000/svg'><g>", "<?xml version='1.0' encoding='UTF-8'?><svg"}) {
    pugi::xml_document ref;
    const pugi::xml_parse_result r = ref.load_buffer(bad, std::strlen(bad));
    // Confirms that the reader itself rejects the row; the offset and description used below mean
    // something only for a failed parse.
    ASSERT_FALSE(r) << bad;
    // Driven directly rather than through ParseSvg, because the message of the load step is what
    // is compared.
    SvgDocument doc;
    std::string error;
    EXPECT_FALSE(doc.Load(std::string(bad), &error)) << bad;
    EXPECT_EQ(error,
              std::string("malformed XML at byte ") + std::to_string(r.offset) + ": " + r.description())
        << bad;
  }
}

// Text in UTF-16 or with an encoding declared is converted by the reader;
// it draws what the same drawing in UTF-8 draws.
TEST(Document, OtherEncodingsDrawAsUtf8) {
  // Plain ASCII throughout, which lets the loop below widen it to UTF-16 by adding a zero byte to
  // each character.
  const std::string body =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\">"
      "<rect id=\"r\" x=\"10\" y=\"5\" width=\"30\" height=\"20\" fill=\"#123456\"/></svg>";
  const Parsed utf8 = Parse(body);
  ASSERT_TRUE(utf8.ok) << utf8.error;
  ASSERT_EQ(utf8.d.shapes.size(), 1u);
  // Both strings begin with the byte order mark, FF FE for little endian and FE FF for big endian.
  std::string utf16le = "\xFF\xFE", utf16be = "\xFE\xFF";
  for (char c : body) {
    // The zero is appended as a char; appended as a string literal it would end at once and add
    // nothing.
    utf16le += c, utf16le += '\0';
    utf16be += '\0', utf16be += c;
  }
  // ASCII characters have the same bytes in Latin-1, so the body needs no conversion and only the
  // declaration differs.
  std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + body;
  for (const std::string* text : {&utf16le, &utf16be, &latin1}) {
    const Parsed p = Parse(*text);
    ASSERT_TRUE(p.ok) << p.error;
    ASSERT_EQ(p.d.shapes.size(), 1u);
    EXPECT_EQ(p.d.shapes[0].fill, utf8.d.shapes[0].fill);
    const auto got = Ends(p.d.shapes[0].path), want = Ends(utf8.d.shapes[0].path);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      ASSERT_EQ(got[i].size(), want[i].size());
      for (std::size_t j = 0; j < got[i].size(); ++j) {
        // Exact comparison is justified because the same number text reaches the same reader once
        // the encoding has been converted.
        EXPECT_EQ(got[i][j].x, want[i][j].x);
        EXPECT_EQ(got[i][j].y, want[i][j].y);
      }
    }
  }
}

TEST(Document, DeepNestingIsCutNotCrashed) {
  std::string s = R"~(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10">)~";
  // The rect lies 5000 groups down, below the depth at which the walk stops. The document still
  // counts as parsed, but without the rect.
  for (int i = 0; i < 5000; ++i) s += "<g>";
  s += R"~(<rect width="1" height="1"/>)~";
  for (int i = 0; i < 5000; ++i) s += "</g>";
  s += "</svg>";
  Parsed p = Parse(s);
  ASSERT_TRUE(p.ok);
  EXPECT_TRUE(p.d.shapes.empty());
  // A single message in spite of thousands of levels, and nothing else beside it.
  EXPECT_EQ(p.warnings, std::vector<std::string>{"elements nested too deeply are left out"});
}

// A map that squeezes the plane onto a line leaves its shape out, with a
// warning; a steep but regular one keeps it.
TEST(Document, DegenerateTransformsLeaveTheShapeOut) {
  // The determinant alone cannot decide these rows: skewX keeps it at 1 for 80 and for 89.999
  // degrees, yet only the first is kept, and scale(1e-5) is kept with a determinant of 1e-10. For
  // matrix(1 2 2 4 0 0) it is 1 * 4 - 2 * 2 = 0.
  struct Case {
    const char* transform;
    bool kept;
  } cases[] = {
      {"skewX(90)", false},  {"skewX(89.999)", false},          {"scale(0)", false},
      {"scale(1 0)", false}, {"matrix(1 2 2 4 0 0)", false},    {"skewX(80)", true},
      {"scale(1e-5)", true}, {"rotate(30) scale(3 0.5)", true},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)") +
                     "<path transform='" + c.transform +
                     "' d='M10 10 A30 30 0 0 1 90 90' stroke='black' fill='red'/></svg>");
    ASSERT_TRUE(p.ok) << c.transform;
    EXPECT_EQ(p.d.shapes.size(), c.kept ? 1u : 0u) << c.transform;
    const bool warned =
        !p.warnings.empty() && p.warnings[0].find("degenerate transform") != std::string::npos;
    // Checks both directions: a shape left out must be announced, and a kept one must not be.
    EXPECT_EQ(warned, !c.kept) << c.transform;
  }
}

// Paint of opacity 0 paints nothing; between 0 and 1 the shape keeps its
// paint with the product of the opacities, for the export to blend.
TEST(Paint, OpacityOfFillsAndStrokes) {
  // The factors multiply along the tree and within the element: nested groups of 0.5 and 50% give
  // 0.25, and an rgba alpha of 0.5 under a fill-opacity of 0.5 also 0.25. An opacity of 2 is
  // clipped to 1, and currentColor brings the alpha of color along.
  struct Case {
    const char* markup;
    bool fill, stroke;
    double fillAlpha, strokeAlpha;
  } cases[] = {
      {"<rect width='10' height='10' fill='red' stroke='blue' opacity='0'/>", false, false, 0, 0},
      {"<rect width='10' height='10' fill='red' stroke='blue' fill-opacity='0'/>", false, true, 0, 1},
      {"<rect width='10' height='10' fill='red' stroke='blue' style='stroke-opacity:0'/>", true, false, 1, 0},
      {"<g opacity='0'><rect width='10' height='10' fill='red'/></g>", false, false, 0, 0},
      {"<g opacity='0.5'><g opacity='50%'><rect width='10' height='10' fill='red' stroke='blue'/></g></g>",
       true, true, 0.25, 0.25},
      {"<g fill-opacity='0.5'><rect width='10' height='10' fill='red' stroke='blue' "
       "stroke-opacity='0.4'/></g>",
       true, true, 0.5, 0.4},
      {"<rect width='10' height='10' fill='rgba(255,0,0,0.5)' fill-opacity='0.5'/>", true, false, 0.25, 0},
      {"<rect width='10' height='10' fill='transparent' stroke='hsla(0,100%,50%,0)'/>", false, false, 0, 0},
      {"<rect width='10' height='10' color='rgba(0,0,0,0.5)' fill='currentColor'/>", true, false, 0.5, 0},
      {"<rect width='10' height='10' fill='red' opacity='2'/>", true, false, 1, 0},
  };
  for (const Case& c : cases) {
    Parsed p = Parse(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)") +
                     c.markup + "</svg>");
    ASSERT_TRUE(p.ok) << c.markup;
    // With neither paint left the whole shape is dropped, not stored empty, so there is nothing
    // further to compare.
    if (!c.fill && !c.stroke) {
      EXPECT_TRUE(p.d.shapes.empty()) << c.markup;
      continue;
    }
    ASSERT_EQ(p.d.shapes.size(), 1u) << c.markup;
    const Shape& sh = p.d.shapes[0];
    EXPECT_EQ(sh.fill.has_value(), c.fill) << c.markup;
    EXPECT_EQ(sh.stroke.has_value(), c.stroke) << c.markup;
    // The alpha is compared only where the paint exists; the zeros in the other rows are fillers.
    if (c.fill) {
      EXPECT_NEAR(sh.fillAlpha, c.fillAlpha, 1e-9) << c.markup;
    }
    if (c.stroke) {
      EXPECT_NEAR(sh.strokeAlpha, c.strokeAlpha, 1e-9) << c.markup;
    }
    // Opacity is carried out and not ignored, so no warning may mention it.
    for (const std::string& w : p.warnings) EXPECT_EQ(w.find("opacity"), std::string::npos) << w;
  }
}

// The root has no viewBox, so one user unit is one page unit and the tests below can state
// coordinates directly.
Parsed ParseBody(const std::string& body) {
  return Parse(std::string(R"(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)") + body +
               "</svg>");
}

// Style sheets: the selectors drawings use, and the cascade of SVG 1.1
// (presentation attributes < sheet rules by specificity, then order < the
// style attribute < important sheet rules < important style declarations).
TEST(StyleSheet, SelectorsAndCascade) {
  // Black is the initial fill, so a row that expects it says that the selector must not match. In
  // the row of the three weights the strongest rule comes first, so order cannot explain the
  // result. The first-child row wraps its rect in a group, because directly under the root the
  // style element would be the first child.
  struct Case {
    const char* name;
    const char* sheet;
    const char* markup;
    Rgb fill;
  } cases[] = {
      {"type", "rect { fill: red }", "<rect width='5' height='5'/>", {255, 0, 0}},
      {"class", ".a { fill: red }", "<rect class='b a' width='5' height='5'/>", {255, 0, 0}},
      {"id over class over type",
       "#r { fill: lime } .a { fill: red } rect { fill: blue }",
       "<rect id='r' class='a' width='5' height='5'/>",
       {0, 255, 0}},
      {"later rule of equal weight",
       ".a { fill: red } .a { fill: blue }",
       "<rect class='a' width='5' height='5'/>",
       {0, 0, 255}},
      {"descendant", "g rect { fill: red }", "<g><g><rect width='5' height='5'/></g></g>", {255, 0, 0}},
      {"child, not grandchild", "svg > rect { fill: red }", "<g><rect width='5' height='5'/></g>", {0, 0, 0}},
      {"list", "circle, rect { fill: red }", "<rect width='5' height='5'/>", {255, 0, 0}},
      {"attribute", "[width='5'] { fill: red }", "<rect width='5' height='5'/>", {255, 0, 0}},
      {"first child", "rect:first-child { fill: red }", "<g><rect width='5' height='5'/></g>", {255, 0, 0}},
      {"a state never holds", "rect:hover { fill: red }", "<rect width='5' height='5'/>", {0, 0, 0}},
      {"the sheet over presentation attributes",
       "rect { fill: red }",
       "<rect fill='blue' width='5' height='5'/>",
       {255, 0, 0}},
      {"the style attribute over the sheet",
       "#r { fill: red }",
       "<rect id='r' style='fill: blue' width='5' height='5'/>",
       {0, 0, 255}},
      {"important over the style attribute",
       "rect { fill: red !important }",
       "<rect style='fill: blue' width='5' height='5'/>",
       {255, 0, 0}},
      {"inherited from a styled group",
       ".g { fill: red }",
       "<g class='g'><rect width='5' height='5'/></g>",
       {255, 0, 0}},
      {"comments and at-rules",
       "/* x */ @media print { rect { fill: blue } } rect { fill: red }",
       "<rect width='5' height='5'/>",
       {255, 0, 0}},
  };
  for (const Case& c : cases) {
    // The CDATA section hands the sheet over as written, so selectors may contain characters that
    // markup would need escaped.
    Parsed p = ParseBody(std::string("<style><![CDATA[") + c.sheet + "]]></style>" + c.markup);
    ASSERT_TRUE(p.ok) << c.name;
    ASSERT_EQ(p.d.shapes.size(), 1u) << c.name;
    // Dereferencing an empty optional is undefined, hence the assertion before the colour is
    // compared.
    ASSERT_TRUE(p.d.shapes[0].fill.has_value()) << c.name;
    EXPECT_EQ(*p.d.shapes[0].fill, c.fill) << c.name;
  }
  // display from a sheet removes the element.
  Parsed p = ParseBody("<style>.x { display: none }</style><rect class='x' width='5' height='5'/>");
  EXPECT_TRUE(p.d.shapes.empty());
}

// A sheet of 10 MB is read up to a bound, with a warning, and the drawing
// is still drawn.
TEST(StyleSheet, HugeSheetsAreBounded) {
  std::string sheet;
  // The class number is the current size of the sheet, which makes each rule different. The
  // selectors end in the type f, so they cannot match a rect, whichever part of the sheet is read.
  while (sheet.size() < (10u << 20))
    sheet += ".c" + std::to_string(sheet.size()) + " a b c d e f { fill: red }\n";
  Parsed p = ParseBody("<style>" + sheet + "</style><rect class='c0' width='5' height='5' fill='blue'/>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.d.shapes.size(), 1u);
  // The blue of the attribute survives, so cutting the sheet short does not disturb the drawing.
  EXPECT_EQ(*p.d.shapes[0].fill, (Rgb{0, 0, 255}));
  bool warned = false;
  for (const std::string& w : p.warnings) warned |= w.find("style sheets") != std::string::npos;
  EXPECT_TRUE(warned);
}

// Clip paths become regions of the shapes they clip: in the user space of
// the element, or of its bounding box; nested; a reference to nothing is
// ignored and one to itself clips everything away.
TEST(ClipPath, RegionsOfTheShapes) {
  // The extents follow from the placement: in the first row 10 + 5 = 15 to 30 + 5 = 35, in the
  // bounding box row 20 to 20 + 0.5 * 40 = 40. In the nested row each clip path gives a region of
  // its own and c comes first, hence 10 to 30 out of two regions.
  struct Case {
    const char* name;
    const char* markup;
    std::size_t shapes;
    std::size_t regions;
    double x0, x1;  // x extent of the first region's first part, page units
  } cases[] = {
      {"user space",
       "<clipPath id='c'><rect x='10' width='20' height='50'/></clipPath>"
       "<g transform='translate(5 0)' clip-path='url(#c)'><rect width='80' height='80'/></g>",
       1, 1, 15, 35},
      {"bounding box",
       "<clipPath id='c' clipPathUnits='objectBoundingBox'><rect width='0.5' height='1'/></clipPath>"
       "<rect x='20' width='40' height='40' clip-path='url(#c)'/>",
       1, 1, 20, 40},
      {"nested",
       "<clipPath id='d'><rect width='50' height='50'/></clipPath>"
       "<clipPath id='c' clip-path='url(#d)'><rect x='10' width='20' height='50'/></clipPath>"
       "<rect width='80' height='80' style='clip-path:url(#c)'/>",
       1, 2, 10, 30},
      {"a group's shapes all",
       "<clipPath id='c'><rect width='20' height='20'/></clipPath>"
       "<g clip-path='url(#c)'><rect width='5' height='5'/><rect width='9' height='9'/></g>",
       2, 1, 0, 20},
      {"no such clip path", "<rect width='5' height='5' clip-path='url(#nothing)'/>", 1, 0, 0, 0},
      {"refers to itself",
       "<clipPath id='c'><rect width='5' height='5' clip-path='url(#c)'/></clipPath>"
       "<rect width='5' height='5' clip-path='url(#c)'/>",
       1, 1, 0, 5},
      {"its own clip path refers to it",
       "<clipPath id='c' clip-path='url(#c)'><rect width='5' height='5'/></clipPath>"
       "<rect width='5' height='5' clip-path='url(#c)'/>",
       0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBody(c.markup);
    ASSERT_TRUE(p.ok) << c.name;
    ASSERT_EQ(p.d.shapes.size(), c.shapes) << c.name;
    if (c.shapes == 0) continue;
    const Shape& s = p.d.shapes[0];
    // A shape that is not clipped has no clip at all, which counts as zero regions here; this is
    // how the reference to a missing clip path comes out.
    ASSERT_EQ(s.clip ? s.clip->size() : 0u, c.regions) << c.name;
    if (c.regions == 0) continue;
    const Path& part = (*s.clip)[0][0].path;
    // The range starts inside out, so the first point sets both ends.
    double x0 = 1e9, x1 = -1e9;
    for (const Subpath& sp : part) {
      x0 = std::min(x0, sp.start.x), x1 = std::max(x1, sp.start.x);
      // Looking at end points is enough because the clipping shapes are rects, whose sides are
      // straight.
      for (const Segment& g : sp.segs) x0 = std::min(x0, g.p.x), x1 = std::max(x1, g.p.x);
    }
    EXPECT_NEAR(x0, c.x0, 1e-9) << c.name;
    EXPECT_NEAR(x1, c.x1, 1e-9) << c.name;
  }
}

// switch draws its first child whose conditions hold; the conditions hold
// on other elements too.
TEST(Switch, ConditionalProcessing) {
  // The user's languages are read from this variable, so it has to be set before the first parse;
  // the list prefers fr-CA, then de.
  setenv("LANGUAGE", "fr-CA:de", 1);
  // A language holds if it equals one of the user's or extends it after a hyphen: fr-CA-x matches
  // fr-CA, but plain fr does not. For "de,fr" the de is enough. An unknown extension, an
  // unsupported feature and an empty feature list each fail, so the last row draws nothing.
  struct Case {
    const char* children;
    const char* drawn;  // id of the rect drawn, "" for none
  } cases[] = {
      {"<rect id='a' systemLanguage='en' width='5' height='5'/><rect id='b' systemLanguage='de,fr' width='5' "
       "height='5'/>",
       "b"},
      {"<rect id='a' systemLanguage='fr' width='5' height='5'/><rect id='b' width='5' height='5'/>", "b"},
      {"<rect id='a' systemLanguage='fr-CA-x' width='5' height='5'/><rect id='b' width='5' height='5'/>",
       "a"},
      {"<rect id='a' requiredExtensions='http://example.org/x' width='5' height='5'/><rect id='b' width='5' "
       "height='5'/>",
       "b"},
      {"<rect id='a' requiredFeatures='http://www.w3.org/TR/SVG11/feature#Shape' width='5' height='5'/>",
       "a"},
      {"<rect id='a' requiredFeatures='http://www.w3.org/TR/SVG11/feature#Animation' width='5' height='5'/>"
       "<rect id='b' requiredFeatures='' width='5' height='5'/>",
       ""},
  };
  for (const Case& c : cases) {
    Parsed p = ParseBody(std::string("<switch>") + c.children + "</switch>");
    ASSERT_TRUE(p.ok) << c.children;
    // The rects differ only by id: tell them apart through a marker fill.
    Parsed q = ParseBody(std::string("<style>#a { fill: red } #b { fill: blue }</style><switch>") +
                         c.children + "</switch>");
    // An empty id marks the rows in which no child qualifies.
    if (!*c.drawn) {
      EXPECT_TRUE(q.d.shapes.empty()) << c.children;
      continue;
    }
    ASSERT_EQ(q.d.shapes.size(), 1u) << c.children;
    EXPECT_EQ(*q.d.shapes[0].fill, (std::string(c.drawn) == "a" ? Rgb{255, 0, 0} : Rgb{0, 0, 255}))
        << c.children;
  }
  // Outside a switch the conditions act on each element alone: the first rect fails and goes,
  // while the second is drawn whatever became of the first.
  Parsed p = ParseBody("<rect systemLanguage='xx' width='5' height='5'/><rect width='5' height='5'/>");
  EXPECT_EQ(p.d.shapes.size(), 1u);
  // The environment belongs to the whole process, so the variable is removed again for the tests
  // that run afterwards.
  unsetenv("LANGUAGE");
}

// Markers on a path of 100 000 vertices: a bounded number drawn, a warning.
TEST(Markers, ManyVerticesAreBounded) {
  std::string d = "M0 0";
  // The remainders keep the points within the page, with x from 0 to 99 and y from 0 to 6.
  // Together with the start there are 100001 vertices, of which 99999 are inner ones that ask for
  // a marker.
  for (int i = 0; i < 100000; ++i) d += " L" + std::to_string(i % 100) + " " + std::to_string(i % 7);
  Parsed p = ParseBody(
      "<marker id='m' markerWidth='2' markerHeight='2'><rect width='2' height='2'/></marker>"
      "<path d='" +
      d + "' stroke='black' marker-mid='url(#m)'/>");
  ASSERT_TRUE(p.ok);
  EXPECT_GT(p.d.shapes.size(), 1000u);
  // The path itself plus at most 20000 marker shapes, as the marker holds a single rect. The lower
  // bound above makes sure that the limit cuts the markers short and does not drop them
  // altogether.
  EXPECT_LE(p.d.shapes.size(), 20001u);
  bool warned = false;
  for (const std::string& w : p.warnings) warned |= w.find("markers beyond") != std::string::npos;
  EXPECT_TRUE(warned);
}

// Markers sit at the vertices, turned along the path with orient="auto".
TEST(Markers, PlacedAndTurned) {
  // The reference point (0,1) is put on the end of the line, (10,50). The tip is then (4,0) away
  // from it; a line going down turns that by 90 degrees to (0,4), which gives (10,54). With
  // userSpaceOnUse the stroke width does not scale the marker.
  Parsed p = ParseBody(
      "<marker id='m' markerWidth='4' markerHeight='2' refX='0' refY='1' orient='auto' "
      "markerUnits='userSpaceOnUse' overflow='visible'><path d='M0 0 L4 1 L0 2 z'/></marker>"
      "<path d='M10 10 L10 50' stroke='black' marker-end='url(#m)'/>");
  ASSERT_TRUE(p.ok);
  ASSERT_EQ(p.d.shapes.size(), 2u);
  // Markers follow the shape they belong to, so index 0 is the line and index 1 the arrow head.
  const Subpath& tip = p.d.shapes[1].path[0];
  // Pointing down the path: the tip (4, 1) lands 4 below the end.
  EXPECT_NEAR(tip.segs[0].p.x, 10, 1e-9);
  EXPECT_NEAR(tip.segs[0].p.y, 54, 1e-9);
  // The marker asks for visible overflow, so no clip to its 4 by 2 box may be attached.
  EXPECT_FALSE(p.d.shapes[1].clip);
}

// Warnings name only what changes the picture: font properties on shapes
// and rendering hints pass without one.
TEST(Document, NoWarningsForWhatDrawsTheSame) {
  // The properties come both as attributes and as style declarations, since both routes can raise
  // warnings. Several have values that mean no effect, such as none, normal or 0.
  Parsed p = ParseBody(
      "<rect width='5' height='5' font-family='Serif' font-size='12' font-weight='bold' "
      "text-rendering='optimizeLegibility' shape-rendering='crispEdges' color-interpolation='sRGB' "
      "style='-inkscape-font-specification:Sans;enable-background:new;text-decoration:none;"
      "mix-blend-mode:normal;word-spacing:0;text-indent:0pt;overflow:visible'/>");
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.warnings, std::vector<std::string>{});
  // The same properties where they change the picture are named.
  Parsed q =
      ParseBody("<rect width='5' height='5' style='text-decoration:underline;mix-blend-mode:multiply'/>");
  // One message for each property, in the order of the declarations.
  EXPECT_EQ(q.warnings, (std::vector<std::string>{"unsupported property 'text-decoration' ignored",
                                                  "unsupported property 'mix-blend-mode' ignored"}));
}

// Characters of the text to the keys of the drawing application's
// character set, by glyph name where the key is not the character's code.
TEST(Text, CharactersToKeys) {
  // A key of 0 means that the character set has no such character, as for the euro sign or a
  // Chinese one. Codes such as 233 stay as they are, others move: the grave accent goes to 128
  // because 96 belongs to the left quote. Different characters may share a key, as the two
  // apostrophes share 39 and the no-break space shares 32 with the space.
  struct Case {
    char32_t ch;
    int key;
  } cases[] = {
      {U'A', 65},       {U' ', 32},       {U'~', 126},      {U'\'', 39},      {U'\u2019', 39},
      {U'\u2018', 96},  {U'`', 128},      {U'\u201C', 133}, {U'\uFB01', 137}, {U'\u2013', 141},
      {U'\u00B7', 142}, {U'\u2022', 183}, {U'\u2014', 173}, {U'\u0152', 215}, {U'\u0153', 247},
      {U'\u00F7', 152}, {U'\u00E9', 233}, {U'\u00FF', 255}, {U'\u00A0', 32},  {U'\u20AC', 0},
      {U'\u4E2D', 0},   {U'\u00D7', 0},   {U'\u007F', 0},
  };
  // The cast makes a failure print the character's code as a number.
  for (const Case& c : cases) EXPECT_EQ(KeyOf(c.ch), c.key) << static_cast<unsigned>(c.ch);
  // Spaces in a family name must not matter, so that both spellings find the same font.
  EXPECT_EQ(FamilyKey("LM Roman 10"), FamilyKey("LMRoman10"));
}

}  // namespace
}  // namespace host
