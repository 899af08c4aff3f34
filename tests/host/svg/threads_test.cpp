// An export whose shapes are made into objects by worker threads writes the
// same file, with the same warnings in the same order and the same counts,
// as one made shape after shape: the filter loaded into the process, each
// drawing exported with one thread, two and four.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/svg.h"
#include "platform/support/temp_root.h"

namespace {

namespace fs = std::filesystem;

// A deterministic sequence, so that a failure can be run again.
struct Lcg {
  unsigned long state = 12345;
  int operator()(int k) {
    state = (state * 1103515245 + 12345) & 0x7FFFFFFF;
    return static_cast<int>(state % static_cast<unsigned long>(k));
  }
};

// Shapes over the whole page and past its edges (cut by the host), filled,
// stroked, dashed, clipped, half transparent, with gradients and a pattern
// (whose tiles the filter asks for while it writes), with attributes the
// walk warns about between shapes whose objects warn too.
std::string Drawing(int n) {
  Lcg rnd;
  std::string s =
      "<svg xmlns='http://www.w3.org/2000/svg' width='400' height='300'>"
      "<defs><linearGradient id='g'><stop offset='0' stop-color='red'/>"
      "<stop offset='1' stop-color='blue' stop-opacity='0.5'/></linearGradient>"
      "<pattern id='p' width='10' height='10' patternUnits='userSpaceOnUse'>"
      "<circle cx='5' cy='5' r='3' fill='green'/></pattern>"
      "<clipPath id='c'><circle cx='200' cy='150' r='120'/></clipPath></defs>";
  char buf[512];
  for (int i = 0; i < n; ++i) {
    const int x = rnd(440) - 20, y = rnd(340) - 20;
    switch (i % 8) {
      case 0:
        std::snprintf(buf, sizeof buf,
                      "<path d='M%d %d c %d %d %d %d %d %d z' fill='#%02x%02x%02x' stroke='black'/>", x, y,
                      rnd(40) - 20, rnd(40) - 20, rnd(40) - 20, rnd(40), rnd(40), rnd(20), rnd(256), rnd(256),
                      rnd(256));
        break;
      case 1:
        std::snprintf(buf, sizeof buf,
                      "<path d='M%d %d l %d %d h %d' fill='none' stroke='#%02x0000' stroke-width='%d' "
                      "stroke-linejoin='round'/>",
                      x, y, rnd(30), rnd(30), rnd(20) - 10, rnd(256), 1 + rnd(6));
        break;
      case 2:
        std::snprintf(buf, sizeof buf,
                      "<ellipse cx='%d' cy='%d' rx='%d' ry='%d' fill='#00%02x00' bogus%d='1'/>", x, y,
                      5 + rnd(30), 5 + rnd(30), rnd(256), i % 3);
        break;
      case 3:
        std::snprintf(buf, sizeof buf,
                      "<polyline points='%d,%d %d,%d %d,%d' fill='none' stroke='blue' "
                      "stroke-dasharray='4 2' stroke-width='3'/>",
                      x, y, x + rnd(50), y + rnd(50), x - rnd(50), y + rnd(30));
        break;
      case 4:
        std::snprintf(buf, sizeof buf,
                      "<rect x='%d' y='%d' width='%d' height='%d' fill='yellow' fill-opacity='0.5' "
                      "clip-path='url(#c)'/>",
                      x, y, 10 + rnd(80), 10 + rnd(80));
        break;
      case 5:
        std::snprintf(buf, sizeof buf, "<circle cx='%d' cy='%d' r='%d' fill='url(#g)' stroke='url(#g)'/>", x,
                      y, 5 + rnd(40));
        break;
      case 6:
        std::snprintf(buf, sizeof buf, "<rect x='%d' y='%d' width='%d' height='%d' fill='url(#p)'/>", x, y,
                      10 + rnd(40), 10 + rnd(40));
        break;
      default:
        std::snprintf(buf, sizeof buf,
                      "<path d='M%d %d l 30 0 l -15 25 z M%d %d l 30 0 l -15 25 z' fill='purple' "
                      "fill-rule='nonzero' transform='rotate(%d %d %d)' unknown-%d='x'/>",
                      x, y, x + 5, y + 5, rnd(90), x, y, i % 5);
        break;
    }
    s += buf;
  }
  return s + "</svg>";
}

struct Result {
  int rc = -1;
  std::string error;
  std::vector<std::string> warnings;
  host::ExportStats stats;
  std::string bytes;
};

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.ok());
    const std::string bin = KERNOLA_BIN_DIR;
    setenv("KERNOLA_ROOT", root.dir().c_str(), 1);
    std::string error;
    ASSERT_TRUE(host::LoadFilter(bin + "/libfilmout.so", &api, &error)) << error;
    // The filter finds clip.dll beside its own DOS path.
    fs::create_directory_symlink(bin, root.c("BIN"));
  }
  void TearDown() override { host::UnloadFilter(&api); }

  Result Export(const host::SvgDocument& doc, int threads) {
    Result r;
    host::ExportOptions opts;
    opts.threads = threads;
    host::Warnings warn([&](const std::string& text) { r.warnings.push_back(text); });
    r.rc = host::ExportSvg(doc, api, "C:\\OUT.SCD", "C:\\BIN\\FILMOUT.DLL", opts, warn, &r.stats, &r.error);
    r.bytes = root.Slurp(root.c("OUT.SCD"));
    fs::remove(root.c("OUT.SCD"));
    return r;
  }

  plat::testing::TempRoot root;
  host::FilterApi api;
};

TEST_F(Threads, SameFileWarningsAndCountsAsOneThread) {
  struct Case {
    const char* what;
    int shapes;
  };
  // Fewer shapes than one batch of the workers, a few batches, and more
  // than are ever in flight at once.
  for (const Case& c : {Case{"one shape", 1}, Case{"a few", 13}, Case{"some batches", 200},
                        Case{"more than in flight", 1500}}) {
    SCOPED_TRACE(c.what);
    host::SvgDocument doc;
    std::string error;
    ASSERT_TRUE(doc.Load(Drawing(c.shapes), &error)) << error;
    const Result one = Export(doc, 1);
    ASSERT_EQ(one.rc, 0) << one.error;
    ASSERT_GT(one.bytes.size(), 100u);
    if (c.shapes > 100) {
      // The drawing does what it is for: warnings from the walk and from
      // the objects, and level 3 work for the dashes.
      EXPECT_GE(one.warnings.size(), 4u);
      EXPECT_GT(one.stats.level3, 0);
    }
    for (int threads : {2, 4}) {
      SCOPED_TRACE(threads);
      const Result many = Export(doc, threads);
      EXPECT_EQ(many.rc, one.rc) << many.error;
      EXPECT_EQ(many.error, one.error);
      EXPECT_EQ(many.warnings, one.warnings);
      EXPECT_EQ(many.stats.objects, one.stats.objects);
      EXPECT_EQ(many.stats.level3, one.stats.level3);
      EXPECT_EQ(many.stats.primitives, one.stats.primitives);
      EXPECT_EQ(many.stats.filterMessages, one.stats.filterMessages);
      EXPECT_TRUE(many.bytes == one.bytes)
          << "files differ: " << many.bytes.size() << " and " << one.bytes.size() << " bytes";
    }
  }
}

}  // namespace
