// The Type 1 font list, the name maker and the kern step: Latin Modern
// files and small text files in a fresh C: drive.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "platform/dosfs/dosfs.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

// Fixture for the font list, the name maker and the kern step. GetAT1Font, MakeAT1Name and
// KernAT1Font hand data on through Conv(): the listing fills szFontFiles, szShortFaceNames and
// szFaceNames up to nNumAvailFonts, and the later steps pick a file from szFontFiles by
// iFontSelected. Tests that skip the listing fill those fields by hand.
class AT1ListTest : public ReaderTest {
 protected:
  // Has to return void, since a fatal gtest assertion leaves the function without a value. It also
  // makes C:\FONTS current, which is where the listing then looks.
  void MakeFontsDir() {
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\FONTS"));
    ASSERT_TRUE(plat::dosfs::ChangeDirectory("C:\\FONTS"));
  }
  // Lists a whole page as the driver does; the texts returned.
  std::vector<std::string> ListPage(bool firstPage) {
    std::vector<std::string> texts;
    // A 1 begins a new search on an unfilled page, a 0 goes on with the running one, so only the
    // first call of a first page passes 1.
    const char* t = GetAT1Font(firstPage ? 1 : 0);
    while (t) {
      texts.push_back(t);
      // Leaves before asking again once the page is full; on a full page GetAT1Font no longer adds
      // an entry.
      if (Conv().nNumAvailFonts >= MAX_AVAIL_FONTS) break;
      t = GetAT1Font(0);
    }
    return texts;
  }
};

TEST_F(AT1ListTest, ListsNamesFromTheFiles) {
  MakeFontsDir();
  for (const char* f : {"lmr10", "lmbx10"})
    PutFile(std::string("FONTS/") + f + ".pfb", ReadHostFile(LmType1Dir() + "/" + f + ".pfb"));
  PutFile("FONTS/CASES.PFB", AssemblePfb(FixtureText("cases.txt")));
  PutFile("FONTS/NONAME.PFB", "%!PS-AdobeFont-1.0\n/FontType 1 def\n");
  PutFile("FONTS/HEX.PFA", "/FontName /HexForm def\n");
  PutFile("FONTS/RAW.T1", "/FontName /RawForm def\n");
  // Neither of these two may be listed: .AFM is another kind of file, and .T1X only begins like
  // the accepted .T1.
  PutFile("FONTS/OTHER.AFM", "FontName NotListed\n");
  PutFile("FONTS/OTHER.T1X", "/FontName /NotListed def\n");
  std::vector<std::string> texts = ListPage(true);
  ASSERT_EQ(texts.size(), 6u);
  ASSERT_EQ(Conv().nNumAvailFonts, 6);

  struct Want {
    std::string shortName, faceName;
  };
  // Keyed by file name because the order of the search is not part of the test. The keys are in
  // capitals although the two Latin Modern files were put there in lower case.
  const std::map<std::string, Want> want = {
      {"LMR10.PFB", {"LMRoman10-Regular", "LMRoman10"}},
      {"LMBX10.PFB", {"LMRoman10-Bold", "LMRoman10"}},
      {"CASES.PFB", {"KernolaCases-Regular", "Kernola Cases"}},
      // Without names: the file name, and the short name for the family.
      {"NONAME.PFB", {"NONAME", "NONAME"}},
      {"HEX.PFA", {"HexForm", "HexForm"}},
      {"RAW.T1", {"RawForm", "RawForm"}},
  };
  // With the count fixed at six, six different names here prove that no file was listed twice.
  std::set<std::string> seen;
  for (int i = 0; i < Conv().nNumAvailFonts; ++i) {
    std::string file = Conv().szFontFiles[i];
    auto it = want.find(file);
    ASSERT_NE(it, want.end()) << file;
    EXPECT_EQ(Conv().szShortFaceNames[i], it->second.shortName) << file;
    EXPECT_EQ(Conv().szFaceNames[i], it->second.faceName) << file;
    EXPECT_EQ(texts[i], it->second.shortName) << file;
    seen.insert(file);
  }
  EXPECT_EQ(seen.size(), 6u);
  // The search must leave the current directory as it found it.
  EXPECT_EQ(plat::dosfs::CurrentDirectory(), "C:\\FONTS");
}

// The style from the clear text: a weight naming bold, heavy or black
// (any case) is bold, a slant other than 0 italic; a key without a value,
// a key only in the encrypted part's place (past the clear text) and a key
// that only begins the same say nothing.
TEST_F(AT1ListTest, TheStyleComesFromWeightAndItalicAngle) {
  MakeFontsDir();
  struct Case {
    const char* what;
    std::string clear;
    std::uint16_t style;
  };
  const std::vector<Case> cases = {
      {"neither", "/FontName /T def\n", STYLE_NORMAL},
      {"medium upright", "/Weight (Medium) readonly def\n/ItalicAngle 0 def\n", STYLE_NORMAL},
      {"bold", "/Weight (Bold) readonly def\n", STYLE_BOLD},
      {"heavy, in capitals", "/Weight (HEAVY) def\n", STYLE_BOLD},
      {"black, without a blank", "/Weight(Black)def\n", STYLE_BOLD},
      {"italic", "/ItalicAngle -9.5 def\n", STYLE_ITALIC},
      {"italic first, then bold", "/ItalicAngle -12 def\n/Weight (Semibold) def\n", STYLE_BOLDITALIC},
      {"the first line of a key wins",
       "/ItalicAngle 0 def\n/ItalicAngle -12 def\n/Weight (Book) def\n"
       "/Weight (Bold) def\n",
       STYLE_NORMAL},
      {"keys without values", "/Weight\n/ItalicAngle\n", STYLE_NORMAL},
      {"a longer key is another key", "/WeightVector [1] def\n/ItalicAngleX -5 def\n", STYLE_NORMAL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A segmented file: the keys lie in its clear-text segment, and the
    // same keys after it are not looked at.
    std::string clear = "%!PS-AdobeFont-1.0: T\n" + c.clear;
    // Both keys with values that would give bold italic. If the reader ran past the first segment,
    // the "neither" case would come out as STYLE_BOLDITALIC.
    std::string after = "/Weight (Bold) def\n/ItalicAngle -20 def\n";
    std::string pfb;
    // Writes a PFB segment: the marker 0x80, the type, the length in four bytes with the lowest
    // first, then the data. A length of 300 (0x012C) is written as 2C 01 00 00.
    auto segment = [&pfb](int type, const std::string& bytes) {
      pfb += char(0x80);
      pfb += char(type);
      for (int i = 0; i < 4; ++i) pfb += char(bytes.size() >> (8 * i));
      pfb += bytes;
    };
    segment(1, clear);
    // Type 1 (text) again, so nothing but the length in the first header separates the two sets of
    // keys.
    segment(1, after);
    // The end-of-file segment, which has a marker and a type but no length.
    pfb += "\x80\x03";
    PutFile("FONTS/STYLE.PFB", pfb);
    // Every case rewrites the same file, so the count goes back to zero and the file lands in slot
    // 0 again, the slot selected below.
    Conv().nNumAvailFonts = 0;
    ASSERT_NE(GetAT1Font(1), nullptr);
    Conv().iFontSelected = 0;
    plat::HFILE h = Open("FONTS/STYLE.PFB");
    ASSERT_NE(h, plat::HFILE_ERROR);
    char name[FONTFILE_LEN + 4] = {};
    std::uint16_t style = 0;
    EXPECT_EQ(MakeAT1Name(h, name, &style), 1);
    plat::FileClose(h);
    EXPECT_EQ(style, c.style);
    EXPECT_STREQ(name, "STYLE");
  }
}

TEST_F(AT1ListTest, LongNamesAreCut) {
  MakeFontsDir();
  // Both are shortened again below: the file holds 45 N's and 44 F's, of which 29 and 39 must come
  // back. The text returned for the list is cut like the short name.
  std::string longName(50, 'N'), longFamily(60, 'F');
  PutFile("FONTS/LONG.PFB", "/FontName /" + longName.substr(0, 45) + " def\n/FamilyName (" +
                                longFamily.substr(0, 44) + ") def\n");
  std::vector<std::string> texts = ListPage(true);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(std::string(Conv().szShortFaceNames[0]), std::string(29, 'N'));
  EXPECT_EQ(std::string(Conv().szFaceNames[0]), std::string(39, 'F'));
  EXPECT_EQ(texts[0], std::string(29, 'N'));
}

TEST_F(AT1ListTest, PagesOfThirtyTwoAndTheLookAhead) {
  struct Case {
    int files;
    bool more;
  };
  // One page exactly, and one file more: the smallest counts that tell a full last page from a
  // page with a successor.
  const std::vector<Case> cases = {{32, false}, {33, true}};
  for (std::size_t ci = 0; ci < cases.size(); ++ci) {
    if (ci > 0) {
      // gtest runs these once per test only, so the second round calls them itself to get a drive
      // without the files of the first.
      TearDown();
      SetUp();
    }
    MakeFontsDir();
    for (int i = 0; i < cases[ci].files; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "FONTS/F%02d.PFB", i);
      PutFile(name, "/FontName /F def\n");
    }
    std::vector<std::string> first = ListPage(true);
    EXPECT_EQ(first.size(), 32u);
    // The look-ahead leaves the list and the running search alone.
    std::string lastFile = Conv().szFontFiles[31];
    // On a full page a 1 does not restart the search; it only tells whether another file follows.
    // Asking twice must give the same answer, so the look-ahead may not use up the file it finds.
    EXPECT_EQ(GetAT1Font(1) != nullptr, cases[ci].more) << cases[ci].files;
    EXPECT_EQ(GetAT1Font(1) != nullptr, cases[ci].more) << "a second look-ahead";
    EXPECT_EQ(Conv().nNumAvailFonts, 32);
    EXPECT_EQ(Conv().szFontFiles[31], lastFile);
    if (cases[ci].more) {
      Conv().nNumAvailFonts = 0;  // the driver's next page
      // Goes on with a 0, so the page holds just the 33rd file, although both look-aheads have
      // already met it. A restart would list 32 files again.
      std::vector<std::string> second = ListPage(false);
      EXPECT_EQ(second.size(), 1u);
      EXPECT_EQ(GetAT1Font(0), nullptr);
    }
  }
}

struct StyleCase {
  const char* what;
  std::string text;
  std::uint16_t style;
};

TEST_F(AT1ListTest, NameAndStyle) {
  const std::vector<StyleCase> cases = {
      {"bold weight", "/Weight (Bold) readonly def\n/ItalicAngle 0 def\n", STYLE_BOLD},
      {"weight with no blank before its text", "/Weight(Bold)readonly def\n", STYLE_BOLD},
      {"italic angle", "/Weight (Normal) readonly def\n/ItalicAngle -12.5 def\n", STYLE_ITALIC},
      {"a fraction of a degree is an angle too", "/ItalicAngle -0.5 def\n", STYLE_ITALIC},
      {"black and slanted", "/Weight (Black) readonly def\n/ItalicAngle -9 def\n", STYLE_BOLDITALIC},
      {"heavy in capitals", "/Weight (HEAVY) def\n", STYLE_BOLD},
      {"semibold contains bold", "/Weight (SemiBold) def\n", STYLE_BOLD},
      {"medium and upright", "/Weight (Medium) def\n/ItalicAngle 0.0 def\n", STYLE_NORMAL},
      {"neither line", "%!PS-AdobeFont-1.0\n", STYLE_NORMAL},
      {"a longer key is another key", "/WeightClass (Bold) def\n/ItalicAngleX -9 def\n", STYLE_NORMAL},
  };
  for (const auto& c : cases) {
    // Plain text without segment headers, so the keys must be found in such a file too.
    PutFile("STYLE.PFB", c.text);
    plat::HFILE h = Open("STYLE.PFB");
    ASSERT_NE(h, plat::HFILE_ERROR);
    // The name comes from the selected slot and not from the open file: STYLE.PFB is read for the
    // style, yet the name must be LMBX10. Slot 3 shows that the index is used.
    Conv().iFontSelected = 3;
    std::strcpy(Conv().szFontFiles[3], "LMBX10.PFB");
    char name[80] = "garbage";
    std::uint16_t style = 0;
    EXPECT_EQ(MakeAT1Name(h, name, &style), 1) << c.what;
    EXPECT_STREQ(name, "LMBX10") << c.what;
    EXPECT_EQ(style, c.style) << c.what;
    plat::FileClose(h);
  }
  // The Latin Modern files themselves.
  const std::vector<std::pair<const char*, std::uint16_t>> real = {{"lmr10", STYLE_NORMAL},
                                                                   {"lmbx10", STYLE_BOLD},
                                                                   {"lmri10", STYLE_ITALIC},
                                                                   {"lmbxi10", STYLE_BOLDITALIC}};
  // Slot 3 is still selected from the loop above, which MakeAT1Name needs to return 1; only the
  // style depends on the file here.
  for (const auto& [font, want] : real) {
    std::string dos;
    ASSERT_TRUE(plat::dosfs::FromHost(LmType1Dir() + "/" + font + ".pfb", &dos));
    plat::HFILE h = Open(dos);
    ASSERT_NE(h, plat::HFILE_ERROR) << font;
    char name[80];
    std::uint16_t style = 0;
    EXPECT_EQ(MakeAT1Name(h, name, &style), 1);
    EXPECT_EQ(style, want) << font;
    plat::FileClose(h);
  }
}

// Without a selection the result is 0 and the name buffer is emptied, not left as it was.
TEST_F(AT1ListTest, NoSelectionGivesNoName) {
  Conv().iFontSelected = -1;
  char name[80] = "x";
  std::uint16_t style = 0;
  EXPECT_EQ(MakeAT1Name(0, name, &style), 0);
  EXPECT_STREQ(name, "");
}

// The whole reader on a Latin Modern font: the widths after the kern step
// are the AFM's, the pairs are in the entries, the source is closed once.
TEST_F(AT1ListTest, ConversionStepsWithTheAfm) {
  MakeFontsDir();
  PutFile("FONTS/LMR10.PFB", ReadHostFile(LmType1Dir() + "/lmr10.pfb"));
  PutFile("FONTS/LMR10.AFM", ReadHostFile(LmAfmDir() + "/lmr10.afm"));
  Conv().iFontSelected = 0;
  std::strcpy(Conv().szFontFiles[0], "LMR10.PFB");
  plat::HFILE h = Open("C:\\FONTS\\LMR10.PFB");
  ASSERT_NE(h, plat::HFILE_ERROR);
  std::vector<Glyph> glyphs = ReadType1(h, nullptr, nullptr);
  ASSERT_GT(glyphs.size(), 200u);
  EXPECT_TRUE(Conv().bSourceClosedByReader);
  EXPECT_FALSE(plat::FileClose(h)) << "the close step closes the font file";
  EXPECT_NE(std::string(Conv().szCopyrightNotice).find("Copyright 2003--2009"), std::string::npos);

  FFOFFSETENTRY* entries = Qgl().FFOffsetArray;
  // The table begins at key 32, so "A" (65) is entry 33. The reader's widths go in first, and the
  // kern step then works on them.
  for (const auto& g : glyphs) entries[g.key - 32].nWidth = g.width;
  KernAT1Font(0, entries, 32);
  EXPECT_FALSE(AT1().hMemNames) << "the Encoding names are freed";
  // "A" is 750 wide in the AFM, "quoteright" (key 39 by name) 277.77777.
  EXPECT_EQ(entries[65 - 32].nWidth, 750);
  // The fraction is dropped, not rounded: 277.77777 would round to 278.
  EXPECT_EQ(entries[39 - 32].nWidth, 277);
  ASSERT_TRUE(entries[65 - 32].hKern);
  bool av = false;
  for (std::size_t i = 0; i < entries[65 - 32].hKern.size() / 4; ++i)
    av |= GetKernPair(entries[65 - 32].hKern, i).wRightKey == 86;
  EXPECT_TRUE(av) << "the A V pair";
  EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscender), 694);
  // This AFM lists its descender before its ascender: the sum is made once
  // both are read.
  EXPECT_EQ(Qgl().fHead.i16(QGLHEADER::kAscDesc), 694 - 194);
  // One byte holds the value, so -146 is kept modulo 256, as 110.
  EXPECT_EQ(Qgl().fHead.bytes[QGLHEADER::kUnderline], std::uint8_t(-146));
  // The table is shared through Qgl(), so the widths and kern pairs are taken out again at the
  // end.
  for (auto& e : Qgl().FFOffsetArray) e = FFOFFSETENTRY();
}

// The file name and key record what the hook was asked for; the directory is set by the test and
// decides where the hook looks.
struct HookCall {
  std::string file, key;
  std::string dir;
};
HookCall g_hook;

// Plays the user who points to a directory. If the file is not there, the failed open is returned
// as it is, which stands for giving up.
plat::HFILE TestOpenConfirm(plat::OFSTRUCT* of, const char* fileName, const char* configKey) {
  g_hook.file = fileName;
  g_hook.key = configKey;
  std::string path = g_hook.dir + "\\" + fileName;
  return plat::OpenFile(path.c_str(), of, plat::OF_READ);
}

TEST_F(AT1ListTest, KernStepFindsTheAfmThroughTheHook) {
  ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\AFM"));
  PutFile("AFM/CASES.AFM", "StartKernPairs 1\nKPX A V -80\n");
  Conv().iFontSelected = 0;
  // Only the name matters, as no font is opened here: the kern step swaps the ending and looks for
  // CASES.AFM.
  std::strcpy(Conv().szFontFiles[0], "CASES.PFB");
  // No reader has run in this test, so the last key is set by hand; "A" (65) and "V" (86) lie
  // below it.
  Keys().nLastChar = 255;
  FFOFFSETENTRY* entries = Qgl().FFOffsetArray;

  // Without the hook the file is looked for in the current directory only.
  KernAT1Font(0, entries, 32);
  EXPECT_FALSE(entries[65 - 32].hKern);

  g_hook = {};
  g_hook.dir = "C:\\AFM";
  SetAT1OpenConfirm(TestOpenConfirm);
  KernAT1Font(0, entries, 32);
  EXPECT_EQ(g_hook.file, "CASES.AFM");
  EXPECT_EQ(g_hook.key, "AT1AfmFiles");
  ASSERT_TRUE(entries[65 - 32].hKern);
  EXPECT_EQ(GetKernPair(entries[65 - 32].hKern, 0).nAmount, -80);

  // The user gives up: nothing happens.
  g_hook.dir = "C:\\NOWHERE";
  // Without this the pair from the run before would still be there, and the check below could not
  // show that nothing was added.
  entries[65 - 32].hKern.Free();
  KernAT1Font(0, entries, 32);
  EXPECT_FALSE(entries[65 - 32].hKern);
  // The hook stays set between calls, so it is removed before another test runs the kern step.
  SetAT1OpenConfirm(nullptr);
  for (auto& e : Qgl().FFOffsetArray) e = FFOFFSETENTRY();
}

}  // namespace
