// Debian's Latin Modern Type 1 fonts through the kernola program to QGL, out
// to TypeFoundry .OTL and back to QGL, one kernola process per step. Every
// glyph of the final QGL file is rasterized beside FreeType's outline of the
// original; widths and kern lists are checked against what the OTL file's
// sector extents say, and those against the original widths.
//
// What the OTL form cannot keep, and the checks allow for:
// - 500 units per em, reached by truncation, then 512 units by rounding:
//   a point moves by up to one unit of 500 (0.19 px at 96 px/em) and half a
//   unit of 512 more, every point the same way on a straight edge.
// - The advance width is stored as two sector extents of a 64th of the cap
//   height each: the reader's width may lie up to two such steps below the
//   original, and its outline sits that much of a step to the left (the
//   stored x runs from the character's centre line, the reader adds the left
//   extent). The test moves the original by exactly the shift the file's own
//   numbers give before comparing.
// - Characters of more than 298 points are left out by the writer, and
//   points lie within 1024 units of 500 from the centre line and the
//   baseline: the tallest delimiters of the extension font do not fit.
// - Every sector of a written character extends half its width to either
//   side, so the reader derives no kern pair from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"
#include "tests/converter/e2e/type1_check.h"
#include "tests/support/raster_compare.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace rastertest;

using type1_e2e::kAfmDir;
using type1_e2e::kPfbDir;

constexpr int kPixelsPerEm = 96;
// A unit of 500 is 0.19 px here, half a unit of 512 0.09 px, and the first
// conversion's own rounding a tenth of a pixel. Truncating to 500 units
// moves every point by up to a unit, half a unit on average: a faithful
// round trip stays below a quarter of a pixel on average (0.08 px is
// typical). A glyph moved by a few units, mirrored or missing a contour
// lies far above. The coverage of single pixels is no measure here: where
// a stem is thinner than a pixel (the points of a dagger) a shift of a
// fifth of a pixel changes one pixel almost whole.
constexpr double kMaxDistance = 0.25;

bool Close(const Difference& d) { return d.distance <= kMaxDistance; }
bool CloseOnAverage(const Difference& d) { return d.distance <= kMaxDistance; }

// ---- the OTL file, read here from its layout -----------------------------------

struct OtlChar {
  bool present = false;
  int maxL = 0, maxR = 0;  // largest extents, at least 0, in sector units
  int points = 0;          // point records
};
struct OtlFont {
  bool ok = false;
  int sectorScale = 0, units = 0, sectors = 0, first = 0, last = 0;
  std::vector<OtlChar> chars;  // by key
};

OtlFont ReadOtl(const fs::path& p) {
  OtlFont o;
  std::ifstream in(p, std::ios::binary);
  const std::vector<std::uint8_t> f((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (f.size() < 117) return o;
  auto u16 = [&](std::size_t at) { return unsigned(f[at] | (f[at + 1] << 8)); };
  auto u32 = [&](std::size_t at) { return u16(at) | (std::uint32_t(u16(at + 2)) << 16); };
  o.sectorScale = std::int16_t(u16(0x4A));
  o.units = int(u16(0x58));
  o.sectors = f[0x5A] & 15;
  o.first = f[0x5F], o.last = f[0x60];
  const std::uint32_t defs = u32(0x71);
  o.chars.resize(256);
  for (int k = o.first; k <= o.last; ++k) {
    const std::uint32_t e = u32(117 + 4 * std::size_t(k - o.first));
    if (e == 0xFFFFFFFFu) continue;
    const std::size_t at = defs + e;
    if (at + 12 + 2 * std::size_t(o.sectors) > f.size()) return o;
    OtlChar& c = o.chars[std::size_t(k)];
    c.present = true;
    for (int s = 0; s < o.sectors; ++s) {
      c.maxL = std::max<int>(c.maxL, std::int8_t(f[at + 10 + std::size_t(s)]));
      c.maxR = std::max<int>(c.maxR, std::int8_t(f[at + 10 + std::size_t(o.sectors + s)]));
    }
    const std::size_t len = u16(at + 10 + 2 * std::size_t(o.sectors));
    for (std::size_t i = at + 12 + 2 * std::size_t(o.sectors);
         i < at + 12 + 2 * o.sectors + len && i < f.size();)
      if (f[i] & 0xC0) {
        ++i;
      } else {
        ++c.points;
        i += 3;
      }
  }
  o.ok = o.units > 0 && o.sectorScale != 0;
  return o;
}

// ---- the kernola program ----------------------------------------------------------

testsupport::Outcome RunKernola(const std::vector<std::string>& args, const fs::path& errFile) {
  std::vector<std::string> argv = {std::string(KERNOLA_BIN_DIR) + "/kernola"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, {}, errFile);
}

std::vector<std::string> LmodernFonts() {
  std::vector<std::string> fonts = type1_e2e::LmodernFontsWithAfm();
#ifdef KERNOLA_SANITIZE_BUILD
  // The checked build takes every sixth font: the same code paths at a
  // fraction of the time.
  std::vector<std::string> some;
  for (std::size_t i = 0; i < fonts.size(); i += 6) some.push_back(fonts[i]);
  fonts = some;
#endif
  return fonts;
}

// The one file a step left in a directory.
fs::path OnlyFile(const fs::path& dir, const std::string& ext) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    std::string x = e.path().extension().string();
    for (char& c : x) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (x == ext) return e.path();
  }
  return {};
}

std::string Dir(int i) {
  char b[8];
  std::snprintf(b, sizeof b, "F%03d", i);
  return b;
}

// PFB -> QGL -> OTL -> QGL for every font, a few processes side by side,
// each with a root of its own. One entry per font: empty, or what failed.
std::vector<std::string> RoundTripAll(const std::vector<std::string>& fonts, const fs::path& work) {
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 2u, 4u);
  std::vector<std::string> faults(fonts.size());
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < workers; ++t)
    pool.emplace_back([&, t] {
      const std::string root = (work / ("w" + std::to_string(t))).string();
      const fs::path err = work / ("err" + std::to_string(t));
      for (std::size_t i; (i = next++) < fonts.size();) {
        const fs::path q = work / "qgl" / Dir(int(i)), o = work / "otl" / Dir(int(i)),
                       b = work / "back" / Dir(int(i));
        fs::create_directories(q), fs::create_directories(o), fs::create_directories(b);
        auto step = [&](const char* what, const std::vector<std::string>& args, const fs::path& dir,
                        const char* ext) {
          if (!faults[i].empty()) return;
          testsupport::Outcome r = RunKernola(args, err);
          if (r.status != 0 || OnlyFile(dir, ext).empty())
            faults[i] = fonts[i] + ": " + what + ": exit status " + std::to_string(r.status) + " " + r.err;
        };
        step("to QGL",
             {"--root", root, "convert", "-t", "type1", "-q", "-o", q.string(), "--afm-dir", kAfmDir.string(),
              (kPfbDir / (fonts[i] + ".pfb")).string()},
             q, ".QGL");
        step("to OTL",
             {"--root", root, "convert", "-t", "qgl-to-otl", "-q", "-o", o.string(),
              OnlyFile(q, ".QGL").string()},
             o, ".OTL");
        step("back to QGL",
             {"--root", root, "convert", "-t", "typefoundry", "-q", "--no-install", "-o", b.string(),
              OnlyFile(o, ".OTL").string()},
             b, ".QGL");
      }
    });
  for (std::thread& t : pool) t.join();
  return faults;
}

// ---- one font ------------------------------------------------------------------------

struct GlyphResult {
  std::string font, glyph;
  int key;
  Difference evenOdd, nonZero;
  bool ruleDependent;
  bool Faithful() const { return CloseOnAverage(evenOdd) && (ruleDependent || Close(nonZero)); }
  double Distance() const { return std::max(evenOdd.distance, ruleDependent ? 0.0 : nonZero.distance); }
};

struct Check {
  int glyphs = 0, widths = 0, leftOut = 0, nullDefinitions = 0, beyondPoints = 0;
  std::vector<GlyphResult> results;
  std::vector<std::string> faults;
};

// A QGL file's selected block, opened through the QGL reader.
struct QglFile {
  plat::HFILE h = plat::HFILE_ERROR;
  explicit QglFile(const std::string& dos) {
    QglReader().Reset();
    plat::OFSTRUCT of;
    h = plat::OpenFile(dos.c_str(), &of, plat::OF_READ);
    if (h == plat::HFILE_ERROR) return;
    RedoFileParams(0, 0, h);
    if (!ReadSelectedHeader(h) || !LoadQglCharEntries(h)) {
      plat::FileClose(h);
      h = plat::HFILE_ERROR;
    }
  }
  ~QglFile() {
    if (h != plat::HFILE_ERROR) plat::FileClose(h);
    QglReader().Reset();
  }
};

// What the intermediate QGL file holds of each key: width and point count.
struct MidChar {
  bool entry = false;
  int width = 0, count = 0;
  bool hasOutline = false;
};

void CheckFont(Rasterizer& ras, const std::string& font, const fs::path& work, int index, Check* out) {
  auto fault = [&](const std::string& what) { out->faults.push_back(font + ": " + what); };
  const std::string dir = Dir(index);
  const fs::path otlPath = OnlyFile(work / "otl" / dir, ".OTL");
  const OtlFont otl = ReadOtl(otlPath);
  if (!otl.ok) return fault("the OTL file cannot be read");
  FreeTypeFont ft;
  if (FT_New_Face(ras.lib(), (kPfbDir / (font + ".pfb")).c_str(), 0, &ft.face) != 0)
    return fault("FreeType cannot open the original");
  const double ftEm = ft.face->units_per_EM;
  const std::vector<std::string> names = KeyGlyphNames(ft.face);

  // The intermediate QGL font.
  std::vector<MidChar> mid(256);
  double midEm = 0;
  {
    QglFile q("D:\\QGL\\" + dir + "\\" + OnlyFile(work / "qgl" / dir, ".QGL").filename().string());
    if (q.h == plat::HFILE_ERROR) return fault("the first QGL file cannot be read");
    midEm = QglReader().QglHeader.u16(QGLHEADER::kEmSize2);
    plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
    for (int k = 32; k < 256; ++k) {
      QGLCHARENTRY e;
      if (!GetQglCharEntry(std::uint32_t(k), &e)) continue;
      mid[k].entry = true;
      mid[k].width = e.nWidth;
      if (SeekToCharDefn(std::uint32_t(k), q.h)) {
        mid[k].hasOutline = true;
        mid[k].count = ReadCharDefn(q.h, def);
      }
    }
  }
  if (midEm <= 0) return fault("the first QGL file has no em size");
  const float s = 500.0f / float(midEm);

  QglFile back("D:\\BACK\\" + dir + "\\" + OnlyFile(work / "back" / dir, ".QGL").filename().string());
  if (back.h == plat::HFILE_ERROR) return fault("the final QGL file cannot be read");
  const double em = QglReader().QglHeader.u16(QGLHEADER::kEmSize2);
  if (em != 512) fault("the final em is " + std::to_string(int(em)));
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  auto list = std::make_unique<QglKernList>();
  for (int key = 32; key < 256; ++key) {
    const MidChar& m = mid[key];
    const OtlChar& oc = otl.chars[std::size_t(key)];
    const std::string where = "key " + std::to_string(key) + " (" + names[key] + ")";
    // Which keys the writer wrote, and how.
    const bool usable = m.hasOutline && m.count >= 1 && m.count <= 298;
    const bool nullDef = m.entry && !m.hasOutline && m.width != 0;
    if (m.hasOutline && !usable) ++out->leftOut;
    if (oc.present != (usable || nullDef)) {
      fault(where + (oc.present ? ": written, but should be absent" : ": missing from the OTL file"));
      continue;
    }
    QGLCHARENTRY e;
    const bool inBack = GetQglCharEntry(std::uint32_t(key), &e) && (e.wOffset != 0 || e.nWidth != 0);
    if (!oc.present) {
      if (inBack) fault(where + ": in the final font, absent from the OTL file");
      continue;
    }
    ReadQglKernList(back.h, std::uint32_t(key), list.get());
    if (list->count) fault(where + ": " + std::to_string(list->count) + " kern pairs from even sectors");
    // The width: exactly what the sector extents give, and those within
    // two sector steps of the original.
    const int maxLu = otl.sectorScale * oc.maxL / 64, maxRu = otl.sectorScale * oc.maxR / 64;
    const int want = int(std::floor(double(maxLu + maxRu) / otl.units * 512 + 0.5));
    ++out->widths;
    if (e.nWidth != want)
      fault(where + ": width " + std::to_string(e.nWidth) + ", sectors give " + std::to_string(want));
    if (nullDef) {
      ++out->nullDefinitions;
      continue;
    }
    const double originalWidth = m.width * 512.0 / midEm;
    const double step = std::abs(otl.sectorScale) / 64.0 * 512.0 / otl.units;
    // Each half loses below a sector step and a unit of 500 to the two
    // truncations of the extents, and a unit more to the halving.
    const double unit = 512.0 / otl.units;
    if (e.nWidth > originalWidth + 1.5 || e.nWidth < originalWidth - 2 * (step + 2 * unit) - 1)
      fault(where + ": width " + std::to_string(e.nWidth) + " against " + std::to_string(originalWidth));

    // The outline, the original moved by the shift the file's numbers give.
    Shape ours, oriented;
    if (SeekToCharDefn(std::uint32_t(key), back.h)) {
      ReadCharDefn(back.h, def);
      ours = ShapeOfCharDef(def);
      CheckCharDefinition(def);
      oriented = ShapeOfCharDef(def);
    }
    Shape original = names[key].empty() ? Shape() : ft.Glyph(names[key]);
    if (!HasPoints(original) && !HasPoints(ours)) continue;
    const int hw = int(float(m.width / 2) * s);
    // Points of 10 bits reach 1024 units of 500 from the centre line and
    // the baseline: taller glyphs (the big delimiters of the extension
    // font) cannot be stored whole.
    bool fits = true;
    for (const Contour& c : original)
      for (const Point& p : c) {
        const double xo = p.x / ftEm * 500 - hw, yo = p.y / ftEm * 500;
        if (xo < -1023 || xo > 1022 || yo < -1023 || yo > 1022) fits = false;
      }
    if (!fits) {
      ++out->beyondPoints;
      continue;
    }
    const double shift = double(maxLu - hw) * ftEm / 500.0;
    for (Contour& c : original)
      for (Point& p : c) p.x += shift;
    ++out->glyphs;
    GlyphResult g{font, names[key], key, Difference::Total(), Difference::Total(), false};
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
}

// A fresh temporary folder per test, as the Type 1 round trips have it.
class OtlRoundTrip : public type1_e2e::TemporaryFolderTest {};

TEST_F(OtlRoundTrip, EveryLatinModernGlyphComesBackFromTheOtlForm) {
  const std::vector<std::string> fonts = LmodernFonts();
  ASSERT_GE(fonts.size(), 4u) << "the lmodern package is not installed";
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  const std::vector<std::string> faults = RoundTripAll(fonts, tmp);
  for (const std::string& f : faults) EXPECT_TRUE(f.empty()) << f;

  plat::ResetFiles();
  plat::dosfs::Reset();
  ASSERT_TRUE(plat::dosfs::SetRoot((tmp / "view").string()) && plat::dosfs::MapDrive('D', tmp.string()));
  Check check;
  int checked = 0;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    if (!faults[i].empty()) continue;
    CheckFont(ras, fonts[i], tmp, int(i), &check);
    ++checked;
  }
  std::vector<GlyphResult>& r = check.results;
  const std::size_t bad = WorstFirst(r);
  double mean = 0;
  for (const GlyphResult& g : r) mean += g.Distance();
  if (!r.empty()) mean /= double(r.size());
  std::printf(
      "[ otl ] %d fonts through PFB -> QGL -> OTL -> QGL, %d checked: %d glyphs compared at %d px/em"
      " (%zu not close), mean distance %.3f px, worst %.3f px (%s %s); %d widths; %d null definitions;"
      " %d characters of more than 298 points left out; %d too large for 10-bit points; %zu other faults\n",
      int(fonts.size()), checked, check.glyphs, kPixelsPerEm, bad, mean, r.empty() ? 0.0 : r[0].Distance(),
      r.empty() ? "-" : r[0].font.c_str(), r.empty() ? "-" : r[0].glyph.c_str(), check.widths,
      check.nullDefinitions, check.leftOut, check.beyondPoints, check.faults.size());
  EXPECT_GT(check.glyphs, 100 * checked);
  EXPECT_EQ(bad, 0u) << [&] {
    std::ostringstream o;
    o << bad << " glyphs lie further from the original than allowed; the worst:";
    for (std::size_t i = 0; i < std::min<std::size_t>(bad, 25); ++i)
      o << "\n  " << r[i].font << " " << r[i].glyph << " (key " << r[i].key << "): even-odd " << r[i].evenOdd
        << "; non-zero " << r[i].nonZero << (r[i].ruleDependent ? " (rule-dependent)" : "");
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

}  // namespace
