// The readable PostScript reader on small hand-made files: the header and
// its flavours, the byte code of flavours 0 and 3 (the byte examples of the
// format, references, coordinate tables), the URW command code of flavours
// 1 and 2, and damaged files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/extra_chars.h"
#include "converter/readers/fg.h"
#include "converter/readers/fg_state.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND, R = PF_REFERENCE;

// An AFM file whose metrics name the codes given.
std::string Afm(const std::vector<std::pair<int, std::string>>& names, const std::string& extra = "") {
  std::string t =
      "StartFontMetrics 2.0\nFontName Test-Regular\nFamilyName Test\nWeight Medium\nItalicAngle 0\n" + extra;
  t += "StartCharMetrics " + std::to_string(names.size()) + "\n";
  for (const auto& [code, name] : names)
    t += "C " + std::to_string(code) + " ; WX 500.5 ; N " + name + " ; B 0 0 1 1 ;\n";
  t += "EndCharMetrics\nStartKernData\nStartKernPairs 1\nKPX A B "
       "-80\nEndKernPairs\nEndKernData\nEndFontMetrics\n";
  return t;
}

const std::vector<std::pair<int, std::string>> kNames = {
    {65, "A"}, {66, "B"}, {67, "C"}, {11, "ff"}, {12, "ffi"}, {193, "Aacute"}, {200, "Lslash"}};

std::string Header(const std::string& creator, bool matrix = true) {
  std::string h = "%!PS-AdobeFont-1.0: Test\n%%Creator: " + creator + "\n/FontName /Test def\n";
  if (matrix)
    h += "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n/Encoding StandardEncoding def\n";
  else
    h += "/space 0 def\n";
  return h + "%%EndProlog\n/CharDefs 10 dict def\n";
}

struct Delivered {
  std::uint16_t key;
  std::int16_t width;
  std::vector<PENTET> pts;
};

// Blanks after the '<' of a line are taken out.
std::string Compact(const std::string& text) {
  std::string out;
  bool data = false;
  for (char ch : text) {
    if (ch == '\n') data = false;
    if (ch == '<') data = true;
    if (data && ch == ' ') continue;
    out += ch;
  }
  return out;
}

class FGTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    FG().Reset();
    Extra().Reset();
    SetFGOpenConfirm(nullptr);
    Conv().nNumAvailFonts = 1;
    Conv().iFontSelected = 0;
    std::strcpy(Conv().szFontFiles[0], "TEST.AFM");
  }
  void TearDown() override {
    FG().Reset();
    ReaderTest::TearDown();
  }

  // Prepares TEST.AFM and TEST.PFA; the result of PrepFG.
  // The data of the cases is written with blanks between its bytes for
  // reading: they go before the file is written.
  int Prep(const std::string& pfa, const std::string& afm = Afm(kNames)) {
    PutFile("TEST.AFM", afm);
    if (!pfa.empty()) PutFile("TEST.PFA", Compact(pfa));
    afm_ = Open("TEST.AFM");
    EXPECT_NE(afm_, plat::HFILE_ERROR);
    std::uint16_t em = 0;
    int r = PrepFG(afm_, &em);
    if (r) {
      EXPECT_EQ(em, 512);
    }
    return r;
  }
  // Every character, in 512 units as delivered.
  std::vector<Delivered> All() {
    std::vector<Delivered> out;
    for (int guard = 0; guard < 500; ++guard) {
      plat::Block b;
      std::int16_t w = -1;
      std::uint16_t key = 0;
      if (!ParseFG(afm_, &b, &w, &key)) break;
      Delivered d{key, w, {}};
      for (std::size_t i = 0; i < PentetCount(b); ++i) d.pts.push_back(GetPentet(b, i));
      out.push_back(d);
    }
    return out;
  }
  void Finish() {
    std::vector<FFOFFSETENTRY> entries(300);
    KernFG(afm_, entries.data(), 32);
    widthOfA_ = entries[65 - 32].nWidth;
    plat::FileClose(afm_);
  }
  plat::HFILE afm_ = 0;
  std::int16_t widthOfA_ = 0;
};

std::string Points(const std::vector<PENTET>& p) {
  std::string s;
  for (const PENTET& q : p)
    s += "(" + std::to_string(q.x) + "," + std::to_string(q.y) + "," + std::to_string(q.flag) + ")";
  return s;
}
std::string Points(std::initializer_list<PENTET> p) { return Points(std::vector<PENTET>(p)); }

// ---- the byte code -------------------------------------------------------------

TEST_F(FGTest, ByteExamples) {
  // Without a FontMatrix the units are 1000: points arrive as v * 0.512.
  auto u = [](int v) { return std::int16_t(std::floor(v * 0.512 + 0.5)); };
  struct Case {
    const char* what;
    const char* data;
    std::vector<PENTET> expected;
  } cases[] = {
      {"64 96 EA: a line by (0, 50)", "6496EA", {{0, u(50), L}}},
      {"350 as 150 and 219", "64 96DBEA", {{0, u(350), L}}},
      {"350 as 50, 3 and 249", "649667F9EA", {{0, u(350), L}}},
      {"250 multiplies by 100, 251 by 0.01", "6E FA 96 FB EA", {{u(1000), u(0), L}}},
      {"curve points all relative to its start",
       "6E78E9 65666768696AEB",
       {{u(10), u(20), M}, {u(11), u(22), C}, {u(13), u(24), C}, {u(15), u(26), E}}},
      {"closepath draws back to the start; the next move is absolute",
       "6E78E9 6964EA FC 6767E9",
       {{u(10), u(20), M}, {u(15), u(20), L}, {u(10), u(20), L}, {u(3), u(3), M}}},
      {"closepath at the start draws nothing", "6E78E9 FC", {{u(10), u(20), M}}},
      {"operators without effect and drops", "ECF5F6F7FD 64EF 64F1 64F2 64FE 6E78E9", {{u(10), u(20), M}}},
      {"lower-case digits; the data ends at the first other character", "6e78e9>6464EA", {{u(10), u(20), M}}},
  };
  std::string pfa = Header("Fontographer", false);
  for (std::size_t i = 0; i < std::size(cases); ++i)
    pfa += std::string("/") + "ABC"[i % 3] + " <" + cases[i].data + ">\n";
  // One character per case: A, B, C, A, ... in turn.
  ASSERT_EQ(Prep(pfa), 1);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), std::size(cases));
  for (std::size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].key, "ABC"[i % 3]) << cases[i].what;
    EXPECT_EQ(Points(d[i].pts), Points(cases[i].expected)) << cases[i].what;
  }
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  Finish();
}

TEST_F(FGTest, WidthsFromTheWidthOperators) {
  // 500 as 5 and 250, then five numbers and 238; 300 and one number with 248.
  const std::string pfa =
      Header("Fontographer", false) + "/A <69FA6464646464EE>\n/B <64 67FA F8>\n/C <6E78E9>\n";
  ASSERT_EQ(Prep(pfa), 1);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].width, 256);  // 500 of 1000 in 512 units
  EXPECT_EQ(d[1].width, 154);  // floor(300 * 0.512 + 0.5)
  EXPECT_EQ(d[2].width, -1);   // no width operator: as the caller had it
  Finish();
  EXPECT_EQ(widthOfA_, 256);  // the AFM's 500.5, read for its whole part
}

TEST_F(FGTest, DataGoesOnOverTheFollowingLines) {
  const std::string pfa = Header("Fontographer", false) + "/A <6E78\n  E9\n6964EA>\n/B <6E6EE9>\n";
  ASSERT_EQ(Prep(pfa), 1);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].pts.size(), 2u);
  EXPECT_EQ(d[1].key, 'B');
  Finish();
}

TEST_F(FGTest, References) {
  auto u = [](int v) { return std::int16_t(std::floor(v * 0.512 + 0.5)); };
  // 243, placement (1 0 0 1 30 40), code 65, 240: a move to the placement
  // point and a reference to A. Then a move relative to the return point.
  const std::string unscaled = "F3 65646465 828C ED A5 F0 6E6EE9";
  // The same with the y scale 2: B's points, doubled in y, at (30, 40);
  // code 66 through the Macintosh table is B.
  const std::string scaled = "F3 65646466 828C ED A6 F0";
  // A code whose AFM name is not a standard one (ff): an extra key.
  const std::string extra = "F3 65646465 6464 ED 6F F0";
  const std::string pfa = Header("Fontographer", false) + "/Aacute <" + unscaled + ">\n/C <" + scaled +
                          ">\n/A <" + extra + ">\n/B <6E78E9 6E64EA>\n/ff <6E6EE9>\n/ffi <6E6EE9>\n";
  ASSERT_EQ(Prep(pfa), 1);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), 5u) << "ffi has no key: no reference gave its code one";
  EXPECT_EQ(d[0].key, 193);
  EXPECT_EQ(Points(d[0].pts), Points({{u(30), u(40), M}, {65, 0, R}, {u(10), u(10), M}}));
  EXPECT_EQ(d[1].key, 'C');
  EXPECT_EQ(Points(d[1].pts), Points({{u(40), u(80), M}, {u(50), u(80), L}}));
  EXPECT_EQ(d[2].key, 'A');
  EXPECT_EQ(Points(d[2].pts), Points({{0, 0, M}, {0, 1, R}}));  // key 256
  EXPECT_EQ(d[4].key, 256);
  EXPECT_EQ(Extra().wNumExtraChars, 1);
  EXPECT_EQ(FindExtraKey(11), 256);
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  Finish();
}

TEST_F(FGTest, ExtraKeysStopAtSixteen) {
  for (int i = 0; i < 16; ++i) EXPECT_EQ(AddExtraChars(std::uint16_t(1000 + i)), 256 + i);
  EXPECT_EQ(AddExtraChars(5000), 271);
  EXPECT_EQ(AddExtraChars(5001), 271);
  EXPECT_EQ(FindExtraKey(1015), 271);
  EXPECT_EQ(FindExtraKey(5000), 0);
}

TEST_F(FGTest, CoordinateTablesOfFlavourThree) {
  // x table from 10 and 20 (10, 30), y table from 5 and 7 (5, 12); the
  // move to indices (1, 1) lands on (30, 12), the line to (0, 0) on (10, 5).
  // A curve converts only its end point.
  const std::string data = "F4 6E78 67FF F4 696B 68FF 6565E9 6464EA 656565656565EB F4 6B 69FF";
  const std::string pfa = Header("Fontographer Fog NQ", false) + "/A <" + data + ">\n";
  ASSERT_EQ(Prep(pfa), 1);
  EXPECT_EQ(FG().nFlavour, FG_FLAVOUR_TABLES);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), 1u);
  auto u = [](int v) { return std::int16_t(std::floor(v * 0.512 + 0.5)); };
  EXPECT_EQ(
      Points(d[0].pts),
      Points({{u(30), u(12), M}, {u(10), u(5), L}, {u(11), u(6), C}, {u(11), u(6), C}, {u(30), u(12), E}}));
  EXPECT_TRUE(Boxes().empty());
  Finish();
}

// ---- the header ------------------------------------------------------------------

TEST_F(FGTest, HeaderFlavoursAndMatrix) {
  struct Case {
    std::string header;
    int flavour;
    bool problem;
    int units;
  } cases[] = {
      {"%%Creator: Fontographer 3.5\n/FontMatrix [0.0025 0 0.000625 0.00125 0 0] def\n/Encoding x\n", 0,
       false, 400},
      {"%%Creator: unknown\n/space 0 def\n", 0, true, 1000},
      {"%%Creator: Bitstream\n/CharStrings 1 dict\n", 1, false, 1000},
      {"%%Creator: Bitstream IKARUS\n/CharStrings 1 dict\n", 2, false, 1000},
      {"%%Creator: Fog NQ\n/FontMatrix [0 0 0 0 0 0]\n/.notdef\n", 3, true, 1000},
      {"%%Creator: Fontographer\n/FontMatrix [-0.001 0 0 0.001 0 0]\n/CharStrings\n", 0, false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    FG().Reset();
    ClearBoxes();
    ASSERT_EQ(Prep(c.header), 1);
    EXPECT_EQ(FG().nFlavour, c.flavour);
    EXPECT_EQ(BoxesWith("cannot be interpreted"), c.problem ? 1 : 0);
    EXPECT_EQ(FG().fgUnits, c.units);
    Finish();
  }
  FG().Reset();
  ASSERT_EQ(Prep("%%Creator: Fontographer\n/FontMatrix [0.0025 0 0.000625 0.00125 0 0] def\n/Encoding x\n"),
            1);
  EXPECT_FLOAT_EQ(FG().fgSlant, 0.25f);
  EXPECT_FLOAT_EQ(FG().fgAspect, 0.5f);
  Finish();
}

TEST_F(FGTest, TheirNamesFromTheAfm) {
  ASSERT_EQ(
      Prep(Header("Fontographer"), Afm({{0, "zero"}, {1, "one"}, {271, "last"}, {272, "beyond"}, {65, "A"}})),
      1);
  EXPECT_STREQ(GetAfmString(1), "one");
  EXPECT_STREQ(GetAfmString(271), "last");
  EXPECT_STREQ(GetAfmString(0), "");
  EXPECT_EQ(FindCodeOfName("zero"), 0);
  EXPECT_EQ(FindCodeOfName("beyond"), 0);
  EXPECT_EQ(FindCodeOfName("A"), 65);
  EXPECT_EQ(FG().nHighestIndex, 256);
  Finish();
}

// A name held by several codes gives the first of them, also after the
// table changes under a lookup already made; FindIndex looks no further
// than the highest index.
TEST_F(FGTest, TheFirstCodeOfANameWins) {
  ASSERT_EQ(Prep(Header("Fontographer"), Afm({{5, "twice"}, {9, "twice"}, {200, "high"}, {40, "A"}})), 1);
  EXPECT_EQ(FindCodeOfName("twice"), 5);
  EXPECT_EQ(FindCodeOfName("high"), 200);
  EXPECT_EQ(FindCodeOfName("nowhere"), 0);
  SetTheirName(5, "other");
  EXPECT_EQ(FindCodeOfName("twice"), 9);
  EXPECT_EQ(FindCodeOfName("other"), 5);
  SetTheirName(3, "twice");
  EXPECT_EQ(FindCodeOfName("twice"), 3);
  // The empty name is the first free slot.
  EXPECT_EQ(FindCodeOfName(""), 0);
  SetTheirName(0, "first");
  EXPECT_EQ(FindCodeOfName(""), 1);
  FG().nHighestIndex = 150;
  EXPECT_EQ(FindIndex("high"), 0);
  EXPECT_EQ(FindIndex("twice"), 3);
  FG().nHighestIndex = 200;
  EXPECT_EQ(FindIndex("high"), 200);
  Finish();
}

TEST_F(FGTest, NameAndStyle) {
  struct Case {
    std::string lines;
    const char* name;
    std::uint16_t style;
  } cases[] = {
      {"FamilyName Times\nWeight Bold\nItalicAngle -12\n", "Times", 8},
      {"FamilyName Latin Modern Roman\nWeight Black\n", "LModern ", 2},
      {"FamilyName LMRoman10\nWeight Normal\nItalicAngle 0\n", "L0", 1},
      // Nine characters and no blank: the first and those from the ninth on.
      {"FamilyName Helvetica\nWeight heavy\nItalicAngle 9.5\n", "Ha", 8},
      {"Weight Light\n", "TEST", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    PutFile("TEST.AFM", "StartFontMetrics 2.0\n" + c.lines + "EndFontMetrics\n");
    plat::HFILE h = Open("TEST.AFM");
    char name[80] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeFGName(h, name, &style), 1);
    EXPECT_STREQ(name, c.name);
    EXPECT_EQ(style, c.style);
    plat::FileClose(h);
  }
}

// ---- damaged files ---------------------------------------------------------------

TEST_F(FGTest, DamagedFiles) {
  std::string longHeader = "%%Creator: Fontographer\n";
  for (int i = 0; i < 210; ++i) longHeader += "% line " + std::to_string(i) + "\n";
  std::string deep = "";
  for (int i = 0; i < 12; ++i) deep += "65";
  struct Case {
    const char* what;
    std::string pfa;      // "" for no .PFA at all
    int prep;             // PrepFG's result
    const char* box;      // text that must be shown ("" for none)
    std::size_t chars;    // characters delivered
    std::size_t points0;  // points of the first
  } cases[] = {
      {"no .PFA file", "", 0, "", 0, 0},
      {"200 header lines", longHeader, 0, "cannot be interpreted", 0, 0},
      {"a file that ends in its header", "%%Creator: Fontographer\n% more\n", 0, "cannot be interpreted", 0,
       0},
      {"stack overflow", Header("Fontographer", false) + "/A <6E78E9" + deep + "6E78E9>\n/B <6E6EE9>\n", 1,
       "cannot be interpreted", 2, 1},
      {"stack underflow", Header("Fontographer", false) + "/A <6E78E9 EA 6E6EE9>\n/B <6E6EE9>\n", 1,
       "cannot be interpreted", 2, 1},
      {"a table index past its count",
       Header("Fog NQ Fontographer", false) + "/A <F4 6E 67FF F4 6E 68FF 6464E9 6564EA>\n", 1,
       "cannot be interpreted", 1, 1},
      {"a reference to a missing character",
       Header("Fontographer", false) + "/A <6E6EE9 F3 65646466 6464 ED A7 F0>\n", 1, "could not be created",
       1, 1},
      {"a reference inside a referenced one",
       Header("Fontographer", false) +
           "/A <F3 65646466 6464 ED A6 F0>\n/B <6E6EE9 F3 65646465 6464 ED A5 F0 6E6EEA>\n",
       1, "refers to another", 2, 2},
      {"a truncated hex run", Header("Fontographer", false) + "/A <6E78E96", 1, "", 1, 1},
      {"a run cut in the middle of a curve", Header("Fontographer", false) + "/A <6E78E9 6566", 1, "", 1, 1},
      {"a line without its data", Header("Fontographer", false) + "/A <\n", 1, "", 0, 0},
      {"far too many points",
       Header("Fontographer", false) + "/A <" +
           [] {
             std::string s;
             for (int i = 0; i < 500; ++i) s += "6564EA";
             return s;
           }() +
           ">\n",
       1, "too many points", 1, 380},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FG().Reset();
    ClearBoxes();
    std::remove(CPath("TEST.PFA").c_str());
    int prep = Prep(c.pfa);
    EXPECT_EQ(prep, c.prep);
    std::vector<Delivered> d;
    if (prep) d = All();
    EXPECT_EQ(d.size(), c.chars);
    if (!d.empty()) {
      EXPECT_EQ(d[0].pts.size(), c.points0);
    }
    if (*c.box) {
      EXPECT_GE(BoxesWith(c.box), 1) << (Boxes().empty() ? "no box" : Boxes()[0]);
    } else {
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    }
    if (prep)
      Finish();
    else
      plat::FileClose(afm_);
    EXPECT_EQ(FG().hPfa, 0);
  }
}

}  // namespace

// ---- the URW flavours ----------------------------------------------------------------

namespace {

std::string UrwHeader(const char* creator) {
  return std::string("%!PS-AdobeFont-1.0: Test\n%%Creator: ") + creator +
         "\n/FontName /Test def\n/CharStrings 9 dict dup begin\n0 /.notdef <0E>\n";
}

TEST_F(FGTest, UrwCommands) {
  auto u = [](int v) { return std::int16_t(std::floor(v * 0.512 + 0.5)); };
  const std::string pfa =
      UrwHeader("Bitstream") +
      // Words: 82 00 is 512 (the width), 81 00 is 256, 7F FF is -1, 80 00 is 0;
      // the contour left open is closed at the end.
      " 65 /A <00 8200 02 8100 7FFF 03 8000 8000 0E>\n"
      // Below 128 the code wins over the name; code 0 is never taken.
      " 66 /A <0E>\n"
      " 0 /B <02 8001 8001 0E>\n"
      // Relative steps, a relative curve, and a move that closes the path.
      " 67 /C <02 800A 8014 09 85 08 7D 0A 81 82 07 812C 06 7ED4 0B 818182828383 02 8000 8000 0D 0F>\n"
      // A component at scale 1: a move to its place and a reference.
      " 200 /Aacute <05 8100 8100 800A 8014 01 41 0E>\n"
      // A component at x scale 2: its points, doubled in x, at (10, 20).
      " 201 /Eacute <05 8200 8100 800A 8014 01 45 0E>\n"
      " 69 /E <02 8001 8001 09 85 0E>\n"
      // An invalid code is reported and passed over.
      " 70 /F <0C 02 8001 8001 0E>\n"
      // The two points of code 1 are read and not used.
      " 71 /G <01 80018001 80028002 02 8003 8003 0E>\n";
  ASSERT_EQ(Prep(pfa), 1);
  EXPECT_EQ(FG().nFlavour, FG_FLAVOUR_BITSTREAM);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), 8u);
  EXPECT_EQ(d[0].key, 'A');
  EXPECT_EQ(d[0].width, 262);
  EXPECT_EQ(Points(d[0].pts), Points({{u(256), u(-1), M}, {0, 0, L}, {u(256), u(-1), L}}));
  EXPECT_EQ(d[1].key, 66);
  EXPECT_TRUE(d[1].pts.empty());
  EXPECT_EQ(d[2].key, 'C');
  EXPECT_EQ(Points(d[2].pts), Points({{u(10), u(20), M},
                                      {u(15), u(20), L},
                                      {u(15), u(17), L},
                                      {u(16), u(19), L},
                                      {u(316), u(19), L},
                                      {u(316), u(-281), L},
                                      {u(317), u(-280), C},
                                      {u(318), u(-279), C},
                                      {u(319), u(-278), E},
                                      {u(10), u(20), L},
                                      {0, 0, M}}));
  EXPECT_EQ(d[3].key, 193);
  EXPECT_EQ(Points(d[3].pts), Points({{u(10), u(20), M}, {65, 0, R}}));
  EXPECT_EQ(d[4].key, 201);
  EXPECT_EQ(Points(d[4].pts),
            Points({{u(10), u(20), M}, {u(12), u(21), M}, {u(22), u(21), L}, {u(12), u(21), L}}));
  EXPECT_EQ(d[6].key, 'F');
  EXPECT_EQ(Points(d[6].pts), Points({{u(1), u(1), M}}));
  EXPECT_EQ(Points(d[7].pts), Points({{u(3), u(3), M}}));
  EXPECT_EQ(Boxes().size(), 1u);  // the invalid code
  Finish();
}

TEST_F(FGTest, UrwKeysAndComponentsWithoutNames) {
  const std::string pfa = UrwHeader("URW IKARUS") +
                          // IKARUS: a name without a key takes the key of its Macintosh code.
                          " 128 /Foo <0E>\n"
                          // A component whose name the AFM lacks gets the code 256, and a line
                          // of that name later gets it as its key.
                          " 65 /A <05 8100 8100 8000 8000 03 5A7A7A 0E>\n"
                          " 300 /Zzz <02 8001 8001 0E>\n";
  ASSERT_EQ(Prep(pfa), 1);
  EXPECT_EQ(FG().nFlavour, FG_FLAVOUR_IKARUS);
  std::vector<Delivered> d = All();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(d[0].key, 196);
  EXPECT_EQ(Points(d[1].pts), Points({{0, 0, M}, {0, 1, R}}));
  EXPECT_EQ(d[2].key, 256);
  EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
  Finish();
}

TEST_F(FGTest, UrwDamage) {
  std::string many;
  for (int i = 0; i < 400; ++i) many += i % 2 ? "0981" : "087F";
  struct Case {
    const char* what;
    std::string lines;
    const char* box;
    std::size_t points;
  } cases[] = {
      {"too many points", " 65 /A <02 8000 8000 " + many + " 0E>\n", "too many points", 397},
      {"a scaled component inside a scaled one",
       " 65 /A <05 8200 8200 8000 8000 01 42 0E>\n"
       " 66 /B <02 8001 8001 05 8200 8100 8000 8000 01 43 09 81 0E>\n 67 /C <02 8000 8000 0E>\n",
       "refers to another", 4},
      {"a component line that is not there", " 65 /A <05 8200 8200 8000 8000 01 51 0E>\n", "", 1},
      {"data cut at the end of the file", " 65 /A <02 8000 80", "", 0},
      {"no end command", " 65 /A <02 8000 8000 09 81\n", "", 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    FG().Reset();
    ClearBoxes();
    ASSERT_EQ(Prep(UrwHeader("Bitstream") + c.lines), 1);
    std::vector<Delivered> d = All();
    ASSERT_GE(d.size(), 1u);
    EXPECT_EQ(d[0].pts.size(), c.points);
    if (*c.box) {
      EXPECT_EQ(BoxesWith(c.box), 1) << (Boxes().empty() ? "no box" : Boxes()[0]);
    } else {
      EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    }
    Finish();
  }
}

}  // namespace
