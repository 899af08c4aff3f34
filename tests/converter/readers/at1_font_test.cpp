// The Type 1 reader on fonts assembled with t1asm from the readable fixtures
// in tests/fixtures/type1: the charstring interpreter case by case, the
// Encoding, the FontMatrix corrections, sets of font data and damaged files.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND, R = PF_REFERENCE;

void ExpectPoints(const Glyph* g, const std::vector<Pt>& want, const std::string& what) {
  ASSERT_NE(g, nullptr) << what << ": not delivered";
  ASSERT_TRUE(g->hasBuffer) << what;
  std::vector<PENTET> expected;
  for (const auto& p : want) expected.push_back({std::int16_t(p.x), std::int16_t(p.y), p.flag});
  bool same = expected.size() == g->points.size();
  for (std::size_t i = 0; same && i < expected.size(); ++i)
    same = expected[i].x == g->points[i].x && expected[i].y == g->points[i].y &&
           expected[i].flag == g->points[i].flag;
  EXPECT_TRUE(same) << what << "\n want " << Describe(expected) << "\n  got " << Describe(g->points);
}

// A charstring of exactly `total` bytes (four lead bytes included): hsbw,
// then numbers that only fill the stack, then endchar.
std::string GlyphOfLength(const std::string& name, int total) {
  // "0 500 hsbw" takes 4 bytes, endchar 1, the lead bytes 4.
  std::string text = "/" + name + " {\n\t0 500 hsbw\n\t";
  for (int i = 0; i < total - 9; ++i) text += "0 ";
  text += "\n\tendchar\n\t} ND\n";
  return text;
}

std::string CasesFont(const std::string& extraGlyphs = "") {
  std::string text = FixtureText("cases.txt");
  std::size_t at = text.find("% @GLYPHS@");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, std::strlen("% @GLYPHS@"), extraGlyphs);
  return AssemblePfb(text);
}

class AT1FontTest : public ReaderTest {};

struct CharCase {
  const char* what;
  std::uint16_t key;
  int width;
  std::vector<Pt> points;
};

TEST_F(AT1FontTest, CharstringCommandsGiveTheirPoints) {
  PutFile("CASES.PFB", CasesFont());
  int prep = 0;
  std::uint16_t em = 0;
  std::vector<Glyph> glyphs = ReadType1File("CASES.PFB", &prep, &em);
  ASSERT_EQ(prep, 1);
  EXPECT_EQ(em, 999);  // 1 / 0.001 in single precision, truncated

  const std::vector<CharCase> cases = {
      {"space: hsbw and endchar only", 32, 250, {}},
      {"closepath draws back to the first point",
       65,
       600,
       {{50, 0, M}, {550, 0, L}, {300, 700, L}, {50, 0, L}}},
      {"curves, lines and moves of every form",
       66,
       500,
       {{100, 100, M},
        {110, 120, C},
        {140, 160, C},
        {190, 220, E},
        {190, 235, C},
        {215, 270, C},
        {260, 270, E},
        {265, 270, C},
        {271, 277, C},
        {271, 285, E},
        {281, 285, L},
        {281, 305, L},
        {311, 305, M},
        {311, 345, M}}},
      {"flex: the rmovetos leave nothing, the end adds two curves",
       67,
       500,
       {{100, 200, M},
        {200, 220, C},
        {250, 220, C},
        {300, 220, E},
        {350, 220, C},
        {400, 220, C},
        {450, 200, E},
        {550, 200, L}}},
      {"hint replacement never runs its subroutine", 68, 500, {{100, 0, M}, {200, 0, L}}},
      {"div truncates toward zero, div by 0 gives 0",
       69,
       500,
       {{100, 0, M}, {103, 0, L}, {103, 10, L}, {100, 10, L}}},
      {"seac: base reference, move, accent reference", 193, 600, {{65, 0, R}, {100, 30, M}, {180, 0, R}}},
      {"a subroutine declared but never stored does nothing", 74, 500, {{0, 0, M}, {100, 0, L}}},
      {"a 36th number is dropped", 75, 35, {{34, 0, M}}},
      {"a subroutine draws at the caller's index", 76, 500, {{0, 0, M}, {100, 0, L}}},
      {"closepath at the first point adds nothing", 81, 500, {{0, 0, M}, {100, 0, L}, {0, 0, L}}},
      {"closepath leaves the current point where it was",
       82,
       500,
       {{0, 0, M}, {100, 0, L}, {100, 100, L}, {0, 0, L}, {110, 110, M}}},
      {"numbers of every encoded size",
       83,
       500,
       {{0, 0, M}, {107, -107, L}, {215, -215, L}, {1346, -1346, L}, {2478, -2478, L}, {6942, -2478, L}}},
      {"hints and dotsection draw nothing", 85, 500, {{20, 0, M}, {70, 0, L}}},
  };
  for (const auto& c : cases) {
    const Glyph* g = FindGlyph(glyphs, c.key);
    ExpectPoints(g, c.points, c.what);
    if (g) {
      EXPECT_EQ(g->width, c.width) << c.what;
    }
  }
  // Names without a key are passed over: .notdef and "foo".
  for (const auto& g : glyphs) EXPECT_NE(g.key, 0) << "a glyph without a key was delivered";
  EXPECT_STREQ(Conv().szCopyrightNotice, "Cases fixture font. Copyright 2024 Kernola ");
  EXPECT_EQ(Keys().nLastChar, 255);
}

TEST_F(AT1FontTest, BrokenCharstringsAreReportedAndSurvived) {
  PutFile("CASES.PFB", CasesFont());
  std::vector<Glyph> glyphs = ReadType1File("CASES.PFB");

  // G pops more than it pushed: skipped with a warning.
  EXPECT_EQ(FindGlyph(glyphs, 71), nullptr);
  // T as well (hstem on an empty stack after the move took its operands).
  EXPECT_EQ(FindGlyph(glyphs, 84), nullptr);
  EXPECT_EQ(BoxesWith("This font file may not be converted properly."), 3);  // G, T and I
  // H calls itself without end: stopped at depth 10 (problem 64), the
  // charstring restarts at index 0.
  EXPECT_EQ(BoxesWith("got problem #64"), 1);
  ExpectPoints(FindGlyph(glyphs, 72), {{100, 0, L}}, "endless callsubr");
  // I calls subroutine 10 of 10: out of range, its charstring ends there.
  ExpectPoints(FindGlyph(glyphs, 73), {}, "callsubr out of range");
  // M draws 500 lines through a subroutine: cut after index 394, reported by
  // the subroutine and again by its caller.
  const Glyph* m = FindGlyph(glyphs, 77);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->points.size(), 395u);
  EXPECT_EQ(m->points.back().x, 394);
  EXPECT_EQ(BoxesWith("A character is too complex to convert."), 2);
  // The characters after the broken ones still come.
  ExpectPoints(FindGlyph(glyphs, 85), {{20, 0, M}, {70, 0, L}}, "the glyph after the broken ones");
}

TEST_F(AT1FontTest, FlexLeavesTheStackEmpty) {
  PutFile("CASES.PFB", CasesFont());
  plat::HFILE h = Open("CASES.PFB");
  std::uint16_t em = 0;
  ASSERT_EQ(PrepAT1Font(h, &em), 1);
  bool seen = false;
  for (int i = 0; i < 100 && !seen; ++i) {
    plat::Block b;
    std::int16_t w = 0;
    std::uint16_t key = 0;
    if (!ParseAT1Font(h, &b, &w, &key)) break;
    if (key == 67) {
      seen = true;
      EXPECT_EQ(AT1().iStack, 0);
    }
  }
  EXPECT_TRUE(seen);
  CloseAT1Font(h);
}

TEST_F(AT1FontTest, CharstringLengthLimit) {
  // 813 bytes is the longest charstring taken; 814 is too complex.
  PutFile("LONG.PFB", CasesFont(GlyphOfLength("N", 813) + GlyphOfLength("O", 814)));
  std::vector<Glyph> glyphs = ReadType1File("LONG.PFB");
  const Glyph* n = FindGlyph(glyphs, 78);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->width, 500);
  EXPECT_TRUE(n->points.empty());
  EXPECT_EQ(FindGlyph(glyphs, 79), nullptr);
  EXPECT_EQ(BoxesWith("A character is too complex to convert."), 3);  // M twice, O once
  // Reading went on in step after the long charstrings.
  EXPECT_NE(FindGlyph(glyphs, 85), nullptr);
}

TEST_F(AT1FontTest, LongCharstringsAreReportedWhetherOrNotTheirNameHasAKey) {
  PutFile("BASE.PFB", CasesFont());
  ReadType1File("BASE.PFB");
  const int base = BoxesWith("A character is too complex to convert.");
  struct Case {
    const char* glyph;
    int total;
    int reports;
  };
  const Case cases[] = {
      {"O", 814, 1},
      {"zzNoSuchGlyph", 814, 1},  // passed over, but still too complex
      {"O", 813, 0},
      {"zzNoSuchGlyph", 813, 0},
  };
  for (const Case& c : cases) {
    ClearBoxes();
    PutFile("ONE.PFB", CasesFont(GlyphOfLength(c.glyph, c.total)));
    ReadType1File("ONE.PFB");
    EXPECT_EQ(BoxesWith("A character is too complex to convert."), base + c.reports)
        << c.glyph << " " << c.total;
  }
}

TEST_F(AT1FontTest, OwnEncodingAndObliqueMatrix) {
  PutFile("SLANT.PFB", AssemblePfb(FixtureText("encoded.txt")));
  int prep = 0;
  std::uint16_t em = 0;
  std::vector<Glyph> glyphs = ReadType1File("SLANT.PFB", &prep, &em);
  ASSERT_EQ(prep, 1);
  EXPECT_EQ(em, 999);
  EXPECT_EQ(AT1().bStdEncoding, 0);
  EXPECT_EQ(Qgl().fHead.bytes[QGLHEADER::kStdEncoding], 0);
  EXPECT_FLOAT_EQ(AT1().fAT1Slant, 0.0002f / 0.001f);
  EXPECT_FLOAT_EQ(AT1().fAT1Aspect, 0.0012f / 0.001f);
  // x' = round(x * 1.2 + y * 0.2), y unchanged; widths times 1.2.
  const std::vector<CharCase> cases = {
      {"A at code 65", 65, 600, {{160, 200, M}, {520, 200, L}}},
      {"B at code 8#102", 66, 480, {{12, 0, M}, {32, 100, L}}},
      // StandardEncoding codes: 65 is A, at code 65 here too; 200 is
      // dieresis, which has no code in this font: it gets the first extra
      // key (256 = x 0, y 1).
      {"seac codes name StandardEncoding glyphs", 200, 600, {{65, 0, R}, {126, 30, M}, {0, 1, R}}},
  };
  for (const auto& c : cases) {
    const Glyph* g = FindGlyph(glyphs, c.key);
    ExpectPoints(g, c.points, c.what);
    if (g) {
      EXPECT_EQ(g->width, c.width) << c.what;
    }
  }
  // C is in no slot of the Encoding: passed over.
  EXPECT_EQ(glyphs.size(), 3u);
}

struct SetsCase {
  const char* what;
  int answer;
  std::vector<std::pair<std::uint16_t, int>> keysAndWidths;
  std::vector<Pt> pointsOfA;
};

TEST_F(AT1FontTest, FurtherSetsOfFontData) {
  const std::vector<SetsCase> cases = {
      {"No keeps the first set, the next dict ends the font",
       plat::ui::IDNO,
       {{65, 500}, {66, 500}},
       {{0, 0, M}, {100, 0, L}}},
      {"Yes takes the next set with its own Subrs",
       plat::ui::IDYES,
       {{65, 500}, {66, 500}, {65, 600}, {67, 600}},
       {{0, 0, M}, {100, 0, L}}},
  };
  std::string pfb = AssemblePfb(FixtureText("twosets.txt"));
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const SetsCase& c = cases[i];
    if (i > 0) {
      TearDown();
      SetUp();
    }
    PutFile("SETS.PFB", pfb);
    ui_.QueueAnswers({c.answer});
    std::vector<Glyph> glyphs = ReadType1File("SETS.PFB");
    ASSERT_EQ(glyphs.size(), c.keysAndWidths.size()) << c.what;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
      EXPECT_EQ(glyphs[g].key, c.keysAndWidths[g].first) << c.what << " #" << g;
      EXPECT_EQ(glyphs[g].width, c.keysAndWidths[g].second) << c.what << " #" << g;
    }
    ExpectPoints(&glyphs[0], c.pointsOfA, c.what);
    if (c.answer == plat::ui::IDYES) ExpectPoints(&glyphs[2], {{0, 0, M}, {0, 200, L}}, c.what);
    ASSERT_EQ(ui_.boxes().size(), 1u) << c.what;
    EXPECT_NE(ui_.boxes()[0].text.find("more than one set of font data"), std::string::npos);
    EXPECT_EQ(ui_.boxes()[0].caption, "Kernola");
  }
}

TEST_F(AT1FontTest, UnbrokenHexGivesTheSameFontAsThePfb) {
  std::string pfb = CasesFont();
  PutFile("CASES.PFB", pfb);
  PutFile("CASES.PFA", PfbToUnbrokenHex(pfb));
  std::vector<Glyph> a = ReadType1File("CASES.PFB");
  std::vector<Glyph> b = ReadType1File("CASES.PFA");
  ASSERT_FALSE(a.empty());
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].key, b[i].key);
    EXPECT_EQ(a[i].width, b[i].width);
    EXPECT_EQ(Describe(a[i].points), Describe(b[i].points)) << "key " << a[i].key;
  }
}

TEST_F(AT1FontTest, EveryFormOfTheFileGivesTheSameCharacters) {
  // The encrypted part as binary segments (.PFB), as hexadecimal text in
  // lines (.PFA as t1asm writes it), with CR LF or blank lines after
  // "eexec", and as raw binary bytes after the clear text (.T1).
  const std::string text = FixtureText("cases.txt");
  const std::string pfb = AssemblePfb(text);
  std::string crlf = PfbToUnbrokenHex(pfb);
  std::size_t at = crlf.find("eexec\n");
  ASSERT_NE(at, std::string::npos);
  std::string blankLines = crlf;
  crlf.replace(at, 6, "eexec\r\n");
  blankLines.replace(at, 6, "eexec\n\n  \t\n");
  const std::string pfa = AssemblePfa(text);
  ASSERT_NE(pfa.find('\n', pfa.find("eexec") + 7), std::string::npos) << "the hexadecimal text has lines";
  const std::string raw = PfbToRaw(pfb);
  ASSERT_EQ(raw.find("eexec\r\n"), std::string::npos);
  PutFile("CASES.PFB", pfb);
  std::vector<Glyph> want = ReadType1File("CASES.PFB");
  ASSERT_GT(want.size(), 10u);
  const std::pair<const char*, const std::string*> forms[] = {
      {"CRLF.PFA", &crlf}, {"BLANK.PFA", &blankLines}, {"LINES.PFA", &pfa}, {"RAW.T1", &raw}};
  for (const auto& [name, bytes] : forms) {
    SCOPED_TRACE(name);
    PutFile(name, *bytes);
    ClearBoxes();
    int prep = 0;
    std::vector<Glyph> got = ReadType1File(name, &prep);
    EXPECT_EQ(prep, 1);
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, want[i].key);
      EXPECT_EQ(got[i].width, want[i].width);
      EXPECT_EQ(Describe(got[i].points), Describe(want[i].points)) << "key " << got[i].key;
    }
    EXPECT_FALSE(Conv().bSourceIncomplete);
  }
}

// The reader takes tokens, Subrs and charstrings a run at a time from its
// buffer and goes through the levels where one crosses the buffer's end:
// a Latin Modern font (larger than the buffer) reads the same whatever
// falls at that end, the font's bytes moved on by a comment line in its
// clear text.
TEST_F(AT1FontTest, AFontReadsTheSameWhereverTheBufferEnds) {
  std::ifstream in(LmType1Dir() + "/lmr10.pfb", std::ios::binary);
  const std::string pfb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(pfb.size(), 100000u);
  ASSERT_EQ(std::uint8_t(pfb[0]), 0x80);
  const std::size_t lineEnd = pfb.find('\n');
  ASSERT_NE(lineEnd, std::string::npos);
  PutFile("LM.PFB", pfb);
  const std::vector<Glyph> want = ReadType1File("LM.PFB");
  ASSERT_GT(want.size(), 100u);
  // Steps of 7 bytes over 350: the end falls in charstrings, between them
  // and inside their tokens.
  for (std::size_t shift = 2; shift < 352; shift += 7) {
    SCOPED_TRACE(shift);
    std::string moved = pfb;
    moved.insert(lineEnd + 1, "%" + std::string(shift - 2, 'x') + "\n");
    std::uint32_t len = std::uint32_t(std::uint8_t(moved[2])) | std::uint32_t(std::uint8_t(moved[3])) << 8 |
                        std::uint32_t(std::uint8_t(moved[4])) << 16 |
                        std::uint32_t(std::uint8_t(moved[5])) << 24;
    len += std::uint32_t(shift);
    for (int i = 0; i < 4; ++i) moved[2 + i] = char(len >> (8 * i));
    PutFile("LM.PFB", moved);
    ClearBoxes();
    const std::vector<Glyph> got = ReadType1File("LM.PFB");
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].key, want[i].key);
      EXPECT_EQ(got[i].width, want[i].width);
      ASSERT_EQ(Describe(got[i].points), Describe(want[i].points)) << "key " << got[i].key;
    }
    EXPECT_FALSE(Conv().bSourceIncomplete);
  }
}

// A PFB's Subrs are kept as they stand in the file, both layers of
// encryption on, and decrypted when first called. Every subroutine, called
// or not, decrypts with the keys kept for it to the bytes the levels give
// where they read it (the hexadecimal form reads every one through them),
// at the same offset and length; and the reader is left where the levels
// leave it: the tokens after the Subrs are the same.
TEST_F(AT1FontTest, SubrsKeptEncryptedDecryptToWhatTheLevelsGive) {
  std::ifstream in(LmType1Dir() + "/lmr10.pfb", std::ios::binary);
  const std::string lm((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(lm.size(), 100000u);
  struct Subrs {
    std::vector<std::vector<std::uint8_t>> bytes;
    std::vector<std::uint32_t> offsets;
    int kept = 0;  // still encrypted after the preparation
    std::string next;
  };
  auto read = [&](const std::string& name) {
    Subrs got;
    plat::HFILE h = Open(name);
    EXPECT_NE(h, plat::HFILE_ERROR);
    std::uint16_t em = 0;
    EXPECT_EQ(PrepAT1Font(h, &em), 1);
    AT1State& s = AT1();
    EXPECT_EQ(s.aSubrKeys.size(), std::size_t(s.nNumSubrs));
    for (int i = 0; i < s.nNumSubrs; ++i) {
      const std::uint32_t off = GetLE32(s.hapSubrs.data() + 4 * i);
      const std::uint32_t len = GetLE32(s.halSubrs.data() + 4 * i);
      EXPECT_LE(off + std::uint64_t(len), s.dwCharDataLen);
      std::vector<std::uint8_t> b(s.hMemSubrs.data() + off, s.hMemSubrs.data() + off + len);
      AT1State::SubrKeys keys = s.aSubrKeys[std::size_t(i)];
      if (keys.encrypted) {
        ++got.kept;
        DecodeSpan2(b.data(), long(b.size()), &keys.eexec, &keys.charstring, b.data());
      }
      got.bytes.push_back(std::move(b));
      got.offsets.push_back(off);
    }
    for (int k = 0; k < 40; ++k) got.next += std::string(GetL4Word()) + " ";
    CloseAT1Font(h);
    return got;
  };
  for (const auto& [what, pfb] : {std::pair<const char*, std::string>{"cases", CasesFont()}, {"lmr10", lm}}) {
    SCOPED_TRACE(what);
    PutFile("SUBRS.PFB", pfb);
    PutFile("SUBRS.PFA", PfbToUnbrokenHex(pfb));
    const Subrs kept = read("SUBRS.PFB");
    const Subrs levels = read("SUBRS.PFA");
    EXPECT_GT(kept.kept, 0) << "no subroutine was kept encrypted";
    EXPECT_EQ(levels.kept, 0) << "the hexadecimal form goes through the levels";
    ASSERT_EQ(kept.bytes.size(), levels.bytes.size());
    EXPECT_EQ(kept.offsets, levels.offsets);
    for (std::size_t i = 0; i < kept.bytes.size(); ++i)
      EXPECT_EQ(kept.bytes[i], levels.bytes[i]) << "subr " << i;
    EXPECT_EQ(kept.next, levels.next);
  }
}

TEST_F(AT1FontTest, SubrsBeyond64KiBAreAddressedWhole) {
  // 300 subroutines of about 250 bytes: the last ones start beyond 64 KiB.
  std::string subrs = "/Subrs 300 array\n";
  for (int i = 0; i < 300; ++i) {
    subrs += "dup " + std::to_string(i) + " {\n";
    for (int k = 0; k < 82; ++k) subrs += "\t0 0 rmoveto\n";
    subrs += "\t" + std::to_string(i + 1) + " 0 rlineto\n\treturn\n\t} NP\n";
  }
  std::string text = FixtureText("encoded.txt");
  std::size_t from = text.find("/Subrs 1 array");
  std::size_t to = text.find("ND\n", from);
  ASSERT_NE(to, std::string::npos);
  text.replace(from, to - from, subrs);
  std::size_t a = text.find("/A {");
  text.insert(a, "/C {\n\t0 500 hsbw\n\t299 callsubr\n\tendchar\n\t} ND\n");
  // Give C a code so that it becomes a character.
  text.replace(text.find("dup 200 /Aacute put"), 19, "dup 67 /C put\ndup 200 /Aacute put");
  PutFile("BIG.PFB", AssemblePfb(text));
  std::vector<Glyph> glyphs = ReadType1File("BIG.PFB");
  const Glyph* c = FindGlyph(glyphs, 67);
  ASSERT_NE(c, nullptr);
  ASSERT_FALSE(c->points.empty());
  // The last point is the line of subroutine 299: 300 units long, before
  // the 1.2 widening.
  EXPECT_EQ(c->points.back().flag, L);
  EXPECT_EQ(c->points.back().x, 360);
  EXPECT_EQ(BoxesWith("properly"), 0);
}

}  // namespace

namespace {

// StandardEncoding: the names of the keys 32 to 126 and, from 161 on, the
// names the Type 1 format gives those codes; nothing else.
TEST(StandardEncodingNames, AreThoseOfTheEncodingAlone) {
  for (std::uint16_t key = 32; key < 127; ++key)
    EXPECT_TRUE(IsStandardEncodingName(KeyName(key))) << key << " " << KeyName(key);
  const std::vector<std::pair<const char*, bool>> cases = {
      {"exclamdown", true},
      {"fraction", true},
      {"quotesingle", true},
      {"fi", true},
      {"fl", true},
      {"quotesinglbase", true},
      {"perthousand", true},
      {"dotaccent", true},
      {"hungarumlaut", true},
      {"ogonek", true},
      {"caron", true},
      {"emdash", true},
      {"AE", true},
      {"Lslash", true},
      {"ordmasculine", true},
      {"dotlessi", true},
      {"oe", true},
      {"germandbls", true},
      {"grave", true},
      {"quoteleft", true},
      // Keys of the Windows set beyond StandardEncoding.
      {"Agrave", false},
      {"trademark", false},
      {"ydieresis", false},
      {"copyright", false},
      {"brokenbar", false},
      {"mu", false},
      {"c155", false},
      {"Pt", false},
      // No names at all, and names that differ only in part.
      {"", false},
      {"Space", false},
      {"spac", false},
      {"spaces", false},
      {"A ", false},
      {"germandblsx", false},
      {"0", false},
      {"zzz", false},
  };
  for (const auto& [name, standard] : cases) EXPECT_EQ(IsStandardEncodingName(name), standard) << name;
  EXPECT_FALSE(IsStandardEncodingName(nullptr));
}

}  // namespace
