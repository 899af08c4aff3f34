#pragma once
// Outlines drawn side by side, for the tests that compare the glyphs a
// conversion stored with the original font: shapes from FreeType and from a
// CHARDEFBLOCK, FreeType's anti-aliasing rasterizer, the frame several
// drawings of one glyph share and the measure of how far two drawings lie
// apart, and the original font's glyphs and encoding through FreeType.
#include <ft2build.h>

#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TYPE1_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "platform/memory/block.h"

namespace rastertest {

// ---- outlines and rasters -------------------------------------------------

struct Point {
  double x, y;
  bool control;  // an off-curve point of a cubic segment
};
using Contour = std::vector<Point>;
using Shape = std::vector<Contour>;

inline Shape ShapeOfFreeType(const FT_Outline& o) {
  Shape s;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    Contour k;
    for (int i = first; i <= o.contours[c]; ++i)
      k.push_back(
          {double(o.points[i].x), double(o.points[i].y), FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_CUBIC});
    first = o.contours[c] + 1;
    if (k.size() >= 2) s.push_back(std::move(k));
  }
  return s;
}

// A CHARDEFBLOCK as ReadCharDefn leaves it: count, 0, points, flags; the
// last entry closes the list and is no point. A move-to starts a contour.
inline Shape ShapeOfCharDef(const plat::Block& b) {
  Shape s;
  const int n = CharDefCount(b);
  if (n < 1 || CharDefSize(std::size_t(n)) > b.size()) return s;
  const std::uint8_t* pts = b.data() + 4;
  const std::uint8_t* flags = pts + 4 * std::size_t(n);
  Contour k;
  auto flush = [&] {
    if (k.size() >= 2) s.push_back(k);
    k.clear();
  };
  for (int i = 0; i + 1 < n; ++i) {
    const int kind = flags[i] & PF_KINDMASK;
    if (kind == PF_MOVETO) flush();
    k.push_back({double(std::int16_t(GetLE16(pts + 4 * i))), double(std::int16_t(GetLE16(pts + 4 * i + 2))),
                 kind == PF_CONTROL});
  }
  flush();
  return s;
}

inline bool HasPoints(const Shape& s) { return !s.empty(); }

struct Box {
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  void Add(const Shape& s, double scale) {
    for (const Contour& c : s)
      for (const Point& p : c) {
        x0 = std::min(x0, p.x * scale), x1 = std::max(x1, p.x * scale);
        y0 = std::min(y0, p.y * scale), y1 = std::max(y1, p.y * scale);
      }
  }
  bool Empty() const { return x0 > x1; }
};

// The length of an outline's contours, scaled, its curves taken as 16 chords.
inline double Perimeter(const Shape& s, double scale) {
  double length = 0;
  for (const Contour& c : s) {
    const std::size_t n = c.size();
    std::size_t i = 0;
    while (i < n) {
      const Point& p0 = c[i];
      if (i + 3 <= n && c[(i + 1) % n].control && c[(i + 2) % n].control) {
        const Point &p1 = c[(i + 1) % n], &p2 = c[(i + 2) % n], &p3 = c[(i + 3) % n];
        double px = p0.x, py = p0.y;
        for (int j = 1; j <= 16; ++j) {
          const double t = j / 16.0, u = 1 - t;
          const double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
          const double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
          length += std::hypot(x - px, y - py);
          px = x, py = y;
        }
        i += 3;
      } else {
        const Point& p1 = c[(i + 1) % n];
        length += std::hypot(p1.x - p0.x, p1.y - p0.y);
        i += 1;
      }
    }
  }
  return length * scale;
}

// How two rasters of one glyph differ: the share of ink they do not have in
// common (the sum of |a - b| over the sum of max(a, b) of their coverage),
// the largest difference of one pixel's coverage (0..255), and the mean
// distance between the outlines in pixels (the differing ink over the
// length of the reference outline): a copy moved by d pixels is d away.
struct Difference {
  double share = 0;
  int worstPixel = 0;
  double distance = 0;
  static Difference Total() { return {1.0, 255, 1e9}; }
};

inline std::ostream& operator<<(std::ostream& o, const Difference& d) {
  return o << "distance " << d.distance << " px, worst pixel " << d.worstPixel << ", ink share " << d.share;
}

class Rasterizer {
 public:
  Rasterizer() { ok_ = FT_Init_FreeType(&lib_) == 0; }
  ~Rasterizer() {
    if (ok_) FT_Done_FreeType(lib_);
  }
  Rasterizer(const Rasterizer&) = delete;
  Rasterizer& operator=(const Rasterizer&) = delete;
  bool ok() const { return ok_; }
  FT_Library lib() const { return lib_; }

  // Coverage (0..255) of shape s scaled by `scale` pixels per unit and moved
  // by (-ox, -oy) pixels, in a w x h bitmap. False when FreeType refused it.
  bool Draw(const Shape& s, double scale, double ox, double oy, int w, int h, int flags,
            std::vector<std::uint8_t>* out) {
    out->assign(std::size_t(w) * std::size_t(h), 0);
    std::vector<FT_Vector> points;
    std::vector<char> tags;
    std::vector<short> ends;
    for (const Contour& c : s) {
      for (const Point& p : c) {
        points.push_back(
            {FT_Pos(std::lround((p.x * scale - ox) * 64.0)), FT_Pos(std::lround((p.y * scale - oy) * 64.0))});
        tags.push_back(char(p.control ? FT_CURVE_TAG_CUBIC : FT_CURVE_TAG_ON));
      }
      ends.push_back(short(points.size() - 1));
    }
    if (points.empty()) return true;
    if (points.size() > 32767) return false;
    FT_Outline o{};
    o.n_contours = short(ends.size());
    o.n_points = short(points.size());
    o.points = points.data();
    o.tags = tags.data();
    o.contours = ends.data();
    o.flags = flags;
    FT_Bitmap bm{};
    bm.rows = unsigned(h);
    bm.width = unsigned(w);
    bm.pitch = w;
    bm.buffer = out->data();
    bm.num_grays = 256;
    bm.pixel_mode = FT_PIXEL_MODE_GRAY;
    return FT_Outline_Get_Bitmap(lib_, &o, &bm) == 0;
  }

  // How far outline a (in emA units per em, drawn with fill rule flagsA)
  // lies from outline b (emB, flagsB) once both are drawn at ppem pixels
  // per em.
  Difference Compare(const Shape& a, double emA, int flagsA, const Shape& b, double emB, int flagsB,
                     int ppem);

 private:
  FT_Library lib_ = nullptr;
  bool ok_ = false;
};

// Several drawings of one glyph at ppem pixels per em, in one bitmap frame
// around all the shapes named at its making.
class Frame {
 public:
  using Raster = std::vector<std::uint8_t>;
  Frame(Rasterizer& ras, int ppem, std::initializer_list<std::pair<const Shape*, double>> shapes)
      : ras_(ras), ppem_(ppem) {
    for (const auto& [shape, em] : shapes) box_.Add(*shape, ppem / em);
    if (box_.Empty()) return;
    ox_ = std::floor(box_.x0) - 2, oy_ = std::floor(box_.y0) - 2;
    w_ = int(std::ceil(box_.x1) - ox_) + 2, h_ = int(std::ceil(box_.y1) - oy_) + 2;
    // A point flung far away is no faithful copy.
    ok_ = w_ <= 4096 && h_ <= 4096;
  }
  bool Empty() const { return box_.Empty(); }

  // False when the shape cannot be drawn in the frame.
  bool Draw(const Shape& s, double em, int flags, Raster* out) {
    return ok_ && ras_.Draw(s, ppem_ / em, ox_, oy_, w_, h_, flags, out);
  }

  // How raster a differs from raster b of the reference shape ref (in em).
  Difference Diff(const Raster& a, const Raster& b, const Shape& ref, double em) const {
    Difference d;
    long diff = 0, ink = 0;
    int worst = 0;
    // Plain pointers: the loop runs over every pixel of every glyph, and
    // checked builds do not inline the vector's accessors.
    const std::uint8_t *pa = a.data(), *pb = b.data();
    for (std::size_t i = 0, n = std::min(a.size(), b.size()); i < n; ++i) {
      const int va = pa[i], vb = pb[i];
      const int delta = va > vb ? va - vb : vb - va;
      diff += delta;
      ink += va > vb ? va : vb;
      if (delta > worst) worst = delta;
    }
    d.worstPixel = worst;
    if (ink == 0) return d;
    d.share = double(diff) / double(ink);
    d.distance = double(diff) / 255.0 / std::max(Perimeter(ref, ppem_ / em), 1.0);
    return d;
  }

 private:
  Rasterizer& ras_;
  int ppem_;
  Box box_;
  double ox_ = 0, oy_ = 0;
  int w_ = 0, h_ = 0;
  bool ok_ = false;
};

inline Difference Rasterizer::Compare(const Shape& a, double emA, int flagsA, const Shape& b, double emB,
                                      int flagsB, int ppem) {
  Frame f(*this, ppem, {{&a, emA}, {&b, emB}});
  if (f.Empty()) return Difference();
  Frame::Raster ra, rb;
  if (!f.Draw(a, emA, flagsA, &ra) || !f.Draw(b, emB, flagsB, &rb)) return Difference::Total();
  return f.Diff(ra, rb, b, emB);
}

// ---- the original font through FreeType ----------------------------------

struct FreeTypeFont {
  FT_Face face = nullptr;
  ~FreeTypeFont() {
    if (face) FT_Done_Face(face);
  }
  // The glyph's outline in font units, empty when the font has no such
  // glyph or it draws nothing.
  Shape Glyph(const std::string& name) const {
    FT_UInt gi = FT_Get_Name_Index(face, name.c_str());
    if (gi == 0 && name != ".notdef") return {};
    if (FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE) != 0) return {};
    if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return {};
    return ShapeOfFreeType(face->glyph->outline);
  }
};

// The glyph each key of the converted font stands for, "" where none. With
// the standard encoding a glyph takes the key the converter's key table
// names it by, the first that carries its name; with an Encoding array of
// its own (all Latin Modern fonts) each code from 32 up the array gives it
// (a glyph at several codes shows at each). Keys below 32 are not stored.
inline std::vector<std::string> KeyGlyphNames(FT_Face face) {
  std::vector<std::string> names(256);
  T1_EncodingType type = T1_ENCODING_TYPE_NONE;
  FT_Get_PS_Font_Value(face, PS_DICT_ENCODING_TYPE, 0, &type, sizeof type);
  if (type == T1_ENCODING_TYPE_STANDARD) {
    for (int k = FIRST_NAMED_KEY; k < 256; ++k) names[k] = KeyName(std::uint16_t(k));
    for (int k = 0; k < 256; ++k)
      for (int j = 0; j < k && !names[k].empty(); ++j)
        if (names[j] == names[k]) names[k].clear();
  } else {
    for (int code = 0; code < 256; ++code) {
      char buf[128] = {};
      if (FT_Get_PS_Font_Value(face, PS_DICT_ENCODING_ENTRY, FT_UInt(code), buf, sizeof buf) > 0)
        names[code] = buf;
      if (names[code] == ".notdef") names[code].clear();
    }
  }
  for (int k = 0; k < FIRST_NAMED_KEY; ++k) names[k].clear();
  return names;
}

// Orders glyph results worst first: those not faithful before the others,
// each group farthest first (the order of equals kept). Answers how many are
// not faithful.
template <typename Result>
std::size_t WorstFirst(std::vector<Result>& r) {
  std::stable_sort(r.begin(), r.end(), [](const Result& a, const Result& b) {
    return a.Faithful() != b.Faithful() ? !a.Faithful() : a.Distance() > b.Distance();
  });
  std::size_t bad = 0;
  while (bad < r.size() && !r[bad].Faithful()) ++bad;
  return bad;
}

}  // namespace rastertest
