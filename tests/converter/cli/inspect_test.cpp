// kernola info, glyphs and preview over a QGL font the built kernola
// converted from Latin Modern Roman 10: the command lines and what they
// say, their facts against FreeType's reading of the original font, files
// damaged in the ways a copy or a bad disk damages them, and the preview of
// a text against FreeType's setting of the same text from lmr10.pfb.
#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/qgl_format.h"
#include "tests/support/case_name.h"
#include "tests/support/raster_compare.h"
#include "tests/support/run_program.h"

#include <cstring>
#include <array>

namespace {

namespace fs = std::filesystem;
using testsupport::Outcome;

const fs::path kPfb = "/usr/share/texmf/fonts/type1/public/lm/lmr10.pfb";
const fs::path kAfmDir = "/usr/share/texmf/fonts/afm/public/lm";
const fs::path kAfm = kAfmDir / "lmr10.afm";

std::string Bytes(const fs::path& p) { return testsupport::Slurp(p); }
void Spit(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

// One temporary folder for the suite: the environment root, the converted
// font and its damaged copies.
struct World {
  fs::path tmp, root, qgl;
  fs::path two;       // Latin Modern Roman 10 normal and bold in two blocks
  std::string error;  // why the suite cannot run
};
World& TheWorld() {
  static World w;
  return w;
}

Outcome Kernola(std::vector<std::string> args) {
  World& w = TheWorld();
  static std::atomic<int> serial{0};
  const int n = serial++;
  args.insert(args.begin(), {std::string(KERNOLA_BIN_DIR) + "/kernola", "--root", w.root.string()});
  return testsupport::RunProgram(args, w.tmp / ("out" + std::to_string(n)),
                                 w.tmp / ("err" + std::to_string(n)));
}

// The converted font with some of its bytes changed, under a name of its own.
fs::path Damaged(const std::string& name, void (*change)(std::string& bytes)) {
  std::string b = Bytes(TheWorld().qgl);
  change(b);
  const fs::path p = TheWorld().tmp / "damaged" / name;
  fs::create_directories(p.parent_path());
  Spit(p, b);
  return p;
}

// The character entry of a key in block 0.
std::size_t EntryAt(const std::string& b, unsigned key) {
  const auto* h = reinterpret_cast<const std::uint8_t*>(b.data());
  return QGL_HEADER_SIZE + std::size_t(key - GetLE16(h + QGLHEADER::kFirstChar)) * QGL_ENTRY_SIZE;
}
void PutWord(std::string& b, std::size_t at, unsigned v) {
  b[at] = char(v & 0xFF);
  b[at + 1] = char((v >> 8) & 0xFF);
}
unsigned Word(const std::string& b, std::size_t at) {
  return unsigned(static_cast<unsigned char>(b[at])) | unsigned(static_cast<unsigned char>(b[at + 1])) << 8;
}

class InspectTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    World& w = TheWorld();
    char tmpl[] = "/tmp/kiXXXXXX";  // fits 8.3, as the DOS view likes it
    if (!mkdtemp(tmpl)) {
      w.error = "no temporary folder";
      return;
    }
    w.tmp = tmpl;
    w.root = w.tmp / "root";
    fs::create_directories(w.tmp / "fonts");
    if (!fs::exists(kPfb) || !fs::exists(kAfm)) {
      w.error = "Debian's lmodern is not installed";
      return;
    }
    Outcome r = Kernola({"convert", "-t", "type1", "--afm-dir", kAfmDir.string(), "-o",
                         (w.tmp / "fonts").string(), kPfb.string()});
    w.qgl = w.tmp / "fonts" / "LMR10.QGL";
    if (r.status != 0 || !fs::exists(w.qgl)) w.error = "lmr10.pfb did not convert: " + r.err;
    const fs::path two = w.tmp / "two";
    fs::create_directories(two);
    fs::copy_file(w.qgl, two / "LMR10.QGL");
    r = Kernola({"convert", "-t", "type1", "--afm-dir", kAfmDir.string(), "-o", two.string(), "--file",
                 "LMR10.QGL", "--name", "LMRoman10", "--style", "bold",
                 (kPfb.parent_path() / "lmbx10.pfb").string()});
    w.two = two / "LMR10.QGL";
    if (r.status != 0) w.error = "lmbx10.pfb did not go into a second block: " + r.err;
  }
  static void TearDownTestSuite() {
    std::error_code ec;
    if (!TheWorld().tmp.empty()) fs::remove_all(TheWorld().tmp, ec);
  }
  void SetUp() override {
    if (!TheWorld().error.empty()) GTEST_SKIP() << TheWorld().error;
  }
};

// ---- command lines ---------------------------------------------------------

struct Line {
  const char* what;
  // {qgl} is the converted font, {tmp} the suite's folder, {damaged:NAME}
  // a damaged copy made by the case's change.
  std::vector<std::string> args;
  int status;
  std::vector<std::string> out, err;  // each found in standard output / error
  void (*change)(std::string& bytes) = nullptr;
  bool quietErr = false;  // nothing at all on standard error
};

const Line kLines[] = {
    {"info of a converted font",
     {"info", "{qgl}"},
     0,
     {"block 0: LMRoman10", "  family=LMRoman10\n", "  psname=LMRoman10-Regular\n",
      "  glyphs=", "  kernpairs=", "  units=", "  encoding=font\n", "  size="},
     {},
     nullptr,
     true},
    {"glyphs of a converted font",
     {"glyphs", "{qgl}"},
     0,
     {"32\tspace\t333\t0\n", "65\tA\t750\t", "\n97\ta\t500\t", "\n255\tydieresis\t"},
     {},
     nullptr,
     true},
    {"glyphs of block 0 named", {"glyphs", "--block", "0", "{qgl}"}, 0, {"65\tA\t750\t"}, {}, nullptr, true},
    {"glyphs with the block given as --block=0", {"glyphs", "{qgl}", "--block=0"}, 0, {"65\tA\t750\t"}, {}},
    {"info of two blocks",
     {"info", "{two}"},
     0,
     {"block 0: LMRoman10", "block 1: LMRoman10", "  psname=LMRoman10-Bold\n  psfile=LMBX10.PFB\n"},
     {},
     nullptr,
     true},
    {"glyphs of the second block",
     {"glyphs", "--block", "1", "{two}"},
     0,
     {"65\tA\t869\t"},
     {},
     nullptr,
     true},
    {"glyphs past the second block",
     {"glyphs", "--block", "2", "{two}"},
     1,
     {},
     {"has no block 2 (it has 2)"}},
    {"preview of the second block",
     {"preview", "--block", "1", "{two}", "-o", "{tmp}/bold.png"},
     0,
     {},
     {},
     nullptr,
     true},
    {"glyphs past the last block",
     {"glyphs", "--block", "1", "{qgl}"},
     1,
     {},
     {"LMR10.QGL: has no block 1 (it has 1)"}},
    {"info past the last block", {"info", "--block", "1", "{qgl}"}, 1, {}, {"has no block 1"}},
    {"preview past the last block",
     {"preview", "--block", "3", "{qgl}", "-o", "{tmp}/b.png"},
     1,
     {},
     {"has no block 3"}},
    {"preview of a grid", {"preview", "{qgl}", "-o", "{tmp}/grid.png"}, 0, {}, {}, nullptr, true},
    {"preview of a text",
     {"preview", "{qgl}", "--text", "AVATAR", "-o", "{tmp}/t.png"},
     0,
     {},
     {},
     nullptr,
     true},
    {"preview of a character the font lacks",
     {"preview", "{qgl}", "--text", "A\xe4\xb8\x80", "-o", "{tmp}/t2.png"},
     0,
     {},
     {"the font has no character for U+4E00"}},
    {"preview without -o", {"preview", "{qgl}"}, 2, {}, {"kernola: preview needs -o SHEET.PNG"}},
    {"preview into a missing folder",
     {"preview", "{qgl}", "-o", "{tmp}/no/such/sheet.png"},
     1,
     {},
     {"no/such/sheet.png: "}},
    {"glyphs of two files", {"glyphs", "{qgl}", "{qgl}"}, 2, {}, {"kernola: glyphs needs one QGL file"}},
    {"--text belongs to preview",
     {"glyphs", "{qgl}", "--text", "A"},
     2,
     {},
     {"--text does not belong to glyphs"}},
    {"glyphs help", {"glyphs", "--help"}, 0, {"usage: kernola glyphs FILE.QGL [--block N]", "--block N"}, {}},
    {"preview help", {"preview", "--help"}, 0, {"--text TEXT", "-o, --output"}, {}},
    {"glyphs of a missing file", {"glyphs", "{tmp}/none.qgl"}, 1, {}, {"none.qgl: no such file"}},
    {"glyphs of a directory", {"glyphs", "{tmp}"}, 1, {}, {": is a directory"}},
    {"glyphs of a ten-byte file",
     {"glyphs", "{damaged:SHORT.QGL}"},
     1,
     {},
     {"not a QGL font file"},
     [](std::string& b) { b.resize(10); }},
    {"glyphs of a file cut in its character table",
     {"glyphs", "{damaged:CUT.QGL}"},
     1,
     {},
     {"block 0 is damaged: its character table is cut off"},
     [](std::string& b) { b.resize(600); }},
    {"info of a file cut in its character table",
     {"info", "{damaged:CUT.QGL}"},
     1,
     {},
     {"kernola: "},
     [](std::string& b) { b.resize(600); }},
    {"preview of a file cut in its character table",
     {"preview", "{damaged:CUT.QGL}", "-o", "{tmp}/c.png"},
     1,
     {},
     {"block 0 is damaged"},
     [](std::string& b) { b.resize(600); }},
    {"glyphs of a block whose link leads past the end",
     {"glyphs", "{damaged:LINK.QGL}"},
     1,
     {},
     {"block 1 lies past the end of the file"},
     [](std::string& b) {
       PutWord(b, QGLHEADER::kBlockLength, unsigned(std::min<std::size_t>(b.size() + 16, 0xFFFF)));
     }},
    {"info of a block whose link leads past the end",
     {"info", "{damaged:LINK.QGL}"},
     1,
     {},
     {"kernola: "},
     [](std::string& b) {
       PutWord(b, QGLHEADER::kBlockLength, unsigned(std::min<std::size_t>(b.size() + 16, 0xFFFF)));
     }},
    {"glyphs of an entry pointing past the block",
     {"glyphs", "{damaged:ENTRY.QGL}"},
     1,
     {},
     {"the entry of key 65 points past the end of the block"},
     [](std::string& b) { PutWord(b, EntryAt(b, 65), 0xFFF0); }},
    {"glyphs of a character that includes itself",
     {"glyphs", "{damaged:LOOP.QGL}"},
     1,
     {"65\tA\t750\t"},
     {"key 65: its outline is damaged"},
     [](std::string& b) {
       const std::size_t def = Word(b, EntryAt(b, 65));
       b[def] = char(TRI_INCLUDE_BYTE), b[def + 1] = 65, b[def + 2] = 0;
     }},
    {"preview of a character that includes itself",
     {"preview", "{damaged:LOOP.QGL}", "--text", "AVA", "-o", "{tmp}/loop.png"},
     1,
     {},
     {"key 65: its outline is damaged"},
     [](std::string& b) {
       const std::size_t def = Word(b, EntryAt(b, 65));
       b[def] = char(TRI_INCLUDE_BYTE), b[def + 1] = 65, b[def + 2] = 0;
     }},
};

// A case is shown by what it is, not by its bytes.
void PrintTo(const Line& c, std::ostream* os) { *os << c.what; }

class InspectLines : public InspectTest, public ::testing::WithParamInterface<Line> {};

TEST_P(InspectLines, SayWhatTheyShouldAndExitAsTheyShould) {
  const Line& c = GetParam();
  std::vector<std::string> args;
  for (std::string a : c.args) {
    if (a == "{qgl}") a = TheWorld().qgl.string();
    if (a == "{two}") a = TheWorld().two.string();
    if (a.rfind("{damaged:", 0) == 0) a = Damaged(a.substr(9, a.size() - 10), c.change).string();
    if (std::size_t at = a.find("{tmp}"); at != std::string::npos) a.replace(at, 5, TheWorld().tmp.string());
    args.push_back(a);
  }
  const Outcome r = Kernola(args);
  EXPECT_EQ(r.status, c.status) << r.err;
  for (const std::string& s : c.out)
    EXPECT_NE(r.out.find(s), std::string::npos) << "[" << s << "] in\n" << r.out;
  for (const std::string& s : c.err)
    EXPECT_NE(r.err.find(s), std::string::npos) << "[" << s << "] in\n" << r.err;
  if (c.quietErr) {
    EXPECT_EQ(r.err, "");
  }
}

INSTANTIATE_TEST_SUITE_P(Table, InspectLines, ::testing::ValuesIn(kLines),
                         testsupport::CaseNamed([](const Line& c) { return std::string(c.what); }));

// ---- the facts against FreeType's reading of the original ------------------

struct Original {
  rastertest::Rasterizer ras;
  rastertest::FreeTypeFont font;
  std::vector<std::string> names;  // by key
  bool Load() {
    if (!ras.ok() || FT_New_Face(ras.lib(), kPfb.c_str(), 0, &font.face) != 0) return false;
    // The AFM brings the kern pairs.
    if (FT_Attach_File(font.face, kAfm.c_str()) != 0) return false;
    names = rastertest::KeyGlyphNames(font.face);
    return true;
  }
  FT_UInt Index(int key) const {
    return names[key].empty() ? 0 : FT_Get_Name_Index(font.face, names[key].c_str());
  }
  long Advance(int key) const {
    if (FT_Load_Glyph(font.face, Index(key), FT_LOAD_NO_SCALE) != 0) return -1;
    return font.face->glyph->metrics.horiAdvance;
  }
  long Kern(int left, int right) const {
    FT_Vector v{};
    if (!Index(left) || !Index(right) ||
        FT_Get_Kerning(font.face, Index(left), Index(right), FT_KERNING_UNSCALED, &v))
      return 0;
    return v.x;
  }
};

std::map<std::string, std::string> Facts(const std::string& info) {
  std::map<std::string, std::string> f;
  std::istringstream in(info);
  for (std::string line; std::getline(in, line);)
    if (std::size_t eq = line.find('='); line.rfind("  ", 0) == 0 && eq != std::string::npos)
      f[line.substr(2, eq - 2)] = line.substr(eq + 1);
  return f;
}

TEST_F(InspectTest, InfoAndGlyphsAgreeWithTheOriginalFont) {
  Original o;
  ASSERT_TRUE(o.Load());
  const Outcome glyphs = Kernola({"glyphs", TheWorld().qgl.string()});
  ASSERT_EQ(glyphs.status, 0) << glyphs.err;
  std::istringstream in(glyphs.out);
  int lines = 0, outlined = 0;
  std::vector<int> keys;
  for (std::string line; std::getline(in, line); ++lines) {
    int key = 0, width = 0, points = 0;
    char name[64] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "%d\t%63s\t%d\t%d", &key, name, &width, &points), 4) << line;
    ASSERT_TRUE(key >= 32 && key < 256) << line;
    keys.push_back(key);
    const char* table = KeyName(std::uint16_t(key));
    EXPECT_EQ(std::string(name), *table ? table : "-") << line;
    ASSERT_FALSE(o.names[key].empty()) << line << ": the original has no glyph there";
    EXPECT_NEAR(width, o.Advance(key), 1) << line << " (" << o.names[key] << ")";
    const bool drawn = !o.font.Glyph(o.names[key]).empty();
    EXPECT_EQ(points > 0, drawn) << line << " (" << o.names[key] << ")";
    outlined += points > 0;
  }
  // Every glyph of the original's encoding is listed, once.
  int encoded = 0;
  for (int k = 32; k < 256; ++k) encoded += !o.names[k].empty();
  EXPECT_EQ(lines, encoded);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()) &&
              std::adjacent_find(keys.begin(), keys.end()) == keys.end());

  int pairs = 0;
  for (int l : keys)
    for (int r : keys) pairs += o.Kern(l, r) != 0;
  const Outcome info = Kernola({"info", TheWorld().qgl.string()});
  ASSERT_EQ(info.status, 0) << info.err;
  auto f = Facts(info.out);
  EXPECT_EQ(f["glyphs"], std::to_string(outlined));
  EXPECT_EQ(f["kernpairs"], std::to_string(pairs));
  EXPECT_EQ(f["size"], std::to_string(fs::file_size(TheWorld().qgl)));  // one block: the whole file
  const std::string bytes = Bytes(TheWorld().qgl);
  EXPECT_EQ(f["units"], std::to_string(Word(bytes, QGLHEADER::kEmSize)));
}

// ---- the preview of a text against FreeType's -----------------------------

// Coverage 0..255 of a PNG drawn black on white, row by row.
struct Picture {
  int w = 0, h = 0;
  std::vector<std::uint8_t> ink;
  long Total() const {
    long t = 0;
    for (std::uint8_t v : ink) t += v;
    return t;
  }
  // The rows and columns that hold ink: x0, y0, x1, y1 (exclusive).
  std::array<int, 4> Extent() const {
    std::array<int, 4> e = {w, h, 0, 0};
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (ink[std::size_t(y) * std::size_t(w) + std::size_t(x)] > 32)
          e = {std::min(e[0], x), std::min(e[1], y), std::max(e[2], x + 1), std::max(e[3], y + 1)};
    return e;
  }
};

Picture FromPng(const fs::path& png) {
  Picture p;
  cairo_surface_t* s = cairo_image_surface_create_from_png(png.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS &&
      cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24) {
    cairo_surface_flush(s);
    p.w = cairo_image_surface_get_width(s), p.h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* d = cairo_image_surface_get_data(s);
    for (int y = 0; y < p.h; ++y)
      for (int x = 0; x < p.w; ++x) {
        std::uint32_t px;
        std::memcpy(&px, d + std::size_t(y) * std::size_t(stride) + 4 * std::size_t(x), 4);
        p.ink.push_back(std::uint8_t(255 - ((px >> 8) & 0xFF)));  // the green channel
      }
  }
  cairo_surface_destroy(s);
  return p;
}

TEST_F(InspectTest, PreviewOfATextInksWhatFreeTypeInksFromTheOriginal) {
  Original o;
  ASSERT_TRUE(o.Load());
  // Capitals with strong kerning, and lower case with holes and curves.
  const std::string text = "AVATAR WAVY Hamburgefonstiv";
  const fs::path png = TheWorld().tmp / "text.png";
  const Outcome r = Kernola({"preview", TheWorld().qgl.string(), "--text", text, "-o", png.string()});
  ASSERT_EQ(r.status, 0) << r.err;
  const Picture ours = FromPng(png);
  ASSERT_GT(ours.w, 0);

  // The same text set by FreeType from the original: its advances and the
  // AFM's kern pairs, at the preview's 96 pixels per em.
  rastertest::Shape line;
  long pen = 0;
  int prev = 0;
  for (unsigned char ch : text) {
    if (prev) pen += o.Kern(prev, ch);
    for (rastertest::Contour c : o.font.Glyph(o.names[ch])) {
      for (rastertest::Point& p : c) p.x += double(pen);
      line.push_back(c);
    }
    pen += o.Advance(ch);
    prev = ch;
  }
  const double scale = 96.0 / double(o.font.face->units_per_EM);
  rastertest::Box box;
  box.Add(line, scale);
  const int w = int(std::ceil(box.x1 - std::floor(box.x0))) + 4,
            h = int(std::ceil(box.y1 - std::floor(box.y0))) + 4;
  // FreeType's line at a few quarter-pixel offsets, the one that lies
  // closest to ours counts: where a line starts within its first pixel is
  // no fault of either.
  const auto eo = ours.Extent();
  double best = 1e9;
  for (int step = 0; step < 16; ++step) {
    Picture theirs;
    theirs.w = w, theirs.h = h;
    ASSERT_TRUE(o.ras.Draw(line, scale, std::floor(box.x0) - 2 + (step % 4) / 4.0,
                           std::floor(box.y0) - 2 + (step / 4) / 4.0, w, h, FT_OUTLINE_NONE, &theirs.ink));
    const auto et = theirs.Extent();
    if (step == 0) {
      // The same amount of ink, over the same extent...
      const double inkOurs = double(ours.Total()), inkTheirs = double(theirs.Total());
      ASSERT_GT(inkTheirs, 0);
      EXPECT_NEAR(inkOurs / inkTheirs, 1.0, 0.02) << "ink " << inkOurs << " against " << inkTheirs;
      EXPECT_NEAR(eo[2] - eo[0], et[2] - et[0], 2) << "widths of the inked line";
      EXPECT_NEAR(eo[3] - eo[1], et[3] - et[1], 2) << "heights of the inked line";
    }
    // ...in the same places, once the two extents are laid on each other:
    // the ink they do not share over the length of the outlines is how far
    // apart the outlines lie on average, in pixels.
    long diff = 0;
    for (int y = -2; y < std::max(eo[3] - eo[1], et[3] - et[1]) + 2; ++y)
      for (int x = -2; x < std::max(eo[2] - eo[0], et[2] - et[0]) + 2; ++x) {
        auto at = [&](const Picture& p, const std::array<int, 4>& e) -> int {
          const int px = e[0] + x, py = e[1] + y;
          return px >= 0 && py >= 0 && px < p.w && py < p.h
                     ? p.ink[std::size_t(py) * std::size_t(p.w) + std::size_t(px)]
                     : 0;
        };
        diff += std::abs(at(ours, eo) - at(theirs, et));
      }
    best = std::min(best, double(diff) / 255.0 / rastertest::Perimeter(line, scale));
  }
  EXPECT_LT(best, 0.2) << "mean distance of the outlines in pixels";
}

}  // namespace

namespace {

// The grid draws the block asked for: the bold block inks more than the
// normal one, over a page of the same size (the same keys in both).
TEST_F(InspectTest, GridDrawsTheBlockAskedFor) {
  const fs::path normal = TheWorld().tmp / "g0.png", bold = TheWorld().tmp / "g1.png";
  ASSERT_EQ(Kernola({"preview", TheWorld().two.string(), "-o", normal.string()}).status, 0);
  ASSERT_EQ(Kernola({"preview", TheWorld().two.string(), "--block", "1", "-o", bold.string()}).status, 0);
  const Picture a = FromPng(normal), b = FromPng(bold);
  ASSERT_GT(a.w, 0);
  EXPECT_EQ(a.w, b.w);
  EXPECT_EQ(a.h, b.h);
  EXPECT_GT(double(b.Total()), 1.2 * double(a.Total()));
}

}  // namespace
