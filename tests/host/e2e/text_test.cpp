// svg2scodl with installed fonts: Latin Modern converted by the kernola
// program into a fresh environment root sets the text of drawings, and the
// pictures are compared with rsvg-convert's, which is made to take Latin
// Modern's OpenType files (the same design, from Debian's lmodern) for
// every family. Covered: the SVG 1.1 test groups of text, clip paths, style
// sheets, markers, use and viewports; kerning letter by letter; bad input.
#include <gtest/gtest.h>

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
      std::vector<std::string> args = {k, "--root", root(), "convert", "-t", "type1", "--afm-dir", kAfm,
                                       "--name", "LMRoman10"};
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
  int x0, y0, x1, y1;
  host::PageMap::For(size.w, size.h).ScodlBox(&x0, &y0, &x1, &y1);
  return std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," + std::to_string(y1);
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
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kSuite, ec)) {
    const std::string n = e.path().filename().string();
    if (e.path().extension() != ".svg") continue;
    for (const char* prefix :
         {"text-", "masking-path-", "styling-css-", "painting-marker-", "struct-use-", "coords-viewattr-", "struct-cond-"})
      if (n.rfind(prefix, 0) == 0) names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none-installed");
  return names;
}

class Groups : public ::testing::TestWithParam<std::string> {};

TEST_P(Groups, PictureAgreesWithRsvg) {
  const std::string name = GetParam();
  if (name == "none-installed") GTEST_SKIP() << "librsvg2-tests is not installed";
  FontRoot fonts;
  if (!fonts.ok()) GTEST_SKIP() << "lmodern is not installed";
  Pictures p;
  ASSERT_TRUE(Render(fonts, std::string(kSuite) + "/" + name + ".svg", &p)) << p.err;
  ASSERT_LE(std::abs(p.ours.h - p.ref.h), 1);
  const double m = Mismatch(p.ours, p.ref, kGroupTolerance);
  RecordProperty("mismatch", std::to_string(m));
  std::printf("%s mismatch %.4f\n", name.c_str(), m);
  if (const char* keep = std::getenv("HOST_E2E_KEEP"); keep && *keep) {
    fs::copy_file(fonts.dir() / "ours.png", std::string(keep) + "/" + name + "-ours.png",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(fonts.dir() / "ref.png", std::string(keep) + "/" + name + "-ref.png",
                  fs::copy_options::overwrite_existing);
  }
  auto expected = kExpectedToDiffer.find(name);
  if (expected != kExpectedToDiffer.end()) {
    std::printf("%s is expected to differ: %s\n", name.c_str(), expected->second.c_str());
    return;
  }
  EXPECT_LT(m, kGroupMismatch) << name;
}

INSTANTIATE_TEST_SUITE_P(Svg11, Groups, ::testing::ValuesIn(GroupFiles()), [](const auto& info) {
  std::string s = info.param;
  std::replace(s.begin(), s.end(), '-', '_');
  return s;
});

}  // namespace
