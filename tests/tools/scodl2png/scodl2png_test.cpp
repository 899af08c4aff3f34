// The scodl2png program: SCODL fixtures rendered to PNG, read back with cairo
// and checked pixel by pixel; damaged files and the command line.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/scodl2png/scodl_bytes.h"

namespace {

namespace fs = std::filesystem;
using scodltest::Rgb;
using scodltest::Scodl;

const Rgb kWhite{255, 255, 255}, kBlack{0, 0, 0}, kRed{255, 0, 0}, kBlue{0, 0, 255}, kGreen{0, 160, 0},
    kYellow{255, 255, 0};

// A table with a few named entries: 5 red, 7 blue, 9 green, 11 yellow.
Scodl Start(Rgb background = kWhite) {
  return Scodl().Table(background, {{5, kRed}, {7, kBlue}, {9, kGreen}, {11, kYellow}});
}

struct Outcome {
  int status = -1;
  std::string err;
};

class Scodl2png : public ::testing::Test {
 protected:
  fs::path dir;
  void SetUp() override {
    char tmpl[] = "/tmp/scodl2png_test.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const Scodl& s, const char* name = "in.scd") {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(s.bytes.data()), std::streamsize(s.bytes.size()));
    return p.string();
  }
  // Runs the program with these arguments; standard error is kept.
  Outcome Exec(const std::string& args) {
    const std::string err = (dir / "stderr.txt").string();
    const std::string cmd = std::string(KERNOLA_BIN_DIR) + "/scodl2png " + args + " 2>" + err + " >" +
                            (dir / "stdout.txt").string();
    Outcome r;
    const int st = std::system(cmd.c_str());
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream f(err);
    r.err.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return r;
  }
  std::string Out() const { return (dir / "out.png").string(); }
};

// The image read back.
struct Image {
  cairo_surface_t* s = nullptr;
  explicit Image(const std::string& path) { s = cairo_image_surface_create_from_png(path.c_str()); }
  ~Image() { cairo_surface_destroy(s); }
  bool Ok() const { return cairo_surface_status(s) == CAIRO_STATUS_SUCCESS; }
  int W() const { return cairo_image_surface_get_width(s); }
  int H() const { return cairo_image_surface_get_height(s); }
  Rgb At(int x, int y) const {
    const unsigned char* d = cairo_image_surface_get_data(s);
    const std::uint32_t px =
        *reinterpret_cast<const std::uint32_t*>(d + y * cairo_image_surface_get_stride(s) + 4 * x);
    return Rgb{std::uint8_t(px >> 16), std::uint8_t(px >> 8), std::uint8_t(px)};
  }
};

std::string Str(Rgb c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}
bool Same(Rgb a, Rgb b) { return a.r == b.r && a.g == b.g && a.b == b.b; }

struct Sample {
  int x, y;
  Rgb colour;
};

struct RenderCase {
  const char* name;
  Scodl file;
  std::string options;  // besides input and output
  int width, height;
  std::vector<Sample> samples;
};

// The whole plane at --width 256: 256 SCODL units a pixel, (0, 0) at the corner
// between pixels 127 and 128 on both axes, y up.
// The whole plane: the geometry of these cases is that of the plane, not of
// the drawing's own extent.
const std::string kPlane = "--box -32768,-32768,32768,32768 ";

std::vector<RenderCase> Cases() {
  std::vector<RenderCase> v;
  v.push_back({"empty drawing shows the background",
               Start().Width(0, 0).End(),
               kPlane + "--width 256",
               256,
               256,
               {{0, 0, kWhite}, {128, 128, kWhite}, {255, 255, kWhite}}});
  v.push_back({"black background",
               Start(kBlack).Width(0, 0).End(),
               kPlane + "--width 64",
               64,
               64,
               {{0, 0, kBlack}, {63, 63, kBlack}}});
  // The writer's triangle, seen through a box of one unit a pixel.
  v.push_back({"triangle",
               Start().Width(0, 0).Filled(5, 7, {{0, 0}, {100, 0}, {0, 100}}).End(),
               "--box 0,0,128,128 --width 128",
               128,
               128,
               {{10, 117, kBlue},
                {80, 117, kBlue},
                {10, 40, kBlue},
                {90, 38, kWhite},
                {120, 5, kWhite},
                {110, 120, kWhite}}});
  // Edges on pixel boundaries: at the default 1024 pixels, 64 units a pixel,
  // the square (0,0)-(6400,6400) fills columns 512..611 and rows 412..511
  // exactly.
  v.push_back({"exact mapping at the default width",
               Start().Width(0, 0).Filled(7, 7, {{0, 0}, {6400, 0}, {6400, 6400}, {0, 6400}}).End(),
               kPlane,
               1024,
               1024,
               {{512, 511, kBlue},
                {611, 412, kBlue},
                {511, 480, kWhite},
                {612, 480, kWhite},
                {560, 411, kWhite},
                {560, 512, kWhite}}});
  v.push_back({"polygon with a hole",
               Start()
                   .Width(0, 0)
                   .Filled(7, 7, {{-20480, -20480}, {20480, -20480}, {20480, 20480}, {-20480, 20480}})
                   .Hole({{-10240, -10240}, {10240, -10240}, {10240, 10240}, {-10240, 10240}})
                   .End(),
               kPlane + "--width 256",
               256,
               256,
               {{128, 128, kWhite}, {128, 60, kBlue}, {60, 128, kBlue}, {10, 10, kWhite}}});
  // Two holes, one of them running the other way round: parity cuts both.
  v.push_back({"holes of either orientation",
               Start()
                   .Width(0, 0)
                   .Filled(9, 9, {{-25600, -12800}, {25600, -12800}, {25600, 12800}, {-25600, 12800}})
                   .Hole({{-20480, -5120}, {-10240, -5120}, {-10240, 5120}, {-20480, 5120}})
                   .Hole({{10240, -5120}, {10240, 5120}, {20480, 5120}, {20480, -5120}})
                   .End(),
               kPlane + "--width 256",
               256,
               256,
               {{68, 128, kWhite}, {188, 128, kWhite}, {128, 128, kGreen}, {68, 90, kGreen}}});
  // A hole belongs to the polygon just before it, not to one further back.
  v.push_back({"hole after an attribute record cuts nothing",
               Start()
                   .Width(0, 0)
                   .Filled(7, 7, {{-20480, -20480}, {20480, -20480}, {20480, 20480}, {-20480, 20480}})
                   .Pair(7, 7)
                   .Hole({{-10240, -10240}, {10240, -10240}, {10240, 10240}, {-10240, 10240}})
                   .End(),
               kPlane + "--width 256",
               256,
               256,
               {{128, 128, kBlue}}});
  // A 0x04 outlined in its outline colour when a width is in force: 2560
  // units is 10 px, centred on the edge at pixel 48.
  v.push_back({"filled polygon with an outline",
               Start()
                   .Width(1, 2560)
                   .Filled(5, 11, {{-20480, -20480}, {20480, -20480}, {20480, 20480}, {-20480, 20480}})
                   .End(),
               kPlane + "--width 256",
               256,
               256,
               {{128, 128, kYellow},
                {48, 128, kRed},
                {43, 128, kRed},
                {52, 128, kRed},
                {42, 128, kWhite},
                {53, 128, kYellow}}});
  // Horizontal outline 32000 long and 5120 wide (20 px) at y = 0.
  auto bar = [](int endType) {
    return Start().Width(0, 0).Width(endType, 5120).Outline(5, {{-16000, 0}, {16000, 0}}).End();
  };
  // The flat end stops at x = 16000 (pixel 190.5); a round one reaches 10 px further.
  v.push_back({"outline with flat ends",
               bar(1),
               kPlane + "--width 256",
               256,
               256,
               {{128, 128, kRed},
                {128, 119, kRed},
                {128, 136, kRed},
                {128, 114, kWhite},
                {128, 142, kWhite},
                {195, 128, kWhite},
                {60, 128, kWhite}}});
  v.push_back({"outline with round ends",
               bar(3),
               kPlane + "--width 256",
               256,
               256,
               {{128, 128, kRed}, {195, 128, kRed}, {60, 128, kRed}, {198, 120, kWhite}}});
  v.push_back({"end type 0 is flat",
               bar(0),
               kPlane + "--width 256",
               256,
               256,
               {{195, 128, kWhite}, {128, 128, kRed}}});
  // The width in force at the outline, not a later one.
  v.push_back({"width changes between outlines",
               Start()
                   .Width(1, 5120)
                   .Outline(5, {{-16000, 12800}, {16000, 12800}})
                   .Width(1, 512)
                   .Outline(7, {{-16000, -12800}, {16000, -12800}})
                   .End(),
               kPlane + "--width 256",
               256,
               256,
               {{128, 78, kRed}, {128, 70, kRed}, {128, 178, kBlue}, {128, 172, kWhite}}});
  // Later records draw over earlier ones.
  v.push_back({"painter's order",
               Start()
                   .Width(0, 0)
                   .Filled(7, 7, {{-20480, -20480}, {20480, -20480}, {20480, 20480}, {-20480, 20480}})
                   .Filled(5, 5, {{0, 0}, {20480, 0}, {20480, 20480}, {0, 20480}})
                   .End(),
               kPlane + "--width 256",
               256,
               256,
               {{150, 100, kRed}, {100, 150, kBlue}}});
  // The box picks the shown part; the height follows its aspect.
  v.push_back({"box with an aspect",
               Start().Width(0, 0).Filled(7, 7, {{0, 0}, {500, 0}, {500, 250}, {0, 250}}).End(),
               "--box 0,0,1000,500 --width 200",
               200,
               100,
               {{10, 90, kBlue}, {99, 51, kBlue}, {101, 90, kWhite}, {10, 48, kWhite}}});
  // Thickness is unsigned: 0xFFFF is the whole picture wide.
  v.push_back({"huge line width covers the picture",
               Start().Width(3, 0xFFFF).Outline(5, {{-100, 0}, {100, 0}}).End(),
               kPlane + "--width 64",
               64,
               64,
               {{32, 32, kRed}, {32, 1, kRed}, {32, 62, kRed}}});
  return v;
}

TEST_F(Scodl2png, RenderTable) {
  for (RenderCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string in = Write(c.file);
    const Outcome r = Exec(in + " -o " + Out() + " " + c.options);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    Image img(Out());
    ASSERT_TRUE(img.Ok());
    ASSERT_EQ(img.W(), c.width);
    ASSERT_EQ(img.H(), c.height);
    for (const Sample& s : c.samples)
      EXPECT_TRUE(Same(img.At(s.x, s.y), s.colour))
          << "pixel " << s.x << "," << s.y << " is " << Str(img.At(s.x, s.y)) << ", not " << Str(s.colour);
  }
}

// A damaged file is drawn up to where it stops; the place goes to standard
// error and the status is 1, with the image written all the same.
TEST_F(Scodl2png, DamagedFilesTable) {
  const Scodl good = Start().Width(0, 0).Filled(7, 7, {{-20480, -20480}, {20480, -20480}, {20480, 20480}});
  const std::size_t end = good.Size();
  struct Case {
    const char* name;
    Scodl file;
    std::string message;
    Rgb atDrawing;  // pixel inside the good triangle
  } cases[] = {
      {"unknown record", Scodl(good).Byte(0x37).End(),
       "stopped at offset " + std::to_string(end) + ": unknown record 0x37", kBlue},
      {"polygon cut short", Scodl(good).Filled(5, 5, {{0, 0}, {1000, 0}, {0, 1000}}).Cut(end + 10),
       "stopped at offset " + std::to_string(end) + ": point list of record 0x04 is cut short", kBlue},
      {"hole cut short keeps its polygon", Scodl(good).Hole({{0, 0}, {100, 0}, {0, 100}}).Cut(end + 6),
       "stopped at offset " + std::to_string(end), kBlue},
      {"table cut short", Start().Cut(300), "stopped at offset 0: colour table 0xF8 is cut short", kWhite},
      {"not a SCODL file", Scodl().Byte('P').Byte('N').Byte('G'), "stopped at offset 0: no colour table",
       kWhite},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string in = Write(c.file);
    const Outcome r = Exec(in + " -o " + Out() + " --width 256");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    Image img(Out());
    ASSERT_TRUE(img.Ok());
    EXPECT_TRUE(Same(img.At(150, 150), c.atDrawing)) << Str(img.At(150, 150));
    fs::remove(Out());
  }
}

// A point list that never ends runs to the end of the file, however long.
TEST_F(Scodl2png, EndlessPointListStopsAtTheEnd) {
  Scodl s = Start().Width(1, 256).Byte(0x06).Byte(5);
  for (int i = 0; i < 200000; ++i) s.Coord((i % 2000) * 16 - 16000).Coord(i % 2 ? 512 : -512);
  const Outcome r = Exec(Write(s) + " -o " + Out() + " --width 64");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("point list of record 0x06 is cut short"), std::string::npos) << r.err;
  EXPECT_TRUE(Image(Out()).Ok());
}

TEST_F(Scodl2png, CommandLineTable) {
  const std::string in = Write(Start().Width(0, 0).End());
  struct Case {
    std::string args;
    int status;
    const char* err;  // part of standard error
  } cases[] = {
      {"", 2, "no input file"},
      {in, 2, "no output file"},
      {in + " -o", 2, "needs a file name"},
      {in + " -o " + Out() + " --width 0", 2, "invalid width"},
      {in + " -o " + Out() + " --width 16385", 2, "invalid width"},
      {in + " -o " + Out() + " --width abc", 2, "invalid width"},
      {in + " -o " + Out() + " --box 0,0,10", 2, "invalid box"},
      {in + " -o " + Out() + " --box 10,0,0,10", 2, "invalid box"},
      {in + " -o " + Out() + " --box 0,0,1,10000 --width 16384", 2, "taller than"},
      {in + " -o " + Out() + " --frobnicate", 2, "unknown option '--frobnicate'"},
      {in + " " + in + " -o " + Out(), 2, "more than one input"},
      {(dir / "missing.scd").string() + " -o " + Out(), 1, "missing.scd"},
      {in + " -o " + (dir / "no/such/dir/out.png").string(), 1, "out.png"},
      {"--help", 0, ""},
      {in + " --output=" + Out() + " --width=32", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Outcome r = Exec(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
  }
  const Outcome h = Exec("--help");
  std::ifstream out(dir / "stdout.txt");
  const std::string text((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
  EXPECT_EQ(h.status, 0);
  EXPECT_NE(text.find("Usage: scodl2png"), std::string::npos);
}

// Pipes: '-' reads standard input and writes standard output.
TEST_F(Scodl2png, StandardStreams) {
  const std::string in = Write(Start(kBlack).Width(0, 0).End());
  const std::string cmd = std::string(KERNOLA_BIN_DIR) + "/scodl2png - -o - --width 16 <" + in + " >" + Out();
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  Image img(Out());
  ASSERT_TRUE(img.Ok());
  EXPECT_EQ(img.W(), 16);
  EXPECT_TRUE(Same(img.At(8, 8), kBlack));
}

// Without --box the picture keeps the drawing's proportions: the whole
// plane along its longer extent, its own extent about the centre along the
// other; a drawing without points shows the plane.
TEST_F(Scodl2png, DrawingKeepsItsProportions) {
  struct Case {
    const char* name;
    Scodl file;
    int width, height;
  } cases[] = {
      {"wide",
       Start()
           .Width(0, 0)
           .Filled(7, 7, {{-32000, -8192}, {32000, -8192}, {32000, 8192}, {-32000, 8192}})
           .End(),
       400, 100},
      {"tall",
       Start()
           .Width(0, 0)
           .Filled(7, 7, {{-4096, -30000}, {4096, -30000}, {4096, 30000}, {-4096, 30000}})
           .End(),
       50, 400},
      {"no points", Start().Width(0, 0).End(), 64, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Exec(Write(c.file) + " -o " + Out() + " --width " + std::to_string(c.width));
    ASSERT_EQ(r.status, 0) << r.err;
    Image img(Out());
    ASSERT_TRUE(img.Ok());
    EXPECT_EQ(img.W(), c.width);
    EXPECT_EQ(img.H(), c.height);
  }
}

// svg2scodl and scodl2png in a pipe: the drawing from standard input, the
// SCODL through the pipe, the picture in the drawing's proportions.
TEST_F(Scodl2png, PipeFromSvg2scodl) {
  const std::string svg = (dir / "wide.svg").string();
  std::ofstream(svg) << R"(<svg xmlns="http://www.w3.org/2000/svg" width="400" height="100">)"
                     << R"(<rect width="400" height="100" fill="blue"/></svg>)";
  const std::string bin = KERNOLA_BIN_DIR;
  const std::string cmd = "'" + bin + "/svg2scodl' --root '" + (dir / "root").string() + "' -q - -o - <'" +
                          svg + "' | '" + bin + "/scodl2png' - -o '" + Out() + "' --width 400";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  Image img(Out());
  ASSERT_TRUE(img.Ok());
  EXPECT_EQ(img.W(), 400);
  EXPECT_NEAR(img.H(), 100, 1);
  EXPECT_TRUE(Same(img.At(200, 50), kBlue));
}

}  // namespace
