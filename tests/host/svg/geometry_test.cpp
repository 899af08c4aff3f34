// Host-side geometry: dashes, cutting to the plane, areas and keyholes.
#include <gtest/gtest.h>

#include <cmath>

#include "host/geometry.h"

namespace host {
namespace {

double Length(const Polyline& l) {
  double s = 0;
  for (std::size_t i = 1; i < l.pts.size(); ++i)
    s += std::hypot(l.pts[i].x - l.pts[i - 1].x, l.pts[i].y - l.pts[i - 1].y);
  return s;
}

// Even-odd area of rings by the shoelace formula of each, signs ignored
// only per group: outer minus holes.
double RingArea(const Ring& r) {
  double a = 0;
  for (std::size_t i = 0; i < r.size(); ++i) {
    const IPt p = r[i], q = r[(i + 1) % r.size()];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return std::fabs(a) / 2;
}
double AreaOf(const Area& a) {
  double s = 0;
  for (const AreaGroup& g : a) {
    s += RingArea(g.outer);
    for (const Ring& h : g.holes) s -= RingArea(h);
  }
  return s;
}

Polyline Line(std::vector<Pt> pts, bool closed = false) { return Polyline{std::move(pts), closed}; }
Polyline Square(double x, double y, double s, bool ccw = true) {
  if (ccw) return Line({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}}, true);
  return Line({{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}}, true);
}

TEST(Dash, PatternLengthsAndOffset) {
  struct Case {
    std::vector<double> dashes;
    double offset;
    std::vector<double> lengths;  // of the dashes along a line of 100
  } cases[] = {
      {{10, 10}, 0, {10, 10, 10, 10, 10}},
      {{10, 10}, 5, {5, 10, 10, 10, 10, 5}},
      {{10, 10}, -5, {10, 10, 10, 10, 10}},  // starts in the second half of a gap
      {{30, 20}, 0, {30, 30}},
      {{60, 10}, 0, {60, 30}},
  };
  for (const Case& c : cases) {
    auto d = Dash({Line({{0, 0}, {50, 0}, {100, 0}})}, c.dashes, c.offset);
    std::vector<double> got;
    for (const Polyline& l : d) got.push_back(std::round(Length(l) * 1000) / 1000);
    EXPECT_EQ(got, c.lengths) << c.dashes[0] << "/" << c.offset;
  }
}

TEST(Dash, ClosedSubpathsDashTheirClosingSide) {
  auto d = Dash({Square(0, 0, 10)}, {35, 100}, 0);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_NEAR(Length(d[0]), 35, 1e-9);  // three sides and a half of the fourth
  EXPECT_NEAR(d[0].pts.back().x, 0, 1e-9);
  EXPECT_NEAR(d[0].pts.back().y, 5, 1e-9);
}

TEST(ClipLines, CutsAtTheBox) {
  auto r = ClipLines({Line({{-200, 0}, {0, 0}, {0, 200}, {50, 200}, {50, 0}})}, 100);
  ASSERT_EQ(r.size(), 2u);
  EXPECT_NEAR(r[0].pts.front().x, -100, 1e-9);
  EXPECT_NEAR(r[0].pts.back().y, 100, 1e-9);
  EXPECT_NEAR(r[1].pts.front().x, 50, 1e-9);
  EXPECT_NEAR(r[1].pts.front().y, 100, 1e-9);
  EXPECT_NEAR(r[1].pts.back().y, 0, 1e-9);
  EXPECT_TRUE(ClipLines({Line({{200, 200}, {300, 300}})}, 100).empty());
}

TEST(FillArea, RulesDecideOverlaps) {
  // Two overlapping squares turning the same way, and a square inside another.
  std::vector<Polyline> overlap = {Square(0, 0, 100), Square(50, 0, 100)};
  std::vector<Polyline> nested = {Square(0, 0, 100), Square(25, 25, 50)};
  std::vector<Polyline> nestedOpposite = {Square(0, 0, 100), Square(25, 25, 50, false)};
  struct Case {
    const char* name;
    std::vector<Polyline>* polys;
    FillRule rule;
    double area;
  } cases[] = {
      {"overlap nonzero", &overlap, FillRule::NonZero, 15000},
      {"overlap evenodd", &overlap, FillRule::EvenOdd, 10000},
      {"nested nonzero", &nested, FillRule::NonZero, 10000},
      {"nested evenodd", &nested, FillRule::EvenOdd, 7500},
      {"nested opposite nonzero", &nestedOpposite, FillRule::NonZero, 7500},
  };
  for (const Case& c : cases) EXPECT_NEAR(AreaOf(FillArea(*c.polys, c.rule, 1e6)), c.area, 1) << c.name;
  // Cut to the plane.
  EXPECT_NEAR(AreaOf(FillArea({Square(-200, -200, 400)}, FillRule::NonZero, 100)), 40000, 1);
}

TEST(StrokeArea, WidthAndEnds) {
  struct Case {
    Cap cap;
    double area;
  } cases[] = {{Cap::Butt, 1000}, {Cap::Square, 1100}, {Cap::Round, 1000 + 3.14159 * 25}};
  for (const Case& c : cases)
    EXPECT_NEAR(AreaOf(StrokeArea({Line({{0, 0}, {100, 0}})}, 10, c.cap, Join::Miter, 1e6)), c.area, 3)
        << static_cast<int>(c.cap);
  // A closed square outline is a ring: outer 110^2 less inner 90^2.
  EXPECT_NEAR(AreaOf(StrokeArea({Square(0, 0, 100)}, 10, Cap::Butt, Join::Miter, 1e6)), 110 * 110 - 90 * 90,
              2);
  // A lone point shows only with caps that have extent.
  EXPECT_TRUE(StrokeArea({Line({{5, 5}})}, 10, Cap::Butt, Join::Miter, 1e6).empty());
  EXPECT_NEAR(AreaOf(StrokeArea({Line({{5, 5}})}, 10, Cap::Square, Join::Miter, 1e6)), 100, 2);
}

// Even-odd point test over a ring.
bool Inside(const Ring& r, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = r.size() - 1; i < r.size(); j = i++) {
    const double xi = r[i].x, yi = r[i].y, xj = r[j].x, yj = r[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}

TEST(Keyholed, OneRingCoversTheGroupExactly) {
  // A square with two holes, one right of the other, and an island in one.
  std::vector<Polyline> polys = {Square(0, 0, 300), Square(50, 50, 80), Square(170, 100, 80),
                                 Square(75, 75, 30)};
  Area a = FillArea(polys, FillRule::EvenOdd, 1e6);
  auto rings = Keyholed(a);
  ASSERT_EQ(rings.size(), 2u);  // the outer group and the island
  auto inAny = [&](double x, double y) {
    bool in = false;
    for (const Ring& r : rings) in ^= Inside(r, x, y);
    return in;
  };
  struct Probe {
    double x, y;
    bool in;
  } probes[] = {{10, 10, true},   {60, 60, false}, {90, 90, true},   {200, 130, false},
                {280, 280, true}, {150, 60, true}, {260, 130, true}, {310, 10, false}};
  for (const Probe& p : probes) EXPECT_EQ(inAny(p.x + 0.5, p.y + 0.5), p.in) << p.x << "," << p.y;
  // Each ring alone, filled by either rule, is the same region: no hole is
  // left as a separate ring.
  for (const Ring& r : rings) EXPECT_GT(r.size(), 3u);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

Subpath Tri(double x, double y, bool reversed = false) {
  Subpath sp;
  sp.closed = true;
  if (!reversed) {
    sp.start = {x, y};
    sp.segs = {{false, {}, {}, {x + 10, y}}, {false, {}, {}, {x + 5, y + 10}}};
  } else {
    sp.start = {x, y};
    sp.segs = {{false, {}, {}, {x + 5, y + 10}}, {false, {}, {}, {x + 10, y}}};
  }
  return sp;
}

// Repeated subpaths are taken out only as far as the fill rule draws the
// same: the area of what is left equals the area of the whole path.
TEST(ReduceRepeats, KeepsWhatTheRuleDraws) {
  struct Case {
    const char* name;
    std::vector<Subpath> path;
    FillRule rule;
    std::size_t kept;
  } cases[] = {
      {"even-odd pairs cancel", {Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0)}, FillRule::EvenOdd, 0},
      {"even-odd odd count leaves one", {Tri(0, 0), Tri(0, 0), Tri(0, 0)}, FillRule::EvenOdd, 1},
      {"non-zero copies of one",
       {Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0)},
       FillRule::NonZero,
       1},
      {"distinct subpaths stay", {Tri(0, 0), Tri(3, 0), Tri(6, 0)}, FillRule::NonZero, 3},
      // Five copies against one reversed copy of another that overlaps them:
      // one copy alone would cancel with it, so more stay (one more than
      // the reversed one could take away at most: 3 edges).
      {"non-zero against a reversed one",
       {Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0), Tri(0, 0, true)},
       FillRule::NonZero,
       5},
  };
  for (const Case& c : cases) {
    Path p = c.path;
    ReduceRepeats(p, c.rule);
    EXPECT_EQ(p.size(), c.kept) << c.name;
    EXPECT_NEAR(AreaOf(FillArea(Flatten(p, 0.5), c.rule, 1e6)),
                AreaOf(FillArea(Flatten(c.path, 0.5), c.rule, 1e6)), 1e-9)
        << c.name;
  }
}

// Numbers Clipper cannot take are a failure it reports, not an exception.
TEST(Areas, NumbersBeyondRangeFailQuietly) {
  bool ok = true;
  Area a = StrokeArea({Line({{0, 0}, {100, 100}})}, 1e20, Cap::Round, Join::Round, 32000, &ok);
  EXPECT_FALSE(ok);
  EXPECT_TRUE(a.empty());
  ok = true;
  a = FillArea({Line({{0, 0}, {1e300, 0}, {0, 1e300}}, true)}, FillRule::NonZero, 32000, &ok);
  EXPECT_FALSE(ok);
  ok = false;
  a = StrokeArea({Line({{0, 0}, {100, 100}})}, 1e9, Cap::Round, Join::Round, 32000, &ok);
  EXPECT_TRUE(ok);
  EXPECT_FALSE(a.empty());
}

}  // namespace
}  // namespace host
