// The contour orientation check.
#include "converter/core/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core_test_util.h"
#include "orientation_reference.h"

namespace {

using coretest::MakePentets;
using coretest::ReadPentets;

constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND, B3 = PF_CONTOUREND;

// A character definition block from points; the closing entry is added.
plat::Block MakeCharDef(const std::vector<PENTET>& pts) {
  const std::size_t n = pts.size() + 1;
  plat::Block b = plat::Block::Alloc(CharDefSize(n));
  SetCharDefCount(b, std::uint16_t(n));
  CharPoints points = CharDefPoints(b);
  std::uint8_t* flags = CharDefFlags(b);
  for (std::size_t i = 0; i < pts.size(); ++i) {
    points.set(int(i), pts[i].x, pts[i].y);
    flags[i] = pts[i].flag;
  }
  points.set(int(n - 1), 0, 0);
  flags[n - 1] = M;
  return b;
}

// Signed area of each contour of a pentet list (the same measure the check
// uses, computed here from its definition).
std::vector<long> ContourAreas(const std::vector<PENTET>& pts) {
  std::vector<long> areas;
  for (std::size_t s = 0; s < pts.size();) {
    std::size_t e = s + 1;
    while (e < pts.size() && (pts[e].flag & PF_KINDMASK) != M) ++e;
    long a = 0;
    for (std::size_t i = s; i + 1 < e; ++i)
      a += long(pts[i + 1].y + pts[i].y) * (pts[i + 1].x - pts[i].x) / 2;
    areas.push_back(a);
    s = e;
  }
  return areas;
}

std::vector<PENTET> Square(int x0, int y0, int size, bool ccw, std::uint8_t moveFlag = M) {
  std::vector<PENTET> v;
  auto P = [](int x, int y, std::uint8_t f) { return PENTET{std::int16_t(x), std::int16_t(y), f}; };
  v.push_back(P(x0, y0, moveFlag));
  if (ccw) {
    v.push_back(P(x0 + size, y0, L));
    v.push_back(P(x0 + size, y0 + size, L));
    v.push_back(P(x0, y0 + size, L));
  } else {
    v.push_back(P(x0, y0 + size, L));
    v.push_back(P(x0 + size, y0 + size, L));
    v.push_back(P(x0 + size, y0, L));
  }
  // Read back from QGL, a contour's last point carries the contour-end bit
  // as its move-to does.
  v.push_back(P(x0, y0, std::uint8_t(L | (moveFlag & B3))));
  return v;
}

std::vector<PENTET> Concat(std::vector<PENTET> a, const std::vector<PENTET>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(Orientation, ContoursEndClockwiseOrAsHoles) {
  struct Case {
    const char* what;
    std::vector<PENTET> in;
    std::vector<int> sign;  // expected sign of each contour's area afterwards
  } cases[] = {
      {"square ccw", Square(0, 0, 100, true), {1}},
      {"square cw", Square(0, 0, 100, false), {1}},
      {"O from a foreign reader", Concat(Square(0, 0, 400, true), Square(100, 100, 200, false)), {1, 1}},
      {"O read back from QGL",
       Concat(Square(0, 0, 400, true, M | B3), Square(100, 100, 200, false, M | B3)),
       {1, -1}},
      {"O read back, inner already ccw",
       Concat(Square(0, 0, 400, false, M | B3), Square(100, 100, 200, true, M | B3)),
       {1, -1}},
      {"two separate squares from QGL",
       Concat(Square(0, 0, 100, true, M | B3), Square(300, 0, 100, true, M | B3)),
       {1, 1}},
      {"ring in a ring in a ring",
       Concat(Concat(Square(0, 0, 900, true, M | B3), Square(100, 100, 700, true, M | B3)),
              Square(300, 300, 300, true, M | B3)),
       {1, -1, 1}},
  };
  for (const Case& c : cases) {
    plat::Block p = MakePentets(c.in);
    plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
    EXPECT_EQ(CheckPents(p, work), 1) << c.what;
    auto out = ReadPentets(p);
    ASSERT_EQ(out.size(), c.in.size());
    auto areas = ContourAreas(out);
    ASSERT_EQ(areas.size(), c.sign.size()) << c.what;
    for (std::size_t i = 0; i < areas.size(); ++i)
      EXPECT_EQ(areas[i] > 0 ? 1 : -1, c.sign[i]) << c.what << ", contour " << i;
    // Kinds stay well formed: each contour starts with its move-to.
    for (std::size_t i = 0, s = 0; i < out.size(); ++i) {
      if ((out[i].flag & PF_KINDMASK) == M) s = i;
      if (i == s) {
        EXPECT_EQ(out[i].flag & PF_KINDMASK, M);
      } else {
        EXPECT_EQ(out[i].flag & PF_KINDMASK, L);
      }
    }
    EXPECT_EQ(work.size(), std::size_t(CHARDEF_WORK_SIZE));
  }
}

TEST(Orientation, ASquareIsReversedPointByPoint) {
  plat::Block p = MakePentets(Square(0, 0, 100, true));
  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  CheckPents(p, work);
  auto out = ReadPentets(p);
  const int expected[5][2] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[i].x, expected[i][0]);
    EXPECT_EQ(out[i].y, expected[i][1]);
  }
}

TEST(Orientation, ShortOutlinesAreLeftAlone) {
  struct Case {
    std::vector<PENTET> in;
    int result;
  } cases[] = {
      {{}, 0},
      {{{5, 5, M}}, 0},
      {{{0, 0, M}, {-100, 0, L}}, 1},  // move and one line: never reversed
      {{{0, 0, M}, {-100, 0, L}, {0, 0, M}, {0, 50, L}}, 1},
  };
  for (const Case& c : cases) {
    plat::Block p = MakePentets(c.in);
    plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
    EXPECT_EQ(CheckPents(p, work), c.result);
    auto out = ReadPentets(p);
    ASSERT_EQ(out.size(), c.in.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].x, c.in[i].x);
      EXPECT_EQ(out[i].y, c.in[i].y);
      EXPECT_EQ(out[i].flag, c.in[i].flag);
    }
  }
}

TEST(Orientation, CurvesAreReversedWithTheirKinds) {
  // Counter-clockwise: a half disc closed by a straight line.
  std::vector<PENTET> in{{0, 0, M}, {200, 0, L}, {200, 110, C}, {0, 110, C}, {0, 0, E | PF_MARK1}};
  plat::Block p = MakePentets(in);
  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  CheckPents(p, work);
  auto out = ReadPentets(p);
  const int expected[5][3] = {{0, 0, M | PF_MARK1}, {0, 110, C}, {200, 110, C}, {200, 0, E}, {0, 0, L}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[i].x, expected[i][0]) << i;
    EXPECT_EQ(out[i].y, expected[i][1]) << i;
    EXPECT_EQ(out[i].flag, expected[i][2]) << i;
  }
}

TEST(Orientation, LongOutlinesAreCheckedInAGrownBlock) {
  // A counter-clockwise polygon of 700 points: more than the 479 that fit.
  std::vector<PENTET> in;
  const int n = 700;
  for (int i = 0; i < n; ++i) {
    double a = 2 * M_PI * i / n;
    in.push_back({std::int16_t(std::lround(1000 * std::cos(a))),
                  std::int16_t(std::lround(1000 * std::sin(a))), std::uint8_t(i ? L : M)});
  }
  in.push_back({in[0].x, in[0].y, L});
  ASSERT_LT(ContourAreas(in)[0], 0);
  plat::Block p = MakePentets(in);
  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  EXPECT_EQ(CheckPents(p, work), 1);
  EXPECT_GT(ContourAreas(ReadPentets(p))[0], 0);
  EXPECT_GE(work.size(), CharDefSize(in.size() + 1));

  // When the block cannot grow, the outline passes unchecked.
  plat::Block q = MakePentets(in);
  plat::Block small = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  plat::FailNthAllocation(1);
  EXPECT_EQ(CheckPents(q, small), 0);
  plat::FailNthAllocation(0);
  EXPECT_LT(ContourAreas(ReadPentets(q))[0], 0);
}

TEST(Orientation, APentetBlockShorterThanItsCountIsTakenAtWhatItHolds) {
  plat::Block p = MakePentets(Square(0, 0, 100, true));
  SetPentetCount(p, 5000);
  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  EXPECT_EQ(CheckPents(p, work), 1);
  EXPECT_EQ(PentetCount(p), 5000);  // the count word is not the check's business
  SetPentetCount(p, 5);
  EXPECT_GT(ContourAreas(ReadPentets(p))[0], 0);

  plat::Block def = MakeCharDef(Square(0, 0, 10, true));
  SetCharDefCount(def, 900);  // claims more than the block holds
  EXPECT_EQ(CheckCharDefinition(def), 0);
}

TEST(Orientation, RayTouchesAtVertices) {
  struct Case {
    const char* what;
    std::vector<PENTET> other;  // the contour tested against (bit 3 set)
    int hole;
  } cases[] = {
      {"crossing through a vertex",
       {{0, 100, M | B3}, {50, 200, L}, {100, 100, L}, {50, -100, L}, {0, 100, L}},
       1},
      {"touching a vertex from the left",
       {{0, 100, M | B3}, {50, 200, L}, {0, 300, L}, {-50, 200, L}, {0, 100, L}},
       0},
      {"around the point", Square(-100, -100, 300, true, M | B3), 1},
      {"beside the point", Square(200, -100, 100, true, M | B3), 0},
      {"without bit 3 never counts", Square(-100, -100, 300, true, M), 0},
      {"a curve above the point",
       {{-100, -50, M | B3}, {-100, 300, C}, {200, 300, C}, {200, -50, E}, {-100, -50, L}},
       1},
      {"a curve and a line both above",
       {{-100, 50, M | B3}, {-100, 300, C}, {200, 300, C}, {200, 50, E}, {-100, 50, L}},
       0},
      {"a curve to the side",
       {{100, 50, M | B3}, {100, 300, C}, {400, 300, C}, {400, 50, E}, {100, 50, L}},
       0},
  };
  for (const Case& c : cases) {
    // The contour under test is a small square whose move-to is P = (50, 0).
    std::vector<PENTET> all = Square(50, 0, 5, false);
    all = Concat(all, c.other);
    plat::Block def = MakeCharDef(all);
    const int n = CharDefCount(def);
    EXPECT_EQ(IsSubpathHole(CharDefPoints(def), CharDefFlags(def), n, 0), c.hole) << c.what;
  }
}

TEST(Orientation, FindSubPathAndArea) {
  plat::Block def = MakeCharDef(Concat(Square(0, 0, 10, true), Square(20, 0, 10, false)));
  const int n = CharDefCount(def);
  EXPECT_EQ(FindSubPath(CharDefFlags(def), 0, n), 5);
  EXPECT_EQ(FindSubPath(CharDefFlags(def), 5, n), 10);
  EXPECT_EQ(FindSubPath(CharDefFlags(def), 3, n), 5);
  EXPECT_EQ(SubPathArea(CharDefPoints(def), 5), -100);
  EXPECT_EQ(SubPathArea(CharDefPoints(def) + 5, 5), 100);
  EXPECT_EQ(SubPathArea(CharDefPoints(def), 1), 0);
  // Terms are truncated one by one: (1 + 0) * 1 / 2 = 0, twice.
  plat::Block odd = MakeCharDef({{0, 0, M}, {1, 1, L}, {2, 0, L}});
  EXPECT_EQ(SubPathArea(CharDefPoints(odd), 3), 0);
  // Extreme coordinates keep the sign.
  plat::Block big = MakeCharDef(Square(-32768, -32768, 65535, false));
  EXPECT_GT(SubPathArea(CharDefPoints(big), 5), 0);
}

TEST(Orientation, ReversePathTable) {
  struct Case {
    std::vector<PENTET> in;
    std::vector<PENTET> out;
  } cases[] = {
      {{{0, 0, M}, {1, 0, L}, {2, 0, L}, {3, 0, L | PF_MARK1}},
       {{3, 0, M | PF_MARK1}, {2, 0, L}, {1, 0, L}, {0, 0, L}}},
      {{{0, 0, M}, {1, 0, C}, {2, 0, C}, {3, 0, E}}, {{3, 0, M}, {2, 0, C}, {1, 0, C}, {0, 0, E}}},
      {{{0, 0, M}, {1, 0, L}, {2, 0, C}, {3, 0, C}, {4, 0, E}, {5, 0, L}},
       {{5, 0, M}, {4, 0, L}, {3, 0, C}, {2, 0, C}, {1, 0, E}, {0, 0, L}}},
      {{{0, 0, M}, {1, 0, L}}, {{0, 0, M}, {1, 0, L}}},  // fewer than 3 entries: unchanged
  };
  for (const Case& c : cases) {
    plat::Block def = MakeCharDef(c.in);
    ReversePath(CharDefFlags(def), CharDefPoints(def), 0, int(c.in.size()) - 1);
    for (std::size_t i = 0; i < c.out.size(); ++i) {
      EXPECT_EQ(CharDefPoints(def).x(int(i)), c.out[i].x) << i;
      EXPECT_EQ(CharDefFlags(def)[i], c.out[i].flag) << i;
    }
  }
}

TEST(Orientation, LineIntersectionTable) {
  struct Case {
    int x1, y1, x2, y2, x3, y3, x4, y4;
    int result, x, y;
  } cases[] = {
      {0, 0, 10, 10, 0, 10, 10, 0, 1, 5, 5},
      {0, 0, 10, 0, 0, 5, 10, 5, 0, 0, 0},         // boxes apart
      {0, 0, 10, 10, 6, 0, 10, 3, 0, 0, 0},        // boxes overlap, lines miss
      {0, 0, 10, 0, 10, 0, 10, 10, 1, 10, 0},      // meeting at an end point
      {0, 0, 10, 0, 5, 0, 15, 0, 1, 0, 0},         // collinear: both numerators 0
      {0, 0, 3, 1, 1, 0, 1, 5, 1, 1, 0},           // 1/3 rounds down
      {0, 0, -2, -3, -1, -10, -1, 10, 1, -1, -2},  // -1.5 rounds away from zero
      {-32768, -32768, 32767, 32767, -32768, 32767, 32767, -32768, 1, 0, 0},
  };
  for (const Case& c : cases) {
    int x = 99, y = 99;
    EXPECT_EQ(LineIntersection(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, &x, &y), c.result)
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    if (c.result) {
      EXPECT_EQ(x, c.x);
      EXPECT_EQ(y, c.y);
    }
  }
}

// The check keeps the boxes of the contours to skip those that cannot meet
// the test ray; whatever it skips, the outline comes out as the plain walk
// (each contour against every other through IsSubpathHole) leaves it. Made
// outlines of nested, side by side and overlapping contours of lines and
// curves, with and without contour-end marks, a first entry that is no
// move-to and a move-to just before the closing entry.
TEST(Orientation, CheckMatchesThePlainWalkOnMadeOutlines) {
  auto plainWalk = [](plat::Block& b) {
    const int n = CharDefCount(b);
    CharPoints points = CharDefPoints(b);
    std::uint8_t* flags = CharDefFlags(b);
    for (int c = 0; c < n - 2;) {
      const int e = FindSubPath(flags, c, n);
      const std::int32_t area = SubPathArea(points + c, e - c);
      const int hole = IsSubpathHole(points, flags, n, c);
      if ((hole && area > 0) || (!hole && area < 0)) ReversePath(flags, points, c, e - 1);
      c = e;
    }
  };
  std::uint32_t seed = 12345;
  auto rnd = [&](int m) { return int((seed = seed * 1103515245u + 12345u) >> 16) % m; };
  for (int round = 0; round < 400; ++round) {
    std::vector<PENTET> pts;
    const int contours = 1 + rnd(6);
    for (int k = 0; k < contours; ++k) {
      // Squares and diamonds around a few centres: nested, apart or crossing.
      const int cx = rnd(4) * 150, cy = rnd(3) * 150, r = 20 + rnd(200);
      const bool curves = rnd(2) == 0, clockwise = rnd(2) == 0;
      std::uint8_t move = M;
      if (rnd(4) != 0) move |= B3;
      if (k == 0 && rnd(10) == 0) move = L;  // a first entry that is no move-to
      pts.push_back({std::int16_t(cx - r), std::int16_t(cy), move});
      const int dx[4] = {0, r, 0, -r}, dy[4] = {r, 0, -r, 0};
      for (int q = 0; q < 4; ++q) {
        const int i = clockwise ? q : 3 - q;
        const int x = cx + dx[i], y = cy + dy[i];
        if (curves) {
          pts.push_back({std::int16_t(x - r / 3), std::int16_t(y + rnd(40) - 20), C});
          pts.push_back({std::int16_t(x + rnd(40) - 20), std::int16_t(y - r / 3), C});
          pts.push_back({std::int16_t(x), std::int16_t(y), E});
        } else {
          pts.push_back({std::int16_t(x), std::int16_t(y), L});
        }
      }
    }
    if (rnd(8) == 0) pts.push_back({std::int16_t(rnd(600)), std::int16_t(rnd(400)), std::uint8_t(M | B3)});
    plat::Block a = MakeCharDef(pts), b = MakeCharDef(pts);
    ASSERT_EQ(CheckCharDefinition(a), 1);
    plainWalk(b);
    ASSERT_EQ(a.size(), b.size());
    EXPECT_EQ(std::vector<std::uint8_t>(a.data(), a.data() + a.size()),
              std::vector<std::uint8_t>(b.data(), b.data() + b.size()))
        << "outline " << round << " of " << contours << " contours";
  }
}

// Contours that take the quick ways of the check to their edges, each held
// against the plain check of orientation_reference.h and, where the answer
// is plain to see, against the hole test's answer for the first contour
// (its move-to is the test point (0, 0)).
TEST(Orientation, TrickyContoursAsThePlainCheckLeavesThem) {
  auto P = [](int x, int y, std::uint8_t f) { return orientref::Entry{x, y, f}; };
  const std::uint8_t MB = M | B3;
  // The contour under test: a small clockwise triangle at (0, 0).
  const std::vector<orientref::Entry> probe{P(0, 0, MB), P(0, 3, L), P(3, 0, L), P(0, 0, L | B3)};
  struct Case {
    const char* what;
    std::vector<orientref::Entry> others;
    int hole;  // -1: only compared with the plain check
  } cases[] = {
      // The middle chord point of this curve (two chords) lies exactly half
      // a unit right of the ray and rounds to the right; with the open
      // line's single left touch that makes one crossing.
      {"a chord point half a unit from the ray",
       {P(-4, 50, MB), P(0, 55, C), P(1, 55, C), P(5, 50, E), P(-5, 100, MB), P(0, 100, L)},
       1},
      {"the same half a unit to the left",
       {P(4, 50, MB), P(0, 55, C), P(-1, 55, C), P(-5, 50, E), P(5, 100, MB), P(0, 100, L)},
       -1},
      {"self-crossing bow tie around the point",
       {P(-100, -100, MB), P(100, 100, L), P(100, -100, L), P(-100, 100, L), P(-100, -100, L)},
       -1},
      {"zero area: a contour folded on itself", {P(-50, 20, MB), P(50, 20, L), P(-50, 20, L)}, -1},
      {"a curve bulging over the line that closes it",
       {P(-100, -10, MB), P(-100, 200, C), P(100, 200, C), P(100, -10, E), P(-100, -10, L)},
       1},
      {"a curve whose hidden control point alone reaches over the ray",
       {P(-100, 50, MB), P(-90, 90, C), P(300, 90, C), P(-10, 50, E), P(-100, 50, L)},
       -1},
      {"a curve dipping below the point and back",
       {P(-60, 40, MB), P(-20, -300, C), P(20, -300, C), P(60, 40, E), P(-60, 40, L)},
       -1},
      {"a curve from the ray itself",
       {P(0, 40, MB), P(30, 90, C), P(60, 90, C), P(60, 40, E), P(0, 40, L)},
       -1},
      {"a curve running along the ray",
       {P(0, 20, MB), P(0, 60, C), P(0, 100, C), P(0, 140, E), P(-40, 80, L), P(0, 20, L)},
       -1},
      {"a contour touching the test point", {P(0, 0, MB), P(-80, 80, L), P(80, 80, L), P(0, 0, L)}, -1},
      {"an edge through the test point", {P(-50, -50, MB), P(50, 50, L), P(50, -60, L), P(-50, -50, L)}, -1},
      {"one-point contours and a contour of a single line",
       {P(0, 50, MB), P(10, 60, MB), P(-10, 70, L), P(0, 90, MB)},
       -1},
      {"touching squares, one around the point",
       {P(-20, -20, MB), P(-20, 20, L), P(20, 20, L), P(20, -20, L), P(-20, -20, L), P(20, -20, MB),
        P(20, 20, L), P(60, 20, L), P(60, -20, L), P(20, -20, L)},
       1},
      {"a huge curve near the coordinate limits",
       {P(-32768, -32768, MB), P(-32768, 32767, C), P(32767, 32767, C), P(32767, -32768, E),
        P(-32768, -32768, L)},
       1},
      {"a tiny curve over the point", {P(-1, 1, MB), P(-1, 2, C), P(1, 2, C), P(1, 1, E), P(-1, 1, L)}, -1},
  };
  for (const Case& c : cases) {
    auto all = probe;
    all.insert(all.end(), c.others.begin(), c.others.end());
    for (int marked = 0; marked < 2; ++marked) {
      auto in = all;
      if (!marked)
        for (auto& e : in) e.flag &= std::uint8_t(~B3);
      std::vector<PENTET> pts;
      for (const auto& e : in) pts.push_back({std::int16_t(e.x), std::int16_t(e.y), e.flag});
      plat::Block def = MakeCharDef(pts);
      const int n = CharDefCount(def);
      in.push_back({0, 0, M});
      if (marked && c.hole >= 0) {
        EXPECT_EQ(orientref::Hole(in, 0), c.hole) << c.what;
        EXPECT_EQ(IsSubpathHole(CharDefPoints(def), CharDefFlags(def), n, 0), c.hole) << c.what;
      }
      for (int k = 0; k < n - 1; ++k) {
        if ((CharDefFlags(def)[k] & PF_KINDMASK) != M) continue;
        EXPECT_EQ(IsSubpathHole(CharDefPoints(def), CharDefFlags(def), n, k), orientref::Hole(in, k))
            << c.what << ", contour at " << k << (marked ? ", marked" : "");
      }
      const auto want = orientref::Check(in);
      ASSERT_EQ(CheckCharDefinition(def), 1);
      for (int i = 0; i < n; ++i) {
        EXPECT_EQ(CharDefPoints(def).x(i), want[i].x) << c.what << " entry " << i;
        EXPECT_EQ(CharDefPoints(def).y(i), want[i].y) << c.what << " entry " << i;
        EXPECT_EQ(CharDefFlags(def)[i], want[i].flag) << c.what << " entry " << i;
      }
    }
  }
}

// Made outlines of many overlapping curves and lines at random, against the
// plain check: the check's shortcuts meet every arrangement of chord ends
// and ray.
TEST(Orientation, RandomCurvesAsThePlainCheckLeavesThem) {
  std::uint32_t seed = 2024;
  auto rnd = [&](int m) { return int((seed = seed * 1103515245u + 12345u) >> 16) % m; };
  for (int round = 0; round < 3000; ++round) {
    std::vector<PENTET> pts;
    const int contours = 1 + rnd(4), span = round % 3 == 0 ? 12 : round % 3 == 1 ? 80 : 2000;
    for (int k = 0; k < contours; ++k) {
      pts.push_back({std::int16_t(rnd(span) - span / 2), std::int16_t(rnd(span) - span / 2),
                     std::uint8_t(rnd(5) ? M | B3 : M)});
      for (int seg = 1 + rnd(4); seg > 0; --seg) {
        if (rnd(3) == 0) {
          pts.push_back({std::int16_t(rnd(span) - span / 2), std::int16_t(rnd(span) - span / 2), L});
        } else {
          for (std::uint8_t f : {C, C, E})
            pts.push_back({std::int16_t(rnd(span) - span / 2), std::int16_t(rnd(span) - span / 2), f});
        }
      }
      if (rnd(2)) pts.push_back({pts[pts.size() - 1].x, pts[pts.size() - 1].y, L});
    }
    std::vector<orientref::Entry> in;
    for (const auto& p : pts) in.push_back({p.x, p.y, p.flag});
    in.push_back({0, 0, M});
    const auto want = orientref::Check(in);
    plat::Block def = MakeCharDef(pts);
    ASSERT_EQ(CheckCharDefinition(def), 1);
    for (int i = 0; i < int(want.size()); ++i) {
      ASSERT_EQ(CharDefPoints(def).x(i), want[i].x) << "outline " << round << " entry " << i;
      ASSERT_EQ(CharDefPoints(def).y(i), want[i].y) << "outline " << round << " entry " << i;
      ASSERT_EQ(CharDefFlags(def)[i], want[i].flag) << "outline " << round << " entry " << i;
    }
  }
}

}  // namespace
