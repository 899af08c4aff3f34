// Latin Modern fonts (Debian's lmodern) converted to QGL by the converter's
// Type 1 reader and exported back by the Type 1 writer, checked by real
// consumers: t1disasm decodes the .PFB, FreeType opens it and, with the
// .AFM attached, reports its kern pairs, Ghostscript renders with it,
// fontTools parses the .AFM, and every glyph renders close to the original
// glyph of the same name. A small reader checks the .PFM against the .AFM.
//
// A fixed sample (every sixth font in name order) runs by default;
// KERNOLA_ALL_LMODERN=1 runs every font.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "converter/readers/at1.h"
#include "exp_convert.h"
#include "exp_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace exptest;

const char* const kLmType1[] = {"/usr/share/texmf/fonts/type1/public/lm",
                                "/usr/share/texlive/texmf-dist/fonts/type1/public/lm"};
const char* const kLmAfm[] = {"/usr/share/texmf/fonts/afm/public/lm",
                              "/usr/share/texlive/texmf-dist/fonts/afm/public/lm"};

std::string FirstDir(const char* const* dirs, int n) {
  for (int i = 0; i < n; ++i)
    if (fs::is_directory(dirs[i])) return dirs[i];
  return {};
}

std::vector<std::string> SampleFonts() {
  std::vector<std::string> all;
  const std::string dir = FirstDir(kLmType1, 2);
  if (dir.empty()) return all;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() == ".pfb") all.push_back(e.path().stem().string());
  std::sort(all.begin(), all.end());
  const char* every = std::getenv("KERNOLA_ALL_LMODERN");
  if (every && *every == '1') return all;
  std::vector<std::string> sample;
  for (std::size_t i = 0; i < all.size(); i += 6) sample.push_back(all[i]);
  return sample;
}

int RunCmd(const std::string& cmd, std::string* out = nullptr) {
  std::string full = cmd + " 2>&1";
  FILE* p = popen(full.c_str(), "r");
  if (!p) return -1;
  std::string text;
  char buf[4096];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) text.append(buf, n);
  int rc = pclose(p);
  if (out) *out = text;
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

struct AfmFacts {
  std::string fontName;
  std::map<std::string, int> widths;
  std::vector<std::tuple<std::string, std::string, int>> kpx;
  int declaredPairs = -1;
};

AfmFacts ReadAfm(const std::string& path) {
  AfmFacts f;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    std::istringstream ls(line);
    std::string word;
    ls >> word;
    if (word == "FontName")
      ls >> f.fontName;
    else if (word == "StartKernPairs")
      ls >> f.declaredPairs;
    else if (word == "KPX") {
      std::string a, b;
      int v;
      ls >> a >> b >> v;
      f.kpx.emplace_back(a, b, v);
    } else if (word == "C") {
      std::string tok, name;
      int wx = 0;
      while (ls >> tok) {
        if (tok == "WX") ls >> wx;
        if (tok == "N") ls >> name;
      }
      f.widths[name] = wx;
    }
  }
  return f;
}

// A rendered glyph on a canvas around its origin.
struct Raster {
  static constexpr int kSize = 160, kOrigin = 40;
  std::vector<int> px = std::vector<int>(kSize * kSize, 0);
  long ink = 0;
};

bool Render(FT_Face face, FT_UInt gi, Raster* r) {
  if (!gi) return false;
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP)) return false;
  // Even-odd: the converter turns contours so that holes run against their
  // outer contour, which some originals do not (lmu10's degree is two
  // contours of the same direction, a filled disc under the nonzero rule).
  face->glyph->outline.flags |= FT_OUTLINE_EVEN_ODD_FILL;
  if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL)) return false;
  const FT_Bitmap& bm = face->glyph->bitmap;
  for (unsigned y = 0; y < bm.rows; ++y)
    for (unsigned x = 0; x < bm.width; ++x) {
      int cx = Raster::kOrigin + face->glyph->bitmap_left + int(x);
      int cy = Raster::kSize - Raster::kOrigin - face->glyph->bitmap_top + int(y);
      if (cx < 0 || cy < 0 || cx >= Raster::kSize || cy >= Raster::kSize) continue;
      int v = bm.buffer[y * bm.pitch + x];
      r->px[cy * Raster::kSize + cx] = v;
      r->ink += v;
    }
  return true;
}

FT_UInt ByName(FT_Face face, const std::string& name) {
  return FT_Get_Name_Index(face, const_cast<char*>(name.c_str()));
}

// The original's glyph of one of ours: a symbol font names its glyphs
// c<key>, and the reader gave each glyph of a font with its own encoding
// the key of its code; otherwise the names are the same.
FT_UInt OriginalGlyph(FT_Face orig, const std::string& ours) {
  if (ours.size() > 1 && ours[0] == 'c' && std::all_of(ours.begin() + 1, ours.end(), ::isdigit)) {
    if (FT_Select_Charmap(orig, FT_ENCODING_ADOBE_CUSTOM) &&
        FT_Select_Charmap(orig, FT_ENCODING_ADOBE_STANDARD))
      return 0;
    return FT_Get_Char_Index(orig, FT_ULong(std::stoi(ours.substr(1))));
  }
  return ByName(orig, ours);
}

// Our glyph name of a code below 128.
std::string OurName(int code, bool symbol) {
  return symbol ? "c" + std::to_string(code) : std::string(KeyName(std::uint16_t(code)));
}

// Share of ink that differs: sum |a - b| over sum max(a, b).
double Difference(const Raster& a, const Raster& b) {
  long diff = 0, total = 0;
  for (std::size_t i = 0; i < a.px.size(); ++i) {
    diff += std::abs(a.px[i] - b.px[i]);
    total += std::max(a.px[i], b.px[i]);
  }
  return total ? double(diff) / double(total) : 0.0;
}

struct Pfm {
  std::vector<std::uint8_t> b;
  std::uint16_t u16(std::size_t o) const { return GetLE16(&b[o]); }
  std::int16_t i16(std::size_t o) const { return std::int16_t(u16(o)); }
  std::uint32_t u32(std::size_t o) const { return GetLE32(&b[o]); }
  std::string str(std::size_t o) const { return std::string(reinterpret_cast<const char*>(&b[o])); }
};

class Type1ConsumersTest : public ExpEnv {
 protected:
  void SetUp() override {
    ExpEnv::SetUp();
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\QGL"));
    ASSERT_TRUE(plat::dosfs::MakeDirectory("C:\\PFB"));
    ASSERT_FALSE(FT_Init_FreeType(&ft));
  }
  void TearDown() override {
    FT_Done_FreeType(ft);
    ExpEnv::TearDown();
  }
  FT_Library ft = nullptr;
};

TEST_F(Type1ConsumersTest, LatinModernFontsSurviveTheRoundTrip) {
  const std::string t1dir = FirstDir(kLmType1, 2), afmdir = FirstDir(kLmAfm, 2);
  if (t1dir.empty() || afmdir.empty()) GTEST_SKIP() << "the lmodern package is not installed";
  const std::vector<std::string> fonts = SampleFonts();
  ASSERT_FALSE(fonts.empty());
  int exported = 0;
  std::vector<std::string> afms;
  for (const std::string& font : fonts) {
    SCOPED_TRACE(font);
    const std::string up = Upper(font);
    fs::copy_file(t1dir + "/" + font + ".pfb", Host("FONTS/" + up + ".PFB"),
                  fs::copy_options::overwrite_existing);
    fs::copy_file(afmdir + "/" + font + ".afm", Host("FONTS/" + up + ".AFM"),
                  fs::copy_options::overwrite_existing);
    std::string why;
    if (!ConvertType1ToQgl("C:\\FONTS", up + ".PFB", "C:\\QGL", &why)) {
      // Fonts with more outline than one QGL block holds cannot be converted at all.
      EXPECT_EQ(why, "the font outgrew a QGL block");
      continue;
    }
    ui.Clear();
    ASSERT_TRUE(ExportQglToType1("C:\\QGL", up + ".QGL", 0, "C:\\PFB", up + ".PFB"));
    if (std::getenv("KERNOLA_KEEP"))
      fs::copy(Host("PFB"), std::getenv("KERNOLA_KEEP"),
               fs::copy_options::overwrite_existing | fs::copy_options::recursive);
    for (const auto& box : ui.boxes()) ADD_FAILURE() << "message: " << box.text;
    ++exported;
    const std::string pfb = Host("PFB/" + up + ".PFB"), afm = Host("PFB/" + up + ".AFM"),
                      pfm = Host("PFB/" + up + ".PFM");
    afms.push_back(afm);

    // t1disasm decodes it.
    std::string text;
    ASSERT_EQ(RunCmd("t1disasm '" + pfb + "'", &text), 0) << text.substr(0, 500);
    EXPECT_NE(text.find("/CharStrings"), std::string::npos);
    EXPECT_NE(text.find("/.notdef {"), std::string::npos);
    EXPECT_NE(text.find("hsbw"), std::string::npos);

    // Ghostscript renders every glyph of it.
    const std::string ps = Host("PFB/show.ps");
    {
      std::ofstream o(ps);
      AfmFacts f = ReadAfm(afm);
      o << "(" << pfb << ") (r) file .loadfont\n/" << f.fontName << " findfont 24 scalefont setfont\n"
        << "0 1 255 { /c exch def 72 400 moveto currentfont /Encoding get c get glyphshow } for\n"
        << "72 300 moveto (Hello, World) show showpage\n";
    }
    ASSERT_EQ(RunCmd("gs -q -dNOPAUSE -dBATCH -dNOSAFER -sDEVICE=nullpage '" + ps + "'", &text), 0) << text;
    EXPECT_EQ(text.find("Error"), std::string::npos) << text;

    // FreeType opens it; with the .AFM attached it reports the kern pairs.
    FT_Face ours = nullptr, orig = nullptr;
    ASSERT_FALSE(FT_New_Face(ft, pfb.c_str(), 0, &ours));
    ASSERT_FALSE(FT_New_Face(ft, (t1dir + "/" + font + ".pfb").c_str(), 0, &orig));
    ASSERT_FALSE(FT_Attach_File(ours, afm.c_str()));
    AfmFacts facts = ReadAfm(afm);
    EXPECT_EQ(int(facts.kpx.size()), facts.declaredPairs);
    EXPECT_TRUE(FT_HAS_KERNING(ours) || facts.kpx.empty());
    for (std::size_t i = 0; i < facts.kpx.size(); i += std::max<std::size_t>(1, facts.kpx.size() / 25)) {
      auto [l, r, v] = facts.kpx[i];
      FT_Vector k{};
      FT_UInt gl = FT_Get_Name_Index(ours, const_cast<char*>(l.c_str()));
      FT_UInt gr = FT_Get_Name_Index(ours, const_cast<char*>(r.c_str()));
      if (!gl || !gr) continue;  // a pair whose right glyph the font does not have
      ASSERT_FALSE(FT_Get_Kerning(ours, gl, gr, FT_KERNING_UNSCALED, &k));
      EXPECT_EQ(k.x, v) << l << " " << r;
    }

    // Every glyph renders close to the original's glyph of the same name.
    ASSERT_FALSE(FT_Set_Pixel_Sizes(ours, 0, 64));
    ASSERT_FALSE(FT_Set_Pixel_Sizes(orig, 0, 64));
    int compared = 0;
    double worst = 0;
    std::string worstName;
    for (const auto& [name, width] : facts.widths) {
      Raster a, b;
      if (!Render(ours, ByName(ours, name), &a)) {
        ADD_FAILURE() << "FreeType cannot load " << name;
        continue;
      }
      if (!Render(orig, OriginalGlyph(orig, name), &b)) continue;
      double d = Difference(a, b);
      if (d > worst) worst = d, worstName = name;
      EXPECT_LT(d, 0.12) << name;
      ++compared;
    }
    EXPECT_GT(compared, 50);
    RecordProperty(font, std::to_string(compared) + " glyphs, most different " + worstName + " " +
                             std::to_string(worst));
    FT_Done_Face(ours);
    FT_Done_Face(orig);

    // The .PFM agrees with the .AFM.
    Pfm p{ReadHostFile(pfm)};
    ASSERT_GE(p.b.size(), 220u);
    EXPECT_EQ(p.u16(0), 0x0100);
    EXPECT_EQ(p.u32(2), p.b.size());
    EXPECT_EQ(p.u32(101), 199u);
    EXPECT_EQ(p.str(199), "PostScript");
    EXPECT_EQ(p.u32(105), 210u);
    const std::uint32_t ext = p.u32(117 + 6), kern = p.u32(117 + 14), drv = p.u32(117 + 22);
    EXPECT_EQ(p.str(drv), facts.fontName);
    const int firstChar = p.b[95], lastChar = p.b[96];
    EXPECT_EQ(kern, ext + 2u * std::uint32_t(lastChar - firstChar + 1));
    EXPECT_EQ(p.u16(kern), p.u16(147 + 2 * 24)) << "pair count and extended metrics agree";
    const int pairs = p.u16(kern);
    EXPECT_EQ(p.b.size(), kern + 2u + 4u * std::uint32_t(pairs));
    const bool symbol = p.b[85] == 2;
    for (int c = 'A'; c <= 'Z'; ++c) {
      std::string n = OurName(c, symbol);
      if (facts.widths.count(n)) {
        EXPECT_EQ(p.i16(ext + 2 * (c - firstChar)), facts.widths[n]) << n;
      }
    }
    std::map<std::pair<std::string, std::string>, int> kpx;
    for (auto& [l, r, v] : facts.kpx) kpx[{l, r}] = v;
    for (int i = 0; i < pairs; ++i) {
      const std::size_t at = kern + 2 + 4 * std::size_t(i);
      if (i > 0) {
        EXPECT_LE(p.u16(at - 4), p.u16(at)) << "pairs sorted";
      }
      const int l = p.b[at], r = p.b[at + 1];
      if (l >= 'A' && l <= 'z' && r >= 'A' && r <= 'z' && std::isalpha(l) && std::isalpha(r) &&
          facts.kpx.size() < 3000) {
        auto it = kpx.find({OurName(l, symbol), OurName(r, symbol)});
        ASSERT_NE(it, kpx.end()) << char(l) << char(r);
        EXPECT_EQ(p.i16(at + 2), it->second);
      }
    }
  }
  EXPECT_GT(exported, 0);

  // fontTools parses every .AFM.
  std::string list, text;
  for (const std::string& a : afms) list += " '" + a + "'";
  ASSERT_EQ(RunCmd("/usr/bin/python3 -c 'import sys\nfrom fontTools import afmLib\nfor p in sys.argv[1:]:\n"
                   " f = afmLib.AFM(p)\n assert f.FontName and len(f.chars()) > 50, p\n' " +
                       list,
                   &text),
            0)
      << text;
}

}  // namespace
