// The TypeDirector reader and its outline decoding on .FF pairs written by
// the test writer (ff_writer.h): real glyphs of Latin Modern with their
// curves fitted by circular arcs, in both contour encodings; composites;
// sector kerning and kern pairs worked out by hand; the arc conversion's
// examples; the key walk; and damaged pairs.
#include "converter/readers/typedirector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <filesystem>
#include <map>

#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/at1.h"
#include "converter/readers/hiq.h"
#include "ff_writer.h"
#include "platform/dosfs/dosfs.h"
#include "reader_env.h"

namespace {

using namespace readers_test;
using namespace fftest;

struct Result {
  int prep = 0;
  std::vector<Glyph> glyphs;
  std::vector<FFOFFSETENTRY> entries = std::vector<FFOFFSETENTRY>(QGL_NUM_ENTRIES);
  std::map<int, std::vector<std::pair<int, int>>> Kerns() const {
    std::map<int, std::vector<std::pair<int, int>>> m;
    for (int i = 0; i < QGL_NUM_ENTRIES; ++i) {
      const plat::Block& h = entries[std::size_t(i)].hKern;
      for (std::size_t r = 0; h && r < h.size() / 4; ++r) {
        QGLKERNPAIR p = GetKernPair(h, r);
        if (!p.wRightKey) break;
        m[i + 32].push_back({p.wRightKey, p.nAmount});
      }
    }
    return m;
  }
  const Glyph* Find(int key) const { return FindGlyph(glyphs, std::uint16_t(key)); }
};

class TDTest : public ReaderTest {
 public:
  void Put(const std::string& name, const std::string& bytes) const { PutFile(name, bytes); }

 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    TD().Reset();
  }
  void TearDown() override {
    TD().Reset();
    ReaderTest::TearDown();
  }

  // The driver's part: select the file, prepare, every character, close,
  // kern (entries of delivered keys marked as having an outline).
  Result Read(const std::string& name) {
    Result r;
    std::strcpy(Conv().szFontFiles[0], name.c_str());
    Conv().iFontSelected = 0;
    Conv().nNumAvailFonts = 1;
    Conv().nPercentKern = 10;
    Conv().bSourceClosedByReader = false;
    Qgl().fHead.bytes[QGLHEADER::kStdEncoding] = 1;
    plat::HFILE h = Open(name);
    EXPECT_NE(h, plat::HFILE_ERROR);
    std::uint16_t em = 0;
    r.prep = PrepTDFont(h, &em);
    if (!Conv().bSourceClosedByReader) plat::FileClose(h);
    if (!r.prep) return r;
    EXPECT_EQ(em, 512);
    for (int guard = 0; guard < 400; ++guard) {
      plat::Block b;
      std::int16_t w = 0;
      std::uint16_t key = 0;
      if (!ParseTDFont(0, &b, &w, &key)) break;
      Glyph g;
      g.key = key, g.width = w, g.hasBuffer = bool(b);
      for (std::size_t i = 0; b && i < PentetCount(b); ++i) g.points.push_back(GetPentet(b, i));
      if (key >= 32 && key - 32 < QGL_NUM_ENTRIES) r.entries[key - 32].wOffset = 1;
      r.glyphs.push_back(g);
    }
    CloseTDFont(0);
    EXPECT_EQ(TD().hComplement, 0) << "the complement is closed";
    KernTDFont(0, r.entries.data(), 32);
    return r;
  }
};

// ---- real outlines ---------------------------------------------------------------

struct Pt {
  double x, y;
};
Pt Bez(const Pt* p, double t) {
  const double u = 1 - t;
  return {u * u * u * p[0].x + 3 * u * u * t * p[1].x + 3 * u * t * t * p[2].x + t * t * t * p[3].x,
          u * u * u * p[0].y + 3 * u * u * t * p[1].y + 3 * u * t * t * p[2].y + t * t * t * p[3].y};
}

// The circle through three points; false when they are (nearly) in line.
bool Circle(Pt a, Pt b, Pt c, Pt* centre, double* r) {
  const double d = 2 * (a.x * (b.y - c.y) + b.x * (c.y - a.y) + c.x * (a.y - b.y));
  if (std::abs(d) < 1e-6) return false;
  const double a2 = a.x * a.x + a.y * a.y, b2 = b.x * b.x + b.y * b.y, c2 = c.x * c.x + c.y * c.y;
  centre->x = (a2 * (b.y - c.y) + b2 * (c.y - a.y) + c2 * (a.y - b.y)) / d;
  centre->y = (a2 * (c.x - b.x) + b2 * (a.x - c.x) + c2 * (b.x - a.x)) / d;
  *r = std::hypot(a.x - centre->x, a.y - centre->y);
  return true;
}

// Arcs fitted to one cubic: an arc through its ends and its middle where
// that circle stays within a unit of the curve, else the two halves fitted
// on their own.
void FitArcs(const Pt* p, int depth, ArcContour* out) {
  const Pt m = Bez(p, 0.5);
  const int ex = int(std::lround(p[3].x)), ey = int(std::lround(p[3].y));
  const int sx = out->back().x, sy = out->back().y;
  Pt c;
  double r = 0;
  const int mx = int(std::lround(m.x)), my = int(std::lround(m.y));
  const bool devFits =
      std::abs(mx - (sx + (ex - sx) / 2)) <= 127 && std::abs(my - (sy + (ey - sy) / 2)) <= 127;
  bool good = devFits && (ex != sx || ey != sy);
  if (good && Circle(p[0], m, p[3], &c, &r)) {
    for (double t : {0.25, 0.75}) {
      const Pt q = Bez(p, t);
      if (std::abs(std::hypot(q.x - c.x, q.y - c.y) - r) > 1.0) good = false;
    }
  }
  if (good || depth >= 6) {
    if (ex == sx && ey == sy) return;  // nothing left to draw
    // The arc's own midpoint: where the chord's perpendicular bisector
    // meets the circle, on the curve's side.
    int ax = mx, ay = my;
    Pt cc2;
    double r2 = 0;
    if (Circle(p[0], m, p[3], &cc2, &r2)) {
      const Pt h = {(p[0].x + p[3].x) / 2, (p[0].y + p[3].y) / 2};
      Pt dir = {-(p[3].y - p[0].y), p[3].x - p[0].x};  // perpendicular to the chord
      const double len = std::hypot(dir.x, dir.y);
      dir = {dir.x / len, dir.y / len};
      if ((m.x - h.x) * dir.x + (m.y - h.y) * dir.y < 0) dir = {-dir.x, -dir.y};
      // From the chord's middle along dir to the circle.
      const double off = (h.x - cc2.x) * dir.x + (h.y - cc2.y) * dir.y;
      const double d2 = std::hypot(h.x - cc2.x, h.y - cc2.y);
      const double along = -off + std::sqrt(std::max(0.0, off * off - (d2 * d2 - r2 * r2)));
      ax = int(std::lround(h.x + along * dir.x)), ay = int(std::lround(h.y + along * dir.y));
      if (std::abs(ax - (sx + (ex - sx) / 2)) > 127 || std::abs(ay - (sy + (ey - sy) / 2)) > 127)
        ax = mx, ay = my;
    }
    out->push_back({ex, ey, true, ax, ay});
    return;
  }
  // de Casteljau halves.
  const Pt a = {(p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2},
           b = {(p[1].x + p[2].x) / 2, (p[1].y + p[2].y) / 2},
           cc = {(p[2].x + p[3].x) / 2, (p[2].y + p[3].y) / 2};
  const Pt ab = {(a.x + b.x) / 2, (a.y + b.y) / 2}, bc = {(b.x + cc.x) / 2, (b.y + cc.y) / 2};
  const Pt first[4] = {p[0], a, ab, m}, second[4] = {m, bc, cc, p[3]};
  FitArcs(first, depth + 1, out);
  FitArcs(second, depth + 1, out);
}

std::vector<ArcContour> ToArcs(const std::vector<PENTET>& pts) {
  std::vector<ArcContour> cs;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const int kind = pts[i].flag & PF_KINDMASK;
    if (kind == PF_MOVETO) {
      cs.push_back({{pts[i].x, pts[i].y}});
    } else if (cs.empty()) {
      continue;
    } else if (kind == PF_LINETO) {
      cs.back().push_back({pts[i].x, pts[i].y});
    } else if (kind == PF_CONTROL && i + 2 < pts.size()) {
      const Pt p[4] = {{double(cs.back().back().x), double(cs.back().back().y)},
                       {double(pts[i].x), double(pts[i].y)},
                       {double(pts[i + 1].x), double(pts[i + 1].y)},
                       {double(pts[i + 2].x), double(pts[i + 2].y)}};
      FitArcs(p, 0, &cs.back());
      i += 2;
    }
  }
  // Every contour closes on its first point: a last point there becomes the
  // closing segment.
  for (ArcContour& c : cs)
    if (c.size() > 2 && c.back().x == c.front().x && c.back().y == c.front().y) {
      c.front().arc = c.back().arc, c.front().mx = c.back().mx, c.front().my = c.back().my;
      c.pop_back();
    }
  return cs;
}

// An outline as polylines: every cubic as 16 chords.
using Polyline = std::vector<Pt>;
std::vector<Polyline> Flatten(const std::vector<PENTET>& pts, double scale) {
  std::vector<Polyline> out;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const int kind = pts[i].flag & PF_KINDMASK;
    const Pt here = {pts[i].x * scale, pts[i].y * scale};
    if (kind == PF_MOVETO || out.empty()) {
      out.push_back({here});
    } else if (kind == PF_CONTROL && i + 2 < pts.size()) {
      const Pt p[4] = {out.back().back(),
                       here,
                       {pts[i + 1].x * scale, pts[i + 1].y * scale},
                       {pts[i + 2].x * scale, pts[i + 2].y * scale}};
      for (int j = 1; j <= 16; ++j) out.back().push_back(Bez(p, j / 16.0));
      i += 2;
    } else {
      out.back().push_back(here);
    }
  }
  for (Polyline& l : out) l.push_back(l.front());  // closed
  return out;
}

double SegDist(Pt p, Pt a, Pt b) {
  const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
  double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(p.x - a.x - t * dx, p.y - a.y - t * dy);
}

// The largest distance of a point of one outline from the other, both ways.
double Hausdorff(const std::vector<Polyline>& a, const std::vector<Polyline>& b) {
  auto oneWay = [](const std::vector<Polyline>& from, const std::vector<Polyline>& to) {
    double worst = 0;
    for (const Polyline& l : from)
      for (const Pt& p : l) {
        double best = 1e30;
        for (const Polyline& m : to)
          for (std::size_t k = 1; k < m.size(); ++k) best = std::min(best, SegDist(p, m[k - 1], m[k]));
        worst = std::max(worst, best);
      }
    return worst;
  };
  return std::max(oneWay(a, b), oneWay(b, a));
}

TEST_F(TDTest, RealGlyphsWithArcsComeBackInBothEncodings) {
  std::string dos;
  ASSERT_TRUE(plat::dosfs::FromHost(LmType1Dir() + "/lmr10.pfb", &dos));
  std::vector<Glyph> source = ReadType1File(dos);
  ASSERT_GT(source.size(), 100u) << "lmodern is not installed";
  const std::string keys = "ABCDGJOQRSabcegopsy0235689&?@";
  for (int kind : {4, 2}) {
    SCOPED_TRACE(kind);
    TD().Reset();
    Conv().Reset();
    FFFont f;
    f.contourKind = kind;
    f.originX = 2000, f.originY = 2000;  // kind 4 stores 14-bit unsigned points
    std::map<int, const Glyph*> byKey;
    for (char k : keys) {
      const Glyph* g = FindGlyph(source, std::uint16_t(static_cast<unsigned char>(k)));
      ASSERT_NE(g, nullptr) << k;
      FFChar c;
      c.code = anCGCodes[g->key - 32];
      c.id = std::uint16_t(f.chars.size() + 1);
      c.name = KeyName(g->key);
      c.width = g->width;
      c.contours = ToArcs(g->points);
      f.chars.push_back(c);
      byKey[g->key] = g;
    }
    PutFile("LMR10.FF", f.Selected());
    PutFile("LMR10H.FF", f.Complement());
    Result r = Read("LMR10.FF");
    ASSERT_EQ(r.prep, 1) << ::testing::PrintToString(Boxes());
    EXPECT_EQ(r.glyphs.size(), keys.size());
    double worst = 0;
    std::string worstKey;
    for (const auto& [key, g] : byKey) {
      const Glyph* got = r.Find(key);
      ASSERT_NE(got, nullptr) << char(key);
      EXPECT_EQ(got->width, int(std::floor(g->width / 1000.0 * 512 + 0.5))) << char(key);
      const double d = Hausdorff(Flatten(got->points, 1.0), Flatten(g->points, 0.512));
      if (d > worst) worst = d, worstKey = std::string(1, char(key));
    }
    // Each curve is replaced by arcs within a unit of 1000, each arc by a
    // cubic through its middle (within a few thousandths of its radius
    // for the short arcs fitted here). Then the point reduction, which the
    // reader always runs, refits smooth runs: it accepts a fit whose
    // root-mean-square error is up to three times its tolerance of 0.9
    // units, so single points may move some 5 units of 1000. At 512 units
    // that is below 3; a lost contour or a bulging arc is far more.
    EXPECT_LE(worst, 3.0) << "worst glyph " << worstKey;
    std::printf(
        "[ typedirector ] kind %d: %zu glyphs of lmr10 through arcs, worst distance %.2f of 512 units (%s)\n",
        kind, keys.size(), worst, worstKey.c_str());
    EXPECT_TRUE(Boxes().empty() || BoxesWith("No kerning information") == int(Boxes().size()))
        << ::testing::PrintToString(Boxes());
    ClearBoxes();
  }
}

// ---- the arc conversion -------------------------------------------------------------

TEST(ArcToCubic, ExamplesOfTheConversion) {
  PENTET c1{}, c2{};
  // A half circle of radius 300 above its chord: the classic 4/3 handles.
  ASSERT_TRUE(ArcToCubic({-300, 0, 0}, {0, 300, 0}, {300, 0, 0}, &c1, &c2));
  EXPECT_EQ(c1.x, -300);
  EXPECT_EQ(c1.y, 400);
  EXPECT_EQ(c2.x, 300);
  EXPECT_EQ(c2.y, 400);
  // A straight "arc" (midpoint on the chord): thirds of the chord.
  ASSERT_TRUE(ArcToCubic({0, 0, 0}, {150, 0, 0}, {300, 0, 0}, &c1, &c2));
  EXPECT_EQ(c1.x, 100);
  EXPECT_EQ(c1.y, 0);
  EXPECT_EQ(c2.x, 200);
  EXPECT_EQ(c2.y, 0);
  // The cubic passes through the midpoint at t = 1/2.
  ASSERT_TRUE(ArcToCubic({0, 0, 0}, {71, 29, 0}, {100, 100, 0}, &c1, &c2));
  EXPECT_NEAR((0 + 3 * c1.x + 3 * c2.x + 100) / 8.0, 71, 0.75);
  EXPECT_NEAR((0 + 3 * c1.y + 3 * c2.y + 100) / 8.0, 29, 0.75);
  // Coinciding ends: nothing computed.
  c1 = {7, 7, 0};
  EXPECT_FALSE(ArcToCubic({5, 5, 0}, {9, 9, 0}, {5, 5, 0}, &c1, &c2));
  EXPECT_EQ(c1.x, 7);
}

// ---- composites, kerning, key walk ------------------------------------------------

FFChar Square(std::uint16_t code, std::uint16_t id, const std::string& name, int w, int size = 200) {
  FFChar c;
  c.code = code, c.id = id, c.name = name, c.width = std::int16_t(w);
  c.contours = {{{0, 0}, {0, size}, {size, size}, {size, 0}}};
  return c;
}

TEST_F(TDTest, CompositesSectorKerningAndKernPairs) {
  FFFont f;
  f.chars.push_back(Square('.', 1, "period", 250));  // index 0: never sector-kerned
  f.chars.push_back(Square('A', 2, "A", 700));
  f.chars.push_back(Square('V', 3, "V", 700));
  f.chars.push_back(Square('O', 4, "O", 800));
  f.chars.push_back(Square(0xC2, 5, "acute", 300));       // key 180 by its code
  f.chars.push_back(Square(0xBEEF, 6, "ornament", 500));  // a code no key has
  const std::int16_t period[8] = {-300, -300, -300, -300, -300, -300, -300, -300};
  const std::int16_t a[8] = {0, -200, 0, -120, 0, -60, 0, -20};
  const std::int16_t v[8] = {-10, 0, -60, 0, -120, 0, -200, 0};
  std::memcpy(f.chars[0].sectors, period, sizeof period);
  std::memcpy(f.chars[1].sectors, a, sizeof a);
  std::memcpy(f.chars[2].sectors, v, sizeof v);
  f.sectorKern = true;
  f.havePairs = true;
  f.pairs = {{'A', 'V', -30}, {'O', 'A', -50}, {20, 'A', -90}, {'A', 0, -90}};
  FFComposite aacute;
  aacute.code = anCGCodes[193 - 32];
  aacute.name = "Aacute";
  aacute.width = 700;
  aacute.parts = {{'A', 0, 0}, {0xC2, 250, 510}};
  FFComposite orn;
  orn.code = anCGCodes[182 - 32];  // paragraph
  orn.name = "paragraph";
  orn.width = 600;
  orn.parts = {{0xBEEF, -20, 0}, {anCGCodes[182 - 32], 0, 0}};  // the second part is the composite itself
  f.composites = {aacute, orn};
  PutFile("PAIR.FF", f.Selected());
  PutFile("PAIRH.FF", f.Complement());
  Result r = Read("PAIR.FF");
  ASSERT_EQ(r.prep, 1);

  std::vector<int> keys;
  for (const Glyph& g : r.glyphs) keys.push_back(g.key);
  EXPECT_EQ(keys, (std::vector<int>{'.', 'A', 'O', 'V', 180, 182, 193, 256}));

  const Glyph* c = r.Find(193);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->width, int(std::floor(700 / 1000.0 * 512 + 0.5)));
  ASSERT_EQ(c->points.size(), 4u);
  EXPECT_EQ(c->points[0].flag, PF_MOVETO);
  EXPECT_EQ(c->points[1].flag, PF_REFERENCE);
  EXPECT_EQ(c->points[1].x, 'A');
  EXPECT_EQ(c->points[1].y, 0);
  EXPECT_EQ(c->points[2].x, int(std::floor(250 / 1000.0 * 512 + 0.5)));
  EXPECT_EQ(c->points[2].y, int(std::floor(510 / 1000.0 * 512 + 0.5)));
  EXPECT_EQ(c->points[3].x, 180);
  // The paragraph: the ornament under extra key 256, the self-reference left out.
  const Glyph* p = r.Find(182);
  ASSERT_NE(p, nullptr);
  ASSERT_EQ(p->points.size(), 2u);
  EXPECT_EQ(p->points[0].x, int(std::floor(-20 / 1000.0 * 512 + 0.5)));
  EXPECT_EQ(p->points[1].x, 0);
  EXPECT_EQ(p->points[1].y, 1);
  EXPECT_EQ(BoxesWith("The data file for this font is corrupted."), 1);
  const Glyph* extra = r.Find(256);
  ASSERT_NE(extra, nullptr);
  EXPECT_FALSE(extra->points.empty());
  EXPECT_EQ(Keys().nLastChar, 193);

  // By hand (unit kind 0, em 1000, tolerance 10 %: 51): A V in sector
  // order -210, -180, -180, -220, the largest -180, floor(-92.16 + 0.5) =
  // -92; A A and V V -20 and -10, too small; the period (index 0) never.
  // Then the explicit pairs: A V -15 (kept beside the sector pair), O A -26
  // (below the tolerance, kept); a left key without entry and a right key
  // 0 are passed over.
  const std::map<int, std::vector<std::pair<int, int>>> want = {{'A', {{'V', -92}, {'V', -15}}},
                                                                {'O', {{'A', -26}}}};
  EXPECT_EQ(r.Kerns(), want);
  EXPECT_EQ(BoxesWith("No kerning information"), 0);
}

TEST_F(TDTest, PositionalFontsStartAtKey33WithoutStandardEncoding) {
  FFFont f;
  f.positional = 1;
  f.chars.push_back(Square(7, 1, "first", 300));
  f.chars.push_back(Square(0, 2, "nocode", 300));  // a zero code: that position delivers nothing
  f.chars.push_back(Square(9, 3, "third", 300));
  PutFile("POS.FF", f.Selected(true));  // its own complement
  Result r = Read("POS.FF");
  ASSERT_EQ(r.prep, 1);
  ASSERT_GE(r.glyphs.size(), 2u);
  EXPECT_EQ(r.glyphs[0].key, 33);
  EXPECT_EQ(r.glyphs[1].key, 35);
  EXPECT_EQ(Qgl().fHead.bytes[QGLHEADER::kStdEncoding], 0);
  EXPECT_EQ(BoxesWith("No kerning information in this font."), 1);
}

TEST_F(TDTest, NamingAndListing) {
  struct Case {
    const char* words;
    std::uint16_t style;
  } cases[] = {{"Medium", 1},   {"Bold", 2},  {"Demi Italic", 8}, {"Oblique", 4},
               {"Semi Fat", 2}, {"Fatty", 1}, {"bold", 1},        {"Black Script", 8}};
  for (const Case& c : cases) {
    FFFont f;
    f.weightWords = c.words;
    PutFile("N.FF", f.Selected());
    plat::HFILE h = Open("N.FF");
    char name[80] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeTDName(h, name, &style), 1);
    plat::FileClose(h);
    EXPECT_EQ(style, c.style) << c.words;
    EXPECT_STREQ(name, "CG012345");
  }
  FFFont f;
  f.faceName = "A Face Name Longer Than Forty Characters In All  ";
  PutFile("N.FF", f.Selected());
  PutFile("NH.FF", f.Complement());  // no typeface header: not listed
  std::vector<std::string> shown;
  for (const char* t = GetTDFont(1); t; t = GetTDFont(0)) shown.push_back(t);
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_STREQ(Conv().szFontFiles[0], "N.FF");
  EXPECT_EQ(std::string(Conv().szFaceNames[0]), "A Face Name Longer Than Forty Character");
  EXPECT_EQ(std::string(Conv().szShortFaceNames[0]), "A Face Name Longer Than Forty");
}

// ---- damaged pairs ---------------------------------------------------------------------

FFFont Small() {
  FFFont f;
  f.chars.push_back(Square('A', 1, "A", 600));
  f.chars.push_back(Square('B', 2, "B", 600));
  return f;
}

TEST_F(TDTest, DamagedPairs) {
  struct Case {
    const char* what;
    std::function<void(TDTest*)> make;
    int prep;
    int glyphs;       // characters delivered (-1: not checked)
    const char* box;  // a message expected, or ""
  };
  const char* corrupted = "The data file for this font is corrupted.";
  const Case cases[] = {
      {"a missing complement", [](TDTest* t) { t->Put("D.FF", Small().Selected()); }, 0, 0,
       "The complement could not be found."},
      {"a complement of another identity",
       [](TDTest* t) {
         FFFont o = Small();
         o.identity = "ANOTHER";
         t->Put("D.FF", Small().Selected());
         t->Put("E.FF", o.Complement());
       },
       0, 0, "The complement could not be found."},
      {"no font header",
       [](TDTest* t) {
         t->Put("D.FF", FaisFile({{102, std::string(60, '\0')}}));
       },
       0, 0, "There is important data missing from this file."},
      {"a complement header past the end",
       [](TDTest* t) {
         std::string s = Small().Selected();
         Set32(s, 8 + 6 * 3 + 2, 0x7FFFFFF0);  // the offset of tag 104, the fourth entry
         t->Put("D.FF", s);
         t->Put("E.FF", Small().Complement());
       },
       0, 0, "Out of memory"},
      {"HiQ data without an outline format",
       [](TDTest* t) {
         std::string c = Small().Complement();
         // The format block's type, in the third directory entry of the HiQ data.
         const std::size_t dirAt =
             std::size_t(GetLE32(reinterpret_cast<const std::uint8_t*>(c.data()) + 8 + 6 + 2));
         Set16(c, dirAt + 8 + 12, 5999);
         t->Put("D.FF", Small().Selected());
         t->Put("E.FF", c);
       },
       0, 0, "This font has an unknown FAIS Tag componant."},
      {"tags beyond the twentieth of the directory",
       [](TDTest* t) {
         // Twenty tags of padding first: 101 and 102 lie beyond the ones
         // the reader keeps.
         FFFont f = Small();
         std::vector<std::pair<int, std::string>> tags;
         for (int i = 0; i < 20; ++i) tags.push_back({900 + i, "x"});
         tags.push_back({101, f.FontHeader()});
         tags.push_back({102, f.AttribHeader()});
         t->Put("D.FF", FaisFile(tags));
       },
       0, 0, "There is important data missing from this file."},
      {"a character count far over the records",
       [](TDTest* t) {
         FFFont f = Small();
         f.charCount = 30000;
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, 2, ""},
      {"arc count 0xFFFF",
       [](TDTest* t) {
         FFFont f = Small();
         FFChar& c = f.chars[0];
         c.rawData = std::string(10, '\0');
         Set16(c.rawData, 6, 10), Set16(c.rawData, 8, 14);
         c.rawData += std::string(2, '\0') + std::string("\x04\x00", 2) + std::string("\x02\x00\xFF\xFF", 4) +
                      std::string(8, '\0');
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, 2, "The arc data is incorrect. Contact the font manufacturer."},
      {"an outline kind neither 4 nor 2",
       [](TDTest* t) {
         FFFont f = Small();
         FFChar& c = f.chars[0];
         c.rawData = std::string(10, '\0');
         Set16(c.rawData, 6, 10), Set16(c.rawData, 8, 14);
         c.rawData += std::string(2, '\0') + std::string("\x01\x00", 2);
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, 2, corrupted},
      {"character data over 10000 bytes",
       [](TDTest* t) {
         FFFont f = Small();
         f.chars[0].rawData = std::string(12000, '\0');
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, 2, "got problem #67"},
      {"a contour claiming more points than its data",
       [](TDTest* t) {
         FFFont f = Small();
         FFChar& c = f.chars[0];
         c.rawData = std::string(10, '\0');
         Set16(c.rawData, 6, 10), Set16(c.rawData, 8, 14);
         c.rawData += std::string(2, '\0') + std::string("\x04\x00", 2) + std::string("\x40\x1F\x00\x00", 4);
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, 2, corrupted},
      {"a composite of six parts",
       [](TDTest* t) {
         FFFont f = Small();
         FFComposite x;
         x.code = anCGCodes[193 - 32];
         x.name = "Aacute";
         for (int i = 0; i < 6; ++i) x.parts.push_back({'A', 0, 0});
         f.composites = {x};
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, 2, corrupted},
      {"a sixteenth extra code",
       [](TDTest* t) {
         FFFont f = Small();
         for (int c = 0; c < 4; ++c) {
           FFComposite x;
           x.code = anCGCodes[192 + c - 32];
           x.name = KeyName(std::uint16_t(192 + c));
           for (int i = 0; i < 5; ++i) x.parts.push_back({std::uint16_t(0xE000 + 5 * c + i), 0, 0});
           f.composites.push_back(x);
         }
         t->Put("D.FF", f.Selected());
         t->Put("E.FF", f.Complement());
       },
       1, -1, "This font is too complex to convert fully."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* n : {"D.FF", "E.FF"}) std::filesystem::remove(CPath(n));
    ClearBoxes();
    TD().Reset();
    c.make(this);
    Result r = Read("D.FF");
    EXPECT_EQ(r.prep, c.prep);
    if (c.glyphs >= 0) {
      EXPECT_EQ(int(r.glyphs.size()), c.glyphs);
    }
    for (const Glyph& g : r.glyphs) EXPECT_LE(g.points.size(), std::size_t(HIQ_PENTETS));
    if (*c.box) {
      EXPECT_GE(BoxesWith(c.box), 1) << ::testing::PrintToString(Boxes());
    }
    EXPECT_EQ(TD().hComplement, 0);
  }
}

TEST_F(TDTest, TheFirstMatchingFileOfTheDirectoryIsTheComplement) {
  FFFont f = Small();
  FFFont g = f;
  g.chars[0].contours = {{{0, 0}, {0, 400}, {400, 400}, {400, 0}}};
  PutFile("D.FF", f.Selected());
  PutFile("E1.FF", f.Complement());
  PutFile("E2.FF", g.Complement());
  // The directory's own order decides.
  plat::dosfs::DirSearch s;
  plat::dosfs::FindData fd;
  std::string firstComplement;
  for (bool more = s.First("C:\\*.FF", 0, &fd); more; more = s.Next(&fd))
    if (fd.name != "D.FF" && firstComplement.empty()) firstComplement = fd.name;
  Result r = Read("D.FF");
  ASSERT_EQ(r.prep, 1);
  const Glyph* a = r.Find('A');
  ASSERT_NE(a, nullptr);
  int top = 0;
  for (const PENTET& p : a->points) top = std::max<int>(top, p.y);
  EXPECT_EQ(top, firstComplement == "E1.FF" ? 102 : 205) << firstComplement;
}

}  // namespace

namespace {

using namespace fftest;

// The contour data of one character, as the test writer encodes it.
std::string ContourBytes(int kind, const std::vector<ArcContour>& contours) {
  FFFont f;
  f.contourKind = kind;
  FFChar c;
  c.contours = contours;
  return f.Contours(c);
}

std::vector<PENTET> Decode(int kind, const std::string& data, int* count) {
  plat::Block b = plat::Block::Alloc(2 + std::size_t(HIQ_PENTETS) * PENTET_SIZE);
  const auto* p = reinterpret_cast<const std::uint8_t*>(data.data());
  *count =
      kind == 4 ? DecodeOutlineKind4(p, long(data.size()), b) : DecodeOutlineKind2(p, long(data.size()), b);
  std::vector<PENTET> v;
  for (int i = 0; i < *count; ++i) v.push_back(GetPentet(b, std::size_t(i)));
  return v;
}

std::string Kinds(const std::vector<PENTET>& v) {
  std::string s;
  for (const PENTET& p : v) s += "mlec"[(p.flag & PF_KINDMASK) >> 6];
  return s;
}

TEST(HiQDecoding, ContoursCloseOnTheirFirstPointAndArcsBecomeCubics) {
  plat::ui::HeadlessBackend ui;
  plat::ui::SetBackend(&ui);
  Report().Reset();
  struct Case {
    const char* what;
    int kind;
    std::vector<ArcContour> in;
    std::string kinds;  // m move, l line, c control, e curve end
  };
  const Case cases[] = {
      // n points: n + 1 pentets, 2 more per arc; the closing segment is a
      // line or an arc as point 0 says.
      {"kind 4, lines", 4, {{{0, 0}, {0, 100}, {100, 100}}}, "mlll"},
      // Midpoints on the chords' perpendicular bisectors, as an arc's are.
      {"kind 4, closing arc", 4, {{{0, 0, true, 80, 20}, {0, 100}, {100, 100}}}, "mllcce"},
      {"kind 4, arcs", 4, {{{0, 0}, {100, 100, true, 30, 70}, {200, 0, true, 170, 70}}}, "mcceccel"},
      {"kind 2, closing arc", 2, {{{0, 0, true, 80, 20}, {0, 100}, {100, 100}}}, "mllcce"},
      {"kind 2, two contours", 2, {{{0, 0}, {0, 100}}, {{50, 50}, {60, 60, true, 40, 70}}}, "mllmccel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int n = 0;
    std::vector<PENTET> v = Decode(c.kind, ContourBytes(c.kind, c.in), &n);
    EXPECT_EQ(Kinds(v), c.kinds);
    ASSERT_FALSE(v.empty());
    EXPECT_EQ(v.back().x, c.in.back().front().x) << "the last contour closes on its first point";
    // Every curve passes through the arc's midpoint at its middle.
    for (std::size_t i = 3; i < v.size(); ++i)
      if ((v[i].flag & PF_KINDMASK) == PF_CURVEEND) {
        const double mx = (v[i - 3].x + 3.0 * v[i - 2].x + 3.0 * v[i - 1].x + v[i].x) / 8;
        bool near = false;
        for (const ArcContour& k : c.in)
          for (const ArcPoint& p : k)
            if (p.arc && std::abs(mx - p.mx) <= 1) near = true;
        EXPECT_TRUE(near) << i;
      }
  }
  // Kind 2: a type of 7 or more makes the point a move-to, starting a new
  // contour at it.
  {
    ArcContour k = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    k[2].type2 = 9;
    int n = 0;
    EXPECT_EQ(Kinds(Decode(2, ContourBytes(2, {k}), &n)), "mlmll");
  }
  // An arc whose ends coincide: problem 48 (kind 4) or 789 (kind 2), the
  // character is kept.
  for (int kind : {4, 2}) {
    ui.Clear();
    int n = 0;
    Decode(kind, ContourBytes(kind, {{{0, 0}, {0, 0, true, 5, 5}, {100, 100}}}), &n);
    EXPECT_EQ(n, 6);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text,
              kind == 4 ? "The arc data is incorrect. Contact the font manufacturer." : "got problem #789");
  }
  // Decoding stops starting points at 999; an arc completing there makes 1001.
  {
    ArcContour big;
    for (int i = 0; i < 600; ++i) big.push_back({i, i % 2 ? 10 : 0, i % 3 == 2, i - 1, 5});
    int n = 0;
    Decode(4, ContourBytes(4, {big, big}), &n);
    EXPECT_GE(n, 999);
    EXPECT_LE(n, 1001);
  }
  plat::ui::SetBackend(nullptr);
}

}  // namespace
