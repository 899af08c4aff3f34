// Colours of the SCODL writer: the default table, the conversions, table
// allocation and nearest-colour matching, and the table a finished file
// carries.
#include "scodl_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace scodltest {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) {
  return os << "(" << c.r << "," << c.g << "," << c.b << ")";
}
Rgb Entry(const SCODLLutS& lut, int i) { return {lut.nRed[i], lut.nGreen[i], lut.nBlue[i]}; }

// --- Default table ------------------------------------------------------

// Entries of the IBM VGA default palette in its 6-bit components, widened
// as the recorders take them (4 v + v / 16).
struct VgaCase {
  int entry;
  int r6, g6, b6;
};
const VgaCase kVga[] = {
    {1, 0, 0, 42},   {6, 42, 21, 0},    {8, 21, 21, 21},   {14, 63, 63, 21},  {15, 63, 63, 63},
    {16, 0, 0, 0},   {17, 5, 5, 5},     {23, 24, 24, 24},  {31, 63, 63, 63},  {32, 0, 0, 63},
    {33, 16, 0, 63}, {36, 63, 0, 63},   {37, 63, 0, 47},   {40, 63, 0, 0},    {43, 63, 47, 0},
    {44, 63, 63, 0}, {45, 47, 63, 0},   {48, 0, 63, 0},    {51, 0, 63, 47},   {52, 0, 63, 63},
    {55, 0, 16, 63}, {56, 31, 31, 63},  {57, 39, 31, 63},  {96, 45, 55, 45},  {100, 45, 63, 63},
    {104, 0, 0, 28}, {128, 14, 14, 28}, {139, 28, 20, 14}, {152, 20, 20, 28}, {176, 0, 0, 16},
    {200, 8, 8, 16}, {224, 11, 11, 16}, {247, 11, 12, 16}, {248, 0, 0, 0},    {255, 0, 0, 0},
};

TEST(DefaultLut, IsTheVgaPaletteWidened) {
  const SCODLLutS& lut = SCODLDefaultLut();
  auto widen = [](int v) { return 4 * v + (v >> 4); };
  for (const VgaCase& c : kVga)
    EXPECT_EQ(Entry(lut, c.entry), (Rgb{widen(c.r6), widen(c.g6), widen(c.b6)})) << c.entry;
}

TEST(DefaultLut, EntryZeroIsWhiteAndBlackBackgroundSwapsIt) {
  gPalette.Reset();
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 0), (Rgb{255, 255, 255}));
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 16), (Rgb{0, 0, 0}));
  LUTSetBlackBackground();
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 0), (Rgb{0, 0, 0}));
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 16), (Rgb{255, 255, 255}));
  gPalette.Reset();  // every export starts from the default table
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 0), (Rgb{255, 255, 255}));
}

// --- Conversions --------------------------------------------------------

struct RgbToCmykCase {
  std::uint32_t rgb;
  int c, m, y, k;
};
const RgbToCmykCase kRgbToCmyk[] = {
    {0xFFFFFF, 0, 0, 0, 0},    {0x000000, 0, 0, 0, 100},   {0x0000FF, 0, 100, 100, 0},
    {0x808080, 0, 0, 0, 50},   {0x00FF00, 100, 0, 100, 0}, {0xFF0000, 100, 100, 0, 0},
    {0x336699, 0, 20, 40, 40}, {0xFF000000, 0, 0, 0, 100},  // only the low 24 bits count
};

TEST(Conversions, RgbToCmyk) {
  for (const auto& c : kRgbToCmyk) {
    std::int16_t C, M, Y, K;
    SCOConvertRGBtoCMYK(c.rgb, &C, &M, &Y, &K);
    EXPECT_EQ((std::vector<int>{C, M, Y, K}), (std::vector<int>{c.c, c.m, c.y, c.k})) << std::hex << c.rgb;
  }
}

struct CsCase {
  ColorSpecS cs;
  int c, m, y, k;
};
const CsCase kCs[] = {
    {{0, 90, 90, 90, 90}, 0, 0, 0, 50},           // no colour model: half grey
    {{0x80 | 50, 100, 0, 0, 0}, 50, 0, 0, 0},     // tint
    {{0x80 | 33, 100, 50, 10, 3}, 33, 16, 3, 0},  // truncating
    {{0x80, 100, 100, 100, 100}, 0, 0, 0, 0},     // tint 0
    {{1, 12, 34, 56, 78}, 12, 34, 56, 78},       {{5, 100, 0, 100, 0}, 100, 0, 100, 0},
};

TEST(Conversions, ColourSpecificationToCmyk) {
  for (const auto& c : kCs) {
    std::int16_t C, M, Y, K;
    SCOConvertCStoCMYK(&c.cs, &C, &M, &Y, &K);
    EXPECT_EQ((std::vector<int>{C, M, Y, K}), (std::vector<int>{c.c, c.m, c.y, c.k})) << int(c.cs.cAlgo);
  }
}

struct CmykToRgbCase {
  int c, m, y, k;
  std::uint32_t rgb;
};
const CmykToRgbCase kCmykToRgb[] = {
    {0, 0, 0, 0, 0xFFFFFF},     {0, 0, 0, 100, 0x000000}, {33, 0, 0, 0, 0xFFFFAB},  // 255 - 84
    {0, 100, 100, 0, 0x0000FF}, {80, 0, 0, 50, 0x808000},                           // cyan limited to 100
    {0, 0, 50, 0, 0x80FFFF},
};

TEST(Conversions, CmykToRgb) {
  for (const auto& c : kCmykToRgb)
    EXPECT_EQ(SCOConvertCMYKtoRGB(c.c, c.m, c.y, c.k), c.rgb) << c.c << " " << c.k;
  const ColorSpecS tint{0x80 | 50, 100, 0, 0, 0};
  EXPECT_EQ(SCOConvertCStoRGB(&tint), 0xFFFF80u);
}

// --- Table allocation ----------------------------------------------------

class LutTest : public ::testing::Test {
 protected:
  void SetUp() override { gPalette.Reset(); }
};

struct LookupCase {
  const char* name;
  bool black;
  int c, m, y, k;
  int entry;
};
const LookupCase kLookups[] = {
    {"white on white background", false, 0, 0, 0, 0, 0},
    {"white on black background is the second white", true, 0, 0, 0, 0, 15},
    {"black on white background", false, 0, 0, 0, 100, 16},
    {"black on black background", true, 0, 0, 0, 100, 0},
    {"red", false, 0, 100, 100, 0, 40},
    {"C + K 33 gives 170", false, 33, 100, 33, 0, 5},
    {"overflowing percentages are black", false, 80, 150, 100, 60, 16},
    {"new colour takes the last free entry", false, 1, 0, 0, 0, 254},
};

TEST_F(LutTest, LookupTable) {
  for (const LookupCase& c : kLookups) {
    gPalette.Reset();
    if (c.black) LUTSetBlackBackground();
    EXPECT_EQ(LUTGetCMYKFromSCODLPalette(c.c, c.m, c.y, c.k), c.entry) << c.name;
    EXPECT_EQ(gPalette.bColourUsed[c.entry], 1) << c.name;
    EXPECT_EQ(gPalette.bColourUsed[0], 1) << c.name;
  }
}

// The colour lookup as the table defines it, scan by scan: the first exact
// entry below 255, else the highest unused entry, else the nearest.
int LookupByScans(SCODLPaletteS& p, int c, int m, int y, int k) {
  SCODLLutS& lut = p.SCODL_Lut;
  p.bColourUsed[0] = 1;
  auto target = [k](int v) { return std::uint8_t(std::max(0, 100 - (v + k)) * 255 / 100); };
  const std::uint8_t r = target(c), g = target(m), b = target(y);
  for (int i = 0; i < 255; ++i)
    if (lut.nRed[i] == r && lut.nGreen[i] == g && lut.nBlue[i] == b) return p.bColourUsed[i] = 1, i;
  for (int i = 254; i >= 1; --i)
    if (!p.bColourUsed[i]) {
      lut.nRed[i] = r, lut.nGreen[i] = g, lut.nBlue[i] = b;
      return p.bColourUsed[i] = 1, i;
    }
  int best = 0, bestDist = 768;
  for (int i = 0; i < 255; ++i) {
    int d = std::abs(lut.nRed[i] - r) + std::abs(lut.nGreen[i] - g) + std::abs(lut.nBlue[i] - b);
    if (d < bestDist) bestDist = d, best = i;
  }
  p.bColourUsed[best] = 1;
  return best;
}

// The index answers as the scans do, over a long run of colours that fills
// the table, repeats colours, and meets tables changed behind its back
// (a black background, entries set directly, everything marked unused).
TEST_F(LutTest, TheColourIndexAnswersAsTheScansDo) {
  SCODLPaletteS ref;
  gPalette.Reset();
  std::uint32_t seed = 12345;
  auto next = [&](int n) {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) % unsigned(n));
  };
  for (int step = 0; step < 4000; ++step) {
    SCOPED_TRACE(step);
    switch (step) {
      case 500:
        LUTSetBlackBackground(), ref.SCODL_Lut = gPalette.SCODL_Lut;
        break;
      case 1500:  // entries written directly, one of them a colour already listed higher up
        for (SCODLLutS* l : {&gPalette.SCODL_Lut, &ref.SCODL_Lut})
          l->nRed[3] = l->nGreen[3] = l->nBlue[3] = 255;
        break;
      case 2500:
        LUTMarkAllUnused();
        std::memset(ref.bColourUsed, 0, sizeof ref.bColourUsed);
        break;
      default:
        break;
    }
    // Few distinct values so that colours repeat, with the table's own greys and corners.
    const int c = next(6) * 20, m = next(6) * 20, y = next(6) * 20, k = next(4) == 0 ? next(101) : 0;
    ASSERT_EQ(LUTGetCMYKFromSCODLPalette(c, m, y, k), LookupByScans(ref, c, m, y, k));
    ASSERT_EQ(std::memcmp(&gPalette.SCODL_Lut, &ref.SCODL_Lut, sizeof ref.SCODL_Lut), 0);
    ASSERT_EQ(std::memcmp(gPalette.bColourUsed, ref.bColourUsed, sizeof ref.bColourUsed), 0);
  }
}

TEST_F(LutTest, NewColoursFillDownwardsAndAreReused) {
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(1, 0, 0, 0), 254);  // (252, 255, 255)
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(2, 0, 0, 0), 253);  // (249, 255, 255)
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(1, 0, 0, 0), 254);
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 254), (Rgb{252, 255, 255}));
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 253), (Rgb{249, 255, 255}));
  // A default colour matched exactly is not moved and its entry is kept.
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(0, 0, 0, 100), 16);
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(3, 0, 0, 0), 252);
  // Unused default entries are only an offer: 252 held black before.
  EXPECT_EQ(Entry(SCODLDefaultLut(), 252), (Rgb{0, 0, 0}));
}

TEST_F(LutTest, UsedEntriesAreSkippedWhenAllocating) {
  // Entries 248 to 254 hold black by default; use 250 through an
  // allocation, then clear everything but 250 and 254.
  for (int i = 1; i <= 5; ++i) LUTGetCMYKFromSCODLPalette(i, 0, 0, 0);  // 254 .. 250
  LUTMarkAllUnused();
  gPalette.bColourUsed[254] = gPalette.bColourUsed[250] = 1;
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(0, 7, 0, 0), 253);
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(0, 8, 0, 0), 252);
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(0, 9, 0, 0), 251);
  EXPECT_EQ(LUTGetCMYKFromSCODLPalette(0, 10, 0, 0), 249);
}

TEST_F(LutTest, FullTableGivesTheNearestEntry) {
  // Every entry in use and a known table: black everywhere but a few.
  SCODLLutS& lut = gPalette.SCODL_Lut;
  std::memset(&lut, 0, sizeof lut);
  auto set = [&lut](int i, Rgb c) {
    lut.nRed[i] = std::uint8_t(c.r);
    lut.nGreen[i] = std::uint8_t(c.g);
    lut.nBlue[i] = std::uint8_t(c.b);
  };
  set(0, {255, 255, 255});
  set(10, {200, 100, 50});
  set(20, {200, 100, 50});
  set(30, {255, 255, 255});
  set(40, {250, 250, 250});
  set(255, {255, 102, 51});  // never matched, even exactly
  for (auto& u : gPalette.bColourUsed) u = 1;
  struct {
    int c, m, y, k;
    int entry;
  } cases[] = {
      {0, 60, 80, 0, 10},  // (255, 102, 51): 58 from entries 10 and 20, lower wins
      {0, 0, 0, 1, 40},    // (252, 252, 252): 6 from 40, 9 from 0
      {0, 0, 0, 0, 0},     // white: exact match at 0 before 30
      {0, 0, 0, 90, 1},    // (25, 25, 25): 75 from black entry 1
  };
  for (const auto& c : cases)
    EXPECT_EQ(LUTGetCMYKFromSCODLPalette(c.c, c.m, c.y, c.k), c.entry) << c.m << " " << c.k;
  // Nothing was overwritten.
  EXPECT_EQ(Entry(lut, 10), (Rgb{200, 100, 50}));
  EXPECT_EQ(Entry(lut, 1), (Rgb{0, 0, 0}));
}

TEST_F(LutTest, EntryZeroIsNeverTakenOverByANewColour) {
  // Even with every other entry in use, the new colour is matched, not
  // written into the background entry.
  for (int i = 1; i < 256; ++i) gPalette.bColourUsed[i] = 1;
  const int got = LUTGetCMYKFromSCODLPalette(1, 0, 0, 0);  // (252, 255, 255)
  EXPECT_EQ(got, 0);                                       // nearest is the white background
  EXPECT_EQ(Entry(gPalette.SCODL_Lut, 0), (Rgb{255, 255, 255}));
}

// --- Pen, brush and object colours --------------------------------------

std::int16_t Info(std::int16_t fn, std::uint32_t type, std::uint32_t rgb) {
  return ExpSpecInfo(fn, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, type, rgb, nullptr, nullptr,
                     0, nullptr);
}

TEST_F(LutTest, PenAndBrushFromTheHost) {
  EXPECT_EQ(Info(FN_PEN, 1, 0x0000FF), 1);
  EXPECT_EQ(gPalette.bNullPen, 0);
  EXPECT_EQ(
      (std::vector<int>{gPalette.nPenCyan, gPalette.nPenMagenta, gPalette.nPenYellow, gPalette.nPenBlack}),
      (std::vector<int>{0, 100, 100, 0}));
  EXPECT_EQ(Info(FN_PEN, 0x10001, 0x0000FF), 1);  // only exactly 1 is a pen
  EXPECT_EQ(gPalette.bNullPen, 1);

  struct {
    std::uint32_t type, rgb;
    std::vector<int> cmyk;
  } brush[] = {
      {1, 0x00FF00, {100, 0, 100, 0}},       {0, 0x0000FF, {100, 0, 100, 0}},     // 0 keeps the brush
      {0x20001, 0xFF0000, {100, 100, 0, 0}},                                      // low 16 bits decide
      {2, 0xFF0000, {0, 0, 0, 50}},          {0x10000, 0x00FF00, {0, 0, 0, 50}},  // low 16 bits 0: kept
  };
  for (const auto& b : brush) {
    EXPECT_EQ(Info(FN_BRUSH, b.type, b.rgb), 1);
    EXPECT_EQ((std::vector<int>{gPalette.nBrushCyan, gPalette.nBrushMagenta, gPalette.nBrushYellow,
                                gPalette.nBrushBlack}),
              b.cmyk)
        << std::hex << b.type;
  }
  EXPECT_EQ(Info(FN_OBJBEGIN, 0x123456, 0x654321), 1);
  EXPECT_EQ(gPalette.dwFillColour, 0x123456u);
  EXPECT_EQ(gPalette.dwOutlineColour, 0x654321u);
  EXPECT_EQ(Info(99, 1, 0), 1);
}

// --- The table a finished file carries ------------------------------------

struct Square {
  DisplayList disp;
  ObjectS obj{};
  explicit Square(int at)
      : disp({{std::int16_t(at), 0},
              {std::int16_t(at + 50), 0},
              {std::int16_t(at + 50), 50},
              {std::int16_t(at), 0}},
             {kStart | kClosed, kLine, kLine, kLine | kClosed}) {
    obj.cPathType = PATH_CURVE1;
  }
  std::int16_t Write() {
    return ExpSpecObjL1(nullptr, &obj, disp.get(), nullptr, &obj.Out, &obj.Fill, nullptr);
  }
};

TEST_F(WriterTest, FileTableHoldsEveryColourAtTheIndicesUsed) {
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  struct {
    ColorSpecS out, fill;
    std::uint32_t hostFill, hostOutline;
    Rgb wantOut, wantFill;
  } objs[] = {
      {Cmyk(1, 0, 0, 0), Cmyk(0, 0, 0, 100), 0, 0, {252, 255, 255}, {0, 0, 0}},
      {Cmyk(0, 2, 0, 0), Cmyk(0, 0, 3, 0), 0, 0, {255, 249, 255}, {255, 255, 247}},
      // No colour model: the RGB colours the host gave with function 11.
      {ColorSpecS{0, 9, 9, 9, 9}, ColorSpecS{0, 9, 9, 9, 9}, 0x0000FF, 0xFF0000, {0, 0, 255}, {255, 0, 0}},
      {ColorSpecS{0x80 | 50, 100, 0, 0, 0}, Cmyk(0, 0, 0, 100), 0, 0, {127, 255, 255}, {0, 0, 0}},
  };
  int x = -30000;
  for (const auto& o : objs) {
    Info(FN_OBJBEGIN, o.hostFill, o.hostOutline);
    Square s(x += 1000);
    s.obj.Out.cType = 1;
    s.obj.Out.tWidth = 4;
    s.obj.Out.csColor = o.out;
    s.obj.Fill.cType = FILL_UNIFORM;
    s.obj.Fill.fill.Uniform.csColor = o.fill;
    ASSERT_EQ(s.Write(), 1);
  }
  ExpSpecDone(Frame());
  Bytes b = FileBytes();
  scodl::Document doc = scodl::Parse(b.data(), b.size());
  ASSERT_FALSE(doc.damaged) << doc.problem;
  EXPECT_TRUE(doc.endOfImage);
  ASSERT_EQ(doc.records.front().opcode, 0xF8);
  const scodl::Palette& pal = doc.records.front().palette;
  std::vector<const scodl::Record*> polys;
  for (const auto& r : doc.records)
    if (r.opcode == 0x04) polys.push_back(&r);
  ASSERT_EQ(polys.size(), std::size(objs));
  for (std::size_t i = 0; i < polys.size(); ++i) {
    const int oi = polys[i]->OutlineColour(), fi = polys[i]->FillColour();
    EXPECT_EQ((Rgb{pal.red[oi], pal.green[oi], pal.blue[oi]}), objs[i].wantOut) << i;
    EXPECT_EQ((Rgb{pal.red[fi], pal.green[fi], pal.blue[fi]}), objs[i].wantFill) << i;
  }
  EXPECT_EQ((Rgb{pal.red[0], pal.green[0], pal.blue[0]}), (Rgb{255, 255, 255}));
}

}  // namespace
}  // namespace scodltest
