// svg2scodl with installed fonts: Latin Modern converted by the kernola
// program into a fresh environment root sets the text of drawings, and the
// pictures are compared with rsvg-convert's, which is made to take Latin
// Modern's OpenType files (the same design, from Debian's lmodern) for
// every family. Covered: the SVG 1.1 test groups of text, clip paths, style
// sheets, markers, use and viewports; kerning letter by letter; bad input.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>

#include "e2e_support.h"
#include "host/export.h"
#include "host/svg.h"

namespace {

using namespace e2e;

constexpr int kGroupTolerance = 48;      // per channel
constexpr double kGroupMismatch = 0.05;  // of all pixels

const char kPfb[] = "/usr/share/texmf/fonts/type1/public/lm";
const char kAfm[] = "/usr/share/texmf/fonts/afm/public/lm";

// Files that stay below the mark, with the reason.
const std::map<std::string, std::string> kExpectedToDiffer = {
    {"coords-viewattr-02-b", "its pictures are <image> elements: bitmaps stay out"},
    {"masking-path-04-b", "the clipped picture is an <image> element: bitmaps stay out"},
    {"struct-use-04-b", "<use> of other files: a drawing is exported from its own file alone"},
    {"struct-symbol-01-b", "one of its pictures is an <image> element: bitmaps stay out"},
    {"./filter-component-transfer-from-reference-page", "filter effects stay out"},
};

// A root with Latin Modern Roman 10 in four styles in one QGL file, as the
// demo installs it, and a fontconfig setup that gives rsvg the same design
// whatever family a drawing asks for.
class FontRoot {
 public:
  FontRoot() {
    const std::string k = Bin("kernola");
    struct Style {
      const char* style;
      const char* pfb;
    } styles[] = {{nullptr, "lmr10"}, {"bold", "lmbx10"}, {"italic", "lmri10"}, {"bolditalic", "lmbxi10"}};
    for (const Style& s : styles) {
      std::vector<std::string> args = {k,       "--root",    root(), "convert", "-t",
                                       "type1", "--afm-dir", kAfm,   "--name",  "LMRoman10"};
      if (s.style) args.insert(args.end(), {"--file", "LMR10.QGL", "--style", s.style});
      args.push_back(std::string(kPfb) + "/" + s.pfb + ".pfb");
      ok_ &= RunProgram(args, root()).status == 0;
    }
    std::ofstream(dir_ / "fonts.conf") << R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <include ignore_missing="yes">/etc/fonts/fonts.conf</include>
  <match target="pattern"><edit name="family" mode="prepend" binding="strong"><string>LM Roman 10</string></edit></match>
</fontconfig>
)";
    setenv("FONTCONFIG_FILE", (dir_ / "fonts.conf").c_str(), 1);
  }
  bool ok() const { return ok_ && fs::exists(kPfb); }
  std::string root() const { return dir_ / "root"; }
  const TempDir& dir() const { return dir_; }

 private:
  TempDir dir_;
  bool ok_ = true;
};

struct Pictures {
  Image ours, ref;
  std::string err;
};

// The page of a drawing in SCODL units, as scodl2png's --box takes it.
std::string PageBox(const std::string& svg) {
  std::ifstream f(svg, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  host::SvgDocument doc;
  std::string error;
  if (!doc.Load(ss.str(), &error)) return "";
  struct Size : host::ShapeSink {
    double w = 0, h = 0;
    bool Page(double width, double height) override {
      w = width, h = height;
      return false;
    }
    void Add(host::Shape&&) override {}
  } size;
  host::Warnings w(nullptr);
  doc.Walk(size, w, &error);
  return ScodlBoxArg(size.w, size.h);
}

// Exports svg with the fonts of `fonts` and draws it back at rsvg's size.
bool Render(const FontRoot& fonts, const std::string& svg, Pictures* p, std::vector<std::string> extra = {}) {
  const TempDir& d = fonts.dir();
  std::vector<std::string> args = {Bin("svg2scodl"), "--white", "--font", "LMRoman10"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.insert(args.end(), {svg, "-o", d / "out.scd"});
  Result ex = RunProgram(args, fonts.root());
  p->err = ex.err;
  if (ex.signalled || ex.status != 0) return false;
  if (RunProgram({"/usr/bin/rsvg-convert", "-o", d / "ref.png", svg}, fonts.root()).status != 0) return false;
  if (!LoadPng(d / "ref.png", &p->ref)) return false;
  Result view = RunProgram({Bin("scodl2png"), "--width", std::to_string(p->ref.w), "--box", PageBox(svg),
                            d / "out.scd", "-o", d / "ours.png"},
                           fonts.root());
  if (view.status != 0) {
    p->err += view.err;
    return false;
  }
  return LoadPng(d / "ours.png", &p->ours);
}

std::vector<std::string> GroupFiles() {
  return SuiteDrawings({"text-", "masking-path-", "styling-css-", "painting-marker-", "struct-use-",
                        "coords-viewattr-", "struct-cond-", "struct-symbol-"});
}

// Real drawings of the same package with text or clip paths: its icons and
// the drawings of its bug reports, named by their path under reftests/.
std::vector<std::string> RealFiles() {
  std::vector<std::string> names;
  const fs::path top = fs::path(kSuite).parent_path();
  std::error_code ec;
  for (const char* dir : {"adwaita", "bugs", "."})
    for (const auto& e : fs::directory_iterator(top / dir, ec)) {
      if (e.path().extension() != ".svg" || e.path().filename().string().rfind("ignore-", 0) == 0) continue;
      std::ifstream f(e.path());
      std::stringstream ss;
      ss << f.rdbuf();
      const std::string text = ss.str();
      if (text.find("<text") == std::string::npos && text.find("clip-path") == std::string::npos) continue;
      names.push_back((fs::path(dir) / e.path().filename()).replace_extension().string());
    }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none-installed");
  return names;
}

// The sanitizer build runs a sample of a wide set: every third file.
std::vector<std::string> Sampled(std::vector<std::string> names) {
#ifdef KERNOLA_SANITIZE
  std::vector<std::string> sample;
  for (std::size_t i = 0; i < names.size(); i += 3) sample.push_back(names[i]);
  return sample;
#else
  return names;
#endif
}

class Groups : public ::testing::TestWithParam<std::string> {};

TEST_P(Groups, PictureAgreesWithRsvg) {
  const std::string name = GetParam();
  if (name == "none-installed") GTEST_SKIP() << "librsvg2-tests is not installed";
  FontRoot fonts;
  if (!fonts.ok()) GTEST_SKIP() << "lmodern is not installed";
  Pictures p;
  const fs::path svg = name.find('/') == std::string::npos ? fs::path(kSuite) / (name + ".svg")
                                                           : fs::path(kSuite).parent_path() / (name + ".svg");
  ASSERT_TRUE(Render(fonts, svg, &p)) << p.err;
  ASSERT_LE(std::abs(p.ours.h - p.ref.h), 1);
  const double m = Mismatch(p.ours, p.ref, kGroupTolerance);
  RecordProperty("mismatch", std::to_string(m));
  std::printf("%s mismatch %.4f\n", name.c_str(), m);
  if (const char* keep = std::getenv("HOST_E2E_KEEP"); keep && *keep) {
    std::string flat = name;
    std::replace(flat.begin(), flat.end(), '/', '_');
    fs::copy_file(fonts.dir() / "ours.png", std::string(keep) + "/" + flat + "-ours.png",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fonts.dir() / "ref.png", std::string(keep) + "/" + flat + "-ref.png",
                  fs::copy_options::overwrite_existing);
  }
  auto expected = kExpectedToDiffer.find(name);
  if (expected != kExpectedToDiffer.end()) {
    std::printf("%s is expected to differ: %s\n", name.c_str(), expected->second.c_str());
    return;
  }
  EXPECT_LT(m, kGroupMismatch) << name;
}

INSTANTIATE_TEST_SUITE_P(Svg11, Groups, ::testing::ValuesIn(Sampled(GroupFiles())), CaseName);
INSTANTIATE_TEST_SUITE_P(Real, Groups, ::testing::ValuesIn(Sampled(RealFiles())), CaseName);

// The right edge of the dark ink in a picture, -1 when there is none.
int InkRightEdge(const Image& img) {
  for (int x = img.w - 1; x >= 0; --x)
    for (int y = 0; y < img.h; ++y) {
      const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.w + x) * 3];
      if (p[0] + p[1] + p[2] < 384) return x;
    }
  return -1;
}

// Letters placed by their advance widths and the font's kern pairs land
// where rsvg puts them, within a pixel, at 240 pixels wide: each prefix of
// a line is drawn by both, and the right edge of its last letter compared.
// (Latin Modern kerns A and V by 0.11 em, 4 pixels here: a line set
// without kerning fails.)
TEST(Text, KerningWithinAPixelPerLetter) {
  FontRoot fonts;
  if (!fonts.ok()) GTEST_SKIP() << "lmodern is not installed";
  const std::string line = "AVATAR WAVY To";
  for (std::size_t k = 1; k <= line.size(); ++k) {
    if (line[k - 1] == ' ') continue;
    const std::string svg = fonts.dir() / "kern.svg";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='60'>"
                          "<text x='6' y='44' font-family='LMRoman10' font-size='36'>"
                       << line.substr(0, k) << "</text></svg>";
    Pictures p;
    ASSERT_TRUE(Render(fonts, svg, &p)) << p.err;
    const int ours = InkRightEdge(p.ours), ref = InkRightEdge(p.ref);
    ASSERT_GE(ref, 0) << line.substr(0, k);
    EXPECT_LE(std::abs(ours - ref), 1)
        << "'" << line.substr(0, k) << "': ours ends at " << ours << ", rsvg's at " << ref;
  }
}

// Bad input: a warning, and the rest of the drawing exported.
TEST(Text, BadInputWarnsAndExportsTheRest) {
  FontRoot fonts;
  if (!fonts.ok()) GTEST_SKIP() << "lmodern is not installed";
  const std::string damaged = fonts.dir() / "damaged";
  fs::create_directories(damaged);
  fs::copy(fonts.root(), damaged + "/root", fs::copy_options::recursive);
  fs::resize_file(damaged + "/root/C/ORNAGRAF/FONTS/LMR10.QGL", 300);
  const std::string empty = fonts.dir() / "empty";
  struct Case {
    const char* name;
    std::string root;
    const char* text;
    const char* says;
  } cases[] = {
      {"a family that is not installed", fonts.root(),
       "<text x='5' y='30' font-family='No Such Font'>Hello</text>",
       "font 'No Such Font' normal is not installed: set in 'LMRoman10' normal"},
      {"characters the font lacks", fonts.root(),
       "<text x='5' y='30'>Price \xE2\x82\xAC 5 \xE4\xB8\xAD</text>",
       "characters that the font 'LMRoman10' lacks are left out"},
      {"a damaged font file", damaged + "/root", "<text x='5' y='30'>Hello</text>", "is damaged"},
      {"no fonts at all", empty, "<text x='5' y='30'>Hello</text>", "no fonts are installed"},
  };
  for (const Case& c : cases) {
    const std::string svg = fonts.dir() / "bad.svg";
    std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='100' height='40'>"
                          "<rect width='20' height='20' fill='blue'/>"
                       << c.text << "</svg>";
    const std::string out = fonts.dir() / "bad.scd";
    Result r = RunProgram({Bin("svg2scodl"), "--white", svg, "-o", out}, c.root);
    ASSERT_FALSE(r.signalled) << c.name;
    EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << c.name << ": " << r.err;
    EXPECT_GT(fs::file_size(out), 770u) << c.name;
  }
}

}  // namespace
