// The TypeFoundry reader on hand-made .OTL files, built here from the
// format's tables: decoding, widths from sector extents, the derived kern
// pairs worked out by hand, styles, listing and damaged files.
#include "converter/readers/otl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>

#include "converter/core/keys.h"
#include "converter/core/report.h"
#include "converter/readers/sector_kern.h"
#include "reader_env.h"

namespace {

using namespace readers_test;

// ---- building OTL files ------------------------------------------------------------

void Put16(std::string& s, std::size_t at, int v) {
  // Low byte first. The masks keep the low 16 bits, so a negative value is stored in two's
  // complement. The string must already reach past at + 1, because nothing here grows it.
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
// The low word comes first, so 0x12345678 is laid out as the bytes 78 56 34 12.
void Put32(std::string& s, std::size_t at, std::uint32_t v) {
  Put16(s, at, int(v & 0xFFFF));
  Put16(s, at + 2, int(v >> 16));
}

// A point record: 10-bit x and y as the format describes them.
std::string Rec(int x, int y) {
  // Byte 0 packs the low three bits of x above those of y; bytes 1 and 2 hold the next seven bits,
  // with 0x80 set for values of zero or more. Rec(-100, 300) gives 24 73 A5: -100 & 7 is 4 and
  // -100 >> 3 is -13, or 0x73 in seven bits. Coordinates must lie in -1024..1023.
  std::string r(3, '\0');
  r[0] = char(((x & 7) << 3) | (y & 7));
  r[1] = char((x >= 0 ? 0x80 : 0) | ((x >> 3) & 0x7F));
  r[2] = char((y >= 0 ? 0x80 : 0) | ((y >> 3) & 0x7F));
  return r;
}
// Bit 0x40 tells a marker from a point record, whose first byte is at most 0x3F.
std::string Marker(int kind) { return std::string(1, char(0x40 | kind)); }
// The same byte as Marker(3).
const std::string kEnd = "\x43";

// Lists shorter than the sector count are filled up with zeros by Build. Extents are written as
// single bytes, so they must fit a signed byte.
struct Def {
  std::vector<int> left, right;  // one per sector
  std::string data;              // the point data, end byte included
};

// Fields can be changed between construction and Build, which lets a test spoil one header value
// and leave the rest of the file consistent.
struct OtlBuilder {
  int units = 500, scale = 400, sectors = 5, first = 32, last = 90;
  int weight = 300, italic = 0;
  std::string title = "Hand Made";
  std::string notice = "(c) nobody";
  std::map<int, Def> defs;

  std::string Build() const {
    const int n = last - first + 1;
    // Fixed layout: 117 header bytes, four per key for the offset table, 60 for the title and 32
    // more. The definitions are appended behind that, so first must not exceed last.
    std::string f(117 + 4 * std::size_t(n) + 60 + 32, '\0');
    Put16(f, 0, 4);
    // The notice has the bytes from 6 up to 0x4A, 68 in all. The scale word written next would
    // overwrite the tail of a longer one.
    std::copy(notice.begin(), notice.end(), f.begin() + 6);
    Put16(f, 0x4A, scale);
    Put16(f, 0x50, italic);
    Put16(f, 0x53, weight);
    Put16(f, 0x58, units);
    // The sector count shares its byte with the 0x20 bit, so it has to stay below 32.
    f[0x5A] = char(0x20 | sectors);
    f[0x5F] = char(first);
    f[0x60] = char(last);
    const std::size_t titleAt = 117 + 4 * std::size_t(n);
    std::copy(title.begin(), title.end(), f.begin() + long(titleAt));
    Put32(f, 0x69, std::uint32_t(titleAt));
    Put32(f, 0x65, std::uint32_t(titleAt + 60));
    const std::uint32_t defsAt = std::uint32_t(titleAt + 92);
    Put32(f, 0x71, defsAt);
    for (int k = first; k <= last; ++k) {
      auto it = defs.find(k);
      if (it == defs.end()) {
        // All ones marks an absent key. Zero cannot serve, since it is the offset of the first
        // definition.
        Put32(f, 117 + 4 * std::size_t(k - first), 0xFFFFFFFFu);
        continue;
      }
      // Offsets count from defsAt, and f.size() is taken before the definition is appended. The
      // first one therefore gets 0, as f still ends exactly at defsAt.
      Put32(f, 117 + 4 * std::size_t(k - first), std::uint32_t(f.size()) - defsAt);
      std::string d(10, '\0');
      Put16(d, 0, 3);
      for (int s = 0; s < sectors; ++s) d += char(s < int(it->second.left.size()) ? it->second.left[s] : 0);
      for (int s = 0; s < sectors; ++s) d += char(s < int(it->second.right.size()) ? it->second.right[s] : 0);
      // Two placeholder bytes, overwritten at once by the length of the point data. With five
      // sectors the points begin 10 + 5 + 5 + 2 = 22 bytes into the definition.
      d += "  ";
      Put16(d, d.size() - 2, int(it->second.data.size()));
      f += d + it->second.data;
    }
    // Written last because the total length is known once the definitions are in.
    Put32(f, 2, std::uint32_t(f.size()));
    return f;
  }
};

// Adding a half and taking the floor rounds halves upward for negative values too. ToEm(175, 500)
// is 179.2, so 179.
int ToEm(double v, int units) { return int(std::floor(v / units * 512 + 0.5)); }

class OtlReaderTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    // The reader's state is shared between tests, so it is reset on both sides of each one.
    TF().Reset();
  }
  void TearDown() override {
    TF().Reset();
    ReaderTest::TearDown();
  }

  // Selects C:\<name> as the driver does and runs the reader's character
  // loop. prep: the preparation's result.
  std::vector<Glyph> ReadFont(const std::string& name, int* prep = nullptr) {
    std::strcpy(Conv().szFontFiles[0], name.c_str());
    Conv().iFontSelected = 0;
    Conv().nNumAvailFonts = 1;
    plat::HFILE h = Open(name);
    EXPECT_NE(h, plat::HFILE_ERROR);
    std::vector<Glyph> glyphs;
    std::uint16_t em = 0;
    // A zero result skips the character loop and CloseTF, but the file handle is still closed
    // below.
    const int p = PrepTF(h, &em);
    if (prep) *prep = p;
    if (p) {
      EXPECT_EQ(em, 512);
      // The loop normally ends when ParseTF returns false. The bound keeps a reader that never
      // stops from hanging the test.
      for (int guard = 0; guard < 300; ++guard) {
        plat::Block b;
        std::int16_t w = 0;
        std::uint16_t key = 0;
        if (!ParseTF(h, &b, &w, &key)) break;
        Glyph g;
        g.key = key;
        g.width = w;
        // Kept apart from the points so that a block without points can be told from no block at
        // all.
        g.hasBuffer = bool(b);
        for (std::size_t i = 0; i < PentetCount(b); ++i) g.points.push_back(GetPentet(b, i));
        glyphs.push_back(g);
      }
      CloseTF(h);
    }
    plat::FileClose(h);
    return glyphs;
  }
};

TEST_F(OtlReaderTest, PointsWidthsAndCurveRunsAreDecoded) {
  OtlBuilder b;
  // The left and right extents peak in different sectors, so the width must come from two separate
  // maxima. The record after kEnd must not show up among the points.
  b.defs['A'] = {{10, 20, 5, 0, -3},
                 {8, 8, 8, 8, 8},
                 Rec(-100, 0) + Marker(1) + Rec(-100, 300) + Marker(2) + Rec(0, 400) + Rec(100, 400) +
                     Rec(100, 300) + Rec(120, 200) + Rec(100, 100) + Rec(50, -20) + Marker(0) +
                     Rec(-1024, 1023) + kEnd + Rec(1, 1)};
  PutFile("A.OTL", b.Build());
  std::vector<Glyph> g = ReadFont("A.OTL");
  ASSERT_EQ(g.size(), 1u);
  EXPECT_EQ(g[0].key, 'A');
  // maxL 20, maxR 8 sector units of 400/64: 125 and 50 font units.
  EXPECT_EQ(g[0].width, ToEm(175, 500));
  struct Want {
    int x, y;
    std::uint8_t flag;
  };
  // The first point has no marker and is a move. Marker 2 stays in force for six records, which
  // make two curves, until marker 0 returns to moves. The last point has the extreme coordinates a
  // record can hold.
  const Want want[] = {{-100, 0, PF_MOVETO},   {-100, 300, PF_LINETO},  {0, 400, PF_CONTROL},
                       {100, 400, PF_CONTROL}, {100, 300, PF_CURVEEND}, {120, 200, PF_CONTROL},
                       {100, 100, PF_CONTROL}, {50, -20, PF_CURVEEND},  {-1024, 1023, PF_MOVETO}};
  ASSERT_EQ(g[0].points.size(), std::size(want));
  for (std::size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    // The outline moves right by the left extent, 125 units, while y is only scaled. For x = -100
    // that is 25 / 500 * 512 = 25.6, so 26.
    EXPECT_EQ(g[0].points[i].x, ToEm(want[i].x + 125, 500));
    EXPECT_EQ(g[0].points[i].y, ToEm(want[i].y, 500));
    EXPECT_EQ(g[0].points[i].flag, want[i].flag);
  }
  EXPECT_EQ(std::string(Conv().szCopyrightNotice), "(c) nobody");
}

TEST_F(OtlReaderTest, EdgeCasesOfDefinitions) {
  OtlBuilder b;
  b.defs['B'] = {{5, 5, 5, 5, 5}, {6, 6, 6, 6, 6}, kEnd};                          // only the end byte
  b.defs['C'] = {{-5, -9, -1, -2, -3}, {-1, -1, -1, -1, -1}, Rec(10, 10) + kEnd};  // all extents negative
  b.defs['D'] = {{0}, {0}, Rec(10, 10) + "\x44" + Rec(20, 20)};  // a marker of kind 4 ends the outline
  PutFile("E.OTL", b.Build());
  std::vector<Glyph> g = ReadFont("E.OTL");
  ASSERT_EQ(g.size(), 3u);
  EXPECT_TRUE(g[0].hasBuffer);
  EXPECT_TRUE(g[0].points.empty());
  // Integer division gives 31 + 37 = 68 font units, which is 70 units of 512.
  EXPECT_EQ(g[0].width, ToEm(400 * 5 / 64 + 400 * 6 / 64, 500));
  // With negative extents the maxima stop at zero, so the width is 0 and the point below is not
  // shifted.
  EXPECT_EQ(g[1].width, 0);
  ASSERT_EQ(g[1].points.size(), 1u);
  EXPECT_EQ(g[1].points[0].x, ToEm(10, 500));
  EXPECT_EQ(g[2].points.size(), 1u);
}

TEST_F(OtlReaderTest, AFontWithEveryKeyAbsentDeliversNothing) {
  OtlBuilder b;
  PutFile("N.OTL", b.Build());
  int prep = 0;
  // An empty font is no failure: preparation succeeds and the first ParseTF call already ends the
  // loop.
  EXPECT_TRUE(ReadFont("N.OTL", &prep).empty());
  EXPECT_EQ(prep, 1);
}

TEST_F(OtlReaderTest, StyleFromWeightAndItalicWords) {
  struct Case {
    int weight, italic;
    std::uint16_t style;
  } cases[] = {{300, 0, 1}, {699, 0, 1}, {700, 0, 2}, {699, 1, 4}, {700, 1, 8}, {900, 5, 8}};
  // The cases sit on both sides of the bold limit, 699 and 700, and use 1 and 5 to show that
  // italic need not be exactly 1.
  for (const Case& c : cases) {
    OtlBuilder b;
    b.weight = c.weight, b.italic = c.italic;
    PutFile("S.OTL", b.Build());
    std::strcpy(Conv().szFontFiles[0], "S.OTL");
    Conv().iFontSelected = 0;
    plat::HFILE h = Open("S.OTL");
    char name[80] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeTFName(h, name, &style), 1);
    plat::FileClose(h);
    EXPECT_EQ(style, c.style) << c.weight << " " << c.italic;
    // The name comes from the file name, not from the title "Hand Made".
    EXPECT_STREQ(name, "S");
  }
}

// Kern pairs worked out by hand. Units 512 and a sector scale of 64 make a
// sector unit one font unit and one unit of 512: amount = raw.
TEST_F(OtlReaderTest, KernPairsFromSectorExtents) {
  OtlBuilder b;
  b.units = 512, b.scale = 64;
  const std::string pt = Rec(0, 0) + kEnd;
  b.defs[' '] = {{0, 0, 0, 0, 50}, {50, 0, 0, 0, 0}, pt};  // would kern, but the space never does
  // Sums are taken sector by sector: the right side of A plus the left side of V gives 50, 0, 0,
  // 0, 50. The largest, 50, less the two full extents, 100, is how much closer the pair can stand.
  b.defs['A'] = {{0, 0, 0, 0, 0}, {50, 0, 0, 0, 0}, pt};
  b.defs['V'] = {{0, 0, 0, 0, 50}, {0, 0, 0, 0, 0}, pt};   // A V: max(50, 50) - (50 + 50) = -50
  b.defs['W'] = {{19, 0, 0, 0, 50}, {0, 0, 0, 0, 0}, pt};  // A W: 69 - 100 = -31
  b.defs['X'] = {{20, 0, 0, 0, 50}, {0, 0, 0, 0, 0}, pt};  // A X: 70 - 100 = -30, at the tolerance
  b.defs['Y'] = {{0, 0, 0, 0, 90}, {0, 0, 0, 0, 0}, pt};   // would kern, but has no outline in the QGL font
  b.defs['Z'] = {{0, 0, 0, 0, 50}, {0, 0, 0, 0, 0}, pt};   // A Z: like A V
  PutFile("K.OTL", b.Build());
  std::vector<Glyph> g = ReadFont("K.OTL");
  ASSERT_EQ(g.size(), 7u);
  std::vector<FFOFFSETENTRY> entries(QGL_NUM_ENTRIES);
  // A nonzero wOffset marks a glyph as present in the QGL font. Y keeps its initial value, so its
  // pair of 90 - 140 = -50 must not appear.
  for (const Glyph& x : g)
    if (x.key != 'Y') entries[x.key - 32].wOffset = 1;
  Conv().nPercentKern = 6;  // threshold 3072 / 100 = 30
  KernTF(0, entries.data(), 32);
  std::map<int, std::vector<std::pair<int, int>>> pairs;
  for (int k = 32; k < 128; ++k) {
    const plat::Block& h = entries[k - 32].hKern;
    // A record takes four bytes. Testing h here skips the keys that got no block.
    for (std::size_t i = 0; h && i < h.size() / 4; ++i) {
      QGLKERNPAIR p = GetKernPair(h, i);
      if (p.wRightKey == 0) {
        EXPECT_EQ(i + 1, h.size() / 4) << "one zero record, at the end";
        break;
      }
      pairs[k].push_back({p.wRightKey, p.nAmount});
    }
  }
  const std::map<int, std::vector<std::pair<int, int>>> want = {{'A', {{'V', -50}, {'W', -31}, {'Z', -50}}}};
  EXPECT_EQ(pairs, want);
  EXPECT_TRUE(TF().aSectors.empty()) << "the sector table is freed";

  // A tolerance of 10 per cent (51) keeps none of them.
  std::vector<Glyph> again = ReadFont("K.OTL");
  // The first KernTF call freed the sector table, so the font was read again and fresh entries are
  // needed.
  std::vector<FFOFFSETENTRY> e2(QGL_NUM_ENTRIES);
  for (const Glyph& x : again) e2[x.key - 32].wOffset = 1;
  Conv().nPercentKern = 10;
  KernTF(0, e2.data(), 32);
  for (const FFOFFSETENTRY& e : e2) EXPECT_FALSE(e.hKern);
}

TEST_F(OtlReaderTest, DamagedFiles) {
  struct Case {
    const char* what;
    std::function<std::string()> make;
    int prep;         // the preparation's result
    int glyphs;       // characters delivered
    const char* box;  // a box expected, or ""
  };
  auto base = [] {
    OtlBuilder b;
    b.defs['A'] = {{10}, {10}, Rec(0, 0) + Marker(1) + Rec(0, 100) + kEnd};
    return b;
  };
  const Case cases[] = {
      {"units per em 0",
       [&] {
         OtlBuilder b = base();
         b.units = 0;
         return b.Build();
       },
       0, 0, "The OTL file D.OTL is unreadable."},
      {"sector scale 0",
       [&] {
         OtlBuilder b = base();
         b.scale = 0;
         return b.Build();
       },
       0, 0, "The OTL file D.OTL is unreadable."},
      {"shorter than its header", [&] { return base().Build().substr(0, 60); }, 0, 0,
       "The OTL file D.OTL is unreadable."},
      {"cut inside the offset table", [&] { return base().Build().substr(0, 117 + 10); }, 1, 0, ""},
      {"a definition offset past the end",
       [&] {
         std::string f = base().Build();
         // The table starts at key 32, so the entry of A is number 33, at byte 249. The character
         // is still delivered, without a box.
         Put32(f, 117 + 4 * ('A' - 32), 0x7FFFFF00u);
         return f;
       },
       1, 1, ""},
      {"point data longer than the definition buffer",
       [&] {
         OtlBuilder b = base();
         std::string many;
         for (int i = 0; i < 1200; ++i) many += Rec(i % 100, i % 90);
         // This replaces the end byte too, leaving 3600 bytes of records with nothing to stop the
         // decoder but its own limits.
         b.defs['A'].data = many;
         return b.Build();
       },
       1, 1, "There are too many points in the character.  The font will not be displayed properly."},
      {"a last key more than 255 above the first",
       [&] {
         OtlBuilder b = base();
         // Keys 0 to 255 make a table of 256 entries, with A still the one glyph defined.
         b.first = 0, b.last = 255;
         return b.Build();
       },
       1, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearBoxes();
    PutFile("D.OTL", c.make());
    // No case expects -1, so a preparation result that was never stored fails the check.
    int prep = -1;
    std::vector<Glyph> g = ReadFont("D.OTL", &prep);
    EXPECT_EQ(prep, c.prep);
    EXPECT_EQ(int(g.size()), c.glyphs);
    for (const Glyph& x : g) EXPECT_LE(x.points.size(), std::size_t(TF_MAX_PENTETS));
    // An empty box text demands that no box at all appears, not merely that a certain one is
    // missing.
    if (*c.box) {
      EXPECT_EQ(BoxesWith(c.box), 1) << ::testing::PrintToString(Boxes());
    } else {
      EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
    }
  }
}

TEST_F(OtlReaderTest, ListerShowsTitlesAndFilesItCannotRead) {
  OtlBuilder a;
  a.title = "Alpha Roman With A Title Longer Than Thirty Characters";
  PutFile("ALPHA.OTL", a.Build());
  PutFile("BROKEN.OTL", "short");
  // Valid contents under another extension must stay out of the list, while the unreadable .OTL
  // above is listed under its file name.
  PutFile("OTHER.TXT", a.Build());
  std::vector<std::string> shown;
  for (const char* t = GetTFFont(1); t; t = GetTFFont(0)) shown.push_back(t);
  ASSERT_EQ(shown.size(), 2u);
  ASSERT_EQ(Conv().nNumAvailFonts, 2);
  // Looking slots up by file name keeps the test independent of the order in which the directory
  // is listed.
  std::map<std::string, int> slot;
  for (int i = 0; i < 2; ++i) slot[Conv().szFontFiles[i]] = i;
  ASSERT_TRUE(slot.count("ALPHA.OTL") && slot.count("BROKEN.OTL"));
  const int i = slot["ALPHA.OTL"];
  EXPECT_EQ(std::string(Conv().szShortFaceNames[i]), a.title.substr(0, 29));
  EXPECT_EQ(std::string(Conv().szFaceNames[i]), a.title.substr(0, 39));
  EXPECT_EQ(std::string(Conv().szShortFaceNames[slot["BROKEN.OTL"]]), "BROKEN");
}

// ---- the shared kern helpers ------------------------------------------------------

TEST(SectorKern, DoSectorKernTakesTheLargestSumOfLeftAndRightSides) {
  // Words 2k: used as the right character, 2k + 1: as the left one.
  const std::int16_t left[8] = {100, 1, 100, 7, 100, -3, 100, 2};
  // The 100s fill the words that must not be read for that side, so a mixed-up index would show in
  // the sums.
  const std::int16_t right[8] = {4, 100, 2, 100, 9, 100, 1, 100};
  EXPECT_EQ(DoSectorKern(left, right, 4, 1), 9);    // 1+4, 7+2, -3+9, 2+1
  EXPECT_EQ(DoSectorKern(left, right, 4, -1), -3);  // minus the smallest sum
  EXPECT_EQ(DoSectorKern(left, right, 1, 1), 5);
  EXPECT_EQ(DoSectorKern(left, right, 0, 1), 5);  // at least sector 0
  const std::int16_t big[2] = {0, 30000}, big2[2] = {30000, 0};
  // 60000 does not fit 16 bits and becomes -5536.
  EXPECT_EQ(DoSectorKern(big, big2, 1, 1), std::int16_t(60000));  // 16-bit sums
}

TEST(SectorKern, AddKernKeepsOneZeroRecordAtTheEnd) {
  plat::ui::HeadlessBackend ui;
  plat::ui::SetBackend(&ui);
  Report().Reset();
  std::vector<FFOFFSETENTRY> e(QGL_NUM_ENTRIES);
  EXPECT_NE(AddKern(65, 86, -40, e.data(), 32), 0);
  EXPECT_NE(AddKern(65, 87, -20, e.data(), 32), 0);
  EXPECT_NE(AddKern(65, 86, -40, e.data(), 32), 0);  // the same pair again is kept
  const plat::Block& h = e[65 - 32].hKern;
  // Three pairs and the zero record, four bytes each.
  ASSERT_EQ(h.size(), 16u);
  EXPECT_EQ(GetKernPair(h, 0).wRightKey, 86);
  EXPECT_EQ(GetKernPair(h, 1).nAmount, -20);
  EXPECT_EQ(GetKernPair(h, 2).wRightKey, 86);
  EXPECT_EQ(GetKernPair(h, 3).wRightKey, 0);
  EXPECT_EQ(AddKern(20, 86, -40, e.data(), 32), 0);   // no entry below the first key
  EXPECT_EQ(AddKern(400, 86, -40, e.data(), 32), 0);  // nor beyond the 300th
  EXPECT_TRUE(ui.boxes().empty());
  // A block that cannot be had: message 66, and no pair for that key.
  plat::FailNthAllocation(1);
  EXPECT_EQ(AddKern(66, 88, -5, e.data(), 32), 0);
  // Switches the forced failure off again, so that later allocations succeed.
  plat::FailNthAllocation(0);
  EXPECT_FALSE(e[66 - 32].hKern);
  // The failure for key 66 leaves the pairs already stored for key 65 alone.
  EXPECT_TRUE(e[65 - 32].hKern);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Error: too many kern pairs");
  // The backend is a local object, so it must be detached before it goes out of scope.
  plat::ui::SetBackend(nullptr);
}

TEST(SectorKern, StripSpacesRemovesTrailingBlanksOnly) {
  // Arrays rather than literals, because the strings are shortened in place.
  char a[] = "Helvetica  ", b[] = "", c[] = " x \t ", d[] = "   ";
  StripSpaces(a), StripSpaces(b), StripSpaces(c), StripSpaces(d);
  EXPECT_STREQ(a, "Helvetica");
  EXPECT_STREQ(b, "");
  // The tab ends the stripping: just the blank behind it goes, and the leading one stays.
  EXPECT_STREQ(c, " x \t");
  EXPECT_STREQ(d, "");
}

}  // namespace
