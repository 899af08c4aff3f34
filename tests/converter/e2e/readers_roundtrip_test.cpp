// The DigiFont, Bitstream and NimbusQ readers end to end over real outlines:
// every Latin Modern font of Debian's lmodern package is written in each
// format by the test writers (every outline command the format has, its
// kerning and names), converted by the kernola program, read back with the
// QGL reader and each glyph rasterized beside FreeType's outline of the
// original; widths and kern pairs are checked against what was written.
// Substitution fonts: Latin Modern AFM files over a QGL font of another
// Latin Modern style.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "converter/core/keys.h"
#include "converter/core/orientation.h"
#include "converter/core/pentet.h"
#include "converter/exporters/qgl_reader.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "tests/converter/readers/fmtwriters.h"
#include "tests/converter/readers/lmsource.h"
#include "tests/support/raster.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace testraster;
using namespace fmtwriters;

#ifdef KERNOLA_SANITIZE_BUILD
constexpr std::size_t kFontStride = 11;  // a sample: the checked build is many times slower
#else
constexpr std::size_t kFontStride = 1;
#endif

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

testsupport::Outcome Kernola(const std::vector<std::string>& args, const fs::path& errFile) {
  std::vector<std::string> argv = {std::string(KERNOLA_BIN_DIR) + "/kernola"};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, {}, errFile);
}

void WriteFiles(const Written& w, const fs::path& dir) {
  fs::create_directories(dir);
  for (const auto& [name, bytes] : w.files) {
    std::ofstream out(dir / name, std::ios::binary);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
}

// The one QGL file in dir whose name matches (case-insensitively), or "".
std::string FindQgl(const fs::path& dir, const std::string& upperName) {
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (Upper(e.path().filename().string()) == upperName) return e.path().filename().string();
  return "";
}

Shape ShapeOf(const std::vector<WContour>& cs) {
  Shape s;
  for (const WContour& c : cs) {
    Contour k;
    for (const WPoint& p : c) k.push_back({double(p.x), double(p.y), p.control});
    if (k.size() >= 2) s.push_back(k);
  }
  return s;
}

struct Format {
  const char* type;  // kernola's name of the type
  Written (*write)(const WFont&, const std::string&);
  // The QGL file a font of the set goes to (upper case).
  std::string (*qglName)(const WFont&, const std::string& base);
  // A width or kern amount in the font's units in the QGL font's units.
  int (*scale)(int v, int em);
  std::vector<std::string> commands;  // outline commands the set must use
  std::vector<std::string> options;   // of the conversion
  // The largest difference of one pixel's coverage (of 255) allowed. Point
  // reduction replaces a run of curves by fewer ones fitted within a
  // tolerance of about a unit on average, more at single points of the run:
  // a pixel where a fitted curve passes may then differ by more than half.
  int maxPixel = kMaxPixelDifference;
  const char* label = nullptr;
};

int Round512(int v, int em) { return int(std::floor(double(v) / em * 512.0 + 0.5)); }
int Trunc512(int v, int) { return int(std::trunc(double(v) * 0.512)); }

const Format kFormats[] = {
    {"digifont", WriteDigiFont,
     [](const WFont& f, const std::string&) {
       char n[16];
       std::snprintf(n, sizeof n, "X%04X.QGL", 0x1a00 + f.id);
       return std::string(n);
     },
     Round512, {"move", "line", "curve", "tension curve", "tension line", "byte run", "number run", "mode"}, {}, 192,
     "digifont"},
    {"bitstream", WriteBitstream,
     [](const WFont& f, const std::string&) {
       static const char kCodes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
       return std::string("BITS") + kCodes[(f.id / 36) % 36] + kCodes[f.id % 36] + "X.QGL";
     },
     Round512, {"move", "line", "curve", "unused", "component", "scaled component"}, {}, kMaxPixelDifference,
     "bitstream"},
    {"nimbusq", WriteNimbusQ, [](const WFont&, const std::string& base) { return base + ".QGL"; }, Trunc512,
     {"move", "line", "curve", "vline", "hline", "shortline", "shortcurve", "accented", "ignored"}, {"--compress"}, 192,
     "nimbusq"},
    {"nimbusq", WriteNimbusQ, [](const WFont&, const std::string& base) { return base + ".QGL"; }, Trunc512,
     {"move", "line", "curve", "vline", "hline", "shortline", "shortcurve", "accented", "ignored"}, {"--no-compress"},
     kMaxPixelDifference, "nimbusq_uncompressed"},
};

struct GlyphResult {
  std::string where;
  Difference evenOdd, nonZero;
  bool ruleDependent = false;
  int maxPixel = kMaxPixelDifference;
  bool Faithful() const {
    return CloseOnAverage(evenOdd) &&
           (ruleDependent || (nonZero.distance <= kMaxDistance && nonZero.worstPixel <= maxPixel));
  }
  double Distance() const { return std::max(evenOdd.distance, ruleDependent ? 0.0 : nonZero.distance); }
};

struct Check {
  int glyphs = 0, widths = 0, kernPairs = 0;
  std::vector<GlyphResult> results;
  std::vector<std::string> faults;
};

// Decodes every key of the QGL file (block 0) and compares it with what
// was written for the font.
void CheckFont(Rasterizer& ras, const Format& fmt, const WFont& f, const Written& w, const std::string& dosQgl,
               Check* out) {
  auto fault = [&](const std::string& what) { out->faults.push_back(f.psName + ": " + what); };
  QglReader().Reset();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(dosQgl.c_str(), &of, plat::OF_READ);
  if (h == plat::HFILE_ERROR) return fault("the QGL file cannot be opened");
  RedoFileParams(0, 0, h);
  if (!ReadSelectedHeader(h) || !LoadQglCharEntries(h)) {
    plat::FileClose(h);
    return fault("the QGL block cannot be read");
  }
  const QGLHEADER& head = QglReader().QglHeader;
  const double em = head.u16(QGLHEADER::kEmSize);
  if (em != 512) fault("em size " + std::to_string(em));
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  for (std::uint16_t key = 32; key < 256; ++key) {
    const bool stored = std::find(w.keys.begin(), w.keys.end(), key) != w.keys.end();
    Shape ours, oriented;
    if (SeekToCharDefn(key, h)) {
      ReadCharDefn(h, def);
      if (QglReader().bIncludeRefused) fault("key " + std::to_string(key) + ": an include was refused");
      ours = ShapeOfCharDef(def);
      CheckCharDefinition(def);
      oriented = ShapeOfCharDef(def);
    }
    const WGlyph* g = f.Find(key);
    if (!stored || !g) {
      if (HasPoints(ours)) fault("key " + std::to_string(key) + " has an outline but none was written");
      continue;
    }
    QGLCHARENTRY e;
    ++out->widths;
    if (!GetQglCharEntry(key, &e) || e.nWidth != fmt.scale(g->width, f.em))
      fault(g->name + ": width " + std::to_string(e.nWidth) + ", written " + std::to_string(g->width));
    Shape original = ShapeOf(g->contours);
    if (!HasPoints(original) && !HasPoints(ours)) continue;
    ++out->glyphs;
    GlyphResult r;
    r.where = f.psName + " " + g->name;
    r.maxPixel = fmt.maxPixel;
    Frame fr(ras, kPixelsPerEm, {{&ours, em}, {&original, double(f.em)}});
    Frame::Raster oe, on, ge, gn;
    r.evenOdd = r.nonZero = Difference::Total();
    if (fr.Draw(original, f.em, FT_OUTLINE_EVEN_ODD_FILL, &ge) && fr.Draw(original, f.em, FT_OUTLINE_NONE, &gn)) {
      r.ruleDependent = !CloseOnAverage(fr.Diff(ge, gn, original, f.em));
      if (fr.Draw(ours, em, FT_OUTLINE_EVEN_ODD_FILL, &oe)) r.evenOdd = fr.Diff(oe, ge, original, f.em);
      if (fr.Draw(oriented, em, FT_OUTLINE_NONE, &on)) r.nonZero = fr.Diff(on, gn, original, f.em);
    }
    out->results.push_back(r);
  }
  std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, std::int16_t>>> want;
  for (const WKern& k : w.kerns) want[k.left].push_back({k.right, std::int16_t(fmt.scale(k.amount, f.em))});
  auto list = std::make_unique<QglKernList>();
  for (std::uint16_t key = 32; key < 256; ++key) {
    ReadQglKernList(h, key, list.get());
    std::vector<std::pair<std::uint16_t, std::int16_t>> got;
    for (int i = 0; i < list->count; ++i) got.push_back({list->pairs[i].wRightKey, list->pairs[i].nAmount});
    const auto it = want.find(key);
    const auto expect = it == want.end() ? decltype(got){} : it->second;
    out->kernPairs += int(expect.size());
    if (got != expect)
      fault("key " + std::to_string(key) + ": " + std::to_string(got.size()) + " kern pairs, written " +
            std::to_string(expect.size()));
  }
  plat::FileClose(h);
}

class ReadersRoundTrip : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/krXXXXXX";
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
  bool ViewAsDriveD(const fs::path& dir) {
    plat::ResetFiles();
    plat::dosfs::Reset();
    return plat::dosfs::SetRoot((tmp / "view").string()) && plat::dosfs::MapDrive('D', dir.string());
  }
  fs::path tmp;
};

TEST_P(ReadersRoundTrip, EveryLatinModernFontWrittenInTheFormatConvertsFaithfully) {
  const Format& fmt = kFormats[GetParam()];
  std::vector<std::string> all = LmodernFonts();
  ASSERT_GE(all.size(), 20u) << "the lmodern package is not installed";
  std::vector<std::string> fonts;
  for (std::size_t i = 0; i < all.size(); i += kFontStride) fonts.push_back(all[i]);

  struct Job {
    WFont font;
    Written written;
    std::string base, fault;
  };
  std::vector<Job> jobs(fonts.size());
  std::map<std::string, int> uses;
  int omitted = 0, stored = 0;
  for (std::size_t i = 0; i < fonts.size(); ++i) {
    Job& j = jobs[i];
    std::string why;
    ASSERT_TRUE(LoadType1(std::string(LmPfbDir()) + "/" + fonts[i] + ".pfb",
                          std::string(LmAfmDir()) + "/" + fonts[i] + ".afm", int(i), &j.font, &why))
        << why;
    char base[32];
    std::snprintf(base, sizeof base, "F%03u", unsigned(i % 1000));
    j.base = base;
    j.written = fmt.write(j.font, j.base);
    WriteFiles(j.written, tmp / "src" / j.base);
    for (auto& [k, v] : j.written.uses) uses[k] += v;
    omitted += int(j.written.omitted.size());
    stored += int(j.written.keys.size());
  }
  for (const std::string& c : fmt.commands) EXPECT_GT(uses[c], 0) << "the writer never used " << c;
  // The formats hold nearly every glyph (the largest exceed their limits).
  EXPECT_LT(omitted * 50, stored) << omitted << " glyphs could not be written";

  const fs::path outDir = tmp / "out";
  fs::create_directories(outDir);
  std::atomic<std::size_t> next{0};
  std::vector<std::thread> pool;
  for (unsigned t = 0; t < std::clamp(std::thread::hardware_concurrency(), 2u, 4u); ++t)
    pool.emplace_back([&, t] {
      const fs::path root = tmp / ("w" + std::to_string(t));
      for (std::size_t i; (i = next++) < jobs.size();) {
        Job& j = jobs[i];
        std::vector<std::string> args = {"--root", root.string(), "convert", "-t", fmt.type, "-q", "-o", outDir.string()};
        args.insert(args.end(), fmt.options.begin(), fmt.options.end());
        args.push_back((tmp / "src" / j.base / j.written.source).string());
        testsupport::Outcome r = Kernola(args, tmp / ("err" + std::to_string(t)));
        if (r.status != 0) j.fault = fonts[i] + ": kernola exit status " + std::to_string(r.status) + " " + r.err;
      }
    });
  for (std::thread& t : pool) t.join();

  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  ASSERT_TRUE(ViewAsDriveD(outDir));
  Check check;
  for (Job& j : jobs) {
    EXPECT_TRUE(j.fault.empty()) << j.fault;
    if (!j.fault.empty()) continue;
    const std::string qgl = FindQgl(outDir, fmt.qglName(j.font, j.base));
    EXPECT_FALSE(qgl.empty()) << j.font.psName << ": no " << fmt.qglName(j.font, j.base);
    if (qgl.empty()) continue;
    CheckFont(ras, fmt, j.font, j.written, "D:\\" + Upper(qgl), &check);
  }
  std::vector<GlyphResult>& r = check.results;
  std::stable_sort(r.begin(), r.end(), [](const GlyphResult& a, const GlyphResult& b) {
    return a.Faithful() != b.Faithful() ? !a.Faithful() : a.Distance() > b.Distance();
  });
  std::size_t bad = 0;
  while (bad < r.size() && !r[bad].Faithful()) ++bad;
  std::printf("[ %s ] %zu Latin Modern fonts: %d glyphs compared (%zu not close), %d widths, %d kern pairs, %d glyphs "
              "the format cannot hold; worst mean distance %.3f px (%s)\n",
              fmt.label, fonts.size(), check.glyphs, bad, check.widths, check.kernPairs, omitted,
              r.empty() ? 0.0 : r[0].Distance(), r.empty() ? "-" : r[0].where.c_str());
  std::printf("[ %s ] outline commands written:", fmt.label);
  for (const auto& [k, v] : uses) std::printf(" %s %d,", k.c_str(), v);
  std::printf("\n");
  EXPECT_GT(check.glyphs, 100 * int(fonts.size()));
  EXPECT_EQ(bad, 0u) << [&] {
    std::ostringstream o;
    for (std::size_t i = 0; i < std::min<std::size_t>(bad, 20); ++i)
      o << "\n  " << r[i].where << ": even-odd " << r[i].evenOdd << "; non-zero " << r[i].nonZero;
    return o.str();
  }();
  EXPECT_TRUE(check.faults.empty()) << [&] {
    std::ostringstream o;
    for (std::size_t i = 0; i < std::min<std::size_t>(check.faults.size(), 30); ++i) o << "\n  " << check.faults[i];
    return o.str();
  }();
}

std::string FormatName(const ::testing::TestParamInfo<int>& p) { return kFormats[p.param].label; }
INSTANTIATE_TEST_SUITE_P(Formats, ReadersRoundTrip, ::testing::Range(0, int(std::size(kFormats))), FormatName);

}  // namespace
