#include "host/geometry.h"

#include <polyclipping/clipper.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace host {

namespace {

// Clipper works on integers: a quarter world unit keeps the areas it builds
// finer than the plane they are written to.
constexpr double kClipScale = 4.0;
// The union of a stroke's dashes grows faster than their number (about a
// second for 3500 dashes on a thick stroke): a finer pattern is drawn solid.
constexpr double kMaxDashes = 4000;

void FlattenCubic(std::vector<Pt>& out, Pt p0, Pt p1, Pt p2, Pt p3, double tol, int depth) {
  // Flat enough when both control points lie within tol of the chord.
  const double dx = p3.x - p0.x, dy = p3.y - p0.y;
  const double len = std::hypot(dx, dy);
  double d1, d2;
  if (len > 1e-12) {
    d1 = std::fabs((p1.x - p0.x) * dy - (p1.y - p0.y) * dx) / len;
    d2 = std::fabs((p2.x - p0.x) * dy - (p2.y - p0.y) * dx) / len;
  } else {
    d1 = std::hypot(p1.x - p0.x, p1.y - p0.y);
    d2 = std::hypot(p2.x - p0.x, p2.y - p0.y);
  }
  if (depth >= 12 || std::max(d1, d2) <= tol) {
    out.push_back(p3);
    return;
  }
  auto mid = [](Pt a, Pt b) { return Pt{(a.x + b.x) / 2, (a.y + b.y) / 2}; };
  const Pt a = mid(p0, p1), b = mid(p1, p2), c = mid(p2, p3);
  const Pt ab = mid(a, b), bc = mid(b, c), m = mid(ab, bc);
  FlattenCubic(out, p0, a, ab, m, tol, depth + 1);
  FlattenCubic(out, m, bc, c, p3, tol, depth + 1);
}

// Clipper takes integers up to about 4.6e18 and offsets within that range;
// beyond a margin of that a path is refused before any integer is made.
constexpr double kClipperRange = 1e18;

struct OutOfRange {};

// std::llround of a finite value below 2^63, inline: the part after the
// point is exact (below 2^52 by subtraction, above it there is none), so
// halves round away from zero as llround rounds them.
inline long long RoundHalfAway(double x) {
  double t = std::trunc(x);
  const double rest = x - t;
  if (rest >= 0.5)
    t += 1;
  else if (rest <= -0.5)
    t -= 1;
  return static_cast<long long>(t);
}

ClipperLib::Path ToClipper(const std::vector<Pt>& pts) {
  ClipperLib::Path p;
  p.reserve(pts.size());
  for (const Pt& q : pts)
    if (!(std::fabs(q.x * kClipScale) < kClipperRange && std::fabs(q.y * kClipScale) < kClipperRange))
      throw OutOfRange{};
  for (const Pt& q : pts)
    p.push_back({static_cast<ClipperLib::cInt>(RoundHalfAway(q.x * kClipScale)),
                 static_cast<ClipperLib::cInt>(RoundHalfAway(q.y * kClipScale))});
  return p;
}

Ring FromClipper(const ClipperLib::Path& p) {
  Ring r;
  r.reserve(p.size());
  for (const auto& q : p) {
    IPt v{static_cast<std::int32_t>(RoundHalfAway(q.X / kClipScale)),
          static_cast<std::int32_t>(RoundHalfAway(q.Y / kClipScale))};
    if (r.empty() || !(r.back() == v)) r.push_back(v);
  }
  while (r.size() > 1 && r.front() == r.back()) r.pop_back();
  return r;
}

ClipperLib::Path GuardBox(double limit) {
  const auto l = static_cast<ClipperLib::cInt>(limit * kClipScale);
  return {{-l, -l}, {l, -l}, {l, l}, {-l, l}};
}

void Collect(const ClipperLib::PolyNode* node, Area& area) {
  for (const ClipperLib::PolyNode* outer : node->Childs) {
    AreaGroup g;
    g.outer = FromClipper(outer->Contour);
    for (const ClipperLib::PolyNode* hole : outer->Childs) {
      Ring h = FromClipper(hole->Contour);
      if (h.size() >= 3) g.holes.push_back(std::move(h));
      Collect(hole, area);  // islands inside the hole
    }
    if (g.outer.size() >= 3) area.push_back(std::move(g));
  }
}

Area AreaOf(const ClipperLib::Paths& subject, ClipperLib::PolyFillType rule, double limit) {
  ClipperLib::Clipper c;
  c.AddPaths(subject, ClipperLib::ptSubject, true);
  c.AddPath(GuardBox(limit), ClipperLib::ptClip, true);
  ClipperLib::PolyTree tree;
  c.Execute(ClipperLib::ctIntersection, tree, rule, ClipperLib::pftNonZero);
  Area area;
  Collect(&tree, area);
  return area;
}

}  // namespace

bool ReduceRepeats(Path& path, FillRule rule) {
  if (path.size() < 2) return false;  // nothing to repeat
  // Identical subpaths found by their exact numbers.
  auto key = [](const Subpath& sp) {
    std::string k;
    auto put = [&](Pt p) { k.append(reinterpret_cast<const char*>(&p), sizeof p); };
    put(sp.start);
    for (const Segment& s : sp.segs) {
      k.push_back(s.cubic ? 'c' : 'l');
      if (s.cubic) {
        put(s.c1);
        put(s.c2);
      }
      put(s.p);
    }
    return k;
  };
  struct Group {
    std::size_t first = 0;  // index of its first copy
    long count = 0;
    long kept = 0;
    long turns = 0;  // bounds the winding number a copy adds anywhere
  };
  std::unordered_map<std::string, Group> groups;
  std::vector<Group*> order(path.size());
  for (std::size_t i = 0; i < path.size(); ++i) {
    auto [it, fresh] = groups.try_emplace(key(path[i]));
    Group& g = it->second;
    if (fresh) {
      g.first = i;
      long edges = 1;  // the closing segment
      for (const Segment& s : path[i].segs) edges += s.cubic ? 3 : 1;
      g.turns = edges;
    }
    ++g.count;
    order[i] = &g;
  }
  if (groups.size() == path.size()) return false;
  if (rule == FillRule::EvenOdd) {
    for (auto& [k, g] : groups) g.kept = g.count % 2;
  } else {
    // All copies run the same way, so a group adds count times the winding
    // number w of one copy, |w| <= turns. Where the others add at most S in
    // size, any count above S keeps the sum non-zero exactly where w is, so
    // S + 1 copies do the same as count copies. Groups are reduced one after
    // another against the others as they are by then.
    long total = 0;
    for (auto& [k, g] : groups) {
      g.kept = g.count;
      total += g.count * g.turns;
    }
    for (auto& [k, g] : groups) {
      const long others = total - g.kept * g.turns;
      if (g.kept > others + 1) {
        total -= (g.kept - (others + 1)) * g.turns;
        g.kept = others + 1;
      }
    }
  }
  Path out;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (order[i]->kept > 0) {
      --order[i]->kept;
      out.push_back(std::move(path[i]));
    }
  path = std::move(out);
  return true;
}

std::vector<Polyline> Flatten(const Path& path, double tolerance) {
  std::vector<Polyline> out;
  for (const Subpath& sp : path) {
    Polyline pl;
    pl.closed = sp.closed;
    pl.pts.push_back(sp.start);
    Pt cur = sp.start;
    for (const Segment& s : sp.segs) {
      if (s.cubic)
        FlattenCubic(pl.pts, cur, s.c1, s.c2, s.p, tolerance, 0);
      else
        pl.pts.push_back(s.p);
      cur = s.p;
    }
    if (pl.closed && pl.pts.size() > 1 && pl.pts.back().x == pl.pts.front().x &&
        pl.pts.back().y == pl.pts.front().y)
      pl.pts.pop_back();
    out.push_back(std::move(pl));
  }
  return out;
}

std::vector<Polyline> Dash(const std::vector<Polyline>& lines, const std::vector<double>& dashes,
                           double offset) {
  std::vector<Polyline> out;
  double period = 0;
  for (double d : dashes) period += d;
  if (dashes.empty() || !(period > 0)) return lines;
  // A pattern far finer than the path it dashes would make millions of
  // dashes that no recorder resolves: such a stroke is drawn solid.
  double total = 0;
  for (const Polyline& l : lines)
    for (std::size_t i = 1; i < l.pts.size(); ++i)
      total += std::hypot(l.pts[i].x - l.pts[i - 1].x, l.pts[i].y - l.pts[i - 1].y);
  if (!std::isfinite(total) || total / period > kMaxDashes) return lines;
  for (const Polyline& l : lines) {
    std::vector<Pt> pts = l.pts;
    if (l.closed && !pts.empty()) pts.push_back(pts.front());
    if (pts.size() < 2) continue;
    // Where in the pattern the subpath starts.
    double phase = std::fmod(offset, period);
    if (phase < 0) phase += period;
    std::size_t k = 0;
    while (phase >= dashes[k]) {
      phase -= dashes[k];
      k = (k + 1) % dashes.size();
    }
    double left = dashes[k] - phase;  // of the current dash or gap
    bool on = (k % 2) == 0;
    Polyline cur;
    if (on) cur.pts.push_back(pts[0]);
    for (std::size_t i = 1; i < pts.size(); ++i) {
      Pt a = pts[i - 1];
      const Pt b = pts[i];
      double seg = std::hypot(b.x - a.x, b.y - a.y);
      while (seg > left) {
        const double t = left / seg;
        const Pt m{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
        if (on) {
          cur.pts.push_back(m);
          out.push_back(std::move(cur));
          cur = Polyline{};
        } else {
          cur.pts = {m};
        }
        on = !on;
        seg -= left;
        a = m;
        k = (k + 1) % dashes.size();
        left = dashes[k];
      }
      left -= seg;
      if (on) cur.pts.push_back(b);
    }
    if (on && cur.pts.size() >= 2) out.push_back(std::move(cur));
  }
  return out;
}

std::vector<Polyline> ClipLines(const std::vector<Polyline>& lines, double limit) {
  std::vector<Polyline> out;
  auto inside = [&](Pt p) { return std::fabs(p.x) <= limit && std::fabs(p.y) <= limit; };
  for (const Polyline& l : lines) {
    std::vector<Pt> pts = l.pts;
    if (l.closed && !pts.empty()) pts.push_back(pts.front());
    bool all = std::all_of(pts.begin(), pts.end(), inside);
    if (all) {
      out.push_back(l);
      continue;
    }
    Polyline cur;
    for (std::size_t i = 1; i < pts.size(); ++i) {
      // Liang-Barsky on one segment.
      Pt a = pts[i - 1], b = pts[i];
      double t0 = 0, t1 = 1;
      const double dx = b.x - a.x, dy = b.y - a.y;
      const double p[4] = {-dx, dx, -dy, dy};
      const double q[4] = {a.x + limit, limit - a.x, a.y + limit, limit - a.y};
      bool visible = true;
      for (int e = 0; e < 4 && visible; ++e) {
        if (p[e] == 0) {
          if (q[e] < 0) visible = false;
        } else {
          const double r = q[e] / p[e];
          if (p[e] < 0)
            t0 = std::max(t0, r);
          else
            t1 = std::min(t1, r);
          if (t0 > t1) visible = false;
        }
      }
      if (!visible) {
        if (cur.pts.size() >= 2) out.push_back(std::move(cur));
        cur = Polyline{};
        continue;
      }
      const Pt s{a.x + dx * t0, a.y + dy * t0}, e{a.x + dx * t1, a.y + dy * t1};
      if (cur.pts.empty() || t0 > 0) {
        if (cur.pts.size() >= 2) out.push_back(std::move(cur));
        cur = Polyline{};
        cur.pts.push_back(s);
      }
      cur.pts.push_back(e);
      if (t1 < 1) {
        out.push_back(std::move(cur));
        cur = Polyline{};
      }
    }
    if (cur.pts.size() >= 2) out.push_back(std::move(cur));
  }
  return out;
}

Area FillArea(const std::vector<Polyline>& polys, FillRule rule, double limit, bool* ok) {
  if (ok) *ok = true;
  try {
    ClipperLib::Paths subject;
    for (const Polyline& p : polys)
      if (p.pts.size() >= 3) subject.push_back(ToClipper(p.pts));
    return AreaOf(subject, rule == FillRule::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero,
                  limit);
  } catch (...) {  // Clipper's range error, or no memory
    if (ok) *ok = false;
    return {};
  }
}

Area StrokeArea(const std::vector<Polyline>& lines, double width, Cap cap, Join join, double limit,
                bool* ok) {
  if (ok) *ok = true;
  try {
    // Up to half a page wide the arcs are as fine as a quarter unit allows;
    // wider ones keep a fixed number of steps per turn (about 700).
    const double arcTolerance = std::max(0.25 * kClipScale, width / 2 * kClipScale * 1e-5);
    ClipperLib::ClipperOffset off(4.0, arcTolerance);
    const ClipperLib::JoinType jt = join == Join::Round   ? ClipperLib::jtRound
                                    : join == Join::Bevel ? ClipperLib::jtSquare
                                                          : ClipperLib::jtMiter;
    const ClipperLib::EndType et = cap == Cap::Round    ? ClipperLib::etOpenRound
                                   : cap == Cap::Square ? ClipperLib::etOpenSquare
                                                        : ClipperLib::etOpenButt;
    for (const Polyline& l : lines) {
      ClipperLib::Path p = ToClipper(l.pts);
      if (p.empty()) continue;
      if (l.closed && p.size() >= 3) {
        off.AddPath(p, jt, ClipperLib::etClosedLine);
      } else if (p.size() == 1 || (p.size() == 2 && p[0] == p[1])) {
        // A zero-length subpath shows only with round or square caps.
        if (cap == Cap::Butt) continue;
        p.resize(1);
        p.push_back(p[0]);
        off.AddPath(p, jt, et);
      } else {
        off.AddPath(p, jt, et);
      }
    }
    // Offset points must stay in range too.
    double reach = 0;
    for (const Polyline& l : lines)
      for (const Pt& q : l.pts) reach = std::max({reach, std::fabs(q.x), std::fabs(q.y)});
    if (!((reach + width) * kClipScale < kClipperRange)) throw OutOfRange{};
    ClipperLib::Paths solution;
    off.Execute(solution, width / 2 * kClipScale);
    return AreaOf(solution, ClipperLib::pftNonZero, limit);
  } catch (...) {
    if (ok) *ok = false;
    return {};
  }
}

Area Intersect(const Area& area, const std::vector<ClipRegion>& regions, double limit, bool* ok) {
  if (ok) *ok = true;
  try {
    ClipperLib::Paths subject;
    for (const Ring& r : Rings(area)) {
      ClipperLib::Path p;
      p.reserve(r.size());
      for (const IPt& q : r)
        p.push_back({static_cast<ClipperLib::cInt>(q.x * kClipScale),
                     static_cast<ClipperLib::cInt>(q.y * kClipScale)});
      subject.push_back(std::move(p));
    }
    for (const ClipRegion& region : regions) {
      // Each part resolved under its own rule; the parts then add up.
      ClipperLib::Paths unionOf;
      for (const ClipPart& part : region) {
        ClipperLib::Paths polys;
        for (const Polyline& pl : part.polys)
          if (pl.pts.size() >= 3) polys.push_back(ToClipper(pl.pts));
        const auto rule = part.rule == FillRule::EvenOdd ? ClipperLib::pftEvenOdd : ClipperLib::pftNonZero;
        // The page's edge is the same part for every shape cut at it: its
        // union, a function of the part alone, is made once.
        static thread_local struct {
          bool made = false;
          ClipperLib::PolyFillType rule;
          ClipperLib::Paths polys, solved;
        } last;
        if (!last.made || last.rule != rule || last.polys != polys) {
          ClipperLib::Clipper c;
          c.AddPaths(polys, ClipperLib::ptSubject, true);
          ClipperLib::Paths solved;
          c.Execute(ClipperLib::ctUnion, solved, rule, rule);
          last.made = false;
          last.rule = rule;
          last.polys = std::move(polys);
          last.solved = std::move(solved);
          last.made = true;
        }
        unionOf.insert(unionOf.end(), last.solved.begin(), last.solved.end());
      }
      ClipperLib::Clipper c;
      c.AddPaths(subject, ClipperLib::ptSubject, true);
      c.AddPaths(unionOf, ClipperLib::ptClip, true);
      ClipperLib::Paths next;
      c.Execute(ClipperLib::ctIntersection, next, ClipperLib::pftEvenOdd, ClipperLib::pftNonZero);
      subject = std::move(next);
      if (subject.empty()) break;
    }
    return AreaOf(subject, ClipperLib::pftEvenOdd, limit);
  } catch (...) {
    if (ok) *ok = false;
    return {};
  }
}

std::vector<Ring> Rings(const Area& area) {
  std::vector<Ring> out;
  for (const AreaGroup& g : area) {
    out.push_back(g.outer);
    for (const Ring& h : g.holes) out.push_back(h);
  }
  return out;
}

std::vector<Ring> Keyholed(const Area& area) {
  std::vector<Ring> out;
  for (const AreaGroup& g : area) {
    Ring poly = g.outer;
    // Holes from the right: a ray to the right from a hole's rightmost point
    // can then meet only the outer ring or holes already joined to it.
    std::vector<const Ring*> holes;
    for (const Ring& h : g.holes) holes.push_back(&h);
    auto maxX = [](const Ring* r) {
      return std::max_element(r->begin(), r->end(), [](IPt a, IPt b) { return a.x < b.x; })->x;
    };
    std::sort(holes.begin(), holes.end(), [&](const Ring* a, const Ring* b) { return maxX(a) > maxX(b); });
    for (const Ring* h : holes) {
      const std::size_t mi = static_cast<std::size_t>(
          std::max_element(h->begin(), h->end(), [](IPt a, IPt b) { return a.x < b.x; }) - h->begin());
      const IPt m = (*h)[mi];
      std::size_t best = poly.size();
      double bestX = 0;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const IPt a = poly[i], b = poly[(i + 1) % poly.size()];
        if (a.y == b.y) continue;
        if (m.y < std::min(a.y, b.y) || m.y > std::max(a.y, b.y)) continue;
        const double x = a.x + static_cast<double>(m.y - a.y) * (b.x - a.x) / (b.y - a.y);
        if (x < m.x) continue;
        if (best == poly.size() || x < bestX) {
          best = i;
          bestX = x;
        }
      }
      if (best == poly.size()) {  // cannot happen for a hole inside its ring
        out.push_back(*h);
        continue;
      }
      const IPt hit{static_cast<std::int32_t>(std::lround(bestX)), m.y};
      Ring joined;
      joined.reserve(poly.size() + h->size() + 3);
      joined.insert(joined.end(), poly.begin(), poly.begin() + static_cast<long>(best) + 1);
      joined.push_back(hit);
      for (std::size_t k = 0; k <= h->size(); ++k) joined.push_back((*h)[(mi + k) % h->size()]);
      joined.push_back(hit);
      joined.insert(joined.end(), poly.begin() + static_cast<long>(best) + 1, poly.end());
      poly = std::move(joined);
    }
    out.push_back(std::move(poly));
  }
  return out;
}

}  // namespace host
