// The clipping library through its nine entries, linked against the real
// libclip.so (and opened once more by name, as the filter does).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "clip/clip.h"

namespace {

// A host path, built the way the host lays one out.
struct PathBuilder {
  std::vector<POINT> pts;
  std::vector<std::uint8_t> types;
  std::size_t subStart = 0;

  PathBuilder& Move(int x, int y) {
    subStart = pts.size();
    return Add(x, y, 0x00);
  }
  PathBuilder& Line(int x, int y) { return Add(x, y, 0x44); }
  PathBuilder& Curve(int x1, int y1, int x2, int y2, int x3, int y3) {
    Add(x1, y1, 0xC0);
    Add(x2, y2, 0xC0);
    return Add(x3, y3, 0x80);
  }
  // Marks the current subpath closed on its first and last node.
  PathBuilder& Close() {
    types[subStart] |= NT_fClosed;
    types.back() |= NT_fClosed;
    return *this;
  }
  PathBuilder& Rect(int x0, int y0, int x1, int y1) {
    return Move(x0, y0).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0).Close();
  }
  // A circle of four Beziers.
  PathBuilder& Circle(int cx, int cy, int r) {
    const int k = int(std::lround(r * 0.5522847498));
    Move(cx + r, cy);
    Curve(cx + r, cy + k, cx + k, cy + r, cx, cy + r);
    Curve(cx - k, cy + r, cx - r, cy + k, cx - r, cy);
    Curve(cx - r, cy - k, cx - k, cy - r, cx, cy - r);
    Curve(cx + k, cy - r, cx + r, cy - k, cx + r, cy);
    return Close();
  }
  // Marks the current subpath as the first of a letter.
  PathBuilder& Letter() {
    types[subStart] |= NT_fLetter;
    return *this;
  }
  PathBuilder& Poly(std::initializer_list<std::pair<int, int>> p) {
    bool first = true;
    for (auto [x, y] : p) {
      if (first)
        Move(x, y);
      else
        Line(x, y);
      first = false;
    }
    return Close();
  }
  PathBuilder& Add(int x, int y, std::uint8_t t) {
    pts.push_back(POINT{std::int16_t(x), std::int16_t(y)});
    types.push_back(t);
    return *this;
  }
  POINT* P() { return pts.data(); }
  std::uint8_t* T() { return types.data(); }
  std::int16_t N() const { return std::int16_t(pts.size()); }
};

// A clip context as the filter holds one, with its lifetime.
struct Ctx {
  ClipContextS c{};
  Ctx() { EXPECT_EQ(CLIPINIT(&c), 1); }
  ~Ctx() { CLIPEXIT(&c); }
  std::int16_t Region(PathBuilder& p) { return SETCLIPPINGREGION(p.P(), p.T(), p.N(), &c); }
  std::int16_t Pgon(PathBuilder& p) { return CLIPGENPGON(p.P(), p.T(), p.N(), &c); }
};

// The result fields by value: they sit unaligned in the packed record, so
// the assertion macros must not bind references to them.
POINT* Pts(const ClipContextS& c) { return c.lpResultPoints; }
std::uint8_t* Types(const ClipContextS& c) { return c.lpResultNodeTypes; }
int Count(const ClipContextS& c) { return c.nResultPoints; }

struct Ring {
  std::vector<POINT> pts;  // as delivered, closing point included
  bool closed;
};

std::vector<Ring> Rings(const ClipContextS& c) {
  std::vector<Ring> out;
  for (int i = 0; i < c.nResultPoints; ++i) {
    const std::uint8_t t = c.lpResultNodeTypes[i];
    if (NodeSeg(t) == SEG_START) out.push_back(Ring{{}, (t & NT_fClosed) != 0});
    out.back().pts.push_back(c.lpResultPoints[i]);
  }
  return out;
}

double Area(const Ring& r) {
  double a = 0;
  for (std::size_t i = 0; i + 1 < r.pts.size(); ++i)
    a += double(r.pts[i].x) * r.pts[i + 1].y - double(r.pts[i + 1].x) * r.pts[i].y;
  return a / 2;
}

bool InsideRing(const Ring& r, double x, double y) {
  bool in = false;
  for (std::size_t i = 0, j = r.pts.size() - 1; i < r.pts.size(); j = i++) {
    const double xi = r.pts[i].x, yi = r.pts[i].y, xj = r.pts[j].x, yj = r.pts[j].y;
    if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
  }
  return in;
}
// Inside the result by parity, as the file is drawn.
bool Inside(const std::vector<Ring>& rings, double x, double y) {
  bool in = false;
  for (const Ring& r : rings) in ^= InsideRing(r, x, y);
  return in;
}
// Outer rings run counter-clockwise (y up) and holes clockwise, so the
// signed areas add up to the covered area.
double CoveredArea(const std::vector<Ring>& rings) {
  double a = 0;
  for (const Ring& r : rings) a += Area(r);
  return a;
}

// Every result: rings start with 0x0C, run with 0x44, end on their first
// point with 0x4C; lines start with 0x04.
void ExpectWellFormed(const ClipContextS& c) {
  ASSERT_GE(Count(c), 0);
  if (c.nResultPoints == 0) return;
  ASSERT_NE(Pts(c), nullptr);
  ASSERT_NE(Types(c), nullptr);
  for (const Ring& r : Rings(c)) {
    if (r.closed) {
      ASSERT_GE(r.pts.size(), 4u);
      EXPECT_EQ(r.pts.front().x, r.pts.back().x);
      EXPECT_EQ(r.pts.front().y, r.pts.back().y);
    } else {
      ASSERT_GE(r.pts.size(), 2u);
    }
  }
  std::size_t ringStart = 0;
  for (int i = 0; i < c.nResultPoints; ++i) {
    const std::uint8_t t = c.lpResultNodeTypes[i];
    const bool last = i + 1 == c.nResultPoints || NodeSeg(c.lpResultNodeTypes[i + 1]) == SEG_START;
    if (NodeSeg(t) == SEG_START) {
      ringStart = i;
      EXPECT_TRUE(t == 0x0C || t == 0x04) << "node " << i;
    } else if (c.lpResultNodeTypes[ringStart] == 0x0C) {
      EXPECT_EQ(t, last ? 0x4C : 0x44) << "node " << i;
    } else {
      EXPECT_EQ(t, 0x44) << "node " << i;
    }
  }
}

class ClipLib : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(CLIPDLLINIT(nullptr, 0, nullptr, 1), 1); }
};

// ---------------------------------------------------------------------------
struct AreaCase {
  const char* name;
  PathBuilder subject, region;
  double area;  // expected covered area of the result
  std::vector<std::pair<double, double>> in, out;
};

std::vector<AreaCase> AreaCases() {
  std::vector<AreaCase> v;
  auto add = [&](const char* n, PathBuilder s, PathBuilder r, double a,
                 std::vector<std::pair<double, double>> in, std::vector<std::pair<double, double>> out) {
    v.push_back(AreaCase{n, std::move(s), std::move(r), a, std::move(in), std::move(out)});
  };
  add("square against overlapping square", PathBuilder().Rect(0, 0, 100, 100),
      PathBuilder().Rect(50, 50, 150, 150), 2500, {{75, 75}}, {{25, 25}, {125, 125}, {75, 25}});
  add("square inside the region", PathBuilder().Rect(10, 10, 20, 20), PathBuilder().Rect(0, 0, 100, 100), 100,
      {{15, 15}}, {{5, 5}});
  add("region inside the square", PathBuilder().Rect(0, 0, 100, 100), PathBuilder().Rect(10, 10, 20, 20), 100,
      {{15, 15}}, {{5, 5}, {50, 50}});
  add("subject with a hole", PathBuilder().Rect(0, 0, 100, 100).Rect(25, 25, 75, 75),
      PathBuilder().Rect(-10, -10, 200, 200), 7500, {{10, 10}, {90, 90}}, {{50, 50}});
  // The same hole running the other way round: parity does not care.
  add("hole of the same orientation",
      PathBuilder().Rect(0, 0, 100, 100).Poly({{25, 25}, {25, 75}, {75, 75}, {75, 25}}),
      PathBuilder().Rect(-10, -10, 200, 200), 7500, {{10, 10}}, {{50, 50}});
  add("region with a hole", PathBuilder().Rect(0, 0, 100, 100),
      PathBuilder().Rect(0, 0, 100, 100).Rect(25, 25, 75, 75), 7500, {{10, 10}}, {{50, 50}});
  add("hole cut in half by the region", PathBuilder().Rect(0, 0, 100, 100).Rect(25, 25, 75, 75),
      PathBuilder().Rect(0, 0, 50, 100), 5000 - 1250, {{10, 50}}, {{40, 50}, {60, 50}});
  add("bow tie (self-intersecting)", PathBuilder().Poly({{0, 0}, {100, 100}, {100, 0}, {0, 100}, {0, 0}}),
      PathBuilder().Rect(-1, -1, 101, 101), 5000, {{10, 50}, {90, 50}}, {{50, 10}, {50, 90}});
  add("pentagram: its centre is outside by parity",
      PathBuilder().Poly({{0, 1000}, {588, -809}, {-951, 309}, {951, 309}, {-588, -809}, {0, 1000}}),
      PathBuilder().Rect(-2000, -2000, 2000, 2000), -1, {{0, 700}}, {{0, 0}});
  add("whole 16-bit plane against itself", PathBuilder().Rect(-32768, -32768, 32767, 32767),
      PathBuilder().Rect(-32768, -32768, 32767, 32767), 65535.0 * 65535.0, {{0, 0}, {-32767, 32766}}, {});
  add("huge square against a corner region", PathBuilder().Rect(-32768, -32768, 32767, 32767),
      PathBuilder().Rect(32000, 32000, 32767, 32767), 767.0 * 767, {{32500, 32500}}, {{0, 0}});
  add("region of two subpaths", PathBuilder().Rect(0, 0, 100, 10),
      PathBuilder().Rect(0, 0, 20, 20).Rect(80, 0, 100, 20), 400, {{10, 5}, {90, 5}}, {{50, 5}});
  // Without letter marks, overlapping subpaths cancel by parity; as two
  // letters they add up, each keeping its own counter.
  add("overlapping subpaths by parity", PathBuilder().Rect(0, 0, 100, 100),
      PathBuilder().Rect(0, 0, 60, 100).Rect(40, 0, 100, 100), 8000, {{20, 50}, {80, 50}}, {{50, 50}});
  add("overlapping letters add up", PathBuilder().Rect(0, 0, 100, 100),
      PathBuilder().Rect(0, 0, 60, 100).Letter().Rect(40, 0, 100, 100).Letter(), 10000,
      {{20, 50}, {50, 50}, {80, 50}}, {});
  add("letters keep their counters", PathBuilder().Rect(0, 0, 100, 100),
      PathBuilder()
          .Rect(0, 0, 60, 100)
          .Letter()
          .Rect(10, 10, 30, 90)
          .Rect(40, 0, 100, 100)
          .Letter()
          .Rect(70, 10, 90, 90),
      10000 - 1600 - 1600, {{50, 50}, {35, 50}}, {{20, 50}, {80, 50}});
  add("subject letters add up", PathBuilder().Rect(0, 0, 60, 100).Letter().Rect(40, 0, 100, 100).Letter(),
      PathBuilder().Rect(0, 0, 100, 50), 5000, {{50, 25}}, {{50, 75}});
  add("half a circle", PathBuilder().Circle(0, 0, 10000), PathBuilder().Rect(0, -20000, 20000, 20000),
      M_PI * 1e8 / 2, {{5000, 0}}, {{-5000, 0}, {9990, 9990}});
  return v;
}

TEST_F(ClipLib, AreaAndCoverageTable) {
  for (AreaCase& c : AreaCases()) {
    SCOPED_TRACE(c.name);
    Ctx ctx;
    ASSERT_EQ(ctx.Region(c.region), 1);
    ASSERT_EQ(ctx.Pgon(c.subject), 1);
    ExpectWellFormed(ctx.c);
    const std::vector<Ring> rings = Rings(ctx.c);
    if (c.area >= 0) {
      EXPECT_NEAR(CoveredArea(rings), c.area, c.area * 1e-3 + 1);
    }
    for (auto [x, y] : c.in) EXPECT_TRUE(Inside(rings, x, y)) << x << "," << y;
    for (auto [x, y] : c.out) EXPECT_FALSE(Inside(rings, x, y)) << x << "," << y;
    EXPECT_EQ(RELEASEPGONCLIP(&ctx.c), 1);
  }
}

// Nothing left: the answer is success and the count is below 3.
TEST_F(ClipLib, NothingLeftTable) {
  struct Case {
    const char* name;
    PathBuilder subject, region;
  } cases[] = {
      {"disjoint squares", PathBuilder().Rect(0, 0, 10, 10), PathBuilder().Rect(20, 20, 30, 30)},
      {"touching at an edge only", PathBuilder().Rect(0, 0, 10, 10), PathBuilder().Rect(10, 0, 20, 10)},
      {"subject inside the region's hole", PathBuilder().Rect(40, 40, 60, 60),
       PathBuilder().Rect(0, 0, 100, 100).Rect(25, 25, 75, 75)},
      {"no points", PathBuilder(), PathBuilder().Rect(0, 0, 10, 10)},
      {"one point", PathBuilder().Move(5, 5), PathBuilder().Rect(0, 0, 10, 10)},
      {"two points", PathBuilder().Move(1, 1).Line(9, 9).Close(), PathBuilder().Rect(0, 0, 10, 10)},
      {"collinear points", PathBuilder().Poly({{1, 1}, {5, 5}, {9, 9}}), PathBuilder().Rect(0, 0, 10, 10)},
      {"zero-area region", PathBuilder().Rect(0, 0, 10, 10), PathBuilder().Poly({{0, 0}, {5, 5}, {10, 10}})},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx;
    ASSERT_EQ(ctx.Region(c.region), 1);
    EXPECT_EQ(ctx.Pgon(c.subject), 1);
    EXPECT_LT(Count(ctx.c), 3);
    EXPECT_EQ(RELEASEPGONCLIP(&ctx.c), 1);
  }
}

TEST_F(ClipLib, DegenerateRegionFailsAndKeepsNothing) {
  for (int n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    Ctx ctx;
    PathBuilder big = PathBuilder().Rect(-100, -100, 100, 100);
    ASSERT_EQ(ctx.Region(big), 1);
    PathBuilder small;
    for (int i = 0; i < n; ++i) i == 0 ? small.Move(i, i) : small.Line(i * 10, i);
    EXPECT_EQ(ctx.Region(small), 0);
    PathBuilder subject = PathBuilder().Rect(0, 0, 10, 10);
    EXPECT_EQ(ctx.Pgon(subject), 1);
    EXPECT_EQ(Count(ctx.c), 0) << "a failed region must not leave the old one in force";
    RELEASEPGONCLIP(&ctx.c);
  }
}

TEST_F(ClipLib, BadArgumentsAnswerZero) {
  Ctx ctx;
  PathBuilder r = PathBuilder().Rect(0, 0, 10, 10);
  ASSERT_EQ(ctx.Region(r), 1);
  PathBuilder s = PathBuilder().Rect(0, 0, 5, 5);
  EXPECT_EQ(CLIPGENPGON(s.P(), s.T(), -1, &ctx.c), 0);
  EXPECT_EQ(CLIPGENPGON(nullptr, s.T(), s.N(), &ctx.c), 0);
  EXPECT_EQ(CLIPGENPGON(s.P(), nullptr, s.N(), &ctx.c), 0);
  EXPECT_EQ(CLIPGENPGON(nullptr, nullptr, 0, &ctx.c), 1);  // an empty subject leaves nothing
  EXPECT_EQ(Count(ctx.c), 0);
  EXPECT_EQ(CLIPGENPGON(s.P(), s.T(), s.N(), nullptr), 0);
  EXPECT_EQ(SETCLIPPINGREGION(nullptr, r.T(), r.N(), &ctx.c), 0);
  EXPECT_EQ(CLIPGENPGONPLINE(s.P(), s.T(), -5, &ctx.c), 0);
  RELEASEPGONCLIP(&ctx.c);
  RELEASEPLINECLIP(&ctx.c);
}

// A context the filter never started (or already ended) is not ours: every
// entry answers 0 and leaves the record as it is.
TEST_F(ClipLib, UnknownContextIsLeftAlone) {
  ClipContextS c;
  std::memset(&c, 0xA5, sizeof c);
  const ClipContextS before = c;
  PathBuilder r = PathBuilder().Rect(0, 0, 10, 10);
  EXPECT_EQ(SETCLIPPINGREGION(r.P(), r.T(), r.N(), &c), 0);
  EXPECT_EQ(CLIPGENPGON(r.P(), r.T(), r.N(), &c), 0);
  EXPECT_EQ(CLIPGENPGONPLINE(r.P(), r.T(), r.N(), &c), 0);
  EXPECT_EQ(CLIPGENPLINE(r.P(), r.T(), r.N(), &c), 0);
  EXPECT_EQ(RELEASEPGONCLIP(&c), 0);
  EXPECT_EQ(RELEASEPLINECLIP(&c), 0);
  EXPECT_EQ(CLIPEXIT(&c), 0);
  EXPECT_EQ(std::memcmp(&c, &before, sizeof c), 0);

  ClipContextS ended{};
  ASSERT_EQ(CLIPINIT(&ended), 1);
  ASSERT_EQ(CLIPEXIT(&ended), 1);
  EXPECT_EQ(CLIPGENPGON(r.P(), r.T(), r.N(), &ended), 0);
}

// A context started over (CLIPINIT without CLIPEXIT, as a stack context of
// the filter may be) begins empty.
TEST_F(ClipLib, InitStartsOver) {
  Ctx ctx;
  PathBuilder r = PathBuilder().Rect(0, 0, 10, 10);
  ASSERT_EQ(ctx.Region(r), 1);
  PathBuilder s = PathBuilder().Rect(0, 0, 5, 5);
  ASSERT_EQ(ctx.Pgon(s), 1);
  ASSERT_GT(Count(ctx.c), 0);
  ASSERT_EQ(CLIPINIT(&ctx.c), 1);
  EXPECT_EQ(Count(ctx.c), 0);
  EXPECT_EQ(Pts(ctx.c), nullptr);
  EXPECT_EQ(ctx.Pgon(s), 1);
  EXPECT_EQ(Count(ctx.c), 0) << "no region after a fresh start";
}

TEST_F(ClipLib, ReleaseClearsOnlyItsOwnResult) {
  Ctx ctx;
  PathBuilder r = PathBuilder().Rect(0, 0, 100, 100);
  ASSERT_EQ(ctx.Region(r), 1);
  PathBuilder s = PathBuilder().Rect(50, 50, 150, 150);
  ASSERT_EQ(ctx.Pgon(s), 1);
  ASSERT_EQ(Count(ctx.c), 5);
  // A line clip now shows in the fields; releasing the polygon result
  // leaves it there.
  PathBuilder line = PathBuilder().Move(-50, 50).Line(50, 50);
  ASSERT_EQ(CLIPGENPGONPLINE(line.P(), line.T(), line.N(), &ctx.c), 1);
  ASSERT_EQ(Count(ctx.c), 2);
  const POINT* shown = ctx.c.lpResultPoints;
  EXPECT_EQ(RELEASEPGONCLIP(&ctx.c), 1);
  EXPECT_EQ(Pts(ctx.c), shown);
  EXPECT_EQ(Count(ctx.c), 2);
  EXPECT_EQ(std::min(shown[0].x, shown[1].x), 0);
  EXPECT_EQ(std::max(shown[0].x, shown[1].x), 50);
  EXPECT_EQ(RELEASEPLINECLIP(&ctx.c), 1);
  EXPECT_EQ(Count(ctx.c), 0);
  EXPECT_EQ(Pts(ctx.c), nullptr);
  EXPECT_EQ(Types(ctx.c), nullptr);
}

// The filter clips a fountain band against the object and hands the result,
// unreleased, to a clip against a pattern tile, and may clip a result again
// on its own context.
TEST_F(ClipLib, ResultFeedsAnotherClip) {
  Ctx object, tile;
  PathBuilder objShape = PathBuilder().Circle(0, 0, 1000);
  PathBuilder tileShape = PathBuilder().Rect(0, 0, 2000, 2000);
  ASSERT_EQ(object.Region(objShape), 1);
  ASSERT_EQ(tile.Region(tileShape), 1);
  PathBuilder band = PathBuilder().Rect(-2000, -100, 2000, 100);
  ASSERT_EQ(object.Pgon(band), 1);
  ASSERT_GE(Count(object.c), 3);
  ASSERT_EQ(CLIPGENPGON(Pts(object.c), Types(object.c), Count(object.c), &tile.c), 1);
  ExpectWellFormed(tile.c);
  std::vector<Ring> rings = Rings(tile.c);
  EXPECT_TRUE(Inside(rings, 500, 50));
  EXPECT_FALSE(Inside(rings, -500, 50));
  EXPECT_FALSE(Inside(rings, 1500, 50));
  EXPECT_NEAR(CoveredArea(rings), 1000 * 100, 1000);  // 1000 wide, less the rounded end

  // Same context: the subject is the result being replaced.
  ASSERT_EQ(CLIPGENPGON(Pts(tile.c), Types(tile.c), Count(tile.c), &tile.c), 1);
  ExpectWellFormed(tile.c);
  EXPECT_NEAR(CoveredArea(Rings(tile.c)), CoveredArea(rings), 1);
  RELEASEPGONCLIP(&tile.c);
  RELEASEPGONCLIP(&object.c);
}

// ---------------------------------------------------------------------------
// Curves

struct Bez {
  double x[4], y[4];
  void At(double t, double& px, double& py) const {
    const double u = 1 - t;
    px = u * u * u * x[0] + 3 * u * u * t * x[1] + 3 * u * t * t * x[2] + t * t * t * x[3];
    py = u * u * u * y[0] + 3 * u * u * t * y[1] + 3 * u * t * t * y[2] + t * t * t * y[3];
  }
  // Distance to the curve: a coarse search, then a fine one around the best.
  double Distance(double px, double py) const {
    auto d = [&](double t) {
      double qx, qy;
      At(t, qx, qy);
      return std::hypot(px - qx, py - qy);
    };
    const int n = 4000;
    double bestT = 0, best = d(0);
    for (int i = 1; i <= n; ++i)
      if (d(double(i) / n) < best) best = d(double(i) / n), bestT = double(i) / n;
    for (int i = -1000; i <= 1000; ++i) {
      const double t = std::clamp(bestT + i / (1000.0 * n), 0.0, 1.0);
      best = std::min(best, d(t));
    }
    return best;
  }
};

// Closed shapes of one curve and a straight closing edge, against a region
// that holds them whole. The curve becomes as many points as the host's step
// rule gives (larger extent * 512 / 32766, 16 to 224), at equal parameter
// steps: every vertex lies within a unit of the curve, and every chord
// within what n equal steps allow, 3/4 * max|P0 - 2P1 + P2|, |P1 - 2P2 + P3|
// over (n - 1)^2, plus that unit.
TEST_F(ClipLib, CurvesFlattenWithinTolerance) {
  struct Case {
    const char* name;
    int x[4], y[4];
    int points;  // of the curve, both ends included
    bool exact;  // false: rounding makes some of them collinear, and those go
  } cases[] = {
      {"arch 1000 wide", {0, 0, 1000, 1000}, {0, 1000, 1000, 0}, 16, true},
      {"arch 4000 wide", {0, 0, 4000, 4000}, {0, 1000, 1000, 0}, 62, true},
      {"arch 32766 wide", {-16383, -16383, 16383, 16383}, {0, 16000, 16000, 0}, 224, true},
      {"bulge 20000 tall", {0, 8000, 8000, 0}, {-10000, -5000, 5000, 10000}, 224, false},
      {"tiny curve", {0, 0, 10, 10}, {0, 10, 10, 0}, 16, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bez b;
    for (int i = 0; i < 4; ++i) b.x[i] = c.x[i], b.y[i] = c.y[i];
    PathBuilder s;
    s.Move(c.x[0], c.y[0]).Curve(c.x[1], c.y[1], c.x[2], c.y[2], c.x[3], c.y[3]).Line(c.x[0], c.y[0]).Close();
    Ctx ctx;
    PathBuilder r = PathBuilder().Rect(-32768, -32768, 32767, 32767);
    ASSERT_EQ(ctx.Region(r), 1);
    ASSERT_EQ(ctx.Pgon(s), 1);
    ExpectWellFormed(ctx.c);
    const std::vector<Ring> rings = Rings(ctx.c);
    ASSERT_EQ(rings.size(), 1u);
    const Ring& ring = rings[0];
    const double d = std::max(std::hypot(b.x[0] - 2 * b.x[1] + b.x[2], b.y[0] - 2 * b.y[1] + b.y[2]),
                              std::hypot(b.x[1] - 2 * b.x[2] + b.x[3], b.y[1] - 2 * b.y[2] + b.y[3]));
    const double chord = 0.75 * d / ((c.points - 1.0) * (c.points - 1.0)) + 1.0;
    // All vertices are on the curve: the closing edge joins its two ends.
    for (const POINT& p : ring.pts) EXPECT_LE(b.Distance(p.x, p.y), 1.0) << p.x << "," << p.y;
    std::size_t onCurveEdges = 0;
    for (std::size_t i = 0; i + 1 < ring.pts.size(); ++i) {
      const POINT a = ring.pts[i], e = ring.pts[i + 1];
      const bool closingEdge = (a.x == c.x[0] && a.y == c.y[0] && e.x == c.x[3] && e.y == c.y[3]) ||
                               (e.x == c.x[0] && e.y == c.y[0] && a.x == c.x[3] && a.y == c.y[3]);
      if (closingEdge) continue;
      ++onCurveEdges;
      EXPECT_LE(b.Distance((a.x + e.x) / 2.0, (a.y + e.y) / 2.0), chord) << "edge " << i;
    }
    if (c.exact) {
      EXPECT_EQ(int(ring.pts.size()) - 1, c.points);
      EXPECT_EQ(onCurveEdges, std::size_t(c.points - 1));
    } else {
      EXPECT_LE(int(ring.pts.size()) - 1, c.points);
    }
  }
}

TEST_F(ClipLib, CircleAreaAndRadius) {
  for (int r : {50, 1000, 10000, 16000}) {
    SCOPED_TRACE(r);
    Ctx ctx;
    PathBuilder region = PathBuilder().Rect(-20000, -20000, 20000, 20000);
    PathBuilder circle = PathBuilder().Circle(0, 0, r);
    ASSERT_EQ(ctx.Region(region), 1);
    ASSERT_EQ(ctx.Pgon(circle), 1);
    const std::vector<Ring> rings = Rings(ctx.c);
    ASSERT_EQ(rings.size(), 1u);
    // Four Beziers are a circle to 0.03 % of the radius; add a unit of rounding.
    for (const POINT& p : rings[0].pts) EXPECT_NEAR(std::hypot(p.x, p.y), r, r * 3e-4 + 1.0);
    EXPECT_NEAR(CoveredArea(rings), M_PI * r * r, M_PI * r * r * 2e-3 + 4.0 * r);
    RELEASEPGONCLIP(&ctx.c);
  }
}

// A curve end whose control nodes are missing is a straight segment; control
// nodes on their own add nothing.
TEST_F(ClipLib, MalformedCurvesAreStraight) {
  struct Case {
    const char* name;
    std::vector<POINT> pts;
    std::vector<std::uint8_t> types;
    double area;
  } cases[] = {
      {"curve end right after the start",
       {{0, 0}, {100, 0}, {100, 100}, {0, 100}},
       {0x08, 0x80, 0x40, 0x48},
       10000},
      {"curve end after one control",
       {{0, 0}, {50, -50}, {100, 0}, {100, 100}, {0, 100}},
       {0x08, 0xC0, 0x80, 0x40, 0x48},
       10000},
      {"stray control nodes",
       {{0, 0}, {500, 500}, {100, 0}, {100, 100}, {-700, 3}, {0, 100}},
       {0x08, 0xC0, 0x40, 0x40, 0xC0, 0x48},
       10000},
      {"no start node", {{0, 0}, {100, 0}, {100, 100}, {0, 100}}, {0x48, 0x40, 0x40, 0x48}, 10000},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx;
    PathBuilder r = PathBuilder().Rect(-1000, -1000, 1000, 1000);
    ASSERT_EQ(ctx.Region(r), 1);
    ASSERT_EQ(CLIPGENPGON(c.pts.data(), c.types.data(), std::int16_t(c.pts.size()), &ctx.c), 1);
    EXPECT_NEAR(CoveredArea(Rings(ctx.c)), c.area, 1);
    RELEASEPGONCLIP(&ctx.c);
  }
}

// ---------------------------------------------------------------------------
// Line clips

TEST_F(ClipLib, LineClipsTable) {
  struct Case {
    const char* name;
    PathBuilder subject;
    bool all;  // CLIPGENPLINE rather than CLIPGENPGONPLINE
    int rings, lines;
    double area;
  } cases[] = {
      {"open line across the region", PathBuilder().Move(-50, 50).Line(150, 50), false, 0, 1, 0},
      {"open line through a hole", PathBuilder().Move(-50, 50).Line(150, 50), false, 0, 1, 0},
      {"open line outside", PathBuilder().Move(-50, 150).Line(150, 150), false, 0, 0, 0},
      {"closed square stays a polygon", PathBuilder().Rect(50, 50, 150, 150), false, 1, 0, 2500},
      {"square and open line", PathBuilder().Rect(50, 50, 150, 150).Move(-50, 10).Line(150, 10), false, 1, 1,
       2500},
      {"all lines: a closed square keeps its closing edge", PathBuilder().Rect(-50, 20, 150, 80), true, 0, 2,
       0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ctx ctx;
    PathBuilder r = PathBuilder().Rect(0, 0, 100, 100);
    ASSERT_EQ(ctx.Region(r), 1);
    auto entry = c.all ? CLIPGENPLINE : CLIPGENPGONPLINE;
    ASSERT_EQ(entry(c.subject.P(), c.subject.T(), c.subject.N(), &ctx.c), 1);
    ExpectWellFormed(ctx.c);
    int rings = 0, lines = 0;
    std::vector<Ring> closed;
    for (const Ring& ring : Rings(ctx.c)) {
      if (ring.closed) {
        ++rings;
        closed.push_back(ring);
      } else {
        ++lines;
        for (const POINT& p : ring.pts) {
          EXPECT_GE(p.x, 0);
          EXPECT_LE(p.x, 100);
          EXPECT_GE(p.y, 0);
          EXPECT_LE(p.y, 100);
        }
      }
    }
    EXPECT_EQ(rings, c.rings);
    EXPECT_EQ(lines, c.lines);
    EXPECT_NEAR(CoveredArea(closed), c.area, 1);
    EXPECT_EQ(RELEASEPLINECLIP(&ctx.c), 1);
  }
}

// ---------------------------------------------------------------------------
// Limits and hostile input

// Concentric circles whose flattened result needs more points than a short
// can count: the clip fails and leaves nothing rather than a cut count.
TEST_F(ClipLib, ResultTooLargeForItsCountFails) {
  PathBuilder s;
  for (int r = 12000; r < 16000; r += 50) s.Circle(0, 0, r);
  Ctx ctx;
  PathBuilder region = PathBuilder().Rect(-20000, -20000, 20000, 20000);
  ASSERT_EQ(ctx.Region(region), 1);
  EXPECT_EQ(ctx.Pgon(s), 0);
  EXPECT_EQ(Count(ctx.c), 0);
  EXPECT_EQ(Pts(ctx.c), nullptr);
  RELEASEPGONCLIP(&ctx.c);
}

// A path of hundreds of wild full-page curves, whose edges cross each other
// millions of times, is refused rather than worked on for minutes; so is a
// region like it.
TEST_F(ClipLib, OverlyComplexPathsAreRefused) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> coord(-32000, 32000);
  PathBuilder wild;
  wild.Move(0, 0);
  for (int i = 0; i < 300; ++i)
    wild.Curve(coord(rng), coord(rng), coord(rng), coord(rng), coord(rng), coord(rng));
  wild.Close();
  Ctx ctx;
  PathBuilder r = PathBuilder().Rect(-32000, -32000, 32000, 32000);
  ASSERT_EQ(ctx.Region(r), 1);
  EXPECT_EQ(ctx.Pgon(wild), 0);
  EXPECT_EQ(Count(ctx.c), 0);
  RELEASEPGONCLIP(&ctx.c);
  EXPECT_EQ(ctx.Region(wild), 0);
  PathBuilder s = PathBuilder().Rect(0, 0, 10, 10);
  EXPECT_EQ(ctx.Pgon(s), 1);
  EXPECT_EQ(Count(ctx.c), 0);
  RELEASEPGONCLIP(&ctx.c);
}

// Random node types and points: every answer is a well-formed result.
TEST_F(ClipLib, RandomPathsGiveWellFormedResults) {
  std::mt19937 rng(20240611);
  std::uniform_int_distribution<int> coord(-32768, 32767), small(-200, 200), len(0, 40), type(0, 255);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    const bool wide = round % 2;
    auto c = [&] { return std::int16_t(wide ? coord(rng) : small(rng)); };
    std::vector<POINT> sp(len(rng)), rp(len(rng));
    std::vector<std::uint8_t> st(sp.size()), rt(rp.size());
    for (auto& p : sp) p = POINT{c(), c()};
    for (auto& p : rp) p = POINT{c(), c()};
    for (auto& t : st) t = std::uint8_t(type(rng));
    for (auto& t : rt) t = std::uint8_t(type(rng));
    Ctx ctx;
    SETCLIPPINGREGION(rp.data(), rt.data(), std::int16_t(rp.size()), &ctx.c);
    ASSERT_EQ(CLIPGENPGON(sp.data(), st.data(), std::int16_t(sp.size()), &ctx.c), 1);
    ExpectWellFormed(ctx.c);
    ASSERT_EQ(CLIPGENPGONPLINE(sp.data(), st.data(), std::int16_t(sp.size()), &ctx.c), 1);
    ExpectWellFormed(ctx.c);
    RELEASEPGONCLIP(&ctx.c);
    RELEASEPLINECLIP(&ctx.c);
  }
}

// The filter binds the nine entries by name from the library file.
TEST(ClipLibrary, ExportsTheNineEntriesByName) {
  const std::string path = std::string(KERNOLA_BIN_DIR) + "/libclip.so";
  void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : kClipEntryNames) EXPECT_NE(dlsym(lib, name), nullptr) << name;
  dlclose(lib);
  // Clipper and the library's own helpers stay inside: the library defines
  // the nine names and nothing else in its dynamic symbol table.
  const std::string cmd = "nm -D --defined-only '" + path + "'";
  FILE* nm = popen(cmd.c_str(), "r");
  ASSERT_NE(nm, nullptr);
  std::set<std::string> exported;
  char line[512];
  while (std::fgets(line, sizeof line, nm)) {
    char type = 0;
    char name[400] = {};
    if (std::sscanf(line, "%*s %c %399s", &type, name) == 2 && (type == 'T' || type == 'D' || type == 'B'))
      exported.insert(name);
  }
  ASSERT_EQ(pclose(nm), 0) << "nm (binutils) is needed";
  const std::set<std::string> entries(std::begin(kClipEntryNames), std::end(kClipEntryNames));
  EXPECT_EQ(exported, entries);
}

}  // namespace

namespace {

// Copies of one subpath in a region or a subject cancel in pairs, as the
// parity within a letter says, without the union paying for every copy
// against every other: 7 001 triangles give one, 7 000 give none.
TEST_F(ClipLib, RepeatedSubpathsCancelInPairs) {
  for (int copies : {7001, 7000}) {
    SCOPED_TRACE(copies);
    PathBuilder many;
    for (int i = 0; i < copies; ++i) many.Poly({{0, 0}, {1000, 0}, {500, 1000}});
    Ctx ctx;
    ASSERT_EQ(ctx.Region(many), 1);
    PathBuilder all = PathBuilder().Rect(-2000, -2000, 2000, 2000);
    ASSERT_EQ(ctx.Pgon(all), 1);
    EXPECT_NEAR(CoveredArea(Rings(ctx.c)), copies % 2 ? 500000 : 0, 600);
    RELEASEPGONCLIP(&ctx.c);
  }
}

}  // namespace
