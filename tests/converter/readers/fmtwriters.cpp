/*
 * Turns a font held as glyph outlines into the bytes of three font file formats, kept in memory by
 * file name. Contours pass through Segments, which makes moves, lines and curves of them, and the
 * writers encode these as commands in 16-bit words or in bytes. A character whose record goes
 * beyond a format's limits is named in the omitted list and its key is left out of the returned
 * keys. Records are finished before the tables that point at them, because the offsets come from
 * the record sizes. The DigiFont writer also looks for outlines of smaller characters inside
 * larger ones and stores references in their place.
 */
#include "tests/converter/readers/fmtwriters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>

#include "converter/readers/bitstream.h"
#include "converter/readers/digifont.h"
#include "converter/readers/nimbusq.h"

namespace fmtwriters {

// The pointer leads into glyphs, so it holds only while that container is not changed. With
// duplicate keys the first glyph wins.
const WGlyph* WFont::Find(std::uint16_t key) const {
  for (const WGlyph& g : glyphs)
    if (g.key == key) return &g;
  return nullptr;
}

// Points stay absolute. The first point becomes the move, a control point opens a group of three,
// and another point is a line. On-curve A, controls B and C, then on-curve D give a move to A, a
// curve B C D and, if D differs from A, a line back to A.
std::vector<Segment> Segments(const WContour& c) {
  std::vector<Segment> s;
  if (c.empty()) return s;
  s.push_back({Segment::Move, {}, {}, c[0]});
  std::size_t i = 1;
  while (i < c.size()) {
    if (c[i].control) {
      // Points missing at the end of the list are taken from the start, so a contour that ends
      // with two control points curves back onto its first point and needs no closing line.
      Segment g{Segment::Curve, c[i], i + 1 < c.size() ? c[i + 1] : c[0], i + 2 < c.size() ? c[i + 2] : c[0]};
      s.push_back(g);
      i += 3;
    } else {
      s.push_back({Segment::Line, {}, {}, c[i]});
      i += 1;
    }
  }
  // Outline fonts close a contour with a line back to its start, drawn.
  if (s.back().p.x != c[0].x || s.back().p.y != c[0].y) s.push_back({Segment::Line, {}, {}, c[0]});
  return s;
}

namespace {

// ---- byte helpers ------------------------------------------------------------

struct Bytes {
  // The number writers mask off the low bits, so negative values come out in two's complement:
  // le16(-2) gives FE FF.
  std::string b;
  void u8(int v) { b += char(v & 0xFF); }
  void le16(int v) { u8(v), u8(v >> 8); }
  void le32(long v) { le16(int(v & 0xFFFF)), le16(int((v >> 16) & 0xFFFF)); }
  void be16(int v) { u8(v >> 8), u8(v); }
  void be32(long v) { be16(int((v >> 16) & 0xFFFF)), be16(int(v & 0xFFFF)); }
  // The text is cut to one byte less than the field, so at least one zero byte ends it: "Roman" in
  // a field of 5 becomes "Roma" and a zero. The field must be at least 1, or the unsigned
  // subtraction wraps.
  void text(const std::string& t, std::size_t field) {
    std::string s = t.substr(0, field - 1);
    b += s;
    b.append(field - s.size(), '\0');
  }
  std::size_t size() const { return b.size(); }
  // Overwrites bytes in place, so the buffer must already reach past them.
  void put16le(std::size_t at, int v) { b[at] = char(v & 0xFF), b[at + 1] = char((v >> 8) & 0xFF); }
  void put32le(std::size_t at, long v) {
    put16le(at, int(v & 0xFFFF)), put16le(at + 2, int((v >> 16) & 0xFFFF));
  }
};

bool FitsByte(int v) { return v >= -128 && v <= 127; }

std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}
bool IsBold(const WFont& f) {
  std::string w = Lower(f.weight);
  return w.find("bold") != std::string::npos || w.find("heavy") != std::string::npos ||
         w.find("black") != std::string::npos;
}

// ---- NimbusQ -----------------------------------------------------------------

int NimbusQNumber(std::uint16_t key) {
  // Inverts TranslateKey by trying the numbers in rising order, so the lowest one wins. 0 means
  // that the character can't be stored; a space without a number gets -1, which is not 0 and
  // therefore keeps its record.
  for (int n = 1; n < 2400; ++n)
    if (TranslateKey(n) == key) return n;
  return key == 32 ? -1 : 0;
}

}  // namespace

Written WriteNimbusQ(const WFont& f, const std::string& base) {
  Written out;
  struct Rec {
    int number;
    std::string bytes;
  };
  std::vector<Rec> recs;
  for (const WGlyph& g : f.glyphs) {
    const int number = NimbusQNumber(g.key);
    if (number == 0) continue;
    std::vector<int> w;  // the record's words
    w.push_back(g.width);
    w.insert(w.end(), {0, 0, 0, 0});
    // The two tables of three-word entries the reader passes over.
    w.push_back(1);
    // The word before each table counts its entries: 1 is followed by three words, 2 by six.
    w.insert(w.end(), {7, 7, 7});
    w.push_back(2);
    w.insert(w.end(), {8, 8, 8, 9, 9, 9});
    int points = 0;
    const int bn = g.baseKey ? NimbusQNumber(g.baseKey) : 0,
              an = g.accentKey ? NimbusQNumber(g.accentKey) : 0;
    // The reference form needs both parts to have a number and to be in the font; otherwise the
    // glyph's own contours are drawn.
    if (bn && an && f.Find(g.baseKey) && f.Find(g.accentKey)) {
      w.insert(w.end(), {NQ_ACCENTED, bn, g.dx, g.dy, an});
      points = 4;
      ++out.uses["accented"];
    } else {
      for (const WContour& c : g.contours) {
        // The current point, from which the relative commands are measured. It may start at zero
        // for each contour because the first segment is a move, written with absolute coordinates.
        int x = 0, y = 0;
        for (const Segment& s : Segments(c)) {
          const int dx = s.p.x - x, dy = s.p.y - y;
          if (s.kind == Segment::Move) {
            w.insert(w.end(), {NQ_MOVE, s.p.x, s.p.y});
            w.push_back(4);  // a command of no meaning: passed over
            ++out.uses["move"], ++out.uses["ignored"];
            points += 1;
          } else if (s.kind == Segment::Line) {
            // Picks the shortest form: one delta for an upright or level line, both deltas packed
            // in one word when they fit signed bytes, else the absolute end point. A step of (3,
            // -2) packs to 0x03FE. A line of no length counts as upright, since dx is tested
            // first.
            if (dx == 0)
              w.insert(w.end(), {NQ_VLINE, dy}), ++out.uses["vline"];
            else if (dy == 0)
              w.insert(w.end(), {NQ_HLINE, dx}), ++out.uses["hline"];
            else if (FitsByte(dx) && FitsByte(dy))
              w.insert(w.end(), {NQ_SHORTLINE, ((dx & 0xFF) << 8) | (dy & 0xFF)}), ++out.uses["shortline"];
            else
              w.insert(w.end(), {NQ_LINE, s.p.x, s.p.y}), ++out.uses["line"];
            points += 1;
          } else {
            // The deltas are chained, each point measured from the one before it. From (0,0) with
            // controls (10,0) and (20,10) and end (20,30) they are 10,0, 10,10, 0,20.
            const int d[6] = {s.c1.x - x,      s.c1.y - y,     s.c2.x - s.c1.x,
                              s.c2.y - s.c1.y, s.p.x - s.c2.x, s.p.y - s.c2.y};
            if (std::all_of(d, d + 6, FitsByte)) {
              w.push_back(NQ_SHORTCURVE);
              for (int k = 0; k < 3; ++k) w.push_back(((d[2 * k] & 0xFF) << 8) | (d[2 * k + 1] & 0xFF));
              ++out.uses["shortcurve"];
            } else {
              w.insert(w.end(), {NQ_CURVE, s.c1.x, s.c1.y, s.c2.x, s.c2.y, s.p.x, s.p.y});
              ++out.uses["curve"];
            }
            points += 3;
          }
          // Relative and absolute commands alike leave the current point at the segment's end.
          x = s.p.x, y = s.p.y;
        }
      }
    }
    w.push_back(NQ_END);
    // Tested on the finished record with its end word, at two bytes a word.
    if (points > NQ_MAX_POINTS || w.size() * 2 > std::size_t(NQ_RECORD_SIZE)) {
      out.omitted.push_back(g.name + ": " + std::to_string(points) + " points, " +
                            std::to_string(w.size() * 2) + " bytes");
      continue;
    }
    Bytes r;
    for (int v : w) r.le16(v);
    recs.push_back({number, r.b});
    out.keys.push_back(g.key);
  }
  Bytes b;
  b.le16(NQ_SIGNATURE1);
  b.le16(NQ_SIGNATURE2);
  b.text(f.notice, NQ_FONTNAME - NQ_COPYRIGHT);
  b.text(f.fullName, NQ_SHORTNAME - NQ_FONTNAME);
  b.text(f.psName, NQ_WEIGHT - NQ_SHORTNAME);
  b.text(IsBold(f) ? "bold" : Lower(f.weight), NQ_WEIGHT_SIZE);
  // Pads with zeros up to the next field. Since resize would also cut a longer buffer, the fields
  // must be written in order of their offsets.
  b.b.resize(NQ_ITALIC_ANGLE, '\0');
  std::uint64_t bits;
  // The angle is stored as its raw 8-byte floating-point pattern, low half first.
  std::memcpy(&bits, &f.italicAngle, 8);
  b.le32(long(bits & 0xFFFFFFFF));
  b.le32(long(bits >> 32));
  b.b.resize(NQ_ASCENDER, '\0');
  b.le16(f.ascender);
  b.le16(0);
  b.le16(int(recs.size()));
  for (const Rec& r : recs) b.le16(r.number);
  // Offsets count from the start of the file. The offset table itself takes 4 bytes a record, so
  // the first record begins just behind it and each later one after the sizes before it.
  long pos = long(b.size() + 4 * recs.size());
  for (const Rec& r : recs) {
    b.le32(pos);
    pos += long(r.bytes.size());
  }
  for (const Rec& r : recs) b.b += r.bytes;
  out.source = base + ".FNT";
  out.files[out.source] = b.b;
  return out;
}

// ---- Bitstream ---------------------------------------------------------------

Written WriteBitstream(const WFont& f, const std::string& base) {
  Written out;
  struct Def {
    int number;
    std::vector<int> words;
  };
  std::vector<Def> defs;
  // Accents stored as characters of their own. They have no key and are not listed in the returned
  // keys.
  std::vector<Def> hidden;
  int newKeys = 0;
  // Appends the contours with absolute coordinates times scale and adds to the point count: one
  // for a move or line, three for a curve.
  auto outlineWords = [](const std::vector<WContour>& cs, int scale, std::vector<int>& w, int* points) {
    for (const WContour& c : cs)
      for (const Segment& s : Segments(c)) {
        if (s.kind == Segment::Move)
          w.insert(w.end(), {BEZ_MOVE, s.p.x * scale, s.p.y * scale}), *points += 1;
        else if (s.kind == Segment::Line)
          w.insert(w.end(), {BEZ_LINE, s.p.x * scale, s.p.y * scale}), *points += 1;
        else
          w.insert(w.end(), {BEZ_CURVE, s.c1.x * scale, s.c1.y * scale, s.c2.x * scale, s.c2.y * scale,
                             s.p.x * scale, s.p.y * scale}),
              *points += 3;
      }
  };
  int index = 0;
  for (const WGlyph& g : f.glyphs) {
    const int number = BitstreamNumberOfKey(g.key);
    if (number == 0) continue;
    // These seven words precede the outline, so a first component command stands at w[7], where
    // the omission branch below looks for it.
    std::vector<int> w = {BEZ_WIDTH, g.width, BEZ_UNUSED, 1, 2, 3, 4};
    int points = 0;
    const WGlyph* accent = g.accentKey ? f.Find(g.accentKey) : nullptr;
    if (g.baseKey && accent && f.Find(g.baseKey) && BitstreamNumberOfKey(g.baseKey)) {
      // The base by reference; the accent a character of its own that has
      // no key: kept as it is and referred to (a new key), or stored at
      // twice its size and scaled by one half into the character.
      w.insert(w.end(), {BEZ_COMPONENT, 256, 256, 0, 0, BitstreamNumberOfKey(g.baseKey)});
      points += 2;
      // Even positions refer to the accent at full size, odd ones use the doubled copy, so both
      // forms occur; after 40 references the scaled form is used throughout. In the scale words
      // 256 means one and 128 one half.
      const bool byReference = newKeys < 40 && index % 2 == 0;
      // The number follows from the length of the hidden list, so it stays unique as long as
      // entries are added and dropped at its end.
      Def h{5000 + int(hidden.size()), {BEZ_WIDTH, accent->width}};
      int hp = 0;
      outlineWords(accent->contours, byReference ? 1 : 2, h.words, &hp);
      h.words.push_back(BEZ_END);
      w.insert(w.end(),
               {BEZ_COMPONENT, byReference ? 256 : 128, byReference ? 256 : 128, g.dx, g.dy, h.number});
      // A reference costs two points, a scaled accent its full outline. With a 12-point accent the
      // character counts 4 or 14 points, the base's two included.
      points += byReference ? 2 : hp;
      ++out.uses[byReference ? "component" : "scaled component"];
      if (byReference) ++newKeys;
      hidden.push_back(h);
    } else {
      outlineWords(g.contours, 1, w, &points);
    }
    w.push_back(index % 2 ? BEZ_END : BEZ_END2);
    ++index;
    if (points > BEZ_MAX_POINTS || w.size() * 2 > std::size_t(BEZ_WORK_SIZE)) {
      out.omitted.push_back(g.name + ": " + std::to_string(points) + " points, " +
                            std::to_string(w.size() * 2) + " bytes");
      // The accent of the dropped character is the last one added, and no stored record refers to
      // it. Removing it frees its number for the next accent.
      if (g.baseKey && accent && w.size() > 7 && w[7] == BEZ_COMPONENT) hidden.pop_back();
      continue;
    }
    defs.push_back({number, w});
    out.keys.push_back(g.key);
  }
  // Appended last, so the accents don't shift the indexes of the characters with keys.
  defs.insert(defs.end(), hidden.begin(), hidden.end());
  for (const Def& d : defs)
    for (std::size_t i = 0; i < d.words.size(); ++i) {
      // Each branch steps over the operands of its command; otherwise a coordinate that happens to
      // equal a command code would be counted. The loop's own increment steps over the code.
      const int code = d.words[i];
      if (code == BEZ_MOVE)
        ++out.uses["move"], i += 2;
      else if (code == BEZ_LINE)
        ++out.uses["line"], i += 2;
      else if (code == BEZ_CURVE)
        ++out.uses["curve"], i += 6;
      else if (code == BEZ_WIDTH)
        i += 1;
      else if (code == BEZ_UNUSED)
        ++out.uses["unused"], i += 4;
      else if (code == BEZ_COMPONENT)
        i += 5;
    }
  Bytes bez;
  bez.u8('B'), bez.u8('Z');
  bez.b.resize(280, '\0');
  bez.be16(int(defs.size()));
  bez.be16(f.em);
  bez.b.resize(BEZ_HEADER_SIZE, '\0');
  for (const Def& d : defs) bez.be16(d.number);
  // Offsets count words from the start of the outline data, not bytes: records of 10 and 25 words
  // start at 0 and 10.
  long at = 0;
  for (const Def& d : defs) {
    bez.be32(at);
    at += long(d.words.size());
  }
  for (const Def& d : defs)
    for (int v : d.words) bez.be16(v);
  // Applies to the whole file, header included, so it must come after the last value is written.
  for (char& c : bez.b) c = char(std::uint8_t(c) ^ BEZ_XOR);

  // Kern pairs by index into the .BEZ list.
  std::map<int, int> indexOfNumber;
  for (std::size_t i = 0; i < defs.size(); ++i) indexOfNumber[defs[i].number] = int(i);
  std::vector<std::array<int, 3>> pairs;
  for (const WKern& k : f.kerns) {
    // A key without a number yields 0, which no stored character has, so its pair is dropped like
    // one that names an omitted character.
    auto l = indexOfNumber.find(BitstreamNumberOfKey(k.left)),
         r = indexOfNumber.find(BitstreamNumberOfKey(k.right));
    if (l != indexOfNumber.end() && r != indexOfNumber.end()) {
      pairs.push_back({l->second, r->second, k.amount});
      out.kerns.push_back(k);
    }
  }
  Bytes bco;
  bco.b.resize(172, '\0');
  bco.text(f.notice, 250 - 172);
  bco.le16(f.em);
  bco.b.resize(272, '\0');
  // The place of the kern block in words: 147 for byte 294, to which the buffer is padded next.
  bco.le32(294 / 2);
  bco.b.resize(294, '\0');
  bco.le16(0);
  // The block's length in words, four of header and three for each pair: two pairs give 10.
  bco.le16(int(4 + 3 * pairs.size()));
  bco.le16(0);
  bco.le16(int(pairs.size()));
  for (const auto& p : pairs) bco.le16(p[0]), bco.le16(p[1]), bco.le16(p[2]);

  static const char kCodes[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  // The id as two base-36 digits: 47 gives "1B", and with the X "1BX". Ids that differ by 1296
  // share a family code. The id must not be negative, since it indexes the table.
  std::string family = {kCodes[(f.id / 36) % 36], kCodes[f.id % 36], 'X'};
  std::string tdf = "shortface=" + f.psName + "\r\nfontname=" + f.fullName + "\r\nfont=" + base +
                    ".BCO\r\nbez=" + base + ".BEZ\r\nbitsweight=" + (IsBold(f) ? "10" : "5") +
                    "\r\nitalic=" + (f.italicAngle != 0 ? "1" : "0") + "\r\nbitsfamily=" + family + "\r\n";
  out.source = base + ".TDF";
  out.files[out.source] = tdf;
  out.files[base + ".BEZ"] = bez.b;
  out.files[base + ".BCO"] = bco.b;
  return out;
}

// ---- DigiFont ----------------------------------------------------------------

void TensionControls(WPoint s, WPoint e, int t, WPoint* c1, WPoint* c2) {
  // Both controls start at the thirds of the chord and move by the same amount at right angles to
  // it, t/256 of a third of its length. From (0,0) to (300,0) with t = 64 the shift is 25, giving
  // (100,25) and (200,25). The divisions truncate, which can move a result by a unit.
  const long dX = e.x - s.x, dY = e.y - s.y;
  const long ef = (-dY * t / 3) / 256, ff = (dX * t / 3) / 256;
  *c1 = {int(s.x + dX / 3 + ef), int(s.y + dY / 3 + ff), true};
  *c2 = {int(e.x + (-dX) / 3 + ef), int(e.y + (-dY) / 3 + ff), true};
}

namespace {

// The tension that draws this curve within tol units at each control
// point, or 0 when none does.
int FitTension(WPoint s, WPoint c1, WPoint c2, WPoint e, int tol) {
  const double dX = e.x - s.x, dY = e.y - s.y, len2 = dX * dX + dY * dY;
  // Chords shorter than 3 units are refused, which also keeps the division below away from zero.
  if (len2 < 9) return 0;
  // Solves TensionControls for t: the mean shift of the two controls from the thirds is projected
  // on the chord's normal. The factor 768 is 3 times 256; a shift of 25 on a chord of 300 gives 64
  // again.
  const double ox = (c1.x - s.x - dX / 3 + c2.x - e.x + dX / 3) / 2,
               oy = (c1.y - s.y - dY / 3 + c2.y - e.y + dY / 3) / 2;
  const int guess = int(std::lround(768.0 * (ox * -dY + oy * dX) / len2));
  int best = 0, bestErr = tol + 1;
  // Rounding can make a neighbour fit better than the guess, so five values are tried with the
  // integer arithmetic of TensionControls itself. The tension must fit a signed byte, and 0 is
  // left out because it means that nothing fits.
  for (int t = guess - 2; t <= guess + 2; ++t) {
    if (t == 0 || t < -128 || t > 127) continue;
    WPoint a, b;
    TensionControls(s, e, t, &a, &b);
    int err =
        std::max({std::abs(a.x - c1.x), std::abs(a.y - c1.y), std::abs(b.x - c2.x), std::abs(b.y - c2.y)});
    if (err < bestErr) bestErr = err, best = t;
  }
  return bestErr <= tol ? best : 0;
}

struct DgiStream {
  Bytes b;
  // Small values take one byte with the top bit clear, others two bytes with it set, high part
  // first: -3 becomes 7D and 200 becomes 80 C8.
  void Number(int v) {
    if (v >= -64 && v <= 63)
      b.u8(v & 0x7F);
    else
      b.u8(0x80 | ((v >> 8) & 0x7F)), b.u8(v & 0xFF);
  }
};

// The range of the 15 bits left in the two-byte form of Number.
bool FitsNumber(int v) { return v >= -16384 && v <= 16383; }

// Keys below 128 are their own code; others are looked up among codes 161 to 193. 0 means no code,
// and such a character is not stored.
std::uint16_t DigiCode(std::uint16_t key) {
  if (key < 128) return key;
  for (unsigned c = 161; c <= 193; ++c)
    if (GetOurKey(c) == key) return std::uint16_t(c);
  return 0;
}

// One run element in DigiFont's own (y down) coordinates.
struct Element {
  // A line or tension curve has one delta pair, its end point; a plain curve has three. t counts
  // only when tension is set.
  bool curve = false, tension = false;
  std::vector<std::pair<int, int>> deltas;
  int t = 0;
};

// One character's outline record: its components (move-to at the
// offset and the code), then its own contours in runs.
struct DgiRecord {
  std::string bytes;
  // Load checked against the run limit: 1 for a move or line, 2 for a component, 3 for a curve,
  // even one stored with a tension.
  int pentets = 0;
  bool bad = false;  // a delta beyond the numbers of the stream
  std::map<std::string, int> uses;
};

DgiRecord EncodeDigiRecord(const std::vector<WComponent>& comps, const std::vector<WContour>& contours,
                           int em) {
  DgiRecord r;
  DgiStream cmd;
  int mode = 0;  // every record starts in curve mode 0
  std::map<std::string, int>& uses = r.uses;
  // Carries over from contour to contour, so a move is relative to the end of the contour before.
  int rx = 0, ry = 0;  // running point, y down
  std::vector<Element> elems;
  auto flush = [&]() {
    std::size_t i = 0;
    while (i < elems.size()) {
      const Element& first = elems[i];
      // The first element settles the number format of its run. A run in numbers also takes later
      // elements that would fit bytes, while a byte run ends at the first one that doesn't.
      const bool numbers = !std::all_of(first.deltas.begin(), first.deltas.end(),
                                        [](auto d) { return FitsByte(d.first) && FitsByte(d.second); });
      std::size_t j = i;
      auto sameKind = [&](const Element& e) {
        bool fits = std::all_of(e.deltas.begin(), e.deltas.end(),
                                [](auto d) { return FitsByte(d.first) && FitsByte(d.second); });
        return e.curve == first.curve && e.tension == first.tension && (numbers || fits);
      };
      while (j < elems.size() && j - i < 63 && sameKind(elems[j])) ++j;
      // Lines work in either mode and leave it alone. Curve runs need mode 0 with tensions and
      // mode 1 without, and the mode command is written only when the mode changes.
      const int wantMode = first.curve ? (first.tension ? 0 : 1) : mode;
      if (first.curve && wantMode != mode) {
        cmd.b.u8(DGI_MODE), cmd.b.u8(wantMode);
        mode = wantMode;
        ++uses["mode"];
      }
      // The count shares its byte with the flags, and 63 is the most that six bits hold: 130 like
      // lines become runs of 63, 63 and 4.
      cmd.b.u8((first.curve ? DGI_RUN_CURVES : 0) | (numbers ? DGI_RUN_NUMBERS : 0) | int(j - i));
      for (std::size_t k = i; k < j; ++k) {
        for (auto d : elems[k].deltas) {
          if (numbers)
            cmd.Number(d.first), cmd.Number(d.second);
          else
            cmd.b.u8(d.first), cmd.b.u8(d.second);
        }
        if (elems[k].tension) cmd.b.u8(elems[k].t);
        ++uses[!elems[k].curve     ? "line"
               : !elems[k].tension ? "curve"
               : elems[k].t        ? "tension curve"
                                   : "tension line"];
      }
      ++uses[numbers ? "number run" : "byte run"];
      i = j;
    }
    elems.clear();
  };
  // A component is placed at its offset itself, y down; the running point
  // stays where it was.
  for (const WComponent& c : comps) {
    cmd.b.u8(DGI_COMPONENT);
    cmd.Number(c.dx), cmd.Number(-c.dy), cmd.Number(DigiCode(c.key) ? DigiCode(c.key) : c.key);
    if (!FitsNumber(c.dx) || !FitsNumber(-c.dy)) r.bad = true;
    ++uses["component"];
    r.pentets += 2;
  }
  for (const WContour& c : contours) {
    std::vector<Segment> segs = Segments(c);
    for (std::size_t si = 0; si < segs.size(); ++si) {
      const Segment& s = segs[si];
      const int px = s.p.x, py = -s.p.y;
      if (s.kind == Segment::Move) {
        // Pending elements start from the point that the move is about to leave, so they must be
        // written first.
        flush();
        cmd.b.u8(DGI_MOVE);
        cmd.Number(px - rx), cmd.Number(py - ry);
        if (!FitsNumber(px - rx) || !FitsNumber(py - ry)) r.bad = true;
        ++uses["move"];
        r.pentets += 1;
      } else if (s.kind == Segment::Line) {
        Element e;
        // A line between tension curves goes into their run with tension 0.
        const bool inTension = !elems.empty() && elems.back().tension;
        e.curve = inTension, e.tension = inTension, e.t = 0;
        e.deltas = {{px - rx, py - ry}};
        elems.push_back(e);
        r.pentets += 1;
      } else {
        // Segments puts a move first, so a curve has a segment before it. The fit uses the
        // unflipped points, as TensionControls does; y is negated only in the deltas.
        WPoint start = si > 0 ? segs[si - 1].p : s.p;
        Element e;
        e.curve = true;
        const int t = FitTension(start, s.c1, s.c2, s.p, 2);
        if (t) {
          e.tension = true, e.t = t;
          e.deltas = {{px - rx, py - ry}};
        } else {
          e.deltas = {{s.c1.x - rx, -s.c1.y - ry},
                      {s.c2.x - s.c1.x, -s.c2.y + s.c1.y},
                      {s.p.x - s.c2.x, -s.p.y + s.c2.y}};
        }
        for (auto d : e.deltas)
          if (!FitsNumber(d.first) || !FitsNumber(d.second)) r.bad = true;
        elems.push_back(e);
        r.pentets += 3;
      }
      rx = px, ry = py;
    }
  }
  // No move follows the last contour to write out its elements.
  flush();
  cmd.b.u8(DGI_END);
  Bytes rec;
  // The length leaves out the end byte: 20 bytes of commands with it are stored as 19.
  rec.le16(int(cmd.b.size()) - 1);
  rec.b.append(6, '\x55');
  rec.le16(em);
  rec.b += cmd.b.b;
  r.bytes = rec.b;
  return r;
}

// The points must agree in order too, so the same shape begun at another point is no match.
bool SameMoved(const WContour& a, const WContour& b, int dx, int dy) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].x != b[i].x + dx || a[i].y != b[i].y + dy || a[i].control != b[i].control) return false;
  return true;
}

// Takes the contours of part moved by (dx, dy) out of rest when all are
// there.
void TakeCopy(const WGlyph& part, int dx, int dy, std::vector<WContour>* rest) {
  // Works on a copy, so that rest stays untouched when one contour of the part is missing.
  std::vector<WContour> left = *rest;
  for (const WContour& p : part.contours) {
    auto it =
        std::find_if(left.begin(), left.end(), [&](const WContour& c) { return SameMoved(c, p, dx, dy); });
    if (it == left.end()) return;
    left.erase(it);
  }
  *rest = std::move(left);
}

// Every place where all contours of part lie among rest, moved alike: the
// offsets, the contours found taken out of rest.
std::vector<WComponent> TakeCopies(const WGlyph& part, std::vector<WContour>* rest) {
  std::vector<WComponent> found;
  if (part.contours.empty()) return found;
  const WContour& first = part.contours[0];
  for (std::size_t i = 0; i < rest->size();) {
    const WContour& c = (*rest)[i];
    if (c.size() != first.size()) {
      ++i;
      continue;
    }
    // The first contour of the part proposes the offset; the other contours must then be found at
    // the same one.
    const int dx = c[0].x - first[0].x, dy = c[0].y - first[0].y;
    std::vector<std::size_t> at;
    for (const WContour& p : part.contours) {
      // Contours already matched are passed over, so a part with two equal contours needs two of
      // them in rest.
      std::size_t k = 0;
      while (k < rest->size() &&
             (std::find(at.begin(), at.end(), k) != at.end() || !SameMoved((*rest)[k], p, dx, dy)))
        ++k;
      if (k == rest->size()) break;
      at.push_back(k);
    }
    if (at.size() != part.contours.size()) {
      ++i;
      continue;
    }
    // Erasing from the highest index down keeps the remaining indexes valid.
    std::sort(at.rbegin(), at.rend());
    for (std::size_t k : at) rest->erase(rest->begin() + long(k));
    found.push_back({part.key, dx, dy});
    // The erased contours have shifted the list, so the scan starts again. It ends because each
    // find takes away at least one contour.
    i = 0;
  }
  return found;
}

// Characters a component may name: those whose DigiFont code is their key.
bool CodeIsKey(std::uint16_t key) { return key && DigiCode(key) == key; }

// Components come from characters that are smaller (fewer contours, or as
// many and a lower key), so that no character contains itself.
bool Smaller(const WGlyph& a, const WGlyph& b) {
  return a.contours.size() != b.contours.size() ? a.contours.size() < b.contours.size() : a.key < b.key;
}

}  // namespace

Written WriteDigiFont(const WFont& f, const std::string& base) {
  Written out;
  struct Char {
    std::uint16_t code;
    int width;
    std::string record;
    std::vector<std::pair<std::uint16_t, int>> kerns;
  };
  // Smaller characters first: a composite character takes its components
  // only from characters already stored.
  std::vector<const WGlyph*> order;
  for (const WGlyph& g : f.glyphs)
    if (DigiCode(g.key)) order.push_back(&g);
  std::stable_sort(order.begin(), order.end(),
                   [](const WGlyph* a, const WGlyph* b) { return Smaller(*a, *b); });
  std::map<std::uint16_t, DgiRecord> records;
  std::map<std::uint16_t, std::vector<std::uint16_t>> comps;
  for (const WGlyph* gp : order) {
    const WGlyph& g = *gp;
    std::vector<WContour> own = g.contours;
    std::vector<WComponent> parts = g.components;
    if (!parts.empty()) {
      // The contours that a named component draws are taken out of the glyph's own, so they aren't
      // stored twice.
      for (const WComponent& c : parts)
        if (const WGlyph* p = f.Find(c.key)) TakeCopy(*p, c.dx, c.dy, &own);
    } else {
      // The largest candidates first: a copy of a two-contour character
      // before two copies of a one-contour one.
      std::vector<const WGlyph*> cands;
      // Asking for an existing record keeps omitted characters from being used as components here.
      // Characters without contours have nothing to match.
      for (const WGlyph* p : order)
        if (p != gp && Smaller(*p, g) && CodeIsKey(p->key) && records.count(p->key) && !p->contours.empty())
          cands.push_back(p);
      auto points = [](const WGlyph* p) {
        std::size_t n = 0;
        for (const WContour& c : p->contours) n += c.size();
        return n;
      };
      std::stable_sort(cands.begin(), cands.end(),
                       [&](const WGlyph* a, const WGlyph* b) { return points(a) > points(b); });
      for (const WGlyph* p : cands) {
        // Found contours leave own, so later candidates see only what remains.
        std::vector<WComponent> found = TakeCopies(*p, &own);
        parts.insert(parts.end(), found.begin(), found.end());
      }
    }
    DgiRecord rec = EncodeDigiRecord(parts, own, f.em);
    if (rec.bad || rec.pentets > DGI_RUN_LIMIT) {
      out.omitted.push_back(g.name + ": " + std::to_string(rec.pentets) + " points");
      continue;
    }
    for (const WComponent& c : parts) comps[g.key].push_back(c.key);
    records[g.key] = std::move(rec);
  }
  std::vector<Char> chars;
  // Back to the font's order, since the sort served only the search for components.
  for (const WGlyph& g : f.glyphs) {
    auto it = records.find(g.key);
    if (it == records.end()) continue;
    for (auto& [k, v] : it->second.uses) out.uses[k] += v;
    chars.push_back({DigiCode(g.key), g.width, it->second.bytes, {}});
    out.keys.push_back(g.key);
    if (comps.count(g.key)) out.components[g.key] = comps[g.key];
  }
  for (const WKern& k : f.kerns)
    for (Char& c : chars)
      if (c.code == DigiCode(k.left) && DigiCode(k.right)) c.kerns.push_back({DigiCode(k.right), k.amount});

  // Character data (a record for each character with kerns) and kern data.
  Bytes charData, kernData;
  // The leading zeros keep offset 0 free: characters without kerns hold 0 as their record offset,
  // and no real record starts there.
  charData.b.append(12, '\0');
  kernData.b.append(4, '\0');
  std::vector<long> charRec(chars.size(), 0);
  for (const Char& c : chars)
    for (auto [code, amount] : c.kerns) out.kerns.push_back({GetOurKey(c.code), GetOurKey(code), amount});
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].kerns.empty()) continue;
    charRec[i] = long(charData.size());
    charData.b.append(8, '\0');
    // Taken before the pairs are added, so it points at the first of this character's pairs; a
    // zero 32-bit value ends them.
    charData.le32(long(kernData.size()));
    for (auto [code, amount] : chars[i].kerns) kernData.le16(code), kernData.le16(amount);
    kernData.le32(0);
  }
  Bytes b;
  b.le16(DGI_MARK);
  b.le16(int(chars.size()));
  b.le16(0x1a00 + f.id);
  b.text(f.fullName, DGI_BLANK - DGI_FACENAME);
  b.u8(0x20);
  b.b.resize(DGI_HEADER_SIZE, '\0');
  long at = DGI_HEADER_SIZE + long(chars.size()) * DGI_ENTRY_SIZE;
  const long charAt = at, kernAt = charAt + long(charData.size()),
             outlineBase = kernAt + long(kernData.size());
  // These patch the zeros of the padded header, so they must follow the resize. The positions are
  // absolute and assume the order in which the blocks are appended below: entries, character data,
  // kern data, outlines.
  b.put32le(DGI_CHARDATA, charAt);
  b.put32le(DGI_CHARDATA_SIZE, long(charData.size()));
  b.put32le(DGI_OUTLINE_BASE, outlineBase);
  b.put32le(DGI_KERNDATA, kernAt);
  b.put32le(DGI_KERNDATA_SIZE, long(kernData.size()));
  // Outline offsets count from the outline base, not from the start of the file.
  long rel = 0;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    b.le16(chars[i].code);
    b.le16(chars[i].width);
    b.le32(charRec[i]);
    b.le32(rel);
    rel += long(chars[i].record.size());
  }
  b.b += charData.b;
  b.b += kernData.b;
  for (const Char& c : chars) b.b += c.record;
  out.source = base + ".DFI";
  out.files[out.source] = b.b;
  return out;
}

}  // namespace fmtwriters
