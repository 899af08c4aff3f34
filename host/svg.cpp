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

#include "host/css.h"
#include "host/fonts.h"
#include "host/geometry.h"
#include "host/paint_servers.h"
#include "host/svg.h"

namespace host {

// Reports a text the first time it comes up and drops repeats, since one unsupported attribute may
// stand on thousands of elements. The text enters seen_ before the sink is tested, so without a
// sink it counts as reported all the same and does not come out later.
void Warnings::Once(const std::string& text) {
  if (seen_.insert(text).second && sink_) sink_(text);
}

namespace {

// Compared with > in Element and CollectText, so depth 200 is still drawn and 201 is not. The walk
// is recursive, so this also bounds the call stack; PatternFor starts the count again and has a
// limit of its own.
constexpr int kMaxDepth = 200;  // nesting of groups and references
// Guards against <use> fan-out bombs: a few kilobytes can name millions of
// elements. Shapes go to the filter as they are walked, so these bound the
// time and the size of the file; memory stays that of the document.
constexpr long kMaxElementVisits = 1000000;
// Counted in Emit whichever sink is current, so shapes gathered for clip paths, patterns and
// markers use up the same allowance.
constexpr std::size_t kMaxShapes = 500000;

// Cuts after the last colon: "svg:rect" gives "rect" and "rect" stays as it is. The prefix is
// lost, so callers that must tell vocabularies apart ask HasPrefix as well.
std::string LocalName(const char* name) {
  const char* colon = std::strrchr(name, ':');
  return colon ? colon + 1 : name;
}

// Looks at the text of the name and does not resolve the prefix through xmlns declarations, which
// is why Element, IndexIds and CollectText accept the literal prefix "svg:" besides plain names.
bool HasPrefix(const char* name) { return std::strchr(name, ':') != nullptr; }

std::string Trimmed(std::string_view s) {
  // The casts below are needed because isspace is undefined for negative values, which bytes of
  // UTF-8 text have where char is signed. For a string of blanks b runs up to e and the result is
  // empty.
  std::size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

// CurrentColour is kept unresolved: PaintFor looks the colour up in the style of the shape
// painted, so a fill of currentColor inherited from a group follows the color property of the
// child.
enum class PaintKind { None, Colour, CurrentColour, Gradient, Pattern };
struct Paint {
  // Not explicit, so that an assignment from braces builds a whole new Paint; the pattern node and
  // the viewport of an earlier value are cleared with it.
  Paint(PaintKind k = PaintKind::None, Rgb c = {}, double a = 1,
        std::shared_ptr<const GradientDef> g = nullptr)
      : kind(k), rgb(c), alpha(a), gradient(std::move(g)) {}
  PaintKind kind;
  Rgb rgb;                                      // a gradient's: its first stop
  double alpha;                                 // of an rgba() or hsla() colour
  std::shared_ptr<const GradientDef> gradient;  // PaintKind::Gradient
  // The element the reference named. What it lacks itself is looked up along its href chain in
  // PatternFor.
  pugi::xml_node pattern;                       // PaintKind::Pattern
  // Inherited along with the paint: a shape in another viewport still measures the percentages of
  // a userSpaceOnUse pattern in this one.
  double vpW = 0, vpH = 0;                      // the viewport it was named in
};

// The inherited properties, in user units of the element that set them.
struct Style {
  Paint fill{PaintKind::Colour, {0, 0, 0}};
  Paint stroke{PaintKind::None, {}};
  // In user units. Emit multiplies it by the mean scale of the transform and drops the stroke if
  // the result is zero or less.
  double strokeWidth = 1;
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  FillRule fillRule = FillRule::NonZero;
  // Takes the place of fillRule when the shape is part of a clip path; see Emit.
  FillRule clipRule = FillRule::NonZero;
  // Tested for the single shape in Emit and not for the group, so a visible child of a hidden
  // group is drawn.
  bool visible = true;
  // Lengths in user units; empty stands for a solid line.
  std::vector<double> dashes;
  double dashOffset = 0;
  // What currentColor means for this element and its descendants; by itself it paints nothing.
  Rgb colour{0, 0, 0};
  double colourAlpha = 1;
  // fill-opacity and stroke-opacity are inherited; opacity is not, but an
  // element's opacity applies to everything inside it, so what is carried
  // down is the product of the opacities of the element and its ancestors.
  double fillOpacity = 1, strokeOpacity = 1, opacity = 1;
  // Text.
  std::vector<std::string> fontFamily;
  double fontSize = 16;  // CSS pixels
  bool bold = false, italic = false;
  int anchor = 0;  // 0 start, 1 middle, 2 end
  double letterSpacing = 0;
  std::string markerStart, markerMid, markerEnd;  // "url(#id)" or empty
};

struct Viewport {
  double w = 0, h = 0;
  // The base for percentages that are neither horizontal nor vertical, such as those of
  // stroke-width or a circle's r. A viewport of 300 by 400 gives sqrt((90000 + 160000) / 2) =
  // 353.6, so 10% is about 35.4.
  double Diagonal() const { return std::sqrt((w * w + h * h) / 2); }
};

// Attributes every element may carry without effect on the picture.
bool Ignorable(const char* name) {
  static const char* const kNames[] = {"id",
                                       "xmlns",
                                       "version",
                                       "baseProfile",
                                       "class",
                                       "zoomAndPan",
                                       "contentScriptType",
                                       "contentStyleType",
                                       "requiredFeatures",
                                       "requiredExtensions",
                                       "systemLanguage",
                                       "externalResourcesRequired",
                                       "focusable",
                                       "tabindex",
                                       "xlink:href",
                                       "href"};
  // The first letters are compared before the whole names, as ResolveStyle asks this for one
  // attribute after another.
  for (const char* n : kNames)
    if (n[0] == name[0] && std::strcmp(n, name) == 0) return true;
  // xmlns:*, xml:*, and attributes of other vocabularies (inkscape:, d:, ...)
  return HasPrefix(name);
}

// Gathers shapes instead of drawing them.
struct Gather : ShapeSink {
  // The users of Gather put it in out_, walk a subtree, put the old sink back and then work on
  // what is here. The paths have been through Emit and so are in page coordinates, no longer in
  // user space.
  std::vector<Shape> shapes;
  bool Page(double, double) override { return true; }
  void Add(Shape&& s) override { shapes.push_back(std::move(s)); }
};

// Text as the walk gathers it: each text or tspan element with its style
// and position lists, and each character with the elements it lies in.
struct TextElement {
  Style st;
  std::vector<double> x, y, dx, dy, rotate;
  // The index into the position lists. LayOutText raises it for an element and its text ancestors
  // alike, so the list of a tspan counts from the first character of that tspan.
  std::size_t used = 0;  // characters addressed so far
  bool preserve = false;
};
struct TextChar {
  char32_t ch;
  // An index into TextContent::elements, equal to the first entry of stack.
  int element;
  std::vector<int> stack;  // the element and its text ancestors, innermost first
};
struct TextContent {
  // Referred to by index and not by pointer, because the vector grows while characters are still
  // being collected.
  std::vector<TextElement> elements;
  std::vector<TextChar> chars;
};
struct PlacedGlyph {
  const QglFont* font;
  int key;
  double x, y, rotate, scale;  // in the text's user space
  int element;
};

bool ConditionsHold(const pugi::xml_node& n);

class Walker {
 public:
  // The sink is held by pointer and the warnings by reference, so both must outlive the walker.
  Walker(ShapeSink* out, Warnings& warn, const std::string& defaultFamily) : out_(out), warn_(warn) {
    fonts_.SetDefaultFamily(defaultFamily);
  }

  bool Run(const pugi::xml_document& doc);

 private:
  void IndexIds(const pugi::xml_node& root);
  std::string DeclaredValue(const pugi::xml_node& n, const char* property) const;
  bool DisplayNone(const pugi::xml_node& n) const;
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
  void Text(const Context& c);
  int OpenTextElement(const pugi::xml_node& n, const Style& parent, bool preserveParent, const Viewport& vp,
                      TextContent& t);
  void CollectText(const pugi::xml_node& n, std::vector<int>& stack, int depth, const Viewport& vp,
                   TextContent& t);
  std::vector<PlacedGlyph> LayOutText(TextContent& t);
  void Markers(const Context& c, const Style& st, const Path& path);
  // An element with clip-path: its shapes are gathered, then handed on
  // with the clip path's region.
  void Clipped(const Context& c, void (Walker::*handler)(const Context&), const std::string& ref);
  // Hands the shapes on, each clipped by the regions as well.
  void AddClipped(std::vector<Shape>&& shapes, const ClipRegions& regions);
  // The region of a clipPath element for an element drawn under ctm whose
  // bounding box (in its user space) is bbox; false: nothing may be drawn.
  bool ClipRegionOf(const pugi::xml_node& clipPath, const Affine& ctm, const double (&bbox)[4],
                    const Viewport& vp, int depth, ClipRegions* regions);
  void Children(const pugi::xml_node& n, const Affine& ctm, const Style& st, const Viewport& vp, int depth);
  bool ApplyProperty(std::string_view name, const std::string& value, Style& st, const Style& parent,
                     const Viewport& vp, bool fromStyle);
  // geometry names the attributes the caller reads itself; they are neither applied as properties
  // nor reported as unsupported.
  void ResolveStyle(const pugi::xml_node& n, const Style& parent, const Viewport& vp, Style& st,
                    std::initializer_list<const char*> geometry);
  bool ParsePaint(const std::string& value, Paint* p);
  // The paint of fill="url(#id)" or stroke="url(#id)": the element the
  // reference names, made into a paint. False when that element is no
  // paint server this host draws (the value's fallback then applies).
  bool PaintServer(const pugi::xml_node& server, Paint* p);
  // What a shape is painted with, once its style is known.
  // *alpha is its opacity, with the element's opacity and the paint's own.
  std::optional<Rgb> PaintFor(const Paint& p, const Style& st, double opacity, double* alpha) const;
  Viewport paintVp_;  // the viewport of the property being read (gradient percentages)
  // A pattern-filled shape: its tile and the pattern's shapes in it. Null
  // when the pattern paints nothing.
  std::shared_ptr<PatternPaint> PatternFor(const Paint& p, const Path& userPath, const Affine& ctm);
  int patternDepth_ = 0;  // patterns being gathered inside patterns
  // The viewport transform of an <svg> (or a <symbol> through <use>).
  Affine ViewBoxTransform(const pugi::xml_node& n, double w, double h, double* vbw, double* vbh);
  // letters: the subpaths where the letters of a text begin (none for a shape).
  void Emit(Path path, const Affine& ctm, const Style& st, std::vector<std::size_t> letters = {});
  double Len(const pugi::xml_node& n, const char* attr, double percentOf, double dflt);

  // The current target of Emit. PatternFor, ClipRegionOf, Clipped, NestedSvg, Use and Markers
  // point it at a Gather for a while and must put the old value back before they hand shapes on.
  ShapeSink* out_;
  std::size_t shapes_ = 0;
  Warnings& warn_;
  // The values are handles into the document being walked, which must therefore outlive the
  // walker.
  std::map<std::string, pugi::xml_node> ids_;
  // The targets of use elements and the markers being drawn at the moment, told apart by node and
  // not by id. Meeting one of them again would recurse without end. Use and Markers push and pop
  // in pairs.
  std::vector<const void*> useStack_;
  FontList fonts_;
  // Filled by IndexIds before the first element is drawn, so a style element at the end of the
  // file still applies to what stands before it.
  css::StyleSheet sheet_;
  // While it is set Emit ignores paint, Markers draws nothing, viewports do not clip, and a
  // clip-path property inside the clip path is passed over.
  bool clipMode_ = false;  // gathering the geometry of a clip path
  std::vector<const void*> clipStack_;
  long textChars_ = 0;
  // Counts visits and not elements: content drawn through ten references counts ten times, which
  // is what bounds the time.
  long visits_ = 0;
};

// Fills ids_ and sheet_ in one pass over the whole tree, so that references and rules may point
// forwards in the document. It has to run before ResolveStyle, DeclaredValue or Element.
void Walker::IndexIds(const pugi::xml_node& root) {
  // Iterative, so that deeply nested hostile files cannot exhaust the stack.
  std::vector<pugi::xml_node> stack{root};
  while (!stack.empty()) {
    pugi::xml_node n = stack.back();
    stack.pop_back();
    if (n.type() != pugi::node_element) continue;
    // emplace leaves an entry that exists alone, so of duplicate ids the first in document order
    // counts. Empty ids are not entered, so looking up an empty name finds nothing; Markers relies
    // on that.
    if (const char* id = n.attribute("id").value(); *id) ids_.emplace(id, n);
    if (LocalName(n.name()) == "style" && (!HasPrefix(n.name()) || std::strncmp(n.name(), "svg:", 4) == 0)) {
      const std::string type = Trimmed(n.attribute("type").value());
      if (type.empty() || type == "text/css") {
        // A sheet may be split into several text and CDATA nodes. They are joined before parsing,
        // as a rule may run across the border between two of them.
        std::string text;
        for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling())
          if (k.type() == pugi::node_pcdata || k.type() == pugi::node_cdata) text += k.value();
        sheet_.Add(text, warn_);
      } else {
        warn_.Once("style sheets of type " + type + " ignored");
      }
    }
    // Pushed from last to first, so that the next pop takes the first child and the pass runs in
    // document order. That order decides between duplicate ids and sets the order in which sheets
    // are added.
    for (pugi::xml_node c = n.last_child(); c; c = c.previous_sibling()) stack.push_back(c);
  }
}

// Gives dflt both for an absent attribute and for a malformed one, but warns of the second.
// Callers choose dflt so that they can tell a value was not given, as Rect does with -1.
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

// True means that *p is settled, even if to no paint at all. False leaves *p as it was and sends
// ParsePaint on to the fallback after the reference.
bool Walker::PaintServer(const pugi::xml_node& server, Paint* p) {
  const std::string kind = LocalName(server.name());
  if (kind == "linearGradient" || kind == "radialGradient") {
    auto def = std::make_shared<GradientDef>();
    // The percentages of the gradient are measured in the viewport of the element that names it,
    // which ApplyProperty left in paintVp_.
    ReadGradient(server, ids_, paintVp_.w, paintVp_.h, def.get(), warn_);
    if (def->stops.empty()) {
      *p = {PaintKind::None, {}};  // a gradient without stops paints nothing
      return true;
    }
    *p = {PaintKind::Gradient, def->stops.front().rgb, 1, def};
    return true;
  }
  if (kind == "pattern") {
    // A pattern without size or content paints nothing: the paint's
    // fallback colour applies, as the renderers draw it.
    pugi::xml_attribute w, h;
    bool content = false;
    pugi::xml_node n = server;
    // Walks the href chain from the pattern named, taking the nearest width, the nearest height
    // and looking for content on the way. The limit of 32 steps ends a chain that leads back into
    // itself.
    for (int hop = 0; n && hop < 32 && LocalName(n.name()) == "pattern"; ++hop) {
      if (!w) w = n.attribute("width");
      if (!h) h = n.attribute("height");
      for (pugi::xml_node c = n.first_child(); c && !content; c = c.next_sibling())
        content = c.type() == pugi::node_element;
      const char* href = n.attribute("xlink:href").value();
      if (!*href) href = n.attribute("href").value();
      if (*href != '#') break;
      auto it = ids_.find(href + 1);
      n = it == ids_.end() ? pugi::xml_node() : it->second;
    }
    // The lengths are read just to see that they are positive, so percentages are taken of 1:
    // "20%" gives 0.2 and passes. The real size depends on the shape and is worked out in
    // PatternFor.
    double wv = 0, hv = 0;
    if (!w || !h || !ParseLength(w.value(), 1, &wv) || !ParseLength(h.value(), 1, &hv) || !(wv > 0) ||
        !(hv > 0) || !content)
      return false;
    *p = {PaintKind::Pattern, {}, 1};
    // The node is kept and not its shapes, because the tile depends on the box and the transform
    // of the shape it will paint.
    p->pattern = server;
    p->vpW = paintVp_.w;
    p->vpH = paintVp_.h;
    return true;
  }
  warn_.Once("unsupported paint server <" + kind + "> ignored");
  return false;
}

// On failure *p is untouched, so the value inherited or set by a weaker declaration stays in
// force.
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
    // What follows the bracket: in "url(#p) red" it is "red", used when #p names nothing or
    // PaintServer refuses it. Without a fallback such a reference paints nothing and is still a
    // valid value.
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
  double alpha;
  if (!ParseColour(v, &c, &alpha)) return false;
  *p = {PaintKind::Colour, c, alpha};
  return true;
}

// Properties that do not change what this host draws: hints for renderers
// and editors' own (leading '-'), properties of what it does not draw
// (filters, blending, vertical or flowed text), font features QGL fonts do
// not have; and those that change the picture only away from the values
// listed.
bool DrawsTheSame(std::string_view name, const std::string& value) {
  if (!name.empty() && name[0] == '-') return true;
  // overflow is listed to keep ResolveStyle from reporting it, though it does count for viewports:
  // NestedSvg, Use and Markers read it through DeclaredValue.
  static const char* const kNever[] = {"text-rendering",
                                       "shape-rendering",
                                       "color-rendering",
                                       "image-rendering",
                                       "color-interpolation",
                                       "color-interpolation-filters",
                                       "pointer-events",
                                       "cursor",
                                       "enable-background",
                                       "isolation",
                                       "overflow",
                                       "solid-color",
                                       "solid-opacity",
                                       "flood-color",
                                       "flood-opacity",
                                       "lighting-color",
                                       "stop-color",
                                       "stop-opacity",
                                       "text-align",
                                       "line-height",
                                       "block-progression",
                                       "shape-padding",
                                       "shape-inside",
                                       "shape-margin",
                                       "inline-size",
                                       "text-orientation",
                                       "writing-mode",
                                       "glyph-orientation-vertical",
                                       "glyph-orientation-horizontal",
                                       "dominant-baseline",
                                       "alignment-baseline",
                                       "unicode-bidi",
                                       "direction",
                                       "font-variant",
                                       "font-stretch",
                                       "font-size-adjust",
                                       "font-variant-position",
                                       "font-variant-numeric",
                                       "font-variant-ligatures",
                                       "font-variant-caps",
                                       "font-variant-alternates",
                                       "font-variant-east-asian",
                                       "font-feature-settings",
                                       "font-kerning",
                                       "text-decoration-color",
                                       "text-decoration-style",
                                       "text-decoration-thickness",
                                       "white-space"};
  for (const char* n : kNever)
    if (name == n) return true;
  struct Default {
    const char* name;
    const char* values[3];
  };
  static const Default kDefaults[] = {
      {"word-spacing", {"normal", "0", "0px"}},
      {"text-transform", {"none"}},
      {"text-indent", {"0", "0px", "0pt"}},
      {"text-decoration", {"none"}},
      {"text-decoration-line", {"none"}},
      {"baseline-shift", {"baseline", "0", "0px"}},
      {"mix-blend-mode", {"normal"}},
      {"paint-order", {"normal", "fill stroke", "fill stroke markers"}},
      {"vector-effect", {"none"}},
      {"kerning", {"auto"}},
  };
  for (const Default& d : kDefaults) {
    if (name != d.name) continue;
    // Rows with fewer than three values are filled up with null pointers, hence the test of v.
    for (const char* v : d.values)
      if (v && value == v) return true;
    // The property is known here but other values would change the picture; false makes
    // ApplyProperty return false too, and its caller reports the property as unsupported.
    return value == "inherit" || value == "initial";
  }
  return false;
}

// Returns false where the name, or the value by DrawsTheSame, is not supported, and the caller
// reports that. An invalid value of a supported property is reported here and still returns true.
// "inherit" reads from parent and not from st, as st may already hold a weaker declaration of the
// same element.
bool Walker::ApplyProperty(std::string_view name, const std::string& rawValue, Style& st, const Style& parent,
                           const Viewport& vp, bool fromStyle) {
  const std::string value = Trimmed(rawValue);
  const bool inherit = value == "inherit";
  auto bad = [&] { warn_.Once("invalid value '" + value + "' of '" + std::string(name) + "' ignored"); };
  if (name == "fill" || name == "stroke") {
    Paint& target = name == "fill" ? st.fill : st.stroke;
    // Left here for PaintServer, which is reached through ParsePaint and gets no viewport as an
    // argument.
    paintVp_ = vp;
    if (inherit) {
      target = name == "fill" ? parent.fill : parent.stroke;
    } else if (!ParsePaint(value, &target)) {
      bad();
    }
  } else if (name == "color") {
    if (inherit) {
      st.colour = parent.colour;
      st.colourAlpha = parent.colourAlpha;
    } else if (!ParseColour(value, &st.colour, &st.colourAlpha)) {
      bad();
    }
  } else if (name == "stroke-width") {
    double w;
    if (inherit)
      st.strokeWidth = parent.strokeWidth;
    else if (ParseLength(value, vp.Diagonal(), &w) && w >= 0)
      st.strokeWidth = w;
    else
      bad();
  } else if (name == "stroke-linecap") {
    if (inherit)
      st.cap = parent.cap;
    else if (value == "butt")
      st.cap = Cap::Butt;
    else if (value == "round")
      st.cap = Cap::Round;
    else if (value == "square")
      st.cap = Cap::Square;
    else
      bad();
  } else if (name == "stroke-linejoin") {
    if (inherit)
      st.join = parent.join;
    else if (value == "miter")
      st.join = Join::Miter;
    else if (value == "round")
      st.join = Join::Round;
    else if (value == "bevel")
      st.join = Join::Bevel;
    else
      bad();
  } else if (name == "marker" && !fromStyle) {
    return false;  // a shorthand of style sheets only, not a presentation attribute
  } else if (name == "marker-start" || name == "marker-mid" || name == "marker-end" || name == "marker") {
    std::string* targets[3] = {&st.markerStart, &st.markerMid, &st.markerEnd};
    const std::string* sources[3] = {&parent.markerStart, &parent.markerMid, &parent.markerEnd};
    // The shorthand sets the three targets in turn; a single property passes over the two that are
    // not its own.
    for (int k = 0; k < 3; ++k) {
      static const char* const kNames[] = {"marker-start", "marker-mid", "marker-end"};
      if (name != "marker" && name != kNames[k]) continue;
      if (inherit)
        *targets[k] = *sources[k];
      else if (value == "none")
        targets[k]->clear();
      else if (value.rfind("url(", 0) == 0)
        *targets[k] = value;
      else
        bad();
    }
  } else if (name == "clip-rule") {
    if (inherit)
      st.clipRule = parent.clipRule;
    else if (value == "nonzero")
      st.clipRule = FillRule::NonZero;
    else if (value == "evenodd")
      st.clipRule = FillRule::EvenOdd;
    else
      bad();
  } else if (name == "clip-path") {
    // taken by Walker::Element before the element is drawn
  } else if (name == "fill-rule") {
    if (inherit)
      st.fillRule = parent.fillRule;
    else if (value == "nonzero")
      st.fillRule = FillRule::NonZero;
    else if (value == "evenodd")
      st.fillRule = FillRule::EvenOdd;
    else
      bad();
  } else if (name == "visibility") {
    if (inherit)
      st.visible = parent.visible;
    else if (value == "visible")
      st.visible = true;
    else if (value == "hidden" || value == "collapse")
      st.visible = false;
    else
      bad();
  } else if (name == "display") {
    // handled by the caller (not inherited)
  } else if (name == "stroke-dasharray") {
    if (inherit) {
      st.dashes = parent.dashes;
    } else if (value == "none") {
      st.dashes.clear();
    } else {
      // Collected apart from st, so that a list with an invalid entry leaves the dashes in force
      // as they were.
      std::vector<double> d;
      std::string v = value;
      std::replace(v.begin(), v.end(), ',', ' ');
      std::istringstream in(v);
      std::string tok;
      bool okAll = true;
      double sum = 0;
      while (in >> tok) {
        double x;
        if (!ParseLength(tok, vp.Diagonal(), &x) || x < 0)
          okAll = false;
        else
          d.push_back(x), sum += x;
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
    if (inherit)
      st.dashOffset = parent.dashOffset;
    else if (ParseLength(value, vp.Diagonal(), &o))
      st.dashOffset = o;
    else
      bad();
  } else if (name == "stroke-miterlimit") {
    // The recorder mitres without a limit; only the default passes unnamed.
    char* end = nullptr;
    double v = std::strtod(value.c_str(), &end);
    if (!(end && *end == '\0' && v == 4)) warn_.Once("unsupported property 'stroke-miterlimit' ignored");
  } else if (name == "font-family") {
    if (inherit) {
      st.fontFamily = parent.fontFamily;
    } else {
      // A list of names, each perhaps quoted.
      st.fontFamily.clear();
      // Split at commas, with blanks and then one pair of equal quotes taken off: "'DejaVu Sans',
      // serif" gives DejaVu Sans and serif. Empty entries are dropped. The last part ends at the
      // end of the value, which puts p past it and ends the loop.
      std::size_t p = 0;
      while (p <= value.size()) {
        std::size_t comma = value.find(',', p);
        if (comma == std::string::npos) comma = value.size();
        std::string f = Trimmed(value.substr(p, comma - p));
        if (f.size() >= 2 && (f.front() == '"' || f.front() == '\'') && f.back() == f.front())
          f = f.substr(1, f.size() - 2);
        if (!f.empty()) st.fontFamily.push_back(f);
        p = comma + 1;
      }
    }
  } else if (name == "font" && fromStyle) {
    // The shorthand: [style] [variant] [weight] size[/line-height] family.
    std::istringstream in(value);
    // In "italic 12px/14px Arial" the first token sets the style, the second loses its line height
    // and gives the size, and what follows is the family. The loop ends at the size, as the family
    // may hold words that look like other tokens.
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    // Put back when a token is not understood, which undoes the style and weight that tokens
    // before it have set.
    Style probe = st;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
      std::string t = tokens[i];
      const std::size_t slash = t.find('/');
      if (slash != std::string::npos) t.erase(slash);
      double px;
      const bool isSize = (ParseLength(t, 0, &px) || t.find("em") != std::string::npos) &&
                          std::isdigit(static_cast<unsigned char>(t[0]));
      static const char* const kKeywords[] = {"xx-small", "x-small",  "small",  "medium", "large",
                                              "x-large",  "xx-large", "larger", "smaller"};
      bool keyword = false;
      for (const char* k : kKeywords) keyword |= t == k;
      if (isSize || keyword) {
        // The font-size branch does the arithmetic, so that em and the keywords are relative to
        // the parent here as well.
        ApplyProperty("font-size", t, st, parent, vp, true);
        std::string family;
        for (std::size_t j = i + 1; j < tokens.size(); ++j) {
          if (j == i + 1 && tokens[j].front() == '/') continue;  // a line height apart
          family += (family.empty() ? "" : " ") + tokens[j];
        }
        if (!family.empty()) ApplyProperty("font-family", family, st, parent, vp, true);
        break;
      }
      if (t == "italic" || t == "oblique")
        st.italic = true;
      else if (t == "bold" || t == "bolder" || (t.size() == 3 && t[0] >= '6' && t[0] <= '9' && t[1] == '0'))
        st.bold = true;
      else if (t == "normal" || t == "small-caps" || t == "lighter" || (t.size() == 3 && t[1] == '0'))
        ;  // the default, or no change of outlines here
      else {
        st = probe;
        bad();
        break;
      }
    }
  } else if (name == "font-size") {
    // Sizes in CSS pixels; a negative entry is a factor on the parent's size instead. Under a
    // parent of 20, "larger" gives 20 * 1.2 = 24 and "smaller" 20 / 1.2 = 16.7.
    static const std::pair<const char*, double> kSizes[] = {
        {"xx-small", 9}, {"x-small", 10},  {"small", 13},    {"medium", 16},       {"large", 18},
        {"x-large", 24}, {"xx-large", 32}, {"larger", -1.2}, {"smaller", -1 / 1.2}};
    double v = -1;
    for (const auto& [k, px] : kSizes)
      if (value == k) v = px < 0 ? parent.fontSize * -px : px;
    if (inherit) {
      st.fontSize = parent.fontSize;
    } else if (v >= 0) {
      st.fontSize = v;
    } else {
      // em and % are the parent's font size.
      std::string t = value;
      // The unit is cut off and comes back as a factor: "1.5em" under a parent of 20 is 1.5 * 20 =
      // 30. "150%" keeps the factor 1, because ParseLength is given the parent's size to take
      // percentages of, and comes to 30 too.
      double scale = 1;
      if (t.size() > 2 && t.compare(t.size() - 2, 2, "em") == 0) {
        t.erase(t.size() - 2);
        scale = parent.fontSize;
      } else if (t.size() > 2 && t.compare(t.size() - 2, 2, "ex") == 0) {
        t.erase(t.size() - 2);
        scale = parent.fontSize / 2;
      }
      if (ParseLength(t, parent.fontSize, &v) && v >= 0)
        st.fontSize = v * scale;
      else
        bad();
    }
  } else if (name == "font-weight") {
    if (inherit)
      st.bold = parent.bold;
    else if (value == "bold" || value == "bolder")
      st.bold = true;
    else if (value == "normal" || value == "lighter")
      st.bold = false;
    else if (value.size() == 3 && value[1] == '0' && value[2] == '0' && value[0] >= '1' && value[0] <= '9')
      st.bold = value[0] >= '6';
    else
      bad();
  } else if (name == "font-style") {
    if (inherit)
      st.italic = parent.italic;
    else if (value == "italic" || value == "oblique")
      st.italic = true;
    else if (value == "normal")
      st.italic = false;
    else
      bad();
  } else if (name == "text-anchor") {
    if (inherit)
      st.anchor = parent.anchor;
    else if (value == "start")
      st.anchor = 0;
    else if (value == "middle")
      st.anchor = 1;
    else if (value == "end")
      st.anchor = 2;
    else
      bad();
  } else if (name == "letter-spacing") {
    double v;
    if (inherit)
      st.letterSpacing = parent.letterSpacing;
    else if (value == "normal")
      st.letterSpacing = 0;
    else if (ParseLength(value, vp.Diagonal(), &v))
      st.letterSpacing = v;
    else
      bad();
  } else if (DrawsTheSame(name, value)) {
    // A hint for renderers, a property of what this host does not draw, or
    // one at the value that draws as this host draws: no warning.
  } else if (name == "opacity" || name == "fill-opacity" || name == "stroke-opacity") {
    // A number or a percentage: "50%" is read as 50, divided by 100, and end steps over the sign
    // so that anything after it can be refused. Numbers outside 0 to 1 are clamped and not
    // refused; an invalid value leaves st as it was.
    double o = 1;
    if (inherit) {
      o = name == "opacity" ? 1 : (name == "fill-opacity" ? parent.fillOpacity : parent.strokeOpacity);
    } else {
      char* end = nullptr;
      o = std::strtod(value.c_str(), &end);
      if (end && *end == '%') o /= 100, ++end;
      if (value.empty() || !end || *end != '\0' || !std::isfinite(o)) {
        bad();
        return true;
      }
      o = std::clamp(o, 0.0, 1.0);
    }
    // Multiplied with the parent's product and not with what st holds, so that a stronger
    // declaration replaces a weaker one. With a parent at 0.5, an attribute of 0.8 and a style of
    // 0.4 the result is 0.2 and not 0.16.
    if (name == "opacity")
      st.opacity = parent.opacity * o;
    else if (name == "fill-opacity")
      st.fillOpacity = o;
    else
      st.strokeOpacity = o;
  } else {
    return false;
  }
  return true;
}

// Inheritance is the copy of parent at the start. Declarations are then applied from the weakest
// to the strongest, so that the last one stands. st and parent must be different objects, as
// "inherit" goes back to parent later on.
void Walker::ResolveStyle(const pugi::xml_node& n, const Style& parent, const Viewport& vp, Style& st,
                          std::initializer_list<const char*> geometry) {
  st = parent;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* name = a.name();
    if (Ignorable(name) || std::strcmp(name, "style") == 0 || std::strcmp(name, "transform") == 0) continue;
    bool isGeometry = false;
    for (const char* g : geometry)
      if (std::strcmp(g, name) == 0) isGeometry = true;
    if (isGeometry) continue;
    if (!ApplyProperty(name, a.value(), st, parent, vp, false))
      warn_.Once(std::string("unsupported attribute '") + name + "' ignored");
  }
  // The cascade: presentation attributes, then the style sheets' rules by
  // specificity and order, then the style attribute; important
  // declarations of the sheets, then of the style attribute, over all.
  std::vector<const css::Declaration*> normal, important;
  sheet_.Match(n, &normal, &important);
  // The lists below hold pointers into own, so it has to stay in place and unchanged until they
  // have been applied.
  const std::vector<css::Declaration> own = css::ParseDeclarations(n.attribute("style").value());
  for (const css::Declaration& d : own)
    if (!d.important) normal.push_back(&d);
  for (const css::Declaration& d : own)
    if (d.important) important.push_back(&d);
  for (const auto* list : {&normal, &important})
    for (const css::Declaration* d : *list)
      if (!ApplyProperty(d->name, d->value, st, parent, vp, true))
        warn_.Once("unsupported property '" + d->name + "' ignored");
}

// display is not inherited: "none" on an element removes it and its subtree.
bool Walker::DisplayNone(const pugi::xml_node& n) const { return DeclaredValue(n, "display") == "none"; }

// Maps the viewBox onto a viewport of w by h and reports the size of the coordinate system inside,
// which percentages in the content refer to. Without a usable viewBox that is the viewport itself
// and the map is the identity.
Affine Walker::ViewBoxTransform(const pugi::xml_node& n, double w, double h, double* vbw, double* vbh) {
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
  // For a viewBox of 0 0 50 50 in a viewport of 200 by 100 the scales are 4 and 2. Meeting takes
  // 2, so the drawing is 100 wide and 100 stay free; xMid puts half of that, 50, before it.
  // Slicing takes 4 and lets the height run over.
  double sx = w / bw, sy = h / bh;
  double tx = -x * sx, ty = -y * sy;
  if (par.rfind("none", 0) != 0) {
    const bool slice = par.find("slice") != std::string::npos;
    const double k = slice ? std::max(sx, sy) : std::min(sx, sy);
    std::string align = par.empty() ? "xMidYMid" : par.substr(0, par.find(' '));
    double fx = 0.5, fy = 0.5;
    if (align.find("xMin") != std::string::npos) fx = 0;
    if (align.find("xMax") != std::string::npos) fx = 1;
    if (align.find("YMin") != std::string::npos) fy = 0;
    if (align.find("YMax") != std::string::npos) fy = 1;
    sx = sy = k;
    tx = -x * k + (w - bw * k) * fx;
    ty = -y * k + (h - bh * k) * fy;
  }
  return {sx, 0, 0, sy, tx, ty};
}

// No value means do not paint. For a gradient the colour is its first stop; for a pattern the
// colour has no meaning and just its presence counts, telling Emit to go on and build the tile.
std::optional<Rgb> Walker::PaintFor(const Paint& p, const Style& st, double opacity, double* alpha) const {
  *alpha = 0;
  if (p.kind == PaintKind::None) return std::nullopt;
  *alpha = opacity * st.opacity * (p.kind == PaintKind::CurrentColour ? st.colourAlpha : p.alpha);
  if (p.kind == PaintKind::Gradient || p.kind == PaintKind::Pattern) *alpha = opacity * st.opacity;
  // Fully transparent paint paints nothing.
  if (!(*alpha > 0)) return std::nullopt;
  return p.kind == PaintKind::CurrentColour ? st.colour : p.rgb;
}

// A map that squeezes the plane onto a line (or nearly: its two singular
// values a million times apart), or has numbers that are not finite. Such a
// shape has no area on the page, and stroking it in its own coordinates
// would take without end.
bool Degenerate(const Affine& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return true;
  // p + q and p - q are the squares of the two singular values, so big is the larger one, and
  // their product is det. For scale(1, 1e-7) big is 1 and det / big is 1e-7, which is below the
  // 1e-6 asked for: degenerate.
  const double p = (m.a * m.a + m.b * m.b + m.c * m.c + m.d * m.d) / 2;
  const double q = std::hypot((m.a * m.a + m.b * m.b - m.c * m.c - m.d * m.d) / 2, m.a * m.c + m.b * m.d);
  const double big = std::sqrt(p + q);
  const double det = std::fabs(m.a * m.d - m.b * m.c);
  // Entries that are finite can still overflow when they are squared or multiplied.
  if (!std::isfinite(big) || !std::isfinite(det)) return true;
  // smallest singular value = det / biggest
  return !(big > 0) || !(det / big > big * 1e-6);
}

// Turns a path in user space into a shape in page units and hands it to the current sink.
// Gradients, patterns and the copy for the pen need the path before it is transformed, so
// TransformPath comes near the end.
void Walker::Emit(Path path, const Affine& ctm, const Style& st, std::vector<std::size_t> letters) {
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
  if (clipMode_) {
    // Only the geometry counts, under clip-rule.
    TransformPath(path, ctm);
    s.path = std::move(path);
    // Marks the shape as filled; ClipRegionOf takes the path and the rule and leaves the colour.
    s.fill = Rgb{};
    s.fillRule = st.clipRule;
    ++shapes_;
    out_->Add(std::move(s));
    return;
  }
  s.fill = PaintFor(st.fill, st, st.fillOpacity, &s.fillAlpha);
  s.stroke = PaintFor(st.stroke, st, st.strokeOpacity, &s.strokeAlpha);
  // One factor for widths, dashes and offset. It suits maps that scale alike in both directions;
  // for the others s.user carries the stroke in its own units with the transform beside it.
  const double k = ctm.MeanScale();
  s.strokeWidth = st.strokeWidth * k;
  if (s.strokeWidth <= 0) s.stroke.reset();
  // Gradients are placed on the shape's box in its own coordinates.
  if (s.fill && st.fill.kind == PaintKind::Gradient) {
    s.fillGradient = PlaceGradient(*st.fill.gradient, path, ctm, s.fillAlpha);
    if (!s.fillGradient) s.fill.reset();
    // The opacity has been passed to PlaceGradient, so it goes back to 1 here and does not count
    // twice. The stroke is treated the same way below.
    s.fillAlpha = 1;
  }
  if (s.fill && st.fill.kind == PaintKind::Pattern) {
    // In contrast to a gradient, a pattern leaves s.fillAlpha in force: its shapes are gathered
    // without knowledge of the opacity of the shape they fill.
    s.fillPattern = PatternFor(st.fill, path, ctm);
    if (!s.fillPattern) s.fill.reset();
  }
  if (s.stroke && st.stroke.kind == PaintKind::Pattern) {
    s.strokePattern = PatternFor(st.stroke, path, ctm);
    if (!s.strokePattern) s.stroke.reset();
  }
  if (s.stroke && st.stroke.kind == PaintKind::Gradient) {
    s.strokeGradient = PlaceGradient(*st.stroke.gradient, path, ctm, s.strokeAlpha);
    if (!s.strokeGradient) s.stroke.reset();
    s.strokeAlpha = 1;
  }
  // Tested after the paint servers, since a gradient or pattern that yields nothing may have taken
  // away the last paint.
  if (!s.fill && !s.stroke) return;
  s.cap = st.cap;
  s.join = st.join;
  s.fillRule = st.fillRule;
  for (double d : st.dashes) s.dashes.push_back(d * k);
  s.dashOffset = st.dashOffset * k;
  // Angles kept: a rotation and a uniform scale, perhaps mirrored.
  const double tol =
      1e-9 * std::max({std::fabs(ctm.a), std::fabs(ctm.b), std::fabs(ctm.c), std::fabs(ctm.d), 1e-300});
  // A turn with a scale has a = d and b = -c, a mirrored one a = -d and b = c. rotate(90) has 0,
  // 1, -1, 0 and passes; scale(2, 1) has a - d = 1 and fails, as it makes an ellipse of a round
  // pen.
  const bool conformal = (std::fabs(ctm.a - ctm.d) <= tol && std::fabs(ctm.b + ctm.c) <= tol) ||
                         (std::fabs(ctm.a + ctm.d) <= tol && std::fabs(ctm.b - ctm.c) <= tol);
  if (s.stroke && !conformal && k > 0)
    s.user = Shape::UserStroke{path, ctm, st.strokeWidth, st.dashes, st.dashOffset};
  TransformPath(path, ctm);
  s.path = std::move(path);
  s.letters = std::move(letters);
  ++shapes_;
  out_->Add(std::move(s));
}

// Works out the tile in the shape's user space, maps it to the page and draws the content into a
// Gather. Null comes back for a tile without size, a pattern without content or nesting that is
// too deep, and Emit then drops that paint.
std::shared_ptr<PatternPaint> Walker::PatternFor(const Paint& p, const Path& userPath, const Affine& ctm) {
  // A pattern may hold a shape filled with the same pattern. Without a limit Emit and PatternFor
  // would then call one another without end.
  constexpr int kMaxPatternDepth = 8;
  if (patternDepth_ >= kMaxPatternDepth) {
    warn_.Once("a pattern that refers to itself, directly or through nesting, is cut off after 8 levels");
    return nullptr;
  }
  // Attributes and content from the nearest pattern of the href chain that
  // has them.
  pugi::xml_node content, viewBoxOf;
  const char* attrs[7] = {
      "x", "y", "width", "height", "patternUnits", "patternContentUnits", "patternTransform"};
  pugi::xml_attribute found[7];
  pugi::xml_node n = p.pattern;
  // Attributes, viewBox and content are looked for one by one, so the width may come from one
  // pattern of the chain and the content from another. An attribute already found is not replaced
  // by one further along.
  for (int hop = 0; n && hop < 32 && LocalName(n.name()) == "pattern"; ++hop) {
    for (int i = 0; i < 7; ++i)
      if (!found[i]) found[i] = n.attribute(attrs[i]);
    if (!viewBoxOf && n.attribute("viewBox")) viewBoxOf = n;
    if (!content)
      for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element) {
          content = n;
          break;
        }
    const char* href = n.attribute("xlink:href").value();
    if (!*href) href = n.attribute("href").value();
    if (*href != '#') break;
    auto it = ids_.find(href + 1);
    if (it == ids_.end()) break;
    n = it->second;
  }
  const bool userUnits = found[4] && Trimmed(found[4].value()) == "userSpaceOnUse";
  const bool contentBox = found[5] && Trimmed(found[5].value()) == "objectBoundingBox";
  double bx0 = 1e300, by0 = 1e300, bx1 = -1e300, by1 = -1e300;
  for (const Subpath& sp : userPath) {
    auto add = [&](Pt q) {
      bx0 = std::min(bx0, q.x), by0 = std::min(by0, q.y), bx1 = std::max(bx1, q.x), by1 = std::max(by1, q.y);
    };
    add(sp.start);
    for (const Segment& sg : sp.segs) add(sg.p);
  }
  const double bw = bx1 - bx0, bh = by1 - by0;
  // Absent and malformed values both give the default.
  auto length = [&](int i, double percentOf, double dflt) {
    double v = dflt;
    if (found[i] && !ParseLength(found[i].value(), percentOf, &v)) v = dflt;
    return v;
  };
  double x, y, w, h;
  if (userUnits) {
    x = length(0, p.vpW, 0), y = length(1, p.vpH, 0), w = length(2, p.vpW, 0), h = length(3, p.vpH, 0);
  } else {
    // Here the lengths are fractions of the shape's box. Percentages are taken of 1, so "25%" and
    // "0.25" mean the same: 20 for a box 80 wide, added to the left edge for x and taken as it is
    // for the width.
    x = bx0 + bw * length(0, 1, 0), y = by0 + bh * length(1, 1, 0);
    w = bw * length(2, 1, 0), h = bh * length(3, 1, 0);
  }
  // A tile of no size, or a pattern with nothing in it, paints nothing.
  if (!(w > 0) || !(h > 0) || !content) {
    if (!(w > 0) || !(h > 0)) warn_.Once("a pattern of zero size paints nothing");
    return nullptr;
  }
  Affine pt;
  if (found[6] && !ParseTransform(found[6].value(), &pt)) pt = Affine{};
  // From pattern space to the page: patternTransform acts first, then the transform of the shape.
  const Affine m = ctm.After(pt);
  // The filter lays tiles out in rows of the page: a pattern the map turns,
  // skews or mirrors is laid out by the host.
  const double tol = 1e-9 * std::max(std::fabs(m.a), std::fabs(m.d));
  // Scaling by positive factors and shifting, nothing else. The tolerance grows with the scale,
  // because rounding in a chain of products leaves small remainders in b and c.
  const bool upright = !(std::fabs(m.b) > tol || std::fabs(m.c) > tol || !(m.a > 0) || !(m.d > 0));
  // The content starts at the corner of the tile. A viewBox goes before patternContentUnits; with
  // neither of them the content is in user units.
  Affine contentMap{1, 0, 0, 1, x, y};
  if (viewBoxOf) {
    double vbw, vbh;
    contentMap = contentMap.After(ViewBoxTransform(viewBoxOf, w, h, &vbw, &vbh));
  } else if (contentBox) {
    contentMap = contentMap.After(Affine{bw, 0, 0, bh, 0, 0});
  }
  auto paint = std::make_shared<PatternPaint>();
  // x, y, w and h leave out b and c and so describe an upright tile. origin with u and v, the
  // corner and the two edges on the page, describe a turned or skewed one as well.
  paint->x = m.a * x + m.e;
  paint->y = m.d * y + m.f;
  paint->w = m.a * w;
  paint->h = m.d * h;
  paint->upright = upright;
  paint->origin = m.Apply({x, y});
  paint->u = {m.a * w, m.b * w};
  paint->v = {m.c * h, m.d * h};
  Gather g;
  // Children draws into whatever out_ names, so it is redirected for the content and put back
  // afterwards. patternDepth_ is raised for the same stretch, so that a pattern met inside knows
  // how deep it is.
  ShapeSink* saved = out_;
  out_ = &g;
  ++patternDepth_;
  Style st;
  const Viewport vp{p.vpW, p.vpH};
  // Starts from a fresh Style, as the content does not inherit from the shape it paints. content
  // may stand further along the href chain than the pattern that was named, and it is the
  // attributes of that element that count here.
  ResolveStyle(content, Style{}, vp, st,
               {"x", "y", "width", "height", "patternUnits", "patternContentUnits", "patternTransform",
                "viewBox", "preserveAspectRatio"});
  // The element depth starts at 0 again; how often that can happen in a nest is bounded by
  // patternDepth_.
  Children(content, m.After(contentMap), st, vp, 0);
  --patternDepth_;
  out_ = saved;
  paint->shapes = std::move(g.shapes);
  return paint;
}

// Draws the child elements in document order, which is the painting order: later ones lie over
// earlier ones. It adds one to depth itself, so callers pass their own.
void Walker::Children(const pugi::xml_node& n, const Affine& ctm, const Style& st, const Viewport& vp,
                      int depth) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
    if (c.type() == pugi::node_element) Element(c, ctm, st, vp, depth + 1);
}

// What every element kind gets: the node, its transform already applied,
// the parent's style and the viewport its lengths are relative to.
struct Walker::Context {
  // The references hold while Element runs; handlers use the context during the call and do not
  // keep it.
  const pugi::xml_node& n;
  Affine ctm;
  const Style& parent;
  const Viewport& vp;
  int depth;
};

// Makes the cheap tests first, then applies the transform and looks the handler up by name. The
// style is left to the handler, as the kinds differ in which attributes are geometry and must not
// be taken for properties.
void Walker::Element(const pugi::xml_node& n, const Affine& parentCtm, const Style& parent,
                     const Viewport& vp, int depth) {
  // Raised before the tests below, so elements that turn out to draw nothing use up a visit too.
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
  // These draw nothing where they stand. Symbols, markers, clip paths and paint servers are
  // reached through references by their own functions; this is why Use calls Children for a
  // symbol, which Element would skip.
  static constexpr std::string_view kSilent[] = {"defs",           "title",          "desc",   "metadata",
                                                 "linearGradient", "radialGradient", "symbol", "stop",
                                                 "clipPath",       "marker",         "pattern"};
  for (std::string_view s : kSilent)
    if (name == s) return;
  // One look at the element's attributes tells which of those every
  // element is asked for it has at all; without a style sheet or a style
  // attribute, those it lacks need no cascade.
  bool hasStyle = false, hasDisplay = false, hasClip = false, hasConditions = false;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
    const char* an = a.name();
    // Switching on the first letter spares other attributes the string comparisons.
    switch (an[0]) {
      case 's':
        hasStyle |= std::strcmp(an, "style") == 0;
        hasConditions |= std::strcmp(an, "systemLanguage") == 0;
        break;
      case 'd':
        hasDisplay |= std::strcmp(an, "display") == 0;
        break;
      case 'c':
        hasClip |= std::strcmp(an, "clip-path") == 0;
        break;
      case 'r':
        hasConditions |=
            std::strcmp(an, "requiredFeatures") == 0 || std::strcmp(an, "requiredExtensions") == 0;
        break;
      default:
        break;
    }
  }
  // With a style sheet an element may be given display or clip-path although it carries neither
  // attribute, so the flags alone do not suffice then.
  const bool cascade = hasStyle || !sheet_.empty();
  if (((cascade || hasDisplay) && DisplayNone(n)) || (hasConditions && !ConditionsHold(n))) return;

  Affine ctm = parentCtm;
  // After applies its argument first, so coordinates go through the element's own transform and
  // then through the parent's. A malformed transform is dropped and the element drawn as if it had
  // none.
  if (pugi::xml_attribute t = n.attribute("transform")) {
    Affine m;
    if (ParseTransform(t.value(), &m))
      ctm = parentCtm.After(m);
    else
      warn_.Once("malformed transform ignored");
  }
  using Handler = void (Walker::*)(const Context&);
  // Kinds that share a handler and differ, circle and ellipse or polyline and polygon, are told
  // apart inside it by the name of the node.
  static const std::pair<std::string_view, Handler> kKinds[] = {
      {"g", &Walker::Group},       {"a", &Walker::Group},        {"switch", &Walker::Switch},
      {"svg", &Walker::NestedSvg}, {"use", &Walker::Use},        {"path", &Walker::PathElement},
      {"rect", &Walker::Rect},     {"circle", &Walker::Ellipse}, {"ellipse", &Walker::Ellipse},
      {"line", &Walker::Line},     {"polyline", &Walker::Poly},  {"polygon", &Walker::Poly},
      {"text", &Walker::Text},
  };
  const Context c{n, ctm, parent, vp, depth};
  for (const auto& [kind, handler] : kKinds)
    if (name == kind) {
      // Clipping wraps the handler from outside, so it works alike for shapes, groups, text and
      // references.
      const std::string clip = cascade || hasClip ? DeclaredValue(n, "clip-path") : std::string();
      if (clip.empty() || clip == "none") return (this->*handler)(c);
      return Clipped(c, handler, clip);
    }
  // A style element has been read by IndexIds and draws nothing, so it is not reported.
  if (name != "style") warn_.Once("unsupported element <" + name + "> ignored");
}

// The value of a property an element declares itself (not inherited), as the
// cascade gives it.
std::string Walker::DeclaredValue(const pugi::xml_node& n, const char* property) const {
  // No rules and no style attribute: the attribute is all there is.
  if (sheet_.empty() && !n.attribute("style")) return Trimmed(n.attribute(property).value());
  // Follows the order of ResolveStyle: attribute, sheets, style attribute, then the important
  // declarations of the sheets and of the style attribute. The last match stands. The two
  // functions must stay in step, or an element would be clipped by one rule and painted by
  // another.
  std::vector<const css::Declaration*> normal, important;
  sheet_.Match(n, &normal, &important);
  const std::vector<css::Declaration> own = css::ParseDeclarations(n.attribute("style").value());
  std::string found = Trimmed(n.attribute(property).value());
  for (const css::Declaration* d : normal)
    if (d->name == property) found = Trimmed(d->value);
  for (const css::Declaration& d : own)
    if (!d.important && d.name == property) found = Trimmed(d.value);
  for (const css::Declaration* d : important)
    if (d->name == property) found = Trimmed(d->value);
  for (const css::Declaration& d : own)
    if (d.important && d.name == property) found = Trimmed(d.value);
  return found;
}

// Gives false and leaves *inv alone when the determinant is practically zero or not finite. With a
// = 2, d = 1 and e = 10, det is 2 and the inverse has the factor 1/2 and the shift -10 / 2 = -5:
// 30 goes back to 10.
bool Invert(const Affine& m, Affine* inv) {
  const double det = m.a * m.d - m.b * m.c;
  if (!std::isfinite(det) || std::fabs(det) < 1e-300) return false;
  *inv = {m.d / det,
          -m.b / det,
          -m.c / det,
          m.a / det,
          (m.c * m.f - m.d * m.e) / det,
          (m.b * m.e - m.a * m.f) / det};
  return true;
}

// Adds one region for this clipPath and, by calling itself, another for the clipPath it is clipped
// by in turn. A false from the inner call is passed on, and Clipped then draws nothing.
bool Walker::ClipRegionOf(const pugi::xml_node& cp, const Affine& ctm, const double (&bbox)[4],
                          const Viewport& vp, int depth, ClipRegions* regions) {
  const void* key = cp.internal_object();
  if (std::find(clipStack_.begin(), clipStack_.end(), key) != clipStack_.end()) {
    warn_.Once("a clip path that refers to itself clips everything away");
    return false;
  }
  Affine m = ctm;
  // Maps the unit square onto the box: for a box from 10, 20 to 110, 70 the point 0.5, 0.5 lands
  // on 60, 45. A box without width or height cannot be mapped to.
  if (Trimmed(cp.attribute("clipPathUnits").value()) == "objectBoundingBox") {
    if (!(bbox[2] > bbox[0]) || !(bbox[3] > bbox[1])) return false;  // no box: nothing to clip to
    m = m.After(Affine{bbox[2] - bbox[0], 0, 0, bbox[3] - bbox[1], bbox[0], bbox[1]});
  }
  // Composed last and therefore applied first, to the coordinates of the content, before the
  // mapping onto the box.
  if (pugi::xml_attribute t = cp.attribute("transform")) {
    Affine tm;
    if (ParseTransform(t.value(), &tm))
      m = m.After(tm);
    else
      warn_.Once("malformed transform ignored");
  }
  // From here on the function must be left past the pop_back below, or a later use of the same
  // clipPath would be taken for a reference to itself.
  clipStack_.push_back(key);
  Style st;
  // Nothing is inherited from the element being clipped. A clip-rule set on the clipPath reaches
  // its children through st.
  ResolveStyle(cp, Style{}, vp, st, {"clipPathUnits"});
  Gather g;
  // Both the sink and the mode are put back before the nested clip path is dealt with, as the
  // inner call sets them for itself.
  ShapeSink* saved = out_;
  const bool savedMode = clipMode_;
  out_ = &g;
  clipMode_ = true;
  for (pugi::xml_node k = cp.first_child(); k; k = k.next_sibling())
    if (k.type() == pugi::node_element) Element(k, m, st, vp, depth + 1);
  out_ = saved;
  clipMode_ = savedMode;
  std::vector<ClipShape> region;
  // In clip mode Emit has put the clip-rule of the shape into fillRule.
  for (Shape& s : g.shapes) region.push_back({std::move(s.path), s.fillRule});
  // Pushed even when it holds no shape; leaving it out would lift the effect of this clip path.
  regions->push_back(std::move(region));
  // A clip path clipped in its turn.
  bool ok = true;
  const std::string nested = DeclaredValue(cp, "clip-path");
  if (!nested.empty() && nested != "none") {
    std::string id;
    // Cuts the id out of "url(#a)": five characters stand before it and one after, so of the seven
    // 7 - 6 = 1 is taken.
    auto it = nested.rfind("url(#", 0) == 0 && nested.back() == ')'
                  ? ids_.find(nested.substr(5, nested.size() - 6))
                  : ids_.end();
    // The nested clip path gets the transform and box of the element being clipped, and not m,
    // which includes the units and transform of this clipPath.
    if (it != ids_.end() && LocalName(it->second.name()) == "clipPath")
      ok = ClipRegionOf(it->second, ctm, bbox, vp, depth + 1, regions);
  }
  clipStack_.pop_back();
  return ok;
}

// Draws the element into a Gather first, since the box the clip path may refer to is measured on
// what was drawn. A reference that names no clipPath does not hide the element; it is drawn
// unclipped.
void Walker::Clipped(const Context& c, void (Walker::*handler)(const Context&), const std::string& ref) {
  if (clipMode_) {
    warn_.Once("clip-path inside a clip path is ignored");
    return (this->*handler)(c);
  }
  std::string id = ref;
  if (id.rfind("url(", 0) == 0 && id.back() == ')') id = Trimmed(id.substr(4, id.size() - 5));
  if (id.size() >= 2 && (id.front() == '"' || id.front() == '\'') && id.back() == id.front())
    id = id.substr(1, id.size() - 2);
  auto it = id.size() > 1 && id[0] == '#' ? ids_.find(id.substr(1)) : ids_.end();
  if (it == ids_.end() || LocalName(it->second.name()) != "clipPath") {
    warn_.Once("a clip-path that names no clipPath element is ignored");
    return (this->*handler)(c);
  }
  Gather g;
  ShapeSink* saved = out_;
  out_ = &g;
  (this->*handler)(c);
  out_ = saved;
  if (g.shapes.empty()) return;
  // The element's bounding box in its own user space.
  double bbox[4] = {INFINITY, INFINITY, -INFINITY, -INFINITY};
  // The gathered paths are in page units, so their points go back through the inverse of the
  // transform. Curves are flattened first, so that the box follows the curve and not its control
  // points. Without an inverse the box stays inside out, which ClipRegionOf takes for no box.
  Affine inv;
  if (Invert(c.ctm, &inv))
    for (const Shape& s : g.shapes)
      for (const Polyline& l : Flatten(s.path, 0.25))
        for (const Pt& q : l.pts) {
          const Pt u = inv.Apply(q);
          bbox[0] = std::min(bbox[0], u.x), bbox[1] = std::min(bbox[1], u.y);
          bbox[2] = std::max(bbox[2], u.x), bbox[3] = std::max(bbox[3], u.y);
        }
  ClipRegions regions;
  // On false the gathered shapes are dropped and the element does not appear.
  if (!ClipRegionOf(it->second, c.ctm, bbox, c.vp, c.depth, &regions)) return;
  AddClipped(std::move(g.shapes), regions);
}

void Walker::Group(const Context& c) {
  Style st;
  // The two names are attributes of links: an a element is drawn as a group too.
  ResolveStyle(c.n, c.parent, c.vp, st, {"target", "xlink:title"});
  Children(c.n, c.ctm, st, c.vp, c.depth);
}

// The user's languages as language tags ("en-US"): the list of LANGUAGE,
// else the locale of messages; "en" for the C locale.
std::vector<std::string> UserLanguages() {
  std::vector<std::string> out;
  // "de_DE.UTF-8" loses its codeset and becomes "de-de". Lower case is needed because
  // ConditionsHold compares with tags it has put in lower case. A repeated language keeps its
  // first place.
  auto add = [&](std::string t) {
    t = t.substr(0, t.find_first_of(".@"));
    std::replace(t.begin(), t.end(), '_', '-');
    if (t.empty() || t == "C" || t == "POSIX") t = "en";
    std::transform(t.begin(), t.end(), t.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
  };
  // A list such as "de:en"; empty parts between colons are skipped.
  if (const char* l = std::getenv("LANGUAGE"); l && *l) {
    std::string list = l;
    for (std::size_t p = 0; p <= list.size();) {
      std::size_t colon = list.find(':', p);
      if (colon == std::string::npos) colon = list.size();
      if (colon > p) add(list.substr(p, colon - p));
      p = colon + 1;
    }
  }
  // Looked at when LANGUAGE gave nothing, and then the first one that is set decides.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"})
    if (const char* l = std::getenv(var); out.empty() && l && *l) {
      add(l);
      break;
    }
  if (out.empty()) add("en");
  return out;
}

// The conditional processing attributes of SVG 1.1: every feature named is
// one this host draws, no extension is asked for, and one of the languages
// is the user's (or the user's language is a prefix of it up to a '-').
bool ConditionsHold(const pugi::xml_node& n) {
  // Compared with the SVG 1.1 feature prefix put in front. A feature that is not in this list
  // makes the conditions fail: Element leaves the element out, and Switch goes on to the next
  // child.
  static const char* const kFeatures[] = {"SVG",
                                          "SVG-static",
                                          "CoreAttribute",
                                          "Structure",
                                          "BasicStructure",
                                          "ContainerAttribute",
                                          "ConditionalProcessing",
                                          "Style",
                                          "ViewportAttribute",
                                          "Shape",
                                          "Text",
                                          "BasicText",
                                          "PaintAttribute",
                                          "BasicPaintAttribute",
                                          "OpacityAttribute",
                                          "GraphicsAttribute",
                                          "BasicGraphicsAttribute",
                                          "Marker",
                                          "Gradient",
                                          "Clip",
                                          "BasicClip",
                                          "XlinkAttribute"};
  // Splits at the separator and at white space, so "en, de" gives two tags without blanks around
  // them.
  auto words = [](const char* text, char sep) {
    std::vector<std::string> out;
    std::string s = text;
    if (sep != ' ') std::replace(s.begin(), s.end(), sep, ' ');
    std::istringstream in(s);
    for (std::string w; in >> w;) out.push_back(w);
    return out;
  };
  if (pugi::xml_attribute f = n.attribute("requiredFeatures")) {
    const std::vector<std::string> list = words(f.value(), ' ');
    // An attribute that is present but empty counts as a condition not met.
    if (list.empty()) return false;
    const std::string prefix = "http://www.w3.org/TR/SVG11/feature#";
    for (const std::string& w : list) {
      bool known = false;
      for (const char* k : kFeatures) known |= w == prefix + k;
      if (!known) return false;
    }
  }
  if (n.attribute("requiredExtensions")) return false;  // this host has none
  if (pugi::xml_attribute l = n.attribute("systemLanguage")) {
    const std::vector<std::string> user = UserLanguages();
    bool any = false;
    // A user's "en" takes the tag "en-us", but not "eng", where the character after the prefix is
    // no '-'. It does not work the other way round: a user's "en-us" does not take the tag "en".
    for (std::string tag : words(l.value(), ',')) {
      std::transform(tag.begin(), tag.end(), tag.begin(), [](unsigned char ch) { return std::tolower(ch); });
      for (const std::string& u : user)
        any |=
            tag == u || (tag.size() > u.size() && tag.compare(0, u.size(), u) == 0 && tag[u.size()] == '-');
    }
    if (!any) return false;
  }
  return true;
}

// Tests the conditions before calling Element, because Element would pass over a child that fails
// without telling, and the search has to go on. The display property has no part in the choice: a
// chosen child that is not displayed leaves the switch empty.
void Walker::Switch(const Context& c) {
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"target", "xlink:title"});
  // The first child whose conditions hold.
  for (pugi::xml_node k = c.n.first_child(); k; k = k.next_sibling())
    if (k.type() == pugi::node_element && !HasPrefix(k.name()) && ConditionsHold(k)) {
      Element(k, c.ctm, st, c.vp, c.depth + 1);
      break;
    }
}

void Walker::NestedSvg(const Context& c) {
  // A nested viewport (the root is handled in Run).
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"x", "y", "width", "height", "viewBox", "preserveAspectRatio"});
  const double W = c.vp.w, H = c.vp.h;
  // Position and size are measured in the outer viewport, while lengths in the content are
  // measured in the inner one, vbw by vbh.
  double x = Len(c.n, "x", W, 0), y = Len(c.n, "y", H, 0);
  double w = Len(c.n, "width", W, W), h = Len(c.n, "height", H, H);
  if (w <= 0 || h <= 0) return;
  double vbw, vbh;
  // Content goes through the viewBox mapping first and is then shifted to x, y.
  Affine inner = Affine{1, 0, 0, 1, x, y}.After(ViewBoxTransform(c.n, w, h, &vbw, &vbh));
  const std::string overflow = DeclaredValue(c.n, "overflow");
  // In a clip path the viewport's own clip would be lost anyway, as ClipRegionOf takes paths and
  // rules from the shapes and not their clips; so the content is drawn without gathering it.
  if (overflow == "visible" || overflow == "auto" || clipMode_) {
    Children(c.n, c.ctm.After(inner), st, Viewport{vbw, vbh}, c.depth);
    return;
  }
  // The viewport clips what is drawn in it.
  Gather g;
  ShapeSink* saved = out_;
  out_ = &g;
  Children(c.n, c.ctm.After(inner), st, Viewport{vbw, vbh}, c.depth);
  out_ = saved;
  // The rectangle is given in the coordinates of the outer viewport, hence c.ctm below and not the
  // map that includes the viewBox.
  Subpath rect{{x, y},
               {{false, {}, {}, {x + w, y}}, {false, {}, {}, {x + w, y + h}}, {false, {}, {}, {x, y + h}}},
               true};
  Path region{rect};
  TransformPath(region, c.ctm);
  const ClipRegions regions{{ClipShape{std::move(region), FillRule::NonZero}}};
  AddClipped(std::move(g.shapes), regions);
}

// Goes straight to the sink and not through Emit, so shapes counted when they were gathered are
// not counted again. out_ must already be the outer sink.
void Walker::AddClipped(std::vector<Shape>&& shapes, const ClipRegions& regions) {
  for (Shape& s : shapes) {
    // A new list for the shape: the regions it has, then the outer ones. The old list is replaced
    // and not changed in place.
    auto all = std::make_shared<ClipRegions>(s.clip ? *s.clip : ClipRegions{});
    all->insert(all->end(), regions.begin(), regions.end());
    s.clip = std::move(all);
    out_->Add(std::move(s));
  }
}

// Draws the target as though it stood here: the style of the use element becomes the parent style,
// and x and y become a shift. A reference to an id the document does not have draws nothing.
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
  // Catches a target whose content leads back to it, directly or by way of other references. The
  // test has to come before the push, which would make it succeed each time.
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
  // No way out may come between this push and the pop at the end, or later references to the same
  // target would be left out.
  useStack_.push_back(key);
  const pugi::xml_node target = it->second;
  if (LocalName(target.name()) == "symbol") {
    Style sym;
    ResolveStyle(target, st, c.vp, sym, {"viewBox", "preserveAspectRatio", "x", "y", "width", "height"});
    // The size comes from the use element, or is the whole viewport where it gives none; width and
    // height on the symbol itself are passed over.
    double w = Len(n, "width", W, W), h = Len(n, "height", H, H);
    double vbw, vbh;
    Affine inner = ViewBoxTransform(target, w, h, &vbw, &vbh);
    const std::string overflow = DeclaredValue(target, "overflow");
    if (overflow == "visible" || overflow == "auto" || clipMode_) {
      Children(target, place.After(inner), sym, Viewport{vbw, vbh}, c.depth + 1);
    } else {
      // The symbol's viewport clips what it draws.
      Gather g;
      ShapeSink* saved = out_;
      out_ = &g;
      Children(target, place.After(inner), sym, Viewport{vbw, vbh}, c.depth + 1);
      out_ = saved;
      // From 0, 0 to w, h in the coordinates of place, which already includes the shift by x and
      // y.
      Path box{
          Subpath{{0, 0}, {{false, {}, {}, {w, 0}}, {false, {}, {}, {w, h}}, {false, {}, {}, {0, h}}}, true}};
      TransformPath(box, place);
      AddClipped(std::move(g.shapes), ClipRegions{{ClipShape{std::move(box), FillRule::NonZero}}});
    }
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
  if (clipMode_ || (st.markerStart.empty() && st.markerMid.empty() && st.markerEnd.empty())) {
    Emit(std::move(p), c.ctm, st);  // no markers to place on it afterwards
    return;
  }
  // Emit takes its path by value, so this one stays in user space for Markers. Being drawn
  // afterwards, the markers lie over the path.
  Emit(p, c.ctm, st);
  Markers(c, st, p);
}

void Walker::Rect(const Context& c) {
  const pugi::xml_node& n = c.n;
  Style st;
  ResolveStyle(n, c.parent, c.vp, st, {"x", "y", "width", "height", "rx", "ry"});
  const double W = c.vp.w, H = c.vp.h;
  double x = Len(n, "x", W, 0), y = Len(n, "y", H, 0);
  double w = Len(n, "width", W, 0), h = Len(n, "height", H, 0);
  if (!(w > 0) || !(h > 0)) return;
  // The value -1 marks a radius that was not given, and it then copies the other. The limit of
  // half a side comes after the copy: a rectangle of 10 by 40 with rx="8" alone gets ry 8, while
  // rx shrinks to 5.
  double rx = Len(n, "rx", W, -1), ry = Len(n, "ry", H, -1);
  if (rx < 0 && ry < 0)
    rx = ry = 0;
  else if (rx < 0)
    rx = ry;
  else if (ry < 0)
    ry = rx;
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  Subpath sp;
  // Runs clockwise on the page from the end of the top left corner, with edges and quarter arcs in
  // turn, each starting where the one before ended. If either radius is zero the corners are
  // square.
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
  // Four quarter arcs that meet at the ends of the axes. One arc from a point back to the same
  // point has no definite centre, so a full turn cannot be a single arc.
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
  Markers(c, st, {sp});
}

void Walker::Poly(const Context& c) {
  Style st;
  ResolveStyle(c.n, c.parent, c.vp, st, {"points"});
  std::string pts = c.n.attribute("points").value();
  std::replace(pts.begin(), pts.end(), ',', ' ');
  // The number grammar of path data also serves here ("10-5" is two numbers).
  bool ok = true;
  // In path data, pairs after the first pair of an M are line ends: "M0 0 10 0 10 5" gives a start
  // and two segments. A single point gives no segment and is dropped below.
  Path p = ParsePathData("M" + pts, &ok);
  if (!ok) warn_.Once("error in a points list: drawn up to the error");
  if (p.empty() || p.front().segs.empty()) return;
  // Letters of path data in the list could open further subpaths; the first one is kept and the
  // others are cut off.
  p.resize(1);
  p.front().closed = LocalName(c.n.name()) == "polygon";
  Emit(p, c.ctm, st);
  Markers(c, st, p);
}

// The markers of a path: a copy of the marker's content at its vertices,
// turned along the path where orient="auto", scaled by the stroke width
// unless markerUnits="userSpaceOnUse", and cut to the marker's viewport.
void Walker::Markers(const Context& c, const Style& st, const Path& path) {
  // Line and Poly call without testing first and rely on this. PathElement makes the same test
  // beforehand to save a copy of the path.
  if (clipMode_ || (st.markerStart.empty() && st.markerMid.empty() && st.markerEnd.empty())) return;
  // The vertices with the directions in and out of them.
  struct Vertex {
    Pt p;
    double in, out;  // angles in radians; NaN where there is no segment
  };
  std::vector<Vertex> v;
  // Two points in one place have no direction. atan2(0, 0) would give 0 and pass for one, so NaN
  // is returned instead.
  auto angle = [](Pt a, Pt b) { return a.x == b.x && a.y == b.y ? NAN : std::atan2(b.y - a.y, b.x - a.x); };
  for (const Subpath& sp : path) {
    const std::size_t first = v.size();
    v.push_back({sp.start, NAN, NAN});
    Pt cur = sp.start;
    for (const Segment& sg : sp.segs) {
      // A cubic leaves towards its first control point; where that lies on the start, the next
      // point that differs gives the direction. The arrival below is found the same way, going
      // backwards from the end.
      double out = sg.cubic ? angle(cur, sg.c1) : angle(cur, sg.p);
      if (sg.cubic && std::isnan(out)) out = angle(cur, sg.c2);
      if (sg.cubic && std::isnan(out)) out = angle(cur, sg.p);
      double in = sg.cubic ? angle(sg.c2, sg.p) : angle(cur, sg.p);
      if (sg.cubic && std::isnan(in)) in = angle(sg.c1, sg.p);
      if (sg.cubic && std::isnan(in)) in = angle(cur, sg.p);
      v.back().out = out;
      v.push_back({sg.p, in, NAN});
      cur = sg.p;
    }
    // A square of four points has a start and three segments, so four vertices, and gets a fifth
    // on the start, reached by the closing line. If the last point already lies on the start there
    // is no such line, and the first and last vertex lend each other their directions.
    if (sp.closed && !sp.segs.empty()) {
      const double back = angle(cur, sp.start);
      if (!std::isnan(back)) {
        v.back().out = back;
        v.push_back({sp.start, back, v[first].out});
      } else {
        v.back().out = v[first].out;
      }
      v[first].in = std::isnan(back) ? v.back().in : back;
    }
  }
  if (v.empty()) return;
  constexpr std::size_t kMaxMarkers = 20000;
  if (v.size() > kMaxMarkers) {
    warn_.Once("markers beyond the first 20000 of a path are left out");
    v.resize(kMaxMarkers);
  }
  for (std::size_t i = 0; i < v.size(); ++i) {
    // Start and end refer to the whole path; where one subpath ends and the next begins, the
    // middle marker is used.
    const std::string& ref = i == 0 ? st.markerStart : (i + 1 == v.size() ? st.markerEnd : st.markerMid);
    if (ref.empty()) continue;
    const std::string id = ref.size() > 6 && ref.compare(0, 5, "url(#") == 0 && ref.back() == ')'
                               ? Trimmed(ref.substr(5, ref.size() - 6))
                               : std::string();
    // A reference that could not be read leaves id empty, and since IndexIds enters no empty ids,
    // nothing is found and the vertex is passed over.
    auto it = ids_.find(id);
    if (it == ids_.end() || LocalName(it->second.name()) != "marker") continue;
    const pugi::xml_node m = it->second;
    const void* key = m.internal_object();
    if (std::find(useStack_.begin(), useStack_.end(), key) != useStack_.end()) {
      warn_.Once("a marker drawn inside itself is left out");
      continue;
    }
    // Direction: the bisector of in and out, or the one that exists.
    double a = 0;
    const std::string orient = Trimmed(m.attribute("orient").value());
    if (orient == "auto" || orient == "auto-start-reverse") {
      // Half the turn from in to out, taken the short way round. With in at 170 degrees and out at
      // -170, the difference of -340 becomes 20, and half of it gives 180; the plain mean would
      // give 0, the opposite direction.
      const double in = v[i].in, out = v[i].out;
      if (std::isnan(in))
        a = std::isnan(out) ? 0 : out;
      else if (std::isnan(out))
        a = in;
      else
        a = in + std::remainder(out - in, 2 * std::numbers::pi) / 2;
      if (orient == "auto-start-reverse" && i == 0) a += std::numbers::pi;
    } else if (!orient.empty()) {
      a = std::strtod(orient.c_str(), nullptr) * std::numbers::pi / 180;
    }
    const double mw = Len(m, "markerWidth", c.vp.w, 3), mh = Len(m, "markerHeight", c.vp.h, 3);
    if (!(mw > 0) || !(mh > 0)) continue;
    // By default one unit of the marker is one stroke width: a markerWidth of 3 on a stroke of 2
    // covers 6 user units.
    const double units = Trimmed(m.attribute("markerUnits").value()) == "userSpaceOnUse" ? 1 : st.strokeWidth;
    double vbw, vbh;
    const Affine vb = ViewBoxTransform(m, mw, mh, &vbw, &vbh);
    // refX and refY are in the units of the viewBox, and vb takes them to the marker's viewport,
    // where place expects them.
    const Pt ref0 = vb.Apply({Len(m, "refX", vbw, 0), Len(m, "refY", vbh, 0)});
    // To be read from the end: the reference point moves to the origin, then comes the scale by
    // units, then the turn and the shift to the vertex, and at last the transform of the path.
    const Affine place =
        c.ctm.After(Affine{std::cos(a), std::sin(a), -std::sin(a), std::cos(a), v[i].p.x, v[i].p.y})
            .After(Affine{units, 0, 0, units, 0, 0})
            .After(Affine{1, 0, 0, 1, -ref0.x, -ref0.y});
    // Resolved against a fresh Style, so the marker does not take on the fill or stroke of the
    // path it sits on.
    Style ms;
    ResolveStyle(m, Style{}, c.vp, ms,
                 {"markerWidth", "markerHeight", "refX", "refY", "orient", "markerUnits", "viewBox",
                  "preserveAspectRatio"});
    useStack_.push_back(key);
    Gather g;
    ShapeSink* saved = out_;
    out_ = &g;
    Children(m, place.After(vb), ms, Viewport{vbw, vbh}, c.depth + 1);
    out_ = saved;
    useStack_.pop_back();
    const std::string overflow = DeclaredValue(m, "overflow");
    if (overflow == "visible" || overflow == "auto") {
      for (Shape& s : g.shapes) out_->Add(std::move(s));
      continue;
    }
    // The marker's viewport, markerWidth by markerHeight, before the viewBox mapping; hence it is
    // transformed by place alone, while the content above also went through vb.
    Path box{Subpath{
        {0, 0}, {{false, {}, {}, {mw, 0}}, {false, {}, {}, {mw, mh}}, {false, {}, {}, {0, mh}}}, true}};
    TransformPath(box, place);
    AddClipped(std::move(g.shapes), ClipRegions{{ClipShape{std::move(box), FillRule::NonZero}}});
  }
}

// ---- text --------------------------------------------------------------------

namespace {

constexpr long kMaxTextChars = 200000;  // in one document

// The next character of UTF-8 text; malformed bytes read as U+FFFD.
char32_t NextUtf8(const char*& p) {
  // At least this one byte is consumed, so a loop over the text moves on whatever it meets.
  const auto b = static_cast<unsigned char>(*p++);
  if (b < 0x80) return b;
  // The number of bytes that must follow the first one; -1 marks a continuation byte without a
  // beginning.
  int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : -1;
  if (more < 0) return 0xFFFD;
  // The mask keeps the bits of the first byte that belong to the character. For E2 82 AC that is
  // 2, then 2 * 64 + 2 = 0x82, then 0x82 * 64 + 0x2C = 0x20AC.
  char32_t c = b & (0x3F >> more);
  for (int i = 0; i < more; ++i) {
    const auto n = static_cast<unsigned char>(*p);
    // p stays on the byte that does not fit, which is then read as a character of its own. The
    // zero at the end of the string stops the loop here too, so a sequence cut short does not lead
    // past the end.
    if ((n & 0xC0) != 0x80) return 0xFFFD;
    c = (c << 6) | (n & 0x3F);
    ++p;
  }
  return c;
}

// A list of lengths or numbers (x, y, dx, dy, rotate); em and ex are the
// font size's.
std::vector<double> LengthList(const char* text, double percentOf, bool plain, double fontSize = 16) {
  // Reads up to the first malformed entry and keeps what came before it. With a font size of 20,
  // "1em 3ex" gives 20 and 3 * 10 = 30. plain is for angles, which take no unit.
  std::vector<double> out;
  std::string s = text;
  std::replace(s.begin(), s.end(), ',', ' ');
  std::istringstream in(s);
  std::string tok;
  while (in >> tok) {
    double v;
    if (plain) {
      char* end = nullptr;
      v = std::strtod(tok.c_str(), &end);
      if (!end || *end || !std::isfinite(v)) break;
    } else if (tok.size() > 2 &&
               (tok.compare(tok.size() - 2, 2, "em") == 0 || tok.compare(tok.size() - 2, 2, "ex") == 0)) {
      const bool ex = tok.back() == 'x';
      char* end = nullptr;
      v = std::strtod(tok.c_str(), &end);
      // The number must end right before the unit. In "1.5em" strtod stops there by itself, since
      // an e without digits after it is no exponent.
      if (end != tok.c_str() + tok.size() - 2 || !std::isfinite(v)) break;
      v *= ex ? fontSize / 2 : fontSize;
    } else if (!ParseLength(tok, percentOf, &v)) {
      break;
    }
    out.push_back(v);
  }
  return out;
}

// Whitespace: by default newlines go, tabs become spaces, runs of spaces
// become one and the text loses its leading and trailing spaces; with
// xml:space="preserve" newlines and tabs are spaces and all stay.
void CollapseWhitespace(TextContent& t) {
  // Has to run before LayOutText, so that the position lists count the characters that are left.
  // The comparison with the last character kept reaches across elements: a space at the end of one
  // tspan swallows a space at the start of the next.
  std::vector<TextChar> kept;
  for (TextChar& ch : t.chars) {
    const bool preserve = t.elements[static_cast<std::size_t>(ch.element)].preserve;
    if (ch.ch == '\n' || ch.ch == '\r') {
      if (!preserve) continue;
      ch.ch = ' ';
    }
    if (ch.ch == '\t') ch.ch = ' ';
    if (!preserve && ch.ch == ' ' && (kept.empty() || kept.back().ch == ' ')) continue;
    kept.push_back(std::move(ch));
  }
  while (!kept.empty() && kept.back().ch == ' ' &&
         !t.elements[static_cast<std::size_t>(kept.back().element)].preserve)
    kept.pop_back();
  t.chars = std::move(kept);
}

}  // namespace

int Walker::OpenTextElement(const pugi::xml_node& n, const Style& parent, bool preserveParent,
                            const Viewport& vp, TextContent& t) {
  TextElement e;
  ResolveStyle(n, parent, vp, e.st, {"x", "y", "dx", "dy", "rotate", "textLength", "lengthAdjust"});
  // Read after ResolveStyle, because em and ex in the lists below refer to the element's own font
  // size and not to the parent's.
  const double fs = e.st.fontSize;
  e.x = LengthList(n.attribute("x").value(), vp.w, false, fs);
  e.y = LengthList(n.attribute("y").value(), vp.h, false, fs);
  e.dx = LengthList(n.attribute("dx").value(), vp.w, false, fs);
  e.dy = LengthList(n.attribute("dy").value(), vp.h, false, fs);
  e.rotate = LengthList(n.attribute("rotate").value(), 0, true);
  if (n.attribute("textLength")) warn_.Once("textLength is not applied: text keeps the font's own widths");
  const std::string space = n.attribute("xml:space").value();
  e.preserve = space.empty() ? preserveParent : space == "preserve";
  t.elements.push_back(std::move(e));
  return static_cast<int>(t.elements.size() - 1);
}

// The characters of an element's content, each with its element and that
// element's text ancestors; nested no deeper than the element tree may be.
void Walker::CollectText(const pugi::xml_node& n, std::vector<int>& stack, int depth, const Viewport& vp,
                         TextContent& t) {
  for (pugi::xml_node k = n.first_child(); k; k = k.next_sibling()) {
    if (k.type() == pugi::node_pcdata || k.type() == pugi::node_cdata) {
      for (const char* p = k.value(); *p;) {
        const char32_t ch = NextUtf8(p);
        // The counter belongs to the whole document, so once the limit is passed, later text stops
        // at its first character as well.
        if (++textChars_ > kMaxTextChars) {
          warn_.Once("the drawing has too much text; the rest is left out");
          return;
        }
        // The character takes a copy of the stack, since the stack changes as the walk goes on and
        // LayOutText needs the ancestors as they are now.
        t.chars.push_back({ch, stack.front(), stack});
      }
    } else if (k.type() == pugi::node_element) {
      const std::string kind = LocalName(k.name());
      // Elements inside text do not pass through Element, so vocabulary, depth and display are
      // tested here once more.
      if (HasPrefix(k.name()) && std::strncmp(k.name(), "svg:", 4) != 0) continue;
      if (kind == "tspan" || kind == "a") {
        if (depth > kMaxDepth || DisplayNone(k)) continue;
        const TextElement& parent = t.elements[static_cast<std::size_t>(stack.front())];
        const Style parentStyle = parent.st;
        const int e = OpenTextElement(k, parentStyle, parent.preserve, vp, t);
        // Put at the front, so that the innermost element comes first; LayOutText asks the
        // elements in this order.
        stack.insert(stack.begin(), e);
        CollectText(k, stack, depth + 1, vp, t);
        stack.erase(stack.begin());
      } else if (kind != "title" && kind != "desc" && kind != "metadata") {
        warn_.Once("unsupported element <" + kind + "> in text ignored");
      }
    }
  }
}

// Each character at its position: the innermost element with a value for
// it gives x, y, dx, dy and rotate; letters of one font are kerned; each
// chunk (from an absolute position on) moves as its text-anchor says.
std::vector<PlacedGlyph> Walker::LayOutText(TextContent& t) {
  // Fonts are loaded when the first text is laid out, so a drawing without text does without them.
  if (fonts_.empty()) fonts_.Load(warn_);
  std::vector<PlacedGlyph> placed;
  std::vector<std::pair<std::size_t, int>> chunks;  // first glyph of each chunk, its anchor
  // The pen's x where a chunk stops. An entry is added when the next chunk starts and one more
  // after the loop, so for a text with characters it ends up as long as chunks.
  std::vector<double> chunkEnd;
  double cx = 0, cy = 0;
  const QglFont* prevFont = nullptr;
  int prevKey = 0;
  std::map<int, const QglFont*> fontOf;
  bool noFonts = false;
  for (std::size_t i = 0; i < t.chars.size(); ++i) {
    const TextChar& ch = t.chars[i];
    double x = NAN, y = NAN, dx = 0, dy = 0, rot = NAN;
    bool rotSet = false;
    // From the innermost element outwards, x and y come from the first one whose list reaches this
    // far. used differs between them: the list of a tspan counts from the tspan's first character,
    // that of the text from the text's.
    for (int id : ch.stack) {
      TextElement& e = t.elements[static_cast<std::size_t>(id)];
      if (std::isnan(x) && e.used < e.x.size()) x = e.x[e.used];
      if (std::isnan(y) && e.used < e.y.size()) y = e.y[e.used];
      if (dx == 0 && e.used < e.dx.size()) dx = e.dx[e.used];
      if (dy == 0 && e.used < e.dy.size()) dy = e.dy[e.used];
      if (!rotSet && !e.rotate.empty()) {
        // The last angle of a list holds for the characters after it: with rotate="10 20" the
        // third character turns by 20. x and y have no such rule; there the text simply runs on.
        rot = e.rotate[std::min(e.used, e.rotate.size() - 1)];
        rotSet = true;
      }
    }
    // Raised before the glyph is looked up, so a character the font lacks still uses up its place
    // in the lists and those after it keep their positions.
    for (int id : ch.stack) ++t.elements[static_cast<std::size_t>(id)].used;
    const Style& st = t.elements[static_cast<std::size_t>(ch.element)].st;
    // An absolute x or y, or the first character, opens a chunk. The chunk before it ends at the
    // pen as it stands, so cx must be noted before it is moved below. Letters are not kerned
    // across the break.
    if (!std::isnan(x) || !std::isnan(y) || i == 0) {
      if (!chunks.empty()) chunkEnd.push_back(cx);
      chunks.push_back({placed.size(), st.anchor});
      prevFont = nullptr;
    }
    if (!std::isnan(x)) cx = x;
    if (!std::isnan(y)) cy = y;
    cx += dx;
    cy += dy;
    auto f = fontOf.find(ch.element);
    // The font is chosen once per element and remembered, also when there is none.
    if (f == fontOf.end()) {
      const int style = st.bold ? (st.italic ? kBoldItalic : kBold) : (st.italic ? kItalic : kNormal);
      f = fontOf.emplace(ch.element, fonts_.Select(st.fontFamily, style, warn_)).first;
    }
    const QglFont* font = f->second;
    if (!font) {
      noFonts = true;
      continue;
    }
    const int key = KeyOf(ch.ch);
    int advance = 0;
    if (key == 0 || !font->Advance(key, &advance)) {
      warn_.Once("characters that the font '" + font->family() + "' lacks are left out");
      continue;
    }
    // From font units to user units: with an em of 1000 and a font size of 20 the factor is 0.02,
    // so an advance of 500 moves the pen by 10.
    const double scale = st.fontSize / font->em();
    if (prevFont == font) cx += font->Kern(prevKey, key) * scale;
    placed.push_back({font, key, cx, cy, rotSet ? rot : 0, scale, ch.element});
    cx += advance * scale + st.letterSpacing;
    prevFont = font;
    prevKey = key;
  }
  if (noFonts) warn_.Once("no fonts are installed: text is left out");
  chunkEnd.push_back(cx);
  // text-anchor: each chunk moves by its advance, or half of it.
  for (std::size_t k = 0; k < chunks.size(); ++k) {
    const std::size_t from = chunks[k].first,
                      to = k + 1 < chunks.size() ? chunks[k + 1].first : placed.size();
    if (from >= to || chunks[k].second == 0) continue;
    // Measured from the first glyph to where the pen stopped. If a chunk runs from 100 to 140, the
    // width is 40: "middle" moves its glyphs by -20 and "end" by -40.
    const double width = chunkEnd[k] - placed[from].x;
    const double shift = chunks[k].second == 1 ? -width / 2 : -width;
    for (std::size_t g = from; g < to; ++g) placed[g].x += shift;
  }
  return placed;
}

// The characters of a text element and its tspans, laid out with the
// installed fonts. Each run of characters of one style becomes a shape
// whose letters are marked.
void Walker::Text(const Context& c) {
  TextContent t;
  std::vector<int> stack{OpenTextElement(c.n, c.parent, false, c.vp, t)};
  CollectText(c.n, stack, c.depth, c.vp, t);
  CollapseWhitespace(t);
  if (t.chars.empty()) return;
  const std::vector<PlacedGlyph> placed = LayOutText(t);
  // A run ends wherever the element changes, so a letter, a tspan and another letter give three
  // shapes, even if the first and the last share their style.
  for (std::size_t g = 0; g < placed.size();) {
    const int element = placed[g].element;
    Path path;
    std::vector<std::size_t> letters;
    for (; g < placed.size() && placed[g].element == element; ++g) {
      const PlacedGlyph& p = placed[g];
      const Path& outline = p.font->Outline(p.key);
      if (outline.empty()) continue;
      const double r = p.rotate * std::numbers::pi / 180, cr = std::cos(r), sr = std::sin(r);
      // Font units, y up, into the text's user space, y down.
      const Affine glyph{p.scale * cr, p.scale * sr, p.scale * sr, -p.scale * cr, p.x, p.y};
      // The index of the subpath this letter begins with: a letter of two subpaths followed by
      // another gives 0 and 2. Characters without an outline are not entered.
      letters.push_back(path.size());
      // Copied subpath by subpath, because the outline belongs to the font and serves further
      // glyphs of the same key.
      for (Subpath sp : outline) {
        sp.start = glyph.Apply(sp.start);
        for (Segment& sg : sp.segs) {
          sg.c1 = glyph.Apply(sg.c1);
          sg.c2 = glyph.Apply(sg.c2);
          sg.p = glyph.Apply(sg.p);
        }
        path.push_back(std::move(sp));
      }
    }
    if (!path.empty())
      Emit(std::move(path), c.ctm, t.elements[static_cast<std::size_t>(element)].st, std::move(letters));
  }
}

// Indexes the document, settles the page size, tells the sink and then draws the children of the
// root. The root itself does not pass through Element, which would treat it as a viewport nested
// in another.
bool Walker::Run(const pugi::xml_document& doc) {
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
  // An absolute length goes first, then a percentage, taken of the viewBox, then the size of the
  // viewBox itself. Without any of these the page is 300 by 150, the size CSS gives to replaced
  // elements without one.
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
    // With a viewBox of 200 by 100 and width="400" alone, the height came out as 100 above and is
    // now set to 400 * 100 / 200 = 200, which keeps the aspect.
    std::string ws = Trimmed(root.attribute("width").value()), hs = Trimmed(root.attribute("height").value());
    const bool wAbs = !ws.empty() && ws.back() != '%', hAbs = !hs.empty() && hs.back() != '%';
    if (wAbs && !hAbs) h = w * vbh / vbw;
    if (hAbs && !wAbs) w = h * vbw / vbh;
  }
  // A sink that returns false ends the walk once it has the page size; that counts as success.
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
  // The source text the document was read from in place: its names and
  // values point into it.
  std::string text;
  // Declared after text and so destroyed before it, as the tree may point into that buffer.
  pugi::xml_document doc;
  bool loaded = false;
  // Noted by Load, which has no Warnings to report to, and reported by Walk.
  bool entitiesCut = false;
  std::string defaultFamily;
};

// Read when Walk builds its Walker, so a change takes effect at the next walk without loading the
// document again.
void SvgDocument::SetDefaultFamily(const std::string& family) { impl_->defaultFamily = family; }

SvgDocument::SvgDocument() : impl_(new Impl) {}
SvgDocument::~SvgDocument() = default;

namespace {

// The internal entities of a document type declaration (<!ENTITY name
// "text">), expanded where the document names them: the XML reader knows
// only the predefined ones. Expansion is bounded, so an entity that names
// entities that name entities cannot grow without end.
// Empty when the text declares no entity to expand (it is then read as it is).
std::string ExpandEntities(std::string_view text, bool* cut, bool* expanded) {
  *cut = false;
  *expanded = false;
  const std::size_t doctype = text.find("<!DOCTYPE");
  if (doctype == std::string_view::npos) return {};
  const std::size_t open = text.find('[', doctype), close = text.find("]>", doctype);
  const std::size_t gt = text.find('>', doctype);
  // If the declaration closes before a bracket opens, it has no declarations of its own inside and
  // there is nothing to expand.
  if (open == std::string_view::npos || close == std::string_view::npos || gt < open) return {};
  std::map<std::string, std::string> entities;
  for (std::size_t p = text.find("<!ENTITY", open); p != std::string_view::npos && p < close;
       p = text.find("<!ENTITY", p + 1)) {
    std::size_t q = p + 8;
    while (q < close && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    if (q < close && text[q] == '%') continue;  // parameter entities are of the declaration itself
    const std::size_t nameStart = q;
    while (q < close && !std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    const std::string name(text.substr(nameStart, q - nameStart));
    while (q < close && std::isspace(static_cast<unsigned char>(text[q]))) ++q;
    if (q >= close || (text[q] != '"' && text[q] != '\'')) continue;  // external entities are not read
    const char quote = text[q];
    const std::size_t end = text.find(quote, q + 1);
    if (end == std::string_view::npos || end > close) continue;
    // emplace keeps the first of two declarations of the same name, as XML asks for.
    entities.emplace(name, std::string(text.substr(q + 1, end - q - 1)));
  }
  if (entities.empty()) return {};
  *expanded = true;
  // The result may grow to about eight times the text; small files are allowed 1 MiB.
  const std::size_t limit = std::max<std::size_t>(text.size() * 8, 1u << 20);
  // The declaration is copied as it stands, up to and including its closing bracket. References
  // are expanded in what comes after it.
  std::string out(text.substr(0, close + 2));
  std::function<void(std::string_view, int)> expand = [&](std::string_view s, int depth) {
    for (std::size_t i = 0; i < s.size();) {
      // Tested before each character is added. out does not shrink, so once it is over the limit
      // the calls further out stop here too as they resume.
      if (out.size() > limit) {
        *cut = true;
        return;
      }
      if (s[i] == '&') {
        const std::size_t semi = s.find(';', i);
        // A name that is not in the map, such as amp, is copied with its ampersand for the XML
        // reader to resolve. So is an entity that names itself, once eight levels are reached, and
        // a reference whose semicolon is 64 or more characters away.
        if (semi != std::string_view::npos && semi - i < 64) {
          auto it = entities.find(std::string(s.substr(i + 1, semi - i - 1)));
          if (it != entities.end() && depth < 8) {
            expand(it->second, depth + 1);
            i = semi + 1;
            continue;
          }
        }
      }
      out.push_back(s[i++]);
    }
  };
  expand(text.substr(close + 2), 0);
  return out;
}

// Text the XML reader takes as UTF-8 as it is: no byte order mark of
// UTF-16 or UTF-32, no zero byte among the first (as wide characters have),
// no declared encoding but UTF-8.
bool PlainUtf8(std::string_view t) {
  // False sends the text to the reader's own detection of the encoding, at the price of a copy.
  // Texts too short to judge take that way too.
  if (t.size() < 4) return false;
  for (int k = 0; k < 4; ++k)
    if (t[k] == '\0') return false;
  const auto u = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
  if ((u(0) == 0xFE && u(1) == 0xFF) || (u(0) == 0xFF && u(1) == 0xFE)) return false;
  std::size_t from = u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF ? 3 : 0;
  if (t.compare(from, 5, "<?xml") != 0) return true;
  const std::size_t end = t.find("?>", from);
  const std::string_view decl =
      t.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
  const std::size_t e = decl.find("encoding");
  if (e == std::string_view::npos) return true;
  std::size_t q = decl.find_first_of("\"'", e);
  if (q == std::string_view::npos) return false;
  std::string name;
  for (std::size_t k = q + 1; k < decl.size() && decl[k] != decl[q]; ++k)
    name.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(decl[k]))));
  return name == "utf-8" || name == "utf8";
}

}  // namespace

// Makes a copy of the text, because the other overload keeps its buffer and lets the reader write
// into it.
bool SvgDocument::Load(std::string_view raw, std::string* error) { return Load(std::string(raw), error); }

bool SvgDocument::Load(std::string&& raw, std::string* error) {
  impl_->loaded = false;
  // The old tree is cleared before the text it may point into is replaced below. As loaded is
  // false from here on, a load that fails leaves a document that Walk refuses.
  impl_->doc.reset();
  bool cut = false, expanded = false;
  std::string text = ExpandEntities(raw, &cut, &expanded);
  if (expanded) {
    // The expanded text is a copy of its own, so the source can be freed before the tree takes up
    // memory beside it.
    raw.clear();
    raw.shrink_to_fit();
  } else {
    text = std::move(raw);
  }
  impl_->entitiesCut = cut;
  impl_->text = std::move(text);
  pugi::xml_parse_result r;
  // Reading in place lets the tree point into impl_->text, so from then on the string must neither
  // change nor move while the tree is in use.
  if (PlainUtf8(impl_->text)) {
    // The reader's own copy ends in a zero byte, which it reads too (the
    // offsets of its errors count it): so does this buffer.
    impl_->text.push_back('\0');
    r = impl_->doc.load_buffer_inplace(impl_->text.data(), impl_->text.size(), pugi::parse_default);
  } else {
    // Other encodings are converted into a buffer of the reader's own.
    r = impl_->doc.load_buffer(impl_->text.data(), impl_->text.size(), pugi::parse_default);
    impl_->text.clear();
    impl_->text.shrink_to_fit();
  }
  if (!r) {
    *error = std::string("malformed XML at byte ") + std::to_string(r.offset) + ": " + r.description();
    return false;
  }
  pugi::xml_node root = impl_->doc.document_element();
  // The name is compared without its prefix, so a root written as svg:svg is accepted as well.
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
  if (impl_->entitiesCut)
    warn.Once("entities that grow the document without bound are expanded only in part");
  // A new Walker for each walk: its index, counters and stacks start empty, so one loaded document
  // can be walked again and again.
  Walker w(&sink, warn, impl_->defaultFamily);
  return w.Run(impl_->doc);
}

// Loads and walks in one go and gathers the shapes in *out. The drawing is reset after loading has
// succeeded, so malformed input leaves *out as it was.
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
