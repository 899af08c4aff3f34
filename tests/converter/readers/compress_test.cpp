// Point reduction: the joint measure, the single fit, the run rules, and the
// reduction of real Latin Modern outlines (read by the Type 1 reader) held
// against the original curves.
#include "converter/readers/compress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/core/report.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND;

plat::Block Buf(const std::vector<PENTET>& pts) {
  plat::Block b = plat::Block::Alloc(2 + pts.size() * PENTET_SIZE);
  SetPentetCount(b, std::uint16_t(pts.size()));
  for (std::size_t i = 0; i < pts.size(); ++i) PutPentet(b, i, pts[i]);
  return b;
}

std::vector<PENTET> Points(const plat::Block& b) {
  std::vector<PENTET> v;
  for (std::size_t i = 0; i < PentetCount(b); ++i) v.push_back(GetPentet(b, i));
  return v;
}

bool Same(const std::vector<PENTET>& a, const std::vector<PENTET>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].flag != b[i].flag) return false;
  return true;
}

struct Pt {
  double x, y;
};
Pt Lerp(Pt a, Pt b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
Pt Bez(const Pt p[4], double t) {
  Pt a = Lerp(p[0], p[1], t), b = Lerp(p[1], p[2], t), c = Lerp(p[2], p[3], t);
  Pt d = Lerp(a, b, t), e = Lerp(b, c, t);
  return Lerp(d, e, t);
}
PENTET Rounded(Pt p, std::uint8_t flag) {
  return {std::int16_t(std::lround(p.x)), std::int16_t(std::lround(p.y)), flag};
}

// One cubic cut into n equal pieces: a smooth chain of n segments.
void AppendSplitCubic(std::vector<PENTET>* out, const Pt p[4], int n, std::uint8_t endMark = 0) {
  for (int i = 0; i < n; ++i) {
    double t0 = double(i) / n, t1 = double(i + 1) / n;
    // The piece between t0 and t1 has controls along the derivative.
    Pt a = Bez(p, t0), d = Bez(p, t1);
    auto deriv = [&](double t) {
      double u = 1 - t;
      return Pt{3 * (u * u * (p[1].x - p[0].x) + 2 * u * t * (p[2].x - p[1].x) + t * t * (p[3].x - p[2].x)),
                3 * (u * u * (p[1].y - p[0].y) + 2 * u * t * (p[2].y - p[1].y) + t * t * (p[3].y - p[2].y))};
    };
    double h = (t1 - t0) / 3;
    Pt da = deriv(t0), dd = deriv(t1);
    out->push_back(Rounded({a.x + da.x * h, a.y + da.y * h}, C));
    out->push_back(Rounded({d.x - dd.x * h, d.y - dd.y * h}, C));
    out->push_back(Rounded(d, std::uint8_t(E | endMark)));
  }
}

// ---- the largest distance between two outlines ------------------------------

std::vector<Pt> Flatten(const std::vector<PENTET>& pts, std::size_t from, std::size_t to) {
  std::vector<Pt> poly{{double(pts[from].x), double(pts[from].y)}};
  for (std::size_t i = from + 1; i <= to;) {
    if ((pts[i].flag & PF_KINDMASK) == PF_CONTROL) {
      Pt q[4] = {poly.back(),
                 {double(pts[i].x), double(pts[i].y)},
                 {double(pts[i + 1].x), double(pts[i + 1].y)},
                 {double(pts[i + 2].x), double(pts[i + 2].y)}};
      for (int k = 1; k <= 32; ++k) poly.push_back(Bez(q, k / 32.0));
      i += 3;
    } else {
      poly.push_back({double(pts[i].x), double(pts[i].y)});
      ++i;
    }
  }
  return poly;
}

double PointToPoly(Pt p, const std::vector<Pt>& poly) {
  double best = 1e300;
  for (std::size_t i = 0; i + 1 < poly.size(); ++i) {
    Pt a = poly[i], b = poly[i + 1];
    double vx = b.x - a.x, vy = b.y - a.y, len2 = vx * vx + vy * vy;
    double t = len2 > 0 ? std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0, 1.0) : 0.0;
    best = std::min(best, std::hypot(p.x - a.x - t * vx, p.y - a.y - t * vy));
  }
  if (poly.size() == 1) best = std::hypot(p.x - poly[0].x, p.y - poly[0].y);
  return best;
}

struct Check {
  bool ok = true;
  std::string why;
  double maxDistance = 0;
};

// The reduced outline against the original: every point that is not inside
// a reduced curve run (moves, lines, references) comes through with its
// flags, and so does every curve end at a corner; the on-outline points of the result are
// points of the original, in order; between two of them both outlines are
// compared both ways.
Check Compare(const std::vector<PENTET>& in, const std::vector<PENTET>& out) {
  Check r;
  std::size_t i = 0;
  if (in.empty() || out.empty()) {
    r.ok = in.empty() == out.empty();
    return r;
  }
  if (!Same({in[0]}, {out[0]})) return {false, "first pentet changed", 0};
  for (std::size_t j = 1; j < out.size(); ++j) {
    const PENTET& o = out[j];
    std::uint8_t kind = o.flag & PF_KINDMASK;
    if (kind == PF_CONTROL && !(o.flag & PF_REFERENCE)) continue;
    // Find the same on-outline point further on in the original; only
    // controls and curve ends of smooth runs may be skipped.
    std::size_t k = i + 1;
    while (k < in.size() && !(in[k].x == o.x && in[k].y == o.y &&
                              (kind != PF_CURVEEND || (in[k].flag & PF_KINDMASK) == PF_CURVEEND) &&
                              (kind == PF_CURVEEND || in[k].flag == o.flag))) {
      std::uint8_t ik = in[k].flag & PF_KINDMASK;
      if ((in[k].flag & PF_REFERENCE) || ik == PF_MOVETO || ik == PF_LINETO)
        return {false, "pentet " + std::to_string(k) + " lost", 0};
      // A curve end where the outline turns sharply into the next curve is
      // a corner: it must stay.
      if (ik == PF_CURVEEND && k + 1 < in.size() && (in[k + 1].flag & PF_KINDMASK) == PF_CONTROL &&
          in.size() > 2) {
        plat::Block b = Buf(in);
        if (CrossPents(b, int(k) - 1, int(k), int(k), int(k) + 1) > COMPRESS_MAX_CROSS)
          return {false, "corner at pentet " + std::to_string(k) + " lost", 0};
      }
      ++k;
    }
    if (k == in.size()) return {false, "output pentet " + std::to_string(j) + " not in the original", 0};
    if (kind == PF_CURVEEND && !(o.flag & PF_REFERENCE)) {
      std::vector<Pt> a = Flatten(in, i, k);
      std::vector<Pt> b = Flatten(out, j - 3, j);
      for (Pt p : a) r.maxDistance = std::max(r.maxDistance, PointToPoly(p, b));
      for (Pt p : b) r.maxDistance = std::max(r.maxDistance, PointToPoly(p, a));
    }
    i = k;
  }
  return r;
}

// ---- the joint measure ----------------------------------------------------------

TEST(CrossPents, SineOfTheJoint) {
  struct Case {
    const char* what;
    std::vector<PENTET> pts;  // a, b, c, d
    int expected;
  } cases[] = {
      {"straight on", {{0, 0, M}, {10, 0, L}, {10, 0, L}, {30, 0, L}}, 0},
      {"full reversal", {{0, 0, M}, {10, 0, L}, {10, 0, L}, {-5, 0, L}}, 0},
      {"right angle", {{0, 0, M}, {10, 0, L}, {10, 0, L}, {10, 7, L}}, 256},
      {"45 degrees", {{0, 0, M}, {10, 0, L}, {10, 0, L}, {20, 10, L}}, 181},
      {"first direction of no length", {{3, 3, M}, {3, 3, L}, {3, 3, L}, {9, 1, L}}, 0},
      {"second direction of no length", {{0, 0, M}, {5, 9, L}, {5, 9, L}, {5, 9, L}}, 0},
      // Differences of 17 bits: the cross product does not fit 32.
      {"whole range", {{-32768, -32768, M}, {32767, 32767, L}, {32767, -32768, L}, {-32768, 32767, L}}, 256},
  };
  for (const auto& c : cases) {
    plat::Block b = Buf(c.pts);
    EXPECT_EQ(CrossPents(b, 0, 1, 2, 3), c.expected) << c.what;
  }
}

TEST(CompressTolerance, GrowsWithTheEm) {
  EXPECT_NEAR(CompressTolerance(1000), 0.9, 1e-9);
  EXPECT_NEAR(CompressTolerance(2048), 1.424, 1e-9);
  EXPECT_NEAR(CompressTolerance(0), 0.4, 1e-9);
}

// ---- one fit ----------------------------------------------------------------------

std::vector<SAMPLEPT> SamplesOf(const Pt p[4], int n) {
  std::vector<SAMPLEPT> s;
  for (int i = 0; i < n; ++i) {
    Pt q = Bez(p, double(i) / (n - 1));
    s.push_back({std::int16_t(std::lround(q.x)), std::int16_t(std::lround(q.y))});
  }
  return s;
}

TEST(Calc1, RecoversACubicFromItsSamples) {
  Compress().Reset();
  // Even speed along the curve, so that chord length is close to the
  // curve's own parameter.
  const Pt p[4] = {{0, 0}, {333, 100}, {667, 100}, {1000, 0}};
  std::vector<SAMPLEPT> s = SamplesOf(p, 41);
  SAMPLEPT r[4];
  float err = calc1(41, 0, 36, s.data(), r, 333, 100, -333, 100);
  EXPECT_LT(err, 0.9f);
  EXPECT_EQ(r[0].x, 0);
  EXPECT_EQ(r[0].y, 0);
  EXPECT_EQ(r[3].x, 1000);
  EXPECT_EQ(r[3].y, 0);
  // Chord length is not the curve's own parameter, so the controls come
  // back near, not at, the originals; the curve itself must be close.
  Pt fit[4] = {{double(r[0].x), double(r[0].y)},
               {double(r[1].x), double(r[1].y)},
               {double(r[2].x), double(r[2].y)},
               {double(r[3].x), double(r[3].y)}};
  double worst = 0;
  for (int k = 0; k <= 64; ++k) {
    Pt a = Bez(p, k / 64.0);
    double best = 1e9;
    for (int m = 0; m <= 512; ++m) {
      Pt b = Bez(fit, m / 512.0);
      best = std::min(best, std::hypot(a.x - b.x, a.y - b.y));
    }
    worst = std::max(worst, best);
  }
  EXPECT_LT(worst, 2.0);
  // A curve of uneven speed fits less well under chord length: the error
  // (a third of the root mean square) of the same least squares computed
  // apart from the code is 4.496.
  const Pt q[4] = {{0, 0}, {100, 300}, {400, 300}, {500, 0}};
  s = SamplesOf(q, 41);
  EXPECT_NEAR(calc1(41, 0, 36, s.data(), r, 100, 300, -100, 300), 4.496, 0.01);
  EXPECT_NEAR(r[1].x, 94.8, 1);
  EXPECT_NEAR(r[1].y, 284.5, 1);
  EXPECT_NEAR(r[2].x, 405.2, 1);
  EXPECT_NEAR(r[2].y, 284.5, 1);
}

TEST(Calc1, KeptSumsGiveTheFreshResult) {
  const Pt p[4] = {{10, -40}, {300, 500}, {700, -200}, {900, 350}};
  std::vector<SAMPLEPT> s = SamplesOf(p, 41);
  // Jitter so the windows are no exact cubic.
  for (std::size_t i = 0; i < s.size(); ++i) s[i].y = std::int16_t(s[i].y + (i % 3) * 2 - 2);
  auto fresh = [&](int n, SAMPLEPT r[4]) {
    Compress().Reset();
    return calc1(n, 0, n, s.data(), r, 290, 540, -200, -550);
  };
  SAMPLEPT a[4], b[4];
  // The retry pattern of the fitting: full window, then one segment (four
  // samples) shorter adding one sample, then shorter again from the start.
  Compress().Reset();
  float e1 = calc1(41, 0, 36, s.data(), a, 290, 540, -200, -550);
  float f1 = fresh(41, b);
  EXPECT_EQ(e1, f1);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

  Compress().Reset();
  calc1(41, 0, 36, s.data(), a, 290, 540, -200, -550);
  float e2 = calc1(37, 36, 36, s.data(), a, 290, 540, -200, -550);
  float f2 = fresh(37, b);
  EXPECT_EQ(e2, f2);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);

  Compress().Reset();
  calc1(41, 0, 36, s.data(), a, 290, 540, -200, -550);
  calc1(37, 36, 36, s.data(), a, 290, 540, -200, -550);
  float e3 = calc1(33, 0, 28, s.data(), a, 290, 540, -200, -550);
  float f3 = fresh(33, b);
  EXPECT_EQ(e3, f3);
  EXPECT_EQ(std::memcmp(a, b, sizeof a), 0);
}

TEST(Calc1, DegenerateWindowsAreStraightAndPerfect) {
  struct Case {
    const char* what;
    std::vector<SAMPLEPT> s;
    int t0x, t0y;
  } cases[] = {
      {"two samples", {{0, 0}, {50, 80}}, 3, 4},
      {"no length", {{7, 7}, {7, 7}, {7, 7}, {7, 7}, {7, 7}}, 3, 4},
  };
  for (const auto& c : cases) {
    Compress().Reset();
    SAMPLEPT r[4];
    EXPECT_EQ(calc1(int(c.s.size()), 0, 0, c.s.data(), r, c.t0x, c.t0y, 1, 1), 0.0f) << c.what;
    EXPECT_EQ(r[1].x, c.s.front().x) << c.what;
    EXPECT_EQ(r[1].y, c.s.front().y) << c.what;
    EXPECT_EQ(r[2].x, c.s.back().x) << c.what;
    EXPECT_EQ(r[2].y, c.s.back().y) << c.what;
  }
  // A start tangent of no length: the equations are singular and the fit is
  // the chord, whose error tells how far the samples are from it.
  std::vector<SAMPLEPT> bulge = {{0, 0}, {25, 30}, {50, 40}, {75, 30}, {100, 0}};
  SAMPLEPT r[4];
  Compress().Reset();
  float err = calc1(5, 0, 0, bulge.data(), r, 0, 0, -10, 10);
  EXPECT_EQ(r[1].x, 0);
  EXPECT_EQ(r[1].y, 0);
  EXPECT_EQ(r[2].x, 100);
  EXPECT_EQ(r[2].y, 0);
  EXPECT_GT(err, 5.0f);
}

// ---- the reduction of buffers ----------------------------------------------

class CompressTest : public ReaderTest {};

TEST_F(CompressTest, EmptyBufferGivesZero) {
  plat::Block b = Buf({});
  EXPECT_EQ(CompressPents(&b, 1000), 0);
}

TEST_F(CompressTest, BuffersThatKeepEveryPentet) {
  const Pt cub[4] = {{0, 0}, {100, 300}, {400, 300}, {500, 0}};
  std::vector<PENTET> oneCurve = {{0, 0, M}};
  AppendSplitCubic(&oneCurve, cub, 1, PF_MARK1);
  std::vector<PENTET> corner = {{0, 0, M},   {0, 100, C},   {100, 100, C}, {100, 0, E},
                                {200, 0, C}, {200, 100, C}, {300, 100, E}};  // turns by 90 degrees
  std::vector<PENTET> lines = {{0, 0, M},   {100, 0, L}, {100, 100, L | PF_MARK1}, {0, 100, L}, {50, 50, M},
                               {60, 50, L}, {60, 60, L}};
  // A reference whose kind bits say control is no curve.
  std::vector<PENTET> reference = {
      {65, 0, C | PF_REFERENCE}, {0, 0, M},   {10, 10, C}, {20, 10, C}, {30, 0, E},
      {1, 1, C | PF_REFERENCE},  {40, 10, C}, {50, 10, C}};
  // A curve cut short at the end of the buffer is copied, not read past.
  std::vector<PENTET> cutShort = {{0, 0, M},  {10, 10, C},  {20, 10, C},
                                  {30, 0, E}, {40, -10, C}, {50, -10, C}};
  struct Case {
    const char* what;
    std::vector<PENTET> pts;
  } cases[] = {{"one curve, marks kept", oneCurve},
               {"a corner", corner},
               {"only lines", lines},
               {"references", reference},
               {"curve cut short", cutShort}};
  for (const auto& c : cases) {
    plat::Block b = Buf(c.pts);
    EXPECT_EQ(CompressPents(&b, 1000), c.pts.size()) << c.what;
    EXPECT_TRUE(Same(Points(b), c.pts)) << c.what;
    EXPECT_EQ(b.size(), std::max<std::size_t>(c.pts.size() * 5 + 2, 10)) << c.what;
  }
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(CompressTest, SmoothChainBecomesOneSegment) {
  const Pt arc[4] = {{0, 0}, {333, 100}, {667, 100}, {1000, 0}};
  for (bool reversal : {false, true}) {
    std::vector<PENTET> pts = {{0, 0, M}};
    AppendSplitCubic(&pts, arc, 4, PF_MARK1);
    if (reversal) {
      // Back along the same curve: a full reversal is a smooth joint too.
      const Pt back[4] = {arc[3], arc[2], arc[1], arc[0]};
      AppendSplitCubic(&pts, back, 4);
    }
    plat::Block b = Buf(pts);
    std::uint16_t n = CompressPents(&b, 1000);
    std::vector<PENTET> out = Points(b);
    ASSERT_EQ(n, out.size());
    EXPECT_LT(out.size(), pts.size());
    // The end is exactly the last end replaced, with a fresh flag: the
    // marks of the points inside the run are gone.
    EXPECT_EQ(out.back().x, pts.back().x);
    EXPECT_EQ(out.back().y, pts.back().y);
    EXPECT_EQ(out.back().flag, E);
    Check chk = Compare(pts, out);
    EXPECT_TRUE(chk.ok) << chk.why;
    EXPECT_LT(chk.maxDistance, 2.0);
    if (!reversal) {
      EXPECT_EQ(out.size(), 4u);
    }
  }
}

TEST_F(CompressTest, RunStopsAfterTenSegments) {
  const Pt arc[4] = {{0, 0}, {0, 552}, {448, 1000}, {1000, 1000}};
  std::vector<PENTET> pts = {{0, 0, M}};
  AppendSplitCubic(&pts, arc, 11, PF_MARK1);
  plat::Block b = Buf(pts);
  CompressPents(&b, 1000);
  std::vector<PENTET> out = Points(b);
  // The first ten segments are reduced; the eleventh is a run of its own,
  // copied whole with its mark.
  ASSERT_GE(out.size(), 7u);
  EXPECT_LT(out.size(), pts.size());
  const std::size_t n = out.size();
  EXPECT_EQ(out[n - 4].x, pts[30].x);
  EXPECT_EQ(out[n - 4].y, pts[30].y);
  EXPECT_EQ(out[n - 4].flag, E);
  EXPECT_TRUE(Same({out[n - 3], out[n - 2], out[n - 1]}, {pts[31], pts[32], pts[33]}));
  EXPECT_EQ(out[n - 1].flag, E | PF_MARK1);
  Check chk = Compare(pts, out);
  EXPECT_TRUE(chk.ok) << chk.why;
}

TEST_F(CompressTest, ZeroStartTangentKeepsABentRun) {
  // First control on the start point: only a straight fit is possible, and
  // the samples of this run lie far from the chord.
  std::vector<PENTET> bent = {{0, 0, M},     {0, 0, C},    {30, 80, C}, {100, 100, E},
                              {170, 120, C}, {200, 60, C}, {200, 0, E}};
  plat::Block b = Buf(bent);
  EXPECT_EQ(CompressPents(&b, 1000), 7);
  // Kept segment by segment, with fresh flags.
  std::vector<PENTET> outB = Points(b);
  for (std::size_t i = 0; i < bent.size(); ++i) {
    EXPECT_EQ(outB[i].x, bent[i].x);
    EXPECT_EQ(outB[i].y, bent[i].y);
  }
}

TEST_F(CompressTest, ThreeHundredNinetySevenPoints) {
  // One move and 132 smooth segments: a long wavy stroke, then a line back.
  std::vector<PENTET> pts = {{0, 0, M}};
  Pt at{0, 0};
  for (int i = 0; i < 33; ++i) {
    double dy = (i % 2 ? -1 : 1) * 150.0;
    const Pt wave[4] = {at, {at.x + 100, at.y + dy}, {at.x + 300, at.y + dy}, {at.x + 400, at.y}};
    AppendSplitCubic(&pts, wave, 4);
    at = wave[3];
  }
  pts.push_back({0, 0, L});
  ASSERT_EQ(pts.size(), 398u);
  pts.pop_back();
  pts.back().flag = E | PF_MARK1;  // and a mark at the very end, inside a run
  ASSERT_EQ(pts.size(), 397u);
  plat::Block b = Buf(pts);
  std::uint16_t n = CompressPents(&b, 2048);
  std::vector<PENTET> out = Points(b);
  EXPECT_EQ(n, out.size());
  EXPECT_LE(out.size(), pts.size() / 2);
  Check chk = Compare(pts, out);
  EXPECT_TRUE(chk.ok) << chk.why;
  EXPECT_LT(chk.maxDistance, 8 * CompressTolerance(2048));
  EXPECT_EQ(b.size(), out.size() * 5 + 2);
}

TEST_F(CompressTest, OutOfMemoryLeavesTheOutline) {
  const Pt arc[4] = {{0, 0}, {0, 552}, {448, 1000}, {1000, 1000}};
  std::vector<PENTET> pts = {{0, 0, M}};
  AppendSplitCubic(&pts, arc, 4);
  plat::Block b = Buf(pts);
  plat::FailNthAllocation(1);
  EXPECT_EQ(CompressPents(&b, 1000), pts.size());
  plat::FailNthAllocation(0);
  EXPECT_TRUE(Same(Points(b), pts));
  EXPECT_EQ(BoxesWith("Out of memory"), 1);
}

// ---- real outlines ------------------------------------------------------------------

TEST_F(CompressTest, LatinModernOutlinesStayWithinTheTolerance) {
  const char* fonts[] = {"lmr10", "lmri10", "lmbx12", "lmss10", "lmtt10", "lmsy10"};
  double worst = 0;
  std::size_t before = 0, after = 0;
  int glyphs = 0, reduced = 0;
  for (const char* font : fonts) {
    SCOPED_TRACE(font);
    const std::string path = LmType1Dir() + "/" + font + ".pfb";
    ASSERT_TRUE(std::filesystem::exists(path)) << "lmodern is not installed";
    std::string dos;
    ASSERT_TRUE(plat::dosfs::FromHost(path, &dos));
    std::uint16_t em = 0;
    std::vector<Glyph> all = ReadType1File(dos, nullptr, &em);
    ASSERT_GT(all.size(), 90u);
    for (const Glyph& g : all) {
      if (g.points.empty()) continue;
      plat::Block b = Buf(g.points);
      std::uint16_t n = CompressPents(&b, em);
      std::vector<PENTET> out = Points(b);
      ASSERT_EQ(n, out.size());
      Check chk = Compare(g.points, out);
      ASSERT_TRUE(chk.ok) << "key " << g.key << ": " << chk.why;
      worst = std::max(worst, chk.maxDistance);
      before += g.points.size();
      after += out.size();
      ++glyphs;
      reduced += out.size() < g.points.size();
    }
  }
  // The fit's error is a root mean square over the samples, a third of it
  // held to 0.9 units for these 1000-unit fonts: a root mean square of 2.7
  // units, and the largest distance between the two curves, where a smooth
  // deviation peaks, about twice that (5.5 units measured).
  RecordProperty("largest_distance", std::to_string(worst));
  std::printf("glyphs %d, reduced %d, pentets %zu -> %zu, largest distance %.3f units\n", glyphs, reduced,
              before, after, worst);
  EXPECT_LT(worst, 8 * CompressTolerance(1000));
  EXPECT_LT(after, before);
  EXPECT_GT(reduced, glyphs / 4);
}

}  // namespace
