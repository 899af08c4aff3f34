/*
 * Builds an in-memory WFont from an installed Type 1 font, for use as test input. Outlines come
 * from the PFB through FreeType, while widths, kern pairs and descriptive fields come from the
 * text of the matching AFM. The two are joined by glyph name through a table built from KeyName,
 * so a glyph needs a key, an outline entry and an AFM width to get in. Once the glyphs are
 * collected, a last pass compares contours to find accented characters that are exactly a base
 * plus a shifted accent.
 */
#include "tests/converter/readers/lmsource.h"

#include <ft2build.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "converter/core/keys.h"

namespace fmtwriters {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> w;
  for (std::string t; in >> t;) w.push_back(t);
  return w;
}

// The space after the key is part of the match, so a longer word that merely begins with the key
// is not taken. An absent key and a blank value both give an empty string, which LoadType1 treats
// as nothing to set.
std::string RestOf(const std::string& line, const std::string& key) {
  if (line.compare(0, key.size() + 1, key + " ") != 0) return "";
  std::string v = line.substr(key.size() + 1);
  while (!v.empty() && (v.back() == '\r' || v.back() == ' ')) v.pop_back();
  return v;
}

// FT_LOAD_NO_SCALE keeps points in font units, so they can be compared exactly later. A glyph that
// fails to load gives the same empty list as a blank one.
std::vector<WContour> Outline(FT_Face face, FT_UInt gi) {
  std::vector<WContour> cs;
  if (FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE) != 0 || face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
    return cs;
  const FT_Outline& o = face->glyph->outline;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    WContour k;
    // FreeType stores the index of each contour's last point, inclusive: ends of 3 and 7 mean
    // points 0 to 3 and 4 to 7.
    for (int i = first; i <= o.contours[c]; ++i)
      k.push_back({int(o.points[i].x), int(o.points[i].y), FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_CUBIC});
    first = o.contours[c] + 1;
    // A contour that starts off the outline starts at its first on-curve point.
    auto on = std::find_if(k.begin(), k.end(), [](const WPoint& p) { return !p.control; });
    // A contour made up of control points alone is dropped, as is a single point below.
    if (on == k.end()) continue;
    std::rotate(k.begin(), on, k.end());
    if (k.size() >= 2) cs.push_back(std::move(k));
  }
  return cs;
}

// Contour order is ignored, but within a contour the start point and direction must agree. Sorting
// rather than using a set keeps repeated contours counted.
bool SameContours(std::vector<WContour> a, std::vector<WContour> b) {
  auto key = [](const WContour& c) {
    std::vector<std::tuple<int, int, bool>> v;
    for (const WPoint& p : c) v.emplace_back(p.x, p.y, p.control);
    return v;
  };
  std::vector<std::vector<std::tuple<int, int, bool>>> ka, kb;
  for (auto& c : a) ka.push_back(key(c));
  for (auto& c : b) kb.push_back(key(c));
  std::sort(ka.begin(), ka.end());
  std::sort(kb.begin(), kb.end());
  return ka == kb;
}

}  // namespace

const char* LmPfbDir() { return "/usr/share/texmf/fonts/type1/public/lm"; }
const char* LmAfmDir() { return "/usr/share/texmf/fonts/afm/public/lm"; }

std::vector<std::string> LmodernFonts() {
  std::vector<std::string> fonts;
  std::error_code ec;
  // With the error code overload, a directory that cannot be opened yields an empty list instead
  // of an exception.
  for (const auto& e : fs::directory_iterator(LmPfbDir(), ec))
    if (e.path().extension() == ".pfb" &&
        fs::exists(fs::path(LmAfmDir()) / (e.path().stem().string() + ".afm")))
      fonts.push_back(e.path().stem().string());
  std::sort(fonts.begin(), fonts.end());
  return fonts;
}

// On failure the reason goes to why and out is left untouched; out is assigned only at the very
// end.
bool LoadType1(const std::string& pfb, const std::string& afm, int id, WFont* out, std::string* why) {
  FT_Library lib;
  if (FT_Init_FreeType(&lib) != 0) return *why = "FreeType does not start", false;
  FT_Face face;
  if (FT_New_Face(lib, pfb.c_str(), 0, &face) != 0) {
    FT_Done_FreeType(lib);
    return *why = "FreeType cannot open " + pfb, false;
  }
  WFont f;
  f.id = id;
  f.em = int(face->units_per_EM);
  // FreeType returns null when there is no PostScript name, and a std::string must not be assigned
  // null.
  if (const char* ps = FT_Get_Postscript_Name(face)) f.psName = ps;

  std::map<std::string, std::uint16_t> keyOfName;
  // Keys without a name are skipped, and if a name occurs twice emplace keeps the lowest key.
  for (int k = FIRST_NAMED_KEY; k < 256; ++k)
    if (*KeyName(std::uint16_t(k))) keyOfName.emplace(KeyName(std::uint16_t(k)), std::uint16_t(k));
  std::map<std::string, int> widths;
  std::ifstream in(afm);
  // Counts the KPX lines still expected in the current StartKernPairs block; KPX lines outside it
  // are ignored.
  int kernLines = 0;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (auto v = RestOf(line, "FullName"); !v.empty()) f.fullName = v;
    if (auto v = RestOf(line, "Weight"); !v.empty()) f.weight = v;
    if (auto v = RestOf(line, "Notice"); !v.empty()) f.notice = v.substr(0, 100);
    if (auto v = RestOf(line, "ItalicAngle"); !v.empty()) f.italicAngle = std::strtod(v.c_str(), nullptr);
    if (auto v = RestOf(line, "Ascender"); !v.empty()) f.ascender = int(std::strtol(v.c_str(), nullptr, 10));
    std::vector<std::string> w = Words(line);
    if (w.empty()) continue;
    if (w[0] == "StartKernPairs" && w.size() > 1)
      kernLines = std::atoi(w[1].c_str());
    else if (w[0] == "EndKernPairs")
      kernLines = 0;
    else if (w[0] == "C") {
      std::string wx, name;
      // Values follow their tag as separate words, so "C 65 ; WX 750 ; N A ;" records width 750
      // for A.
      for (std::size_t i = 0; i + 1 < w.size(); ++i) {
        if (w[i] == "WX") wx = w[i + 1];
        if (w[i] == "N") name = w[i + 1];
      }
      if (!wx.empty() && !name.empty()) widths.emplace(name, int(std::strtol(wx.c_str(), nullptr, 10)));
    } else if (kernLines > 0 && w[0] == "KPX" && w.size() >= 4) {
      // Counted before the name lookup, because pairs with unknown names also belong to the
      // announced total.
      --kernLines;
      auto l = keyOfName.find(w[1]), r = keyOfName.find(w[2]);
      if (l != keyOfName.end() && r != keyOfName.end())
        f.kerns.push_back({l->second, r->second, int(std::strtol(w[3].c_str(), nullptr, 10))});
    }
  }
  for (auto& [name, key] : keyOfName) {
    FT_UInt gi = FT_Get_Name_Index(face, const_cast<char*>(name.c_str()));
    auto wi = widths.find(name);
    // Index 0 is FreeType's answer for a name the font lacks.
    if (gi == 0 || wi == widths.end()) continue;
    WGlyph g;
    g.key = key;
    g.name = name;
    g.width = wi->second;
    g.contours = Outline(face, gi);
    f.glyphs.push_back(std::move(g));
  }
  // The map was walked in name order, so key order has to be restored here.
  std::sort(f.glyphs.begin(), f.glyphs.end(), [](const WGlyph& a, const WGlyph& b) { return a.key < b.key; });
  // Kern pairs whose glyphs the font does not have are not the font's.
  f.kerns.erase(std::remove_if(f.kerns.begin(), f.kerns.end(),
                               [&](const WKern& k) { return !f.Find(k.left) || !f.Find(k.right); }),
                f.kerns.end());

  // Accented characters made of base and accent.
  static const char* const kAccents[] = {"acute",    "grave", "circumflex", "tilde",
                                         "dieresis", "ring",  "cedilla",    "caron"};
  // Splits names by suffix, so eacute is tried as e plus acute. The strict length test keeps the
  // accent glyph itself from matching with an empty base.
  for (WGlyph& g : f.glyphs) {
    for (const char* a : kAccents) {
      const std::string an = a;
      if (g.name.size() <= an.size() || g.name.compare(g.name.size() - an.size(), an.size(), an) != 0)
        continue;
      const std::string bn = g.name.substr(0, g.name.size() - an.size());
      auto bk = keyOfName.find(bn), ak = keyOfName.find(an);
      if (bk == keyOfName.end() || ak == keyOfName.end()) continue;
      const WGlyph *base = f.Find(bk->second), *acc = f.Find(ak->second);
      if (!base || !acc || acc->contours.empty() || base->contours.empty()) continue;
      // The contours of g that are not the base's are the accent moved.
      std::vector<WContour> rest;
      std::vector<WContour> baseLeft = base->contours;
      for (const WContour& c : g.contours) {
        // Each base contour can be matched only once, and only at its original position. If iacute
        // is drawn without the dot of i, that dot stays in baseLeft and the glyph remains plain.
        auto it = std::find_if(baseLeft.begin(), baseLeft.end(),
                               [&](const WContour& b) { return SameContours({b}, {c}); });
        if (it != baseLeft.end())
          baseLeft.erase(it);
        else
          rest.push_back(c);
      }
      if (!baseLeft.empty() || rest.size() != acc->contours.size()) continue;
      // The equal count above guarantees that rest is not empty, and Outline keeps no contour
      // under two points, so these indexes exist. An accent starting at (100, 500) and found at
      // (140, 520) gives dx 40 and dy 20.
      const int dx = rest[0][0].x - acc->contours[0][0].x, dy = rest[0][0].y - acc->contours[0][0].y;
      std::vector<WContour> moved = acc->contours;
      for (WContour& c : moved)
        for (WPoint& p : c) p.x += dx, p.y += dy;
      // The offset came from one point only; this confirms that it carries the whole accent onto
      // the remaining contours.
      if (!SameContours(moved, rest)) continue;
      // The full contours stay in g beside the base and accent reference.
      g.baseKey = base->key, g.accentKey = acc->key, g.dx = dx, g.dy = dy;
      break;
    }
  }
  // The face goes first, since closing the library also destroys the faces it still owns.
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  *out = std::move(f);
  return true;
}

}  // namespace fmtwriters
