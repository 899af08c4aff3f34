#pragma once
// The drawing as svg2scodl sees it: an SVG document reduced to a list of
// painted shapes, each a path of straight and cubic Bézier segments in page
// coordinates (CSS pixels, y growing downwards, the viewBox already applied)
// with the paint that SVG gives it. Everything the host cannot draw is named
// once in a warning and left out; the rest of the drawing goes on.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct Pt {
  double x = 0, y = 0;
};

// An affine map: x' = a x + c y + e, y' = b x + d y + f (SVG's matrix order).
struct Affine {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  Pt Apply(Pt p) const { return {a * p.x + c * p.y + e, b * p.x + d * p.y + f}; }
  // This map applied after `inner`.
  Affine After(const Affine& inner) const;
  double MeanScale() const;  // square root of |det|: how much lengths grow
};

struct Segment {
  bool cubic = false;
  Pt c1, c2;  // control points when cubic
  Pt p;       // end point
};

struct Subpath {
  Pt start;
  std::vector<Segment> segs;
  bool closed = false;
};

using Path = std::vector<Subpath>;

// Colour as 8-bit red, green, blue.
struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

enum class Cap { Butt, Round, Square };
enum class Join { Miter, Round, Bevel };
enum class FillRule { NonZero, EvenOdd };

// One part of a clip region in page coordinates: the inside of a path's
// subpaths (all taken as closed) under a rule.
struct ClipShape {
  Path path;
  FillRule rule = FillRule::NonZero;
};
// A clip region is the union of its parts; a shape is drawn only inside
// every region of its list.
using ClipRegions = std::vector<std::vector<ClipShape>>;

struct GradientPaint;  // host/paint_servers.h
struct PatternPaint;

struct Shape {
  Path path;  // page coordinates
  std::optional<Rgb> fill;
  std::optional<Rgb> stroke;
  // Opacity of each paint, above 0 where there is paint: the film recorder
  // has none, so the export blends what is below 1 with the page's colour.
  double fillAlpha = 1, strokeAlpha = 1;
  double strokeWidth = 1;  // page units (the element's width times its mean scale)
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  FillRule fillRule = FillRule::NonZero;
  std::vector<double> dashes;  // page units, even count; empty: solid
  double dashOffset = 0;
  // A stroke under a map that does not keep angles (scale(8,2), skews) has
  // no single width on the page: the host then draws its area from the
  // element's own coordinates. `user` holds those, with the map to the page.
  struct UserStroke {
    Path path;
    Affine toPage;
    double width = 1;
    std::vector<double> dashes;
    double dashOffset = 0;
  };
  std::optional<UserStroke> user;
  // Text: the subpaths where its letters begin (empty for other shapes).
  // The filter draws each letter as a polygon of its own.
  std::vector<std::size_t> letters;
  std::shared_ptr<const ClipRegions> clip;  // none: not clipped
  // Gradient paint of the fill and of the stroke; the colours above then
  // hold its first stop.
  std::shared_ptr<const GradientPaint> fillGradient, strokeGradient;
  // Pattern paint of the fill and of the stroke (the stroke's area is filled
  // with its pattern); the colours above hold none then.
  std::shared_ptr<const PatternPaint> fillPattern, strokePattern;
};

struct Drawing {
  double width = 0, height = 0;  // page size in CSS pixels
  std::vector<Shape> shapes;
};

// Warnings are passed to a sink; each distinct text is passed once.
class Warnings {
 public:
  explicit Warnings(std::function<void(const std::string&)> sink) : sink_(std::move(sink)) {}
  void Once(const std::string& text);
  const std::set<std::string>& seen() const { return seen_; }

 private:
  std::function<void(const std::string&)> sink_;
  std::set<std::string> seen_;
};

// Receives a drawing as it is walked: the page size first (false stops the
// walk), then each shape in painting order.
class ShapeSink {
 public:
  virtual ~ShapeSink() = default;
  virtual bool Page(double width, double height) = 0;
  virtual void Add(Shape&& shape) = 0;
};

// An SVG document read into memory, walked into shapes on demand.
class SvgDocument {
 public:
  SvgDocument();
  ~SvgDocument();
  // False with *error set when the text is not well-formed XML or has no
  // <svg> root.
  bool Load(std::string_view text, std::string* error);
  // The same, taking the text over: the document is read in place, its
  // names and values left in that one buffer, not copied.
  bool Load(std::string&& text, std::string* error);
  // Walks the loaded document into the sink; false with *error set when
  // nothing is loaded.
  bool Walk(ShapeSink& sink, Warnings& warn, std::string* error) const;
  // The family text falls back to when none of its own is installed
  // (default: the family of the first installed font).
  void SetDefaultFamily(const std::string& family);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Parses an SVG document from memory. False with *error set when the text is
// not well-formed XML or has no <svg> root; shapes that cannot be drawn are
// warned about and skipped.
bool ParseSvg(std::string_view text, Drawing* out, Warnings& warn, std::string* error);

// ---- pieces, for the parser and its tests --------------------------------

// SVG path data. Stops at the first error (SVG draws what came before it);
// *ok tells whether the whole text was read.
Path ParsePathData(std::string_view d, bool* ok);
// Appends the cubic Béziers of an elliptical arc from `from` to `to` (SVG
// endpoint parameters) to `sp`.
void AppendArc(Subpath& sp, Pt from, double rx, double ry, double xAxisRotationDeg, bool largeArc, bool sweep,
               Pt to);
// A transform attribute; false on a syntax error (the element is then drawn
// untransformed, as SVG says).
bool ParseTransform(std::string_view text, Affine* out);
// A colour value: keywords of SVG 1.1 and CSS Color 3, #rgb, #rrggbb, rgb()
// and rgba() with numbers or percentages, hsl(), hsla(), "transparent".
// False when the text is none of these. *alpha is the colour's opacity
// (1 unless rgba, hsla or transparent say otherwise).
bool ParseColour(std::string_view text, Rgb* out);
bool ParseColour(std::string_view text, Rgb* out, double* alpha);
// A length with its unit, in CSS pixels (96 per inch). `percentOf` is what
// 100% means. False for a malformed value.
bool ParseLength(std::string_view text, double percentOf, double* out);

// Moves every point of a path through a map.
void TransformPath(Path& path, const Affine& m);

}  // namespace host
