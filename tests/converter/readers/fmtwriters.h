#pragma once
// Test-only writers of the three foreign outline formats that have no
// public files: DigiFont (.DFI), Bitstream (.TDF, .BEZ, .BCO) and NimbusQ
// (.FNT), written from the layouts the readers read. They store a font of
// cubic outlines (a Latin Modern font through FreeType, or a few hand-made
// glyphs) with every outline command the format has, its kerning and its
// names, and say which keys they stored.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fmtwriters {

struct WPoint {
  int x = 0, y = 0;
  bool control = false;
};
// A closed contour: its first point is on the outline; curves are two
// control points and an end point. The closing segment back to the first
// point is a line, or a curve when the contour ends with two control points.
using WContour = std::vector<WPoint>;

// A character drawn inside another one, moved by (dx, dy).
struct WComponent {
  std::uint16_t key = 0;
  int dx = 0, dy = 0;
};

struct WGlyph {
  std::uint16_t key = 0;
  std::string name;
  int width = 0;  // in the font's units
  std::vector<WContour> contours;
  // An accented character: base and accent are other glyphs of the font,
  // the accent moved by (dx, dy). contours then holds the whole drawing.
  std::uint16_t baseKey = 0, accentKey = 0;
  int dx = 0, dy = 0;
  // For the DigiFont writer, components given by hand (they need not be
  // the font's glyphs, nor drawable); without them the writer finds the
  // glyph's own components itself. The contours a component's glyph covers
  // are not written again.
  std::vector<WComponent> components;
};

struct WKern {
  std::uint16_t left = 0, right = 0;
  int amount = 0;
};

struct WFont {
  std::string psName, fullName, weight, notice;
  double italicAngle = 0;
  int ascender = 0;
  int em = 1000;
  int id = 0;  // tells fonts of one set apart (typeface number, family code)
  std::vector<WGlyph> glyphs;
  std::vector<WKern> kerns;
  const WGlyph* Find(std::uint16_t key) const;
};

struct Written {
  std::map<std::string, std::string> files;  // file name -> bytes
  std::string source;                        // the file a conversion is started from
  std::vector<std::uint16_t> keys;           // keys stored with their outlines
  std::vector<WKern> kerns;                  // kern pairs stored, in the order stored
  std::vector<std::string> omitted;          // glyphs the format cannot hold, and why
  std::map<std::string, int> uses;           // how often each outline command was written
  // The keys each composite character includes, in the order stored.
  std::map<std::uint16_t, std::vector<std::uint16_t>> components;
};

// The outline segments of a contour, the closing one drawn.
struct Segment {
  enum Kind { Move, Line, Curve } kind = Move;
  WPoint c1, c2, p;
};
std::vector<Segment> Segments(const WContour& c);

// The files of one font; base is the file name without extension (at most
// 8 characters). The DigiFont writer stores a character whose outline
// holds exact copies of other characters (a colon of two periods, an i of
// a period and its stem) with one component command for each copy; a
// component names its character by the DigiFont code, which the reader
// takes as the key, so only characters whose code is their key serve.
Written WriteDigiFont(const WFont& f, const std::string& base);
Written WriteBitstream(const WFont& f, const std::string& base);
Written WriteNimbusQ(const WFont& f, const std::string& base);

// The tension curve of DigiFont from start s to end e with tension t, in
// y-up coordinates: its two control points, as the reader computes them.
void TensionControls(WPoint s, WPoint e, int t, WPoint* c1, WPoint* c2);

}  // namespace fmtwriters
