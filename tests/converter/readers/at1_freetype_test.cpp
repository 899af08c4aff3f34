// The outlines the Type 1 reader delivers for the Latin Modern fonts,
// against FreeType's outlines of the same glyphs: both are rasterized by
// FreeType at the same size and must agree closely; the widths must be
// FreeType's advances. A fixed sample of fonts runs by default; set
// KERNOLA_ALL_LM=1 to run every Latin Modern font.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/core/pentet.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/at1.h"
#include "converter/readers/at1_state.h"
#include "platform/dosfs/dosfs.h"
#include "platform/memory/block.h"
#include "tests/converter/readers/reader_env.h"

using namespace readers_test;

namespace {

constexpr int kSize = 256;                // bitmap side in pixels
constexpr double kPxPerUnit = 1.0 / 8.0;  // 512 units = 64 pixels
constexpr double kOrigin = 80.0;          // pixels from the bitmap's corner

struct Raster {
  std::vector<unsigned char> px = std::vector<unsigned char>(kSize * kSize, 0);
};

// Renders an outline whose points are in 512 units.
Raster Render(FT_Library lib, const std::vector<FT_Vector>& pts, const std::vector<char>& tags,
              const std::vector<short>& contours) {
  Raster r;
  if (pts.empty()) return r;
  std::vector<FT_Vector> p = pts;
  for (auto& v : p) {
    v.x = FT_Pos(std::lround((double(v.x) / 64.0 * kPxPerUnit + kOrigin) * 64.0));
    v.y = FT_Pos(std::lround((double(v.y) / 64.0 * kPxPerUnit + kOrigin) * 64.0));
  }
  FT_Outline o{};
  o.n_points = short(p.size());
  o.n_contours = short(contours.size());
  o.points = p.data();
  o.tags = const_cast<char*>(tags.data());
  o.contours = const_cast<short*>(contours.data());
  o.flags = FT_OUTLINE_NONE;
  FT_Bitmap bm{};
  bm.rows = kSize;
  bm.width = kSize;
  bm.pitch = kSize;
  bm.buffer = r.px.data();
  bm.num_grays = 256;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;
  FT_Outline_Get_Bitmap(lib, &o, &bm);
  return r;
}

// Our pentets (already in 512 units) as an FT outline, coordinates in 1/64.
// A contour runs from a move to the next; one of a single point draws
// nothing and is left out.
Raster RenderPentets(FT_Library lib, const plat::Block& b) {
  std::vector<std::vector<std::pair<FT_Vector, char>>> paths;
  std::uint16_t n = PentetCount(b);
  for (std::uint16_t i = 0; i < n; ++i) {
    PENTET q = GetPentet(b, i);
    std::uint8_t kind = q.flag & PF_KINDMASK;
    if (kind == PF_MOVETO || paths.empty()) paths.emplace_back();
    char tag = kind == PF_CONTROL ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON;
    paths.back().push_back({{FT_Pos(q.x) * 64, FT_Pos(q.y) * 64}, tag});
  }
  std::vector<FT_Vector> pts;
  std::vector<char> tags;
  std::vector<short> contours;
  for (const auto& path : paths) {
    if (path.size() < 2) continue;
    for (const auto& [v, t] : path) {
      pts.push_back(v);
      tags.push_back(t);
    }
    contours.push_back(short(pts.size() - 1));
  }
  return Render(lib, pts, tags, contours);
}

// FreeType's unscaled outline, taken to 512 units the way ScalePents takes
// ours (units per em of the reader: 999).
Raster RenderFreeType(FT_Library lib, FT_GlyphSlot slot, double units) {
  const FT_Outline& o = slot->outline;
  std::vector<FT_Vector> pts(o.points, o.points + o.n_points);
  for (auto& v : pts) {
    v.x = FT_Pos(std::lround(double(v.x) / units * 512.0 * 64.0));
    v.y = FT_Pos(std::lround(double(v.y) / units * 512.0 * 64.0));
  }
  std::vector<char> tags(o.tags, o.tags + o.n_points);
  std::vector<short> contours(o.contours, o.contours + o.n_contours);
  return Render(lib, pts, tags, contours);
}

struct Agreement {
  long diff = 0;
  long ink = 0;
};

Agreement Compare(const Raster& a, const Raster& b) {
  Agreement g;
  for (std::size_t i = 0; i < a.px.size(); ++i) {
    g.diff += std::abs(int(a.px[i]) - int(b.px[i]));
    g.ink += b.px[i];
  }
  return g;
}

std::vector<std::string> SampleFonts() {
  if (const char* all = std::getenv("KERNOLA_ALL_LM"); all && *all == '1') {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(LmType1Dir()))
      if (e.path().extension() == ".pfb") names.push_back(e.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  return {"lmr10", "lmbx10", "lmri10", "lmtt10", "lmss10", "lmcsc10", "lmmi10", "lmsy10"};
}

class AT1FreeTypeTest : public ReaderTest {
 protected:
  void SetUp() override {
    ReaderTest::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&lib_), 0);
  }
  void TearDown() override {
    FT_Done_FreeType(lib_);
    ReaderTest::TearDown();
  }
  FT_Library lib_ = nullptr;
};

TEST_F(AT1FreeTypeTest, LatinModernOutlinesMatchFreeType) {
  for (const std::string& font : SampleFonts()) {
    SCOPED_TRACE(font);
    std::string pfbPath = LmType1Dir() + "/" + font + ".pfb";
    ASSERT_TRUE(std::filesystem::exists(pfbPath)) << "lmodern is not installed";
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Face(lib_, pfbPath.c_str(), 0, &face), 0);

    std::string dos;
    ASSERT_TRUE(plat::dosfs::FromHost(pfbPath, &dos));
    plat::HFILE h = Open(dos);
    ASSERT_NE(h, plat::HFILE_ERROR);
    std::uint16_t em = 0;
    ASSERT_EQ(PrepAT1Font(h, &em), 1);
    EXPECT_EQ(em, 999);

    int delivered = 0, compared = 0, skipped = 0;
    for (int guard = 0; guard < 1000; ++guard) {
      plat::Block outline;
      std::int16_t width = 0;
      std::uint16_t key = 0;
      std::size_t boxesBefore = ui_.boxes().size();
      if (!ParseAT1Font(h, &outline, &width, &key)) break;
      ++delivered;
      ASSERT_TRUE(outline);
      // Glyphs that were cut or reported, or that include others, are no
      // whole outline to compare.
      bool hasReference = false;
      for (std::uint16_t i = 0; i < PentetCount(outline); ++i)
        hasReference |= (GetPentet(outline, i).flag & PF_REFERENCE) != 0;
      if (ui_.boxes().size() != boxesBefore || hasReference) {
        ++skipped;
        continue;
      }
      const char* name = reinterpret_cast<const char*>(AT1().hMemNames.data()) + key * AT1_NAME_SLOT;
      FT_UInt gi = FT_Get_Name_Index(face, const_cast<char*>(name));
      ASSERT_NE(gi, 0u) << name;
      ASSERT_EQ(FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING), 0) << name;
      EXPECT_NEAR(width, face->glyph->metrics.horiAdvance, 1) << name;

      ScalePents(&outline, em, 512, 0.0f, 1.0f);
      Raster ours = RenderPentets(lib_, outline);
      Raster theirs = RenderFreeType(lib_, face->glyph, em);
      Agreement g = Compare(ours, theirs);
      // Points differ by the rounding to whole 512ths (1/16 pixel): only
      // the edge pixels may change a little.
      EXPECT_LE(g.diff, g.ink / 25 + 255 * 4) << name << ": " << g.diff << " of " << g.ink;
      ++compared;
    }
    CloseAT1Font(h);
    FT_Done_Face(face);
    EXPECT_GT(delivered, 90);
    EXPECT_GE(compared, delivered * 9 / 10) << skipped << " skipped";
    ClearBoxes();
  }
}

}  // namespace
