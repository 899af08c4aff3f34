#include "tests/converter/readers/readable_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "converter/core/keys.h"

namespace readable {

namespace {

// The standard key of a glyph name (the converter's name table), 0 when
// the name has none.
int StdKey(const std::string& name) {
  if (name.empty()) return 0;
  for (int k = FIRST_NAMED_KEY; k < 256; ++k)
    if (name == KeyName(std::uint16_t(k))) return k;
  return 0;
}

// The Macintosh code of a key: a key below 128 is its own code.
int MacCode(int key) {
  if (key < 128) return key;
  for (int i = 0; i < 128; ++i)
    if (awAppleKeys[i] == key) return 128 + i;
  return -1;
}

// ---- hexadecimal lines --------------------------------------------------------

class HexWriter {
 public:
  void Byte(int v) {
    static const char* const kDigits = "0123456789ABCDEF";
    hex_ += kDigits[(v >> 4) & 15];
    hex_ += kDigits[v & 15];
  }
  void Bytes(const std::vector<int>& v) {
    for (int b : v) Byte(b);
  }
  // "head <" and the digits, wrapped, ended by ">".
  std::string Lines(const std::string& head, std::size_t perLine) const {
    std::string out = head + " <";
    std::size_t i = 0;
    const std::size_t firstRun = perLine;
    out += hex_.substr(0, firstRun);
    i = firstRun;
    while (i < hex_.size()) {
      out += "\n";
      out += hex_.substr(i, perLine);
      i += perLine;
    }
    out += ">\n";
    return out;
  }

 private:
  std::string hex_;
};

// ---- flavours 0 and 3 ------------------------------------------------------------

enum Op {
  kMove = 233,
  kLine = 234,
  kCurve = 235,
  kPlace = 237,
  kWidth6 = 238,
  kRef = 240,
  kSaveRet = 243,
  kMark = 244,
  kNop = 236,
  kWidth2 = 248,
  kTimes100Add = 249,
  kTimes100 = 250,
  kClose = 252,
  kTable = 255,
};

// The segments of a contour: each an end point and, for a curve, two
// controls; the first is the start.
struct Seg {
  bool curve = false;
  Pt c1, c2, p;
};
std::vector<Seg> Segments(const Contour& c) {
  std::vector<Seg> s;
  const std::size_t n = c.size();
  std::size_t i = 1;
  while (i < n) {
    if (c[i].control && i + 1 < n) {
      Seg g;
      g.curve = true;
      g.c1 = c[i];
      g.c2 = c[i + 1];
      g.p = i + 2 < n ? c[i + 2] : c[0];
      s.push_back(g);
      i += 3;
    } else {
      Seg g;
      g.p = c[i];
      s.push_back(g);
      i += 1;
    }
  }
  return s;
}

class ByteCode {
 public:
  explicit ByteCode(int flavour) : flavour_(flavour) {}

  void Num(int n) {
    const std::vector<int> b = NumberBytes(n);
    for (int v : b) out_.Byte(v);
  }
  void Op(int op) { out_.Byte(op); }

  void Glyph(const readable::Glyph& g) {
    // The width: with five more numbers (238) or one (248).
    if (flavour_ == 3) {
      Num(0), Num(g.width), Op(kWidth2);
    } else {
      Num(g.width);
      for (int i = 0; i < 5; ++i) Num(i);
      Op(kWidth6);
    }
    for (const Part& p : g.parts) {
      Op(kSaveRet);
      Num(p.sx), Num(0), Num(0), Num(p.sy), Num(p.dx), Num(p.dy);
      Op(kPlace);
      Num(p.code);
      Op(kRef);
    }
    if (flavour_ == 3) Tables(g);
    for (const Contour& c : g.contours) Path(c);
  }

  std::string Lines(const std::string& head) const { return out_.Lines(head, 96); }

 private:
  // Flavour 3: every on-curve x and y of the glyph in two tables of
  // running sums, ten numbers a mark at most.
  void Tables(const readable::Glyph& g) {
    std::set<int> xs, ys;
    for (const Contour& c : g.contours)
      for (const Pt& p : c)
        if (!p.control) xs.insert(p.x), ys.insert(p.y);
    xs_.assign(xs.begin(), xs.end());
    ys_.assign(ys.begin(), ys.end());
    for (int which = 3; which <= 4; ++which) {
      const std::vector<int>& t = which == 3 ? xs_ : ys_;
      int prev = 0;
      for (std::size_t i = 0; i < t.size(); i += 8) {
        Op(kMark);
        for (std::size_t j = i; j < t.size() && j < i + 8; ++j) {
          Num(t[j] - prev);
          prev = t[j];
        }
        Num(which);
        Op(kTable);
      }
    }
    // A sub-operation that only clears to the mark.
    Op(kMark), Num(7), Num(5), Op(kTable);
  }
  int Index(const std::vector<int>& t, int v) const {
    return int(std::lower_bound(t.begin(), t.end(), v) - t.begin());
  }
  // The move or line target: deltas, or in flavour 3 table indices.
  void Target(const Pt& p) {
    if (flavour_ == 3) {
      Num(Index(xs_, p.x)), Num(Index(ys_, p.y));
    } else {
      Num(p.x - cx_), Num(p.y - cy_);
    }
  }
  void Path(const Contour& c) {
    if (c.empty()) return;
    // After the width, a reference or a closepath the current point is (0, 0).
    cx_ = cy_ = 0;
    Target(c[0]);
    Op(kMove);
    cx_ = c[0].x, cy_ = c[0].y;
    const std::vector<Seg> segs = Segments(c);
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const Seg& s = segs[i];
      if (!s.curve) {
        // The closepath draws the last line back to the start.
        if (i + 1 == segs.size() && s.p.x == c[0].x && s.p.y == c[0].y) break;
        Target(s.p);
        Op(kLine);
      } else {
        Num(s.c1.x - cx_), Num(s.c1.y - cy_), Num(s.c2.x - cx_), Num(s.c2.y - cy_);
        if (flavour_ == 3) {
          Target(s.p);
        } else {
          Num(s.p.x - cx_), Num(s.p.y - cy_);
        }
        Op(kCurve);
      }
      cx_ = s.p.x, cy_ = s.p.y;
    }
    if (flavour_ == 0 && (c.size() % 5) == 0) Op(kNop);
    Op(kClose);
  }

  int flavour_;
  HexWriter out_;
  int cx_ = 0, cy_ = 0;
  std::vector<int> xs_, ys_;
};

// ---- flavours 1 and 2 ----------------------------------------------------------------

class UrwCode {
 public:
  void B(int v) { out_.Byte(v & 0xFF); }
  void SB(int v) { B(v + 128); }
  void W(int v) {
    B(((v >> 8) & 0xFF) ^ 0x80);
    B(v & 0xFF);
  }
  void P(int x, int y) { W(x), W(y); }
  static bool FitsSB(int v) { return v >= -128 && v <= 127; }

  void Glyph(const readable::Glyph& g, int flavour) {
    B(0), W(g.width);
    if (g.code % 7 == 0) B(1), P(1, 2), P(3, 4);  // two points nobody uses
    for (const Part& p : g.parts) {
      B(5), W(p.sx * 256), W(p.sy * 256), P(p.dx, p.dy);
      B(int(p.name.size()));
      for (char ch : p.name) B(static_cast<unsigned char>(ch));
    }
    for (const Contour& c : g.contours) Path(c);
    B(flavour == 1 ? 14 : 15);
  }
  std::string Lines(const std::string& head) const { return out_.Lines(head, 100); }

 private:
  void Path(const Contour& c) {
    if (c.empty()) return;
    B(2), P(c[0].x, c[0].y);
    int cx = c[0].x, cy = c[0].y;
    const std::vector<Seg> segs = Segments(c);
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const Seg& s = segs[i];
      if (!s.curve) {
        // The contour is closed by the next move or the end.
        if (i + 1 == segs.size() && s.p.x == c[0].x && s.p.y == c[0].y) break;
        const int dx = s.p.x - cx, dy = s.p.y - cy;
        if (dy == 0 && FitsSB(dx))
          B(9), SB(dx);
        else if (dx == 0 && FitsSB(dy))
          B(8), SB(dy);
        else if (dy == 0)
          B(7), W(dx);
        else if (dx == 0)
          B(6), W(dy);
        else if (FitsSB(dx) && FitsSB(dy))
          B(10), SB(dx), SB(dy);
        else
          B(3), P(s.p.x, s.p.y);
      } else {
        const int d[6] = {s.c1.x - cx, s.c1.y - cy, s.c2.x - cx, s.c2.y - cy, s.p.x - cx, s.p.y - cy};
        bool small = true;
        for (int v : d) small = small && FitsSB(v);
        if (small) {
          B(11);
          for (int v : d) SB(v);
        } else {
          B(4), P(s.c1.x, s.c1.y), P(s.c2.x, s.c2.y), P(s.p.x, s.p.y);
        }
      }
      cx = s.p.x, cy = s.p.y;
    }
  }
  HexWriter out_;
};

std::string Header(const Font& f) {
  std::ostringstream h;
  h << "%!PS-AdobeFont-1.0: " << f.fontName << " 001.000\n";
  switch (f.flavour) {
    case 0:
      h << "%%Creator: Fontographer 3.5 readable output\n";
      break;
    case 1:
      h << "%%Creator: Bitstream readable outlines\n";
      break;
    case 2:
      h << "%%Creator: URW IKARUS readable outlines\n";
      break;
    default:
      h << "%%Creator: Fontographer Fog 4.1 NQ\n";
      break;
  }
  h << "%%Title: " << f.fontName << "\n";
  h << "10 dict begin\n/FontName /" << f.fontName << " def\n/FamilyName (" << f.familyName << ") def\n";
  if (f.fontMatrix) h << "/FontMatrix [0.001 0 0 0.001 0 0] readonly def\n";
  h << "/FontType 3 def\n";
  if (f.flavour == 1 || f.flavour == 2) {
    h << "/CharStrings " << f.glyphs.size() + 1 << " dict dup begin\n";
    h << "0 /.notdef <80008000 0E>\n";
  } else {
    // The header of flavours 0 and 3 ends at /Encoding once the matrix has
    // been seen, else at /space.
    if (f.fontMatrix)
      h << "/Encoding StandardEncoding def\n";
    else
      h << "/space 0 def\n";
    h << "%%EndProlog\n";
    h << "/CharDefs " << f.glyphs.size() << " dict def\n";
  }
  return h.str();
}

}  // namespace

std::vector<int> NumberBytes(int n) {
  if (n >= -100 && n <= 99) return {n + 100};
  // A whole hundred is a small number and 250.
  if (n % 100 == 0 && n / 100 >= -100 && n / 100 <= 99) return {n / 100 + 100, kTimes100};
  int r = ((n % 100) + 100) % 100;
  int k = (n - r) / 100;
  // Odd numbers in the 249 form (low part, then the hundreds, then 249);
  // even ones, and any that fit, in the 200..232 form after the low part.
  if ((n & 1) == 0 && k >= -17 && k <= 16) {
    if (k < -16) r -= 100, k += 1;
    if (k >= -16 && k <= 16) return {r + 100, k + 216};
  }
  std::vector<int> b = {r + 100};
  const std::vector<int> hi = NumberBytes(k);
  b.insert(b.end(), hi.begin(), hi.end());
  b.push_back(kTimes100Add);
  return b;
}

std::string WritePfa(const Font& font) {
  std::string out = Header(font);
  for (const Glyph& g : font.glyphs) {
    if (font.flavour == 1 || font.flavour == 2) {
      UrwCode u;
      u.Glyph(g, font.flavour);
      out += u.Lines(std::to_string(g.code) + " /" + g.name);
    } else {
      ByteCode b(font.flavour);
      b.Glyph(g);
      out += b.Lines("/" + g.name);
    }
  }
  out += "end\n%%EOF\n";
  return out;
}

// ---- real fonts --------------------------------------------------------------

namespace {

std::vector<std::pair<std::string, AfmGlyph>> AfmInOrder(const std::string& afmPath) {
  std::vector<std::pair<std::string, AfmGlyph>> v;
  std::ifstream in(afmPath);
  std::string line;
  bool metrics = false;
  while (std::getline(in, line)) {
    if (line.rfind("StartCharMetrics", 0) == 0)
      metrics = true;
    else if (line.rfind("EndCharMetrics", 0) == 0)
      metrics = false;
    if (!metrics || line.rfind("C ", 0) != 0) continue;
    std::istringstream ws(line);
    std::string w, name;
    AfmGlyph g;
    while (ws >> w) {
      if (w == "C")
        ws >> g.code;
      else if (w == "WX")
        ws >> g.width;
      else if (w == "N")
        ws >> name;
    }
    if (!name.empty()) v.push_back({name, g});
  }
  return v;
}

bool SameContour(const Contour& a, const Contour& b, int dx, int dy) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x + dx || a[i].y != b[i].y + dy || a[i].control != b[i].control) return false;
  return true;
}

// Takes the contours of part out of rest (each moved by dx, dy); false and
// rest unchanged when not all of them are there.
bool TakeContours(std::vector<Contour>* rest, const std::vector<Contour>& part, int dx, int dy) {
  std::vector<Contour> left = *rest;
  for (const Contour& p : part) {
    auto it =
        std::find_if(left.begin(), left.end(), [&](const Contour& c) { return SameContour(c, p, dx, dy); });
    if (it == left.end()) return false;
    left.erase(it);
  }
  *rest = std::move(left);
  return true;
}

std::vector<Contour> Transformed(const std::vector<Contour>& cs, int sx, int sy, int dx, int dy) {
  std::vector<Contour> out = cs;
  for (Contour& c : out)
    for (Pt& p : c) p.x = p.x * sx + dx, p.y = p.y * sy + dy;
  return out;
}

}  // namespace

std::map<std::string, AfmGlyph> ReadAfmGlyphs(const std::string& afmPath) {
  std::map<std::string, AfmGlyph> m;
  for (auto& [n, g] : AfmInOrder(afmPath)) m.emplace(n, g);
  return m;
}

std::vector<Contour> GlyphContours(FT_Face face, const std::string& name) {
  std::vector<Contour> out;
  FT_UInt gi = FT_Get_Name_Index(face, name.c_str());
  if (gi == 0 || FT_Load_Glyph(face, gi, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return out;
  if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return out;
  const FT_Outline& o = face->glyph->outline;
  int first = 0;
  for (int c = 0; c < o.n_contours; ++c) {
    Contour k;
    for (int i = first; i <= o.contours[c]; ++i)
      k.push_back({int(o.points[i].x), int(o.points[i].y), FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_CUBIC});
    first = o.contours[c] + 1;
    if (k.size() >= 2) out.push_back(std::move(k));
  }
  return out;
}

Font FontFromType1(FT_Face face, const std::string& afmPath, const Options& o, Expected* expected) {
  Font f;
  f.flavour = o.flavour;
  f.fontName = FT_Get_Postscript_Name(face) ? FT_Get_Postscript_Name(face) : "Test";
  f.familyName = face->family_name ? face->family_name : f.fontName;
  // Flavour 0 goes without a FontMatrix (1000 units by default).
  f.fontMatrix = o.flavour != 0;
  const auto afm = AfmInOrder(afmPath);
  std::map<std::string, std::vector<Contour>> outlines;
  std::map<std::string, AfmGlyph> byName;
  for (const auto& [name, g] : afm) {
    outlines[name] = GlyphContours(face, name);
    byName.emplace(name, g);
  }
  const bool urw = o.flavour == 1 || o.flavour == 2;
  auto lineCode = [&](const std::string& name) {
    const int k = StdKey(name);
    if (!k) return 0;
    if (k < 128) return k;
    const int mac = MacCode(k);
    return mac >= 128 ? mac : 254;
  };
  // Unscaled parts are found by their AFM code (flavours 0 and 3) or their
  // name (URW): a part needs a standard name and, for the first, a code.
  auto usable = [&](const std::string& name) {
    auto it = byName.find(name);
    if (it == byName.end() || !StdKey(name) || outlines[name].empty()) return false;
    return urw || (it->second.code >= 1 && it->second.code <= 255);
  };
  static const char* const kAccents[] = {"acute",   "grave",  "dieresis",    "circumflex", "tilde",
                                         "ring",    "caron",  "breve",       "macron",     "dotaccent",
                                         "cedilla", "ogonek", "hungarumlaut"};

  for (const auto& [name, a] : afm) {
    Glyph g;
    g.name = name;
    g.code = urw ? lineCode(name) : a.code;
    g.width = int(std::floor(a.width + 0.5));
    g.contours = outlines[name];
    if (g.contours.empty() && !StdKey(name)) continue;
    if (expected) (*expected)[name] = g.contours;
    if (o.references && g.contours.size() >= 2) {
      // The longest glyph name the name starts with whose contours are all
      // there, unmoved: the base; then accents, moved.
      std::string base;
      for (const auto& [other, oc] : outlines)
        if (other != name && other.size() > base.size() && name.rfind(other, 0) == 0 && usable(other))
          base = other;
      if (base.empty() && name.size() > 1 && name[0] == 'i' && usable("dotlessi")) base = "dotlessi";
      std::vector<Contour> rest = g.contours;
      if (!base.empty() && rest.size() > outlines[base].size() && TakeContours(&rest, outlines[base], 0, 0)) {
        g.parts.push_back({base, urw ? 0 : byName[base].code, 1, 1, 0, 0});
        for (const char* acc : kAccents) {
          if (!usable(acc) || rest.empty()) continue;
          const std::vector<Contour>& ac = outlines[acc];
          bool took = false;
          for (const Contour& r : rest) {
            const int dx = r[0].x - ac[0][0].x, dy = r[0].y - ac[0][0].y;
            if (TakeContours(&rest, ac, dx, dy)) {
              g.parts.push_back({acc, urw ? 0 : byName[acc].code, 1, 1, dx, dy});
              took = true;
              break;
            }
          }
          if (took) break;
        }
        g.contours = rest;
      }
    }
    f.glyphs.push_back(std::move(g));
  }

  auto hasGlyph = [&](const std::string& n) {
    return std::any_of(f.glyphs.begin(), f.glyphs.end(), [&](const Glyph& g) { return g.name == n; });
  };
  auto define = [&](const std::string& target, Glyph g, bool front) {
    f.glyphs.erase(
        std::remove_if(f.glyphs.begin(), f.glyphs.end(), [&](const Glyph& x) { return x.name == target; }),
        f.glyphs.end());
    if (front)
      f.glyphs.insert(f.glyphs.begin(), std::move(g));
    else
      f.glyphs.push_back(std::move(g));
  };
  if (o.scaled) {
    // Copies turned upside down, mirrored and doubled, of glyphs whose keys
    // are below 128 and above it (the Macintosh table).
    struct Copy {
      const char* target;
      const char* source;
      int sx, sy, dx, dy;
    } copies[] = {{"exclamdown", "exclam", 1, -1, 0, 500},
                  {"c155", "section", -1, 1, 700, 0},
                  {"c156", "period", 2, 2, 50, 0}};
    for (const Copy& c : copies) {
      if (!hasGlyph(c.source) || outlines[c.source].empty()) continue;
      Glyph g;
      g.name = c.target;
      g.code = urw ? lineCode(c.target) : 0;
      g.width = 600;
      const int mac = MacCode(StdKey(c.source));
      g.parts.push_back({c.source, mac, c.sx, c.sy, c.dx, c.dy});
      if (expected) (*expected)[c.target] = Transformed(outlines[c.source], c.sx, c.sy, c.dx, c.dy);
      define(c.target, std::move(g), false);
    }
  }
  if (o.extraKey) {
    // A glyph the name table lacks, with a code, reached first through a
    // reference from a glyph that has a standard name.
    for (const auto& [name, a] : afm) {
      if (StdKey(name) || outlines[name].empty()) continue;
      // Flavours 0 and 3 reach it by its AFM code; the URW flavours by a
      // name the AFM does not give a code, which gets one of its own.
      if (urw ? a.code != -1 : (a.code < 1 || a.code > 255)) continue;
      if (!urw) {
        // Its code must name it: the first code the AFM gives that name.
        bool first = true;
        for (const auto& [n2, a2] : afm)
          if (n2 == name && a2.code != a.code) first = false;
        if (!first) continue;
      }
      Glyph g;
      g.name = "c157";
      g.code = urw ? lineCode("c157") : 0;
      g.width = 500;
      g.parts.push_back({name, a.code, 1, 1, 0, 0});
      if (expected) (*expected)["c157"] = outlines[name];
      define("c157", std::move(g), true);
      f.extraGlyph = name;
      if (urw) {
        // Its own line has a code that gives no key: it is taken by the
        // code its name got from the reference.
        for (Glyph& x : f.glyphs)
          if (x.name == name) x.code = 300;
      }
      break;
    }
  }
  return f;
}

}  // namespace readable
