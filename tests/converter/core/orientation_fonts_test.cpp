// The orientation check on every glyph of the Type 1 fonts of lmodern,
// texlive-fonts-recommended (and the rest of TeX Live's Type 1 tree that is
// installed) and fonts-urw-base35, held against the plain check of
// orientation_reference.h: in the form a font reader delivers (no contour
// marks), and as read back from QGL (marks on every contour), at the font's
// own size and scaled down to QGL units. The sanitizer build takes every
// seventh font.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/core/orientation.h"
#include "core_test_util.h"
#include "orientation_reference.h"

namespace {

namespace fs = std::filesystem;
using orientref::Entry;

std::vector<std::string> Fonts() {
  std::vector<std::string> v;
  const char* dirs[] = {"/usr/share/texmf/fonts/type1/public/lm", "/usr/share/texlive/texmf-dist/fonts/type1",
                        "/usr/share/fonts/type1/urw-base35"};
  for (const char* d : dirs) {
    std::error_code ec;
    if (!fs::is_directory(d, ec)) continue;
    for (auto it = fs::recursive_directory_iterator(d, ec); it != fs::recursive_directory_iterator(); ++it) {
      const std::string ext = it->path().extension().string();
      if (it->is_regular_file() && (ext == ".pfb" || ext == ".t1")) v.push_back(it->path().string());
    }
  }
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

struct Outline {
  std::vector<Entry> pts;
  FT_Vector start{};
  double scale = 1;
  void Add(const FT_Vector* v, std::uint8_t f) {
    pts.push_back({int(std::lround(v->x * scale)), int(std::lround(v->y * scale)), f});
  }
  void Close() {
    if (pts.empty()) return;
    const int sx = int(std::lround(start.x * scale)), sy = int(std::lround(start.y * scale));
    if (pts.back().x != sx || pts.back().y != sy) pts.push_back({sx, sy, PF_LINETO});
  }
  static int Move(const FT_Vector* to, void* u) {
    auto* o = static_cast<Outline*>(u);
    o->Close();
    o->start = *to;
    o->Add(to, PF_MOVETO);
    return 0;
  }
  static int Line(const FT_Vector* to, void* u) {
    static_cast<Outline*>(u)->Add(to, PF_LINETO);
    return 0;
  }
  static int Conic(const FT_Vector*, const FT_Vector*, void*) { return 1; }
  static int Cubic(const FT_Vector* a, const FT_Vector* b, const FT_Vector* to, void* u) {
    auto* o = static_cast<Outline*>(u);
    o->Add(a, PF_CONTROL);
    o->Add(b, PF_CONTROL);
    o->Add(to, PF_CURVEEND);
    return 0;
  }
};

// As the QGL reader marks them: every move-to, and the last entry of each
// contour, carry the contour-end bit.
std::vector<Entry> Marked(std::vector<Entry> e) {
  for (std::size_t i = 0; i < e.size(); ++i) {
    if (orientref::Kind(e[i].flag) != PF_MOVETO) continue;
    e[i].flag |= PF_CONTOUREND | PF_INSIDE;
    if (i > 0) e[i - 1].flag = std::uint8_t((e[i - 1].flag | PF_CONTOUREND) & ~PF_INSIDE);
  }
  if (!e.empty()) e.back().flag = std::uint8_t((e.back().flag | PF_CONTOUREND) & ~PF_INSIDE);
  return e;
}

plat::Block Def(const std::vector<Entry>& e) {
  plat::Block b = plat::Block::Alloc(CharDefSize(e.size() + 1));
  SetCharDefCount(b, std::uint16_t(e.size() + 1));
  for (std::size_t i = 0; i < e.size(); ++i) {
    CharDefPoints(b).set(int(i), std::int16_t(e[i].x), std::int16_t(e[i].y));
    CharDefFlags(b)[i] = e[i].flag;
  }
  CharDefPoints(b).set(int(e.size()), 0, 0);
  CharDefFlags(b)[e.size()] = PF_MOVETO;
  return b;
}

std::vector<Entry> WithClosing(std::vector<Entry> e) {
  e.push_back({0, 0, PF_MOVETO});
  return e;
}

std::vector<Entry> Entries(plat::Block& b) {
  std::vector<Entry> e;
  for (int i = 0; i < CharDefCount(b); ++i)
    e.push_back({CharDefPoints(b).x(i), CharDefPoints(b).y(i), CharDefFlags(b)[i]});
  return e;
}

bool Same(const std::vector<Entry>& a, const std::vector<Entry>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x || a[i].y != b[i].y || a[i].flag != b[i].flag) return false;
  return true;
}

TEST(OrientationFonts, EveryGlyphAsThePlainCheckLeavesIt) {
  const auto fonts = Fonts();
  if (fonts.empty())
    GTEST_SKIP() << "no Type 1 fonts installed (lmodern, texlive-fonts-recommended, fonts-urw-base35)";
  FT_Library lib;
  ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
  long glyphs = 0, reversed = 0, holes = 0;
  int checkedFonts = 0;
  for (std::size_t f = 0; f < fonts.size(); ++f) {
#ifdef KERNOLA_SAMPLED
    if (f % 7 != 0) continue;
#endif
    FT_Face face;
    if (FT_New_Face(lib, fonts[f].c_str(), 0, &face) != 0) continue;
    ++checkedFonts;
    const double toQgl = 512.0 / std::max<int>(1, face->units_per_EM);
    for (FT_Long g = 0; g < face->num_glyphs; ++g) {
      if (FT_Load_Glyph(face, FT_UInt(g), FT_LOAD_NO_SCALE) != 0) continue;
      if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
      for (double scale : {1.0, toQgl}) {
        Outline o;
        o.scale = scale;
        FT_Outline_Funcs funcs{Outline::Move, Outline::Line, Outline::Conic, Outline::Cubic, 0, 0};
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &o) != 0) continue;
        o.Close();
        if (o.pts.size() < 2 || o.pts.size() > 4000) continue;
        ++glyphs;
        // As a reader delivers it, through the pentet adapter.
        std::vector<PENTET> in;
        for (const Entry& e : o.pts) in.push_back({std::int16_t(e.x), std::int16_t(e.y), e.flag});
        plat::Block p = coretest::MakePentets(in);
        ASSERT_EQ(CheckPents(p, work), 1);
        auto want = orientref::Check(WithClosing(o.pts));
        want.pop_back();
        const auto got = coretest::ReadPentets(p);
        bool same = got.size() == want.size();
        for (std::size_t i = 0; same && i < got.size(); ++i)
          same = got[i].x == want[i].x && got[i].y == want[i].y && got[i].flag == want[i].flag;
        ASSERT_TRUE(same) << fonts[f] << " glyph " << g << " scale " << scale << ", unmarked";
        // As read back from QGL.
        const auto marked = Marked(o.pts);
        plat::Block d = Def(marked);
        ASSERT_EQ(CheckCharDefinition(d), 1);
        const auto wantMarked = orientref::Check(WithClosing(marked));
        ASSERT_TRUE(Same(Entries(d), wantMarked))
            << fonts[f] << " glyph " << g << " scale " << scale << ", marked";
        for (std::size_t i = 0; i < marked.size(); ++i) {
          if (orientref::Kind(marked[i].flag) != PF_MOVETO) continue;
          holes += orientref::Hole(WithClosing(marked), int(i));
        }
        reversed += !Same(WithClosing(marked), wantMarked);
      }
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(lib);
  // The fonts hold holes and contours run either way: the comparison saw
  // both answers of the hole test and both outcomes of the check.
  EXPECT_GT(checkedFonts, 0);
  EXPECT_GT(holes, 0);
  EXPECT_GT(reversed, 0);
  EXPECT_LT(reversed, glyphs);
}

}  // namespace
