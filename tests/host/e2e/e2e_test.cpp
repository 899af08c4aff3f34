// svg2scodl end to end, over real drawings: the SVG 1.1 test files of
// librsvg's test suite go through svg2scodl, libfilmout.so and libclip.so,
// come back as pictures through scodl2png, and are compared with
// rsvg-convert's rendering of the same file (the metric: e2e_support.h); a
// file of the shape groups passes under kMaxMismatch. These run without
// installed fonts, so <text> elements are taken out of the copy rsvg-convert
// draws; text_test.cpp compares text set in installed fonts.
#include <gtest/gtest.h>

#include <cstdio>

#include "host/export.h"
#include "host/svg.h"
#include "e2e_support.h"

namespace fs = std::filesystem;

namespace {

using namespace e2e;

constexpr double kMaxMismatch = 0.01;  // of all pixels

// Files that use what this host does not draw, with the reason.
const std::map<std::string, std::string> kExpectedToDiffer = {
    {"painting-stroke-05-t",
     "strokes 0.001 to 0.9 pixels wide: rsvg fades them by their coverage, the recorder draws them "
     "at its thinnest line"},
};

std::vector<std::string> SuiteFiles() {
  return SuiteDrawings({"shapes-", "paths-data-", "coords-trans-", "painting-stroke-"});
}

class Drawings : public ::testing::TestWithParam<std::string> {};

TEST_P(Drawings, ScodlPictureAgreesWithRsvg) {
  const std::string name = GetParam();
  if (name == "none-installed") GTEST_SKIP() << "librsvg2-tests is not installed";
  const std::string svg = std::string(kSuite) + "/" + name + ".svg";
  TempDir tmp;
  const std::string root = tmp / "root";
  // Ours: export, then view at the page's size.
  Result ex = RunProgram({Bin("svg2scodl"), "-q", "--white", svg, "-o", tmp / "out.scd"}, root);
  ASSERT_FALSE(ex.signalled) << "signal " << ex.signal << "\n" << ex.err;
  ASSERT_EQ(ex.status, 0) << ex.err;
  ASSERT_TRUE(WithoutText(svg, tmp / "plain.svg"));
  Result rs = RunProgram({"/usr/bin/rsvg-convert", "-o", tmp / "ref.png", tmp / "plain.svg"}, root);
  ASSERT_EQ(rs.status, 0) << rs.err;
  Image ref, ours;
  ASSERT_TRUE(LoadPng(tmp / "ref.png", &ref));

  std::string box, error;
  ASSERT_TRUE(ScodlBoxOfFile(svg, &box, &error)) << error;
  Result view = RunProgram({Bin("scodl2png"), "--width", std::to_string(ref.w), "--box", box, tmp / "out.scd",
                            "-o", tmp / "ours.png"},
                           root);
  ASSERT_EQ(view.status, 0) << view.err;
  ASSERT_TRUE(LoadPng(tmp / "ours.png", &ours));
  ASSERT_LE(std::abs(ours.h - ref.h), 1);
  const double m = Mismatch(ours, ref);
  RecordProperty("mismatch", std::to_string(m));
  std::printf("%s mismatch %.4f\n", name.c_str(), m);
  if (const char* keep = std::getenv("HOST_E2E_KEEP"); keep && *keep) {
    fs::copy_file(tmp / "ours.png", std::string(keep) + "/" + name + "-ours.png",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(tmp / "ref.png", std::string(keep) + "/" + name + "-ref.png",
                  fs::copy_options::overwrite_existing);
  }
  auto expected = kExpectedToDiffer.find(name);
  if (expected != kExpectedToDiffer.end()) {
    // Still exported and viewed above; the picture is allowed to differ.
    std::printf("%s is expected to differ: %s\n", name.c_str(), expected->second.c_str());
    return;
  }
  EXPECT_LT(m, kMaxMismatch) << name;
}

INSTANTIATE_TEST_SUITE_P(Svg11, Drawings, ::testing::ValuesIn(SuiteFiles()), CaseName);

// The metric is no formality: a wrong picture, or the right one upside
// down, is far over the threshold.
TEST(Metric, SeesWrongPictures) {
  TempDir tmp;
  const std::string svg = std::string(kSuite) + "/coords-trans-01-b.svg";
  const std::string other = std::string(kSuite) + "/shapes-intro-01-t.svg";
  if (!fs::exists(svg) || !fs::exists(other)) GTEST_SKIP() << "librsvg2-tests is not installed";
  ASSERT_EQ(RunProgram({"/usr/bin/rsvg-convert", "-o", tmp / "a.png", svg}, tmp / "root").status, 0);
  ASSERT_EQ(RunProgram({"/usr/bin/rsvg-convert", "-o", tmp / "b.png", other}, tmp / "root").status, 0);
  Image a, b;
  ASSERT_TRUE(LoadPng(tmp / "a.png", &a));
  ASSERT_TRUE(LoadPng(tmp / "b.png", &b));
  EXPECT_EQ(Mismatch(a, a), 0.0);
  EXPECT_GT(Mismatch(a, b), kMaxMismatch);
  Image flipped = a;
  for (int y = 0; y < a.h; ++y)
    std::memcpy(&flipped.rgb[static_cast<std::size_t>(y) * a.w * 3],
                &a.rgb[static_cast<std::size_t>(a.h - 1 - y) * a.w * 3], static_cast<std::size_t>(a.w) * 3);
  EXPECT_GT(Mismatch(a, flipped), kMaxMismatch);
}

// The test suite's crash fixtures: a message and a non-zero status are fine,
// a signal or a hang is not, in either program.
TEST(CrashFixtures, NeitherProgramDies) {
  std::vector<fs::path> files;
  for (const char* dir : {"crash", "render-crash"}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(std::string(kFixtures) + "/" + dir, ec))
      if (e.path().extension() == ".svg") files.push_back(e.path());
  }
  if (files.empty()) GTEST_SKIP() << "librsvg2-tests is not installed";
  std::sort(files.begin(), files.end());
  TempDir tmp;
  for (const fs::path& f : files) {
    const std::string out = tmp / "out.scd";
    fs::remove(out);
    Result ex = RunProgram({Bin("svg2scodl"), "-q", f.string(), "-o", out}, tmp / "root");
    ASSERT_FALSE(ex.signalled) << f << ": signal " << ex.signal << "\n" << ex.err;
    EXPECT_TRUE(ex.status == 0 || ex.status == 1) << f << ": status " << ex.status;
    if (ex.status != 0) {
      EXPECT_FALSE(ex.err.empty()) << f << ": failed without a message";
      continue;
    }
    Result view = RunProgram({Bin("scodl2png"), "--width", "200", out, "-o", tmp / "out.png"}, tmp / "root");
    ASSERT_FALSE(view.signalled) << f << ": scodl2png signal " << view.signal;
    EXPECT_EQ(view.status, 0) << f << ": " << view.err;
  }
}

// Paint between clear and opaque reaches the recorder as its blend with
// the page's background colour, the one the export was asked for.
TEST(Opacity, BlendsWithThePageColour) {
  TempDir tmp;
  std::ofstream(tmp / "half.svg") << R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">
      <rect width="40" height="20" fill="red" fill-opacity="0.5"/>
      <rect y="20" width="40" height="20" fill="blue" opacity="0"/></svg>)";
  struct Case {
    bool white;
    std::uint8_t top[3], bottom[3];
  } cases[] = {
      {true, {255, 128, 128}, {255, 255, 255}},
      {false, {128, 0, 0}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {Bin("svg2scodl")};
    if (c.white) args.push_back("--white");
    args.insert(args.end(), {tmp / "half.svg", "-o", tmp / "half.scd"});
    Result ex = RunProgram(args, tmp / "root");
    ASSERT_EQ(ex.status, 0) << ex.err;
    EXPECT_NE(ex.err.find("blend with the page's background"), std::string::npos) << ex.err;
    ASSERT_EQ(RunProgram({Bin("scodl2png"), "--width", "40", "--box", "-32766,-32766,32766,32766",
                          tmp / "half.scd", "-o", tmp / "half.png"},
                         tmp / "root")
                  .status,
              0);
    Image img;
    ASSERT_TRUE(LoadPng(tmp / "half.png", &img));
    auto near = [&](int x, int y, const std::uint8_t* want) {
      const std::uint8_t* p = &img.rgb[(static_cast<std::size_t>(y) * img.w + x) * 3];
      for (int k = 0; k < 3; ++k)
        if (std::abs(p[k] - want[k]) > 12) return false;
      return true;
    };
    EXPECT_TRUE(near(20, 10, c.top)) << "white " << c.white;
    EXPECT_TRUE(near(20, 30, c.bottom)) << "white " << c.white;
  }
}

}  // namespace
