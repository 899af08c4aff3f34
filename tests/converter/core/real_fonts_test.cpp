// Real Type 1 fonts (Latin Modern) through the core: outlines taken from
// FreeType, scaled, checked, encoded and written to a QGL file; then read
// back from the file, oriented as a QGL font is, and filled by FreeType's
// rasterizer with both fill rules. With holes running against their outer
// contours the two fills agree pixel for pixel.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BITMAP_H

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <filesystem>

#include "converter/core/orientation.h"
#include "converter/core/tri_encoder.h"
#include "core_test_util.h"

namespace {

using coretest::CoreEnv;
using coretest::DecodeTris;
using coretest::ReadHostFile;

constexpr const char* kLm = "/usr/share/texmf/fonts/type1/public/lm/";
// A fixed sample: roman, bold, italic, sans and typewriter.
constexpr const char* kFonts[] = {"lmr10.pfb", "lmb10.pfb", "lmri10.pfb", "lmss10.pfb", "lmtt10.pfb"};
constexpr const char kChars[] = "ABDOPQRabdegopq0689&%@";

struct Decomposer {
  std::vector<PENTET> pts;
  FT_Vector start{};
  static PENTET P(const FT_Vector* v, std::uint8_t f) { return {std::int16_t(v->x), std::int16_t(v->y), f}; }
  void Close() {
    if (!pts.empty() && (pts.back().x != start.x || pts.back().y != start.y))
      pts.push_back({std::int16_t(start.x), std::int16_t(start.y), PF_LINETO});
  }
  static int Move(const FT_Vector* to, void* u) {
    auto* d = static_cast<Decomposer*>(u);
    d->Close();
    d->start = *to;
    d->pts.push_back(P(to, PF_MOVETO));
    return 0;
  }
  static int Line(const FT_Vector* to, void* u) {
    static_cast<Decomposer*>(u)->pts.push_back(P(to, PF_LINETO));
    return 0;
  }
  static int Conic(const FT_Vector*, const FT_Vector*, void*) { return 1; }  // none in Type 1
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* u) {
    auto* d = static_cast<Decomposer*>(u);
    d->pts.push_back(P(c1, PF_CONTROL));
    d->pts.push_back(P(c2, PF_CONTROL));
    d->pts.push_back(P(to, PF_CURVEEND));
    return 0;
  }
};

// Fills an outline (8 units per pixel) with one fill rule; returns the
// grey-level bitmap.
std::vector<unsigned char> Fill(FT_Library lib, const std::vector<PENTET>& pts, bool evenOdd) {
  std::vector<short> ends;
  for (std::size_t i = 1; i <= pts.size(); ++i)
    if (i == pts.size() || (pts[i].flag & PF_KINDMASK) == PF_MOVETO) ends.push_back(short(i - 1));
  FT_Outline o;
  if (FT_Outline_New(lib, FT_UInt(pts.size()), FT_Int(ends.size()), &o)) return {};
  for (std::size_t i = 0; i < pts.size(); ++i) {
    o.points[i].x = (pts[i].x + 600) * 8;  // 26.6 pixels: 8 units a pixel
    o.points[i].y = (pts[i].y + 300) * 8;
    o.tags[i] = (pts[i].flag & PF_KINDMASK) == PF_CONTROL ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON;
  }
  for (std::size_t i = 0; i < ends.size(); ++i) o.contours[i] = ends[i];
  if (evenOdd) o.flags |= FT_OUTLINE_EVEN_ODD_FILL;  // keeping the owner flag
  FT_Bitmap bm;
  FT_Bitmap_Init(&bm);
  const int size = 256;  // pixels: 2048 units
  std::vector<unsigned char> buf(size * size);
  bm.width = size;
  bm.rows = size;
  bm.pitch = size;
  bm.pixel_mode = FT_PIXEL_MODE_GRAY;  // the smooth rasterizer honours both fill rules
  bm.num_grays = 256;
  bm.buffer = buf.data();
  FT_Outline_Get_Bitmap(lib, &o, &bm);
  FT_Outline_Done(lib, &o);
  return buf;
}

int Ink(const std::vector<unsigned char>& bm) {
  int n = 0;
  for (unsigned char c : bm) n += c >= 128;
  return n;
}

class RealFontsTest : public CoreEnv {
 protected:
  void SetUp() override {
    CoreEnv::SetUp();
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
  }
  void TearDown() override {
    FT_Done_FreeType(lib);
    CoreEnv::TearDown();
  }
  FT_Library lib = nullptr;
};

TEST_F(RealFontsTest, OutlinesSurviveTheQglFileAndReadBackOriented) {
  if (!std::filesystem::exists(std::string(kLm) + kFonts[0])) GTEST_SKIP() << "lmodern is not installed";
  Report().fConvertAll = true;  // any problem would be silent: counted through the results
  int glyphs = 0;
  for (const char* fontName : kFonts) {
    SCOPED_TRACE(fontName);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(lib, (std::string(kLm) + fontName).c_str(), 0, &face), 0);
    const FT_UShort em = face->units_per_EM;

    Qgl().Reset();
    Keys().Reset();
    QGLHEADER& h = Qgl().fHead;
    h.set_u16(QGLHEADER::kFormat, QGL_FORMAT);
    h.set_u16(QGLHEADER::kStyle, STYLE_NORMAL);
    h.set_u16(QGLHEADER::kDefaultChar, 46);
    h.set_psName(face->family_name ? face->family_name : "x");
    std::string file = std::string(fontName).substr(0, std::strlen(fontName) - 4) + ".QGL";
    for (char& ch : file) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    plat::OFSTRUCT of;
    std::uint32_t start = 0;
    plat::HFILE out = OpenQgl("C:\\OUT", file, &of, &start);
    ASSERT_GT(out, 0);
    plat::Block work = plat::Block::Alloc(CHARDEF_WORK_SIZE);
    std::map<int, std::vector<PENTET>> delivered;
    for (const char* c = kChars; *c; ++c) {
      FT_UInt gi = FT_Get_Char_Index(face, FT_ULong(*c));
      ASSERT_NE(gi, 0u) << *c;
      ASSERT_EQ(FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE), 0);
      Decomposer d;
      FT_Outline_Funcs funcs{
          &Decomposer::Move, &Decomposer::Line, &Decomposer::Conic, &Decomposer::Cubic, 0, 0};
      ASSERT_EQ(FT_Outline_Decompose(&face->glyph->outline, &funcs, &d), 0);
      d.Close();
      plat::Block p = coretest::MakePentets(d.pts);
      ASSERT_EQ(ScalePents(&p, em, 512, 0.0f, 1.0f), int(d.pts.size()));
      CheckPents(p, work);
      // The outline as delivered: every contour clockwise now (no contour
      // counts as a hole during a conversion).
      delivered[*c] = coretest::ReadPentets(p);
      const std::int16_t width = std::int16_t(std::lround(face->glyph->metrics.horiAdvance * 512.0 / em));
      ASSERT_EQ(RegisterChar(out, std::move(p), width, std::uint16_t(*c)), REGCHAR_DONE) << *c;
      ++glyphs;
    }
    ASSERT_EQ(DumpKerns(out, start), DUMPKERNS_DONE);
    ASSERT_EQ(DumpInFFOffsetArray(out, start, 512), 1);
    ASSERT_EQ(CloseQgl(out), 1);
    FT_Done_Face(face);

    const auto bytes = ReadHostFile(Host("OUT/" + file));
    ASSERT_GE(bytes.size(), std::size_t(QGL_FIXED_SIZE));
    for (const auto& [key, pts] : delivered) {
      SCOPED_TRACE(std::string(1, char(key)));
      const std::uint8_t* entry = &bytes[QGL_HEADER_SIZE + (key - 32) * QGL_ENTRY_SIZE];
      const std::uint16_t off = GetLE16(entry);
      ASSERT_GE(off, QGL_FIXED_SIZE);
      int n = 0;
      while (std::size_t(off) + 3 * std::size_t(n) < bytes.size() && bytes[off + 3 * n] != TRI_END_BYTE) ++n;
      auto tris = DecodeTris(&bytes[off], n);
      // Every delivered point is there, in order; the encoder only adds.
      std::size_t j = 0;
      for (const auto& t : tris)
        if (j < pts.size() && t.x == pts[j].x && t.y == pts[j].y) ++j;
      EXPECT_EQ(j, pts.size());

      // Read back as the QGL reader does: contour starts and ends carry the
      // contour bit, so holes are recognised and run the other way.
      std::vector<PENTET> back;
      for (const auto& t : tris) {
        std::uint8_t f = t.command == 0   ? 0x0C
                         : t.command == 7 ? PF_CONTROL
                         : t.command >= 4 ? PF_CURVEEND
                                          : PF_LINETO;
        if (t.command == 0 && !back.empty())
          back.back().flag = std::uint8_t((back.back().flag | PF_CONTOUREND) & ~PF_INSIDE);
        back.push_back({std::int16_t(t.x), std::int16_t(t.y), f});
      }
      back.back().flag = std::uint8_t((back.back().flag | PF_CONTOUREND) & ~PF_INSIDE);
      plat::Block def = plat::Block::Alloc(CharDefSize(back.size() + 1));
      SetCharDefCount(def, std::uint16_t(back.size() + 1));
      for (std::size_t i = 0; i < back.size(); ++i) {
        CharDefPoints(def).set(int(i), back[i].x, back[i].y);
        CharDefFlags(def)[i] = back[i].flag;
      }
      ASSERT_EQ(CheckCharDefinition(def), 1);
      for (std::size_t i = 0; i < back.size(); ++i)
        back[i] = {CharDefPoints(def).x(int(i)), CharDefPoints(def).y(int(i)), CharDefFlags(def)[i]};

      auto nonZero = Fill(lib, back, false);
      auto evenOdd = Fill(lib, back, true);
      EXPECT_GT(Ink(evenOdd), 200);
      EXPECT_EQ(nonZero, evenOdd) << "ink " << Ink(nonZero) << " against " << Ink(evenOdd);
    }
  }
  EXPECT_EQ(glyphs, int(std::size(kFonts) * (sizeof kChars - 1)));
}

}  // namespace
