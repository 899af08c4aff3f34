// svg2scodl end to end, over real drawings: the SVG 1.1 test files of
// librsvg's test suite go through svg2scodl, libfilmout.so and libclip.so,
// come back as pictures through scodl2png, and are compared with
// rsvg-convert's rendering of the same file.
//
// The metric. Both pictures are laid on white and compared pixel by pixel.
// A pixel of one picture is matched when a pixel of the other within one
// pixel of it (its 3x3 neighbourhood) has a colour within kTolerance on
// every channel. The neighbourhood forgives what SCODL's even coordinates
// and a different anti-aliasing do to edges; the tolerance forgives the
// 256-colour table and the CMYK percentages. The score is the fraction of
// unmatched pixels of both pictures; a file passes under kMaxMismatch.
// Text is not exported by this host, so <text> elements are taken out of
// the copy rsvg-convert draws: the comparison is of what svg2scodl claims
// to draw.
#include <cairo.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/svg.h"

namespace fs = std::filesystem;

namespace {

constexpr int kTolerance = 40;         // per channel, of 255
constexpr double kMaxMismatch = 0.01;  // of all pixels
const char kSuite[] = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1";
const char kFixtures[] = "/usr/libexec/installed-tests/RSVG/fixtures";

// Files that use what this host does not draw, with the reason.
const std::map<std::string, std::string> kExpectedToDiffer = {
    {"painting-stroke-05-t",
     "strokes 0.001 to 0.9 pixels wide: rsvg fades them by their coverage, the recorder draws them "
     "at its thinnest line"},
};

std::string Bin(const std::string& name) {
  const char* b = std::getenv("KERNOLA_BIN_DIR");
  return std::string(b ? b : KERNOLA_BIN_DIR) + "/" + name;
}

struct Result {
  bool signalled = false;
  int signal = 0;
  int status = -1;
  std::string err;
};

// Runs a program with a time guard (a hang is a failure, not a wait).
Result RunProgram(const std::vector<std::string>& args, const std::string& root, int seconds = 120) {
  char errPath[] = "/tmp/host_e2e_errXXXXXX";
  int errFd = mkstemp(errPath);
  Result r;
  pid_t pid = fork();
  if (pid == 0) {
    dup2(errFd, 2);
    int nul = open("/dev/null", O_WRONLY);
    dup2(nul, 1);
    setenv("KERNOLA_ROOT", root.c_str(), 1);
    alarm(seconds);
    // Under the sanitizers a finding is a crash, not an ordinary failure.
    setenv("ASAN_OPTIONS", "abort_on_error=1", 0);  // SIGALRM ends a hung child; exec keeps the alarm
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int st = 0;
  waitpid(pid, &st, 0);
  if (WIFSIGNALED(st)) {
    r.signalled = true;
    r.signal = WTERMSIG(st);
  } else {
    r.status = WEXITSTATUS(st);
  }
  std::ifstream e(errPath);
  std::stringstream ss;
  ss << e.rdbuf();
  r.err = ss.str();
  close(errFd);
  unlink(errPath);
  return r;
}

class TempDir {
 public:
  TempDir() {
    char t[] = "/tmp/host_e2e_XXXXXX";
    path_ = mkdtemp(t);
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator/(const std::string& n) const { return path_ + "/" + n; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Image {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;  // on white
};

bool LoadPng(const std::string& path, Image* img) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return false;
  }
  cairo_surface_flush(s);
  img->w = cairo_image_surface_get_width(s);
  img->h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const bool alpha = cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32;
  img->rgb.resize(static_cast<std::size_t>(img->w) * img->h * 3);
  for (int y = 0; y < img->h; ++y)
    for (int x = 0; x < img->w; ++x) {
      std::uint32_t px;
      std::memcpy(&px, data + y * stride + 4 * x, 4);
      const int a = alpha ? (px >> 24) & 0xFF : 255;
      // Premultiplied: over white adds (255 - a).
      const int r = ((px >> 16) & 0xFF) + 255 - a, g = ((px >> 8) & 0xFF) + 255 - a, b = (px & 0xFF) + 255 - a;
      std::uint8_t* o = &img->rgb[(static_cast<std::size_t>(y) * img->w + x) * 3];
      o[0] = static_cast<std::uint8_t>(std::min(r, 255));
      o[1] = static_cast<std::uint8_t>(std::min(g, 255));
      o[2] = static_cast<std::uint8_t>(std::min(b, 255));
    }
  cairo_surface_destroy(s);
  return true;
}

// Fraction of pixels of either picture without a close colour nearby in the
// other, over the rows both have.
double Mismatch(const Image& a, const Image& b) {
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  auto close = [](const std::uint8_t* p, const std::uint8_t* q) {
    return std::abs(p[0] - q[0]) <= kTolerance && std::abs(p[1] - q[1]) <= kTolerance &&
           std::abs(p[2] - q[2]) <= kTolerance;
  };
  auto unmatched = [&](const Image& x, const Image& y) {
    long n = 0;
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const std::uint8_t* p = &x.rgb[(static_cast<std::size_t>(j) * x.w + i) * 3];
        bool found = false;
        for (int dj = -1; dj <= 1 && !found; ++dj)
          for (int di = -1; di <= 1 && !found; ++di) {
            const int u = i + di, v = j + dj;
            if (u < 0 || v < 0 || u >= w || v >= h) continue;
            found = close(p, &y.rgb[(static_cast<std::size_t>(v) * y.w + u) * 3]);
          }
        n += !found;
      }
    return n;
  };
  return static_cast<double>(unmatched(a, b) + unmatched(b, a)) / (2.0 * w * h);
}

// A copy of the drawing without its text.
bool WithoutText(const std::string& in, const std::string& out) {
  pugi::xml_document doc;
  if (!doc.load_file(in.c_str())) return false;
  std::vector<pugi::xml_node> texts;
  std::vector<pugi::xml_node> stack{doc.document_element()};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (std::strcmp(c.name(), "text") == 0) texts.push_back(c);
      else stack.push_back(c);
    }
  }
  for (pugi::xml_node t : texts) t.parent().remove_child(t);
  return doc.save_file(out.c_str());
}

std::vector<std::string> SuiteFiles() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kSuite, ec)) {
    const std::string n = e.path().filename().string();
    if (e.path().extension() != ".svg") continue;
    for (const char* prefix : {"shapes-", "paths-data-", "coords-trans-", "painting-stroke-"})
      if (n.rfind(prefix, 0) == 0) names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none-installed");
  return names;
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

  std::ifstream f(svg);
  std::stringstream ss;
  ss << f.rdbuf();
  host::Drawing d;
  host::Warnings w(nullptr);
  std::string error;
  ASSERT_TRUE(host::ParseSvg(ss.str(), &d, w, &error)) << error;
  const host::PageMap map = host::PageMap::For(d.width, d.height);
  int x0, y0, x1, y1;
  map.ScodlBox(&x0, &y0, &x1, &y1);
  const std::string box = std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," +
                          std::to_string(y1);
  Result view = RunProgram({Bin("scodl2png"), "--width", std::to_string(ref.w), "--box", box, tmp / "out.scd", "-o",
                     tmp / "ours.png"},
                    root);
  ASSERT_EQ(view.status, 0) << view.err;
  ASSERT_TRUE(LoadPng(tmp / "ours.png", &ours));
  ASSERT_LE(std::abs(ours.h - ref.h), 1);
  const double m = Mismatch(ours, ref);
  RecordProperty("mismatch", std::to_string(m));
  std::printf("%s mismatch %.4f\n", name.c_str(), m);
  if (const char* keep = std::getenv("HOST_E2E_KEEP"); keep && *keep) {
    fs::copy_file(tmp / "ours.png", std::string(keep) + "/" + name + "-ours.png", fs::copy_options::overwrite_existing);
    fs::copy_file(tmp / "ref.png", std::string(keep) + "/" + name + "-ref.png", fs::copy_options::overwrite_existing);
  }
  auto expected = kExpectedToDiffer.find(name);
  if (expected != kExpectedToDiffer.end()) {
    // Still exported and viewed above; the picture is allowed to differ.
    std::printf("%s is expected to differ: %s\n", name.c_str(), expected->second.c_str());
    return;
  }
  EXPECT_LT(m, kMaxMismatch) << name;
}

INSTANTIATE_TEST_SUITE_P(Svg11, Drawings, ::testing::ValuesIn(SuiteFiles()),
                         [](const auto& info) {
                           std::string s = info.param;
                           std::replace(s.begin(), s.end(), '-', '_');
                           return s;
                         });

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
    ASSERT_EQ(RunProgram({Bin("scodl2png"), "--width", "40", "--box", "-32766,-32766,32766,32766", tmp / "half.scd",
                          "-o", tmp / "half.png"},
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
