#pragma once
// Geometry the host does itself: flattening curves, dashing, the area of a
// stroke, resolving a fill rule into plain even-odd rings, cutting paths to
// the 16-bit plane, and joining holes to their outer ring so that an area
// goes out as single polygons.
#include <cstdint>
#include <vector>

#include "host/svg.h"

namespace host {

struct Polyline {
  std::vector<Pt> pts;
  bool closed = false;
};

// Repeated subpaths of a filled path (all taken as closed), reduced to what
// the fill rule draws of them: under even-odd a pair of identical subpaths
// cancels, under non-zero n copies of one subpath count as few as keep the
// winding numbers' zeros where they are. The rest of the path is untouched;
// true when something was taken out. Linear in the size of the path.
bool ReduceRepeats(Path& path, FillRule rule);

// Straight pieces within `tolerance` of each curve (subdivision at the
// middle, at most 2^12 pieces a curve). Closed subpaths do not repeat their
// start point.
std::vector<Polyline> Flatten(const Path& path, double tolerance);

// The dashes of a polyline set: `dashes` alternate on and off lengths (an
// even count, sum > 0), starting `offset` into the pattern at each subpath.
std::vector<Polyline> Dash(const std::vector<Polyline>& lines, const std::vector<double>& dashes,
                           double offset);

// Cuts open polylines at the edges of the box [-limit, limit]^2.
std::vector<Polyline> ClipLines(const std::vector<Polyline>& lines, double limit);

// Integer points of the host's world plane.
struct IPt {
  std::int32_t x = 0, y = 0;
  bool operator==(const IPt&) const = default;
};
using Ring = std::vector<IPt>;

// An area as groups of an outer ring and the holes right inside it (an
// island inside a hole is a group of its own). Every ring is closed
// implicitly and has at least three points.
struct AreaGroup {
  Ring outer;
  std::vector<Ring> holes;
};
using Area = std::vector<AreaGroup>;

// The inside of closed polylines under a fill rule, cut to [-limit, limit]^2.
// Numbers the polygon clipping cannot take (beyond its integer range) or a
// lack of memory give an empty area and *ok false.
Area FillArea(const std::vector<Polyline>& polys, FillRule rule, double limit, bool* ok = nullptr);
// The area a stroke of this width covers, cut to [-limit, limit]^2; *ok as
// for FillArea. Round joins and caps of very wide strokes are drawn with a
// tolerance that grows with the width, so that their points stay bounded.
Area StrokeArea(const std::vector<Polyline>& lines, double width, Cap cap, Join join, double limit,
                bool* ok = nullptr);
// A clip region: the union of its parts, each the inside of closed
// polylines under its own rule.
struct ClipPart {
  std::vector<Polyline> polys;
  FillRule rule = FillRule::NonZero;
};
using ClipRegion = std::vector<ClipPart>;
// The part of an area inside every region, cut to [-limit, limit]^2; *ok as
// for FillArea.
Area Intersect(const Area& area, const std::vector<ClipRegion>& regions, double limit, bool* ok = nullptr);

// The area as even-odd rings: each group's outer ring followed by its holes.
std::vector<Ring> Rings(const Area& area);
// Each group as one ring: every hole joined to the outer ring by a bridge of
// no width (out along a horizontal ray and back), so that a single polygon
// filled by either rule covers exactly the group.
std::vector<Ring> Keyholed(const Area& area);

}  // namespace host
