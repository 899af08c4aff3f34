#pragma once
// What the end-to-end tests of svg2scodl share: running the built programs
// with a time guard, temporary directories, pictures read from PNG files and
// the metric that compares two pictures.
//
// The metric. Both pictures are laid on white and compared pixel by pixel.
// A pixel of one picture is matched when a pixel of the other within one
// pixel of it (its 3x3 neighbourhood) has a colour within the tolerance on
// every channel. The neighbourhood forgives what SCODL's even coordinates
// and a different anti-aliasing do to edges; the tolerance forgives the
// 256-colour table and the CMYK percentages. The score is the fraction of
// unmatched pixels of both pictures.
#include <cairo.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pugixml.hpp>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/svg.h"

namespace e2e {

namespace fs = std::filesystem;

constexpr int kTolerance = 40;  // per channel, of 255
const char kSuite[] = "/usr/libexec/installed-tests/RSVG/fixtures/reftests/svg1.1";
const char kFixtures[] = "/usr/libexec/installed-tests/RSVG/fixtures";

// scodl2png's --box for the page svg2scodl makes of a drawing of width x
// height: "x0,y0,x1,y1".
inline std::string ScodlBoxArg(double width, double height) {
  int x0, y0, x1, y1;
  host::PageMap::For(width, height).ScodlBox(&x0, &y0, &x1, &y1);
  return std::to_string(x0) + "," + std::to_string(y0) + "," + std::to_string(x1) + "," + std::to_string(y1);
}

// The same for the SVG file svg; false, error saying why, when it does not
// parse.
inline bool ScodlBoxOfFile(const std::string& svg, std::string* box, std::string* error) {
  std::ifstream f(svg);
  std::stringstream ss;
  ss << f.rdbuf();
  host::Drawing d;
  host::Warnings w(nullptr);
  if (!host::ParseSvg(ss.str(), &d, w, error)) return false;
  *box = ScodlBoxArg(d.width, d.height);
  return true;
}

// The names (without ".svg") of the suite's drawings whose file names begin
// with one of prefixes, in order; "none-installed" alone when there are
// none, so that a table of them says the suite is missing.
inline std::vector<std::string> SuiteDrawings(std::initializer_list<const char*> prefixes) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(kSuite, ec)) {
    const std::string n = e.path().filename().string();
    if (e.path().extension() != ".svg") continue;
    for (const char* prefix : prefixes)
      if (n.rfind(prefix, 0) == 0) {
        names.push_back(e.path().stem().string());
        break;
      }
  }
  std::sort(names.begin(), names.end());
  if (names.empty()) names.push_back("none-installed");
  return names;
}

inline std::string Bin(const std::string& name) {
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
inline Result RunProgram(const std::vector<std::string>& args, const std::string& root, int seconds = 120) {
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

inline bool LoadPng(const std::string& path, Image* img) {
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
      const int r = ((px >> 16) & 0xFF) + 255 - a, g = ((px >> 8) & 0xFF) + 255 - a,
                b = (px & 0xFF) + 255 - a;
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
inline double Mismatch(const Image& a, const Image& b, int tolerance = kTolerance) {
  const int w = std::min(a.w, b.w), h = std::min(a.h, b.h);
  auto close = [&](const std::uint8_t* p, const std::uint8_t* q) {
    return std::abs(p[0] - q[0]) <= tolerance && std::abs(p[1] - q[1]) <= tolerance &&
           std::abs(p[2] - q[2]) <= tolerance;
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
inline bool WithoutText(const std::string& in, const std::string& out) {
  pugi::xml_document doc;
  if (!doc.load_file(in.c_str())) return false;
  std::vector<pugi::xml_node> texts;
  std::vector<pugi::xml_node> stack{doc.document_element()};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
      if (c.type() != pugi::node_element) continue;
      if (std::strcmp(c.name(), "text") == 0)
        texts.push_back(c);
      else
        stack.push_back(c);
    }
  }
  for (pugi::xml_node t : texts) t.parent().remove_child(t);
  return doc.save_file(out.c_str());
}

// A test case name from a file name: letters and digits, the rest '_'.
inline std::string CaseName(const ::testing::TestParamInfo<std::string>& info) {
  std::string s = info.param;
  for (char& ch : s)
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return s;
}

}  // namespace e2e
