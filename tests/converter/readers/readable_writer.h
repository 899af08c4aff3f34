#pragma once
// A test-only writer of readable PostScript .PFA files in the four flavours
// the converter reads, written from their byte codes: flavour 0
// (Fontographer) and 3 (Fog NQ, coordinates through tables) with the byte
// code of numbers and operators, flavours 1 (Bitstream) and 2 (IKARUS) with
// the URW command code. No public files of these kinds exist; these carry
// the outlines of real fonts (read through FreeType) so that what the
// converter makes of them can be held against the originals.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>
#include <string>
#include <vector>

namespace readable {

struct Pt {
  int x = 0, y = 0;
  bool control = false;  // off-curve point of a cubic segment
};
// A closed contour as FreeType gives it: it starts on the curve, and the
// segment from its last point back to its first is implied.
using Contour = std::vector<Pt>;

// Another glyph drawn as part of this one. Unscaled (both scales 1) it is
// a reference the converter stores as an include; scaled, its points are
// copied. code: for flavours 0 and 3 the AFM code of the referenced glyph
// when unscaled, its Macintosh code when scaled; the URW flavours name it.
struct Part {
  std::string name;
  int code = 0;
  int sx = 1, sy = 1;  // whole scales only: they keep the copy exact
  int dx = 0, dy = 0;
};

struct Glyph {
  std::string name;
  int code = 0;  // the line's code in the URW flavours
  int width = 0;
  std::vector<Part> parts;
  std::vector<Contour> contours;
};

struct Font {
  std::string fontName, familyName;
  int flavour = 0;
  bool fontMatrix = true;  // write /FontMatrix [0.001 0 0 0.001 0 0]
  std::vector<Glyph> glyphs;
  // The glyph without a standard name that a reference gives the first
  // extra key (256), "" for none.
  std::string extraGlyph;
};

// The .PFA text.
std::string WritePfa(const Font& font);

// ---- byte codes, exposed for tests ------------------------------------------
// The bytes that push the whole number n in flavours 0 and 3.
std::vector<int> NumberBytes(int n);

// ---- real fonts --------------------------------------------------------------

// What the converter must make of a glyph: its outline in font units, as
// drawn by all its parts.
using Expected = std::map<std::string, std::vector<Contour>>;

struct AfmGlyph {
  int code = -1;
  double width = 0;
};
// C, WX and N of every metrics line of an AFM file, by name.
std::map<std::string, AfmGlyph> ReadAfmGlyphs(const std::string& afmPath);
// The glyph's outline through FreeType (font units, hinting off).
std::vector<Contour> GlyphContours(FT_Face face, const std::string& name);

// Options for turning a real font into a readable one.
struct Options {
  int flavour = 0;
  bool references = true;  // accented glyphs as their base glyph plus the rest
  bool scaled = true;      // a few glyphs as scaled copies of others
  bool extraKey = true;    // a glyph without a standard name reached by a reference
};

// The font's glyphs (every AFM glyph with an outline or a width), with
// references where the outlines allow them; *expected gets what each glyph
// of the result must look like, by name.
Font FontFromType1(FT_Face face, const std::string& afmPath, const Options& o, Expected* expected);

}  // namespace readable
