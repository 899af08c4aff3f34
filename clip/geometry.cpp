#include "clip/geometry.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace cliplib {

using ClipperLib::IntPoint;
using ClipperLib::Path;
using ClipperLib::Paths;

int CurveSteps(const POINT (&b)[4]) {
  int xmin = b[0].x, xmax = b[0].x, ymin = b[0].y, ymax = b[0].y;
  for (const POINT& p : b) {
    xmin = std::min<int>(xmin, p.x), xmax = std::max<int>(xmax, p.x);
    ymin = std::min<int>(ymin, p.y), ymax = std::max<int>(ymax, p.y);
  }
  const std::int32_t extent = std::max(xmax - xmin, ymax - ymin);
  return std::clamp<std::int32_t>(extent * 512 / 32766, 16, 224);
}

void FlattenBezier(const POINT (&b)[4], Path& out) {
  const int count = CurveSteps(b);
  for (int i = 1; i < count; ++i) {
    const double t = double(i) / (count - 1), u = 1.0 - t;
    const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    const double x = w0 * b[0].x + w1 * b[1].x + w2 * b[2].x + w3 * b[3].x;
    const double y = w0 * b[0].y + w1 * b[1].y + w2 * b[2].y + w3 * b[3].y;
    out.push_back(IntPoint(std::llround(x), std::llround(y)));
  }
}

std::vector<Subpath> ReadPath(const POINT* pts, const std::uint8_t* types, int n) {
  std::vector<Subpath> out;
  int start = -1;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t seg = NodeSeg(types[i]);
    if (start < 0 || seg == SEG_START) {
      out.emplace_back();
      out.back().points.push_back(IntPoint(pts[i].x, pts[i].y));
      out.back().letter = (types[i] & NT_fLetter) != 0;
      start = i;
    } else if (seg == SEG_LINE) {
      out.back().points.push_back(IntPoint(pts[i].x, pts[i].y));
    } else if (seg == SEG_CURVE) {
      if (i - 3 >= start && NodeSeg(types[i - 1]) == SEG_CONTROL && NodeSeg(types[i - 2]) == SEG_CONTROL) {
        const POINT bez[4] = {pts[i - 3], pts[i - 2], pts[i - 1], pts[i]};
        FlattenBezier(bez, out.back().points);
      } else {
        out.back().points.push_back(IntPoint(pts[i].x, pts[i].y));
      }
    }
    if (types[i] & NT_fClosed) out.back().closed = true;
  }
  return out;
}

std::size_t PointCount(const std::vector<Subpath>& path) {
  std::size_t n = 0;
  for (const Subpath& s : path) n += s.points.size();
  return n;
}

std::size_t PointCount(const Paths& paths) {
  std::size_t n = 0;
  for (const Path& p : paths) n += p.size();
  return n;
}

namespace {

// Within a letter, parity decides: a pair of identical subpaths adds nothing
// and is dropped before the union, which would otherwise pay for every copy
// against every other.
struct PathLess {
  bool operator()(const Path& a, const Path& b) const {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](const IntPoint& p, const IntPoint& q) { return p.X != q.X ? p.X < q.X : p.Y < q.Y; });
  }
};

void DropCancellingPairs(Paths& letter) {
  std::map<Path, std::size_t, PathLess> count;
  for (const Path& p : letter) ++count[p];
  if (count.size() == letter.size()) return;
  Paths kept;
  for (const Path& p : letter) {
    auto it = count.find(p);
    if (it->second % 2 == 1) kept.push_back(p);
    it->second = 0;  // one copy at most
  }
  letter = std::move(kept);
}

}  // namespace

Paths AreaOf(const std::vector<Subpath>& path) {
  // Letters: runs of subpaths, each run opened by a subpath with fLetter.
  std::vector<Paths> letters(1);
  for (const Subpath& s : path) {
    if (s.letter && !letters.back().empty()) letters.emplace_back();
    if (s.points.size() >= 3) letters.back().push_back(s.points);
  }
  for (Paths& letter : letters) DropCancellingPairs(letter);
  Paths all;
  for (const Paths& letter : letters) {
    if (letter.empty()) continue;
    ClipperLib::Clipper c;
    c.StrictlySimple(true);
    c.AddPaths(letter, ClipperLib::ptSubject, true);
    Paths area;
    c.Execute(ClipperLib::ctUnion, area, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
    if (letters.size() == 1) return area;
    all.insert(all.end(), area.begin(), area.end());
  }
  // Each letter's rings now run outer one way and holes the other, so the
  // non-zero rule adds the letters up where they overlap.
  ClipperLib::Clipper c;
  c.StrictlySimple(true);
  c.AddPaths(all, ClipperLib::ptSubject, true);
  Paths area;
  c.Execute(ClipperLib::ctUnion, area, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
  return area;
}

Paths RegionOf(const std::vector<Subpath>& path) { return AreaOf(path); }

namespace {

POINT ToPoint(const IntPoint& p) {
  return POINT{std::int16_t(std::clamp<ClipperLib::cInt>(p.X, -32768, 32767)),
               std::int16_t(std::clamp<ClipperLib::cInt>(p.Y, -32768, 32767))};
}

bool Same(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }

std::vector<POINT> Distinct(const Path& path) {
  std::vector<POINT> v;
  for (const IntPoint& ip : path) {
    const POINT p = ToPoint(ip);
    if (v.empty() || !Same(v.back(), p)) v.push_back(p);
  }
  return v;
}

void EmitRing(const Path& path, Result& r) {
  std::vector<POINT> v = Distinct(path);
  while (v.size() > 1 && Same(v.front(), v.back())) v.pop_back();
  if (v.size() < 3) return;
  for (std::size_t i = 0; i < v.size(); ++i) {
    r.points.push_back(v[i]);
    r.types.push_back(i == 0 ? 0x0C : 0x44);
  }
  r.points.push_back(v.front());
  r.types.push_back(0x4C);
}

void EmitLine(const Path& path, Result& r) {
  const std::vector<POINT> v = Distinct(path);
  if (v.size() < 2) return;
  for (std::size_t i = 0; i < v.size(); ++i) {
    r.points.push_back(v[i]);
    r.types.push_back(i == 0 ? 0x04 : 0x44);
  }
}

// An outer ring, then its holes, then the islands inside those holes: the
// writer makes the first ring of a path its polygon and the rest its holes.
void EmitOuter(const ClipperLib::PolyNode& outer, Result& r) {
  EmitRing(outer.Contour, r);
  for (const ClipperLib::PolyNode* hole : outer.Childs) EmitRing(hole->Contour, r);
  for (const ClipperLib::PolyNode* hole : outer.Childs)
    for (const ClipperLib::PolyNode* island : hole->Childs) EmitOuter(*island, r);
}

}  // namespace

Result Clip(const std::vector<Subpath>& subject, Mode mode, const Paths& region) {
  Result r;
  if (region.empty()) return r;
  ClipperLib::Clipper c;
  // Rings that touch themselves (the two lobes of a figure eight) come back
  // as separate rings, each simple, so each is a polygon of its own.
  c.StrictlySimple(true);
  bool any = false;
  std::vector<Subpath> polygons;
  for (const Subpath& s : subject) {
    const bool polygon = mode == Mode::kPolygons || (mode == Mode::kMixed && s.closed);
    if (polygon) {
      polygons.push_back(s);
    } else {
      Path line = s.points;
      if (mode == Mode::kLines && s.closed && line.size() > 2 && !(line.front() == line.back()))
        line.push_back(line.front());
      if (line.size() >= 2) any |= c.AddPath(line, ClipperLib::ptSubject, false);
    }
  }
  // The region is already non-overlapping rings, where both rules agree.
  // So is the subject once its letters are added up; without letters it
  // goes in as it is, by parity.
  bool letters = false;
  for (std::size_t i = 1; i < polygons.size(); ++i) letters |= polygons[i].letter;
  if (letters) {
    any |= c.AddPaths(AreaOf(polygons), ClipperLib::ptSubject, true);
  } else {
    for (const Subpath& s : polygons)
      if (s.points.size() >= 3) any |= c.AddPath(s.points, ClipperLib::ptSubject, true);
  }
  if (!any) return r;
  c.AddPaths(region, ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctIntersection, tree, ClipperLib::pftEvenOdd, ClipperLib::pftEvenOdd);
  for (const ClipperLib::PolyNode* node : tree.Childs)
    if (!node->IsOpen()) EmitOuter(*node, r);
  for (const ClipperLib::PolyNode* node : tree.Childs)
    if (node->IsOpen()) EmitLine(node->Contour, r);
  return r;
}

}  // namespace cliplib
