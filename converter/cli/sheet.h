#pragma once
// The drawing side of `kernola preview`: outlines in font units (y up) set
// on a PNG page with cairo. It knows nothing of QGL files.
#include <string>
#include <vector>

namespace sheet {

struct Pt {
  double x = 0, y = 0;
};
struct Seg {
  enum Kind { kMove, kLine, kCurve } kind = kMove;
  Pt c1, c2, p;  // c1 and c2 only for curves
};
using Path = std::vector<Seg>;

struct Glyph {
  int key = 0;
  double width = 0;  // advance, font units
  Path path;
};

// Text set at this many pixels per em.
constexpr double kTextPixelsPerEm = 96;
// Margin around what a sheet shows, in pixels.
constexpr int kMargin = 16;

// A glyph placed on a line of text: its pen position in font units.
struct Placed {
  double x = 0;
  const Path* path = nullptr;
};
struct TextLine {
  std::vector<Placed> glyphs;
  double advance = 0;  // where the pen ends, font units
};

// Every glyph in a grid, its key beneath it, the title above. "" or why
// the PNG could not be written.
std::string DrawGrid(const std::string& title, double em, const std::vector<Glyph>& glyphs,
                     const std::string& png);

// Lines of text on white, black, at kTextPixelsPerEm, kMargin around the
// ink's extent; nothing else on the page, so that it can be measured.
std::string DrawText(double em, const std::vector<TextLine>& lines, const std::string& png);

}  // namespace sheet
