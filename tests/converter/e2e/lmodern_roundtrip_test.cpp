// Debian's Latin Modern Type 1 fonts through the kernola program and back.
// Every glyph of the QGL file the program writes, decoded with the QGL
// reader, is rasterized beside FreeType's outline of the original font; the
// widths and kern pairs of the file are checked against the font's AFM file,
// read here line by line and not with the converter's own AFM reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/e2e/type1_check.h"

namespace {

using namespace type1_e2e;

// The name is used as it stands for both paths, so it must be spelled as the files are on disk, as
// in lmr10; only the name of the converted file is put in capitals.
FontFiles LmFiles(const std::string& font) {
  return {font, kPfbDir / (font + ".pfb"), kAfmDir / (font + ".afm")};
}

// Converts the fonts into outDir, one kernola process per font and a few
// side by side, each with an environment root of its own under work. The
// result has one entry per font: empty, or what went wrong.
std::vector<std::string> ConvertAll(const std::vector<std::string>& fonts, const fs::path& work,
                                    const fs::path& outDir) {
  fs::create_directories(outDir);
  // Sized before the work starts, so each call fills the slot of its own font and the vector never
  // grows under the others.
  std::vector<std::string> faults(fonts.size());
  // t tells apart the calls that run at the same time and names the root and the error file; i
  // picks the font and its slot in the result.
  ForEachSideBySide(fonts.size(), [&](unsigned t, std::size_t i) {
    const fs::path root = work / ("w" + std::to_string(t));
    Outcome r = RunKernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", outDir.string(),
                            "--afm-dir", kAfmDir.string(), (kPfbDir / (fonts[i] + ".pfb")).string()},
                           work / ("err" + std::to_string(t)));
    // An exit status of 0 is not enough: the output must exist too, under the font's name in
    // capitals, so lmr10 must give LMR10.QGL. When just the file is absent, the message shows
    // status 0.
    if (r.status != 0 || !fs::exists(outDir / (Upper(fonts[i]) + ".QGL")))
      faults[i] = fonts[i] + ": kernola exit status " + std::to_string(r.status) + " " + r.err;
  });
  return faults;
}

// ---- the tests --------------------------------------------------------------

class LmodernRoundTrip : public TemporaryFolderTest {};

// Conversion comes first for the whole package, then the comparison. Results and faults of all
// fonts gather in one FontCheck and are judged at the end, so one run reports on every font
// instead of stopping at the first bad one.
TEST_F(LmodernRoundTrip, EveryGlyphWidthAndKernPairMatchesTheOriginal) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> fonts = LmodernFontsWithAfm();
  ASSERT_GE(fonts.size(), 20u) << "the lmodern package is not installed";
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());

  const fs::path outDir = tmp / "out";
  const std::vector<std::string> convertFaults = ConvertAll(fonts, tmp, outDir);
  for (const std::string& f : convertFaults) EXPECT_TRUE(f.empty()) << f;
  // Comes after the conversion and before CheckFont, which is given the converted files by their
  // D: paths.
  ASSERT_TRUE(ViewAsDriveD(tmp, outDir));

  FontCheck check;
  int fontsChecked = 0;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    // A font that failed to convert has been reported above. Skipping it keeps it out of
    // fontsChecked, on which the lower bound for the glyph count rests.
    if (!convertFaults[i].empty()) continue;
    CheckFont(ras, LmFiles(fonts[i]), "D:\\" + Upper(fonts[i]) + ".QGL", &check);
    ++fontsChecked;
  }

  std::vector<GlyphResult>& r = check.results;
  // r refers to check.results itself, and the code below relies on the order made here: r[0] is
  // printed as the worst glyph, and the first bad entries are listed as the failures.
  const std::size_t bad = WorstFirst(r);
  int worstPixel = 0;
  std::string ruleDependent;
  int nRuleDependent = 0;
  for (const GlyphResult& g : r) {
    if (!g.ruleDependent) worstPixel = std::max(worstPixel, g.nonZero.worstPixel);
    // The comma keeps both the appended name and the count under the one if. These glyphs are
    // named in the printed line instead of entering worstPixel.
    if (g.ruleDependent) ruleDependent += " " + g.font + "/" + g.glyph, ++nRuleDependent;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf(
      "[ lmodern ] all %d fonts of the package converted and %d checked: %d glyphs compared at %d px/em"
      " (%zu not close), %d widths, %d kern pairs, %zu other faults; worst mean distance %.3f px"
      " (%s %s), worst pixel %d of 255; %d originals look different under the two fill rules:%s; %.1f s\n",
      int(fonts.size()), fontsChecked, check.glyphs, kPixelsPerEm, bad, check.widths, check.kernPairs,
      check.faults.size(), r.empty() ? 0.0 : r[0].Distance(), r.empty() ? "-" : r[0].font.c_str(),
      r.empty() ? "-" : r[0].glyph.c_str(), worstPixel, nRuleDependent, ruleDependent.c_str(), secs);
  // Guards against a run that passes because little was compared: 70 checked fonts need more than
  // 7000 glyphs. The comparison is strict, so it also fails when no font was checked, as 0 is not
  // greater than 0.
  EXPECT_GT(check.glyphs, 100 * fontsChecked);
  // The lambda stands on the message side of the expectation, so the list is built only on
  // failure. It stops at 25 glyphs, though the count in its first line is the full one.
  EXPECT_EQ(bad, 0u) << [&] {
    std::ostringstream o;
    o << bad << " glyphs lie further from the original than " << kMaxDistance
      << " px on average or differ by more than " << kMaxPixelDifference << " in one pixel; the worst:";
    for (std::size_t i = 0; i < std::min<std::size_t>(bad, 25); ++i)
      o << "\n  " << r[i].font << " " << r[i].glyph << " (key " << r[i].key
        << "): as stored, even-odd: " << r[i].evenOdd << "; oriented, non-zero: " << r[i].nonZero
        << (r[i].ruleDependent ? " (not counted: the original depends on the rule)" : "");
    return o.str();
  }();
  EXPECT_TRUE(check.faults.empty()) << [&] {
    std::ostringstream o;
    o << check.faults.size() << " faults; the first:";
    for (std::size_t i = 0; i < std::min<std::size_t>(check.faults.size(), 40); ++i)
      o << "\n  " << check.faults[i];
    return o.str();
  }();
}

// The checks themselves, on copies of a converted font damaged the way a
// faulty converter could damage it: each must be caught, and caught where
// the damage is.
TEST_F(LmodernRoundTrip, DamagedCopiesOfAConvertedFontAreCaught) {
  const fs::path outDir = tmp / "out";
  const std::vector<std::string> converted = ConvertAll({"lmr10"}, tmp, outDir);
  ASSERT_TRUE(converted[0].empty()) << converted[0];
  std::ifstream in(outDir / "LMR10.QGL", std::ios::binary);
  // The extra parentheses round the first iterator keep this from being read as the declaration of
  // a function.
  const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  // entry() indexes the table without a check of its own, so a file too short to hold the header
  // and the table must stop the test here.
  ASSERT_GT(good.size(), std::size_t(QGL_HEADER_SIZE + QGL_ARRAY_SIZE));
  using Bytes = std::vector<std::uint8_t>;
  // The table starts at key 32, so 'A' (65) is entry 33. In an entry, the cases below use bytes
  // 0-1 as the outline's offset, 2-3 as the width and 4-5 as the offset of the kern list, all low
  // byte first. The pointer goes into f and holds only while f keeps its size.
  auto entry = [](Bytes& f, int key) { return &f[QGL_HEADER_SIZE + std::size_t(key - 32) * QGL_ENTRY_SIZE]; };

  // An empty expectation is a check as well: with no glyphsCaught no glyph may be found off, and
  // with an empty faultCaught there may be no fault at all. Outline damage must therefore leave
  // the metrics clear of faults, and metric damage the outlines.
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> glyphsCaught;  // glyphs that must be found not close
    std::string faultCaught;                // text that must be among the faults
  };
  const Case cases[] = {
      {"the undamaged file", [](Bytes&) {}, {}, ""},
      {"the outlines of b and d swapped",
       [&](Bytes& f) {
         // Only the two offset bytes change places. Widths and kern lists stay with their keys, so
         // just the outlines are wrong.
         std::uint8_t *b = entry(f, 'b'), *d = entry(f, 'd');
         std::swap(b[0], d[0]);
         std::swap(b[1], d[1]);
       },
       {"b", "d"},
       ""},
      {"one delta of O changed by 32 units",
       [&](Bytes& f) {
         std::uint16_t off = GetLE16(entry(f, 'O'));
         // Flipping this one bit moves the byte by exactly 32, up or down, so the damage can
         // neither vanish nor carry into the next byte.
         f[off + TRI_SIZE + 2] ^= 0x20;
       },
       {"O"},
       ""},
      {"the em size taken for 512",
       [](Bytes& f) { PutLE16(&f[QGLHEADER::kEmSize], 512); },
       {"A", "period", "z"},
       ""},
      {"the width of A one unit wider",
       [&](Bytes& f) {
         std::uint8_t* e = entry(f, 'A');
         // The stored width goes from 750 to 751 while the AFM file stays as it is, which gives
         // the two numbers in the expected text.
         PutLE16(e + 2, std::uint16_t(GetLE16(e + 2) + 1));
       },
       {},
       "key 65 (A): width 751, AFM 750"},
      {"the first kern pair of A one unit tighter",
       [&](Bytes& f) {
         std::uint16_t off = GetLE16(entry(f, 'A') + 4);
         ASSERT_NE(off, 0);
         // The amount of the first pair lies two bytes into the list. The subtraction also works
         // for negative amounts in 16 bits: -28 is stored as 65508 and becomes 65507, which is
         // -29.
         PutLE16(&f[off + 2], std::uint16_t(GetLE16(&f[off + 2]) - 1));
       },
       {},
       "key 65 (A): "},
      {"the kern list of A cut after its first pair",
       [&](Bytes& f) {
         std::uint16_t off = GetLE16(entry(f, 'A') + 4);
         ASSERT_NE(off, 0);
         // A pair takes four bytes, so the second would start at off + 4; a zero word there ends
         // the list and leaves one pair.
         PutLE16(&f[off + 4], 0);
       },
       {},
       "key 65 (A): 1 kern pairs"},
  };
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case damages a fresh copy, so the faults of one case do not add to those of the next.
    Bytes f = good;
    c.damage(f);
    const std::string name = "DAMAGE" + std::to_string(n++) + ".QGL";
    {
      // The inner block closes the stream, so the bytes are on disk before the file is read back.
      std::ofstream out(outDir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    }
    ASSERT_TRUE(ViewAsDriveD(tmp, outDir));
    FontCheck check;
    CheckFont(ras, LmFiles("lmr10"), "D:\\" + name, &check);
    std::vector<std::string> notClose;
    for (const GlyphResult& g : check.results)
      if (!g.Faithful()) notClose.push_back(g.glyph);
    // The listed glyphs must be among those found off, but others may be too: a wrong em size, for
    // one, touches more than the three named.
    for (const std::string& g : c.glyphsCaught)
      EXPECT_NE(std::find(notClose.begin(), notClose.end(), g), notClose.end()) << g << " passed for close";
    if (c.glyphsCaught.empty()) {
      EXPECT_TRUE(notClose.empty()) << notClose.size() << " glyphs, first " << notClose[0];
    }
    if (c.faultCaught.empty()) {
      EXPECT_TRUE(check.faults.empty()) << check.faults[0];
    } else {
      bool found = false;
      for (const std::string& fault : check.faults)
        found = found || fault.find(c.faultCaught) != std::string::npos;
      EXPECT_TRUE(found) << c.faultCaught
                         << "; faults: " << (check.faults.empty() ? "none" : check.faults[0]);
    }
  }
}

// The metric itself, on outlines of a real font: faults a conversion could
// make must lie far above the limit, a copy and rounding to whole units
// below it.
TEST(RasterMismatch, SeparatesFaithfulCopiesFromFaultyOnes) {
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  // Declared after ras, whose library the face is opened in, so it is destroyed before ras.
  FreeTypeFont ft;
  ASSERT_EQ(FT_New_Face(ras.lib(), (kPfbDir / "lmr10.pfb").c_str(), 0, &ft.face), 0);
  const double em = ft.face->units_per_EM;

  // Takes the shape by value and changes that copy, so the original stays intact for the
  // comparison.
  auto map = [](Shape s, auto f) {
    for (Contour& c : s)
      for (Point& p : c) f(p);
    return s;
  };
  // Mirroring about this middle, x to 2c - x, keeps the glyph in its place: with a box from 100 to
  // 600, c is 350 and 100 goes to 600. The difference then comes from the shape and not from a
  // shift.
  auto centreX = [](const Shape& s) {
    Box b;
    b.Add(s, 1.0);
    return (b.x0 + b.x1) / 2;
  };
  // emOfCopy applies to the changed shape alone; the original is drawn in the font's own em. An
  // unchanged outline in 512 units per em thus comes out about 1.95 times too large.
  struct Case {
    const char* glyph;
    const char* what;
    std::function<Shape(const Shape&)> change;
    double emOfCopy;
    bool faithful;
  };
  const Case cases[] = {
      {"R", "an exact copy", [](const Shape& s) { return s; }, em, true},
      {"R", "coordinates rounded to even units",
       [&](const Shape& s) {
         // No coordinate moves by more than one unit: 351 becomes 352, and 350 stays.
         return map(s, [](Point& p) {
           p.x = 2 * std::round(p.x / 2);
           p.y = 2 * std::round(p.y / 2);
         });
       },
       em, true},
      {"R", "the same outline in 999 units per em", [](const Shape& s) { return s; }, em - 1, true},
      {"R", "mirrored left to right",
       [&](const Shape& s) {
         double c = centreX(s);
         return map(s, [c](Point& p) { p.x = 2 * c - p.x; });
       },
       em, false},
      {"F", "mirrored left to right",
       [&](const Shape& s) {
         double c = centreX(s);
         return map(s, [c](Point& p) { p.x = 2 * c - p.x; });
       },
       em, false},
      {"b", "turned upside down",
       [&](const Shape& s) {
         Box b;
         b.Add(s, 1.0);
         double c = (b.y0 + b.y1) / 2;
         return map(s, [c](Point& p) { p.y = 2 * c - p.y; });
       },
       em, false},
      {"H", "moved right by 20 units (two pixels)",
       [&](const Shape& s) { return map(s, [](Point& p) { p.x += 20; }); }, em, false},
      {"o", "without its inner contour", [](const Shape& s) { return Shape(s.begin(), s.begin() + 1); }, em,
       false},
      {"o", "its inner contour turned the outer one's way",
       [](const Shape& s) {
         Shape r = s;
         std::reverse(r[1].begin(), r[1].end());
         // A reversed cubic contour must still start on the curve.
         std::rotate(r[1].begin(), r[1].end() - 1, r[1].end());
         return r;
       },
       em, false},
      {"O", "with its control points taken for line points",
       [&](const Shape& s) { return map(s, [](Point& p) { p.control = false; }); }, em, false},
      {"period", "drawn in 512 units per em instead of 1000", [](const Shape& s) { return s; }, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.glyph) + ": " + c.what);
    Shape original = ft.Glyph(c.glyph);
    // A glyph without points would make the comparison meaningless, since two empty shapes count
    // as close, as the last check shows.
    ASSERT_TRUE(HasPoints(original));
    // The word "inner" in the description marks the cases that pick contours by index. A new case
    // of that sort needs the word too, or its shape is not checked for two contours first.
    if (std::string(c.what).find("inner") != std::string::npos) {
      ASSERT_EQ(original.size(), 2u);
    }
    Difference d = ras.Compare(c.change(original), c.emOfCopy, FT_OUTLINE_NONE, original, em, FT_OUTLINE_NONE,
                               kPixelsPerEm);
    EXPECT_EQ(Close(d), c.faithful) << d;
  }
  // A glyph lost altogether must give the full share of 1.0, while blank against blank must pass,
  // as for a space.
  Difference none =
      ras.Compare(Shape{}, em, FT_OUTLINE_NONE, ft.Glyph("R"), em, FT_OUTLINE_NONE, kPixelsPerEm);
  EXPECT_FALSE(Close(none)) << none;
  EXPECT_EQ(none.share, 1.0);
  Difference nothing = ras.Compare(Shape{}, em, FT_OUTLINE_NONE, Shape{}, em, FT_OUTLINE_NONE, kPixelsPerEm);
  EXPECT_TRUE(Close(nothing)) << nothing;
}

}  // namespace
