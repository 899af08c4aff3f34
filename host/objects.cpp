// From painted shapes to the objects handed to the filter: the fill
// resolved into plain even-odd rings where the writer cannot fill it as it
// is, strokes the recorder cannot draw turned into areas, square caps.
#include <algorithm>
#include <cmath>

#include "host/export.h"
#include "host/paint_servers.h"

namespace host {

namespace {

bool Beyond(const Path& p, double limit) {
  auto out = [&](Pt q) { return !(std::fabs(q.x) <= limit && std::fabs(q.y) <= limit); };
  for (const Subpath& sp : p) {
    if (out(sp.start)) return true;
    for (const Segment& s : sp.segs)
      if (out(s.p) || (s.cubic && (out(s.c1) || out(s.c2)))) return true;
  }
  return false;
}

Path FromPolylines(const std::vector<Polyline>& lines) {
  Path p;
  for (const Polyline& l : lines) {
    if (l.pts.empty()) continue;
    Subpath sp;
    sp.start = l.pts[0];
    for (std::size_t i = 1; i < l.pts.size(); ++i) sp.segs.push_back({false, {}, {}, l.pts[i]});
    sp.closed = l.closed;
    p.push_back(std::move(sp));
  }
  return p;
}

Path FromRings(const std::vector<Ring>& rings) {
  Path p;
  for (const Ring& r : rings) {
    Subpath sp;
    sp.start = {static_cast<double>(r[0].x), static_cast<double>(r[0].y)};
    for (std::size_t i = 1; i < r.size(); ++i)
      sp.segs.push_back({false, {}, {}, {static_cast<double>(r[i].x), static_cast<double>(r[i].y)}});
    sp.closed = true;
    p.push_back(std::move(sp));
  }
  return p;
}

// Square caps at level 1: the recorder draws flat ends, so each open
// subpath is made longer by half the width along its end tangents.
void SquareEnds(Path& p, double half) {
  for (Subpath& sp : p) {
    if (sp.closed || sp.segs.empty()) continue;
    auto dirFrom = [](Pt from, Pt to, Pt* d) {
      const double l = std::hypot(to.x - from.x, to.y - from.y);
      if (l < 1e-9) return false;
      *d = {(to.x - from.x) / l, (to.y - from.y) / l};
      return true;
    };
    // Start: away from the first point that differs from the start.
    Pt d{};
    bool found = false;
    Pt prev = sp.start;
    for (const Segment& s : sp.segs) {
      for (Pt q : s.cubic ? std::vector<Pt>{s.c1, s.c2, s.p} : std::vector<Pt>{s.p})
        if (!found && dirFrom(q, prev, &d)) found = true;
      if (found) break;
    }
    if (found) {
      const Pt ns{sp.start.x + d.x * half, sp.start.y + d.y * half};
      sp.segs.insert(sp.segs.begin(), Segment{false, {}, {}, sp.start});
      sp.start = ns;
    }
    // End: on from the last point that differs from the end.
    const Pt end = sp.segs.back().p;
    std::vector<Pt> before{sp.start};
    for (const Segment& s : sp.segs) {
      if (s.cubic) {
        before.push_back(s.c1);
        before.push_back(s.c2);
      }
      before.push_back(s.p);
    }
    for (auto it = before.rbegin(); it != before.rend(); ++it)
      if (dirFrom(*it, end, &d)) {
        sp.segs.push_back({false, {}, {}, {end.x + d.x * half, end.y + d.y * half}});
        break;
      }
  }
}

// Some point of the path, or of the stroke around it, lies outside the page.
bool CrossesPage(const Path& p, double reach, const RECT& page) {
  const double tol = 0.5;  // half a world unit: what rounds onto the edge
  auto out = [&](Pt q) {
    return !(q.x - reach >= page.left - tol && q.x + reach <= page.right + tol &&
             q.y - reach >= page.bottom - tol && q.y + reach <= page.top + tol);
  };
  for (const Subpath& sp : p) {
    if (out(sp.start)) return true;
    for (const Segment& s : sp.segs)
      if (out(s.p) || (s.cubic && (out(s.c1) || out(s.c2)))) return true;
  }
  return false;
}

std::vector<ObjSpec> TooLarge(Warnings& warn) {
  warn.Once("a shape with numbers too large to draw is left out");
  return {};
}

// A page point in world units; hostile numbers stay numbers (far out is
// cut later anyway).
Pt TameWorld(const PageMap& map, Pt p) {
  Pt w = map.ToWorld(p);
  auto tame = [](double v) { return std::isnan(v) ? 0.0 : std::clamp(v, -1e15, 1e15); };
  return Pt{tame(w.x), tame(w.y)};
}

// A clip path's regions in world units.
std::vector<ClipRegion> WorldRegions(const ClipRegions& clip, const PageMap& map) {
  std::vector<ClipRegion> regions;
  for (const auto& region : clip) {
    ClipRegion r;
    for (const ClipShape& part : region) {
      Path wp = part.path;
      for (Subpath& sp : wp) {
        sp.closed = true;
        sp.start = TameWorld(map, sp.start);
        for (Segment& sg : sp.segs) {
          sg.c1 = TameWorld(map, sg.c1);
          sg.c2 = TameWorld(map, sg.c2);
          sg.p = TameWorld(map, sg.p);
        }
      }
      r.push_back({Flatten(wp, kFlatTolerance), part.rule});
    }
    regions.push_back(std::move(r));
  }
  return regions;
}

// The area of a stroke under a map that does not keep angles: stroked in
// the element's own coordinates, magnified uniformly so that a unit there is
// no coarser than a world unit, then mapped on.
Area UserStrokeArea(const Shape& shape, const PageMap& map, bool* ok) {
  const Affine& m = shape.user->toPage;
  const double sv = std::sqrt((m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d) / 2 +
                              std::sqrt(std::pow((m.a * m.a + m.b * m.b - m.c * m.c - m.d * m.d) / 2, 2) +
                                        std::pow(m.a * m.c + m.b * m.d, 2)));
  const double u = std::clamp(map.scale * sv, 1e-12, 1e12);
  Path up = shape.user->path;
  TransformPath(up, Affine{u, 0, 0, u, 0, 0});
  std::erase_if(up, [&](const Subpath& s) { return s.segs.empty() && shape.cap == Cap::Butt; });
  std::vector<Polyline> lines = Flatten(up, kFlatTolerance);
  if (!shape.user->dashes.empty()) {
    std::vector<double> d;
    for (double x : shape.user->dashes) d.push_back(x * u);
    lines = Dash(lines, d, shape.user->dashOffset * u);
  }
  Area a = StrokeArea(lines, shape.user->width * u, shape.cap, shape.join, 1e15, ok);
  if (!*ok) return {};
  std::vector<Polyline> rings;
  for (const Ring& r : Rings(a)) {
    Polyline pl;
    pl.closed = true;
    for (const IPt& p : r) pl.pts.push_back(TameWorld(map, m.Apply({p.x / u, p.y / u})));
    rings.push_back(std::move(pl));
  }
  return FillArea(rings, FillRule::EvenOdd, kGuard, ok);
}

// The lines a shape's stroke follows, in world units (`world`: its path
// there), flattened and dashed.
std::vector<Polyline> StrokeLines(const Shape& shape, const Path& world, const PageMap& map) {
  Path sp = world;
  // A lone moveto draws a dot with round or square caps.
  for (Subpath& s : sp)
    if (s.segs.empty() && shape.cap != Cap::Butt) s.segs.push_back({false, {}, {}, s.start});
  std::erase_if(sp, [](const Subpath& s) { return s.segs.empty(); });
  std::vector<Polyline> lines = Flatten(sp, kFlatTolerance);
  if (!shape.dashes.empty()) {
    std::vector<double> d;
    for (double x : shape.dashes) d.push_back(x * map.scale);
    lines = Dash(lines, d, shape.dashOffset * map.scale);
  }
  return lines;
}

// The area a shape's stroke covers, in world units (`world`: its path there).
Area StrokeAreaOf(const Shape& shape, const Path& world, const PageMap& map, bool* ok) {
  if (shape.user && std::isfinite(shape.user->width * map.scale)) return UserStrokeArea(shape, map, ok);
  return StrokeArea(StrokeLines(shape, world, map), shape.strokeWidth * map.scale, shape.cap, shape.join,
                    kGuard, ok);
}

// Pattern paint over an area: one object the filter tiles when the tiles
// stand upright on the page, else the tiles the host lays out itself.
void PatternObjects(const Area& a, const std::shared_ptr<const PatternPaint>& pp, const PageMap& map,
                    Warnings& warn, std::vector<ObjSpec>* objs) {
  if (!pp->upright) {
    for (const Shape& t : PatternTiles(a, *pp, map, warn))
      for (ObjSpec& o : ObjectsFor(t, map, warn)) objs->push_back(std::move(o));
    return;
  }
  ObjSpec o;
  o.path = FromRings(Rings(a));
  o.fill = Rgb{};
  o.rule = FillRule::EvenOdd;
  o.pattern = pp;
  const Pt tl = TameWorld(map, {pp->x, pp->y}), br = TameWorld(map, {pp->x + pp->w, pp->y + pp->h});
  o.patternTile =
      RECT{static_cast<std::int16_t>(std::lround(tl.x)), static_cast<std::int16_t>(std::lround(tl.y)),
           static_cast<std::int16_t>(std::lround(br.x)), static_cast<std::int16_t>(std::lround(br.y))};
  if (!o.path.empty() && o.patternTile.right > o.patternTile.left && o.patternTile.top > o.patternTile.bottom)
    objs->push_back(std::move(o));
}

}  // namespace

std::vector<ObjSpec> ObjectsFor(const Shape& shape, const PageMap& map, Warnings& warn) {
  Path world = shape.path;
  auto toWorld = [&](Pt p) { return TameWorld(map, p); };
  for (Subpath& sp : world) {
    sp.start = toWorld(sp.start);
    for (Segment& s : sp.segs) {
      s.c1 = toWorld(s.c1);
      s.c2 = toWorld(s.c2);
      s.p = toWorld(s.p);
    }
  }
  const bool beyond = Beyond(world, kGuard);
  const double width = shape.strokeWidth * map.scale;
  std::vector<ObjSpec> out;
  // Cut in the host: clipped shapes, and shapes reaching beyond the page
  // (the writer would push what lies beyond onto the edge).
  // Pattern paint goes to the filter as a vector pattern over the even-odd
  // rings of the fill, and of the stroke's area; the other paint follows as
  // objects of its own.
  if (shape.fillPattern || shape.strokePattern) {
    std::vector<ObjSpec> objs;
    bool ok = true;
    const std::vector<ClipRegion> clip =
        shape.clip ? WorldRegions(*shape.clip, map) : std::vector<ClipRegion>{};
    auto patterned = [&](Area a, const std::shared_ptr<const PatternPaint>& pp) {
      if (!clip.empty()) a = Intersect(a, clip, kGuard, &ok);
      if (ok) PatternObjects(a, pp, map, warn, &objs);
    };
    if (shape.fillPattern) {
      Path fp;
      for (const Subpath& sp : world) {
        if (sp.segs.empty()) continue;
        fp.push_back(sp);
        fp.back().closed = true;
      }
      Area a = FillArea(Flatten(fp, kFlatTolerance), shape.fillRule, kGuard, &ok);
      if (!ok) return TooLarge(warn);
      patterned(std::move(a), shape.fillPattern);
    } else if (shape.fill) {
      Shape f = shape;
      f.stroke.reset();
      f.strokeGradient.reset();
      f.strokePattern.reset();
      for (ObjSpec& s : ObjectsFor(f, map, warn)) objs.push_back(std::move(s));
    }
    if (shape.strokePattern) {
      Area a = StrokeAreaOf(shape, world, map, &ok);
      if (!ok) return TooLarge(warn);
      patterned(std::move(a), shape.strokePattern);
    } else if (shape.stroke) {
      Shape rest = shape;
      rest.fill.reset();
      rest.fillGradient.reset();
      rest.fillPattern.reset();
      for (ObjSpec& s : ObjectsFor(rest, map, warn)) objs.push_back(std::move(s));
    }
    if (!ok) return TooLarge(warn);
    return objs;
  }
  // Gradient paint is cut into pieces here too (host/paint_servers.h).
  const bool cut = shape.clip || shape.fillGradient || shape.strokeGradient ||
                   CrossesPage(world, shape.stroke ? width / 2 : 0, map.pageBox);

  // Text the filter can take as it is: its letters in one object, filled and
  // outlined as the drawing application hands text over. Anything the
  // letters cannot carry (dashes, strokes under skewing maps, geometry
  // beyond the plane) makes it an ordinary shape below.
  if (!shape.letters.empty() && !beyond && !cut && shape.dashes.empty() && !(shape.stroke && shape.user)) {
    ObjSpec o;
    o.path = std::move(world);
    o.letters = shape.letters;
    o.fill = shape.fill;
    o.stroke = shape.stroke;
    o.width = width;
    o.cap = shape.cap;
    o.join = shape.join;
    o.rule = FillRule::NonZero;
    out.push_back(std::move(o));
    return out;
  }

  // Fill: the writer fills the even-odd inside of a path's subpaths, all of
  // them closed. Anything else is resolved into such rings here.
  std::optional<ObjSpec> fillObj;
  bool fillApart = false;
  if (shape.fill) {
    Path fp;
    bool anyOpen = false;
    for (const Subpath& sp : world) {
      if (sp.segs.empty()) continue;
      Subpath c = sp;
      anyOpen |= !c.closed;
      c.closed = true;
      fp.push_back(std::move(c));
    }
    // Copies of a subpath are no more work than the fill rule draws of them.
    fillApart |= ReduceRepeats(fp, shape.fillRule);
    if (!fp.empty()) {
      ObjSpec o;
      o.fill = shape.fill;
      o.rule = shape.fillRule;
      if (beyond || (shape.fillRule == FillRule::NonZero && fp.size() > 1)) {
        bool ok = true;
        Area a = FillArea(Flatten(fp, kFlatTolerance), shape.fillRule, kGuard, &ok);
        if (!ok) return TooLarge(warn);
        o.path = FromRings(Rings(a));
        o.rule = FillRule::EvenOdd;
        fillApart = true;
      } else {
        o.path = std::move(fp);
      }
      fillApart |= anyOpen;
      if (!o.path.empty()) fillObj = std::move(o);
    }
  }

  std::optional<ObjSpec> strokeObj;
  if (shape.stroke && shape.user && std::isfinite(shape.user->width * map.scale)) {
    bool ok = true;
    Area a = UserStrokeArea(shape, map, &ok);
    if (!ok) return TooLarge(warn);
    ObjSpec o;
    o.fill = shape.stroke;
    o.rule = FillRule::EvenOdd;
    o.path = FromRings(Rings(a));
    if (!o.path.empty()) strokeObj = std::move(o);
    fillApart = true;
  } else if (shape.stroke) {
    ObjSpec o;
    o.stroke = shape.stroke;
    o.width = width;
    o.cap = shape.cap;
    o.join = shape.join;
    o.dashes.reserve(shape.dashes.size());
    for (double d : shape.dashes) o.dashes.push_back(d * map.scale);
    o.dashOffset = shape.dashOffset * map.scale;
    // The cut below works from the world path again; nothing else does.
    Path sp = cut ? world : std::move(world);
    // A lone moveto draws a dot with round or square caps.
    for (Subpath& s : sp)
      if (s.segs.empty() && shape.cap != Cap::Butt) s.segs.push_back({false, {}, {}, s.start});
    std::erase_if(sp, [](const Subpath& s) { return s.segs.empty(); });
    if (beyond) {
      if (!o.dashes.empty()) {
        // Dash before cutting, so the pattern keeps its place.
        o.path = FromPolylines(ClipLines(Dash(Flatten(sp, kFlatTolerance), o.dashes, o.dashOffset), kGuard));
        o.dashes.clear();
        o.dashOffset = 0;
      } else {
        o.path = FromPolylines(ClipLines(Flatten(sp, kFlatTolerance), kGuard));
      }
    } else {
      o.path = std::move(sp);
    }
    if (o.dashes.empty() && shape.cap == Cap::Square) SquareEnds(o.path, width / 2);
    if (o.dashes.empty() && !o.path.empty()) {
      // The recorder joins as it ends: round ends give round joins, the others
      // mitred ones.
      const bool roundEnds = shape.cap == Cap::Round;
      if ((shape.join == Join::Round) != roundEnds)
        warn.Once("stroke-linejoin is drawn as the line ends give it (round with round caps, else mitred)");
    }
    if (!o.path.empty()) strokeObj = std::move(o);
  }

  if (cut) {
    // Clip paths and the page edge: what is drawn is the part of the fill
    // and of the stroke's area inside every region, as plain rings.
    std::vector<ClipRegion> regions;
    if (shape.clip) regions = WorldRegions(*shape.clip, map);
    const RECT& pb = map.pageBox;
    regions.push_back({ClipPart{{Polyline{{{double(pb.left), double(pb.bottom)},
                                           {double(pb.right), double(pb.bottom)},
                                           {double(pb.right), double(pb.top)},
                                           {double(pb.left), double(pb.top)}},
                                          true}},
                                FillRule::NonZero}});
    bool ok = true;
    auto push = [&](const Area& a, Rgb colour, const GradientPaint* gradient = nullptr) {
      if (gradient) {
        // Inside the page and clipped by nothing else: nothing to cut.
        const bool whole = regions.size() == 1 && WithinBox(a, map.pageBox);
        for (ObjSpec& piece :
             GradientObjects(whole ? a : Intersect(a, regions, kGuard, &ok), *gradient, map, warn))
          out.push_back(std::move(piece));
        return;
      }
      ObjSpec o;
      o.fill = colour;
      o.rule = FillRule::EvenOdd;
      o.path = FromRings(Rings(Intersect(a, regions, kGuard, &ok)));
      if (!o.path.empty()) out.push_back(std::move(o));
    };
    if (fillObj) {
      Path closed = fillObj->path;
      for (Subpath& sp : closed) sp.closed = true;
      const std::vector<Polyline> polys = Flatten(closed, kFlatTolerance);
      push(shape.fillGradient ? GradientFillArea(polys, fillObj->rule, kGuard, &ok)
                              : FillArea(polys, fillObj->rule, kGuard, &ok),
           *fillObj->fill, shape.fillGradient.get());
    }
    if (strokeObj && strokeObj->fill) {
      push(FillArea(Flatten(strokeObj->path, kFlatTolerance), FillRule::EvenOdd, kGuard, &ok),
           *strokeObj->fill, shape.strokeGradient.get());
    } else if (strokeObj) {
      push(StrokeArea(StrokeLines(shape, world, map), width, shape.cap, shape.join, kGuard, &ok),
           *strokeObj->stroke, shape.strokeGradient.get());
    }
    if (!ok) return TooLarge(warn);
    return out;
  }

  if (fillObj && strokeObj && !fillApart && strokeObj->dashes.empty() && !beyond) {
    // One object carries both, as SVG paints them: fill, then its outline.
    fillObj->stroke = strokeObj->stroke;
    fillObj->width = strokeObj->width;
    fillObj->cap = strokeObj->cap;
    fillObj->join = strokeObj->join;
    fillObj->path = std::move(strokeObj->path);  // closed subpaths are the same; ends may be squared
    out.push_back(std::move(*fillObj));
    return out;
  }
  if (fillObj) out.push_back(std::move(*fillObj));
  if (strokeObj) out.push_back(std::move(*strokeObj));
  return out;
}

}  // namespace host
