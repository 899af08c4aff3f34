#pragma once
// Paint servers: linearGradient and radialGradient read with what they
// inherit through href, placed on a shape, and the shape cut into pieces the
// filter can draw: each piece a two-colour linear fountain or a plain fill,
// so that bands of the filter's own fountains follow the SVG gradient.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "host/export.h"
#include "host/geometry.h"
#include "host/svg.h"

namespace host {

struct GradientStop {
  double offset = 0;  // 0..1, never below the one before
  Rgb rgb;
  double alpha = 1;  // stop-opacity
};
enum class Spread { Pad, Reflect, Repeat };

// A gradient element and what it inherits through href, in its own units.
struct GradientDef {
  bool radial = false;
  bool userSpace = false;  // gradientUnits="userSpaceOnUse"
  Affine transform;        // gradientTransform
  Spread spread = Spread::Pad;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;                   // linear
  double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;  // radial
  std::vector<GradientStop> stops;
};

// Reads the gradient `node`; vpW and vpH are what percentages of user space
// lengths refer to. A chain of hrefs is followed for at most 32 steps (a
// loop ends there too).
bool ReadGradient(const pugi::xml_node& node, const std::map<std::string, pugi::xml_node>& ids, double vpW,
                  double vpH, GradientDef* out, Warnings& warn);

// A gradient as it paints one shape.
struct GradientPaint {
  GradientDef def;
  Affine toPage;       // gradient space to page
  double opacity = 1;  // the paint's opacity beyond its stops'
  Rgb page{0, 0, 0};   // the page's colour, which the recorder's opaque colours blend with
};

// Places a gradient on a shape given in its own user space (`userPath`)
// under `ctm`. Null when the gradient paints nothing (a zero-size bounding
// box with bounding-box units, a singular gradientTransform).
std::shared_ptr<GradientPaint> PlaceGradient(const GradientDef& def, const Path& userPath, const Affine& ctm,
                                             double opacity);

// The colour of the gradient at parameter t, spread applied, blended with
// the page by its opacity.
Rgb GradientColour(const GradientPaint& g, double t);

// A pattern as it fills one shape: its first tile on the page, and the
// pattern's shapes as they lie in that tile (page coordinates). Where the
// tiles stand upright on the page the filter lays them out and the host
// replays the shapes into each; a pattern the map turns, skews or mirrors is
// laid out by the host itself (PatternTiles).
struct PatternPaint {
  double x = 0, y = 0, w = 0, h = 0;  // the first tile, when upright
  // The tile lattice on the page: tile (i, j) has its corner at
  // origin + i u + j v and its edges along u and v.
  Pt origin, u, v;
  bool upright = true;
  std::vector<Shape> shapes;
};

// The pattern laid out over `area` (world units) by the host: for every tile
// that meets the area, the pattern's shapes moved onto it, each clipped to
// the part of the area inside that tile. At most 4096 tiles (a warning says
// when more are left out).
std::vector<Shape> PatternTiles(const Area& area, const PatternPaint& p, const PageMap& map, Warnings& warn);

// The inside of closed polylines (world units) for a gradient-painted
// shape: a single convex polygon within the limit is taken as it is (its
// points rounded, repeats and points on a line dropped, counter-clockwise),
// anything else as FillArea resolves it.
Area GradientFillArea(const std::vector<Polyline>& polys, FillRule rule, double limit, bool* ok);
// True when every point of the area lies in the box (top the larger y).
bool WithinBox(const Area& area, const RECT& box);

// The pieces of `area` (world units) painted with the gradient.
std::vector<ObjSpec> GradientObjects(const Area& area, const GradientPaint& g, const PageMap& map,
                                     Warnings& warn);

}  // namespace host
