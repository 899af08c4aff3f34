// Gradient pieces and host-laid pattern tiles, checked as areas: the pieces
// of a shape lie inside it and together cover it, whatever way they were
// cut (directly for convex shapes, through the polygon clipping otherwise);
// tiles of a turned pattern are clipped to the shape and to their tile.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "host/export.h"
#include "host/geometry.h"
#include "host/paint_servers.h"
#include "tests/support/case_name.h"

namespace host {
namespace {

const PageMap kMap = PageMap::For(200, 200);

double AreaOf(const Area& a) {
  double s = 0;
  for (const Ring& r : Rings(a)) {
    double t = 0;
    for (std::size_t i = 0; i < r.size(); ++i) {
      const IPt& p = r[i];
      const IPt& q = r[(i + 1) % r.size()];
      t += double(p.x) * q.y - double(q.x) * p.y;
    }
    s += t / 2;
  }
  return std::fabs(s);
}

std::vector<Polyline> PolysOf(const Path& path) {
  std::vector<Polyline> out;
  for (const Subpath& sp : path) {
    Polyline pl;
    pl.closed = true;
    pl.pts.push_back(sp.start);
    for (const Segment& s : sp.segs) pl.pts.push_back(s.p);
    out.push_back(std::move(pl));
  }
  return out;
}

// A shape on the page (pixels), in world units.
std::vector<Polyline> World(std::vector<std::vector<Pt>> rings) {
  std::vector<Polyline> out;
  for (auto& r : rings) {
    Polyline pl;
    pl.closed = true;
    for (Pt p : r) pl.pts.push_back(kMap.ToWorld(p));
    out.push_back(std::move(pl));
  }
  return out;
}

std::vector<Pt> Circle(double cx, double cy, double r, int n = 64) {
  std::vector<Pt> pts;
  for (int k = 0; k < n; ++k)
    pts.push_back(
        {cx + r * std::cos(2 * std::numbers::pi * k / n), cy + r * std::sin(2 * std::numbers::pi * k / n)});
  return pts;
}

struct ShapeCase {
  const char* name;
  std::vector<std::vector<Pt>> rings;  // page pixels, even-odd
};

const ShapeCase kShapes[] = {
    {"square", {{{20, 20}, {180, 20}, {180, 180}, {20, 180}}}},
    {"turned square", {{{100, 10}, {190, 100}, {100, 190}, {10, 100}}}},
    {"circle", {Circle(100, 100, 80)}},
    {"small circle", {Circle(60, 140, 3, 16)}},
    {"L shape", {{{20, 20}, {180, 20}, {180, 60}, {60, 60}, {60, 180}, {20, 180}}}},
    {"square with a hole",
     {{{20, 20}, {180, 20}, {180, 180}, {20, 180}}, {{60, 60}, {140, 60}, {140, 140}, {60, 140}}}},
};

struct PaintCase {
  const char* name;
  GradientDef def;
};

GradientStop Stop(double o, Rgb c) { return GradientStop{o, c, 1}; }

GradientDef Linear(std::vector<GradientStop> stops, Spread spread = Spread::Pad, Affine t = {}) {
  GradientDef d;
  d.stops = std::move(stops);
  d.spread = spread;
  d.transform = t;
  return d;
}
GradientDef Radial(double fx, double fy, std::vector<GradientStop> stops, Spread spread = Spread::Pad) {
  GradientDef d;
  d.radial = true;
  d.fx = fx;
  d.fy = fy;
  d.r = 0.4;
  d.stops = std::move(stops);
  d.spread = spread;
  return d;
}

const Rgb kRed{255, 0, 0}, kGreen{0, 200, 0}, kBlue{0, 0, 255};

const PaintCase kPaints[] = {
    {"linear two stops", Linear({Stop(0, kRed), Stop(1, kBlue)})},
    {"linear three stops inside", Linear({Stop(0.2, kRed), Stop(0.5, kGreen), Stop(0.8, kBlue)})},
    {"linear turned", Linear({Stop(0, kRed), Stop(0.5, kGreen), Stop(1, kBlue)}, Spread::Pad,
                             Affine{0.8, 0.6, -0.6, 0.8, 0.3, 0})},
    {"linear repeat", Linear({Stop(0, kRed), Stop(1, kBlue)}, Spread::Repeat, Affine{0.2, 0, 0, 1, 0, 0})},
    {"linear reflect", Linear({Stop(0, kRed), Stop(1, kGreen)}, Spread::Reflect, Affine{0.3, 0, 0, 1, 0, 0})},
    {"radial concentric", Radial(0.5, 0.5, {Stop(0, kRed), Stop(0.5, kGreen), Stop(1, kBlue)})},
    {"radial focal", Radial(0.3, 0.4, {Stop(0, kRed), Stop(1, kBlue)})},
    {"radial repeat", Radial(0.5, 0.5, {Stop(0, kRed), Stop(1, kBlue)}, Spread::Repeat)},
};

struct Combo {
  ShapeCase shape;
  PaintCase paint;
};

std::vector<Combo> Combos() {
  std::vector<Combo> out;
  for (const ShapeCase& s : kShapes)
    for (const PaintCase& p : kPaints) out.push_back({s, p});
  return out;
}

class GradientPieces : public ::testing::TestWithParam<Combo> {};

// Linear pieces tile the shape; radial ones are painted from the outside in,
// each over the middle of the one before: inside the shape, covering it.
TEST_P(GradientPieces, LieInsideTheShapeAndCoverIt) {
  const Combo& c = GetParam();
  bool ok = true;
  const std::vector<Polyline> polys = World(c.shape.rings);
  const Area shape = c.shape.rings.size() == 1 ? GradientFillArea(polys, FillRule::EvenOdd, kGuard, &ok)
                                               : FillArea(polys, FillRule::EvenOdd, kGuard, &ok);
  ASSERT_TRUE(ok);
  const Area exact = FillArea(polys, FillRule::EvenOdd, kGuard, &ok);
  // Taken directly or through the polygon clipping: the same area, to the
  // rounding of its points.
  EXPECT_NEAR(AreaOf(shape), AreaOf(exact), 1e-3 * AreaOf(exact));

  Path user;
  for (const auto& r : c.shape.rings) {
    Subpath sp;
    sp.start = r[0];
    for (std::size_t i = 1; i < r.size(); ++i) sp.segs.push_back({false, {}, {}, r[i]});
    sp.closed = true;
    user.push_back(std::move(sp));
  }
  auto g = PlaceGradient(c.paint.def, user, Affine{}, 1);
  ASSERT_TRUE(g);
  Warnings w(nullptr);
  const std::vector<ObjSpec> pieces = GradientObjects(shape, *g, kMap, w);
  ASSERT_FALSE(pieces.empty());
  std::vector<Polyline> all;
  double sum = 0;
  for (const ObjSpec& o : pieces) {
    const std::vector<Polyline> pp = PolysOf(o.path);
    const Area piece = FillArea(pp, FillRule::EvenOdd, kGuard, &ok);
    const double a = AreaOf(piece);
    sum += a;
    // Nothing outside the shape (a unit of rounding along the edges).
    const Area outside = Intersect(piece, {ClipRegion{ClipPart{polys, FillRule::EvenOdd}}}, kGuard, &ok);
    EXPECT_NEAR(AreaOf(outside), a, 2e-3 * AreaOf(exact) + 200) << c.shape.name << " / " << c.paint.name;
    all.insert(all.end(), pp.begin(), pp.end());
  }
  const double covered = AreaOf(FillArea(all, FillRule::NonZero, kGuard, &ok));
  EXPECT_NEAR(covered, AreaOf(exact), 2e-3 * AreaOf(exact) + 200) << c.shape.name << " / " << c.paint.name;
  if (!c.paint.def.radial) {
    // Slabs do not overlap.
    EXPECT_NEAR(sum, AreaOf(exact), 2e-3 * AreaOf(exact) + 200) << c.shape.name << " / " << c.paint.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Host, GradientPieces, ::testing::ValuesIn(Combos()),
                         testsupport::CaseNamed([](const Combo& c) {
                           return std::string(c.shape.name) + " " + c.paint.name;
                         }));

// A convex polygon is taken as it is, counter-clockwise; rounding that would
// dent it gives its hull; anything else is resolved by the polygon clipping.
TEST(GradientFillArea, ConvexPolygonsTakenDirectly) {
  bool ok = false;
  Area a = GradientFillArea({Polyline{{{0, 0}, {0, 100}, {100, 100}, {100, 0}}, true}}, FillRule::NonZero,
                            kGuard, &ok);
  ASSERT_TRUE(ok);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].outer.size(), 4u);
  EXPECT_GT(AreaOf(a), 9999);
  // Clockwise input comes out counter-clockwise (positive area).
  double s = 0;
  const Ring& r = a[0].outer;
  for (std::size_t i = 0; i < r.size(); ++i)
    s += double(r[i].x) * r[(i + 1) % r.size()].y - double(r[(i + 1) % r.size()].x) * r[i].y;
  EXPECT_GT(s, 0);
  // A point on the line between its neighbours is dropped.
  a = GradientFillArea({Polyline{{{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}}, true}}, FillRule::NonZero,
                       kGuard, &ok);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a[0].outer.size(), 4u);
  // Points a fraction apart that round onto a dent stay convex.
  a = GradientFillArea({Polyline{{{0, 0}, {10.4, 0.4}, {20, 0}, {20, 20}, {0, 20}}, true}}, FillRule::NonZero,
                       kGuard, &ok);
  ASSERT_EQ(a.size(), 1u);
  EXPECT_NEAR(AreaOf(a), 400, 10);
  // A self-crossing bow tie is two triangles, not one polygon.
  a = GradientFillArea({Polyline{{{0, 0}, {100, 100}, {100, 0}, {0, 100}}, true}}, FillRule::EvenOdd, kGuard,
                       &ok);
  EXPECT_EQ(a.size(), 2u);
  // Beyond the plane: cut by the polygon clipping.
  a = GradientFillArea({Polyline{{{-40000, 0}, {0, -10}, {40000, 0}, {0, 10}}, true}}, FillRule::NonZero,
                       kGuard, &ok);
  ASSERT_EQ(a.size(), 1u);
  for (const IPt& p : a[0].outer) EXPECT_LE(std::abs(p.x), kGuard);
}

// A pattern turned by 30 degrees laid out by the host over a square: every
// tile's shapes moved onto their tile and clipped to the square inside it.
TEST(PatternTiles, TurnedTilesCoverTheShapeInsideTheirTiles) {
  PatternPaint p;
  p.upright = false;
  const double c = std::cos(std::numbers::pi / 6), s = std::sin(std::numbers::pi / 6);
  p.origin = {100, 100};
  p.u = {20 * c, 20 * s};
  p.v = {-20 * s, 20 * c};
  // One shape filling the whole first tile.
  Shape sq;
  Subpath sp;
  sp.start = p.origin;
  for (Pt q : {Pt{p.origin.x + p.u.x, p.origin.y + p.u.y},
               Pt{p.origin.x + p.u.x + p.v.x, p.origin.y + p.u.y + p.v.y},
               Pt{p.origin.x + p.v.x, p.origin.y + p.v.y}})
    sp.segs.push_back({false, {}, {}, q});
  sp.closed = true;
  sq.path = {sp};
  sq.fill = Rgb{0, 0, 255};
  p.shapes = {sq};
  bool ok = true;
  const std::vector<Polyline> square = World({{{40, 40}, {160, 40}, {160, 160}, {40, 160}}});
  const Area area = FillArea(square, FillRule::EvenOdd, kGuard, &ok);
  Warnings w(nullptr);
  const std::vector<Shape> tiles = PatternTiles(area, p, kMap, w);
  // About (120 / 20)^2 tiles meet the square, each clipped to it.
  EXPECT_GT(tiles.size(), 36u);
  EXPECT_LT(tiles.size(), 80u);
  std::vector<Polyline> all;
  for (const Shape& t : tiles) {
    ASSERT_TRUE(t.clip);
    for (const ObjSpec& o : ObjectsFor(t, kMap, w)) {
      const std::vector<Polyline> pp = PolysOf(o.path);
      all.insert(all.end(), pp.begin(), pp.end());
    }
  }
  EXPECT_TRUE(w.seen().empty());
  const Area covered = FillArea(all, FillRule::NonZero, kGuard, &ok);
  EXPECT_NEAR(AreaOf(covered), AreaOf(area), 1e-3 * AreaOf(area));
  EXPECT_NEAR(AreaOf(Intersect(covered, {ClipRegion{ClipPart{square, FillRule::EvenOdd}}}, kGuard, &ok)),
              AreaOf(covered), 1e-3 * AreaOf(area));
}

// Tiles far smaller than the shape: at most 4096, with a warning.
TEST(PatternTiles, TileCountIsCapped) {
  PatternPaint p;
  p.upright = false;
  p.origin = {0, 0};
  p.u = {0.05, 0.05};
  p.v = {-0.05, 0.05};
  Shape dot;
  Subpath sp;
  sp.start = {0, 0};
  sp.segs = {{false, {}, {}, {0.05, 0.05}}, {false, {}, {}, {0, 0.1}}};
  sp.closed = true;
  dot.path = {sp};
  dot.fill = Rgb{255, 0, 0};
  p.shapes = {dot};
  bool ok = true;
  const Area area =
      FillArea(World({{{10, 10}, {190, 10}, {190, 190}, {10, 190}}}), FillRule::EvenOdd, kGuard, &ok);
  std::vector<std::string> said;
  Warnings w([&](const std::string& m) { said.push_back(m); });
  const std::vector<Shape> tiles = PatternTiles(area, p, kMap, w);
  EXPECT_LE(tiles.size(), 4096u);
  EXPECT_GT(tiles.size(), 0u);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("4096"), std::string::npos);
}

}  // namespace
}  // namespace host
