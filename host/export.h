#pragma once
// svg2scodl's side of the filter interface: the page mapped into the host's
// world plane, the host records built for each shape, the filter library
// loaded and driven through its exports in the order it relies on, its
// requests answered, and level 3 rendered here whenever the filter declines
// an object at level 1.
//
// The world plane. World units are 16-bit, y grows upwards. The page's
// longer side spans exactly 32766 units, centred on the origin
// (-16383 ... 16383), so the SCODL writer, which maps the page box's longer
// side to 65532 units, scales by exactly 2: every world unit becomes one even
// SCODL coordinate, the finest step a SCODL point list can carry (bit 0 of
// each coordinate is its end mark). Nothing is lost to the mapping, and
// geometry reaching half a page beyond every edge still fits the plane;
// what lies further out is cut at +-kGuard before it is written.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "abi/host_records.h"
#include "host/geometry.h"
#include "host/svg.h"

namespace host {

constexpr double kGuard = 32000;        // world units kept; the rest is cut away
constexpr double kHalfSpan = 16383;     // half the page's longer side in world units
constexpr double kFlatTolerance = 0.5;  // world units: one SCODL step

struct PageMap {
  double width = 0, height = 0;  // page in CSS pixels
  double scale = 1;              // world units per pixel
  RECT pageBox{};                // in world units, top the largest y
  static PageMap For(double width, double height);
  Pt ToWorld(Pt p) const { return {(p.x - width / 2) * scale, (height / 2 - p.y) * scale}; }
  // The page in SCODL units, for viewers (x0, y0, x1, y1).
  void ScodlBox(int* x0, int* y0, int* x1, int* y1) const;
};

// RGB as the host's colour record: CMYK percentages with under-colour
// removal, cAlgo 1 (the components are used as they are).
ColorSpecS ColourSpec(Rgb c);
// A colour of this opacity laid over another.
Rgb Blend(Rgb c, double alpha, Rgb under);
// RGB in the 32-bit form the filter takes: red in the low byte.
std::uint32_t PackRgb(Rgb c);

// A fill the filter cuts into bands of its own: a linear fountain from c1
// to c2 across `angle` (tenths of a degree, counter-clockwise from +x), or a
// radial one from c1 outside to c2 at the centre, moved from the box's
// centre by `offset` (percent of the box) with `padding` percent in c1. The
// host answers the filter's question for the number of steps with `steps`.
struct FountainSpec {
  bool radial = false;
  std::int16_t angle = 0;
  Rgb c1, c2;
  std::int16_t padding = 0;
  POINT offset{0, 0};
  std::int16_t steps = 40;
};

// One object as it goes to the filter: geometry in world units.
struct ObjSpec {
  Path path;
  std::optional<Rgb> fill;
  std::optional<Rgb> stroke;
  double width = 1;  // world units
  Cap cap = Cap::Butt;
  Join join = Join::Miter;
  FillRule rule = FillRule::NonZero;
  std::vector<double> dashes;  // world units; non-empty: the host draws the stroke
  double dashOffset = 0;
  // Text: the subpaths where its letters begin; the object goes to the
  // filter as text whose letters are in the display list.
  std::vector<std::size_t> letters;
  // A fountain fill in place of `fill` (which then holds its first colour).
  std::optional<FountainSpec> fountain;
  // A vector pattern in place of `fill`: its shapes, and its first tile in
  // world units (top the larger y).
  std::shared_ptr<const PatternPaint> pattern;
  RECT patternTile{};
};

// The objects that stand for one shape: usually one; the fill and the stroke
// go apart when the fill must be resolved into plain rings first (non-zero
// rule over several subpaths, open subpaths, geometry beyond the plane).
std::vector<ObjSpec> ObjectsFor(const Shape& shape, const PageMap& map, Warnings& warn);

// The filter's exports, bound by name.
struct FilterApi {
  void* handle = nullptr;
  PFN_EXPWHO EXPWHO = nullptr;
  PFN_EXPINIT EXPINIT = nullptr;
  PFN_EXPOBJINFO EXPOBJINFO = nullptr;
  PFN_EXPOBJL1 EXPOBJL1 = nullptr;
  PFN_EXPCRVL3 EXPCRVL3 = nullptr;
  PFN_EXPBML3 EXPBML3 = nullptr;
  PFN_EXPDONE EXPDONE = nullptr;
  PFN_WEP WEP = nullptr;
};
// Loads the filter library at hostPath; false with *error on failure.
bool LoadFilter(const std::string& hostPath, FilterApi* api, std::string* error);
void UnloadFilter(FilterApi* api);

struct ExportOptions {
  bool white = false;      // white background (else black)
  bool endOfImage = true;  // write the end-of-image record
  bool dialog = false;     // ask the filter's options dialog instead of the batch store
  // Threads that make the objects of shapes while the filter writes those
  // before them: 0 as many as the machine has to spare (none with the
  // dialog, whose windows stay on the first thread), 1 none. The file is
  // the same either way.
  int threads = 0;
};

// The options word the batch store hands to the filter.
std::uint16_t OptionsWord(const ExportOptions& o);

struct ExportStats {
  long objects = 0;                         // objects offered to the filter
  long level3 = 0;                          // of them, rendered here at level 3
  long primitives = 0;                      // level-3 polygons and polylines sent
  std::vector<std::string> filterMessages;  // message boxes the filter showed
};

// Runs one export. outDos and filterDos are DOS paths (the filter opens the
// output itself and finds "clip.dll" next to its own path). Returns 0 and
// fills *stats, or an exit status with *error set: the EXPINIT answer is
// translated into a message.
int ExportDrawing(const Drawing& drawing, const FilterApi& api, const std::string& outDos,
                  const std::string& filterDos, const ExportOptions& opts, Warnings& warn, ExportStats* stats,
                  std::string* error);

// The same for shapes made one at a time: `next` fills in the next shape and
// answers false when there are no more. Nothing is kept between shapes.
int ExportShapes(double width, double height, const std::function<bool(Shape*)>& next, const FilterApi& api,
                 const std::string& outDos, const std::string& filterDos, const ExportOptions& opts,
                 Warnings& warn, ExportStats* stats, std::string* error);

// One export fed shape by shape: Begin starts the filter (0, or 1 with
// *error set), Add hands it the objects of one shape, End finishes the file
// (0, or 1 with *error set). A run left without End is ended when it goes.
class ExportRun {
 public:
  ExportRun(const FilterApi& api, const std::string& outDos, const std::string& filterDos,
            const ExportOptions& opts, Warnings& warn, ExportStats* stats);
  ~ExportRun();
  ExportRun(const ExportRun&) = delete;
  ExportRun& operator=(const ExportRun&) = delete;
  int Begin(double width, double height, std::string* error);
  void Add(const Shape& s);
  void Add(Shape&& s);
  // A warning in its place among the shapes: after the objects of those
  // added before it.
  void Warn(const std::string& text);
  int End(std::string* error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The export of a loaded document, walked and exported shape by shape.
int ExportSvg(const SvgDocument& doc, const FilterApi& api, const std::string& outDos,
              const std::string& filterDos, const ExportOptions& opts, Warnings& warn, ExportStats* stats,
              std::string* error);

// What the host says for each EXPINIT answer.
std::string InitFailureText(std::int16_t answer);

}  // namespace host
