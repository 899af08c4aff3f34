// The Type 1 reader on what real fonts do that the first fonts did not:
// /lenIV 0 and -1, a glyph at several codes, seac in a font with an
// Encoding of its own, numbers beyond 16 bits, files cut short, and the
// AFM file of a font with a long name among fonts of similar names.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "platform/dosfs/dosfs.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, R = PF_REFERENCE;

// The faults font with its Private dictionary's /lenIV line.
std::string FaultsText(const std::string& lenIV) {
  std::string text = FixtureText("faults.txt");
  std::size_t at = text.find("@LENIV@");
  EXPECT_NE(at, std::string::npos);
  if (at != std::string::npos) text.replace(at, 7, lenIV);
  return text;
}

struct Delivered {
  const char* what;
  std::uint16_t key;
  int width;
  std::vector<Pt> points;
};

// In the order the reader delivers them.
const std::vector<Delivered>& FaultsGlyphs() {
  static const std::vector<Delivered> glyphs = {
      {".notdef has no code", 0, 0, {}},
      {"Gamma under its first code of the key range, not under 0",
       161,
       600,
       {{20, 0, M}, {120, 0, L}, {120, 700, L}, {520, 700, L}, {20, 0, L}}},
      {"Gamma's further code includes it", 162, 600, {{161, 0, R}}},
      {"A", 65, 700, {{0, 0, M}, {350, 700, L}, {700, 0, L}, {0, 0, L}}},
      {"77174 100 div is 771, not a cut 16-bit value divided",
       66,
       800,
       {{0, 0, M}, {771, 0, L}, {771, -500, L}, {0, 0, L}}},
      // grave has no code: its charstring is kept until Agrave names it.
      {"Agrave: A, the move, grave under the first extra key (256)",
       192,
       700,
       {{65, 0, R}, {200, 50, M}, {0, 1, R}}},
      {"grave, delivered as soon as it is named", 256, 300, {{100, 750, M}, {200, 650, L}, {100, 750, L}}},
      // Code 194 of this font is Adieresis; seac's 194 is StandardEncoding's acute.
      {"Aacute: acute (StandardEncoding 194) under the next extra key",
       193,
       700,
       {{65, 0, R}, {210, 60, M}, {1, 1, R}}},
      {"Adieresis: dieresis (StandardEncoding 200) is at code 168 here",
       194,
       700,
       {{65, 0, R}, {220, 70, M}, {168, 0, R}}},
      {"dieresis", 168, 300, {{50, 800, M}, {250, 800, L}, {50, 800, L}}},
      {"acute, at code 1 only, comes after its seac",
       257,
       300,
       {{200, 750, M}, {100, 650, L}, {200, 750, L}}},
  };
  return glyphs;
}

class AT1FaultsTest : public ReaderTest {};

// The span decoders against one Decode step a byte (two for DecodeSpan2):
// every length from 0 to 19 (both halves of the two-byte step and the odd
// byte after them), from several keys, in place and into another buffer,
// over bytes that reach every value.
TEST(AT1DecodeSpan, GivesWhatDecodeGivesByteByByte) {
  std::vector<std::uint8_t> bytes(256 + 19);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 167 + (i >> 3));
  for (std::uint16_t key : {EEXEC_KEY, CHARSTRING_KEY, std::uint16_t(0), std::uint16_t(0xFFFF)}) {
    for (long n = 0; n < 20; ++n) {
      for (std::size_t from : {std::size_t(0), std::size_t(1), std::size_t(250)}) {
        const std::uint8_t* src = bytes.data() + from;
        std::vector<std::uint8_t> want(std::size_t(n) + 1, 0xEE);
        std::uint16_t r = key;
        for (long j = 0; j < n; ++j) want[std::size_t(j)] = Decode(src[j], &r);

        std::vector<std::uint8_t> got(std::size_t(n) + 1, 0xEE);
        std::uint16_t k = key;
        DecodeSpan(src, n, &k, got.data());
        EXPECT_EQ(got, want) << "key " << key << " length " << n << " from " << from;
        EXPECT_EQ(k, r) << "key " << key << " length " << n;

        std::vector<std::uint8_t> inPlace(src, src + n);
        inPlace.push_back(0xEE);
        k = key;
        DecodeSpan(inPlace.data(), n, &k, inPlace.data());
        EXPECT_EQ(inPlace, want) << "in place, key " << key << " length " << n;
        EXPECT_EQ(k, r);

        k = key;
        DecodeSkip(src, n, &k);
        EXPECT_EQ(k, r) << "skipped, key " << key << " length " << n << " from " << from;

        // Twice, with the charstring key after eexec.
        std::vector<std::uint8_t> want2(std::size_t(n) + 1, 0xEE);
        std::uint16_t r1 = key, r2 = CHARSTRING_KEY;
        for (long j = 0; j < n; ++j) want2[std::size_t(j)] = Decode(Decode(src[j], &r1), &r2);
        std::vector<std::uint8_t> got2(std::size_t(n) + 1, 0xEE);
        std::uint16_t k1 = key, k2 = CHARSTRING_KEY;
        DecodeSpan2(src, n, &k1, &k2, got2.data());
        EXPECT_EQ(got2, want2) << "twice, key " << key << " length " << n << " from " << from;
        EXPECT_EQ(k1, r1) << "twice, key " << key << " length " << n;
        EXPECT_EQ(k2, r2) << "twice, key " << key << " length " << n;
      }
    }
  }
}

TEST_F(AT1FaultsTest, EveryLenIVGivesTheSameCharacters) {
  for (const char* lenIV : {"", "/lenIV 4 def", "/lenIV 0 def", "/lenIV -1 def"}) {
    SCOPED_TRACE(std::string("lenIV line: ") + lenIV);
    PutFile("FAULTS.PFB", AssemblePfb(FaultsText(lenIV)));
    ClearBoxes();
    int prep = 0;
    std::vector<Glyph> got = ReadType1File("FAULTS.PFB", &prep);
    ASSERT_EQ(prep, 1);
    EXPECT_TRUE(Boxes().empty()) << Boxes()[0];
    const std::vector<Delivered>& want = FaultsGlyphs();
    std::size_t w = 0;
    for (const Delivered& d : want)
      if (d.key) ++w;
    ASSERT_EQ(got.size(), w);
    std::size_t i = 0;
    for (const Delivered& d : want) {
      if (!d.key) continue;
      const Glyph& g = got[i++];
      EXPECT_EQ(g.key, d.key) << d.what;
      EXPECT_EQ(g.width, d.width) << d.what;
      EXPECT_EQ(Describe(g.points), Describe(d.points)) << d.what;
    }
    EXPECT_FALSE(Conv().bSourceIncomplete);
  }
}

TEST_F(AT1FaultsTest, AfmNamesGoToTheKeysOfTheRangeAndFurtherCodesTakeTheWidth) {
  PutFile("FAULTS.PFB", AssemblePfb(FaultsText("")));
  PutFile("FAULTS.AFM",
          "FontName KernolaFaults-Regular\nStartCharMetrics 3\n"
          "C -1 ; WX 610 ; N Gamma ;\nC -1 ; WX 333 ; N acute ;\nC 65 ; WX 720 ; N A ;\nEndCharMetrics\n"
          "StartKernPairs 2\nKPX Gamma A -40\nKPX acute A -10\nEndKernPairs\n");
  Conv().iFontSelected = 0;
  std::strcpy(Conv().szFontFiles[0], "FAULTS.PFB");
  std::vector<Glyph> glyphs = ReadType1File("FAULTS.PFB");
  FFOFFSETENTRY* entries = Qgl().FFOffsetArray;
  for (const auto& g : glyphs) entries[g.key - 32].nWidth = g.width;
  KernAT1Font(0, entries, 32);
  EXPECT_EQ(entries[161 - 32].nWidth, 610);
  EXPECT_EQ(entries[162 - 32].nWidth, 610) << "the further code of Gamma";
  EXPECT_EQ(entries[65 - 32].nWidth, 720);
  // The AFM's names are the font's keys of the range: acute (code 1 only)
  // keeps its charstring's width and has no kern pairs.
  EXPECT_EQ(entries[257 - 32].nWidth, 300);
  EXPECT_FALSE(entries[257 - 32].hKern);
  ASSERT_TRUE(entries[161 - 32].hKern);
  EXPECT_EQ(GetKernPair(entries[161 - 32].hKern, 0).wRightKey, 65);
  EXPECT_EQ(GetKernPair(entries[161 - 32].hKern, 0).nAmount, -40);
  for (auto& e : Qgl().FFOffsetArray) e = FFOFFSETENTRY();
}

TEST_F(AT1FaultsTest, AFileCutShortIsReportedAndMarked) {
  const std::string pfb = AssemblePfb(FaultsText(""));
  const std::string pfa = AssemblePfa(FaultsText(""));
  // Halfway through the hexadecimal text, before the zeros that follow it.
  const std::size_t charStrings = (pfa.find("eexec") + pfa.find("0000000000")) / 2;
  struct Case {
    const char* what;
    std::string bytes;
    int prep;
    bool incomplete;
  };
  const Case cases[] = {
      {"the whole PFB", pfb, 1, false},
      {"the whole PFA", pfa, 1, false},
      {"a PFB without its last two segments", pfb.substr(0, pfb.find("cleartomark") - 600), 1, true},
      {"a PFB cut inside its binary segment", pfb.substr(0, pfb.size() * 3 / 4), 1, true},
      {"a PFA cut inside its charstrings", pfa.substr(0, charStrings), 1, true},
      {"a PFB cut in its clear text", pfb.substr(0, 300), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Conv().bSourceIncomplete = false;
    PutFile("CUT.PFB", c.bytes);
    ClearBoxes();
    int prep = -1;
    ReadType1File("CUT.PFB", &prep);
    EXPECT_EQ(prep, c.prep);
    EXPECT_EQ(Conv().bSourceIncomplete, c.incomplete);
    EXPECT_EQ(BoxesWith("This font file may not be converted properly."),
              c.prep == 0 || c.incomplete ? 1 : 0);
  }
}

// Fonts with long host names in one folder: each one's 8.3 alias is made in
// the order of the folder, so NIMBUS~1.PFB and NIMBUS~1.AFM need not be one
// font's files.
class AT1LongNamesTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\FONTS"));
    PutFile("FONTS/KernolaFaults-Regular.pfb", AssemblePfb(FaultsText("")));
  }
  std::string Afm(const std::string& fontName, int widthOfA) const {
    return "FontName " + fontName + "\nStartCharMetrics 1\nC 65 ; WX " + std::to_string(widthOfA) +
           " ; N A ;\nEndCharMetrics\n";
  }
  // The kern step of the font as the driver calls it: the selected file is
  // the font's 8.3 name, opened from its folder.
  int WidthOfAAfterKernStep() {
    EXPECT_TRUE(plat::dosfs::ChangeDirectory("C:\\FONTS"));
    std::string alias;
    EXPECT_TRUE(plat::dosfs::ShortPath("C:\\FONTS\\KernolaFaults-Regular.pfb", &alias));
    Conv().iFontSelected = 0;
    std::strcpy(Conv().szFontFiles[0], alias.substr(alias.find_last_of('\\') + 1).c_str());
    plat::HFILE h = plat::OpenFile(alias.c_str(), &Conv().oRead, plat::OF_READ);
    EXPECT_NE(h, plat::HFILE_ERROR);
    std::vector<Glyph> glyphs = ReadType1(h, nullptr, nullptr);
    FFOFFSETENTRY* entries = Qgl().FFOffsetArray;
    for (auto& e : Qgl().FFOffsetArray) e = FFOFFSETENTRY();
    for (const auto& g : glyphs) entries[g.key - 32].nWidth = g.width;
    KernAT1Font(0, entries, 32);
    int w = entries[65 - 32].nWidth;
    for (auto& e : Qgl().FFOffsetArray) e = FFOFFSETENTRY();
    return w;
  }
};

TEST_F(AT1LongNamesTest, TheAfmIsFoundByTheHostName) {
  // KernolaFaults-Bold.afm sorts first and takes the alias KERNOL~1.AFM,
  // the font's own alias.
  PutFile("FONTS/KernolaFaults-Bold.afm", Afm("KernolaFaults-Bold", 999));
  PutFile("FONTS/kernolafaults-regular.AFM", Afm("KernolaFaults-Regular", 720));
  std::string boldAlias;
  ASSERT_TRUE(plat::dosfs::ShortPath("C:\\FONTS\\KernolaFaults-Bold.afm", &boldAlias));
  ASSERT_EQ(boldAlias, "C:\\FONTS\\KERNOL~1.AFM") << "the folder does not show the fault";
  EXPECT_EQ(WidthOfAAfterKernStep(), 720);
  EXPECT_EQ(BoxesWith("belongs to another font"), 0);
}

TEST_F(AT1LongNamesTest, AnAfmOfAnotherFontIsReportedAndNotUsed) {
  PutFile("FONTS/KernolaFaults-Regular.afm", Afm("KernolaOther-Regular", 999));
  EXPECT_EQ(WidthOfAAfterKernStep(), 700) << "the charstring's width stays";
  EXPECT_EQ(BoxesWith("The metrics file KernolaFaults-Regular.afm belongs to another font; this font's own "
                      "widths are used."),
            1);
}

}  // namespace
