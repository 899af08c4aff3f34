// The Type 1 fonts people have, through the kernola program: every Type 1
// font of Debian's texlive-fonts-recommended (.pfb) and fonts-urw-base35
// (.pfb and .t1), each glyph of the QGL file rasterized beside FreeType's
// outline of the original, widths and kern pairs checked against the AFM
// file that belongs to the font; then conversions that must fail (a file
// cut short, a font without one character the reader can take) and the
// forms of one font that must give one QGL file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/e2e/type1_check.h"

namespace {

using namespace type1_e2e;

// The sanitizer build checks every sixth font: the whole set runs in the
// normal build.
#ifdef KERNOLA_SAMPLED
constexpr std::size_t kEvery = 6;
#else
constexpr std::size_t kEvery = 1;
#endif

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return s;
}

// The files a Debian package installed, from dpkg's list of them.
std::vector<std::string> PackageFiles(const std::string& package) {
  std::vector<std::string> files;
  for (const char* suffix : {".list", ":all.list"}) {
    std::ifstream in("/var/lib/dpkg/info/" + package + suffix);
    for (std::string line; std::getline(in, line);) files.push_back(line);
  }
  return files;
}

bool EndsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The value of an AFM file's FontName line.
std::string AfmFontName(const fs::path& afm) {
  std::ifstream in(afm);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> w = Words(line);
    if (w.size() >= 2 && w[0] == "FontName") return w[1];
  }
  return "";
}

std::string PostScriptName(FT_Library lib, const fs::path& font) {
  FT_Face face = nullptr;
  if (FT_New_Face(lib, font.c_str(), 0, &face) != 0) return "";
  const char* n = FT_Get_Postscript_Name(face);
  std::string name = n ? n : "";
  FT_Done_Face(face);
  return name;
}

// One conversion: the font, the AFM file that belongs to it (same name as
// the font file whatever the case, and the same FontName), and the folder
// the program is told to find AFM files in.
struct Job {
  std::string set;
  FontFiles files;
  fs::path afmDir;
};

// The fonts of a package (files ending in one of `endings` below `under`),
// each with its AFM file among the package's .afm files. A font whose AFM
// of the same name is another font's gets that folder all the same: the
// program must see that and keep the font's own widths.
std::vector<Job> PackageJobs(FT_Library lib, const std::string& package, const std::string& under,
                             const std::vector<std::string>& endings) {
  std::vector<std::string> files = PackageFiles(package);
  std::map<std::string, std::vector<fs::path>> afms;  // lower-case stem -> files
  for (const std::string& f : files)
    if (EndsWith(f, ".afm")) afms[Lower(fs::path(f).stem().string())].push_back(f);
  std::vector<Job> jobs;
  std::sort(files.begin(), files.end());
  for (const std::string& f : files) {
    if (f.rfind(under, 0) != 0) continue;
    if (std::none_of(endings.begin(), endings.end(), [&](const std::string& e) { return EndsWith(f, e); }))
      continue;
    std::error_code ec;
    if (!fs::is_regular_file(f, ec)) continue;
    Job j{package, {fs::path(f).filename().string(), f, {}}, fs::path(f).parent_path()};
    const std::string psName = PostScriptName(lib, f);
    const auto it = afms.find(Lower(fs::path(f).stem().string()));
    if (it != afms.end()) {
      j.afmDir = it->second.front().parent_path();
      for (const fs::path& a : it->second)
        if (AfmFontName(a) == psName) {
          j.files.afm = a;
          j.afmDir = a.parent_path();
          break;
        }
    }
    jobs.push_back(std::move(j));
  }
  return jobs;
}

struct Converted {
  int status = -1;
  std::string err;
  fs::path qgl;  // the one QGL file written, "" when none
};

// Runs the jobs, one kernola process each and a few side by side, each
// into a folder of its own (outDir/N) with an environment root of its own.
std::vector<Converted> ConvertJobs(const std::vector<Job>& jobs, const fs::path& work,
                                   const fs::path& outDir) {
  std::vector<Converted> done(jobs.size());
  ForEachSideBySide(jobs.size(), [&](unsigned t, std::size_t i) {
    const fs::path root = work / ("w" + std::to_string(t));
    const fs::path out = outDir / std::to_string(i);
    fs::create_directories(out);
    Outcome r = RunKernola({"--root", root.string(), "convert", "-t", "type1", "-q", "--yes", "-o",
                            out.string(), "--afm-dir", jobs[i].afmDir.string(), jobs[i].files.font.string()},
                           work / ("err" + std::to_string(t)));
    done[i].status = r.status;
    done[i].err = r.err;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(out, ec))
      if (e.path().extension() == ".QGL") done[i].qgl = e.path();
  });
  return done;
}

// Glyphs the orientation check of QGL outlines cannot turn right: it tells
// holes by how contours nest, and these are drawn of contours that cross
// one another (the two triangles of the star; their middle is a hole of
// neither). As stored they are compared all the same.
bool OrientationCannotTell(const GlyphResult& g) {
  return g.font == "wasy10.pfb" && g.glyph == "davidsstar" && CloseOnAverage(g.evenOdd);
}

int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class Type1Fonts : public TemporaryFolderTest {};

TEST_F(Type1Fonts, EveryFontOfTheTeXAndUrwPackagesConvertsFaithfully) {
  Rasterizer ras;
  ASSERT_TRUE(ras.ok());
  std::vector<Job> all;
  for (Job& j : PackageJobs(ras.lib(), "texlive-fonts-recommended", "/usr/share/texlive/", {".pfb"}))
    all.push_back(j);
  const std::size_t tex = all.size();
  for (Job& j : PackageJobs(ras.lib(), "fonts-urw-base35", "/usr/share/fonts/", {".pfb", ".t1"}))
    all.push_back(j);
  ASSERT_GE(tex, 150u) << "texlive-fonts-recommended is not installed";
  ASSERT_GE(all.size() - tex, 70u) << "fonts-urw-base35 is not installed";
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < all.size(); i += kEvery) jobs.push_back(all[i]);

  const fs::path outDir = tmp / "out";
  const std::vector<Converted> done = ConvertJobs(jobs, tmp, outDir);
  ASSERT_TRUE(ViewAsDriveD(tmp, outDir));

  struct SetTotals {
    int fonts = 0, glyphs = 0, widths = 0, kernPairs = 0, withAfm = 0;
    std::vector<std::string> overLimit;  // font/glyph
    int overLimitNotClose = 0;
  };
  std::map<std::string, SetTotals> totals;
  std::vector<std::string> faults;
  std::vector<GlyphResult> bad;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const Job& j = jobs[i];
    SetTotals& t = totals[j.set];
    if (done[i].status != 0 || done[i].qgl.empty()) {
      faults.push_back(j.files.label + ": kernola exit status " + std::to_string(done[i].status) + " " +
                       done[i].err);
      continue;
    }
    ++t.fonts;
    t.withAfm += j.files.afm.empty() ? 0 : 1;
    FontCheck check;
    CheckFont(ras, j.files, "D:\\" + std::to_string(i) + "\\" + done[i].qgl.filename().string(), &check);
    t.glyphs += check.glyphs;
    t.widths += check.widths;
    t.kernPairs += check.kernPairs;
    for (const std::string& f : check.faults) faults.push_back(f);
    int over = 0;
    for (const GlyphResult& g : check.results) {
      if (g.overLimit) {
        t.overLimit.push_back(g.font + "/" + g.glyph);
        ++over;
        if (!g.Faithful()) ++t.overLimitNotClose;
      } else if (!g.Faithful() && !OrientationCannotTell(g)) {
        bad.push_back(g);
      }
    }
    // Each glyph over the limits is said so: the program reports it.
    if (Count(done[i].err, "A character is too complex to convert.") < (over > 0 ? 1 : 0))
      faults.push_back(j.files.label + ": glyphs over the limits, and nothing said");
  }

  for (const auto& [set, t] : totals) {
    std::string names;
    for (const std::string& n : t.overLimit) names += " " + n;
    std::printf(
        "[ %s ] %d fonts converted and checked (%d with their AFM file): %d glyphs compared, %d widths,"
        " %d kern pairs; %zu glyphs over the size limits (%d of them not close):%s\n",
        set.c_str(), t.fonts, t.withAfm, t.glyphs, t.widths, t.kernPairs, t.overLimit.size(),
        t.overLimitNotClose, names.c_str());
  }
  std::sort(bad.begin(), bad.end(),
            [](const GlyphResult& a, const GlyphResult& b) { return a.Distance() > b.Distance(); });
  EXPECT_TRUE(bad.empty()) << [&] {
    std::ostringstream o;
    o << bad.size() << " glyphs within the limits are not close to their original; the worst:";
    for (std::size_t i = 0; i < std::min<std::size_t>(bad.size(), 200); ++i)
      o << "\n  " << bad[i].font << " " << bad[i].glyph << " (key " << bad[i].key
        << "): as stored, even-odd: " << bad[i].evenOdd << "; oriented, non-zero: " << bad[i].nonZero;
    return o.str();
  }();
  EXPECT_TRUE(faults.empty()) << [&] {
    std::ostringstream o;
    o << faults.size() << " faults; the first:";
    for (std::size_t i = 0; i < std::min<std::size_t>(faults.size(), 40); ++i) o << "\n  " << faults[i];
    return o.str();
  }();
}

// ---- conversions that must fail, and forms of one font ----------------------

const fs::path kLmr10 = "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb";
const fs::path kLmAfm = "/usr/share/texmf/fonts/afm/public/lm";

std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

// A font whose only glyph has a charstring longer than the reader takes.
std::string FontWithoutAConvertibleGlyph(const fs::path& work) {
  std::string text =
      "%!PS-AdobeFont-1.0: KernolaHuge-Regular 001.000\n11 dict begin\n/FontInfo 2 dict dup begin\n"
      "/FamilyName (Kernola Huge) readonly def\nend readonly def\n/FontName /KernolaHuge-Regular def\n"
      "/PaintType 0 def\n/FontType 1 def\n/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n"
      "/Encoding StandardEncoding def\n/FontBBox {0 0 1000 1000} readonly def\ncurrentdict end\n"
      "currentfile eexec\ndup /Private 8 dict dup begin\n/RD {string currentfile exch readstring pop} "
      "executeonly def\n"
      "/ND {noaccess def} executeonly def\n/NP {noaccess put} executeonly def\n/password 5839 def\n"
      "/Subrs 1 array\ndup 0 {\n\treturn\n\t} NP\nND\n2 index /CharStrings 2 dict dup begin\n"
      "/.notdef {\n\t0 500 hsbw\n\tendchar\n\t} ND\n/A {\n\t0 500 hsbw\n";
  for (int i = 0; i < 300; ++i) text += "\t10 0 rlineto\n";
  text +=
      "\tendchar\n\t} ND\nend\nend\nreadonly put\nnoaccess put\ndup /FontName get exch definefont pop\n"
      "mark currentfile closefile\ncleartomark\n";
  WriteBytes(work / "huge.txt", text);
  std::string cmd = "t1asm -b '" + (work / "huge.txt").string() + "' '" + (work / "huge.pfb").string() + "'";
  EXPECT_EQ(std::system(cmd.c_str()), 0) << "t1asm (t1utils) is needed";
  return ReadBytes(work / "huge.pfb");
}

TEST_F(Type1Fonts, ConversionsThatYieldNoFontFailAndInstallNothing) {
  fs::create_directories(tmp / "in");
  const std::string lmr10 = ReadBytes(kLmr10);
  ASSERT_GT(lmr10.size(), 5000u) << "lmodern is not installed";
  struct Case {
    const char* what;
    std::string file, bytes, problem;
  };
  const Case cases[] = {
      {"a PFB cut at 5000 bytes", "cut.pfb", lmr10.substr(0, 5000),
       "This font file may not be converted properly."},
      {"a PFB cut halfway through its charstrings", "half.pfb", lmr10.substr(0, lmr10.size() / 2),
       "This font file may not be converted properly."},
      {"every glyph over the charstring limit", "huge.pfb", FontWithoutAConvertibleGlyph(tmp),
       "A character is too complex to convert."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path root = tmp / ("root-" + c.file);
    const fs::path out = tmp / ("out-" + c.file);
    fs::create_directories(out);
    WriteBytes(tmp / "in" / c.file, c.bytes);
    Outcome r = RunKernola({"--root", root.string(), "convert", "-t", "type1", "--yes", "-o", out.string(),
                            "--afm-dir", kLmAfm.string(), (tmp / "in" / c.file).string()},
                           tmp / "err");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(c.problem), std::string::npos) << r.err;
    std::error_code ec;
    EXPECT_TRUE(fs::is_empty(out, ec)) << "a QGL file was written";
    const std::string ornagraf = ReadBytes(root / "C" / "ORNAGRAF" / "ORNAGRAF.INI");
    const std::string kernola = ReadBytes(root / "C" / "ORNAGRAF" / "KERNOLA.INI");
    EXPECT_EQ(Lower(ornagraf).find(".qgl"), std::string::npos) << ornagraf;
    EXPECT_EQ(Lower(kernola).find(".qgl"), std::string::npos) << kernola;
  }
}

TEST_F(Type1Fonts, ThePfbPfaAndRawFormsOfAFontGiveOneQglFile) {
  fs::create_directories(tmp / "in");
  const std::string pfb = ReadBytes(kLmr10);
  ASSERT_FALSE(pfb.empty()) << "lmodern is not installed";
  WriteBytes(tmp / "in" / "lmr10.pfb", pfb);
  const std::string in = (tmp / "in" / "lmr10.pfb").string();
  ASSERT_EQ(std::system(("t1ascii '" + in + "' '" + (tmp / "in" / "lmr10.pfa").string() + "'").c_str()), 0);
  // The raw form: the segments without their headers.
  std::string raw;
  for (std::size_t i = 0; i + 6 <= pfb.size() && std::uint8_t(pfb[i]) == 128 && pfb[i + 1] != 3;) {
    std::size_t len = std::uint8_t(pfb[i + 2]) | std::uint8_t(pfb[i + 3]) << 8 |
                      std::uint8_t(pfb[i + 4]) << 16 | std::size_t(std::uint8_t(pfb[i + 5])) << 24;
    raw += pfb.substr(i + 6, len);
    i += 6 + len;
  }
  WriteBytes(tmp / "in" / "lmr10.t1", raw);
  std::string first;
  for (const char* form : {"pfb", "pfa", "t1"}) {
    SCOPED_TRACE(form);
    const fs::path out = tmp / (std::string("out-") + form);
    fs::create_directories(out);
    Outcome r = RunKernola(
        {"--root", (tmp / (std::string("root-") + form)).string(), "convert", "-t", "type1", "-q", "-o",
         out.string(), "--afm-dir", kLmAfm.string(), (tmp / "in" / (std::string("lmr10.") + form)).string()},
        tmp / "err");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string qgl = ReadBytes(out / "LMR10.QGL");
    ASSERT_GT(qgl.size(), 10000u);
    // All but the header, which names the source file.
    if (first.empty()) first = qgl.substr(QGL_HEADER_SIZE);
    EXPECT_TRUE(qgl.substr(QGL_HEADER_SIZE) == first) << "the QGL file differs from the one of the PFB";
  }
}

// FontForge's validation of the direction of contours: an exported font
// may show no more glyphs whose contours run the wrong way than the font it
// was converted from (Type 1 outer contours run counter-clockwise, QGL ones
// clockwise: the writer must turn them).
TEST_F(Type1Fonts, ExportedLatinModernFontsRunTheirContoursAsTheOriginals) {
#ifdef KERNOLA_SAMPLED
  const std::vector<std::string> fonts = {"lmr10", "lmbx10", "lmtt10"};
#else
  const std::vector<std::string> fonts = {"lmr10",  "lmbx10",  "lmri10",   "lmtt10",  "lmss10",
                                          "lmbo10", "lmcsc10", "lmssbx10", "lmvtt10", "lmmi10"};
#endif
  ASSERT_EQ(std::system("fontforge -version >/dev/null 2>&1"), 0) << "fontforge (fontforge-nox) is needed";
  const fs::path script = tmp / "direction.py";
  WriteBytes(script,
             "import fontforge, sys\n"
             "f = fontforge.open(sys.argv[1])\n"
             "n = sum(1 for g in f.glyphs() if not g.foreground.isEmpty() and g.validate(True) & 0x8)\n"
             "t = sum(1 for g in f.glyphs() if not g.foreground.isEmpty())\n"
             "print('wrong-direction', n, t)\n");
  // Glyphs of the font whose contours run the wrong way, and glyphs drawn;
  // -1 when FontForge said nothing.
  auto wrongWay = [&](const fs::path& font, const fs::path& err, int* drawn) {
    Outcome r =
        testsupport::RunProgram({"/usr/bin/fontforge", "-lang=py", "-script", script.string(), font.string()},
                                err.string() + ".out", err);
    std::istringstream in(r.out);
    std::string word;
    int n = -1;
    while (in >> word)
      if (word == "wrong-direction") in >> n >> *drawn;
    return n;
  };
  std::vector<std::string> lines(fonts.size());
  ForEachSideBySide(fonts.size(), [&](unsigned t, std::size_t i) {
    const fs::path root = tmp / ("root" + std::to_string(t));
    const std::string& font = fonts[i];
    // Names that fit 8.3: a longer one is reached through an alias, and the
    // aliases of a folder move while the other workers make their folders.
    const fs::path qglDir = tmp / ("q" + std::to_string(i)), pfbDir = tmp / ("p" + std::to_string(i));
    fs::create_directories(qglDir);
    fs::create_directories(pfbDir);
    const fs::path err = tmp / ("err-" + font);
    Outcome c = RunKernola({"--root", root.string(), "convert", "-t", "type1", "-q", "-o", qglDir.string(),
                            "--afm-dir", kLmAfm.string(), (kLmr10.parent_path() / (font + ".pfb")).string()},
                           err);
    Outcome e = RunKernola({"--root", root.string(), "convert", "-t", "qgl-to-type1", "-q", "--yes", "-o",
                            pfbDir.string(), (qglDir / (Upper(font) + ".QGL")).string()},
                           err);
    fs::path exported;
    std::error_code ec;
    for (const auto& f : fs::directory_iterator(pfbDir, ec))
      if (f.path().extension() == ".PFB") exported = f.path();
    if (c.status != 0 || e.status != 0 || exported.empty()) {
      lines[i] = font + ": not converted and exported: " + c.err + e.err;
      return;
    }
    int drawnOriginal = 0, drawnExported = 0;
    const int original = wrongWay(kLmr10.parent_path() / (font + ".pfb"), err, &drawnOriginal);
    const int ours = wrongWay(exported, err, &drawnExported);
    std::ostringstream o;
    o << font << ": " << ours << " of " << drawnExported << " exported glyphs run the wrong way, " << original
      << " of " << drawnOriginal << " in the original";
    if (original < 0 || ours < 0 || drawnExported < 100 || ours > original) o << " [FAULT]";
    lines[i] = o.str();
  });
  for (const std::string& l : lines) {
    std::printf("[ fontforge ] %s\n", l.c_str());
    EXPECT_EQ(l.find("FAULT"), std::string::npos) << l;
    EXPECT_EQ(l.find("not converted"), std::string::npos) << l;
  }
}

}  // namespace
