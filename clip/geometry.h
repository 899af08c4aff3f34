#pragma once
// Paths of the host as polygons and polylines for Clipper: subpaths split at
// their start nodes, cubic Beziers flattened, the clip itself, and the
// result laid out again as points and node types.
#include <polyclipping/clipper.hpp>

#include <cstdint>
#include <vector>

#include "abi/host_records.h"

namespace cliplib {

struct Subpath {
  ClipperLib::Path points;
  bool closed = false;  // some node of the subpath carries fClosed
  bool letter = false;  // its first node carries fLetter: a new letter starts here
};

// Number of points a Bezier becomes, its two ends included: the host's own
// step rule, so a clipped curve is as fine as the host would draw it
// unclipped. It grows with the larger extent of the control points, 16 to 224.
int CurveSteps(const POINT (&bezier)[4]);

// Appends the curve's points after P0 (P0 itself is the caller's), P3 last.
void FlattenBezier(const POINT (&bezier)[4], ClipperLib::Path& out);

// Splits n nodes into subpaths, curves flattened. A node of fSeg 2 is a curve
// end when the two nodes before it belong to its subpath; otherwise it is
// taken as a straight segment. Control nodes add nothing on their own.
std::vector<Subpath> ReadPath(const POINT* points, const std::uint8_t* types, int n);

// How the subpaths of a subject take part in a clip.
enum class Mode {
  kPolygons,  // every subpath is a polygon
  kMixed,     // closed subpaths are polygons, open ones polylines
  kLines,     // every subpath is a polyline; a closed one keeps its closing segment
};

// A clip result laid out for the host: each polygon ring starts with
// 0x0C (fUser, fClosed, start), runs on with 0x44 and ends on its first point
// again with 0x4C; each polyline starts with 0x04 and runs on with 0x44.
struct Result {
  std::vector<POINT> points;
  std::vector<std::uint8_t> types;
};

// Points of all subpaths together.
std::size_t PointCount(const std::vector<Subpath>& path);
std::size_t PointCount(const ClipperLib::Paths& paths);

// The most points a subject and its region may flatten to together. The
// work of a clip grows with the crossings of their edges, which can grow
// with the square of the points: a path of a few hundred wild full-page
// curves would take minutes, so it is refused instead.
constexpr std::size_t kMaxClipPoints = 32768;

// The area of the polygons of a path, subpaths taken as closed, as
// non-overlapping rings (outer counter-clockwise, holes clockwise): by parity
// within each letter, letters added together. A path without letter marks
// is one letter.
ClipperLib::Paths AreaOf(const std::vector<Subpath>& path);

// Region: AreaOf the path.
ClipperLib::Paths RegionOf(const std::vector<Subpath>& path);

// The parts of the subject inside the region; a closed subject's area is
// taken as AreaOf says.
Result Clip(const std::vector<Subpath>& subject, Mode mode, const ClipperLib::Paths& region);

}  // namespace cliplib
