// convert --all over a directory of more fonts than one page of the font
// list holds (32), for every conversion type: each batch converts every
// font of the directory, page after page, and its summary says so. The
// sources are real Latin Modern fonts (Type 1, their AFM files, the QGL
// fonts made of them and their OTL export) and fonts the test writers make
// of them in the formats that have no public files.
#include <gtest/gtest.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "tests/converter/readers/ff_writer.h"
#include "tests/converter/readers/fmtwriters.h"
#include "tests/converter/readers/lmsource.h"
#include "tests/converter/readers/readable_writer.h"
#include "tests/support/run_program.h"

namespace {

namespace fs = std::filesystem;
using namespace fmtwriters;

// Two pages: a full one and two fonts more.
constexpr int kFonts = 34;

const fs::path kPfbDir = "/usr/share/texmf/fonts/type1/public/lm";
const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";

testsupport::Outcome Kernola(const fs::path& root, std::vector<std::string> args, const fs::path& io) {
  args.insert(args.begin(), {std::string(KERNOLA_BIN_DIR) + "/kernola", "--root", root.string()});
  return testsupport::RunProgram(args, io / "out", io / "err");
}

void Spit(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

int FilesWithExtension(const fs::path& dir, const std::string& upperExt) {
  int n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) n += Upper(e.path().extension().string()) == upperExt;
  return n;
}

// The first kFonts Latin Modern fonts (by file name) that have an AFM file.
std::vector<std::string> LatinModern() {
  std::vector<std::string> all;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kPfbDir, ec))
    if (e.path().extension() == ".pfb" && fs::exists(kAfmDir / (e.path().stem().string() + ".afm")))
      all.push_back(e.path().stem().string());
  std::sort(all.begin(), all.end());
  if (all.size() > std::size_t(kFonts)) all.resize(kFonts);
  return all;
}

std::string Two(int i) {
  char n[4];
  std::snprintf(n, sizeof n, "%02d", i);
  return n;
}

// Work shared by the cases: a temporary folder, lmr10 read for the test
// writers, and kFonts QGL fonts made of Latin Modern Type 1 fonts (the
// sources of the exports, and a visual font for the substitutions).
fs::path tmp, qgls;
std::vector<std::string> fonts;
WFont lmr10;

class BatchPages : public ::testing::TestWithParam<int> {
 public:
  static void SetUpTestSuite() {
    char tmpl[] = "/tmp/kbXXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    tmp = tmpl;
    fonts = LatinModern();
    ASSERT_EQ(fonts.size(), std::size_t(kFonts)) << "the lmodern package is not installed";
    std::string why;
    ASSERT_TRUE(
        LoadType1((kPfbDir / "lmr10.pfb").string(), (kAfmDir / "lmr10.afm").string(), 0, &lmr10, &why))
        << why;
    fs::create_directories(tmp / "io");
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    fs::remove_all(tmp, ec);
    qgls.clear();
  }
};

// The QGL fonts, made when a case first asks for them.
const fs::path& Qgls() {
  if (!qgls.empty()) return qgls;
  qgls = tmp / "qgl";
  fs::create_directories(qgls);
  const fs::path pfbs = tmp / "qglsrc";
  fs::create_directories(pfbs);
  for (const std::string& f : fonts) fs::copy_file(kPfbDir / (f + ".pfb"), pfbs / (f + ".pfb"));
  testsupport::Outcome r = Kernola(tmp / "qglroot",
                                   {"convert", "-t", "type1", "-q", "-o", qgls.string(), "--afm-dir",
                                    kAfmDir.string(), "--all", pfbs.string()},
                                   tmp / "io");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(FilesWithExtension(qgls, ".QGL"), kFonts);
  return qgls;
}

// lmr10 as font i of a set in one of the test writers' formats.
void WriteSet(Written (*write)(const WFont&, const std::string&), const WFont& base, const fs::path& src) {
  for (int i = 0; i < kFonts; ++i) {
    WFont f = base;
    f.id = 100 + i;  // the DigiFont and Bitstream file names come from it
    f.psName += Two(i);
    for (const auto& [name, bytes] : write(f, "W" + Two(i)).files) Spit(src / name, bytes);
  }
}

struct Case {
  const char* type;  // kernola's name of the conversion type
  // Writes the kFonts fonts of the type into src.
  std::function<void(const fs::path& src)> make;
  std::string made;     // the extension of what a conversion writes
  bool summary = true;  // the batch ends with its "converted, failed" line
  std::vector<std::string> options = {};
  bool visual = false;  // over a Latin Modern QGL font (--visual)
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"type1",
       [](const fs::path& src) {
         for (const std::string& f : fonts)
           Spit(src / (f + ".pfb"), testsupport::Slurp(kPfbDir / (f + ".pfb")));
       },
       ".QGL",
       true,
       {"--afm-dir", kAfmDir.string()}},
      {"readable-ps",
       [](const fs::path& src) {
         FT_Library lib = nullptr;
         FT_Face face = nullptr;
         ASSERT_EQ(FT_Init_FreeType(&lib), 0);
         ASSERT_EQ(FT_New_Face(lib, (kPfbDir / "lmr10.pfb").c_str(), 0, &face), 0);
         readable::Expected expected;
         const std::string pfa = readable::WritePfa(
             readable::FontFromType1(face, (kAfmDir / "lmr10.afm").string(), {}, &expected));
         FT_Done_Face(face);
         FT_Done_FreeType(lib);
         // The new font's file name comes from the AFM's family name.
         const std::string afm = testsupport::Slurp(kAfmDir / "lmr10.afm");
         for (int i = 0; i < kFonts; ++i) {
           Spit(src / ("R" + Two(i) + ".pfa"), pfa);
           Spit(src / ("R" + Two(i) + ".afm"),
                std::regex_replace(afm, std::regex("FamilyName [^\r\n]*"), "FamilyName Fam" + Two(i)));
         }
       },
       ".QGL"},
      {"bitstream", [](const fs::path& src) { WriteSet(WriteBitstream, lmr10, src); }, ".QGL"},
      {"digifont", [](const fs::path& src) { WriteSet(WriteDigiFont, lmr10, src); }, ".QGL"},
      {"nimbusq", [](const fs::path& src) { WriteSet(WriteNimbusQ, lmr10, src); }, ".QGL"},
      {"typedirector",
       [](const fs::path& src) {
         fftest::FFFont f;
         fftest::FFChar a;
         a.code = 'A', a.id = 1, a.name = "A", a.width = 600;
         a.contours = {{{0, 0}, {300, 700}, {600, 0, true, 480, 370}}};
         f.chars = {a};
         for (int i = 0; i < kFonts; ++i) {
           f.typefaceId = "TD00" + Two(i);  // the new font's file name
           f.identity = "BATCH PAIR " + Two(i);
           f.faceName = "Batch Face " + Two(i);
           Spit(src / ("F" + Two(i) + ".FF"), f.Selected());
           Spit(src / ("C" + Two(i) + ".FF"), f.Complement());  // not listed: it has no typeface
         }
       },
       ".QGL"},
      {"typefoundry",
       [](const fs::path& src) {
         const fs::path one = tmp / "oneotl";
         fs::create_directories(one);
         testsupport::Outcome r = Kernola(
             tmp / "otlroot",
             {"convert", "-t", "qgl-to-otl", "-q", "-o", one.string(), (Qgls() / "LMR10.QGL").string()},
             tmp / "io");
         ASSERT_EQ(r.status, 0) << r.err;
         fs::path otl;
         for (const auto& e : fs::directory_iterator(one)) otl = e.path();
         ASSERT_FALSE(otl.empty());
         for (int i = 0; i < kFonts; ++i) Spit(src / ("T" + Two(i) + ".OTL"), testsupport::Slurp(otl));
       },
       ".QGL"},
      {"substitution",
       [](const fs::path& src) {
         for (const std::string& f : fonts)
           Spit(src / (f + ".afm"), testsupport::Slurp(kAfmDir / (f + ".afm")));
       },
       ".QGL",
       true,
       {},
       true},
      {"qgl-to-type1",
       [](const fs::path& src) {
         for (const auto& e : fs::directory_iterator(Qgls()))
           Spit(src / e.path().filename(), testsupport::Slurp(e.path()));
       },
       ".PFB"},
      {"qgl-to-otl",
       [](const fs::path& src) {
         for (const auto& e : fs::directory_iterator(Qgls()))
           Spit(src / e.path().filename(), testsupport::Slurp(e.path()));
       },
       ".OTL", false},
  };
  return cases;
}

TEST_P(BatchPages, EveryFontOfEveryPageIsConverted) {
  const Case& c = Cases()[std::size_t(GetParam())];
  const fs::path work = tmp / c.type, src = work / "src", out = work / "out", root = work / "root";
  fs::create_directories(src);
  fs::create_directories(out);
  c.make(src);
  if (HasFatalFailure()) return;
  testsupport::Outcome l = Kernola(root, {"list", "-t", c.type, src.string()}, tmp / "io");
  EXPECT_EQ(l.status, 0) << l.err;
  EXPECT_EQ(std::count(l.out.begin(), l.out.end(), '\n'), kFonts) << l.out;

  std::vector<std::string> args = {"convert", "-t", c.type, "-o", out.string()};
  args.insert(args.end(), c.options.begin(), c.options.end());
  if (c.visual) args.insert(args.end(), {"--visual", (Qgls() / "LMR10.QGL").string()});
  args.insert(args.end(), {"--all", src.string()});
  testsupport::Outcome r = Kernola(root, args, tmp / "io");
  EXPECT_EQ(r.status, 0) << r.err << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
  if (c.summary) {
    EXPECT_NE(r.out.find(std::to_string(kFonts) + " converted, 0 failed"), std::string::npos)
        << r.out.substr(r.out.size() > 300 ? r.out.size() - 300 : 0);
  }
  EXPECT_EQ(r.err.find("were not converted"), std::string::npos) << r.err;
  EXPECT_EQ(FilesWithExtension(out, c.made), kFonts);
}

std::string TypeName(const ::testing::TestParamInfo<int>& p) {
  std::string n = Cases()[std::size_t(p.param)].type;
  std::replace(n.begin(), n.end(), '-', '_');
  return n;
}
INSTANTIATE_TEST_SUITE_P(Types, BatchPages, ::testing::Range(0, int(Cases().size())), TypeName);

}  // namespace
