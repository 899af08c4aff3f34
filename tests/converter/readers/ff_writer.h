#pragma once
// A writer of TypeDirector .FF pairs for the tests, from the layouts of the
// FAIS tag directory, the font's tags and the HiQ outline data. No public
// .FF files exist; these are built from outlines given as lines and
// circular arcs (start, end and a point on the arc), in either contour
// encoding.
#include <cstdint>
#include <string>
#include <vector>

namespace fftest {

// A point of a contour: the segment that ends here (at point 0: the closing
// segment) is straight, or an arc through (mx, my).
struct ArcPoint {
  int x, y;
  bool arc = false;
  int mx = 0, my = 0;
  int type2 = -1;  // kind-2 type byte to store instead of the one the segment gives (-1: none)
};
using ArcContour = std::vector<ArcPoint>;

struct FFChar {
  std::uint16_t code = 0;
  std::uint16_t id = 0;  // 0: a record without outline ID
  std::string name;
  std::int16_t width = 0;
  std::int16_t sectors[8] = {};
  std::vector<ArcContour> contours;
  std::string rawData;  // used instead of encoding the contours when not empty
};

struct FFPart {
  std::uint16_t code;
  std::int16_t dx, dy;
};
struct FFComposite {
  std::uint16_t code = 0;
  std::string name;
  std::int16_t width = 0;
  std::vector<FFPart> parts;
};

struct FFKernPair {
  std::int16_t left, right, amount;
};

inline void P16(std::string& s, int v) {
  s += char(v & 0xFF);
  s += char((v >> 8) & 0xFF);
}
inline void P32(std::string& s, std::int64_t v) {
  P16(s, int(v & 0xFFFF));
  P16(s, int((v >> 16) & 0xFFFF));
}
inline void Set16(std::string& s, std::size_t at, int v) {
  s[at] = char(v & 0xFF);
  s[at + 1] = char((v >> 8) & 0xFF);
}
inline void Set32(std::string& s, std::size_t at, std::int64_t v) {
  Set16(s, at, int(v & 0xFFFF));
  Set16(s, at + 2, int((v >> 16) & 0xFFFF));
}
inline std::string Name20(const std::string& n) {
  std::string r = n.substr(0, 20);
  r.resize(20, ' ');  // names are stored blank-padded
  return r;
}

// A .FF file: a directory of tags, each a block of bytes, in order.
inline std::string FaisFile(const std::vector<std::pair<int, std::string>>& tags) {
  std::string f(6, '\0');
  P16(f, int(tags.size()) + 1);
  std::size_t at = 8 + 6 * (tags.size() + 1);
  for (const auto& [tag, data] : tags) {
    P16(f, tag);
    P32(f, std::int64_t(at));
    at += data.size();
  }
  P16(f, 0);
  P32(f, std::int64_t(at));
  for (const auto& t : tags) f += t.second;
  return f;
}

struct FFFont {
  std::string identity = "TEST PAIR IDENTITY 0001";
  std::string typefaceId = "012345";
  std::string faceName = "Test Face Roman";
  std::string weightWords = "Medium";
  std::uint8_t positional = 0;
  std::uint8_t widthUnitKind = 0;
  std::uint16_t em = 1000;
  std::int16_t originX = 0, originY = 0;
  int contourKind = 4;
  std::vector<FFChar> chars;
  std::vector<FFComposite> composites;
  bool sectorKern = false;
  std::int16_t kernSign = 1, kernUnit = 0, kernSectors = 4;
  std::vector<FFKernPair> pairs;
  bool havePairs = false;
  std::int16_t charCount = -1;  // font header 0xEE; -1: the number of chars

  std::string FontHeader() const {
    std::string h(240, '\0');
    for (std::size_t i = 0; i < typefaceId.size() && i < 6; ++i) h[0x40 + i] = typefaceId[i];
    for (std::size_t i = 0; i < identity.size() && i < 100; ++i) h[0x7A + i] = identity[i];
    Set16(h, 0xEE, charCount >= 0 ? charCount : int(chars.size()));
    return h;
  }
  std::string AttribHeader() const {
    std::string h(60, '\0');
    h[1] = char(positional);
    h[3] = char(widthUnitKind);
    Set16(h, 4, em);
    Set16(h, 0x0C, originX);
    Set16(h, 0x0E, originY);
    return h;
  }
  std::string TypefaceHeader() const {
    std::string h(96, '\0');
    for (std::size_t i = 0; i < faceName.size() && i + 2 < 0x48; ++i) h[2 + i] = faceName[i];
    for (std::size_t i = 0; i < weightWords.size() && 0x48 + i < 95; ++i) h[0x48 + i] = weightWords[i];
    return h;
  }

  // The contour data of one character in the chosen encoding.
  std::string Contours(const FFChar& c) const {
    std::string d;
    for (const ArcContour& k : c.contours) {
      const int n = int(k.size());
      if (contourKind == 4) {
        std::string xs, ys, ex, ey;
        int arcs = 0;
        for (int i = 0; i < n; ++i) {
          const ArcPoint& p = k[i];
          P16(xs, ((p.x + originX) & 0x3FFF) | (p.arc ? 0 : 0x8000));
          P16(ys, (p.y + originY) & 0x3FFF);
        }
        // Deviation bytes in the order the reader meets the arcs: points 1 ..
        // n - 1, then the closing segment (point 0).
        for (int i = 1; i <= n; ++i) {
          const ArcPoint& p = k[i % n];
          const ArcPoint& a = k[i - 1];
          if (!p.arc) continue;
          ++arcs;
          ex += char(p.mx - (a.x + (p.x - a.x) / 2));
          ey += char(p.my - (a.y + (p.y - a.y) / 2));
        }
        P16(d, n);
        P16(d, arcs);
        d += xs + ys + ex + ey;
      } else {
        std::string xs, ys, ts, mids, midy;
        std::vector<std::pair<int, int>> m;
        for (int i = 1; i <= n; ++i)
          if (k[i % n].arc) m.push_back({k[i % n].mx, k[i % n].my});
        const int entries = n + 1 + int(m.size());
        for (int i = 0; i < n; ++i) {
          P16(xs, k[i].x + originX);
          P16(ys, k[i].y + originY);
          ts += char(k[i].type2 >= 0 ? k[i].type2 : k[i].arc ? 5 : 1);
        }
        P16(xs, 0), P16(ys, 0), ts += char(0xFF);  // the marker
        for (auto [x, y] : m) {
          P16(xs, 2 * (x + originX));
          P16(ys, 2 * (y + originY));
          ts += char(0);
        }
        if (entries % 2) ts += char(0);
        P16(d, entries);
        d += std::string(4, '\0') + xs + ys + ts;
      }
    }
    return d;
  }

  std::string CharData(const FFChar& c) const {
    if (!c.rawData.empty()) return c.rawData;
    std::string d(10, '\0');
    Set16(d, 6, 10);  // the outline descriptor
    Set16(d, 8, 14);  // the contours
    d += std::string(2, '\0');
    P16(d, contourKind);
    return d + Contours(c);
  }

  std::string HiQ() const {
    // Blocks: 5001 offsets, 5002 IDs, the format block, then the data.
    std::vector<std::string> data;
    for (const FFChar& c : chars) data.push_back(c.id ? CharData(c) : std::string());
    const std::size_t dirSize = 8 + 6 * 4;
    std::string ids;
    for (const FFChar& c : chars) P16(ids, c.id);
    const std::size_t offsetsSize = 4 * (chars.size() + 2);
    const std::string format = "HIQ OUTLINE FORMAT";
    std::size_t at = dirSize + offsetsSize + ids.size() + format.size();
    std::string offsets;
    P32(offsets, 0);
    for (const std::string& d : data) {
      P32(offsets, std::int64_t(at));
      at += d.size();
    }
    P32(offsets, std::int64_t(at));
    std::string h(6, '\0');
    P16(h, 3);
    P16(h, 5001), P32(h, std::int64_t(dirSize));
    P16(h, 5002), P32(h, std::int64_t(dirSize + offsetsSize));
    P16(h, 5200), P32(h, std::int64_t(dirSize + offsetsSize + ids.size()));
    P16(h, 0), P32(h, std::int64_t(dirSize + offsetsSize + ids.size() + format.size()));
    h += offsets + ids + format;
    for (const std::string& d : data) h += d;
    return h;
  }

  // The selected file; with the HiQ data when hiq is set (a font that is
  // its own complement).
  std::string Selected(bool hiq = false) const {
    std::string compl104(64, '\0');
    std::string names, widths, kern;
    for (const FFChar& c : chars) {
      P16(compl104, c.code);
      compl104 += std::string(4, '\0');
      P16(compl104, c.id);
      names += Name20(c.name);
      P16(widths, c.width);
      P16(widths, 0);
    }
    std::vector<std::pair<int, std::string>> tags = {
        {101, FontHeader()}, {102, AttribHeader()}, {103, TypefaceHeader()},
        {104, compl104},     {105, names},          {201, widths}};
    if (sectorKern) {
      P16(kern, kernSign), P16(kern, kernUnit), P16(kern, kernSectors);
      for (const FFChar& c : chars)
        for (int w = 0; w < 8; ++w) P16(kern, c.sectors[w]);
      tags.push_back({212, kern});
    }
    if (havePairs) {
      std::string p;
      P16(p, int(pairs.size()));
      for (const FFKernPair& k : pairs) P16(p, k.left), P16(p, k.right), P16(p, k.amount);
      tags.push_back({214, p});
    }
    if (!composites.empty()) {
      std::string c, cn, cm;
      P16(c, int(composites.size()));
      for (const FFComposite& x : composites) {
        P16(c, x.code);
        P16(c, int(x.parts.size()));
        for (const FFPart& p : x.parts) P16(c, p.code), P16(c, p.dx), P16(c, p.dy);
        cn += Name20(x.name);
        P16(cm, x.width);
        cm += std::string(12, '\0');
      }
      tags.push_back({231, c});
      tags.push_back({232, cn});
      tags.push_back({233, cm});
    }
    if (hiq) tags.push_back({502, HiQ()});
    return FaisFile(tags);
  }

  // The complement: the same identity, and the HiQ data.
  std::string Complement() const { return FaisFile({{101, FontHeader()}, {502, HiQ()}}); }
};

}  // namespace fftest
