// Debian's Latin Modern Type 1 fonts through the kernola program and back.
// Every glyph of the QGL file the program writes, decoded with the QGL
// reader, is rasterized beside FreeType's outline of the original font; the
// widths and kern pairs of the file are checked against the font's AFM file,
// read here line by line and not with the converter's own AFM reader.
#include <fcntl.h>
#include <ft2build.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "tests/support/raster_compare.h"
#include "tests/support/run_program.h"


namespace {

namespace fs = std::filesystem;
using namespace rastertest;

const fs::path kPfbDir = "/usr/share/texmf/fonts/type1/public/lm";
const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";

// Both outlines are drawn at this size with FreeType's anti-aliasing
// rasterizer, twice. The converter runs every contour it stores the same
// way (during a conversion no contour counts as a hole), so the shape as
// stored is compared by the even-odd rule with the original drawn the same
// way. Then the orientation check turns its holes as a QGL reader's check
// turns them, and the result, drawn by the non-zero rule, must look like
// the original drawn by the non-zero rule of Type 1 fonts. That second
// comparison is left out where the original itself looks different under
// the two rules (contours that overlap, or a hole run the outer contour's
// way): no outline whose holes are told by their direction can look like
// both.
constexpr int kPixelsPerEm = 96;
// How close a glyph must come to its original. A correct conversion loses
// at most a font unit to rounding (a tenth of a pixel here), and the QGL em
// of these fonts is 999 against FreeType's 1000 (a tenth of a pixel at the
// far side of the em, more on the tall delimiters of the extension font);
// a glyph drawn a pixel off, mirrored or missing a contour is far above
// either limit. The share of differing ink is not used as a limit: on a bar
// two pixels thin, as in a dash, that tenth of a pixel alone makes several
// per cent.
constexpr double kMaxDistance = 0.15;      // mean distance of the outlines, pixels
constexpr int kMaxPixelDifference = 128;   // coverage of any one pixel, of 255
// The Type 1 reader reads AFM numbers in 1000 units per em, the units its
// outlines keep, whatever em size the QGL header states.
constexpr int kAfmUnits = 1000;

bool Close(const Difference& d) { return d.distance <= kMaxDistance && d.worstPixel <= kMaxPixelDifference; }
// The even-odd rule of an anti-aliasing rasterizer folds the signed area a
// pixel gathers from all edges crossing it, so where two contours share a
// pixel the result depends on their directions, not only on their shape;
// rasters of the same shape run different ways agree on average only.
bool CloseOnAverage(const Difference& d) { return d.distance <= kMaxDistance; }

// ---- the AFM file ----------------------------------------------------------

// The key each glyph name of the font is stored under (the inverse of
// KeyGlyphNames): the AFM's widths and kern pairs belong to the glyph the
// name stands for, so they go under that glyph's key.
using KeyOfName = std::map<std::string, std::uint16_t>;
KeyOfName KeysOfNames(const std::vector<std::string>& names) {
  KeyOfName m;
  for (std::size_t k = 0; k < names.size(); ++k)
    if (!names[k].empty()) m.emplace(names[k], std::uint16_t(k));
  return m;
}
std::uint16_t KeyOf(const KeyOfName& keys, const std::string& name) {
  const auto it = keys.find(name);
  return it == keys.end() ? 0 : it->second;
}

// Every AFM number is read for its whole part, then scaled to the units.
long WholePart(const std::string& t) { return std::strtol(t.c_str(), nullptr, 10); }
std::int16_t Scaled(long v, int units) { return std::int16_t(std::floor(double(v) * units * 0.001 + 0.5)); }

struct AfmExpectations {
  std::map<std::uint16_t, std::int16_t> widths;                               // key -> width
  std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, std::int16_t>>> kerns;  // left -> pairs in file order
  int keyedKernPairs = 0;
};

// The blank-separated words of a line.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> w;
  std::size_t i = 0;
  const std::size_t n = line.size();
  for (;;) {
    while (i < n && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i == n) return w;
    const std::size_t start = i;
    while (i < n && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    w.emplace_back(line, start, i - start);
  }
}

AfmExpectations ReadAfmFile(const fs::path& path, const KeyOfName& keys) {
  AfmExpectations e;
  std::ifstream in(path);
  std::string line;
  int kernLinesLeft = 0;
  bool inMetrics = false;
  while (std::getline(in, line)) {
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "StartCharMetrics") { inMetrics = true; continue; }
    if (w[0] == "EndCharMetrics") { inMetrics = false; continue; }
    if (w[0] == "StartKernPairs" && w.size() >= 2) { kernLinesLeft = int(WholePart(w[1])); continue; }
    if (w[0] == "EndKernPairs") { kernLinesLeft = 0; continue; }
    if (inMetrics && w[0] == "C") {
      // C code ; WX width ; N name ; ...
      std::string wx, name;
      for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == "WX") wx = w[i + 1];
        if (w[i] == "N") name = w[i + 1];
      }
      if (std::uint16_t k = KeyOf(keys, name); k && !wx.empty()) e.widths[k] = Scaled(WholePart(wx), kAfmUnits);
    } else if (kernLinesLeft > 0) {
      --kernLinesLeft;
      if (w[0] != "KPX" || w.size() < 4) continue;
      std::uint16_t l = KeyOf(keys, w[1]), r = KeyOf(keys, w[2]);
      if (!l || !r) continue;
      e.kerns[l].push_back({r, Scaled(WholePart(w[3]), kAfmUnits)});
      ++e.keyedKernPairs;
    }
  }
  return e;
}

// ---- the kernola program -------------------------------------------------

using testsupport::Outcome;
using testsupport::Slurp;

Outcome RunKernola(const std::vector<std::string>& args, const fs::path& errFile) {
  std::vector<std::string> argv = {std::string(KERNOLA_BIN_DIR) + "/kernola"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, {}, errFile);
}

std::string Upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return s;
}

// Converts the fonts into outDir, one kernola process per font and a few
// side by side, each with an environment root of its own under work. The
// result has one entry per font: empty, or what went wrong.
std::vector<std::string> ConvertAll(const std::vector<std::string>& fonts, const fs::path& work,
                                    const fs::path& outDir) {
  fs::create_directories(outDir);
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  std::vector<std::string> faults(fonts.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t)
    pool.emplace_back([&, t] {
      const fs::path root = work / ("w" + std::to_string(t));
      for (std::size_t i; (i = next++) < fonts.size();) {
        Outcome r = RunKernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", outDir.string(),
                                "--afm-dir", kAfmDir.string(), (kPfbDir / (fonts[i] + ".pfb")).string()},
                               work / ("err" + std::to_string(t)));
        if (r.status != 0 || !fs::exists(outDir / (Upper(fonts[i]) + ".QGL")))
          faults[i] = fonts[i] + ": kernola exit status " + std::to_string(r.status) + " " + r.err;
      }
    });
  for (std::thread& t : pool) t.join();
  return faults;
}

// The QGL reader sees outDir as drive D:.
bool ViewAsDriveD(const fs::path& work, const fs::path& outDir) {
  plat::ResetFiles();
  plat::dosfs::Reset();
  QglReader().Reset();
  return plat::dosfs::SetRoot((work / "view").string()) && plat::dosfs::MapDrive('D', outDir.string());
}

// Every font of the package that comes with its AFM file, in name order.
std::vector<std::string> LmodernFonts() {
  std::vector<std::string> fonts;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kPfbDir, ec))
    if (e.path().extension() == ".pfb" && fs::exists(kAfmDir / (e.path().stem().string() + ".afm")))
      fonts.push_back(e.path().stem().string());
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

// ---- one converted font against its original -----------------------------

struct GlyphResult {
  std::string font, glyph;
  int key;
  Difference evenOdd;   // as stored against the original, both even-odd
  Difference nonZero;   // oriented again against the original, both non-zero
  bool ruleDependent;   // the original looks different under the two rules
  bool Faithful() const { return CloseOnAverage(evenOdd) && (ruleDependent || Close(nonZero)); }
  double Distance() const { return std::max(evenOdd.distance, ruleDependent ? 0.0 : nonZero.distance); }
};

struct FontCheck {
  int glyphs = 0;       // keys compared whose original draws something
  int widths = 0;       // AFM widths checked
  int kernPairs = 0;    // AFM kern pairs checked
  std::vector<GlyphResult> results;  // every compared glyph
  std::vector<std::string> faults;          // everything else that is wrong
};

// Decodes every key of the QGL file (block 0) and compares it, its width
// and its kern list with the original font and its AFM file.
void CheckFont(Rasterizer& ras, const std::string& font, const std::string& dosQgl, FontCheck* out) {
  auto fault = [&](const std::string& what) { out->faults.push_back(font + ": " + what); };
  FreeTypeFont ft;
  if (FT_New_Face(ras.lib(), (kPfbDir / (font + ".pfb")).c_str(), 0, &ft.face) != 0) {
    fault("FreeType cannot open the original");
    return;
  }
  const double ftEm = ft.face->units_per_EM;

  QglReader().Reset();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(dosQgl.c_str(), &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) {
    fault("the QGL file cannot be opened");
    return;
  }
  RedoFileParams(0, 0, h);
  if (!ReadSelectedHeader(h) || !LoadQglCharEntries(h)) {
    fault("the QGL block cannot be read");
    plat::FileClose(h);
    return;
  }
  const QGLHEADER& head = QglReader().QglHeader;
  const double em = head.u16(QGLHEADER::kEmSize);
  const int first = head.u16(QGLHEADER::kFirstChar), last = head.u16(QGLHEADER::kLastChar);
  if (em <= 0) fault("the QGL em size is 0");

  // Outlines.
  std::vector<std::string> names = KeyGlyphNames(ft.face);
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  for (int key = first; key <= std::max(last, 255) && em > 0; ++key) {
    Shape ours, oriented;
    if (SeekToCharDefn(std::uint32_t(key), h)) {
      ReadCharDefn(h, def);
      if (QglReader().bIncludeRefused) fault("key " + std::to_string(key) + ": an include was refused");
      ours = ShapeOfCharDef(def);
      CheckCharDefinition(def);
      oriented = ShapeOfCharDef(def);
    }
    const std::string name = key < 256 ? names[key] : "";
    if (name.empty()) {
      if (HasPoints(ours)) fault("key " + std::to_string(key) + " has an outline but names no glyph");
      continue;
    }
    Shape original = ft.Glyph(name);
    if (!HasPoints(original) && !HasPoints(ours)) continue;
    ++out->glyphs;
    // Four drawings in one frame: ours as stored and oriented again, the
    // original by both rules.
    GlyphResult g{font, name, key, Difference::Total(), Difference::Total(), false};
    Frame f(ras, kPixelsPerEm, {{&ours, em}, {&original, ftEm}});
    Frame::Raster oursEvenOdd, orientedNonZero, originalEvenOdd, originalNonZero;
    if (f.Draw(original, ftEm, FT_OUTLINE_EVEN_ODD_FILL, &originalEvenOdd) &&
        f.Draw(original, ftEm, FT_OUTLINE_NONE, &originalNonZero)) {
      g.ruleDependent = !CloseOnAverage(f.Diff(originalEvenOdd, originalNonZero, original, ftEm));
      if (f.Draw(ours, em, FT_OUTLINE_EVEN_ODD_FILL, &oursEvenOdd))
        g.evenOdd = f.Diff(oursEvenOdd, originalEvenOdd, original, ftEm);
      if (f.Draw(oriented, em, FT_OUTLINE_NONE, &orientedNonZero))
        g.nonZero = f.Diff(orientedNonZero, originalNonZero, original, ftEm);
    }
    out->results.push_back(g);
  }

  // Widths and kern pairs.
  AfmExpectations afm = ReadAfmFile(kAfmDir / (font + ".afm"), KeysOfNames(names));
  for (const auto& [key, width] : afm.widths) {
    ++out->widths;
    QGLCHARENTRY e;
    if (!GetQglCharEntry(key, &e))
      fault("key " + std::to_string(key) + " (" + KeyName(key) + "): no entry for its AFM width");
    else if (e.nWidth != width)
      fault("key " + std::to_string(key) + " (" + KeyName(key) + "): width " + std::to_string(e.nWidth) +
            ", AFM " + std::to_string(width));
  }
  auto list = std::make_unique<QglKernList>();
  for (int key = first; key <= last; ++key) {
    ReadQglKernList(h, std::uint32_t(key), list.get());
    std::vector<std::pair<std::uint16_t, std::int16_t>> got;
    for (int i = 0; i < list->count; ++i) got.push_back({list->pairs[i].wRightKey, list->pairs[i].nAmount});
    const auto it = afm.kerns.find(std::uint16_t(key));
    const std::vector<std::pair<std::uint16_t, std::int16_t>> want =
        it == afm.kerns.end() ? std::vector<std::pair<std::uint16_t, std::int16_t>>{} : it->second;
    out->kernPairs += int(want.size());
    if (got == want) continue;
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    std::ostringstream m;
    m << "key " << key << " (" << KeyName(std::uint16_t(key)) << "): " << got.size() << " kern pairs, AFM "
      << want.size() << "; first difference at pair " << i;
    if (i < got.size()) m << ", stored " << got[i].first << " " << got[i].second;
    if (i < want.size()) m << ", AFM " << want[i].first << " " << want[i].second;
    fault(m.str());
  }
  for (const auto& [key, pairs] : afm.kerns)
    if (key < first || key > last) fault("kern pairs of key " + std::to_string(key) + " lie outside the block");
  plat::FileClose(h);
}

// ---- the tests --------------------------------------------------------------

class LmodernRoundTrip : public ::testing::Test {
 protected:
  void SetUp() override {
    // A temporary name that fits 8.3, so the DOS view needs no alias for it.
    char tmpl[] = "/tmp/keXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    tmp = tmpl;
  }
  void TearDown() override {
    plat::ResetFiles();
    plat::dosfs::Reset();
    QglReader().Reset();
    std::error_code ec;
    fs::remove_all(tmp, ec);
  }
  fs::path tmp;
};

TEST_F(LmodernRoundTrip, EveryGlyphWidthAndKernPairMatchesTheOriginal) {
  const auto start = std::chrono::steady_clock::now();
  const std::vector<std::string> fonts = LmodernFonts();
  ASSERT_GE(fonts.size(), 20u) << "the lmodern package is not installed";
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());

  const fs::path outDir = tmp / "out";
  const std::vector<std::string> convertFaults = ConvertAll(fonts, tmp, outDir);
  for (const std::string& f : convertFaults) EXPECT_TRUE(f.empty()) << f;
  ASSERT_TRUE(ViewAsDriveD(tmp, outDir));

  FontCheck check;
  int fontsChecked = 0;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (!convertFaults[i].empty()) continue;
    CheckFont(ras, fonts[i], "D:\\" + Upper(fonts[i]) + ".QGL", &check);
    ++fontsChecked;
  }

  std::vector<GlyphResult>& r = check.results;
  std::stable_sort(r.begin(), r.end(), [](const GlyphResult& a, const GlyphResult& b) {
    return a.Faithful() != b.Faithful() ? !a.Faithful() : a.Distance() > b.Distance();
  });
  std::size_t bad = 0;
  while (bad < r.size() && !r[bad].Faithful()) ++bad;
  int worstPixel = 0;
  std::string ruleDependent;
  int nRuleDependent = 0;
  for (const GlyphResult& g : r) {
    if (!g.ruleDependent) worstPixel = std::max(worstPixel, g.nonZero.worstPixel);
    if (g.ruleDependent) ruleDependent += " " + g.font + "/" + g.glyph, ++nRuleDependent;
  }
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("[ lmodern ] all %d fonts of the package converted and %d checked: %d glyphs compared at %d px/em"
              " (%zu not close), %d widths, %d kern pairs, %zu other faults; worst mean distance %.3f px"
              " (%s %s), worst pixel %d of 255; %d originals look different under the two fill rules:%s; %.1f s\n",
              int(fonts.size()), fontsChecked, check.glyphs, kPixelsPerEm, bad, check.widths, check.kernPairs,
              check.faults.size(), r.empty() ? 0.0 : r[0].Distance(), r.empty() ? "-" : r[0].font.c_str(),
              r.empty() ? "-" : r[0].glyph.c_str(), worstPixel, nRuleDependent, ruleDependent.c_str(), secs);
  EXPECT_GT(check.glyphs, 100 * fontsChecked);
  EXPECT_EQ(bad, 0u) << [&] {
    std::ostringstream o;
    o << bad << " glyphs lie further from the original than " << kMaxDistance
      << " px on average or differ by more than "
      << kMaxPixelDifference << " in one pixel; the worst:";
    for (std::size_t i = 0; i < std::min<std::size_t>(bad, 25); ++i)
      o << "\n  " << r[i].font << " " << r[i].glyph << " (key " << r[i].key << "): as stored, even-odd: "
        << r[i].evenOdd << "; oriented, non-zero: " << r[i].nonZero
        << (r[i].ruleDependent ? " (not counted: the original depends on the rule)" : "");
    return o.str();
  }();
  EXPECT_TRUE(check.faults.empty()) << [&] {
    std::ostringstream o;
    o << check.faults.size() << " faults; the first:";
    for (std::size_t i = 0; i < std::min<std::size_t>(check.faults.size(), 40); ++i) o << "\n  " << check.faults[i];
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
  const std::vector<std::uint8_t> good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(good.size(), std::size_t(QGL_HEADER_SIZE + QGL_ARRAY_SIZE));
  using Bytes = std::vector<std::uint8_t>;
  auto entry = [](Bytes& f, int key) { return &f[QGL_HEADER_SIZE + std::size_t(key - 32) * QGL_ENTRY_SIZE]; };

  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    std::vector<std::string> glyphsCaught;  // glyphs that must be found not close
    std::string faultCaught;                // text that must be among the faults
  };
  const Case cases[] = {
      {"the undamaged file", [](Bytes&) {}, {}, ""},
      {"the outlines of b and d swapped", [&](Bytes& f) {
         std::uint8_t *b = entry(f, 'b'), *d = entry(f, 'd');
         std::swap(b[0], d[0]);
         std::swap(b[1], d[1]);
       }, {"b", "d"}, ""},
      {"one delta of O changed by 32 units", [&](Bytes& f) {
         std::uint16_t off = GetLE16(entry(f, 'O'));
         f[off + TRI_SIZE + 2] ^= 0x20;
       }, {"O"}, ""},
      {"the em size taken for 512", [](Bytes& f) { PutLE16(&f[QGLHEADER::kEmSize], 512); }, {"A", "period", "z"}, ""},
      {"the width of A one unit wider", [&](Bytes& f) {
         std::uint8_t* e = entry(f, 'A');
         PutLE16(e + 2, std::uint16_t(GetLE16(e + 2) + 1));
       }, {}, "key 65 (A): width 751, AFM 750"},
      {"the first kern pair of A one unit tighter", [&](Bytes& f) {
         std::uint16_t off = GetLE16(entry(f, 'A') + 4);
         ASSERT_NE(off, 0);
         PutLE16(&f[off + 2], std::uint16_t(GetLE16(&f[off + 2]) - 1));
       }, {}, "key 65 (A): "},
      {"the kern list of A cut after its first pair", [&](Bytes& f) {
         std::uint16_t off = GetLE16(entry(f, 'A') + 4);
         ASSERT_NE(off, 0);
         PutLE16(&f[off + 4], 0);
       }, {}, "key 65 (A): 1 kern pairs"},
  };
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.damage(f);
    const std::string name = "DAMAGE" + std::to_string(n++) + ".QGL";
    {
      std::ofstream out(outDir / name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(f.data()), std::streamsize(f.size()));
    }
    ASSERT_TRUE(ViewAsDriveD(tmp, outDir));
    FontCheck check;
    CheckFont(ras, "lmr10", "D:\\" + name, &check);
    std::vector<std::string> notClose;
    for (const GlyphResult& g : check.results)
      if (!g.Faithful()) notClose.push_back(g.glyph);
    for (const std::string& g : c.glyphsCaught)
      EXPECT_NE(std::find(notClose.begin(), notClose.end(), g), notClose.end()) << g << " passed for close";
    if (c.glyphsCaught.empty()) {
      EXPECT_TRUE(notClose.empty()) << notClose.size() << " glyphs, first " << notClose[0];
    }
    if (c.faultCaught.empty()) {
      EXPECT_TRUE(check.faults.empty()) << check.faults[0];
    } else {
      bool found = false;
      for (const std::string& fault : check.faults) found = found || fault.find(c.faultCaught) != std::string::npos;
      EXPECT_TRUE(found) << c.faultCaught << "; faults: " << (check.faults.empty() ? "none" : check.faults[0]);
    }
  }
}

// The metric itself, on outlines of a real font: faults a conversion could
// make must lie far above the limit, a copy and rounding to whole units
// below it.
TEST(RasterMismatch, SeparatesFaithfulCopiesFromFaultyOnes) {
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  FreeTypeFont ft;
  ASSERT_EQ(FT_New_Face(ras.lib(), (kPfbDir / "lmr10.pfb").c_str(), 0, &ft.face), 0);
  const double em = ft.face->units_per_EM;

  auto map = [](Shape s, auto f) {
    for (Contour& c : s)
      for (Point& p : c) f(p);
    return s;
  };
  auto centreX = [](const Shape& s) {
    Box b;
    b.Add(s, 1.0);
    return (b.x0 + b.x1) / 2;
  };
  struct Case {
    const char* glyph;
    const char* what;
    std::function<Shape(const Shape&)> change;
    double emOfCopy;
    bool faithful;
  };
  const Case cases[] = {
      {"R", "an exact copy", [](const Shape& s) { return s; }, em, true},
      {"R", "coordinates rounded to even units", [&](const Shape& s) {
         return map(s, [](Point& p) { p.x = 2 * std::round(p.x / 2); p.y = 2 * std::round(p.y / 2); });
       }, em, true},
      {"R", "the same outline in 999 units per em", [](const Shape& s) { return s; }, em - 1, true},
      {"R", "mirrored left to right", [&](const Shape& s) {
         double c = centreX(s);
         return map(s, [c](Point& p) { p.x = 2 * c - p.x; });
       }, em, false},
      {"F", "mirrored left to right", [&](const Shape& s) {
         double c = centreX(s);
         return map(s, [c](Point& p) { p.x = 2 * c - p.x; });
       }, em, false},
      {"b", "turned upside down", [&](const Shape& s) {
         Box b;
         b.Add(s, 1.0);
         double c = (b.y0 + b.y1) / 2;
         return map(s, [c](Point& p) { p.y = 2 * c - p.y; });
       }, em, false},
      {"H", "moved right by 20 units (two pixels)", [&](const Shape& s) {
         return map(s, [](Point& p) { p.x += 20; });
       }, em, false},
      {"o", "without its inner contour", [](const Shape& s) { return Shape(s.begin(), s.begin() + 1); }, em, false},
      {"o", "its inner contour turned the outer one's way", [](const Shape& s) {
         Shape r = s;
         std::reverse(r[1].begin(), r[1].end());
         // A reversed cubic contour must still start on the curve.
         std::rotate(r[1].begin(), r[1].end() - 1, r[1].end());
         return r;
       }, em, false},
      {"O", "with its control points taken for line points", [&](const Shape& s) {
         return map(s, [](Point& p) { p.control = false; });
       }, em, false},
      {"period", "drawn in 512 units per em instead of 1000", [](const Shape& s) { return s; }, 512, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.glyph) + ": " + c.what);
    Shape original = ft.Glyph(c.glyph);
    ASSERT_TRUE(HasPoints(original));
    if (std::string(c.what).find("inner") != std::string::npos) {
      ASSERT_EQ(original.size(), 2u);
    }
    Difference d =
        ras.Compare(c.change(original), c.emOfCopy, FT_OUTLINE_NONE, original, em, FT_OUTLINE_NONE, kPixelsPerEm);
    EXPECT_EQ(Close(d), c.faithful) << d;
  }
  Difference none = ras.Compare(Shape{}, em, FT_OUTLINE_NONE, ft.Glyph("R"), em, FT_OUTLINE_NONE, kPixelsPerEm);
  EXPECT_FALSE(Close(none)) << none;
  EXPECT_EQ(none.share, 1.0);
  Difference nothing = ras.Compare(Shape{}, em, FT_OUTLINE_NONE, Shape{}, em, FT_OUTLINE_NONE, kPixelsPerEm);
  EXPECT_TRUE(Close(nothing)) << nothing;
}

}  // namespace
