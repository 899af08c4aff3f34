// Gradients and patterns end to end: the SVG 1.1 test files of librsvg's
// suite that paint with linear and radial gradients and patterns, and the
// package's other drawings that paint with gradients, go through svg2scodl and the
// filter, come back through scodl2png and are compared with rsvg-convert's
// picture of the file without its text (e2e_support.h's metric, 48 levels a
// channel); and drawings with broken gradients export whatever else they
// hold.
#include <gtest/gtest.h>

#include <cstdio>

#include "e2e_support.h"
#include "host/export.h"
#include "host/svg.h"
#include "tests/support/case_name.h"
#include "tools/scodl2png/scodl_reader.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e;

constexpr double kMaxMismatch = 0.05;  // of all pixels
constexpr int kColourTolerance = 48;

// Files whose pictures are allowed to differ, with the reason (none now).
const std::map<std::string, std::string> kExpectedToDiffer = {};

// The sanitizer build runs a sample of a wide set: every third case.
template <typename T>
std::vector<T> Sampled(std::vector<T> all) {
#ifdef KERNOLA_SANITIZE
  std::vector<T> sample;
  for (std::size_t i = 0; i < all.size(); i += 3) sample.push_back(all[i]);
  return sample;
#else
  return all;
#endif
}

std::vector<std::string> GradientFiles() {
  return Sampled(SuiteDrawings({"pservers-grad-", "pservers-pattern-"}));
}

// Exports `svg` and views it at rsvg's size: the share of pixels that
// differ by more than the tolerance.
double ExportAndCompare(const std::string& svg, const std::string& name) {
  TempDir tmp;
  const std::string root = tmp / "root";
  Result ex = RunProgram({Bin("svg2scodl"), "-q", "--white", svg, "-o", tmp / "out.scd"}, root);
  EXPECT_FALSE(ex.signalled) << ex.err;
  EXPECT_EQ(ex.status, 0) << ex.err;
  // Without installed fonts the export sets no text: the reference leaves
  // it out too.
  EXPECT_TRUE(WithoutText(svg, tmp / "plain.svg"));
  Result rs = RunProgram({"/usr/bin/rsvg-convert", "-o", tmp / "ref.png", tmp / "plain.svg"}, root);
  EXPECT_EQ(rs.status, 0) << rs.err;
  Image ref, ours;
  if (!LoadPng(tmp / "ref.png", &ref)) return 1;
  std::string box, error;
  if (!ScodlBoxOfFile(svg, &box, &error)) return 1;
  Result view = RunProgram({Bin("scodl2png"), "--width", std::to_string(ref.w), "--box", box, tmp / "out.scd",
                            "-o", tmp / "ours.png"},
                           root);
  EXPECT_EQ(view.status, 0) << view.err;
  if (!LoadPng(tmp / "ours.png", &ours)) return 1;
  if (const char* keep = std::getenv("HOST_E2E_KEEP"); keep && *keep) {
    fs::copy_file(tmp / "ours.png", std::string(keep) + "/" + name + "-ours.png",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(tmp / "ref.png", std::string(keep) + "/" + name + "-ref.png",
                  fs::copy_options::overwrite_existing);
  }
  return Mismatch(ours, ref, kColourTolerance);
}

class Gradients : public ::testing::TestWithParam<std::string> {};

TEST_P(Gradients, ScodlPictureAgreesWithRsvg) {
  const std::string name = GetParam();
  if (name == "none-installed") GTEST_SKIP() << "librsvg2-tests is not installed";
  const double m = ExportAndCompare(std::string(kSuite) + "/" + name + ".svg", name);
  RecordProperty("mismatch", std::to_string(m));
  std::printf("%s mismatch %.4f\n", name.c_str(), m);
  if (auto e = kExpectedToDiffer.find(name); e != kExpectedToDiffer.end()) {
    std::printf("%s is expected to differ: %s\n", name.c_str(), e->second.c_str());
    return;
  }
  EXPECT_LT(m, kMaxMismatch) << name;
}

INSTANTIATE_TEST_SUITE_P(Svg11, Gradients, ::testing::ValuesIn(GradientFiles()), [](const auto& file) {
  std::string s = file.param;
  std::replace(s.begin(), s.end(), '-', '_');
  return s;
});

// The drawings of the same package outside the SVG 1.1 suite that paint
// with gradients: application icons and the files of reported bugs, with what
// keeps a picture from agreeing. Icons are drawn four times their size (both
// pictures), with the canvas they were drawn on where the file gives none.
struct PackageFile {
  const char* path;     // under e2e::kFixtures
  const char* viewBox;  // null: the file's own size
  int size;             // width and height in pixels with viewBox
  const char* differs;  // null: must agree; else why it cannot
};

const PackageFile kGradientFiles[] = {
    {"reftests/hexchat.svg", "0 0 64 64", 256, nullptr},
    {"dimensions/bug612951.svg", "0 0 48 48", 192,
     "the screen's gloss and the stand's highlights are gradients whose stops fade out (stop-opacity "
     "down to 0) over other paint: without transparency they are blended with the page and cover it"},
    {"dimensions/bug564527.svg", nullptr, 0, nullptr},
    {"reftests/svg2/gradient-01-b.svg", nullptr, 0,
     "SVG 2 radial gradients: a focal radius (fr) and focal points outside the circle, which SVG 1.1 "
     "moves onto the circle"},
    {"reftests/bugs/373-gradient-userspaceonuse.svg", nullptr, 0, nullptr},
    {"reftests/bugs/689832-unresolved-gradient.svg", nullptr, 0,
     "white at 40 % opacity over a gradient: the recorder has no transparency, and paint below 1 is "
     "blended with the page, not with what lies under it"},
    {"reftests/bugs/788-inner-svg-viewbox.svg", nullptr, 0, nullptr},
    {"reftests/bugs/510-pattern-fill.svg", nullptr, 0, nullptr},
    {"reftests/bugs/510-pattern-fill-opacity.svg", nullptr, 0,
     "a pattern at 20 % fill opacity over a gradient: no transparency on the recorder (see above)"},
    {"render-crash/gradient-with-empty-bbox.svg", nullptr, 0, nullptr},
};

class GradientIcons : public ::testing::TestWithParam<PackageFile> {};

TEST_P(GradientIcons, ScodlPictureAgreesWithRsvg) {
  const PackageFile& c = GetParam();
  std::string svg = std::string(kFixtures) + "/" + c.path;
  if (!fs::exists(svg)) GTEST_SKIP() << "librsvg2-tests is not installed";
  TempDir tmp;
  if (c.viewBox) {
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_file(svg.c_str()));
    pugi::xml_node root = doc.document_element();
    for (const char* a : {"viewBox", "width", "height"}) root.remove_attribute(a);
    root.append_attribute("viewBox") = c.viewBox;
    root.append_attribute("width") = c.size;
    root.append_attribute("height") = c.size;
    svg = tmp / "sized.svg";
    ASSERT_TRUE(doc.save_file(svg.c_str()));
  }
  const double m = ExportAndCompare(svg, fs::path(c.path).stem().string());
  std::printf("%s mismatch %.4f\n", c.path, m);
  if (c.differs) {
    std::printf("%s is expected to differ: %s\n", c.path, c.differs);
    return;
  }
  EXPECT_LT(m, kMaxMismatch) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Package, GradientIcons,
                         ::testing::ValuesIn(Sampled(std::vector<PackageFile>(std::begin(kGradientFiles),
                                                                              std::end(kGradientFiles)))),
                         testsupport::CaseNamed([](const PackageFile& c) {
                           return fs::path(c.path).stem().string();
                         }));

// Patterns the filter cannot tile upright (turned, skewed, mirrored: the host
// lays their tiles out), pattern strokes, pattern fills with holes and under
// clip paths, and a gradient turned across circles, each compared with
// rsvg-convert's picture of the same drawing.
struct DrawnCase {
  const char* name;
  const char* body;
};

const char kFourSquares[] =
    "<pattern id='%s' patternUnits='userSpaceOnUse' width='20' height='20'%s>"
    "<rect width='10' height='10' fill='maroon'/><rect x='10' width='10' height='10' fill='green'/>"
    "<rect y='10' width='10' height='10' fill='blue'/><rect x='10' y='10' width='10' height='10' "
    "fill='yellow'/>"
    "</pattern>";

std::string Squares(const char* transform, const char* id = "q") {
  char buf[512];
  std::snprintf(buf, sizeof buf, kFourSquares, id, transform);
  return buf;
}

// (Squares of 20 units: a picture made only of the edges of turned 10-unit
// squares differs by its anti-aliasing alone at about 5 %.)
const std::string kRotated = Squares(" patternTransform='rotate(30) scale(2)'") +
                             "<rect x='20' y='20' width='200' height='140' fill='url(#q)'/>";
const std::string kSkewed = Squares(" patternTransform='translate(5 5) skewX(30) scale(1.5)'") +
                            "<circle cx='120' cy='90' r='70' fill='url(#q)'/>";
const std::string kMirrored = Squares(" patternTransform='scale(-1 1)'") +
                              "<rect x='30' y='30' width='150' height='100' fill='url(#q)'/>";
const std::string kUnderTurnedGroup = Squares("") +
                                      "<g transform='rotate(-20 120 90)'><rect x='40' y='40' width='160' "
                                      "height='100' fill='url(#q)' stroke='black' stroke-width='3'/></g>";
const std::string kStroke = Squares("") +
                            "<rect x='35' y='40' width='170' height='90' fill='none' stroke='url(#q)' "
                            "stroke-width='20'/>";
const std::string kDashedStrokeTurned =
    Squares(" patternTransform='rotate(45)'") +
    "<path d='M30 150 C 60 20 180 20 210 150' fill='none' stroke='url(#q)' "
    "stroke-width='24' stroke-dasharray='40 12'/>";
const std::string kHole =
    Squares("") + "<path fill-rule='evenodd' d='M25 30H215V150H25Z M45 50H195V130H45Z' fill='url(#q)'/>";
const std::string kNestedTurned =
    "<pattern id='in' patternUnits='userSpaceOnUse' width='8' height='8'><rect width='4' height='8' "
    "fill='navy'/></pattern><pattern id='q' patternUnits='userSpaceOnUse' width='40' height='40' "
    "patternTransform='rotate(20)'><rect width='20' height='20' fill='url(#in)'/>"
    "<circle cx='30' cy='30' r='9' fill='orange'/></pattern>"
    "<rect x='20' y='20' width='200' height='140' fill='url(#q)'/>";

// A gradient turned across circles and ellipses: the box the filter runs
// its fountain across reaches beyond the shape, and its padding keeps the
// colours in range.
const char kTurnedGradient[] =
    "<linearGradient id='t' gradientTransform='rotate(30 0.5 0.5)'><stop offset='0' stop-color='#c00'/>"
    "<stop offset='1' stop-color='#00c'/></linearGradient>"
    "<circle cx='60' cy='60' r='50' fill='url(#t)'/><ellipse cx='170' cy='90' rx='60' ry='35' "
    "fill='url(#t)'/>"
    "<circle cx='60' cy='150' r='20' fill='url(#t)'/>";

const std::string kClipped =
    Squares("") + Squares(" patternTransform='rotate(20)'", "r") +
    "<clipPath id='c'><circle cx='70' cy='90' r='55'/><rect x='150' y='20' width='70' "
    "height='140'/></clipPath><rect x='10' y='10' width='110' height='160' fill='url(#q)' "
    "clip-path='url(#c)'/><rect x='130' y='10' width='100' height='160' fill='url(#r)' "
    "clip-path='url(#c)'/>";

const DrawnCase kDrawnCases[] = {
    {"patterns under a clip path", kClipped.c_str()},
    {"gradient turned across circles", kTurnedGradient},
    {"pattern turned by its transform", kRotated.c_str()},
    {"pattern skewed and scaled", kSkewed.c_str()},
    {"pattern mirrored", kMirrored.c_str()},
    {"pattern under a turned group", kUnderTurnedGroup.c_str()},
    {"pattern stroke", kStroke.c_str()},
    {"dashed pattern stroke turned", kDashedStrokeTurned.c_str()},
    {"pattern fill with a hole", kHole.c_str()},
    {"turned pattern holding a pattern", kNestedTurned.c_str()},
};

class DrawnPaint : public ::testing::TestWithParam<DrawnCase> {};

TEST_P(DrawnPaint, ScodlPictureAgreesWithRsvg) {
  const DrawnCase& c = GetParam();
  TempDir tmp;
  const std::string svg = tmp / "p.svg";
  std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' width='240' height='180'>" << c.body
                     << "</svg>";
  const double m = ExportAndCompare(svg, "drawn");
  std::printf("%s mismatch %.4f\n", c.name, m);
  EXPECT_LT(m, kMaxMismatch) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Host, DrawnPaint, ::testing::ValuesIn(kDrawnCases),
                         testsupport::CaseNamed([](const DrawnCase& c) { return std::string(c.name); }));

// Broken gradients and patterns beside a plain blue square: nothing crashes
// or hangs, the square is exported, and the painted shape gets what SVG
// gives it.
struct BadCase {
  const char* name;
  const char* defs;
  int filled;  // filled polygons of the painted shape; -1: some; -2: not counted
};

// Patterns nested 100 levels deep, each tile holding a square painted with
// the next.
std::string DeepPatterns() {
  std::string d;
  for (int i = 0; i < 100; ++i)
    d += "<pattern id='" + std::string(i ? "p" + std::to_string(i) : "g") +
         "' width='0.5' height='0.5'><rect width='40' height='40' fill='" +
         (i < 99 ? "url(#p" + std::to_string(i + 1) + ")" : std::string("red")) + "'/></pattern>";
  return d;
}
const std::string kDeep = DeepPatterns();

const BadCase kBadCases[] = {
    {"no stop", "<linearGradient id='g'/>", 0},
    {"one stop", "<linearGradient id='g'><stop offset='0.3' stop-color='#00ff00'/></linearGradient>", 1},
    {"stops out of order and beyond 0 to 1",
     "<linearGradient id='g'><stop offset='0.8' stop-color='red'/><stop offset='0.2' stop-color='lime'/>"
     "<stop offset='7' stop-color='yellow'/><stop offset='-3' stop-color='red'/></linearGradient>",
     -1},
    {"vector of no length",
     "<linearGradient id='g' x1='0.5' x2='0.5'><stop offset='0' stop-color='red'/>"
     "<stop offset='1' stop-color='lime'/></linearGradient>",
     1},
    {"radius zero",
     "<radialGradient id='g' r='0'><stop offset='0' stop-color='red'/><stop offset='1' stop-color='lime'/>"
     "</radialGradient>",
     1},
    {"href to itself",
     "<linearGradient id='g' xlink:href='#g'><stop offset='0' stop-color='red'/>"
     "<stop offset='1' stop-color='lime'/></linearGradient>",
     -1},
    {"href loop without stops",
     "<linearGradient id='g' xlink:href='#h'/><linearGradient id='h' xlink:href='#g'/>", 0},
    {"pattern of zero size",
     "<pattern id='g' width='0' height='0'><rect width='9' height='9' fill='red'/></pattern>", 0},
    {"pattern referring to itself",
     "<pattern id='g' width='0.5' height='0.5'><rect width='40' height='40' fill='url(#g)'/></pattern>", -2},
    {"patterns 100 levels deep", kDeep.c_str(), -2},
    {"tiles far smaller than the shape",
     "<pattern id='g' width='0.01' height='0.01'><rect width='0.4' height='0.4' fill='red'/></pattern>", -2},
    {"turned tiles far smaller than the shape",
     "<pattern id='g' width='0.001' height='0.001' patternTransform='rotate(45)'><rect width='0.04' "
     "height='0.04' "
     "fill='red'/><circle r='0.02' fill='lime'/></pattern>",
     -1},
    {"skewed pattern of zero height",
     "<pattern id='g' width='0.5' height='0' patternTransform='skewX(30)'><rect width='9' height='9' "
     "fill='red'/>"
     "</pattern>",
     0},
    {"repeat of a tiny vector",
     "<linearGradient id='g' x2='0.0001' spreadMethod='repeat'><stop offset='0' stop-color='red'/>"
     "<stop offset='1' stop-color='lime'/></linearGradient>",
     -1},
};

class BadGradients : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadGradients, TheRestOfTheDrawingIsExported) {
  const BadCase& c = GetParam();
  TempDir tmp;
  const std::string svg = tmp / "bad.svg";
  std::ofstream(svg) << "<svg xmlns='http://www.w3.org/2000/svg' xmlns:xlink='http://www.w3.org/1999/xlink' "
                        "width='200' height='100'><defs>"
                     << c.defs
                     << "</defs><rect x='10' y='10' width='80' height='80' fill='url(#g)'/>"
                        "<rect x='110' y='10' width='80' height='80' fill='#0000ff'/></svg>";
  Result ex = RunProgram({Bin("svg2scodl"), "-q", "--white", svg, "-o", tmp / "out.scd"}, tmp / "root", 60);
  ASSERT_FALSE(ex.signalled) << ex.err;
  ASSERT_EQ(ex.status, 0) << ex.err;
  std::ifstream f(tmp / "out.scd", std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(f)),
                                        std::istreambuf_iterator<char>());
  const scodl::Document doc = scodl::Parse(bytes.data(), bytes.size());
  ASSERT_FALSE(doc.damaged) << doc.problem;
  const scodl::Palette& table = doc.records.front().palette;
  int left = 0, blue = 0;
  for (const scodl::Record& r : doc.records) {
    if (r.opcode != scodl::kFilledPolygon) continue;
    int minX = 1 << 20;
    for (const auto& p : r.points) minX = std::min(minX, p.x);
    const int i = r.FillColour();
    if (minX > 0 && table.red[i] == 0 && table.green[i] == 0 && table.blue[i] == 255)
      ++blue;
    else if (minX < 0)
      ++left;
  }
  EXPECT_EQ(blue, 1) << c.name;
  if (c.filled >= 0) {
    EXPECT_EQ(left, c.filled) << c.name;
  } else if (c.filled == -1) {
    EXPECT_GT(left, 0) << c.name;
  }
}

INSTANTIATE_TEST_SUITE_P(Host, BadGradients, ::testing::ValuesIn(kBadCases),
                         testsupport::CaseNamed([](const BadCase& c) { return std::string(c.name); }));

}  // namespace
