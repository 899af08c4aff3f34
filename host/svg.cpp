// Walking an SVG document into painted shapes: the element tree with its
// nested transforms, the cascade of presentation attributes and the style
// attribute, <use> references and gradient paint.
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <numbers>
#include <sstream>

#include "host/svg.h"

namespace host {

void Warnings::Once(const std::string& text) {
  if (seen_.insert(text).second && sink_) sink_(text);
}

namespace {

constexpr int kMaxDepth = 200;             // nesting of groups and references
// Guards against <use> fan-out bombs: a few kilobytes can name millions of
// elements. Shapes go to the filter as they are walked, so these bound the
// time and the size of the file; memory stays that of the document.
constexpr long kMaxElementVisits = 1000000;
constexpr std::size_t kMaxShapes = 500000;

std::string LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

bool HasPrefix(const char* name) { return std::strchr(name, ':') != nullptr; }

std::string Trimmed(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

enum class PaintKind { None, Colour, CurrentColour };
struct Paint {
  PaintKind kind = PaintKind::None;
  Rgb rgb;
};

// The inherited properties, in user units of the element that set them.
struct Style {
  Paint fill{PaintKind::Colour, {0, 0, 0}};
  Paint stroke{PaintKind::None, {}};
  double strokeWidth = 1;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  FillRule fillRule = FillRule::NonZero;
  bool visible = true;
  std::vector<double> dashes;
  double dashOffset = 0;
  Rgb colour{0, 0, 0};
};

struct Viewport {
  double w = 0, h = 0;
  double Diagonal() const { return std::sqrt((w * w + h * h) / 2); }
};

// Attributes every element may carry without effect on the picture.
bool Ignorable(const char* name) {
  static const char* const kNames[] = {"id", "xmlns", "version", "baseProfile", "class",
                                       "zoomAndPan", "contentScriptType", "contentStyleType",
                                       "requiredFeatures", "requiredExtensions", "systemLanguage",
                                       "externalResourcesRequired", "focusable", "tabindex",
                                       "xlink:href", "href"};
  for (const char* n : kNames)
    if (std::strcmp(n, name) == 0) return true;
  // xmlns:*, xml:*, and attributes of other vocabularies (inkscape:, d:, ...)
  return HasPrefix(name);
}

class Walker {
 public:
  Walker(ShapeSink* out, Warnings& warn) : out_(out), warn_(warn) {}

  bool Run(const pugi::xml_document& doc, std::string* error);

 private:
  void IndexIds(const pugi::xml_node& root);
  struct Context;
  void Element(const pugi::xml_node& n, const Affine& ctm, const Style& parent, const Viewport& vp,
               int depth);
  // One function per element kind.
  void Group(const Context& c);
  void Switch(const Context& c);
  void NestedSvg(const Context& c);
  void Use(const Context& c);
  void PathElement(const Context& c);
  void Rect(const Context& c);
  void Ellipse(const Context& c);
  void Line(const Context& c);
  void Poly(const Context& c);
  void Children(const pugi::xml_node& n, const Affine& ctm, const Style& st, const Viewport& vp,
                int depth);
  bool ApplyProperty(const std::string& name, const std::string& value, Style& st,
                     const Style& parent, const Viewport& vp, bool fromStyle);
  void ResolveStyle(const pugi::xml_node& n, const Style& parent, const Viewport& vp, Style& st,
                    std::initializer_list<const char*> geometry);
  bool ParsePaint(const std::string& value, Paint* p);
  // The paint of fill="url(#id)" or stroke="url(#id)": the element the
  // reference names, made into a paint. False when that element is no
  // paint server this host draws (the value's fallback then applies).
  bool PaintServer(const pugi::xml_node& server, Paint* p);
  // What a shape is painted with, once its style is known.
  std::optional<Rgb> PaintFor(const Paint& p, const Style& st) const;
  bool GradientAverage(const pugi::xml_node& g, Rgb* out);
  // The viewport transform of an <svg> (or a <symbol> through <use>).
  Affine ViewBoxTransform(const pugi::xml_node& n, double w, double h, double* vbw, double* vbh);
  void Emit(Path path, const Affine& ctm, const Style& st);
  double Len(const pugi::xml_node& n, const char* attr, double percentOf, double dflt);

  ShapeSink* out_;
  std::size_t shapes_ = 0;
  Warnings& warn_;
  std::map<std::string, pugi::xml_node> ids_;
  std::vector<const void*> useStack_;
  long visits_ = 0;
};

void Walker::IndexIds(const pugi::xml_node& root) {
  // Iterative, so that deeply nested hostile files cannot exhaust the stack.
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() != pugi::node_element) continue;
    if (const char* id = n.attribute("id").value(); *id) ids_.emplace(id, n);
    for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  }
}

double Walker::Len(const pugi::xml_node& n, const char* attr, double percentOf, double dflt) {
  pugi::xml_attribute a = n.attribute(attr);
  if (!a) return dflt;
  double v;
  if (!ParseLength(a.value(), percentOf, &v)) {
    warn_.Once(std::string("malformed length in attribute '") + attr + "' ignored");
    return dflt;
  }
  return v;
}

bool Walker::GradientAverage(const pugi::xml_node& start, Rgb* out) {
  // Stops may come from the gradient this one refers to.
  pugi::xml_node g = start;
  for (int hops = 0; g && hops < 16; ++hops) {
    std::vector<std::pair<double, Rgb>> stops;
    double last = 0;
    for (pugi::xml_node s = g.first_child(); s; s = s.next_sibling()) {
      if (s.type() != pugi::node_element || LocalName(s.name()) != "stop") continue;
      double off = 0;
      std::string o = Trimmed(s.attribute("offset").value());
      if (!o.empty()) {
        bool pct = o.back() == '%';
        off = std::strtod(o.c_str(), nullptr) / (pct ? 100.0 : 1.0);
      }
      off = std::clamp(off, last, 1.0);
      last = off;
      Rgb c{0, 0, 0};
      std::string colour = s.attribute("stop-color").value();
      std::string style = s.attribute("style").value();
      if (auto p = style.find("stop-color"); p != std::string::npos) {
        auto colon = style.find(':', p);
        auto semi = style.find(';', p);
        if (colon != std::string::npos)
          colour = style.substr(colon + 1, semi == std::string::npos ? std::string::npos : semi - colon - 1);
      }
      if (!colour.empty()) ParseColour(colour, &c);
      stops.emplace_back(off, c);
    }
    if (!stops.empty()) {
      // The mean of the colour along the gradient: the ends are padded, the
      // pieces between stops blend linearly.
      double acc[3] = {0, 0, 0};
      auto add = [&](const Rgb& a, const Rgb& b, double w) {
        acc[0] += w * (a.r + b.r) / 2;
        acc[1] += w * (a.g + b.g) / 2;
        acc[2] += w * (a.b + b.b) / 2;
      };
      add(stops.front().second, stops.front().second, stops.front().first);
      for (std::size_t i = 1; i < stops.size(); ++i)
        add(stops[i - 1].second, stops[i].second, stops[i].first - stops[i - 1].first);
      add(stops.back().second, stops.back().second, 1 - stops.back().first);
      *out = {static_cast<std::uint8_t>(std::lround(std::clamp(acc[0], 0.0, 255.0))),
              static_cast<std::uint8_t>(std::lround(std::clamp(acc[1], 0.0, 255.0))),
              static_cast<std::uint8_t>(std::lround(std::clamp(acc[2], 0.0, 255.0)))};
      return true;
    }
    const char* href = g.attribute("xlink:href").value();
    if (!*href) href = g.attribute("href").value();
    if (*href != '#') break;
    auto it = ids_.find(href + 1);
    if (it == ids_.end()) break;
    g = it->second;
  }
  return false;
}

bool Walker::PaintServer(const pugi::xml_node& server, Paint* p) {
  const std::string kind = LocalName(server.name());
  if (kind == "linearGradient" || kind == "radialGradient") {
    Rgb avg;
    if (GradientAverage(server, &avg)) {
      warn_.Once("gradients are exported as a uniform fill of their average colour");
      *p = {PaintKind::Colour, avg};
      return true;
    }
    *p = {PaintKind::None, {}};  // a gradient without stops paints nothing
    return true;
  }
  warn_.Once("unsupported paint server <" + kind + "> ignored");
  return false;
}

bool Walker::ParsePaint(const std::string& value, Paint* p) {
  std::string v = Trimmed(value);
  if (v == "none") {
    *p = {PaintKind::None, {}};
    return true;
  }
  if (v == "currentColor") {
    *p = {PaintKind::CurrentColour, {}};
    return true;
  }
  if (v.rfind("url(", 0) == 0) {
    auto close = v.find(')');
    if (close == std::string::npos) return false;
    std::string ref = Trimmed(v.substr(4, close - 4));
    if (!ref.empty() && (ref.front() == '"' || ref.front() == '\'')) ref = ref.substr(1, ref.size() - 2);
    std::string fallback = Trimmed(v.substr(close + 1));
    if (!ref.empty() && ref[0] == '#') {
      auto it = ids_.find(ref.substr(1));
      if (it != ids_.end() && PaintServer(it->second, p)) return true;
    }
    if (!fallback.empty()) return ParsePaint(fallback, p);
    *p = {PaintKind::None, {}};
    return true;
  }
  Rgb c;
  if (!ParseColour(v, &c)) return false;
  *p = {PaintKind::Colour, c};
  return true;
}

bool Walker::ApplyProperty(const std::string& name, const std::string& rawValue, Style& st,
                           const Style& parent, const Viewport& vp, bool fromStyle) {
  const std::string value = Trimmed(rawValue);
  const bool inherit = value == "inherit";
  auto bad = [&] { warn_.Once("invalid value '" + value + "' of '" + name + "' ignored"); };
  if (name == "fill" || name == "stroke") {
    Paint& target = name == "fill" ? st.fill : st.stroke;
    if (inherit) {
      target = name == "fill" ? parent.fill : parent.stroke;
    } else if (!ParsePaint(value, &target)) {
      bad();
    }
  } else if (name == "color") {
    if (inherit) st.colour = parent.colour;
    else if (!ParseColour(value, &st.colour)) bad();
  } else if (name == "stroke-width") {
    double w;
    if (inherit) st.strokeWidth = parent.strokeWidth;
    else if (ParseLength(value, vp.Diagonal(), &w) && w >= 0) st.strokeWidth = w;
    else bad();
  } else if (name == "stroke-linecap") {
    if (inherit) st.cap = parent.cap;
    else if (value == "butt") st.cap = Cap::Butt;
    else if (value == "round") st.cap = Cap::Round;
    else if (value == "square") st.cap = Cap::Square;
    else bad();
  } else if (name == "stroke-linejoin") {
    if (inherit) st.join = parent.join;
    else if (value == "miter") st.join = Join::Miter;
    else if (value == "round") st.join = Join::Round;
    else if (value == "bevel") st.join = Join::Bevel;
    else bad();
  } else if (name == "fill-rule") {
    if (inherit) st.fillRule = parent.fillRule;
    else if (value == "nonzero") st.fillRule = FillRule::NonZero;
    else if (value == "evenodd") st.fillRule = FillRule::EvenOdd;
    else bad();
  } else if (name == "visibility") {
    if (inherit) st.visible = parent.visible;
    else if (value == "visible") st.visible = true;
    else if (value == "hidden" || value == "collapse") st.visible = false;
    else bad();
  } else if (name == "display") {
    // handled by the caller (not inherited)
  } else if (name == "stroke-dasharray") {
    if (inherit) {
      st.dashes = parent.dashes;
    } else if (value == "none") {
      st.dashes.clear();
    } else {
      std::vector<double> d;
      std::string v = value;
      std::replace(v.begin(), v.end(), ',', ' ');
      std::istringstream in(v);
      std::string tok;
      bool okAll = true;
      double sum = 0;
      while (in >> tok) {
        double x;
        if (!ParseLength(tok, vp.Diagonal(), &x) || x < 0) okAll = false;
        else d.push_back(x), sum += x;
      }
      if (!okAll || d.empty()) {
        bad();
      } else if (sum == 0) {
        st.dashes.clear();  // all zero: a solid line
      } else {
        if (d.size() % 2) d.insert(d.end(), d.begin(), d.end());
        st.dashes = d;
      }
    }
  } else if (name == "stroke-dashoffset") {
    double o;
    if (inherit) st.dashOffset = parent.dashOffset;
    else if (ParseLength(value, vp.Diagonal(), &o)) st.dashOffset = o;
    else bad();
  } else if (name == "stroke-miterlimit") {
    // The recorder mitres without a limit; only the default passes unnamed.
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (!(end && *end == '\0' && v == 4)) warn_.Once("unsupported property 'stroke-miterlimit' ignored");
  } else if (name == "opacity" || name == "fill-opacity" || name == "stroke-opacity") {
    char* end = nullptr;
    double o = std::strtod(value.c_str(), &end);
    if (!(end && *end == '\0' && o >= 1)) warn_.Once("unsupported property '" + name + "' ignored");
  } else {
    return false;
  }
  (void)fromStyle;
  return true;
}

void Walker::ResolveStyle(const pugi::xml_node& n, const Style& parent, const Viewport& vp,
                          Style& st, std::initializer_list<const char*> geometry) {
  st = parent;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    if (Ignorable(name) || std::strcmp(name, "style") == 0 || std::strcmp(name, "transform") == 0)
      continue;
    bool isGeometry = false;
    for (const char* g : geometry)
      if (std::strcmp(g, name) == 0) isGeometry = true;
    if (isGeometry) continue;
    if (!ApplyProperty(name, a.value(), st, parent, vp, false))
      warn_.Once(std::string("unsupported attribute '") + name + "' ignored");
  }
  // The style attribute overrides the presentation attributes.
  std::string style = n.attribute("style").value();
  std::size_t pos = 0;
  while (pos < style.size()) {
    std::size_t semi = style.find(';', pos);
    if (semi == std::string::npos) semi = style.size();
    std::string decl = style.substr(pos, semi - pos);
    pos = semi + 1;
    std::size_t colon = decl.find(':');
    if (colon == std::string::npos) continue;
    std::string name = Trimmed(decl.substr(0, colon));
    std::string value = decl.substr(colon + 1);
    if (auto imp = value.find("!important"); imp != std::string::npos) value.erase(imp);
    if (name.empty()) continue;
    if (!ApplyProperty(name, value, st, parent, vp, true))
      warn_.Once("unsupported property '" + name + "' ignored");
  }
}

// display is not inherited: "none" on an element removes it and its subtree.
bool DisplayNone(const pugi::xml_node& n) {
  if (std::string(Trimmed(n.attribute("display").value())) == "none") return true;
  std::string style = n.attribute("style").value();
  std::size_t p = style.find("display");
  while (p != std::string::npos) {
    std::size_t colon = style.find(':', p);
    if (colon == std::string::npos) break;
    if (Trimmed(style.substr(p + 7, colon - p - 7)).empty()) {
      std::size_t semi = style.find(';', colon);
      return Trimmed(style.substr(colon + 1, semi == std::string::npos ? std::string::npos : semi - colon - 1)) ==
             "none";
    }
    p = style.find("display", p + 1);
  }
  return false;
}

Affine Walker::ViewBoxTransform(const pugi::xml_node& n, double w, double h, double* vbw,
                                double* vbh) {
  *vbw = w;
  *vbh = h;
  const char* vb = n.attribute("viewBox").value();
  if (!*vb) return {};
  std::string s = vb;
  std::replace(s.begin(), s.end(), ',', ' ');
  std::istringstream in(s);
  double x, y, bw, bh;
  if (!(in >> x >> y >> bw >> bh) || !(bw > 0) || !(bh > 0)) {
    warn_.Once("malformed viewBox ignored");
    return {};
  }
  *vbw = bw;
  *vbh = bh;
  std::string par = Trimmed(n.attribute("preserveAspectRatio").value());
  double sx = w / bw, sy = h / bh;
  double tx = -x * sx, ty = -y * sy;
  if (par.rfind("none", 0) != 0) {
    const bool slice = par.find("slice") != std::string::npos;
    const double s = slice ? std::max(sx, sy) : std::min(sx, sy);
    std::string align = par.empty() ? "xMidYMid" : par.substr(0, par.find(' '));
    double fx = 0.5, fy = 0.5;
    if (align.find("xMin") != std::string::npos) fx = 0;
    if (align.find("xMax") != std::string::npos) fx = 1;
    if (align.find("YMin") != std::string::npos) fy = 0;
    if (align.find("YMax") != std::string::npos) fy = 1;
    sx = sy = s;
    tx = -x * s + (w - bw * s) * fx;
    ty = -y * s + (h - bh * s) * fy;
  }
  return {sx, 0, 0, sy, tx, ty};
}

std::optional<Rgb> Walker::PaintFor(const Paint& p, const Style& st) const {
  if (p.kind == PaintKind::None) return std::nullopt;
  return p.kind == PaintKind::CurrentColour ? st.colour : p.rgb;
}

// A map that squeezes the plane onto a line (or nearly: its two singular
// values a million times apart), or has numbers that are not finite. Such a
// shape has no area on the page, and stroking it in its own coordinates
// would take without end.
bool Degenerate(const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return true;
  const double p = (m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d) / 2;
  const double q = std::hypot((m.a * m.a + m.b * m.b - m.c * m.c - m.d * m.d) / 2, m.a * m.c + m.b * m.d);
  const double big = std::sqrt(p + q);
  const double det = std::fabs(m.a * m.d - m.b * m.c);
  if (!std::isfinite(big) || !std::isfinite(det)) return true;
  // smallest singular value = det / biggest
  return !(big > 0) || !(det / big > big * 1e-6);
}

void Walker::Emit(Path path, const Affine& ctm, const Style& st) {
  if (!st.visible || path.empty()) return;
  if (Degenerate(ctm)) {
    warn_.Once("a shape under a degenerate transform (it has no area on the page) is left out");
    return;
  }
  if (shapes_ >= kMaxShapes) {
    warn_.Once("the drawing has too many shapes; the rest is left out");
    return;
  }
  Shape s;
  s.fill = PaintFor(st.fill, st);
  s.stroke = PaintFor(st.stroke, st);
  const double k = ctm.MeanScale();
  s.strokeWidth = st.strokeWidth * k;
  if (s.strokeWidth <= 0) s.stroke.reset();
  if (!s.fill && !s.stroke) return;
  s.cap = st.cap;
  s.join = st.join;
  s.fillRule = st.fillRule;
  for (double d : st.dashes) s.dashes.push_back(d * k);
  s.dashOffset = st.dashOffset * k;
  // Angles kept: a rotation and a uniform scale, perhaps mirrored.
  const double tol = 1e-9 * std::max({std::fabs(ctm.a), std::fabs(ctm.b), std::fabs(ctm.c), std::fabs(ctm.d), 1e-300});
  const bool conformal = (std::fabs(ctm.a - ctm.d) <= tol && std::fabs(ctm.b + ctm.c) <= tol) ||
                         (std::fabs(ctm.a + ctm.d) <= tol && std::fabs(ctm.b - ctm.c) <= tol);
  if (s.stroke && !conformal && k > 0)
    s.user = Shape::UserStroke{path, ctm, st.strokeWidth, st.dashes, st.dashOffset};
  TransformPath(path, ctm);
  s.path = std::move(path);
  ++shapes_;
  out_->Add(std::move(s));
}

void Walker::Children(const pugi::xml_node& n, const Affine& ctm, const Style& st,
                      const Viewport& vp, int depth) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) Element(c, ctm, st, vp, depth + 1);
}

// What every element kind gets: the node, its transform already applied,
// the parent's style and the viewport its lengths are relative to.
struct Walker::Context {
  const pugi::xml_node& n;
  Affine ctm;
  const Style& parent;
  const Viewport& vp;
  int depth;
};

void Walker::Element(const pugi::xml_node& n, const Affine& parentCtm, const Style& parent,
                     const Viewport& vp, int depth) {
  if (++visits_ > kMaxElementVisits) {
    warn_.Once("the drawing has too many elements; the rest is left out");
    return;
  }
  if (depth > kMaxDepth) {
    warn_.Once("elements nested too deeply are left out");
    return;
  }
  const char* rawName = n.name();
  if (HasPrefix(rawName) && std::strncmp(rawName, "svg:", 4) != 0) return;  // other vocabularies
  const std::string name = LocalName(rawName);
  static const char* const kSilent[] = {"defs", "title", "desc", "metadata", "linearGradient",
                                        "radialGradient", "symbol", "stop"};
  for (const char* s : kSilent)
    if (name == s) return;
  if (DisplayNone(n)) return;

  Affine ctm = parentCtm;
  if (pugi::xml_attribute t = n.attribute("transform")) {
    Affine m;
    if (ParseTransform(t.value(), &m)) ctm = parentCtm.After(m);
    else warn_.Once("malformed transform ignored");
  }
  using Handler = void (Walker::*)(const Context&);
  static const std::pair<const char*, Handler> kKinds[] = {
      {"g", &Walker::Group},         {"a", &Walker::Group},        {"switch", &Walker::Switch},
      {"svg", &Walker::NestedSvg},   {"use", &Walker::Use},        {"path", &Walker::PathElement},
      {"rect", &Walker::Rect},       {"circle", &Walker::Ellipse}, {"ellipse", &Walker::Ellipse},
      {"line", &Walker::Line},       {"polyline", &Walker::Poly},  {"polygon", &Walker::Poly},
  };
  const Context c{n, ctm, parent, vp, depth};
  for (const auto& [kind, handler] : kKinds)
    if (name == kind) return (this->*handler)(c);
  if (name == "style") warn_.Once("unsupported element <style> (style sheets) ignored");
  else warn_.Once("unsupported element <" + name + "> ignored");
}

void Walker::Group(const Context& c) {
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"target", "xlink:title"});
  Children(c.n, c.ctm, st, c.vp, c.depth);
}

void Walker::Switch(const Context& c) {
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"target", "xlink:title"});
  // The first child whose conditions hold: without feature tests, the first.
  for (pugi::xml_node k = c.n.first_child(); k; k = k.next_sibling())
    if (k.type() == pugi::node_element && !HasPrefix(k.name())) {
      Element(k, c.ctm, st, c.vp, c.depth + 1);
      break;
    }
}

void Walker::NestedSvg(const Context& c) {
  // A nested viewport (the root is handled in Run).
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"x", "y", "width", "height", "viewBox", "preserveAspectRatio"});
  const double W = c.vp.w, H = c.vp.h;
  double x = Len(c.n, "x", W, 0), y = Len(c.n, "y", H, 0);
  double w = Len(c.n, "width", W, W), h = Len(c.n, "height", H, H);
  if (w <= 0 || h <= 0) return;
  double vbw, vbh;
  Affine inner = Affine{1, 0, 0, 1, x, y}.After(ViewBoxTransform(c.n, w, h, &vbw, &vbh));
  warn_.Once("nested <svg> viewports are not clipped");
  Children(c.n, c.ctm.After(inner), st, Viewport{vbw, vbh}, c.depth);
}

void Walker::Use(const Context& c) {
  const pugi::xml_node& n = c.n;
  Style st;
  ResolveStyle(n, c.parent, c.vp, st, {"x", "y", "width", "height"});
  const double W = c.vp.w, H = c.vp.h;
  const char* href = n.attribute("xlink:href").value();
  if (!*href) href = n.attribute("href").value();
  if (*href != '#') {
    if (*href) warn_.Once("references to other files in <use> are not followed");
    return;
  }
  auto it = ids_.find(href + 1);
  if (it == ids_.end()) return;
  const void* key = it->second.internal_object();
  if (std::find(useStack_.begin(), useStack_.end(), key) != useStack_.end()) {
    warn_.Once("a <use> that refers to itself is left out");
    return;
  }
  // A reference to an ancestor would draw itself forever as well.
  for (pugi::xml_node a = n.parent(); a; a = a.parent())
    if (a == it->second) {
      warn_.Once("a <use> that refers to itself is left out");
      return;
    }
  const Affine place = c.ctm.After(Affine{1, 0, 0, 1, Len(n, "x", W, 0), Len(n, "y", H, 0)});
  useStack_.push_back(key);
  const pugi::xml_node target = it->second;
  if (LocalName(target.name()) == "symbol") {
    Style sym;
    ResolveStyle(target, st, c.vp, sym, {"viewBox", "preserveAspectRatio", "x", "y", "width", "height"});
    double w = Len(n, "width", W, W), h = Len(n, "height", H, H);
    double vbw, vbh;
    Affine inner = ViewBoxTransform(target, w, h, &vbw, &vbh);
    Children(target, place.After(inner), sym, Viewport{vbw, vbh}, c.depth + 1);
  } else {
    Element(target, place, st, c.vp, c.depth + 1);
  }
  useStack_.pop_back();
}

void Walker::PathElement(const Context& c) {
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"d", "pathLength"});
  bool ok = true;
  Path p = ParsePathData(c.n.attribute("d").value(), &ok);
  if (!ok) warn_.Once("error in path data: drawn up to the error");
  Emit(std::move(p), c.ctm, st);
}

void Walker::Rect(const Context& c) {
  const pugi::xml_node& n = c.n;
  Style st;
  ResolveStyle(n, c.parent, c.vp, st, {"x", "y", "width", "height", "rx", "ry"});
  const double W = c.vp.w, H = c.vp.h;
  double x = Len(n, "x", W, 0), y = Len(n, "y", H, 0);
  double w = Len(n, "width", W, 0), h = Len(n, "height", H, 0);
  if (!(w > 0) || !(h > 0)) return;
  double rx = Len(n, "rx", W, -1), ry = Len(n, "ry", H, -1);
  if (rx < 0 && ry < 0) rx = ry = 0;
  else if (rx < 0) rx = ry;
  else if (ry < 0) ry = rx;
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  Subpath sp;
  if (rx > 0 && ry > 0) {
    sp.start = {x + rx, y};
    sp.segs.push_back({false, {}, {}, {x + w - rx, y}});
    AppendArc(sp, {x + w - rx, y}, rx, ry, 0, false, true, {x + w, y + ry});
    sp.segs.push_back({false, {}, {}, {x + w, y + h - ry}});
    AppendArc(sp, {x + w, y + h - ry}, rx, ry, 0, false, true, {x + w - rx, y + h});
    sp.segs.push_back({false, {}, {}, {x + rx, y + h}});
    AppendArc(sp, {x + rx, y + h}, rx, ry, 0, false, true, {x, y + h - ry});
    sp.segs.push_back({false, {}, {}, {x, y + ry}});
    AppendArc(sp, {x, y + ry}, rx, ry, 0, false, true, {x + rx, y});
  } else {
    sp.start = {x, y};
    sp.segs = {{false, {}, {}, {x + w, y}}, {false, {}, {}, {x + w, y + h}}, {false, {}, {}, {x, y + h}}};
  }
  sp.closed = true;
  Emit({sp}, c.ctm, st);
}

void Walker::Ellipse(const Context& c) {
  const pugi::xml_node& n = c.n;
  const bool circle = LocalName(n.name()) == "circle";
  Style st;
  ResolveStyle(n, c.parent, c.vp, st, {"cx", "cy", "r", "rx", "ry"});
  const double W = c.vp.w, H = c.vp.h;
  double cx = Len(n, "cx", W, 0), cy = Len(n, "cy", H, 0);
  double rx = circle ? Len(n, "r", c.vp.Diagonal(), 0) : Len(n, "rx", W, 0);
  double ry = circle ? rx : Len(n, "ry", H, 0);
  if (!(rx > 0) || !(ry > 0)) return;
  Subpath sp;
  sp.start = {cx + rx, cy};
  AppendArc(sp, {cx + rx, cy}, rx, ry, 0, false, true, {cx, cy + ry});
  AppendArc(sp, {cx, cy + ry}, rx, ry, 0, false, true, {cx - rx, cy});
  AppendArc(sp, {cx - rx, cy}, rx, ry, 0, false, true, {cx, cy - ry});
  AppendArc(sp, {cx, cy - ry}, rx, ry, 0, false, true, {cx + rx, cy});
  sp.closed = true;
  Emit({sp}, c.ctm, st);
}

void Walker::Line(const Context& c) {
  const pugi::xml_node& n = c.n;
  Style st;
  ResolveStyle(n, c.parent, c.vp, st, {"x1", "y1", "x2", "y2"});
  const double W = c.vp.w, H = c.vp.h;
  Subpath sp;
  sp.start = {Len(n, "x1", W, 0), Len(n, "y1", H, 0)};
  sp.segs.push_back({false, {}, {}, {Len(n, "x2", W, 0), Len(n, "y2", H, 0)}});
  st.fill = {PaintKind::None, {}};  // a line has no inside
  Emit({sp}, c.ctm, st);
}

void Walker::Poly(const Context& c) {
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"points"});
  std::string pts = c.n.attribute("points").value();
  std::replace(pts.begin(), pts.end(), ',', ' ');
  // The number grammar of path data also serves here ("10-5" is two numbers).
  bool ok = true;
  Path p = ParsePathData("M" + pts, &ok);
  if (!ok) warn_.Once("error in a points list: drawn up to the error");
  if (p.empty() || p.front().segs.empty()) return;
  p.resize(1);
  p.front().closed = LocalName(c.n.name()) == "polygon";
  Emit(std::move(p), c.ctm, st);
}

bool Walker::Run(const pugi::xml_document& doc, std::string* error) {
  pugi::xml_node root = doc.document_element();
  IndexIds(root);
  // Page size: width and height, 100% of the viewBox when missing or relative.
  double vbx = 0, vby = 0, vbw = 0, vbh = 0;
  {
    std::string s = root.attribute("viewBox").value();
    std::replace(s.begin(), s.end(), ',', ' ');
    std::istringstream in(s);
    if (!(in >> vbx >> vby >> vbw >> vbh) || !(vbw > 0) || !(vbh > 0)) vbw = vbh = 0;
  }
  auto size = [&](const char* attr, double fromViewBox) {
    std::string v = Trimmed(root.attribute(attr).value());
    double d;
    if (!v.empty() && v.back() != '%' && ParseLength(v, 0, &d) && d > 0) return d;
    if (!v.empty() && v.back() == '%' && fromViewBox > 0 && ParseLength(v, fromViewBox, &d) && d > 0)
      return d;
    return fromViewBox > 0 ? fromViewBox : (std::strcmp(attr, "width") == 0 ? 300.0 : 150.0);
  };
  double w = size("width", vbw), h = size("height", vbh);
  // A viewBox with one absolute size: the other follows the aspect.
  if (vbw > 0) {
    std::string ws = Trimmed(root.attribute("width").value()), hs = Trimmed(root.attribute("height").value());
    const bool wAbs = !ws.empty() && ws.back() != '%', hAbs = !hs.empty() && hs.back() != '%';
    if (wAbs && !hAbs) h = w * vbh / vbw;
    if (hAbs && !wAbs) w = h * vbw / vbh;
  }
  if (!out_->Page(w, h)) return true;
  double innerW, innerH;
  Affine page = ViewBoxTransform(root, w, h, &innerW, &innerH);
  Style st;
  ResolveStyle(root, Style{}, Viewport{innerW, innerH}, st,
               {"x", "y", "width", "height", "viewBox", "preserveAspectRatio"});
  Children(root, page, st, Viewport{innerW, innerH}, 0);
  return true;
}

}  // namespace

struct SvgDocument::Impl {
  pugi::xml_document doc;
  bool loaded = false;
};

SvgDocument::SvgDocument() : impl_(new Impl) {}
SvgDocument::~SvgDocument() = default;

bool SvgDocument::Load(std::string_view text, std::string* error) {
  impl_->loaded = false;
  pugi::xml_parse_result r = impl_->doc.load_buffer(text.data(), text.size(), pugi::parse_default);
  if (!r) {
    *error = std::string("malformed XML at byte ") + std::to_string(r.offset) + ": " + r.description();
    return false;
  }
  pugi::xml_node root = impl_->doc.document_element();
  if (!root || LocalName(root.name()) != "svg") {
    *error = "the document is not an SVG drawing (no <svg> root element)";
    return false;
  }
  impl_->loaded = true;
  return true;
}

bool SvgDocument::Walk(ShapeSink& sink, Warnings& warn, std::string* error) const {
  if (!impl_->loaded) {
    *error = "no SVG document is loaded";
    return false;
  }
  Walker w(&sink, warn);
  return w.Run(impl_->doc, error);
}

bool ParseSvg(std::string_view text, Drawing* out, Warnings& warn, std::string* error) {
  SvgDocument doc;
  if (!doc.Load(text, error)) return false;
  *out = Drawing{};
  struct Collect : ShapeSink {
    Drawing* d;
    explicit Collect(Drawing* dd) : d(dd) {}
    bool Page(double w, double h) override {
      d->width = w;
      d->height = h;
      return true;
    }
    void Add(Shape&& s) override { d->shapes.push_back(std::move(s)); }
  } sink(out);
  return doc.Walk(sink, warn, error);
}

}  // namespace host
