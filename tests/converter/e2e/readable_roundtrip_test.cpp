// Readable PostScript fonts through the kernola program and back. No public
// files of these flavours exist: the test writer (readable_writer.h) writes
// the Latin Modern fonts of Debian's lmodern, outlines read through
// FreeType, into .PFA files of all four flavours beside their own AFM files,
// with references to other glyphs (accented letters as base and accent),
// scaled copies and an extra key. Every glyph the program stores is decoded
// with the QGL reader and rasterized beside what the writer drew; widths and
// kern pairs are held against the AFM.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/readable_writer.h"
#include "tests/converter/e2e/type1_check.h"
#include "tests/support/raster_compare.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace rastertest;
// The Type 1 round trip's measures, AFM expectations and program runner.
using testsupport::Outcome;
using type1_e2e::CloseOnAverage;
using type1_e2e::KeysOfNames;
using type1_e2e::kMaxDistance;
using type1_e2e::kPixelsPerEm;
using type1_e2e::ReadAfmFile;
using type1_e2e::RunKernola;
using type1_e2e::Upper;

using type1_e2e::kAfmDir;
using type1_e2e::kPfbDir;
// The readable reader reads AFM numbers in 512 units per em, the em of its
// outlines.
constexpr int kUnits = 512;
// Points rounded to 512 units per em lie up to 0.09 px off at 96 px/em,
// twice what the 1000 units of the Type 1 round trip allow: where a thin
// spur or the tip of a serif crosses a pixel, its coverage changes by up to
// 0.6 (155 of 255 measured). The mean distance keeps its limit; a glyph
// missing a contour or drawn elsewhere lies far above both.
constexpr int kMaxPixelDifference512 = 192;
bool Close512(const Difference& d) {
  return d.distance <= kMaxDistance && d.worstPixel <= kMaxPixelDifference512;
}

std::vector<std::string> LmodernFonts() {
  const std::vector<std::string> fonts = type1_e2e::LmodernFontsWithAfm();
#ifdef KERNOLA_SAMPLED
  // The checked build runs a sample: one font of each kind.
  const std::vector<std::string> sample = {"lmr10", "lmbx12", "lmri10", "lmtt10", "lmss10", "lmcsc10"};
  std::vector<std::string> kept;
  for (const std::string& f : fonts)
    if (std::find(sample.begin(), sample.end(), f) != sample.end()) kept.push_back(f);
  return kept;
#else
  return fonts;
#endif
}

Shape ShapeOf(const std::vector<readable::Contour>& cs) {
  Shape s;
  for (const readable::Contour& c : cs) {
    Contour k;
    for (const readable::Pt& p : c) k.push_back({double(p.x), double(p.y), p.control});
    if (k.size() >= 2) s.push_back(k);
  }
  return s;
}

int StdKey(const std::string& name) {
  for (int k = FIRST_NAMED_KEY; k < 256; ++k)
    if (name == KeyName(std::uint16_t(k))) return k;
  return 0;
}

// One font written in one flavour: what its glyphs must look like by key.
struct Written {
  std::string font;
  std::map<int, Shape> expected;
  std::map<int, std::string> names;
};

Written WriteFont(FT_Library lib, const std::string& font, int flavour, const fs::path& dir) {
  Written w;
  w.font = font;
  FT_Face face = nullptr;
  if (FT_New_Face(lib, (kPfbDir / (font + ".pfb")).c_str(), 0, &face) != 0) return w;
  readable::Options o;
  o.flavour = flavour;
  readable::Expected byName;
  readable::Font f = readable::FontFromType1(face, (kAfmDir / (font + ".afm")).string(), o, &byName);
  FT_Done_Face(face);
  for (const auto& [name, contours] : byName) {
    int key = StdKey(name);
    if (!key && name == f.extraGlyph) key = 256;
    if (!key) continue;
    w.expected[key] = ShapeOf(contours);
    w.names[key] = name;
  }
  std::ofstream(dir / (font + ".pfa"), std::ios::binary) << readable::WritePfa(f);
  fs::copy_file(kAfmDir / (font + ".afm"), dir / (font + ".afm"), fs::copy_options::overwrite_existing);
  return w;
}

// Runs one kernola process per item, a few side by side, in environment
// roots named after rootName; the outcomes. The roots remember where the
// last .PFA was found and look there first: a run over other files of the
// same names needs roots of its own.
std::vector<Outcome> RunAll(const std::vector<std::vector<std::string>>& argvs, const fs::path& work,
                            const std::string& rootName) {
  std::vector<Outcome> out(argvs.size());
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t)
    pool.emplace_back([&, t] {
      const fs::path root = work / (rootName + std::to_string(t));
      for (std::size_t i; (i = next++) < argvs.size();) {
        std::vector<std::string> a = {"--root", root.string()};
        a.insert(a.end(), argvs[i].begin(), argvs[i].end());
        out[i] = RunKernola(a, work / ("err" + std::to_string(t)));
      }
    });
  for (std::thread& t : pool) t.join();
  return out;
}

// The QGL reader sees outDir as drive D:, through a view of its own (a
// view keeps its drive map).
bool ViewQglDir(const fs::path& work, const fs::path& outDir) {
  plat::ResetFiles();
  plat::dosfs::Reset();
  QglReader().Reset();
  return plat::dosfs::SetRoot((work / ("view" + outDir.filename().string())).string()) &&
         plat::dosfs::MapDrive('D', outDir.string());
}

struct Check {
  int glyphs = 0, widths = 0, kernPairs = 0;
  long points = 0;  // outline points stored, over all glyphs
  double worst = 0;
  std::string worstGlyph;
  std::vector<std::string> faults;
};

// Block `block` of the QGL file against the font as written.
void CheckBlock(Rasterizer& ras, const Written& w, const std::string& dosQgl, int block, Check* out) {
  auto fault = [&](const std::string& what) { out->faults.push_back(w.font + ": " + what); };
  QglReader().Reset();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(dosQgl.c_str(), &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return fault("the QGL file cannot be opened");
  RedoFileParams(block, 0, h);
  if (!ReadSelectedHeader(h) || !LoadQglCharEntries(h)) {
    plat::FileClose(h);
    return fault("the QGL block cannot be read");
  }
  const QGLHEADER& head = QglReader().QglHeader;
  if (head.u16(QGLHEADER::kEmSize) != kUnits)
    fault("em size " + std::to_string(head.u16(QGLHEADER::kEmSize)));
  const int last = head.u16(QGLHEADER::kLastChar);
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  for (int key = 32; key <= std::max(last, 271); ++key) {
    Shape ours, oriented;
    if (key <= last && SeekToCharDefn(std::uint32_t(key), h)) {
      ReadCharDefn(h, def);
      if (QglReader().bIncludeRefused) fault("key " + std::to_string(key) + ": an include was refused");
      ours = ShapeOfCharDef(def);
      out->points += CharDefCount(def) > 0 ? CharDefCount(def) - 1 : 0;
      CheckCharDefinition(def);
      oriented = ShapeOfCharDef(def);
    }
    const auto it = w.expected.find(key);
    if (it == w.expected.end()) {
      if (HasPoints(ours)) fault("key " + std::to_string(key) + " has an outline the font did not give it");
      continue;
    }
    const Shape& original = it->second;
    if (!HasPoints(original) && !HasPoints(ours)) continue;
    ++out->glyphs;
    Frame f(ras, kPixelsPerEm, {{&ours, double(kUnits)}, {&original, 1000.0}});
    Frame::Raster a, b, c, d;
    Difference evenOdd = Difference::Total(), nonZero = Difference::Total();
    bool ruleDependent = false;
    if (f.Draw(original, 1000.0, FT_OUTLINE_EVEN_ODD_FILL, &b) &&
        f.Draw(original, 1000.0, FT_OUTLINE_NONE, &d)) {
      ruleDependent = !CloseOnAverage(f.Diff(b, d, original, 1000.0));
      if (f.Draw(ours, kUnits, FT_OUTLINE_EVEN_ODD_FILL, &a)) evenOdd = f.Diff(a, b, original, 1000.0);
      if (f.Draw(oriented, kUnits, FT_OUTLINE_NONE, &c)) nonZero = f.Diff(c, d, original, 1000.0);
    }
    const bool faithful = CloseOnAverage(evenOdd) && (ruleDependent || Close512(nonZero));
    const double dist = std::max(evenOdd.distance, ruleDependent ? 0.0 : nonZero.distance);
    if (dist > out->worst) out->worst = dist, out->worstGlyph = w.font + "/" + w.names.at(key);
    if (!faithful) {
      std::ostringstream m;
      m << "key " << key << " (" << w.names.at(key) << "): as stored " << evenOdd << "; oriented " << nonZero;
      fault(m.str());
    }
  }
  // Widths and kern pairs by the standard names.
  std::vector<std::string> names(256);
  for (int k = 32; k < 256; ++k) names[k] = KeyName(std::uint16_t(k));
  type1_e2e::AfmExpectations afm = ReadAfmFile(kAfmDir / (w.font + ".afm"), KeysOfNames(names), kUnits);
  for (const auto& [key, width] : afm.widths) {
    ++out->widths;
    QGLCHARENTRY e;
    if (!GetQglCharEntry(key, &e) || e.nWidth != width)
      fault("key " + std::to_string(key) + ": width " +
            (GetQglCharEntry(key, &e) ? std::to_string(e.nWidth) : "none") + ", AFM " +
            std::to_string(width));
  }
  auto list = std::make_unique<QglKernList>();
  for (int key = 32; key <= last; ++key) {
    ReadQglKernList(h, std::uint32_t(key), list.get());
    std::vector<std::pair<std::uint16_t, std::int16_t>> got;
    for (int i = 0; i < list->count; ++i) got.push_back({list->pairs[i].wRightKey, list->pairs[i].nAmount});
    const auto k = afm.kerns.find(std::uint16_t(key));
    const std::vector<std::pair<std::uint16_t, std::int16_t>> want =
        k == afm.kerns.end() ? std::vector<std::pair<std::uint16_t, std::int16_t>>{} : k->second;
    out->kernPairs += int(want.size());
    if (got != want)
      fault("key " + std::to_string(key) + ": " + std::to_string(got.size()) + " kern pairs, AFM " +
            std::to_string(want.size()));
  }
  plat::FileClose(h);
}

std::string Report(const Check& c) {
  std::ostringstream o;
  o << c.faults.size() << " faults";
  for (std::size_t i = 0; i < std::min<std::size_t>(c.faults.size(), 30); ++i) o << "\n  " << c.faults[i];
  return o.str();
}

class ReadableRoundTrip : public e2etest::TemporaryFolderTest {
 protected:
  ReadableRoundTrip() : TemporaryFolderTest("kr") {}
  void SetUp() override {
    TemporaryFolderTest::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  }
  void TearDown() override {
    FT_Done_FreeType(lib);
    TemporaryFolderTest::TearDown();
  }
  FT_Library lib = nullptr;
};

TEST_F(ReadableRoundTrip, EveryFlavourOfEveryLatinModernFont) {
  const std::vector<std::string> fonts = LmodernFonts();
  ASSERT_GE(fonts.size(), 6u) << "the lmodern package is not installed";
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  for (int flavour = 0; flavour < 4; ++flavour) {
    SCOPED_TRACE("flavour " + std::to_string(flavour));
    const fs::path src = tmp / ("f" + std::to_string(flavour)), out = tmp / ("o" + std::to_string(flavour));
    fs::create_directories(src);
    fs::create_directories(out);
    std::vector<Written> written;
    std::vector<std::vector<std::string>> runs;
    for (const std::string& font : fonts) {
      written.push_back(WriteFont(lib, font, flavour, src));
      runs.push_back({"convert", "-t", "readable-ps", "-q", "-o", out.string(), "--file",
                      Upper(font) + ".QGL", (src / (font + ".afm")).string()});
    }
    const std::vector<Outcome> results = RunAll(runs, tmp, "root" + std::to_string(flavour) + "-");
    ASSERT_TRUE(ViewQglDir(tmp, out));
    Check check;
    for (std::size_t i = 0; i < fonts.size(); ++i) {
      if (results[i].status != 0) {
        check.faults.push_back(fonts[i] + ": exit status " + std::to_string(results[i].status) + " " +
                               results[i].err);
        continue;
      }
      CheckBlock(ras, written[i], "D:\\" + Upper(fonts[i]) + ".QGL", 0, &check);
    }
    std::printf(
        "[ readable ] flavour %d: %zu fonts, %d glyphs compared, %d widths, %d kern pairs, %ld points;"
        " worst mean distance %.3f px (%s)\n",
        flavour, fonts.size(), check.glyphs, check.widths, check.kernPairs, check.points, check.worst,
        check.worstGlyph.c_str());
    EXPECT_GT(check.glyphs, 100 * int(fonts.size()));
    EXPECT_TRUE(check.faults.empty()) << Report(check);
  }
}

TEST_F(ReadableRoundTrip, CompressFontsChangesThePointsAndNotTheLook) {
  const std::vector<std::string> fonts = {"lmr10", "lmri10", "lmss12"};
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  for (int flavour : {0, 2}) {
    SCOPED_TRACE("flavour " + std::to_string(flavour));
    const fs::path src = tmp / ("c" + std::to_string(flavour));
    fs::create_directories(src);
    std::vector<Written> written;
    std::vector<std::vector<std::string>> runs;
    for (const char* compress : {"--no-compress", "--compress"}) {
      const fs::path out = tmp / (std::string(compress) + std::to_string(flavour));
      fs::create_directories(out);
      for (const std::string& font : fonts) {
        if (written.size() < fonts.size()) written.push_back(WriteFont(lib, font, flavour, src));
        runs.push_back({"convert", "-t", "readable-ps", "-q", compress, "-o", out.string(), "--file",
                        Upper(font) + ".QGL", (src / (font + ".afm")).string()});
      }
    }
    const std::vector<Outcome> results = RunAll(runs, tmp, "croot" + std::to_string(flavour) + "-");
    for (const Outcome& r : results) ASSERT_EQ(r.status, 0) << r.err;
    Check plain, reduced;
    ASSERT_TRUE(ViewQglDir(tmp, tmp / ("--no-compress" + std::to_string(flavour))));
    for (std::size_t i = 0; i < fonts.size(); ++i)
      CheckBlock(ras, written[i], "D:\\" + Upper(fonts[i]) + ".QGL", 0, &plain);
    ASSERT_TRUE(ViewQglDir(tmp, tmp / ("--compress" + std::to_string(flavour))));
    for (std::size_t i = 0; i < fonts.size(); ++i)
      CheckBlock(ras, written[i], "D:\\" + Upper(fonts[i]) + ".QGL", 0, &reduced);
    std::printf(
        "[ readable ] flavour %d: %ld points stored, %ld with Compress Fonts; worst mean distance %.3f px,"
        " %.3f px with it (%s)\n",
        flavour, plain.points, reduced.points, plain.worst, reduced.worst, reduced.worstGlyph.c_str());
    EXPECT_TRUE(plain.faults.empty()) << Report(plain);
    EXPECT_TRUE(reduced.faults.empty()) << Report(reduced);
    EXPECT_LT(reduced.points, plain.points * 95 / 100);
  }
}

// "Convert All!" over a directory: the styles of one family go into one QGL
// file as blocks of their own; a damaged font fails alone and leaves the
// fonts already in the file as they were.
TEST_F(ReadableRoundTrip, ConvertAllPutsTheStylesOfAFamilyInOneFile) {
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  const fs::path src = tmp / "all", out = tmp / "allout";
  fs::create_directories(src);
  fs::create_directories(out);
  // FamilyName LMRoman10 for all three: the file L0.QGL; LMSans10 its own.
  std::map<std::string, Written> written;
  for (const char* font : {"lmr10", "lmbx10", "lmri10", "lmss10"})
    written[font] = WriteFont(lib, font, 1, src);
  // A damaged font sorted between them: its header never ends.
  std::string bad = "%!PS-AdobeFont-1.0: Bad\n%%Creator: Bitstream\n";
  for (int i = 0; i < 250; ++i) bad += "% padding\n";
  std::ofstream(src / "lmrbad.pfa") << bad;
  fs::copy_file(kAfmDir / "lmr10.afm", src / "lmrbad.afm");

  // The list shows each AFM file with its FamilyName and FontName.
  {
    std::vector<std::string> argv = {std::string(KERNOLA_BIN_DIR) + "/kernola",
                                     "--root",
                                     (tmp / "list").string(),
                                     "list",
                                     "-t",
                                     "readable-ps",
                                     src.string()};
    Outcome l = testsupport::RunProgram(argv, tmp / "list.out", tmp / "list.err");
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_NE(l.out.find("LMR10.AFM\tLMRoman10\tLMRoman10-Regular\n"), std::string::npos) << l.out;
    EXPECT_NE(l.out.find("LMSS10.AFM\tLMSans10\tLMSans10-Regular\n"), std::string::npos) << l.out;
    EXPECT_EQ(std::count(l.out.begin(), l.out.end(), '\n'), 5) << l.out;
  }
  Outcome r =
      RunAll({{"convert", "-t", "readable-ps", "-q", "--yes", "-o", out.string(), "--all", src.string()}},
             tmp, "all")[0];
  EXPECT_EQ(r.status, 1) << "one font of the batch failed: " << r.err;
  ASSERT_TRUE(fs::exists(out / "L0.QGL")) << r.err;
  ASSERT_TRUE(fs::exists(out / "LMSANS10.QGL")) << r.err;
  ASSERT_TRUE(ViewQglDir(tmp, out));
  Check check;
  // Blocks in the order converted: lmbx10 (bold), lmr10, lmri10 (italic).
  const std::pair<const char*, int> blocks[] = {{"lmbx10", 0}, {"lmr10", 1}, {"lmri10", 2}};
  for (const auto& [font, block] : blocks) CheckBlock(ras, written[font], "D:\\L0.QGL", block, &check);
  CheckBlock(ras, written["lmss10"], "D:\\LMSANS10.QGL", 0, &check);
  EXPECT_GT(check.glyphs, 400);
  EXPECT_TRUE(check.faults.empty()) << Report(check);
}

TEST_F(ReadableRoundTrip, AMissingPfaIsReported) {
  const fs::path src = tmp / "nopfa";
  fs::create_directories(src);
  fs::copy_file(kAfmDir / "lmr10.afm", src / "lmr10.afm");
  Outcome r =
      RunAll({{"convert", "-t", "readable-ps", "-q", "-o", tmp.string(), (src / "lmr10.afm").string()}}, tmp,
             "none")[0];
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("kernola: lmr10.afm: no LMR10.pfa beside it or in the directory kernola remembers for "
                       "them (--pfa-dir DIR names one)\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(tmp / "L0.QGL"));
}

}  // namespace
