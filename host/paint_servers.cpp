// Gradients read, placed and cut. A linear gradient is cut into slabs
// between consecutive stops (and their repeats); in each slab the colour
// runs linearly, so each becomes one fountain of the filter between the
// colours at the ends of the piece's extent. A radial gradient's colour
// runs round circles that are not the filter's (their centre moves with the
// focal point, the gradient's transform may make them ellipses), so it is
// cut into thin rings of plain colour.
#include "host/paint_servers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace host {

namespace {

constexpr int kMaxHops = 32;
constexpr std::size_t kMaxPieces = 512;  // bounded work for repeating gradients
constexpr int kCircleSides = 96;
// The narrowest band worth cutting, in world units (a 200th of a page of
// 32766 units; a film recorder resolves finer, but the colours of such
// bands differ by less than a step of the table).
constexpr double kBandWidth = 160;

std::string Local(const char* name) {
  const char* colon = std::strchr(name, ':');
  return colon ? colon + 1 : name;
}

const char* Href(const pugi::xml_node& n) {
  const char* h = n.attribute("xlink:href").value();
  return *h ? h : n.attribute("href").value();
}

std::string Trim(std::string s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
  std::size_t b = 0;
  while (b < s.size() && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  return s.substr(b);
}

// A property given as attribute or in the style attribute.
std::string Property(const pugi::xml_node& n, const char* name) {
  std::string style = n.attribute("style").value();
  for (std::size_t at = 0; (at = style.find(name, at)) != std::string::npos; ++at) {
    const std::size_t colon = style.find(':', at);
    if (colon == std::string::npos) break;
    if (Trim(style.substr(at + std::strlen(name), colon - at - std::strlen(name))).empty()) {
      const std::size_t semi = style.find(';', colon);
      return Trim(style.substr(colon + 1, semi == std::string::npos ? std::string::npos : semi - colon - 1));
    }
  }
  return Trim(n.attribute(name).value());
}

// A property of a stop where "inherit" takes it from the elements round
// it: the gradient and the gradient's ancestors.
std::string Inherited(const pugi::xml_node& n, const char* name) {
  for (pugi::xml_node e = n; e && e.type() == pugi::node_element; e = e.parent()) {
    const std::string v = Property(e, name);
    if (v == "inherit") continue;
    // Only the stop itself, or an ancestor it inherits from, sets it.
    if (!v.empty()) return v;
    if (e == n) {
      // Not set on the stop: stop-color and stop-opacity are not inherited,
      // colour is.
      if (std::strcmp(name, "color") != 0) return "";
    }
  }
  return "";
}

// A coordinate: a number, or a percentage of `percentOf`; with bounding-box
// units a plain number is a fraction of the box already.
bool Coordinate(const pugi::xml_node& n, const char* attr, double percentOf, double* out) {
  pugi::xml_attribute a = n.attribute(attr);
  if (!a) return false;
  double v;
  if (!ParseLength(a.value(), percentOf, &v)) return false;
  *out = v;
  return true;
}

std::vector<GradientStop> Stops(const pugi::xml_node& g, Warnings& warn) {
  std::vector<GradientStop> stops;
  double last = 0;
  for (pugi::xml_node s = g.first_child(); s; s = s.next_sibling()) {
    if (s.type() != pugi::node_element || Local(s.name()) != "stop") continue;
    GradientStop st;
    std::string o = Trim(s.attribute("offset").value());
    double off = 0;
    if (!o.empty()) {
      char* end = nullptr;
      off = std::strtod(o.c_str(), &end);
      if (end && *end == '%') off /= 100;
      if (!std::isfinite(off)) off = 0;
    }
    // Offsets are held in 0..1 and never go back (SVG 1.1).
    st.offset = std::clamp(off, last, 1.0);
    if (off < last || off > 1 || off < 0)
      warn.Once("gradient stop offsets out of order or beyond 0..1 are moved into place");
    last = st.offset;
    std::string colour = Inherited(s, "stop-color");
    if (colour == "currentColor") colour = Inherited(s, "color");
    double alpha = 1;
    if (!colour.empty() && !ParseColour(colour, &st.rgb, &alpha)) st.rgb = Rgb{0, 0, 0};
    std::string op = Inherited(s, "stop-opacity");
    double a = 1;
    if (!op.empty()) a = std::clamp(std::strtod(op.c_str(), nullptr), 0.0, 1.0);
    st.alpha = alpha * a;
    stops.push_back(st);
  }
  return stops;
}

}  // namespace

bool ReadGradient(const pugi::xml_node& node, const std::map<std::string, pugi::xml_node>& ids, double vpW,
                  double vpH, GradientDef* out, Warnings& warn) {
  const std::string kind = Local(node.name());
  if (kind != "linearGradient" && kind != "radialGradient") return false;
  GradientDef d;
  d.radial = kind == "radialGradient";
  // Each attribute and the stops come from the nearest element of the chain
  // that has them.
  bool haveUnits = false, haveTransform = false, haveSpread = false, haveStops = false;
  bool have[7] = {};  // x1 y1 x2 y2 / cx cy r fx fy by kind
  bool haveFx = false, haveFy = false;
  pugi::xml_node g = node;
  for (int hop = 0; g && hop < kMaxHops; ++hop) {
    const std::string k = Local(g.name());
    if (k != "linearGradient" && k != "radialGradient") break;
    if (!haveUnits && g.attribute("gradientUnits")) {
      d.userSpace = Trim(g.attribute("gradientUnits").value()) == "userSpaceOnUse";
      haveUnits = true;
    }
    if (!haveTransform && g.attribute("gradientTransform")) {
      if (!ParseTransform(g.attribute("gradientTransform").value(), &d.transform)) d.transform = Affine{};
      haveTransform = true;
    }
    if (!haveSpread && g.attribute("spreadMethod")) {
      const std::string s = Trim(g.attribute("spreadMethod").value());
      d.spread = s == "reflect" ? Spread::Reflect : s == "repeat" ? Spread::Repeat : Spread::Pad;
      haveSpread = true;
    }
    if (!haveStops) {
      std::vector<GradientStop> s = Stops(g, warn);
      if (!s.empty()) {
        d.stops = std::move(s);
        haveStops = true;
      }
    }
    // Geometry only from gradients of the same kind.
    if (k == kind) {
      const double diag = std::sqrt((vpW * vpW + vpH * vpH) / 2);
      const bool user = d.userSpace;
      auto take = [&](int i, const char* attr, double pct, double* v) {
        if (have[i]) return;
        double x;
        if (Coordinate(g, attr, pct, &x)) {
          *v = x;
          have[i] = true;
        }
      };
      // Percentages: of the viewport in user space, of the box (1) otherwise.
      const double w = user ? vpW : 1, h = user ? vpH : 1, r = user ? diag : 1;
      if (!d.radial) {
        take(0, "x1", w, &d.x1);
        take(1, "y1", h, &d.y1);
        take(2, "x2", w, &d.x2);
        take(3, "y2", h, &d.y2);
      } else {
        take(0, "cx", w, &d.cx);
        take(1, "cy", h, &d.cy);
        take(2, "r", r, &d.r);
        if (!haveFx && g.attribute("fx")) haveFx = Coordinate(g, "fx", w, &d.fx);
        if (!haveFy && g.attribute("fy")) haveFy = Coordinate(g, "fy", h, &d.fy);
      }
    }
    const char* href = Href(g);
    if (*href != '#') break;
    auto it = ids.find(href + 1);
    if (it == ids.end()) break;
    g = it->second;
    if (hop + 1 == kMaxHops) warn.Once("a gradient's href chain is cut off after 32 steps");
  }
  // Defaults in user space units need the viewport.
  if (d.userSpace && !d.radial && !have[2]) d.x2 = vpW;
  if (d.userSpace && d.radial) {
    if (!have[0]) d.cx = vpW / 2;
    if (!have[1]) d.cy = vpH / 2;
    if (!have[2]) d.r = std::sqrt((vpW * vpW + vpH * vpH) / 2) / 2;
  }
  if (d.radial) {
    if (!haveFx) d.fx = d.cx;
    if (!haveFy) d.fy = d.cy;
  }
  *out = std::move(d);
  return true;
}

std::shared_ptr<GradientPaint> PlaceGradient(const GradientDef& def, const Path& userPath, const Affine& ctm,
                                             double opacity) {
  auto g = std::make_shared<GradientPaint>();
  g->def = def;
  g->opacity = opacity;
  Affine units;
  if (!def.userSpace) {
    // Bounding-box units: the unit square on the shape's box in user space.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    auto add = [&](Pt p) {
      x0 = std::min(x0, p.x);
      y0 = std::min(y0, p.y);
      x1 = std::max(x1, p.x);
      y1 = std::max(y1, p.y);
    };
    for (const Subpath& sp : userPath) {
      add(sp.start);
      for (const Segment& s : sp.segs) {
        add(s.p);
        if (s.cubic) {
          add(s.c1);
          add(s.c2);
        }
      }
    }
    // A box without width or height: the gradient paints nothing.
    if (!(x1 > x0) || !(y1 > y0)) return nullptr;
    units = Affine{x1 - x0, 0, 0, y1 - y0, x0, y0};
  }
  g->toPage = ctm.After(units.After(def.transform));
  const Affine& m = g->toPage;
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-12) return nullptr;
  return g;
}

namespace {

// Where t lies in 0..1 once spread.
double Spreaded(Spread s, double t) {
  if (!std::isfinite(t)) return 0;
  switch (s) {
    case Spread::Pad:
      return std::clamp(t, 0.0, 1.0);
    case Spread::Repeat:
      return t - std::floor(t);
    case Spread::Reflect: {
      double u = std::fmod(std::fabs(t), 2.0);
      return u > 1 ? 2 - u : u;
    }
  }
  return 0;
}

struct Rgba {
  double r, g, b, a;
};

Rgba StopColour(const std::vector<GradientStop>& stops, double t) {
  if (t <= stops.front().offset) {
    const auto& s = stops.front();
    return {double(s.rgb.r), double(s.rgb.g), double(s.rgb.b), s.alpha};
  }
  for (std::size_t i = 1; i < stops.size(); ++i) {
    const auto& a = stops[i - 1];
    const auto& b = stops[i];
    if (t <= b.offset) {
      const double span = b.offset - a.offset;
      const double u = span > 0 ? (t - a.offset) / span : 1;
      return {a.rgb.r + u * (b.rgb.r - a.rgb.r), a.rgb.g + u * (b.rgb.g - a.rgb.g),
              a.rgb.b + u * (b.rgb.b - a.rgb.b), a.alpha + u * (b.alpha - a.alpha)};
    }
  }
  const auto& s = stops.back();
  return {double(s.rgb.r), double(s.rgb.g), double(s.rgb.b), s.alpha};
}

// The map from gradient space to world units, and back.
struct Frame {
  Affine toWorld;
  Affine fromWorld;
};
Frame MakeFrame(const GradientPaint& g, const PageMap& map) {
  const Affine pageToWorld{
      map.scale, 0, 0, -map.scale, -map.width / 2 * map.scale, map.height / 2 * map.scale};
  Frame f;
  f.toWorld = pageToWorld.After(g.toPage);
  const Affine& m = f.toWorld;
  const double det = m.a * m.d - m.b * m.c;
  f.fromWorld = Affine{m.d / det,
                       -m.b / det,
                       -m.c / det,
                       m.a / det,
                       (m.c * m.f - m.d * m.e) / det,
                       (m.b * m.e - m.a * m.f) / det};
  return f;
}

// Radial: the t of a point of gradient space, with the focal point (fx, fy)
// from the centre kept inside the circle.
double RadialT(const GradientDef& d, double fx, double fy, Pt q) {
  const double r = d.r;
  const double ex = q.x - (d.cx + fx), ey = q.y - (d.cy + fy);
  const double dx = -fx, dy = -fy;  // from the focal point to the centre
  const double ed = ex * dx + ey * dy, ee = ex * ex + ey * ey, dd = dx * dx + dy * dy;
  const double k = r * r - dd;
  return (ed + std::sqrt(std::max(0.0, ed * ed + k * ee))) / k;
}

// Points of the area, for the range of t over it.
std::vector<Pt> Points(const Area& area) {
  std::vector<Pt> pts;
  for (const AreaGroup& g : area)
    for (const IPt& p : g.outer) pts.push_back({double(p.x), double(p.y)});
  return pts;
}

// The t values where the colour stops running linearly, between lo and hi.
std::vector<double> Breaks(const GradientDef& d, double lo, double hi) {
  std::vector<double> b{lo, hi};
  const double k0 = std::floor(lo), k1 = std::ceil(hi);
  if (d.spread == Spread::Pad) {
    for (const GradientStop& s : d.stops) b.push_back(s.offset);
  } else if (k1 - k0 < double(kMaxPieces)) {
    for (double k = k0; k <= k1; ++k) {
      b.push_back(k);
      for (const GradientStop& s : d.stops) {
        const bool mirrored = d.spread == Spread::Reflect && std::fmod(std::fabs(k), 2.0) == 1.0;
        b.push_back(k + (mirrored ? 1 - s.offset : s.offset));
      }
    }
  }
  std::sort(b.begin(), b.end());
  std::vector<double> out;
  for (double v : b)
    if (v >= lo && v <= hi && (out.empty() || v > out.back() + 1e-9)) out.push_back(v);
  return out;
}

ObjSpec Plain(Path path, Rgb c) {
  ObjSpec o;
  o.path = std::move(path);
  o.fill = c;
  o.rule = FillRule::EvenOdd;
  return o;
}

Path FromArea(const Area& a) {
  Path p;
  for (const Ring& r : Rings(a)) {
    Subpath sp;
    sp.start = {double(r[0].x), double(r[0].y)};
    for (std::size_t i = 1; i < r.size(); ++i)
      sp.segs.push_back({false, {}, {}, {double(r[i].x), double(r[i].y)}});
    sp.closed = true;
    p.push_back(std::move(sp));
  }
  return p;
}

// Twice the signed area of a polygon (positive: counter-clockwise, y up).
template <typename P>
double Area2(const std::vector<P>& r) {
  double a = 0;
  for (std::size_t i = 0, n = r.size(); i < n; ++i) {
    const P& p = r[i];
    const P& q = r[(i + 1) % n];
    a += double(p.x) * double(q.y) - double(q.x) * double(p.y);
  }
  return a;
}

// True when the closed polygon turns one way only and winds once: every
// corner turns the same way (or not at all), no edge doubles back, and the
// edges' horizontal direction changes twice at most.
template <typename P>
bool Convex(const std::vector<P>& r) {
  const std::size_t n = r.size();
  if (n < 3) return false;
  int sign = 0, flips = 0, firstDx = 0, lastDx = 0;
  double px = double(r[n - 1].x) - double(r[n - 2].x), py = double(r[n - 1].y) - double(r[n - 2].y);
  for (std::size_t i = 0; i < n; ++i) {
    const P& a = r[i == 0 ? n - 1 : i - 1];
    const P& b = r[i];
    const double ux = double(b.x) - double(a.x), uy = double(b.y) - double(a.y);
    if (ux == 0 && uy == 0) return false;  // a repeated point: left to the polygon clipping
    const double cross = px * uy - py * ux;
    if (cross != 0) {
      const int s = cross > 0 ? 1 : -1;
      if (sign == 0)
        sign = s;
      else if (s != sign)
        return false;
    } else if (px * ux + py * uy < 0) {
      return false;
    }
    const int dx = ux > 0 ? 1 : ux < 0 ? -1 : 0;
    if (dx != 0) {
      if (lastDx != 0 && dx != lastDx) ++flips;
      if (firstDx == 0) firstDx = dx;
      lastDx = dx;
    }
    px = ux, py = uy;
  }
  // And the flip between the last edge and the first.
  if (firstDx != 0 && firstDx != lastDx) ++flips;
  return sign != 0 && flips <= 2;
}

// A convex polygon's ring as the polygon clipping gives it: integer points,
// no repeats, no point on the line through its neighbours, counter-clockwise.
// Rounding can dent a convex polygon by a fraction of a unit; the ring is
// the convex hull of the rounded points, so that it stays convex.
Ring ConvexRing(const std::vector<Pt>& pts) {
  std::vector<IPt> p;
  p.reserve(pts.size());
  for (const Pt& q : pts) {
    const IPt v{static_cast<std::int32_t>(std::lround(q.x)), static_cast<std::int32_t>(std::lround(q.y))};
    if (p.empty() || !(p.back() == v)) p.push_back(v);
  }
  while (p.size() > 1 && p.front() == p.back()) p.pop_back();
  // Still convex once rounded (the usual case): only the points on a line
  // through their neighbours go.
  if (p.size() >= 3 && Convex(p)) {
    Ring r;
    r.reserve(p.size());
    const std::size_t n = p.size();
    for (std::size_t i = 0; i < n; ++i) {
      const IPt& a = p[(i + n - 1) % n];
      const IPt& b = p[i];
      const IPt& c = p[(i + 1) % n];
      if (std::int64_t(b.x - a.x) * (c.y - b.y) - std::int64_t(b.y - a.y) * (c.x - b.x) != 0) r.push_back(b);
    }
    if (r.size() < 3) return {};
    if (Area2(r) < 0) std::reverse(r.begin(), r.end());
    return r;
  }
  std::sort(p.begin(), p.end(), [](IPt a, IPt b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  p.erase(std::unique(p.begin(), p.end()), p.end());
  if (p.size() < 3) return {};
  auto cross = [](IPt o, IPt a, IPt b) {
    return std::int64_t(a.x - o.x) * (b.y - o.y) - std::int64_t(a.y - o.y) * (b.x - o.x);
  };
  // Andrew's monotone chain: the lower hull left to right, then the upper
  // one back.
  Ring h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k - 1);
  if (h.size() < 3) return {};
  return h;
}

// The part of a convex ring inside a convex polygon (Sutherland and
// Hodgman), both in world units.
Area ClipConvex(const Ring& subject, const std::vector<Pt>& clip) {
  // Boxes first: a clip polygon holding the subject's box leaves the subject
  // as it is, one whose box misses the subject's leaves nothing.
  double sx0 = 1e300, sy0 = 1e300, sx1 = -1e300, sy1 = -1e300;
  for (const IPt& p : subject) {
    sx0 = std::min(sx0, double(p.x)), sx1 = std::max(sx1, double(p.x));
    sy0 = std::min(sy0, double(p.y)), sy1 = std::max(sy1, double(p.y));
  }
  double cx0 = 1e300, cy0 = 1e300, cx1 = -1e300, cy1 = -1e300;
  for (const Pt& p : clip) {
    cx0 = std::min(cx0, p.x), cx1 = std::max(cx1, p.x);
    cy0 = std::min(cy0, p.y), cy1 = std::max(cy1, p.y);
  }
  if (cx1 < sx0 || cx0 > sx1 || cy1 < sy0 || cy0 > sy1) return {};
  {
    const double orient = Area2(clip) > 0 ? 1 : -1;
    bool holds = true;
    for (std::size_t e = 0, m = clip.size(); e < m && holds; ++e) {
      const Pt a = clip[e], b = clip[(e + 1) % m];
      for (Pt q : {Pt{sx0, sy0}, Pt{sx1, sy0}, Pt{sx1, sy1}, Pt{sx0, sy1}})
        if (orient * ((b.x - a.x) * (q.y - a.y) - (b.y - a.y) * (q.x - a.x)) < 0) {
          holds = false;
          break;
        }
    }
    if (holds) return Area{AreaGroup{subject, {}}};
  }
  std::vector<Pt> cur;
  cur.reserve(subject.size() + clip.size());
  for (const IPt& p : subject) cur.push_back({double(p.x), double(p.y)});
  const double orient = Area2(clip) > 0 ? 1 : -1;
  std::vector<Pt> next;
  next.reserve(cur.size() + clip.size());
  for (std::size_t e = 0, m = clip.size(); e < m && !cur.empty(); ++e) {
    const Pt a = clip[e], b = clip[(e + 1) % m];
    auto side = [&](Pt p) { return orient * ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x)); };
    bool allIn = true;
    for (const Pt& p : cur)
      if (side(p) < 0) {
        allIn = false;
        break;
      }
    if (allIn) continue;
    next.clear();
    for (std::size_t i = 0, n = cur.size(); i < n; ++i) {
      const Pt p = cur[i], q = cur[(i + 1) % n];
      const double sp = side(p), sq = side(q);
      if (sp >= 0) next.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        next.push_back({p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t});
      }
    }
    cur.swap(next);
  }
  Ring r = ConvexRing(cur);
  if (r.empty()) return {};
  return Area{AreaGroup{std::move(r), {}}};
}

// Whether an area is one convex polygon, which Cut can clip directly.
bool ConvexArea(const Area& area) {
  return area.size() == 1 && area[0].holes.empty() && Convex(area[0].outer);
}

// The part of the area inside a clip part that is one convex polygon (the
// slabs and discs of a gradient are): directly where the area is one convex
// polygon too (`convex`), through the polygon clipping otherwise.
Area Cut(const Area& area, bool convex, const ClipPart& part, bool* ok) {
  if (convex && part.polys.size() == 1 && part.polys[0].pts.size() >= 3) {
    const std::vector<Pt>& clip = part.polys[0].pts;
    if (Area2(clip) == 0) return {};
    bool inRange = true;
    for (const Pt& p : clip) inRange &= std::fabs(p.x) < 1e9 && std::fabs(p.y) < 1e9;
    if (inRange) return ClipConvex(area[0].outer, clip);
  }
  return Intersect(area, {ClipRegion{part}}, kGuard, ok);
}

}  // namespace

Area GradientFillArea(const std::vector<Polyline>& polys, FillRule rule, double limit, bool* ok) {
  if (polys.size() == 1 && Convex(polys[0].pts)) {
    bool inside = true;
    for (const Pt& p : polys[0].pts) inside &= std::fabs(p.x) <= limit && std::fabs(p.y) <= limit;
    if (inside) {
      if (ok) *ok = true;
      Ring r = ConvexRing(polys[0].pts);
      if (r.empty()) return {};
      return Area{AreaGroup{std::move(r), {}}};
    }
  }
  return FillArea(polys, rule, limit, ok);
}

bool WithinBox(const Area& area, const RECT& box) {
  for (const AreaGroup& g : area)
    for (const IPt& p : g.outer)
      if (p.x < box.left || p.x > box.right || p.y < box.bottom || p.y > box.top) return false;
  return true;
}

Rgb GradientColour(const GradientPaint& g, double t) {
  if (g.def.stops.empty()) return g.page;
  const Rgba c = StopColour(g.def.stops, Spreaded(g.def.spread, t));
  auto byte = [](double v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
  return Blend(Rgb{byte(c.r), byte(c.g), byte(c.b)}, std::clamp(c.a * g.opacity, 0.0, 1.0), g.page);
}

std::vector<ObjSpec> GradientObjects(const Area& area, const GradientPaint& g, const PageMap& map,
                                     Warnings& warn) {
  std::vector<ObjSpec> out;
  const GradientDef& d = g.def;
  if (area.empty() || d.stops.empty()) return out;  // no stop: nothing painted
  if (d.stops.size() == 1) {
    out.push_back(Plain(FromArea(area), GradientColour(g, 0)));
    return out;
  }
  const Frame f = MakeFrame(g, map);
  const std::vector<Pt> pts = Points(area);
  const bool convex = ConvexArea(area);
  bool ok = true;

  if (!d.radial) {
    // t(q) = a x + b y + c in world units.
    const double vx = d.x2 - d.x1, vy = d.y2 - d.y1, vv = vx * vx + vy * vy;
    if (!(vv > 0)) {
      // A vector of no length paints the last stop's colour.
      out.push_back(Plain(FromArea(area), GradientColour(g, 1)));
      return out;
    }
    auto tOf = [&](Pt q) {
      const Pt u = f.fromWorld.Apply(q);
      return ((u.x - d.x1) * vx + (u.y - d.y1) * vy) / vv;
    };
    const double t0 = tOf({0, 0});
    const double ta = tOf({1, 0}) - t0, tb = tOf({0, 1}) - t0;
    double lo = 1e300, hi = -1e300;
    for (Pt p : pts) {
      lo = std::min(lo, tOf(p));
      hi = std::max(hi, tOf(p));
    }
    std::vector<double> br = Breaks(d, lo, hi);
    if (br.size() > kMaxPieces + 1) {
      warn.Once("a repeating gradient with more than 512 pieces over its shape is drawn in 512 plain bands");
      br.clear();
      for (std::size_t i = 0; i <= kMaxPieces; ++i) br.push_back(lo + (hi - lo) * double(i) / kMaxPieces);
    }
    if (br.size() < 2) br = {lo, hi};
    const double nn = ta * ta + tb * tb;
    const double len = std::sqrt(nn);
    // The slab {t0' <= t <= t1'} as a quadrilateral reaching past the plane.
    auto slab = [&](double s0, double s1) {
      const double L = 4 * kGuard;
      const Pt dir{-tb / len, ta / len};
      auto on = [&](double t) { return Pt{ta * (t - t0) / nn, tb * (t - t0) / nn}; };
      const Pt p0 = on(s0), p1 = on(s1);
      return ClipPart{{Polyline{{{p0.x - dir.x * L, p0.y - dir.y * L},
                                 {p0.x + dir.x * L, p0.y + dir.y * L},
                                 {p1.x + dir.x * L, p1.y + dir.y * L},
                                 {p1.x - dir.x * L, p1.y - dir.y * L}},
                                true}},
                      FillRule::NonZero};
    };
    const std::int16_t angle = static_cast<std::int16_t>(
        std::lround(std::fmod(std::atan2(tb, ta) * 1800 / std::numbers::pi + 3600, 3600.0)) % 3600);
    for (std::size_t i = 0; i + 1 < br.size(); ++i) {
      const double s0 = br[i], s1 = br[i + 1];
      Area piece = br.size() == 2 ? area : Cut(area, convex, slab(s0, s1), &ok);
      if (piece.empty()) continue;
      const Rgb c0 = GradientColour(g, s0 + (s1 - s0) * 1e-9), c1 = GradientColour(g, s1 - (s1 - s0) * 1e-9);
      Path path = FromArea(piece);
      if (c0 == c1 || !(hi > lo)) {
        out.push_back(Plain(std::move(path), c0));
        continue;
      }
      // The filter runs its fountain across the box of the piece turned to
      // the fountain's direction: the colours at that box's ends, on the
      // line through this slab's two colours.
      double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
      for (const Subpath& sp : path) {
        auto add = [&](Pt p) {
          bx0 = std::min(bx0, p.x);
          by0 = std::min(by0, p.y);
          bx1 = std::max(bx1, p.x);
          by1 = std::max(by1, p.y);
        };
        add(sp.start);
        for (const Segment& s : sp.segs) add(s.p);
      }
      double e0 = 1e300, e1 = -1e300;
      for (Pt q : {Pt{bx0, by0}, Pt{bx1, by0}, Pt{bx0, by1}, Pt{bx1, by1}}) {
        e0 = std::min(e0, tOf(q));
        e1 = std::max(e1, tOf(q));
      }
      auto along = [&](double t, int ch) {
        const double a = ch == 0 ? c0.r : ch == 1 ? c0.g : c0.b;
        const double b = ch == 0 ? c1.r : ch == 1 ? c1.g : c1.b;
        return a + (b - a) * (t - s0) / (s1 - s0);
      };
      bool inRange = true;
      Rgb f0, f1;
      std::uint8_t* f0c[3] = {&f0.r, &f0.g, &f0.b};
      std::uint8_t* f1c[3] = {&f1.r, &f1.g, &f1.b};
      for (int ch = 0; ch < 3; ++ch) {
        const double v0 = along(e0, ch), v1 = along(e1, ch);
        inRange &= v0 > -0.5 && v0 < 255.5 && v1 > -0.5 && v1 < 255.5;
        *f0c[ch] = static_cast<std::uint8_t>(std::lround(std::clamp(v0, 0.0, 255.0)));
        *f1c[ch] = static_cast<std::uint8_t>(std::lround(std::clamp(v1, 0.0, 255.0)));
      }
      // Where the piece lies within that extent. A piece in the middle of
      // its box (a circle, an ellipse across a turned gradient) keeps its
      // colours in range with the fountain's padding: the end colours held
      // over the same share of the extent at both ends, the run between
      // them over the piece.
      std::int16_t padding = 0;
      if (!inRange && e1 > e0) {
        double pa = 1e300, pb = -1e300;
        for (const Subpath& sp : path) {
          pa = std::min(pa, tOf(sp.start)), pb = std::max(pb, tOf(sp.start));
          for (const Segment& sg : sp.segs) pa = std::min(pa, tOf(sg.p)), pb = std::max(pb, tOf(sg.p));
        }
        pa = std::max(pa, s0), pb = std::min(pb, s1);
        const double H = e1 - e0, ma = pa - e0, mb = e1 - pb;
        const long pct = std::lround((ma + mb) / 2 / H * 100);
        if (pb > pa && std::fabs(ma - mb) <= 0.02 * H && pct >= 0 && pct < 50) {
          inRange = true;
          padding = std::int16_t(pct);
          for (int ch = 0; ch < 3; ++ch) {
            *f0c[ch] = static_cast<std::uint8_t>(std::lround(std::clamp(along(pa, ch), 0.0, 255.0)));
            *f1c[ch] = static_cast<std::uint8_t>(std::lround(std::clamp(along(pb, ch), 0.0, 255.0)));
          }
          e0 = pa, e1 = pb;
        }
      }
      if (inRange) {
        ObjSpec o = Plain(std::move(path), f0);
        // Bands no finer than the colours need, nor narrower than kBandWidth.
        const int diff = std::max({std::abs(f0.r - f1.r), std::abs(f0.g - f1.g), std::abs(f0.b - f1.b)});
        const double extent = (e1 - e0) / len;
        const int steps = std::clamp(std::min(diff / 4 + 1, int(extent / kBandWidth)), 3, 64);
        o.fountain = FountainSpec{false, angle, f0, f1, padding, {0, 0}, std::int16_t(steps)};
        out.push_back(std::move(o));
      } else {
        // The piece's box reaches far beyond its slab: plain bands instead.
        const int n = 16;
        for (int k = 0; k < n; ++k) {
          const double a = s0 + (s1 - s0) * k / n, b = s0 + (s1 - s0) * (k + 1) / n;
          Area sub = Cut(piece, ConvexArea(piece), slab(a, b), &ok);
          if (!sub.empty()) out.push_back(Plain(FromArea(sub), GradientColour(g, (a + b) / 2)));
        }
      }
    }
  } else {
    if (!(d.r > 0)) {
      // A radius of zero paints the last stop's colour.
      out.push_back(Plain(FromArea(area), GradientColour(g, 1)));
      return out;
    }
    // A focal point on or beyond the circle is moved onto it.
    double fx = d.fx - d.cx, fy = d.fy - d.cy;
    const double fl = std::hypot(fx, fy);
    if (fl > d.r * 0.999) {
      fx *= d.r * 0.999 / fl;
      fy *= d.r * 0.999 / fl;
    }
    double hi = 0;
    for (Pt p : pts) hi = std::max(hi, RadialT(d, fx, fy, f.fromWorld.Apply(p)));
    // The circle of parameter t: centre moving from the focal point to the
    // centre, radius t r.
    auto circle = [&](double t) {
      Polyline pl;
      pl.closed = true;
      const double ccx = d.cx + fx * (1 - t), ccy = d.cy + fy * (1 - t), rr = t * d.r;
      // As many sides as keep the polygon within a world unit of the
      // circle (or ellipse) on the page, 96 at most.
      const double reach = rr * std::sqrt(f.toWorld.a * f.toWorld.a + f.toWorld.b * f.toWorld.b +
                                          f.toWorld.c * f.toWorld.c + f.toWorld.d * f.toWorld.d);
      const int sides = reach > 1 ? std::clamp(int(std::ceil(std::numbers::pi / std::acos(1 - 1 / reach))),
                                               12, kCircleSides)
                                  : 12;
      pl.pts.reserve(std::size_t(sides));
      for (int k = 0; k < sides; ++k) {
        const double th = 2 * std::numbers::pi * k / sides;
        pl.pts.push_back(f.toWorld.Apply({ccx + rr * std::cos(th), ccy + rr * std::sin(th)}));
      }
      return pl;
    };
    std::vector<double> br = Breaks(d, 0, std::max(hi, 1e-9));
    if (d.spread == Spread::Pad) {
      std::erase_if(br, [](double v) { return v > 1; });
      if (br.empty() || br.back() < 1) br.push_back(1);
    }
    if (br.size() > kMaxPieces + 1) {
      warn.Once("a repeating gradient with more than 512 pieces over its shape is drawn in 512 plain rings");
      br.clear();
      for (std::size_t i = 0; i <= kMaxPieces; ++i) br.push_back(hi * double(i) / kMaxPieces);
    }
    // Concentric circles that stay circles on the page (a focal point at the
    // centre, a map that keeps angles) are the filter's own: each interval
    // between stops becomes one radial fountain. Anything else is cut into
    // discs of plain colour. Either way the pieces are painted from the
    // outside in, each over the middle of the one before, so that no seam is
    // left between them.
    const Affine& m = f.toWorld;
    const double tol = 1e-9 * std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
    const bool conformal = (std::fabs(m.a - m.d) <= tol && std::fabs(m.b + m.c) <= tol) ||
                           (std::fabs(m.a + m.d) <= tol && std::fabs(m.b - m.c) <= tol);
    const bool concentric = conformal && std::hypot(fx, fy) <= 1e-9 * d.r;
    const Pt centre = m.Apply({d.cx, d.cy});
    const double radius = d.r * std::sqrt(std::fabs(m.a * m.d - m.b * m.c));
    struct Disc {
      double outer;
      Rgb colour;
      std::optional<FountainSpec> fountain;
    };
    std::vector<Disc> discs;
    const std::size_t last = br.size() - 1;
    for (std::size_t i = 0; i < last && discs.size() < 4 * kMaxPieces; ++i) {
      const double s0 = br[i], s1 = br[i + 1];
      const Rgb a = GradientColour(g, s0 + (s1 - s0) * 1e-9), b = GradientColour(g, s1 - (s1 - s0) * 1e-9);
      if (concentric) {
        // The colour at the centre on the line through this interval's two.
        double cc[3];
        const double av[3] = {double(a.r), double(a.g), double(a.b)},
                     bv[3] = {double(b.r), double(b.g), double(b.b)};
        bool inRange = true;
        for (int ch = 0; ch < 3; ++ch) {
          cc[ch] = av[ch] - (bv[ch] - av[ch]) * s0 / (s1 - s0);
          inRange &= cc[ch] > -0.5 && cc[ch] < 255.5;
        }
        if (inRange && !(a == b)) {
          auto byte = [](double v) {
            return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
          };
          FountainSpec fs{true, 0, b, Rgb{byte(cc[0]), byte(cc[1]), byte(cc[2])}};
          discs.push_back({s1, b, fs});
          continue;
        }
      }
      const int diff = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
      const double width = (s1 - s0) * radius;
      const int n = std::clamp(std::min(diff / 4, int(width / kBandWidth)), 1, 64);
      for (int k = 0; k < n; ++k) {
        const double u0 = s0 + (s1 - s0) * k / n, u1 = s0 + (s1 - s0) * (k + 1) / n;
        discs.push_back({u1, GradientColour(g, (u0 + u1) / 2), std::nullopt});
      }
    }
    const bool padOut = d.spread == Spread::Pad && hi > 1;
    // Beyond the last circle (pad): the last stop's colour over the whole shape.
    if (padOut && !(concentric && !discs.empty() && discs.back().fountain))
      out.push_back(Plain(FromArea(area), GradientColour(g, 1)));
    for (std::size_t i = discs.size(); i-- > 0;) {
      const bool whole = padOut && i + 1 == discs.size() && discs[i].fountain;
      Area piece =
          whole ? area : Cut(area, convex, ClipPart{{circle(discs[i].outer)}, FillRule::NonZero}, &ok);
      if (piece.empty()) continue;
      ObjSpec o = Plain(FromArea(piece), discs[i].colour);
      if (discs[i].fountain) {
        // The filter puts its centre at the box's centre moved by a percentage
        // of the box, and its outer circle at the farthest corner less the
        // padding: both chosen so that they land on this gradient's.
        FountainSpec fs = *discs[i].fountain;
        double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
        for (const Subpath& sp : o.path) {
          for (Pt q : {sp.start}) {
            bx0 = std::min(bx0, q.x);
            by0 = std::min(by0, q.y);
            bx1 = std::max(bx1, q.x);
            by1 = std::max(by1, q.y);
          }
          for (const Segment& sg : sp.segs) {
            bx0 = std::min(bx0, sg.p.x);
            by0 = std::min(by0, sg.p.y);
            bx1 = std::max(bx1, sg.p.x);
            by1 = std::max(by1, sg.p.y);
          }
        }
        const double w = bx1 - bx0, h = by1 - by0;
        const long ox = w > 0 ? std::lround((centre.x - (bx0 + bx1) / 2) * 100 / w) : 0;
        const long oy = h > 0 ? std::lround((centre.y - (by0 + by1) / 2) * 100 / h) : 0;
        fs.offset = POINT{std::int16_t(std::clamp(ox, -32767L, 32767L)),
                          std::int16_t(std::clamp(oy, -32767L, 32767L))};
        const double fcx = std::trunc((bx0 + bx1) / 2) + std::trunc(w * fs.offset.x / 100);
        const double fcy = std::trunc((by0 + by1) / 2) + std::trunc(h * fs.offset.y / 100);
        double far = 0;
        for (double x : {bx0, bx1})
          for (double y : {by0, by1}) far = std::max(far, (x - fcx) * (x - fcx) + (y - fcy) * (y - fcy));
        const double R = std::round(std::sqrt(far));
        const double r0 = discs[i].outer * radius;
        const int diff =
            std::max({std::abs(fs.c1.r - fs.c2.r), std::abs(fs.c1.g - fs.c2.g), std::abs(fs.c1.b - fs.c2.b)});
        const int steps = std::clamp(std::min(diff / 4 + 1, int(r0 / kBandWidth)), 2, 64);
        fs.steps = std::int16_t(steps);
        const double pad = R > 0 ? (R - r0) * steps / (steps + 1) * 100 / R : 0;
        fs.padding = std::int16_t(std::clamp(std::lround(pad), -3000L, 100L));
        o.fountain = fs;
      }
      out.push_back(std::move(o));
    }
  }
  if (!ok) warn.Once("a gradient piece with numbers too large to cut is left out");
  return out;
}

namespace {

constexpr int kMaxTiles = 4096;
// Shapes the host lays out for one pattern, nested patterns' copies included.
constexpr std::size_t kMaxTileShapes = 1 << 16;

void Move(Path& p, Pt d) {
  for (Subpath& sp : p) {
    sp.start = {sp.start.x + d.x, sp.start.y + d.y};
    for (Segment& s : sp.segs) {
      s.c1 = {s.c1.x + d.x, s.c1.y + d.y};
      s.c2 = {s.c2.x + d.x, s.c2.y + d.y};
      s.p = {s.p.x + d.x, s.p.y + d.y};
    }
  }
}

std::shared_ptr<const PatternPaint> MovedPattern(const PatternPaint& p, Pt d, std::size_t* budget);

// A shape moved by d on the page, with everything placed on it: clip path,
// gradients, patterns, the map of a stroke drawn in its own coordinates.
Shape Moved(const Shape& s, Pt d, std::size_t* budget) {
  Shape m = s;
  Move(m.path, d);
  const Affine by{1, 0, 0, 1, d.x, d.y};
  if (s.clip) {
    auto c = std::make_shared<ClipRegions>(*s.clip);
    for (auto& region : *c)
      for (ClipShape& part : region) Move(part.path, d);
    m.clip = c;
  }
  for (auto* gp : {&m.fillGradient, &m.strokeGradient})
    if (*gp) {
      auto copy = std::make_shared<GradientPaint>(**gp);
      copy->toPage = by.After(copy->toPage);
      *gp = copy;
    }
  if (m.user) m.user->toPage = by.After(m.user->toPage);
  if (s.fillPattern) m.fillPattern = MovedPattern(*s.fillPattern, d, budget);
  if (s.strokePattern) m.strokePattern = MovedPattern(*s.strokePattern, d, budget);
  return m;
}

std::shared_ptr<const PatternPaint> MovedPattern(const PatternPaint& p, Pt d, std::size_t* budget) {
  auto c = std::make_shared<PatternPaint>();
  c->x = p.x + d.x;
  c->y = p.y + d.y;
  c->w = p.w;
  c->h = p.h;
  c->origin = {p.origin.x + d.x, p.origin.y + d.y};
  c->u = p.u;
  c->v = p.v;
  c->upright = p.upright;
  for (const Shape& s : p.shapes) {
    if (*budget == 0) break;
    --*budget;
    c->shapes.push_back(Moved(s, d, budget));
  }
  return c;
}

}  // namespace

std::vector<Shape> PatternTiles(const Area& area, const PatternPaint& p, const PageMap& map, Warnings& warn) {
  std::vector<Shape> out;
  const double det = p.u.x * p.v.y - p.u.y * p.v.x;
  if (area.empty() || p.shapes.empty() || !std::isfinite(det) || det == 0) return out;
  auto toPage = [&](Pt w) { return Pt{w.x / map.scale + map.width / 2, map.height / 2 - w.y / map.scale}; };
  // The area's extent in tile units and in world units.
  double i0 = 1e300, i1 = -1e300, j0 = 1e300, j1 = -1e300;
  double wx0 = 1e300, wx1 = -1e300, wy0 = 1e300, wy1 = -1e300;
  for (const AreaGroup& g : area)
    for (const IPt& w : g.outer) {
      wx0 = std::min(wx0, double(w.x)), wx1 = std::max(wx1, double(w.x));
      wy0 = std::min(wy0, double(w.y)), wy1 = std::max(wy1, double(w.y));
      const Pt q = toPage({double(w.x), double(w.y)});
      const double dx = q.x - p.origin.x, dy = q.y - p.origin.y;
      const double i = (dx * p.v.y - dy * p.v.x) / det, j = (p.u.x * dy - p.u.y * dx) / det;
      i0 = std::min(i0, i), i1 = std::max(i1, i), j0 = std::min(j0, j), j1 = std::max(j1, j);
    }
  if (!std::isfinite(i0) || !std::isfinite(i1) || !std::isfinite(j0) || !std::isfinite(j1)) return out;
  i0 = std::floor(i0), j0 = std::floor(j0);
  bool capped = false, ok = true;
  std::size_t budget = kMaxTileShapes;
  // Tiles looked at, those outside the area's box among them: bounded too.
  long looked = 0;
  int tiles = 0;
  for (double j = j0; j < j1 && !capped; ++j)
    for (double i = i0; i < i1 && !capped; ++i) {
      if (++looked > 16L * kMaxTiles || tiles == kMaxTiles || budget == 0) {
        capped = true;
        break;
      }
      const Pt c{p.origin.x + i * p.u.x + j * p.v.x, p.origin.y + i * p.u.y + j * p.v.y};
      Polyline tile;
      tile.closed = true;
      double tx0 = 1e300, tx1 = -1e300, ty0 = 1e300, ty1 = -1e300;
      for (Pt q : {c, Pt{c.x + p.u.x, c.y + p.u.y}, Pt{c.x + p.u.x + p.v.x, c.y + p.u.y + p.v.y},
                   Pt{c.x + p.v.x, c.y + p.v.y}}) {
        const Pt w = map.ToWorld(q);
        tile.pts.push_back(w);
        tx0 = std::min(tx0, w.x), tx1 = std::max(tx1, w.x), ty0 = std::min(ty0, w.y),
        ty1 = std::max(ty1, w.y);
      }
      if (tx1 < wx0 || tx0 > wx1 || ty1 < wy0 || ty0 > wy1) continue;
      const Area piece = Intersect(area, {ClipRegion{ClipPart{{tile}, FillRule::NonZero}}}, kGuard, &ok);
      if (piece.empty()) continue;
      ++tiles;
      // The part of the area in this tile, as a clip path on the page.
      ClipShape cs;
      cs.rule = FillRule::EvenOdd;
      for (const Ring& r : Rings(piece)) {
        Subpath sp;
        sp.start = toPage({double(r[0].x), double(r[0].y)});
        for (std::size_t k = 1; k < r.size(); ++k)
          sp.segs.push_back({false, {}, {}, toPage({double(r[k].x), double(r[k].y)})});
        sp.closed = true;
        cs.path.push_back(std::move(sp));
      }
      const Pt d{i * p.u.x + j * p.v.x, i * p.u.y + j * p.v.y};
      for (const Shape& s : p.shapes) {
        if (budget == 0) {
          capped = true;
          break;
        }
        --budget;
        Shape m = Moved(s, d, &budget);
        auto clip = m.clip ? std::make_shared<ClipRegions>(*m.clip) : std::make_shared<ClipRegions>();
        clip->push_back({cs});
        m.clip = std::move(clip);
        out.push_back(std::move(m));
      }
    }
  if (capped)
    warn.Once("a pattern's tiles are far smaller than its shape: only the first 4096 tiles are drawn");
  if (!ok) warn.Once("a pattern tile with numbers too large to cut is left out");
  return out;
}

}  // namespace host
