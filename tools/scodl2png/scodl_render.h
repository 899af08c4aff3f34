#pragma once
// Drawing SCODL records with cairo, the way a film recorder exposes them.
//
// Geometry: the picture shows the SCODL rectangle [xmin, xmax] x [ymin, ymax].
// One SCODL unit is `scale` pixels on both axes, where scale = width / (xmax -
// xmin). A point (X, Y) lands at the continuous pixel position
//     px = (X - xmin) * scale,   py = (ymax - Y) * scale,
// pixel (i, j) covering [i, i+1) x [j, j+1): SCODL y grows upwards, pixel rows
// downwards. The default rectangle is the whole 16-bit plane, -32768 to 32768
// on both axes, so at the default width of 1024 one pixel is 64 units and
// (0, 0) is the corner shared by pixels (511, 511) and (512, 512).
#include <cairo.h>

#include "tools/scodl2png/scodl_reader.h"

namespace scodl {

struct View {
  double xmin = -32768, ymin = -32768, xmax = 32768, ymax = 32768;
  int width = 1024;

  double Scale() const { return width / (xmax - xmin); }
  // Height in pixels for the rectangle's aspect, at least 1.
  int Height() const;
};

// The view of the drawing a document holds: the writer puts the page's
// centre at (0, 0) and its longer side across the whole plane, so the
// picture spans the plane along the drawing's longer extent and, as the
// file does not say where the page's shorter side ends, the drawing's own
// extent about the centre along the other. A document without points shows
// the whole plane.
View DrawingView(const Document& doc, int width);

// Paints the background (entry 0 of the first colour table, white when the
// file has none) and then every record of the document onto `cr`, whose
// target is View::width by View::Height() pixels with the identity matrix.
void Render(const Document& doc, const View& view, cairo_t* cr);

}  // namespace scodl
