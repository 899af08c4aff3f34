// The AFM reader: widths, kern pairs and vertical metrics, on small AFM
// texts for each rule and on the Latin Modern AFM files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/afm.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

class AFMTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    Keys().nLastChar = 255;
  }
  void TearDown() override {
    for (auto& e : entries_) e = FFOFFSETENTRY();
    ReaderTest::TearDown();
  }
  int Read(const std::string& afm, std::uint16_t units) {
    PutFile("TEST.AFM", afm);
    plat::HFILE h = Open("TEST.AFM");
    EXPECT_NE(h, plat::HFILE_ERROR);
    int r = ReadAFM(h, entries_, 32, units);
    plat::FileClose(h);
    return r;
  }
  std::vector<QGLKERNPAIR> Pairs(std::uint16_t key) {
    std::vector<QGLKERNPAIR> out;
    const plat::Block& b = entries_[key - 32].hKern;
    for (std::size_t i = 0; b && i < b.size() / QGL_KERNPAIR_SIZE; ++i) out.push_back(GetKernPair(b, i));
    return out;
  }
  FFOFFSETENTRY entries_[QGL_NUM_ENTRIES];
};

struct PairCase {
  const char* what;
  std::string afm;
  std::uint16_t units;
  std::uint16_t left;
  std::vector<std::pair<std::uint16_t, int>> pairs;  // without the closing zero entry
};

TEST_F(AFMTest, KernPairs) {
  const std::vector<PairCase> cases = {
      {"1000 units pass values unchanged",
       "StartKernData\nStartKernPairs 1\nKPX A V -80\nEndKernPairs\nEndKernData\n",
       1000,
       65,
       {{86, -80}}},
      {"512 units: -80 becomes -41", "StartKernPairs 1\nKPX A V -80\nEndKernPairs\n", 512, 65, {{86, -41}}},
      {"the count limits the pairs read",
       "StartKernData\nStartKernPairs 2\nKPX A V -80\nKPX A W -60\nKPX A Y -70\nEndKernPairs\n",
       1000,
       65,
       {{86, -80}, {87, -60}}},
      {"pairs of one first character share a block in file order; a pair twice is stored twice",
       "StartKernPairs 4\nKPX T o -90\nKPX T a -85\nKPX T o -90\nKPX V e -50\n",
       1000,
       84,
       {{111, -90}, {97, -85}, {111, -90}}},
      {"a glyph without a key is ignored but counted",
       "StartKernPairs 2\nKPX A quotesingle -10\nKPX A V -80\nKPX A W -60\n",
       1000,
       65,
       {{86, -80}}},
      {"a line that is no KPX line counts as well",
       "StartKernPairs 2\nComment nothing\nKPX A V -80\nKPX A W -60\n",
       1000,
       65,
       {{86, -80}}},
      {"EndKernPairs ends the section early",
       "StartKernPairs 9\nKPX A V -80\nEndKernPairs\nKPX A W -60\n",
       1000,
       65,
       {{86, -80}}},
      {"a track kerning section is passed over",
       "StartKernData\nStartTrackKern 1\nTrackKern 0 6 -0.2 72 -1.5\nEndTrackKern\nStartKernPairs 1\n"
       "KPX A V -80\n",
       1000,
       65,
       {{86, -80}}},
      {"indented lines with CR LF ends", "  StartKernPairs 1\r\n   KPX A V -80\r\n", 1000, 65, {{86, -80}}},
      {"the numbers and names of a KPX line are read as scanf reads them",
       "StartKernPairs 6\nKPX A V +80\nKPX\tA\tW -60.7\nKPXA Y -70\nKPX A T\nKPX A\nKPX A O x\n",
       1000,
       65,
       {{86, 80}, {87, -60}, {89, -70}}},
      {"a first name that begins with the one before is another name",
       "StartKernPairs 5\nKPX A V -80\nKPX AV -50\nKPX AW V -40\nKPX A\tW -60\nKPX A  Y -70\n",
       1000,
       65,
       {{86, -80}, {87, -60}, {89, -70}}},
  };
  for (const auto& c : cases) {
    for (auto& e : entries_) e = FFOFFSETENTRY();
    ClearBoxes();
    EXPECT_NE(Read(c.afm, c.units), 0) << c.what;
    std::vector<QGLKERNPAIR> got = Pairs(c.left);
    ASSERT_EQ(got.size(), c.pairs.size() + 1) << c.what;
    for (std::size_t i = 0; i < c.pairs.size(); ++i) {
      EXPECT_EQ(got[i].wRightKey, c.pairs[i].first) << c.what << " #" << i;
      EXPECT_EQ(got[i].nAmount, c.pairs[i].second) << c.what << " #" << i;
    }
    EXPECT_EQ(got.back().wRightKey, 0) << c.what;
    EXPECT_EQ(entries_[c.left - 32].hKern.size(), (c.pairs.size() + 1) * 4) << c.what;
    EXPECT_EQ(BoxesWith("No kerning"), 0) << c.what;
  }
}

struct MetricsCase {
  const char* what;
  std::string afm;
  std::uint16_t units;
  std::vector<std::pair<std::uint16_t, int>> widths;
};

TEST_F(AFMTest, Widths) {
  const std::vector<MetricsCase> cases = {
      {"512 units: 278 becomes 142",
       "StartCharMetrics 1\nC 33 ; WX 278 ; N exclam ; B 0 0 0 0 ;\n",
       512,
       {{33, 142}}},
      {"the name decides, not the code",
       "StartCharMetrics 1\nC 39 ; WX 300 ; N quoteright ;\n",
       1000,
       {{39, 300}}},
      {"a fraction in the width is dropped like in every other number",
       "StartCharMetrics 1\nC 32 ; WX 333.33333 ; N space ; B 0 0 0 0 ;\n",
       1000,
       {{32, 333}}},
      {"the count limits the lines read",
       "StartCharMetrics 1\nC 65 ; WX 600 ; N A ;\nC 66 ; WX 700 ; N B ;\n",
       1000,
       {{65, 600}, {66, 0}}},
      {"without a count the section runs to EndCharMetrics",
       "StartCharMetrics\nC 65 ; WX 600 ; N A ;\nC 66 ; WX 700 ; N B ;\nEndCharMetrics\nC 67 ; WX 800 ; N C "
       ";\n",
       1000,
       {{65, 600}, {66, 700}, {67, 0}}},
      {"names without a key are ignored",
       "StartCharMetrics 1\nC -1 ; WX 600 ; N quotesingle ;\n",
       1000,
       {{39, 0}}},
      {"metrics lines are read as scanf reads them",
       "StartCharMetrics 7\nC 65;WX 601;N A\nCH <42> ; WX 602 ; N B ;\nC 67 ; WX 603e1 ; N C ;\n"
       "C 68 ; WX +604 ; N D ;\nC 69 ; W0X 605 ; N E ;\nC 70 ; WX 606 ; F ;\nC\t71\t;\tWX\t607.5\t;\tN\tG\n",
       1000,
       {{65, 601}, {66, 0}, {67, 0}, {68, 604}, {69, 0}, {70, 0}, {71, 607}}},
  };
  for (const auto& c : cases) {
    for (auto& e : entries_) e = FFOFFSETENTRY();
    ClearBoxes();
    EXPECT_NE(Read(c.afm, c.units), 0) << c.what;
    for (const auto& [key, w] : c.widths) EXPECT_EQ(entries_[key - 32].nWidth, w) << c.what << " key " << key;
    // Metrics without kern pairs: problem 42, still a success.
    EXPECT_EQ(BoxesWith("No kerning information in this font."), 1) << c.what;
  }
}

TEST_F(AFMTest, VerticalMetrics) {
  struct Case {
    const char* what;
    std::string afm;
    std::uint16_t units;
    int ascender, ascDesc, underline;
  };
  const std::vector<Case> cases = {
      {"the descender adds the ascender read before it", "Ascender 718\nDescender -207\n", 1000, 718, 511, 0},
      {"a descender before the ascender adds it as well", "Descender -207\nAscender 718\n", 1000, 718, 511,
       0},
      {"the underline position is one byte", "UnderlinePosition -100\n", 512, 0, 0, 0xCD},
      {"a line that does not match sets nothing", "Ascender high\nUnderlinePos -100\n", 1000, 0, 0, 0},
  };
  for (const auto& c : cases) {
    Qgl().Reset();
    EXPECT_EQ(Read(c.afm, c.units), 0) << c.what;  // neither metrics nor pairs
    const QGLHEADER& h = Qgl().fHead;
    EXPECT_EQ(h.i16(QGLHEADER::kAscender), c.ascender) << c.what;
    EXPECT_EQ(h.i16(QGLHEADER::kAscDesc), c.ascDesc) << c.what;
    EXPECT_EQ(h.bytes[QGLHEADER::kUnderline], c.underline) << c.what;
  }
}

TEST_F(AFMTest, NoKerningIsSilentDuringConvertAll) {
  Report().fConvertAll = true;
  EXPECT_NE(Read("StartCharMetrics 1\nC 65 ; WX 600 ; N A ;\n", 1000), 0);
  EXPECT_TRUE(ui_.boxes().empty());
}

TEST_F(AFMTest, KernBlockOutOfMemory) {
  // The first pair makes A's block; growing it for the second fails.
  plat::FailNthAllocation(0);
  PutFile("TEST.AFM", "StartKernPairs 3\nKPX A V -80\nKPX A W -60\nKPX V A -70\n");
  plat::HFILE h = Open("TEST.AFM");
  ASSERT_NE(h, plat::HFILE_ERROR);
  // The second allocation is the growth of A's block for its second pair.
  plat::FailNthAllocation(2);
  EXPECT_EQ(ReadAFM(h, entries_, 32, 1000), 0);
  plat::FailNthAllocation(0);
  plat::FileClose(h);
  EXPECT_FALSE(entries_[65 - 32].hKern);
  EXPECT_FALSE(entries_[86 - 32].hKern);  // nothing more was read
  EXPECT_EQ(BoxesWith("Error: too many kern pairs"), 1);
}

TEST_F(AFMTest, DamagedFilesAreReadSafely) {
  // What each leaves: the result, the ascender (512 units), the pairs of A.
  struct Case {
    const char* what;
    std::string afm;
    int result;
    int ascender;
    std::vector<std::pair<std::uint16_t, int>> pairsOfA;
  };
  const std::vector<Case> cases = {
      {"empty file", "", 0, 0, {}},
      // The 180 characters of the long line make a line, the rest goes on
      // as lines of its own; the Ascender line after it is still read.
      {"a line far longer than 180 characters",
       "KPX " + std::string(5000, 'A') + " V -80\nAscender 700\n",
       0,
       358,
       {}},
      {"a huge pair count at the end of the file",
       "StartKernPairs 2000000000\nKPX A V -80\n",
       1,
       0,
       {{86, -41}}},
      {"a negative pair count", "StartKernPairs -5\nKPX A V -80\n", 0, 0, {}},
      {"NUL bytes and binary noise",
       std::string("Ascender 7\0\0\xff\xfe\n", 16) + std::string(300, '\0'),
       0,
       4,
       {}},
      {"a kern value beyond 16 bits is held at the limit",
       "StartKernPairs 1\nKPX A V -2147483648\n",
       1,
       0,
       {{86, -32768}}},
      {"names longer than the fields",
       "StartKernPairs 1\nKPX " + std::string(100, 'x') + " " + std::string(100, 'y') + " -1\n",
       0,
       0,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : entries_) e = FFOFFSETENTRY();
    Qgl().fHead = QGLHEADER();
    EXPECT_EQ(Read(c.afm, 512), c.result);
    EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscender), c.ascender);
    std::vector<QGLKERNPAIR> got = Pairs(65);
    if (c.pairsOfA.empty()) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), c.pairsOfA.size() + 1);
    for (std::size_t i = 0; i < c.pairsOfA.size(); ++i) {
      EXPECT_EQ(got[i].wRightKey, c.pairsOfA[i].first);
      EXPECT_EQ(got[i].nAmount, c.pairsOfA[i].second);
    }
  }
  // The absurd values stay inside 16 bits.
  Read("Ascender 99999999999\n", 1000);
  EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscender), 32767);
}

// Kern lines are read in place from the stream's buffer where they lie
// whole in it, as copies elsewhere: a pair reads the same wherever its line
// falls, across the buffer's end at every offset, and the line rules hold
// either way (the cut at 180 characters, a NUL as a blank, "EndKernPairs"
// anywhere in a line).
TEST_F(AFMTest, KernLinesReadTheSameWhereverTheyFall) {
  const std::string pair = "KPX A V -80\n";
  // Around the end of the buffer, and around 8192 bytes (where a smaller
  // buffer would end) as a place inside it.
  std::vector<std::size_t> fillers;
  for (std::size_t end : {std::size_t(8192), std::size_t(AFM_BUFFER_SIZE)})
    for (std::size_t filler = end - 92; filler < end + 8; ++filler) fillers.push_back(filler);
  for (std::size_t filler : fillers) {
    SCOPED_TRACE(filler);
    for (auto& e : entries_) e = FFOFFSETENTRY();
    // Lines of a first glyph without a key ("KPX x ...") move the pair's
    // line on a byte at a time past the end of the buffer.
    std::string afm = "StartKernPairs 100000\n";
    while (afm.size() + 12 <= filler) afm += "KPX zz y -1\n";
    afm += std::string(filler - afm.size(), ' ');
    afm += pair + "KPX A W -60\nEndKernPairs\nKPX A Y -70\n";
    ASSERT_NE(Read(afm, 1000), 0);
    std::vector<QGLKERNPAIR> got = Pairs(65);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].wRightKey, 86);
    EXPECT_EQ(got[0].nAmount, -80);
    EXPECT_EQ(got[1].wRightKey, 87);
    EXPECT_EQ(got[1].nAmount, -60);
  }

  struct Case {
    const char* what;
    std::string lines;  // after "StartKernPairs 50\n"
    std::vector<std::pair<std::uint16_t, int>> pairsOfA;
  };
  const std::vector<Case> cases = {
      {"a NUL is a blank", std::string("KPX A\0V -80\nKPX\0A W\0-60\n", 24), {{86, -80}, {87, -60}}},
      {"the line is cut at 180 characters: the value after the cut is a line of its own",
       "KPX A V" + std::string(173, ' ') + "-80\nKPX A W -60\n",
       {{87, -60}}},
      {"digits up to the cut are the whole value",
       "KPX A V " + std::string(169, ' ') + "-12345\n",
       {{86, -12}}},
      {"a first name at the cut: its pair has no second name",
       "KPX" + std::string(176, ' ') + "A V -80\nKPX A W -60\n",
       {{87, -60}}},
      {"EndKernPairs inside a name ends the section",
       "KPX A V -80\nKPX A xEndKernPairsx 5\nKPX A W -60\n",
       {{86, -80}}},
      {"EndKernPairs after the value ends the section", "KPX A V -80 EndKernPairs\nKPX A W -60\n", {}},
      {"EndKernPairs far along a line ends the section",
       "KPX A V -80\nKPX A W -60" + std::string(40, ' ') + "EndKernPairs\nKPX A Y -70\n",
       {{86, -80}}},
      {"a K far along a line is not yet EndKernPairs",
       "KPX A V -80" + std::string(30, ' ') + "K\nKPX A W -60" + std::string(60, ' ') + "EndKernPair\n",
       {{86, -80}, {87, -60}}},
      {"a K is not yet EndKernPairs",
       "KPX A K -20\nKPX A V -80 EndKern\nKPX A W -60 ndKernPairs\n",
       {{75, -20}, {86, -80}, {87, -60}}},
      {"tabs and form feeds between the fields", "KPX\tA\fV\v-80\r\n", {{86, -80}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (auto& e : entries_) e = FFOFFSETENTRY();
    Read("StartKernPairs 50\n" + c.lines, 1000);
    std::vector<QGLKERNPAIR> got = Pairs(65);
    if (c.pairsOfA.empty()) {
      EXPECT_TRUE(got.empty());
      continue;
    }
    ASSERT_EQ(got.size(), c.pairsOfA.size() + 1);
    for (std::size_t i = 0; i < c.pairsOfA.size(); ++i) {
      EXPECT_EQ(got[i].wRightKey, c.pairsOfA[i].first) << i;
      EXPECT_EQ(got[i].nAmount, c.pairsOfA[i].second) << i;
    }
  }
}

// The Latin Modern AFM files against an independent reading of the same
// files: widths of the names that have keys, all their pairs in order.
TEST_F(AFMTest, LatinModernAfmFiles) {
  for (const char* font : {"lmr10", "lmbx10", "lmri10"}) {
    SCOPED_TRACE(font);
    for (auto& e : entries_) e = FFOFFSETENTRY();
    std::string path = LmAfmDir() + "/" + font + ".afm";
    std::string text = ReadHostFile(path);
    ASSERT_FALSE(text.empty()) << "lmodern is not installed";

    std::map<std::uint16_t, int> widths;
    std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, int>>> pairs;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream ls(line);
      std::string word;
      ls >> word;
      if (word == "C") {
        std::string semi, wx, n, name;
        double code, w;
        ls >> code >> semi >> wx >> w >> semi >> n >> name;
        if (std::uint16_t k = FindOurKey(name.c_str())) widths[k] = int(w);
      } else if (word == "KPX") {
        std::string a, b;
        double v;
        ls >> a >> b >> v;
        std::uint16_t ka = FindOurKey(a.c_str()), kb = FindOurKey(b.c_str());
        if (ka && kb) pairs[ka].push_back({kb, int(v)});
      }
    }
    ASSERT_GT(widths.size(), 50u);
    ASSERT_GT(pairs.size(), 20u);

    std::string dos;
    ASSERT_TRUE(plat::dosfs::FromHost(path, &dos));
    plat::HFILE h = Open(dos);
    ASSERT_NE(h, plat::HFILE_ERROR);
    EXPECT_EQ(ReadAFM(h, entries_, 32, 1000), 1);
    plat::FileClose(h);
    for (const auto& [k, w] : widths) EXPECT_EQ(entries_[k - 32].nWidth, w) << "key " << k;
    for (std::uint16_t k = 32; k < 256; ++k) {
      std::vector<QGLKERNPAIR> got = Pairs(k);
      auto it = pairs.find(k);
      if (it == pairs.end()) {
        EXPECT_TRUE(got.empty()) << "key " << k;
        continue;
      }
      ASSERT_EQ(got.size(), it->second.size() + 1) << "key " << k;
      for (std::size_t i = 0; i < it->second.size(); ++i) {
        EXPECT_EQ(got[i].wRightKey, it->second[i].first);
        EXPECT_EQ(got[i].nAmount, it->second[i].second);
      }
    }
  }
}

}  // namespace
