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
  double alpha = 1;   // stop-opacity
};
enum class Spread { Pad, Reflect, Repeat };

// A gradient element and what it inherits through href, in its own units.
struct GradientDef {
  bool radial = false;
  bool userSpace = false;  // gradientUnits="userSpaceOnUse"
  Affine transform;        // gradientTransform
  Spread spread = Spread::Pad;
  double x1 = 0, y1 = 0, x2 = 1, y2 = 0;                  // linear
  double cx = 0.5, cy = 0.5, r = 0.5, fx = 0.5, fy = 0.5;  // radial
  std::vector<GradientStop> stops;
};

// Reads the gradient `node`; vpW and vpH are what percentages of user space
// lengths refer to. A chain of hrefs is followed for at most 32 steps (a
// loop ends there too).
bool ReadGradient(const pugi::xml_node& node, const std::map<std::string, pugi::xml_node>& ids,
                  double vpW, double vpH, GradientDef* out, Warnings& warn);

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
std::shared_ptr<GradientPaint> PlaceGradient(const GradientDef& def, const Path& userPath,
                                             const Affine& ctm, double opacity);

// The colour of the gradient at parameter t, spread applied, blended with
// the page by its opacity.
Rgb GradientColour(const GradientPaint& g, double t);

// A pattern as it fills one shape: its first tile on the page, and the
// pattern's shapes as they lie in that tile (page coordinates). The filter
// lays the tiles out and the host replays the shapes into each.
struct PatternPaint {
  double x = 0, y = 0, w = 0, h = 0;
  std::vector<Shape> shapes;
};

// The pieces of `area` (world units) painted with the gradient.
std::vector<ObjSpec> GradientObjects(const Area& area, const GradientPaint& g, const PageMap& map,
                                     Warnings& warn);

}  // namespace host
