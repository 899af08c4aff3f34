// The OTL writer on small QGL fonts. What it writes is read back by a small
// reader of the OTL layout written here from the format's tables (it shares
// no code with the writer): header, offset table, title, metrics block,
// definitions and their point streams, field by field.
#include "converter/exporters/otl_writer.h"

#include <gtest/gtest.h>

#include <sstream>

#include "converter/exporters/export_env.h"
#include "exp_test_util.h"

namespace {

using namespace exptest;

// ---- a reader of what the writer wrote -----------------------------------------

struct OtlPoint {
  int kind;  // 0 move, 1 line, 2 curve
  int x, y;
  bool operator==(const OtlPoint& o) const { return kind == o.kind && x == o.x && y == o.y; }
};
std::ostream& operator<<(std::ostream& o, const OtlPoint& p) {
  return o << "{" << p.kind << ", " << p.x << ", " << p.y << "}";
}

struct OtlDef {
  int type = 0;
  int left = 0, bottom = 0, right = 0, top = 0;
  int leftExt[5] = {}, rightExt[5] = {};
  Bytes raw;   // the whole definition
  Bytes data;  // the point data, end byte included
  std::vector<OtlPoint> points;
  bool endsWithEndByte = false;
};

int S16(const Bytes& f, std::size_t at) { return std::int16_t(f[at] | (f[at + 1] << 8)); }
unsigned U16(const Bytes& f, std::size_t at) { return unsigned(f[at] | (f[at + 1] << 8)); }
std::uint32_t U32(const Bytes& f, std::size_t at) {
  return U16(f, at) | (std::uint32_t(U16(f, at + 2)) << 16);
}

int TenBits(std::uint8_t hi, int low3) {
  int v = (hi & 0x7F) * 8 + low3;
  return (hi & 0x80) ? v : v - 1024;
}

struct OtlFile {
  Bytes bytes;
  bool ok = false;
  std::string why;
  int first = 0, last = 0;
  std::vector<std::uint32_t> table;
  std::map<int, OtlDef> defs;
  std::string title;
  int metrics[16] = {};

  unsigned h8(int off) const { return bytes[std::size_t(off)]; }
  unsigned h16(int off) const { return U16(bytes, std::size_t(off)); }
  int s16(int off) const { return S16(bytes, std::size_t(off)); }
  std::uint32_t h32(int off) const { return U32(bytes, std::size_t(off)); }

  // n: table entries, as many as the writer says (keys above 255 included).
  static OtlFile Parse(const Bytes& f, int nEntries) {
    OtlFile o;
    o.bytes = f;
    if (f.size() < 117) return o.why = "shorter than the header", o;
    o.first = f[0x5F], o.last = f[0x60];
    const std::size_t tableEnd = 117 + 4 * std::size_t(nEntries);
    if (f.size() < tableEnd + 92) return o.why = "no room for table, title and metrics", o;
    for (int i = 0; i < nEntries; ++i) o.table.push_back(U32(f, 117 + 4 * std::size_t(i)));
    const std::size_t titleAt = o.h32(0x69), metricsAt = o.h32(0x65), defsAt = o.h32(0x71);
    if (titleAt != tableEnd || metricsAt != tableEnd + 60 || defsAt != tableEnd + 92)
      return o.why = "positions of title, metrics or definitions", o;
    o.title.assign(reinterpret_cast<const char*>(&f[titleAt]),
                   strnlen(reinterpret_cast<const char*>(&f[titleAt]), 60));
    for (int i = 0; i < 16; ++i) o.metrics[i] = S16(f, metricsAt + 2 * std::size_t(i));
    std::size_t expectAt = defsAt;
    for (int i = 0; i < nEntries; ++i) {
      if (o.table[i] == 0xFFFFFFFFu) continue;
      const std::size_t at = defsAt + o.table[i];
      if (at != expectAt) return o.why = "definition of entry " + std::to_string(i) + " not next in order", o;
      if (at + 22 > f.size()) return o.why = "definition past the end", o;
      OtlDef d;
      d.type = int(U16(f, at));
      d.left = S16(f, at + 2), d.bottom = S16(f, at + 4), d.right = S16(f, at + 6), d.top = S16(f, at + 8);
      for (int s = 0; s < 5; ++s) d.leftExt[s] = std::int8_t(f[at + 10 + std::size_t(s)]);
      for (int s = 0; s < 5; ++s) d.rightExt[s] = std::int8_t(f[at + 15 + std::size_t(s)]);
      const std::size_t len = U16(f, at + 20);
      if (at + 22 + len > f.size()) return o.why = "point data past the end", o;
      d.raw.assign(f.begin() + long(at), f.begin() + long(at + 22 + len));
      d.data.assign(f.begin() + long(at + 22), f.begin() + long(at + 22 + len));
      int kind = 0;
      for (std::size_t p = 0; p < d.data.size();) {
        const std::uint8_t b = d.data[p];
        if (b & 0xC0) {
          if (b == 0x43) {
            d.endsWithEndByte = p + 1 == d.data.size();
            break;
          }
          kind = b & 7;
          ++p;
          continue;
        }
        if (p + 3 > d.data.size()) break;
        d.points.push_back({kind, TenBits(d.data[p + 1], (b >> 3) & 7), TenBits(d.data[p + 2], b & 7)});
        p += 3;
      }
      o.defs[o.first + i] = d;
      expectAt = at + 22 + len;
    }
    if (expectAt != f.size()) return o.why = "bytes after the last definition", o;
    if (o.h32(0x02) != f.size()) return o.why = "length field", o;
    o.ok = true;
    return o;
  }
};

// ---- QGL fonts to export ------------------------------------------------------------

// A definition from absolute points: tri command and position.
struct P {
  int cmd, x, y;
};
Bytes Tris(const std::vector<P>& pts) {
  Bytes t;
  int x = 0, y = 0;
  for (const P& p : pts) {
    PutTri(&t, p.cmd, p.x - x, p.y - y);
    x = p.x, y = p.y;
  }
  PutEnd(&t);
  return t;
}
constexpr int M = TRI_MOVETO, L = TRI_LINETO, C = TRI_CONTROL, E = TRI_CURVEEND;

std::string g_destDir = "C:\\OUT", g_destFile = "TEST.OTL";
std::string DestDir() { return g_destDir; }
std::string DestFile() { return g_destFile; }

class OtlWriterTest : public ExpEnv {
 protected:
  void SetUp() override {
    ExpEnv::SetUp();
    ExportEnv env;
    env.DestDir = DestDir;
    env.DestFile = DestFile;
    SetExportEnv(env);
    g_destDir = "C:\\OUT";
    g_destFile = "TEST.OTL";
    OtlWriter().Reset();
  }
  void TearDown() override {
    SetExportEnv(ExportEnv());
    ExpEnv::TearDown();
  }

  void PutQgl(const std::string& name, const Bytes& image) { WriteHostFile(Host("FONTS/" + name), image); }

  // The export as the driver runs it. Returns the close step's result (or 0
  // when an earlier step refused).
  int Export(const std::string& qgl, int block = 0) {
    plat::HFILE h = Open("C:\\FONTS\\" + qgl);
    if (h == plat::HFILE_ERROR) return 0;
    RedoFileParams(block, 0, h);
    plat::OFSTRUCT of;
    plat::HFILE out = OpenOtl(&of, h);
    if (!out) {
      plat::FileClose(h);
      return 0;
    }
    if (!PrepTavixFont(h, out)) {
      plat::FileClose(h);
      plat::FileClose(out);
      return 0;
    }
    int guard = 0;
    while (ParseTavixFont(h, out) && ++guard < 1000) {
    }
    const int rc = CloseTavixFont(out, h);
    plat::FileClose(h);
    return rc;
  }

  void Remove(const std::string& name = "TEST.OTL") { std::filesystem::remove(Host("OUT/" + name)); }
  Bytes Written(const std::string& name = "TEST.OTL") { return ReadHostFile(Host("OUT/" + name)); }
  OtlFile Read(int entries, const std::string& name = "TEST.OTL") {
    return OtlFile::Parse(Written(name), entries);
  }

  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> v;
    for (const auto& b : ui.boxes()) v.push_back(b.text);
    return v;
  }
};

// A square run clockwise, as a converted font stores an outer contour.
std::vector<P> Square(int x0, int y0, int x1, int y1) {
  return {{M, x0, y0}, {L, x0, y1}, {L, x1, y1}, {L, x1, y0}, {L, x0, y0}};
}

TEST_F(OtlWriterTest, HeaderTitleMetricsAndOneDefinitionFieldByField) {
  BlockImage b(STYLE_BOLDITALIC, "Test-Font");
  b.head.set_u16(QGLHEADER::kEmSize2, 1000);  // scale factor 0.5
  b.head.set_u16(QGLHEADER::kFirstChar, 32);
  b.head.set_u16(QGLHEADER::kLastChar, 90);
  b.head.set_u16(QGLHEADER::kDefaultChar, 0x12E);
  b.head.set_u16(QGLHEADER::kExtLeading, 0xFF38);  // 65336, read unsigned
  const char notice[] = "(c) 1992 Someone";
  std::memcpy(&b.head.bytes[QGLHEADER::kPSName + 10], notice, sizeof notice);
  b.chars['A'] = {600, Tris(Square(100, 0, 500, 480)), {}};
  b.chars['B'] = {-7, {}, {}};          // a width only: the null definition
  b.chars['C'] = {0, {}, {{65, -20}}};  // a kern list only: the null definition too
  PutQgl("T.QGL", b.Build());
  ASSERT_EQ(Export("T.QGL"), 1) << ::testing::PrintToString(BoxTexts());

  const int n = 90 - 32 + 1;
  OtlFile o = Read(n);
  ASSERT_TRUE(o.ok) << o.why;
  EXPECT_EQ(o.h16(0x00), 4u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&o.bytes[0x06])), notice);
  EXPECT_EQ(o.h8(0x43), 2u);
  EXPECT_EQ(o.h16(0x44), 0u);
  EXPECT_EQ(o.h16(0x46), 1u);
  EXPECT_EQ(o.h16(0x48), 1u);
  EXPECT_EQ(o.s16(0x4A), 240);  // top of A, 480, times 0.5
  EXPECT_EQ(o.h16(0x4C), 0u);
  EXPECT_EQ(o.s16(0x4E), 32668);  // 65336 * 0.5
  EXPECT_EQ(o.h16(0x50), 1u);
  EXPECT_EQ(o.h8(0x52), 0u);
  EXPECT_EQ(o.h16(0x53), 700u);
  EXPECT_EQ(o.h16(0x58), 500u);
  EXPECT_EQ(o.h8(0x5A), 0x25u);
  EXPECT_EQ(o.h16(0x5B), 65u);
  EXPECT_EQ(o.h16(0x5D), 121u);
  EXPECT_EQ(o.h8(0x5F), 32u);
  EXPECT_EQ(o.h8(0x60), 90u);
  EXPECT_EQ(o.h8(0x61), 0x2Eu);
  EXPECT_EQ(o.h8(0x62), 32u);
  EXPECT_EQ(o.h32(0x6D), 0u);
  EXPECT_EQ(o.h32(0x71), 213u + 4u * (90 - 32));
  EXPECT_EQ(o.title, "Test Family");
  // No 'X' or 'x': the fixed defaults, scaled.
  const int want[16] = {-125, 100, 150, 200, 250};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(o.metrics[i], want[i]) << i;

  for (int k = 32; k <= 90; ++k)
    if (k != 'A' && k != 'B' && k != 'C') {
      EXPECT_EQ(o.table[std::size_t(k - 32)], 0xFFFFFFFFu) << k;
    }
  ASSERT_TRUE(o.defs.count('B') && o.defs.count('C'));
  EXPECT_EQ(o.defs['B'].raw, Bytes(cNullDefinition, cNullDefinition + 26));
  EXPECT_EQ(o.defs['C'].raw, Bytes(cNullDefinition, cNullDefinition + 26));
  EXPECT_EQ(o.table['A' - 32], 0u);  // the first definition stands right at 0x71

  const OtlDef& a = o.defs['A'];
  const int hw = 150;  // trunc(600 / 2 * 0.5)
  EXPECT_EQ(a.type, 3);
  EXPECT_EQ(a.left, 50 - hw);
  EXPECT_EQ(a.bottom, 0);
  EXPECT_EQ(a.right, 250 - hw);
  EXPECT_EQ(a.top, 240);
  for (int s = 0; s < 5; ++s) {
    EXPECT_EQ(a.leftExt[s], 150 * 64 / 240) << s;
    EXPECT_EQ(a.rightExt[s], 150 * 64 / 240) << s;
  }
  EXPECT_TRUE(a.endsWithEndByte);
  const std::vector<OtlPoint> pts = {{0, -100, 0}, {1, -100, 240}, {1, 100, 240}, {1, 100, 0}, {1, -100, 0}};
  EXPECT_EQ(a.points, pts);
  // Exactly one marker, before the first line point, and no record for the
  // block's closing entry.
  EXPECT_EQ(a.data.size(), 5u * 3 + 2);
  EXPECT_EQ(a.data[3], 0x41);
}

TEST_F(OtlWriterTest, NullDefinitionHoldsOneMovePointAtItsStatedPlace) {
  // The bytes of the fixed definition, read as any definition.
  Bytes f(cNullDefinition, cNullDefinition + 26);
  EXPECT_EQ(S16(f, 2), 436);
  EXPECT_EQ(S16(f, 4), -222);
  EXPECT_EQ(U16(f, 20), 4u);
  EXPECT_EQ(TenBits(f[23], (f[22] >> 3) & 7), 435);
  EXPECT_EQ(TenBits(f[24], f[22] & 7), -218);
  EXPECT_EQ(f[25], 0x43);
}

// Contours of one or two curves are split until every contour has enough
// on-outline points; longer ones pass as they come.
TEST_F(OtlWriterTest, ShortCurveContoursAreSplitIntoThree) {
  struct Case {
    const char* what;
    std::vector<P> in;
    std::string kinds;  // the stored point kinds: m move, l line, c curve point
  };
  const Case cases[] = {
      {"one curve", {{M, 0, 0}, {C, 0, 200}, {C, 200, 200}, {E, 200, 0}}, "mccccccccc"},
      {"one curve and a line", {{M, 0, 0}, {C, 0, 200}, {C, 200, 200}, {E, 200, 0}, {L, 0, 0}}, "mccccccl"},
      {"a line and one curve",
       {{M, 0, 0}, {L, 0, 200}, {C, 100, 300}, {C, 200, 300}, {E, 200, 0}},
       "mlccccccccc"},
      {"two curves",
       {{M, 0, 0}, {C, 0, 200}, {C, 200, 200}, {E, 200, 0}, {C, 200, -100}, {C, 0, -100}, {E, 0, 0}},
       "mccccccccc"},
      {"three curves",
       {{M, 0, 0},
        {C, 0, 100},
        {C, 50, 150},
        {E, 100, 150},
        {C, 150, 150},
        {C, 200, 100},
        {E, 200, 0},
        {C, 200, -100},
        {C, 0, -100},
        {E, 0, 0}},
       "mccccccccc"},
      {"two lines", {{M, 0, 0}, {L, 0, 200}, {L, 200, 0}}, "mll"},
      {"moves in a row keep only the last",
       {{M, 7, 7}, {M, 9, 9}, {M, 0, 0}, {L, 0, 200}, {L, 200, 0}},
       "mll"},
      {"two one-curve contours",
       {{M, 0, 0},
        {C, 0, 200},
        {C, 200, 200},
        {E, 200, 0},
        {M, 300, 0},
        {C, 300, 200},
        {C, 400, 200},
        {E, 400, 0}},
       "mcccccccccmccccccccc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockImage b;
    b.head.set_u16(QGLHEADER::kEmSize2, 500);
    b.head.set_u16(QGLHEADER::kLastChar, 65);
    b.chars['A'] = {0, Tris(c.in), {}};
    PutQgl("S.QGL", b.Build());
    Remove();
    ASSERT_EQ(Export("S.QGL"), 1);
    OtlFile o = Read(65 - 32 + 1);
    ASSERT_TRUE(o.ok) << o.why;
    ASSERT_TRUE(o.defs.count('A'));
    std::string kinds;
    for (const OtlPoint& p : o.defs['A'].points) kinds += "mlc"[p.kind];
    EXPECT_EQ(kinds, c.kinds);
  }
}

TEST_F(OtlWriterTest, ACurveAloneIsHalvedAndItsFirstHalfHalvedAgain) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 500);
  b.head.set_u16(QGLHEADER::kLastChar, 65);
  b.chars['A'] = {0, Tris({{M, 0, 0}, {C, 0, 200}, {C, 200, 200}, {E, 200, 0}}), {}};
  PutQgl("S.QGL", b.Build());
  ASSERT_EQ(Export("S.QGL"), 1);
  OtlFile o = Read(34);
  ASSERT_TRUE(o.ok) << o.why;
  // By hand, every division truncating: the halves at (100, 150), then the
  // first half at (31, 112).
  const std::vector<OtlPoint> want = {{0, 0, 0},    {2, 0, 50},    {2, 12, 87},   {2, 31, 112},  {2, 50, 137},
                                      {2, 75, 150}, {2, 100, 150}, {2, 150, 150}, {2, 200, 100}, {2, 200, 0}};
  EXPECT_EQ(o.defs['A'].points, want);
  // The box includes the control points.
  EXPECT_EQ(o.defs['A'].top, 150);
}

TEST_F(OtlWriterTest, HolesRunAgainstTheOuterContourAfterTheCheck) {
  // Both contours clockwise in the QGL font: the inner one must come out
  // reversed.
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 500);
  b.head.set_u16(QGLHEADER::kLastChar, 79);
  std::vector<P> pts = Square(0, 0, 400, 400);
  for (const P& p : Square(100, 100, 300, 300)) pts.push_back(p);
  b.chars['O'] = {400, Tris(pts), {}};
  PutQgl("O.QGL", b.Build());
  ASSERT_EQ(Export("O.QGL"), 1);
  OtlFile o = Read(79 - 32 + 1);
  ASSERT_TRUE(o.ok) << o.why;
  const auto& p = o.defs['O'].points;
  ASSERT_EQ(p.size(), 10u);
  auto area = [&](std::size_t from) {
    long s = 0;
    for (std::size_t i = from; i < from + 4; ++i) s += long(p[i + 1].y + p[i].y) * (p[i + 1].x - p[i].x);
    return s;
  };
  EXPECT_GT(area(0), 0);  // outer clockwise (y up)
  EXPECT_LT(area(5), 0);  // hole counter-clockwise
}

TEST_F(OtlWriterTest, FirstKeyLastKeyAndReferenceKey) {
  struct Case {
    const char* what;
    int first, last;
    int lowKey;  // a key below 32 with a width, or 0
    int wantFirst, wantLast, wantRef;
  };
  const Case cases[] = {
      {"empty keys below 32 are not written", 0, 90, 0, 32, 90, 65},
      {"a width below 32 keeps the QGL first key", 0, 90, 5, 0, 90, 65},
      {"a last key below 65 is the reference", 32, 60, 0, 32, 60, 60},
      {"keys above 255: the header says 255", 32, 290, 0, 32, 255, 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockImage b;
    b.head.set_u16(QGLHEADER::kFirstChar, std::uint16_t(c.first));
    b.head.set_u16(QGLHEADER::kLastChar, std::uint16_t(c.last));
    b.chars[c.last] = {512, Tris(Square(10, 0, 200, 300)), {}};
    if (c.lowKey) b.chars[c.lowKey] = {100, {}, {}};
    PutQgl("K.QGL", b.Build());
    Remove();
    ASSERT_EQ(Export("K.QGL"), 1);
    const int n = c.last - c.wantFirst + 1;
    OtlFile o = Read(n);
    ASSERT_TRUE(o.ok) << o.why;
    EXPECT_EQ(int(o.h8(0x5F)), c.wantFirst);
    EXPECT_EQ(int(o.h8(0x60)), c.wantLast);
    EXPECT_EQ(int(o.h16(0x5B)), c.wantRef);
    EXPECT_EQ(o.h32(0x71), std::uint32_t(213 + 4 * (c.last - c.wantFirst)));
    EXPECT_TRUE(o.defs.count(c.last));
    if (c.lowKey && c.wantFirst <= c.lowKey) {
      EXPECT_TRUE(o.defs.count(c.lowKey));
    }
  }
}

TEST_F(OtlWriterTest, CapHeightAndMetricsMeasuredFromTheirKeys) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 500);
  b.head.set_u16(QGLHEADER::kLastChar, 122);
  b.chars['A'] = {300, Tris(Square(0, 0, 300, 411)), {}};
  b.chars['X'] = {300, Tris(Square(0, 0, 300, 401)), {}};
  b.chars['x'] = {300, Tris(Square(0, 0, 300, 233)), {}};
  PutQgl("M.QGL", b.Build());
  ASSERT_EQ(Export("M.QGL"), 1);
  OtlFile o = Read(122 - 32 + 1);
  ASSERT_TRUE(o.ok) << o.why;
  EXPECT_EQ(o.s16(0x4A), 411);
  const int want[5] = {int(401 * -0.6), int(233 * 0.5), 233, 401, int(401 * 1.4)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(o.metrics[i], want[i]) << i;
}

TEST_F(OtlWriterTest, WithoutAnAOrMeasurableXTheDefaultsHoldEveryTime) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 512);
  b.head.set_u16(QGLHEADER::kLastChar, 40);
  b.chars['\''] = {300, Tris(Square(0, 0, 300, 300)), {}};
  PutQgl("D.QGL", b.Build());
  BlockImage m;
  m.head.set_u16(QGLHEADER::kEmSize2, 512);
  m.head.set_u16(QGLHEADER::kLastChar, 122);
  m.chars['X'] = {300, Tris(Square(0, 0, 300, 380)), {}};
  m.chars['x'] = {300, Tris(Square(0, 0, 300, 250)), {}};
  PutQgl("E.QGL", m.Build());
  ASSERT_EQ(Export("D.QGL"), 1);
  const Bytes first = Written();
  g_destFile = "E.OTL";
  ASSERT_EQ(Export("E.QGL"), 1);
  g_destFile = "TEST.OTL";
  ui.QueueAnswers({plat::ui::IDYES});
  ASSERT_EQ(Export("D.QGL"), 1);
  EXPECT_EQ(Written(), first);
  OtlFile o = Read(40 - 32 + 1);
  ASSERT_TRUE(o.ok) << o.why;
  const float s = 500.0f / 512.0f;
  EXPECT_EQ(o.s16(0x4A), int(400 * s));  // no 'A': 400 QGL units
  const int want[5] = {int(-250 * s), int(200 * s), int(300 * s), int(400 * s), int(500 * s)};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(o.metrics[i], want[i]) << i;
}

TEST_F(OtlWriterTest, TitleFromTheFileNameWhenTheFamilyIsEmpty) {
  BlockImage b;
  b.head.set_family("");
  b.chars['!'] = {300, Tris(Square(0, 0, 100, 300)), {}};
  PutQgl("ALPHA.QGL", b.Build());
  ASSERT_EQ(Export("ALPHA.QGL"), 1);
  OtlFile o = Read(2);
  ASSERT_TRUE(o.ok) << o.why;
  EXPECT_EQ(o.title, "ALPHA");
}

TEST_F(OtlWriterTest, AnExistingFileIsOverwrittenOnlyOnYes) {
  BlockImage b;
  b.chars['!'] = {300, Tris(Square(0, 0, 100, 300)), {}};
  PutQgl("Y.QGL", b.Build());
  WriteHostFile(Host("OUT/TEST.OTL"), Bytes{'o', 'l', 'd'});
  ui.QueueAnswers({plat::ui::IDNO});
  EXPECT_EQ(Export("Y.QGL"), 0);
  EXPECT_EQ(Written(), (Bytes{'o', 'l', 'd'}));
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Font exists; overwrite?");
  EXPECT_EQ(ui.boxes()[0].caption, "KERNOLA Warning");
  ui.QueueAnswers({plat::ui::IDYES});
  EXPECT_EQ(Export("Y.QGL"), 1);
  EXPECT_TRUE(Read(2).ok);
}

TEST_F(OtlWriterTest, FailuresToCreateOrWriteLeaveNoFile) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kLastChar, 122);
  for (int k = 33; k <= 122; ++k) b.chars[k] = {300, Tris(Square(0, 0, 100 + k, 300)), {}};
  PutQgl("F.QGL", b.Build());

  g_destDir = "C:\\NODIR";
  EXPECT_EQ(Export("F.QGL"), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Can't open the .OTL file. Check your disks and/or the path you entered.");
  g_destDir = "C:\\OUT";

  // Disks that fill up after a few bytes, within the definitions, and near
  // the end of the file.
  for (long room : {50L, 700L, 1500L}) {
    SCOPED_TRACE(room);
    ui.Clear();
    // The limit counts every file of the drive: take what is there.
    long present = 0;
    for (auto& e : std::filesystem::recursive_directory_iterator(root + "/C"))
      if (e.is_regular_file()) present += long(e.file_size());
    plat::SetDriveSizeLimit('C', present + room);
    EXPECT_EQ(Export("F.QGL"), 0);
    plat::SetDriveSizeLimit('C', -1);
    EXPECT_FALSE(std::filesystem::exists(Host("OUT/TEST.OTL")));
    int full = 0;
    for (const auto& box : ui.boxes())
      full += box.text == "The destination disk is full; conversion aborted.";
    EXPECT_EQ(full, 1) << ::testing::PrintToString(BoxTexts());
  }
}

TEST_F(OtlWriterTest, UnusableCharactersAreLeftOutSilently) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kLastChar, 40);
  // 299 points: one more than an exported character may have.
  std::vector<P> many;
  for (int i = 0; i < 149; ++i) {
    many.push_back({M, i, 0});
    many.push_back({L, i, 10});
  }
  b.chars['!'] = {300, Tris(many), {}};
  b.chars['"'] = {300, Bytes{TRI_END_BYTE, 0, 0}, {}};  // a definition with no point
  b.chars['#'] = {300, Tris(Square(0, 0, 100, 300)), {}};
  PutQgl("U.QGL", b.Build());
  ASSERT_EQ(Export("U.QGL"), 1);
  OtlFile o = Read(40 - 32 + 1);
  ASSERT_TRUE(o.ok) << o.why;
  EXPECT_EQ(o.table['!' - 32], 0xFFFFFFFFu);
  EXPECT_TRUE(o.defs.count('#'));
  for (const auto& box : ui.boxes()) ADD_FAILURE() << box.text;
}

TEST_F(OtlWriterTest, CoordinatesBeyondTenBitsAreHeldAtTheLimit) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 250);  // scale 2
  b.head.set_u16(QGLHEADER::kLastChar, 33);
  b.chars['!'] = {0, Tris({{M, 0, 0}, {L, 0, 300}, {L, 0, 600}, {L, -300, 600}, {L, -600, 600}}), {}};
  PutQgl("B.QGL", b.Build());
  ASSERT_EQ(Export("B.QGL"), 1);
  OtlFile o = Read(2);
  ASSERT_TRUE(o.ok) << o.why;
  const auto& p = o.defs['!'].points;
  ASSERT_EQ(p.size(), 5u);
  int minX = 0, maxY = 0;
  for (const OtlPoint& q : p) minX = std::min(minX, q.x), maxY = std::max(maxY, q.y);
  EXPECT_EQ(maxY, 1023);
  EXPECT_EQ(minX, -1024);
  EXPECT_EQ(o.defs['!'].top, 1200);  // the box keeps the true extent
}

}  // namespace

namespace {

using namespace exptest;

// The last byte of a point record may hold any value, the end byte's and a
// marker's included: the stream must keep it.
TEST_F(OtlWriterTest, ALastRecordWhoseByteLooksLikeAMarkerIsKept) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 500);
  b.head.set_u16(QGLHEADER::kLastChar, 33);
  // y = -486 makes a record's third byte 0x43, the end byte; the contour
  // closes on its first point, so the stream's last record holds it.
  b.chars['!'] = {0, Tris({{M, 8, -486}, {L, 100, -300}, {L, 200, -486}, {L, 8, -486}}), {}};
  PutQgl("R.QGL", b.Build());
  ASSERT_EQ(Export("R.QGL"), 1);
  OtlFile o = Read(2);
  ASSERT_TRUE(o.ok) << o.why;
  const auto& p = o.defs['!'].points;
  ASSERT_EQ(p.size(), 4u);
  EXPECT_TRUE(o.defs['!'].endsWithEndByte);
  for (const OtlPoint& q : p) EXPECT_TRUE(q.y == -486 || q.y == -300) << q;
}

// A font whose 'A' barely rises above the baseline but whose characters are
// wide: the sector scale grows until the widest half width fits a signed
// sector byte.
TEST_F(OtlWriterTest, SectorScaleHoldsTheWidestCharacter) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kEmSize2, 500);
  b.head.set_u16(QGLHEADER::kLastChar, 66);
  b.chars['A'] = {200, Tris(Square(0, 0, 100, 20)), {}};
  b.chars['B'] = {1600, Tris(Square(0, 0, 400, 300)), {}};
  PutQgl("W.QGL", b.Build());
  ASSERT_EQ(Export("W.QGL"), 1);
  OtlFile o = Read(66 - 32 + 1);
  ASSERT_TRUE(o.ok) << o.why;
  const int scale = o.s16(0x4A);
  EXPECT_EQ(scale, (800 * 64 + 126) / 127);  // 20 would not do: 800 * 64 / 20 = 2560
  EXPECT_EQ(o.defs['B'].leftExt[0], 800 * 64 / scale);
  EXPECT_LE(o.defs['B'].leftExt[0], 127);
  EXPECT_EQ(o.defs['A'].leftExt[0], 100 * 64 / scale);
}

}  // namespace

namespace {

using namespace exptest;

// An .OTL the user had is replaced only by a complete one: a full disk in
// the middle of the export leaves it as it was.
TEST_F(OtlWriterTest, AFullDiskLeavesTheOldFileAsItWas) {
  BlockImage b;
  b.head.set_u16(QGLHEADER::kLastChar, 122);
  for (int k = 33; k <= 122; ++k) b.chars[k] = {300, Tris(Square(0, 0, 100 + k, 300)), {}};
  PutQgl("F.QGL", b.Build());
  const Bytes old = {'o', 'l', 'd', ' ', 'f', 'o', 'n', 't'};
  WriteHostFile(Host("OUT/TEST.OTL"), old);
  long present = 0;
  for (auto& e : std::filesystem::recursive_directory_iterator(root + "/C"))
    if (e.is_regular_file()) present += long(e.file_size());
  plat::SetDriveSizeLimit('C', present + 900);
  ui.QueueAnswers({plat::ui::IDYES});
  EXPECT_EQ(Export("F.QGL"), 0);
  plat::SetDriveSizeLimit('C', -1);
  EXPECT_EQ(Written(), old);
  int full = 0;
  for (const auto& box : ui.boxes()) full += box.text == "The destination disk is full; conversion aborted.";
  EXPECT_EQ(full, 1);
  // Nothing of the attempt is left beside it.
  int files = 0;
  for (auto& e : std::filesystem::directory_iterator(Host("OUT"))) files += e.is_regular_file();
  EXPECT_EQ(files, 1);
}

}  // namespace
