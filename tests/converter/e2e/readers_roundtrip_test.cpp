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
#include "tests/converter/e2e/temp_folder.h"
#include "tests/converter/readers/fmtwriters.h"
#include "tests/converter/readers/lmsource.h"
#include "tests/support/raster_compare.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace rastertest;
using namespace fmtwriters;

// As the Type 1 end-to-end test draws and judges: both outlines at 96
// pixels per em; a faithful glyph lies within 0.15 pixels of its original
// on average, and no pixel's coverage differs by more than half.
constexpr int kPixelsPerEm = 96;
constexpr double kMaxDistance = 0.15;
constexpr int kMaxPixelDifference = 128;
bool CloseOnAverage(const Difference& d) { return d.distance <= kMaxDistance; }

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

// The keys that a key's definition in block 0 of a QGL file's bytes
// includes, in their order.
std::vector<std::uint16_t> IncludesOf(const std::string& qgl, std::uint16_t key) {
  auto u16 = [&](std::size_t at) {
    return at + 2 <= qgl.size() ? std::uint16_t(std::uint8_t(qgl[at]) | (std::uint8_t(qgl[at + 1]) << 8)) : 0;
  };
  std::vector<std::uint16_t> keys;
  const int i = int(key) - int(u16(QGLHEADER::kFirstChar));
  if (i < 0 || i >= QGL_NUM_ENTRIES) return keys;
  const std::uint16_t off = u16(QGL_HEADER_SIZE + std::size_t(i) * QGL_ENTRY_SIZE);
  for (std::size_t at = off; off && at + 3 <= qgl.size(); at += 3) {
    const std::uint8_t type = std::uint8_t(qgl[at]) & 0x0F;
    if (type == TRI_END) break;
    if (type == TRI_INCLUDE) keys.push_back(u16(at + 1));
  }
  return keys;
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
  // The writer says which characters it stored with components (and the
  // QGL font must include exactly those).
  bool listsComponents = false;
};

int Round512(int v, int em) { return int(std::floor(double(v) / em * 512.0 + 0.5)); }
int Trunc512(int v, int) { return int(std::trunc(double(v) * 0.512)); }

const Format kFormats[] = {
    {"digifont",
     WriteDigiFont,
     [](const WFont& f, const std::string&) {
       char n[16];
       std::snprintf(n, sizeof n, "X%04X.QGL", 0x1a00 + f.id);
       return std::string(n);
     },
     Round512,
     {"move", "line", "curve", "tension curve", "tension line", "byte run", "number run", "mode",
      "component"},
     {},
     192,
     "digifont",
     true},
    {"bitstream",
     WriteBitstream,
     [](const WFont& f, const std::string&) {
       static const char kCodes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
       return std::string("BITS") + kCodes[(f.id / 36) % 36] + kCodes[f.id % 36] + "X.QGL";
     },
     Round512,
     {"move", "line", "curve", "unused", "component", "scaled component"},
     {},
     kMaxPixelDifference,
     "bitstream"},
    {"nimbusq",
     WriteNimbusQ,
     [](const WFont&, const std::string& base) { return base + ".QGL"; },
     Trunc512,
     {"move", "line", "curve", "vline", "hline", "shortline", "shortcurve", "accented", "ignored"},
     {"--compress"},
     192,
     "nimbusq"},
    {"nimbusq",
     WriteNimbusQ,
     [](const WFont&, const std::string& base) { return base + ".QGL"; },
     Trunc512,
     {"move", "line", "curve", "vline", "hline", "shortline", "shortcurve", "accented", "ignored"},
     {"--no-compress"},
     kMaxPixelDifference,
     "nimbusq_uncompressed"},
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
  int glyphs = 0, widths = 0, kernPairs = 0, composites = 0;
  std::vector<GlyphResult> results;
  std::vector<std::string> faults;
};

// Decodes every key of the QGL file (block 0) and compares it with what
// was written for the font.
void CheckFont(Rasterizer& ras, const Format& fmt, const WFont& f, const Written& w,
               const std::string& dosQgl, const std::string& qglBytes, Check* out) {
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
    // A character stored with components is drawn by including them, and
    // only such a character includes others.
    const auto comps = w.components.find(key);
    const std::vector<std::uint16_t> includes = IncludesOf(qglBytes, key);
    if (fmt.listsComponents &&
        includes != (comps == w.components.end() ? std::vector<std::uint16_t>{} : comps->second))
      fault("key " + std::to_string(key) + ": " + std::to_string(includes.size()) + " includes, " +
            std::to_string(comps == w.components.end() ? 0 : comps->second.size()) + " components written");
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
    r.where = f.psName + " " + g->name + (includes.empty() ? "" : " (composite)");
    if (!includes.empty()) ++out->composites;
    r.maxPixel = fmt.maxPixel;
    Frame fr(ras, kPixelsPerEm, {{&ours, em}, {&original, double(f.em)}});
    Frame::Raster oe, on, ge, gn;
    r.evenOdd = r.nonZero = Difference::Total();
    if (fr.Draw(original, f.em, FT_OUTLINE_EVEN_ODD_FILL, &ge) &&
        fr.Draw(original, f.em, FT_OUTLINE_NONE, &gn)) {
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

class ReadersRoundTrip : public e2etest::TemporaryFolderTest, public ::testing::WithParamInterface<int> {
 protected:
  ReadersRoundTrip() : TemporaryFolderTest("kr") {}
  bool ViewAsDriveD(const fs::path& dir) {
    plat::ResetFiles();
    plat::dosfs::Reset();
    return plat::dosfs::SetRoot((tmp / "view").string()) && plat::dosfs::MapDrive('D', dir.string());
  }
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
        std::vector<std::string> args = {"--root", root.string(), "convert", "-t",
                                         fmt.type, "-q",          "-o",      outDir.string()};
        args.insert(args.end(), fmt.options.begin(), fmt.options.end());
        args.push_back((tmp / "src" / j.base / j.written.source).string());
        testsupport::Outcome r = Kernola(args, tmp / ("err" + std::to_string(t)));
        if (r.status != 0)
          j.fault = fonts[i] + ": kernola exit status " + std::to_string(r.status) + " " + r.err;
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
    CheckFont(ras, fmt, j.font, j.written, "D:\\" + Upper(qgl), testsupport::Slurp(outDir / qgl), &check);
  }
  std::vector<GlyphResult>& r = check.results;
  const std::size_t bad = WorstFirst(r);
  std::printf(
      "[ %s ] %zu Latin Modern fonts: %d glyphs compared (%d composite; %zu not close), %d widths, %d "
      "kern pairs, %d glyphs the format cannot hold; worst mean distance %.3f px (%s)\n",
      fmt.label, fonts.size(), check.glyphs, check.composites, bad, check.widths, check.kernPairs, omitted,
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
    for (std::size_t i = 0; i < std::min<std::size_t>(check.faults.size(), 30); ++i)
      o << "\n  " << check.faults[i];
    return o.str();
  }();
}

std::string FormatName(const ::testing::TestParamInfo<int>& p) { return kFormats[p.param].label; }
INSTANTIATE_TEST_SUITE_P(Formats, ReadersRoundTrip, ::testing::Range(0, int(std::size(kFormats))),
                         FormatName);

// "Convert All!" and the font list of each type over a directory that
// holds several fonts of the format.
TEST_F(ReadersRoundTrip, AllAndListOverADirectoryOfEachFormat) {
  const char* const fonts[] = {"lmr10", "lmbx10", "lmtt10"};
  for (const Format& fmt : kFormats) {
    if (fmt.options.size() && fmt.options[0] == "--no-compress") continue;
    SCOPED_TRACE(fmt.label);
    const fs::path dir = tmp / fmt.type / "src", out = tmp / fmt.type / "out", root = tmp / fmt.type / "root";
    fs::create_directories(out);
    std::vector<std::string> qgls;
    int id = 40;
    for (const char* font : fonts) {
      WFont f;
      std::string why;
      ASSERT_TRUE(LoadType1(std::string(LmPfbDir()) + "/" + font + ".pfb",
                            std::string(LmAfmDir()) + "/" + font + ".afm", id, &f, &why))
          << why;
      const std::string base = "G" + std::to_string(id++);
      WriteFiles(fmt.write(f, base), dir);
      qgls.push_back(fmt.qglName(f, base));
    }
    testsupport::Outcome l = testsupport::RunProgram({std::string(KERNOLA_BIN_DIR) + "/kernola", "--root",
                                                      root.string(), "list", "-t", fmt.type, dir.string()},
                                                     tmp / "list.txt", tmp / "err");
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(std::count(l.out.begin(), l.out.end(), '\n'), 3) << l.out;
    testsupport::Outcome r = Kernola(
        {"--root", root.string(), "convert", "-t", fmt.type, "-q", "-o", out.string(), "--all", dir.string()},
        tmp / "err");
    EXPECT_EQ(r.status, 0) << r.err;
    for (const std::string& q : qgls) EXPECT_FALSE(FindQgl(out, q).empty()) << q;
  }
  // Substitution fonts: every AFM of a directory over one visual font.
  const fs::path dir = tmp / "subst" / "src", out = tmp / "subst" / "out", root = tmp / "subst" / "root";
  fs::create_directories(dir);
  fs::create_directories(out);
  for (const char* font : fonts)
    fs::copy_file(std::string(LmAfmDir()) + "/" + font + ".afm", dir / (std::string(font) + ".afm"));
  ASSERT_EQ(Kernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", out.string(), "--afm-dir",
                     LmAfmDir(), "--file", "VIS.QGL", std::string(LmPfbDir()) + "/lmss10.pfb"},
                    tmp / "err")
                .status,
            0);
  testsupport::Outcome l =
      testsupport::RunProgram({std::string(KERNOLA_BIN_DIR) + "/kernola", "--root", root.string(), "list",
                               "-t", "substitution", dir.string()},
                              tmp / "list.txt", tmp / "err");
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_NE(l.out.find("LMRoman10-Regular"), std::string::npos) << l.out;
  testsupport::Outcome r =
      Kernola({"--root", root.string(), "convert", "-t", "substitution", "-q", "-o", out.string(), "--visual",
               (out / FindQgl(out, "VIS.QGL")).string(), "--all", dir.string()},
              tmp / "err");
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* q : {"LMR10.QGL", "LMBX10.QGL", "LMTT10.QGL"}) EXPECT_FALSE(FindQgl(out, q).empty()) << q;
}

// Damaged sources converted into a QGL file that holds fonts already: each
// is reported, and the file stays as it was.
TEST_F(ReadersRoundTrip, DamagedSourcesLeaveAQglFileOfOtherFontsAsItWas) {
  const fs::path out = tmp / "out", src = tmp / "src", root = tmp / "root";
  fs::create_directories(out);
  fs::create_directories(src);
  for (const char* pfb : {"lmr10", "lmbx10"})
    ASSERT_EQ(
        Kernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", out.string(), "--afm-dir",
                 LmAfmDir(), "--file", "KEEP.QGL", std::string(LmPfbDir()) + "/" + pfb + ".pfb"},
                tmp / "err")
            .status,
        0);
  const fs::path keep = out / FindQgl(out, "KEEP.QGL");
  const std::string before = testsupport::Slurp(keep);
  ASSERT_GT(before.size(), 4000u);
  WFont f;
  std::string why;
  ASSERT_TRUE(LoadType1(std::string(LmPfbDir()) + "/lmtt10.pfb", std::string(LmAfmDir()) + "/lmtt10.afm", 7,
                        &f, &why));
  auto put = [&](const std::string& name, std::string bytes) {
    std::ofstream o(src / name, std::ios::binary);
    o.write(bytes.data(), std::streamsize(bytes.size()));
  };
  std::string dfi = WriteDigiFont(f, "BAD").files["BAD.DFI"];
  dfi[0] ^= 1;  // the file mark
  put("BAD.DFI", dfi);
  Written bs = WriteBitstream(f, "BAD");
  put("BAD.TDF", bs.files["BAD.TDF"]);  // without its .BEZ
  put("BAD.AFM", "FontName Bad\nStartCharMetrics 1\nC 65 ; WX 500 ; N A ;\nEndCharMetrics\n");
  put("VIS.QGL", "not a QGL font");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"-t", "digifont", (src / "BAD.DFI").string()}, ""},
      {{"-t", "bitstream", (src / "BAD.TDF").string()}, "Can't open the .BEZ file."},
      {{"-t", "substitution", "--visual", (src / "VIS.QGL").string(), (src / "BAD.AFM").string()},
       "kernola: cannot open the QGL file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1]);
    std::vector<std::string> args = {"--root", root.string(), "convert", "-q",      "--yes",
                                     "-o",     out.string(),  "--file",  "KEEP.QGL"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    testsupport::Outcome r = Kernola(args, tmp / "err");
    EXPECT_EQ(r.status, 1) << r.err;
    if (!c.message.empty()) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    EXPECT_EQ(testsupport::Slurp(keep), before);
  }
}

// DigiFont components that cannot be drawn as they stand: one naming a
// character the font does not have, one naming the character itself, and
// a chain of characters each holding the next, deeper than includes nest.
// The conversion stores each as an include; reading the font back draws
// what can be drawn and stops there, and the font exports.
TEST_F(ReadersRoundTrip, DigiFontComponentsOfNothingOfThemselvesAndTooDeep) {
  auto square = [](int x, int y, int side) {
    return WContour{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  };
  WFont f;
  f.psName = "Parts", f.fullName = "Parts Test", f.weight = "Medium", f.id = 9;
  auto add = [&](std::uint16_t key, WContour own, std::vector<WComponent> parts) {
    WGlyph g;
    g.key = key, g.name = KeyName(key), g.width = 500;
    g.contours = {own};
    g.components = parts;
    f.glyphs.push_back(g);
  };
  add('A', square(0, 0, 400), {});
  add('B', square(0, 0, 300), {{'Z', 50, 50}});  // the font has no Z
  add('C', square(0, 0, 300), {{'C', 100, 0}});
  // a holds b holds c ... holds l: twelve levels. (The last square is of
  // another size: a copy of another character would be stored as one.)
  for (char k = 'a'; k <= 'l'; ++k)
    add(std::uint16_t(k), square(20 * (k - 'a'), 0, k == 'l' ? 12 : 10),
        k == 'l' ? std::vector<WComponent>{} : std::vector<WComponent>{{std::uint16_t(k + 1), 0, 0}});
  const Written w = WriteDigiFont(f, "PARTS");
  ASSERT_EQ(w.uses.at("component"), 2 + 11);
  WriteFiles(w, tmp / "src");
  const fs::path out = tmp / "out", root = tmp / "root";
  fs::create_directories(out);
  testsupport::Outcome r = Kernola({"--root", root.string(), "convert", "-t", "digifont", "-q", "-o",
                                    out.string(), (tmp / "src" / w.source).string()},
                                   tmp / "err");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string qgl = FindQgl(out, "X1A09.QGL");
  ASSERT_FALSE(qgl.empty());
  const std::string bytes = testsupport::Slurp(out / qgl);
  EXPECT_EQ(IncludesOf(bytes, 'A'), std::vector<std::uint16_t>{});
  EXPECT_EQ(IncludesOf(bytes, 'B'), std::vector<std::uint16_t>{'Z'});
  EXPECT_EQ(IncludesOf(bytes, 'C'), std::vector<std::uint16_t>{'C'});
  EXPECT_EQ(IncludesOf(bytes, 'a'), std::vector<std::uint16_t>{'b'});
  EXPECT_EQ(IncludesOf(bytes, 'k'), std::vector<std::uint16_t>{'l'});

  ASSERT_TRUE(ViewAsDriveD(out));
  QglReader().Reset();
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(("D:\\" + Upper(qgl)).c_str(), &of, plat::OF_READ);
  ASSERT_NE(h, plat::HFILE_ERROR);
  RedoFileParams(0, 0, h);
  ASSERT_TRUE(ReadSelectedHeader(h) && LoadQglCharEntries(h));
  struct Case {
    std::uint16_t key;
    std::size_t contours;  // drawn
    bool refused;          // an include was refused
  } cases[] = {
      {'A', 1, false},
      {'B', 1, false},  // nothing to include: the square alone
      {'C', 1, true},   // itself: refused
      {'k', 2, false},
      {'l', 1, false},
      // a and the eight levels below it; the include of the tenth is refused.
      {'a', 1 + QGL_MAX_INCLUDE_DEPTH, true},
      {'d', 9, false},  // d .. l: just as deep as includes nest
      {'c', 9, true},   // c .. k; l is one level too deep
  };
  plat::Block def = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(1, char(c.key)));
    ASSERT_TRUE(SeekToCharDefn(c.key, h));
    ReadCharDefn(h, def);
    const Shape shape = ShapeOfCharDef(def);
    EXPECT_EQ(shape.size(), c.contours);
    EXPECT_EQ(QglReader().bIncludeRefused, c.refused);
    // Each square drawn where its own character put it: the levels from
    // the character's own down.
    if (c.key < 'a') continue;
    std::vector<double> xs, want;
    for (const Contour& k : shape) xs.push_back(k[0].x);
    for (std::size_t i = 0; i < c.contours; ++i)
      want.push_back(std::floor(20.0 * double(c.key - 'a' + int(i)) * 0.512 + 0.5));
    std::sort(xs.begin(), xs.end());
    EXPECT_EQ(xs, want);
  }
  plat::FileClose(h);

  // The exporters decode the characters the same way.
  const fs::path pfb = tmp / "pfb";
  fs::create_directories(pfb);
  r = Kernola({"--root", root.string(), "convert", "-t", "qgl-to-type1", "-q", "-o", pfb.string(),
               (out / qgl).string()},
              tmp / "err");
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> written;
  for (const auto& e : fs::directory_iterator(pfb)) written.push_back(Upper(e.path().extension().string()));
  EXPECT_NE(std::find(written.begin(), written.end(), ".PFB"), written.end()) << r.err;
  // Those whose includes were refused are named, and only those.
  for (char k : std::string("Cabc"))
    EXPECT_NE(r.err.find(std::string("The character ") + k + " refers to another"), std::string::npos)
        << k << r.err;
  for (char k : std::string("ABdkl"))
    EXPECT_EQ(r.err.find(std::string("The character ") + k + " refers to another"), std::string::npos)
        << k << r.err;
}

// ---- substitution fonts --------------------------------------------------------

namespace subst {

std::string Slurp(const fs::path& p) { return testsupport::Slurp(p); }
std::uint16_t U16(const std::string& b, std::size_t at) {
  return at + 2 <= b.size() ? std::uint16_t(std::uint8_t(b[at]) | (std::uint8_t(b[at + 1]) << 8)) : 0;
}

// One font block of a QGL file's bytes.
struct Block {
  const std::string* bytes = nullptr;
  std::size_t start = 0;
  std::uint16_t Word(std::size_t off) const { return U16(*bytes, start + off); }
  std::uint16_t Em() const { return Word(QGLHEADER::kEmSize); }
  std::uint16_t Style() const { return Word(QGLHEADER::kStyle); }
  // The entry of a key: offset, width, kern list.
  std::uint16_t Entry(std::uint16_t key, int field) const {
    int i = int(key) - int(Word(QGLHEADER::kFirstChar));
    return i < 0 || i >= QGL_NUM_ENTRIES
               ? 0
               : Word(QGL_HEADER_SIZE + std::size_t(i) * QGL_ENTRY_SIZE + 2 * field);
  }
  // The key's definition up to and including its end tri.
  std::string Tris(std::uint16_t key) const {
    std::uint16_t off = Entry(key, 0);
    if (!off) return "";
    std::size_t at = start + off, end = at;
    while (end + 3 <= bytes->size() && (std::uint8_t((*bytes)[end]) & 0x0F) != TRI_END) end += 3;
    return bytes->substr(at, end + 3 - at);
  }
  std::vector<std::pair<std::uint16_t, std::int16_t>> Kerns(std::uint16_t key) const {
    std::vector<std::pair<std::uint16_t, std::int16_t>> v;
    std::uint16_t off = Entry(key, 2);
    for (std::size_t at = start + off; off && at + 4 <= bytes->size() && U16(*bytes, at); at += 4)
      v.push_back({U16(*bytes, at), std::int16_t(U16(*bytes, at + 2))});
    return v;
  }
};

std::vector<Block> Blocks(const std::string& bytes) {
  std::vector<Block> v;
  for (std::size_t at = 0; at + QGL_HEADER_SIZE <= bytes.size() && v.size() < 8;) {
    v.push_back({&bytes, at});
    std::uint16_t len = U16(bytes, at);
    if (!len) break;
    at += len;
  }
  return v;
}

struct Afm {
  std::vector<std::pair<std::uint16_t, int>> chars;  // the first 268 character lines that name a key
  std::vector<std::tuple<std::uint16_t, std::uint16_t, int>> kerns;
};

std::uint16_t KeyOfName(const std::string& n) {
  for (int k = 32; k < 256; ++k)
    if (n == KeyName(std::uint16_t(k))) return std::uint16_t(k);
  return 0;
}

Afm ReadAfm(const fs::path& p) {
  Afm a;
  std::ifstream in(p);
  std::string line;
  int charLines = -1, kernLines = 0;
  while (std::getline(in, line)) {
    std::istringstream ws(line);
    std::vector<std::string> w;
    for (std::string t; ws >> t;) w.push_back(t);
    if (w.empty()) continue;
    if (w[0] == "StartCharMetrics") {
      charLines = 0;
      continue;
    }
    if (w[0] == "EndCharMetrics") {
      charLines = -1;
      continue;
    }
    if (w[0] == "StartKernPairs" && w.size() > 1) {
      kernLines = std::atoi(w[1].c_str());
      continue;
    }
    if (charLines >= 0 && charLines < 268) {
      ++charLines;
      if (w.size() >= 8 && w[0] == "C" && w[3] == "WX" && w[6] == "N")
        if (std::uint16_t k = KeyOfName(w[7]))
          a.chars.push_back({k, int(std::strtol(w[4].c_str(), nullptr, 10))});
    } else if (kernLines > 0) {
      --kernLines;
      if (w.size() >= 4 && w[0] == "KPX")
        if (std::uint16_t l = KeyOfName(w[1]), r = KeyOfName(w[2]); l && r)
          a.kerns.push_back({l, r, int(std::strtol(w[3].c_str(), nullptr, 10))});
    }
  }
  return a;
}

int Scaled(int v, int em) { return int(std::floor(double(v) * em * 0.001 + 0.5)); }

// What the substitution font made from afm over the visual block must hold.
std::vector<std::string> Faults(const std::string& name, const Block& ours, const Block& visual,
                                const Afm& afm) {
  std::vector<std::string> f;
  auto fault = [&](const std::string& s) { f.push_back(name + ": " + s); };
  const int em = visual.Em();
  if (ours.Em() != em) fault("em " + std::to_string(ours.Em()) + ", visual " + std::to_string(em));
  std::map<std::uint16_t, int> width;
  for (auto [k, wx] : afm.chars) width[k] = Scaled(wx, em);  // a key given twice keeps the later width
  for (int k = 32; k < 256; ++k) {
    const std::uint16_t key = std::uint16_t(k);
    auto it = width.find(key);
    const std::string t = ours.Tris(key);
    if (it == width.end()) {
      if (!t.empty()) fault("key " + std::to_string(k) + " has an outline but no AFM line");
      continue;
    }
    if (std::int16_t(ours.Entry(key, 1)) != it->second)
      fault("key " + std::to_string(k) + ": width " + std::to_string(std::int16_t(ours.Entry(key, 1))) +
            ", AFM " + std::to_string(it->second));
    if (t != visual.Tris(key)) fault("key " + std::to_string(k) + ": its tris are not the visual font's");
  }
  std::map<std::uint16_t, std::vector<std::pair<std::uint16_t, std::int16_t>>> kerns;
  for (auto [l, r, v] : afm.kerns) kerns[l].push_back({r, std::int16_t(Scaled(v, em))});
  for (int k = 32; k < 256; ++k)
    if (ours.Kerns(std::uint16_t(k)) != kerns[std::uint16_t(k)])
      fault("key " + std::to_string(k) + ": " + std::to_string(ours.Kerns(std::uint16_t(k)).size()) +
            " kern pairs, AFM " + std::to_string(kerns[std::uint16_t(k)].size()));
  return f;
}

}  // namespace subst

class Substitution : public ReadersRoundTrip {};

TEST_F(Substitution, LatinModernMetricsOverTheOutlinesOfAnotherStyle) {
  const fs::path out = tmp / "out", root = tmp / "root";
  fs::create_directories(out);
  const fs::path afmDir = LmAfmDir();
  // The visual font: Latin Modern Roman, normal and bold in one file.
  ASSERT_EQ(Kernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", out.string(), "--afm-dir",
                     afmDir.string(), std::string(LmPfbDir()) + "/lmr10.pfb"},
                    tmp / "err")
                .status,
            0);
  ASSERT_EQ(Kernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", out.string(), "--afm-dir",
                     afmDir.string(), "--file", "LMR10.QGL", std::string(LmPfbDir()) + "/lmbx10.pfb"},
                    tmp / "err")
                .status,
            0);
  const fs::path visualPath = out / FindQgl(out, "LMR10.QGL");
  const std::string visualBytes = subst::Slurp(visualPath);
  const std::vector<subst::Block> visual = subst::Blocks(visualBytes);
  ASSERT_EQ(visual.size(), 2u);

  std::vector<std::string> all = LmodernFonts(), fonts;
  for (std::size_t i = 0; i < all.size(); i += kFontStride)
    if (all[i] != "lmr10" && all[i] != "lmbx10") fonts.push_back(all[i]);
  int checked = 0;
  for (const std::string& font : fonts) {
    SCOPED_TRACE(font);
    testsupport::Outcome r =
        Kernola({"--root", root.string(), "convert", "-t", "substitution", "-q", "-o", out.string(),
                 "--visual", visualPath.string(), (afmDir / (font + ".afm")).string()},
                tmp / "err");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string mine = subst::Slurp(out / FindQgl(out, Upper(font) + ".QGL"));
    const std::vector<subst::Block> blocks = subst::Blocks(mine);
    ASSERT_EQ(blocks.size(), 1u);
    // The visual block of the new font's style, else the last one.
    const subst::Block& v = blocks[0].Style() == STYLE_NORMAL ? visual[0] : visual[1];
    const subst::Afm afm = subst::ReadAfm(afmDir / (font + ".afm"));
    EXPECT_FALSE(afm.chars.empty());
    for (const std::string& f : subst::Faults(font, blocks[0], v, afm)) ADD_FAILURE() << f;
    std::string psFile(mine.data() + QGLHEADER::kPSFile, strnlen(mine.data() + QGLHEADER::kPSFile, 16));
    EXPECT_EQ(psFile, Upper(font) + ".PFB");
    ++checked;
  }
  std::printf("[ substitution ] %d Latin Modern AFM files over the outlines of LMR10.QGL\n", checked);
  const std::string ini = subst::Slurp(root / "C" / "ORNAGRAF" / "KERNOLA.INI");
  ASSERT_FALSE(fonts.empty());
  EXPECT_NE(ini.find(" " + Upper(fonts[0]) + ".QGL 0\r\n"), std::string::npos) << ini;
}

TEST_F(Substitution, DialogSixAnswersAndTheVisualBlockFromTheCommandLine) {
  const fs::path out = tmp / "out", root = tmp / "root";
  fs::create_directories(out);
  const fs::path afmDir = LmAfmDir();
  for (const char* pfb : {"lmr10", "lmbx10"})
    ASSERT_EQ(
        Kernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", out.string(), "--afm-dir",
                 afmDir.string(), "--file", "VIS.QGL", std::string(LmPfbDir()) + "/" + pfb + ".pfb"},
                tmp / "err")
            .status,
        0);
  const fs::path visualPath = out / FindQgl(out, "VIS.QGL");
  const std::string visualBytes = subst::Slurp(visualPath);
  const std::vector<subst::Block> visual = subst::Blocks(visualBytes);
  ASSERT_EQ(visual.size(), 2u);
  // Block 1 (bold): the new font takes its style, and so its outlines.
  testsupport::Outcome r = Kernola({"--root", root.string(), "convert", "-t", "substitution", "-q", "-o",
                                    out.string(), "--visual", visualPath.string(), "--visual-block", "1",
                                    "--download", "SANS.PFB", "--resident", (afmDir / "lmss10.afm").string()},
                                   tmp / "err");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string mine = subst::Slurp(out / FindQgl(out, "LMSS10.QGL"));
  const std::vector<subst::Block> blocks = subst::Blocks(mine);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].Style(), STYLE_BOLD);
  for (const std::string& f :
       subst::Faults("lmss10", blocks[0], visual[1], subst::ReadAfm(afmDir / "lmss10.afm")))
    ADD_FAILURE() << f;
  EXPECT_EQ(std::string(mine.data() + QGLHEADER::kPSFile, 8), "SANS.PFB");
  const std::string ini = subst::Slurp(root / "C" / "ORNAGRAF" / "KERNOLA.INI");
  EXPECT_NE(ini.find("=2 LMSS10.QGL 1\r\n"), std::string::npos) << ini;
  // A later font of another type is not resident.
  ASSERT_EQ(Kernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", out.string(), "--afm-dir",
                     afmDir.string(), std::string(LmPfbDir()) + "/lmtt10.pfb"},
                    tmp / "err")
                .status,
            0);
  EXPECT_NE(subst::Slurp(root / "C" / "ORNAGRAF" / "KERNOLA.INI").find(" LMTT10.QGL 0\r\n"),
            std::string::npos);

  // Without a visual font the file dialog is cancelled: nothing is written.
  r = Kernola({"--root", root.string(), "convert", "-t", "substitution", "-q", "-o", out.string(),
               (afmDir / "lmtt12.afm").string()},
              tmp / "err");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no visual font was chosen"), std::string::npos) << r.err;
  EXPECT_TRUE(FindQgl(out, "LMTT12.QGL").empty());
  // A block the visual font does not have.
  r = Kernola({"--root", root.string(), "convert", "-t", "substitution", "-q", "-o", out.string(), "--visual",
               visualPath.string(), "--visual-block", "2", (afmDir / "lmtt12.afm").string()},
              tmp / "err");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("has no block 2"), std::string::npos) << r.err;
}

}  // namespace
