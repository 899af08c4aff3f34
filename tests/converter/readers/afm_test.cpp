// The AFM reader: widths, kern pairs and vertical metrics, on small AFM
// texts for each rule and on the Latin Modern AFM files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/afm.h"
#include "converter/readers/text_lines.h"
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

using PairsByKey = std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, int>>>;

// The kern pairs of an AFM text as a reading a line at a time stores them:
// every line taken by ReaderStream::ReadLine (180 characters at most, a NUL
// as a blank), "EndKernPairs" found by strstr, each pair by sscanf's
// "KPX %38s %38s %d" (first keys from 32 to 331).
class LineByLine {
 public:
  explicit LineByLine(std::uint16_t units) : units_(units) {}
  PairsByKey Read(plat::HFILE h) {
    PairsByKey out;
    ReaderStream s;
    plat::FileSeek(h, 0, 0);
    s.Open(h);
    char line[181];
    while (s.ReadLine(line, 180, true)) {
      const bool kernData = std::strncmp(line, "StartKernData", 13) == 0;
      if (!kernData && std::strncmp(line, "StartKernPairs", 14) != 0) continue;
      if (kernData && !s.ReadLine(line, 180, true)) break;
      int count = 0;
      if (std::sscanf(line, "StartKernPairs %d", &count) != 1) continue;
      for (int i = 0; i < count; ++i) {
        if (!s.ReadLine(line, 180, true) || std::strstr(line, "EndKernPairs")) break;
        char a[39], b[39];
        int v = 0;
        if (std::sscanf(line, "KPX %38s %38s %d", a, b, &v) != 3) continue;
        const std::uint16_t ka = FindOurKey(a), kb = FindOurKey(b);
        if (ka < 32 || ka - 32 >= QGL_NUM_ENTRIES || kb == 0) continue;
        out[ka].push_back({kb, ScaleAFMValue(v, units_)});
      }
    }
    s.Close(false);
    return out;
  }

 private:
  std::uint16_t units_;
};

// The kern lines of a case, with their line ends as given ("\n"), written
// with each of the three kinds of line end.
std::string WithLineEnds(const std::string& text, const char* end) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += end;
    else
      out += c;
  }
  return out;
}

// The pairs ReadAFM stores against those of the reading a line at a time,
// for kern sections whose lines fall at every kind of place of the stream's
// buffer: before its end, across it (the line read as a copy), at the
// start of the next filling. The kern section begins with lines of a first
// glyph without a key, so that the lines of the case reach the end of the
// buffer inside the section.
class KernLinesAsLineByLine : public AFMTest {
 protected:
  // Fails with `what` when the two readings differ for afm.
  void Compare(const std::string& afm, const std::string& what) {
    for (auto& e : entries_) e = FFOFFSETENTRY();
    ClearBoxes();
    PutFile("TEST.AFM", afm);
    plat::HFILE h = Open("TEST.AFM");
    ASSERT_NE(h, plat::HFILE_ERROR);
    ReadAFM(h, entries_, 32, 1000);
    const PairsByKey want = LineByLine(1000).Read(h);
    plat::FileClose(h);
    PairsByKey got;
    for (std::uint16_t k = 32; k < 32 + QGL_NUM_ENTRIES; ++k) {
      std::vector<QGLKERNPAIR> pairs = Pairs(k);
      if (pairs.empty()) continue;
      ASSERT_EQ(pairs.back().wRightKey, 0) << what << " key " << k;
      pairs.pop_back();
      for (const QGLKERNPAIR& p : pairs) got[k].push_back({p.wRightKey, p.nAmount});
    }
    EXPECT_EQ(got, want) << what;
    ++compared_;
    if (!want.empty()) ++withPairs_;
  }
  // A kern section of `count` lines (the filler ones not counted) whose
  // case lines begin `at` bytes from the start of the file.
  // Filler lines are long, so that few of them are read (and scanned).
  static std::string Section(std::size_t at, int count, const std::string& lines) {
    const std::string fillerLine = "KPX zz y -1" + std::string(150, ' ') + "\n";
    std::string filler;
    int fillers = 0;
    const std::string head = "StartFontMetrics 2.0\nComment kern lines at a place\n";
    // The count line comes first: its width is known once the fillers are.
    auto countLine = [](int n) { return "StartKernPairs " + std::to_string(n) + "\n"; };
    while (head.size() + countLine(fillers + count).size() + filler.size() + fillerLine.size() <= at) {
      filler += fillerLine;
      ++fillers;
    }
    std::string text = head + countLine(fillers + count) + filler;
    if (text.size() < at) text += std::string(at - text.size(), ' ');
    return text + lines;
  }
  // Every place in the normal build; in the checked build, many times
  // slower, every third one from `phase` on, so that the cases share the
  // places out among them.
  static std::vector<std::size_t> Places(std::size_t phase) {
#ifdef KERNOLA_SANITIZE_BUILD
    constexpr std::size_t kStride = 3;
#else
    constexpr std::size_t kStride = 1;
#endif
    std::vector<std::size_t> all = AllPlaces();
    std::vector<std::size_t> at;
    for (std::size_t i = phase % kStride; i < all.size(); i += kStride) at.push_back(all[i]);
    return at;
  }
  static std::vector<std::size_t> AllPlaces() {
    std::vector<std::size_t> at;
    // Up to a line and a half before the end of the buffer, a byte at a
    // time near it; just after it; far from it.
    for (std::size_t d = 0; d < 28; ++d) at.push_back(std::size_t(AFM_BUFFER_SIZE) - d);
    for (std::size_t d = 28; d < 280; d += 17) at.push_back(std::size_t(AFM_BUFFER_SIZE) - d);
    for (std::size_t d = 1; d < 40; d += 13) at.push_back(std::size_t(AFM_BUFFER_SIZE) + d);
    at.push_back(120);
    return at;
  }
  int compared_ = 0;
  int withPairs_ = 0;
};

TEST_F(KernLinesAsLineByLine, EdgeCasesAtEveryPlaceOfTheBuffer) {
  struct Case {
    const char* what;
    int count;          // the section's count for these lines
    std::string lines;  // with "\n" ends, rewritten with each kind of end
  };
  const std::string longName(60, 'q');
  const std::vector<Case> cases = {
      {"a run of a first glyph without a key between stored pairs", 8,
       "KPX A V -80\nKPX zz V -1\nKPX zz W -2\nKPX zz  Y -3\nKPX zz\tT -4\nKPX A W -60\nKPX A Y -70\n"},
      {"a first name that begins like the run's name, or goes on past it", 6,
       "KPX zz V -1\nKPX zzA V -5\nKPX zz V -1\nKPX z V -2\nKPX A V -80\nKPX zz\fV -1\n"},
      {"a run's name without a key that begins a name with a key", 6,
       "KPX quote A -1\nKPX quotedbl A -5\nKPX quote V -1\nKPX Aa V -2\nKPX Aacute V -6\nKPX Aa\tW -2\n"},
      {"the run's name after several blanks, tabs or none", 6,
       "KPX zz V -1\nKPX   zz V -2\nKPX\tzz V -3\nKPXzz V -4\nKPXA W -60\nKPX\t\tA\tY\t-70\n"},
      {"a line over 180 characters goes on as the next line", 4,
       "KPX A V" + std::string(173, ' ') + "-80\nKPX A W -60\nKPX zz " + std::string(200, 'x') +
           " A V -7\nKPX A Y -70\n"},
      {"a line of exactly 180 characters, and one of 181", 4,
       "KPX A V -80" + std::string(169, ' ') + "\nKPX A W -60" + std::string(170, ' ') + "9\nKPX A Y -70\n"},
      {"a NUL is a blank, in the run's name and in a stored pair", 5,
       std::string("KPX zz V -1\nKPX zz\0W -2\nKPX A\0V -80\nKPX\0A W -60\n\0KPX A Y -70\n", 54)},
      {"EndKernPairs in the run's lines ends the section", 6,
       "KPX A V -80\nKPX zz V -1\nKPX zz EndKernPairs -2\nKPX A W -60\n"},
      {"EndKernPairs at the start, the end, glued to a name", 9,
       "KPX A V -80\nKPX A T -90 xEndKernPairs\nKPX A W -60\n"},
      {"EndKernPairs right after KPX", 9, "KPX A V -80\nKPXEndKernPairs\nKPX A W -60\n"},
      {"EndKernPairs split by a line end does not end the section", 9,
       "KPX A V -80\nKPX A Y -70 EndKern\nPairs\nKPX A W -60\n"},
      {"K and EndKernPair are not EndKernPairs", 9,
       "KPX A K -20\nKPX zz K -1\nKPX K A -30\nKPX A V -80 EndKernPair\nKPX A W -60 K\n"},
      {"EndKernPairs past the cut at 180 characters is a line of its own", 9,
       "KPX A V -80" + std::string(175, ' ') + "EndKernPairs\nKPX A W -60\n"},
      {"EndKernPairs across the cut at 180 characters", 9,
       "KPX A V -80" + std::string(163, ' ') + "EndKernPairs\nKPX A W -60\n"},
      {"a count shorter than the lines", 2, "KPX A V -80\nKPX zz V -1\nKPX A W -60\nKPX A Y -70\n"},
      {"a count longer than the lines, the file ending inside the section", 40,
       "KPX A V -80\nKPX zz V -1\nKPX A W -60"},
      {"blank lines and white space are no lines", 4,
       "\n\n   \nKPX A V -80\n \t\f\v\nKPX zz V -1\n\n\nKPX A W -60\n  KPX A Y -70\n"},
      {"lines that are no pairs count", 5,
       "Comment KPX A V -80\nKPX A\nKPX A T\nKPX A O x\nKPX A W -60\nKPX A Y -70\n"},
      {"numbers as %d reads them", 6,
       "KPX A V +80\nKPX A W -60.5\nKPX A Y 1e3\nKPX A T -\nKPX A O --5\nKPX A C 007\n"},
      {"names longer than 38 characters", 4,
       "KPX " + longName + " V -1\nKPX A " + longName + " -2\nKPX " + std::string(38, 'A') +
           "V -3\nKPX A V -80\n"},
      {"the second name without a key, the first one again", 4,
       "KPX A zz -5\nKPX A V -80\nKPX A yy -6\nKPX A W -60\n"},
      {"a later section reads on from the first", 3,
       "KPX A V -80\nKPX zz V -1\nKPX A W -60\nStartKernPairs 2\nKPX zz A -1\nKPX T o -90\nKPX A Y -70\n"},
  };
  std::size_t phase = 0;
  for (const Case& c : cases)
    for (const char* end : {"\n", "\r\n", "\r"})
      for (std::size_t at : Places(phase++)) {
        const std::string what = std::string(c.what) + " / " +
                                 (end[0] == '\n' ? "LF"
                                  : end[1]       ? "CR LF"
                                                 : "CR") +
                                 " / at " + std::to_string(at);
        Compare(Section(at, c.count, WithLineEnds(c.lines, end)), what);
        if (HasFatalFailure()) return;
      }
  EXPECT_GT(withPairs_, compared_ / 2);  // the cases store pairs
}

// Kern sections put together at random from lines of every kind, at random
// places of the buffer.
TEST_F(KernLinesAsLineByLine, RandomSections) {
  const std::vector<std::string> kinds = {"KPX A V -80",
                                          "KPX A W -60",
                                          "KPX T o -90",
                                          "KPX zz V -1",
                                          "KPX zz y -1",
                                          "KPX zz",
                                          "KPX A zz -5",
                                          "KPX V A +70",
                                          "KPXA Y -70",
                                          "  KPX  A\tT  -3",
                                          "KPX zz K -2",
                                          "KPX A K -20",
                                          "Comment EndKernPairs",
                                          "KPX zz EndKernPairs",
                                          "EndKernPairs",
                                          "KPX A V -80 EndKern",
                                          std::string("KPX zz\0V -1", 11),
                                          std::string("KPX A\0Y -7", 10),
                                          "KPX " + std::string(190, 'z') + " V -4",
                                          "KPX A V" + std::string(180, ' ') + "1",
                                          "",
                                          "   ",
                                          "KPX T a -85",
                                          "KPX " + std::string(40, 'n') + " A -9"};
  const std::vector<std::string> ends = {"\n", "\r\n", "\r", "\n\n", "\r\r\n"};
  std::mt19937 random(17);
  for (int round = 0; round < 400; ++round) {
    std::string lines;
    const int n = int(random() % 40);
    for (int i = 0; i < n; ++i) {
      // Runs of one line as often as not, as kern sections have them.
      const std::string& kind = kinds[random() % kinds.size()];
      const int repeat = random() % 2 ? 1 : 1 + int(random() % 6);
      for (int r = 0; r < repeat; ++r) lines += kind + ends[random() % ends.size()];
    }
    const int count = int(random() % std::uint32_t(n * 3 + 3));
    const std::size_t at =
        random() % 4 ? std::size_t(AFM_BUFFER_SIZE) - random() % 400 : std::size_t(60 + random() % 300);
    Compare(Section(at, count, lines), "round " + std::to_string(round));
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(withPairs_, compared_ / 4);
}

// Metrics lines and the other lines outside the kern sections read the
// same wherever they fall: before the end of the buffer, across it, at the
// start of the next filling, with each kind of line end.
TEST_F(AFMTest, MetricsLinesReadTheSameWhereverTheyFall) {
  const std::string lines =
      "StartCharMetrics 4\nC 65 ; WX 600 ; N A ;\n\n  C 66 ; WX 700.5 ; N B ; B 0 0 0 0 ;\n"
      "C 86 ; WX 800 ; N V" +
      std::string(170, ' ') +
      "\nC 87 ; WX 900 ; N W ;\nC 89 ; WX 950 ; N Y ;\n"
      "Ascender 718\n" +
      std::string("Comment a NUL\0 is a blank\n", 26) + "Descender -207\n";
  for (const char* end : {"\n", "\r\n", "\r"})
    for (std::size_t d = 0; d < 300; d += (d < 60 ? 1 : 11)) {
      const std::size_t at = std::size_t(AFM_BUFFER_SIZE) - d;
      SCOPED_TRACE(std::to_string(at) + (end[0] == '\n' ? " LF" : end[1] ? " CR LF" : " CR"));
      std::string afm = "StartFontMetrics 2.0\n";
      while (afm.size() + 100 <= at) afm += "Comment " + std::string(90, '-') + "\n";
      afm += std::string(at - afm.size(), ' ');
      afm += WithLineEnds(lines, end);
      for (auto& e : entries_) e = FFOFFSETENTRY();
      Qgl().fHead = QGLHEADER();
      ClearBoxes();
      EXPECT_EQ(Read(afm, 1000), 1);
      EXPECT_EQ(entries_[65 - 32].nWidth, 600);
      EXPECT_EQ(entries_[66 - 32].nWidth, 700);
      // The name at the cut: the line after it is its own line.
      EXPECT_EQ(entries_[86 - 32].nWidth, 800);
      EXPECT_EQ(entries_[87 - 32].nWidth, 900);
      EXPECT_EQ(entries_[89 - 32].nWidth, 0);  // past the count
      EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscender), 718);
      EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscDesc), 511);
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

namespace {

// The widths and kern pairs of every key, as one text to compare.
std::string EntriesText(const FFOFFSETENTRY* entries) {
  std::string t;
  for (int k = 0; k < QGL_NUM_ENTRIES; ++k) {
    t += std::to_string(entries[k].nWidth) + ":";
    const plat::Block& b = entries[k].hKern;
    for (std::size_t i = 0; b && i < b.size() / QGL_KERNPAIR_SIZE; ++i) {
      QGLKERNPAIR p = GetKernPair(b, i);
      t += std::to_string(p.wRightKey) + "," + std::to_string(p.nAmount) + ";";
    }
    t += "\n";
  }
  return t;
}

}  // namespace

// An AFM file longer than the read buffer reads the same through the shared
// buffer as through one of its own while another stream holds that one.
TEST_F(AFMTest, ReadsTheSameWhileTheSharedBufferIsHeld) {
  std::string afm = "StartFontMetrics 2.0\n";
  for (int i = 0; i < 1200; ++i)
    afm += "Comment " + std::string(std::size_t(40 + i % 50), char('a' + i % 26)) + "\n";
  afm += "StartCharMetrics 26\n";
  for (int c = 'A'; c <= 'Z'; ++c)
    afm += "C " + std::to_string(c) + " ; WX " + std::to_string(500 + c) + " ; N " + char(c) + " ;\n";
  afm += "EndCharMetrics\nStartKernData\nStartKernPairs 6760\n";
  for (int round = 0; round < 10; ++round)
    for (int l = 'A'; l <= 'Z'; ++l)
      for (int r = 'A'; r <= 'Z'; ++r)
        afm += "KPX " + std::string(1, char(l)) + " " + char(r) + " " +
               std::to_string(-(l * r + round) % 97) + "\n";
  afm += "EndKernPairs\nEndKernData\nEndFontMetrics\n";
  ASSERT_GT(afm.size(), std::size_t(2 * AFM_BUFFER_SIZE));

  ASSERT_EQ(Read(afm, 1000), 1);
  const std::string free = EntriesText(entries_);
  for (auto& e : entries_) e = FFOFFSETENTRY();

  ReaderStream holder;
  ASSERT_TRUE(holder.UseSharedBuffer());
  ASSERT_EQ(Read(afm, 1000), 1);
  const std::string held = EntriesText(entries_);
  EXPECT_FALSE(ReaderStream().UseSharedBuffer()) << "the reader leaves the holder its buffer";
  holder.Close(false);
  EXPECT_TRUE(free == held);
  EXPECT_NE(free.find("66,-"), std::string::npos) << "kern pairs were read";
  // And the reader gives the buffer back when it is done with it.
  for (auto& e : entries_) e = FFOFFSETENTRY();
  ASSERT_EQ(Read(afm, 1000), 1);
  EXPECT_TRUE(ReaderStream().UseSharedBuffer());
}
