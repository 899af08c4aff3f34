// What the host hands the filter: the world plane, colours, options and the
// objects that stand for each shape.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "host/export.h"
#include "host/verify.h"

namespace host {
namespace {

TEST(PageMap, LongerSideSpansTheHalfPlane) {
  // A page is mapped with its longer side filling -16383 to 16383 and its shorter side in
  // proportion, centred on zero. For 480 by 360 the half height is 16383 * 360 / 480 = 12287.25,
  // and the box keeps the whole number 12287.
  struct Case {
    double w, h;
    // RECT lists left, top, right, bottom. Top is the larger y here because the world plane grows
    // upwards, so heights are taken as top minus bottom.
    RECT box;
  } cases[] = {
      {480, 360, {-16383, 12287, 16383, -12287}},
      {360, 480, {-12287, 16383, 12287, -16383}},
      {100, 100, {-16383, 16383, 16383, -16383}},
  };
  for (const Case& c : cases) {
    PageMap m = PageMap::For(c.w, c.h);
    EXPECT_EQ(m.pageBox.left, c.box.left);
    EXPECT_EQ(m.pageBox.top, c.box.top);
    EXPECT_EQ(m.pageBox.right, c.box.right);
    EXPECT_EQ(m.pageBox.bottom, c.box.bottom);
    // The writer scales the longer side of the box to 65532: exactly 2.
    const int longer = std::max(m.pageBox.right - m.pageBox.left, m.pageBox.top - m.pageBox.bottom);
    EXPECT_EQ(longer, 32766);
  }
  // ToWorld is held to the exact proportion, not to the whole-number box: the top left corner must
  // land at y = 12287.25 although pageBox.top is 12287.
  PageMap m = PageMap::For(480, 360);
  Pt tl = m.ToWorld({0, 0}), br = m.ToWorld({480, 360});
  EXPECT_NEAR(tl.x, -16383, 1e-9);
  EXPECT_NEAR(tl.y, 16383.0 * 360 / 480, 1e-9);  // y grows upwards
  EXPECT_NEAR(br.x, 16383, 1e-9);
  EXPECT_NEAR(br.y, -16383.0 * 360 / 480, 1e-9);
  int x0, y0, x1, y1;
  // The expected corners are twice the integer page box: 2 * 16383 = 32766 and 2 * 12287 = 24574.
  m.ScodlBox(&x0, &y0, &x1, &y1);
  EXPECT_EQ(x0, -32766);
  EXPECT_EQ(x1, 32766);
  EXPECT_EQ(y0, -24574);
  EXPECT_EQ(y1, 24574);
}

TEST(Colour, RgbToCmykWithUnderColourRemoval) {
  // Black is the part common to all three inks, and it is subtracted from each without rescaling
  // the rest. For 51, 102, 153 the plain inks are 80, 60 and 40 percent; 40 goes to black, leaving
  // cyan 40, magenta 20, yellow 0. Percentages are rounded: 128 gives 49.8, expected as 50.
  struct Case {
    Rgb rgb;
    ColorSpecS cs;
  } cases[] = {
      {{255, 255, 255}, {1, 0, 0, 0, 0}},  {{0, 0, 0}, {1, 0, 0, 0, 100}},
      {{255, 0, 0}, {1, 0, 100, 100, 0}},  {{128, 128, 128}, {1, 0, 0, 0, 50}},
      {{0, 128, 255}, {1, 100, 50, 0, 0}}, {{51, 102, 153}, {1, 40, 20, 0, 40}},
  };
  for (const Case& c : cases) {
    ColorSpecS got = ColourSpec(c.rgb);
    EXPECT_EQ(got.cAlgo, c.cs.cAlgo);
    EXPECT_EQ(got.cCyan, c.cs.cCyan) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_EQ(got.cMagenta, c.cs.cMagenta) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_EQ(got.cYellow, c.cs.cYellow) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
    EXPECT_EQ(got.cBlack, c.cs.cBlack) << int(c.rgb.r) << "," << int(c.rgb.g) << "," << int(c.rgb.b);
  }
  // Red sits in the lowest byte and blue in the third, so 1, 2, 3 reads as 0x030201.
  EXPECT_EQ(PackRgb({1, 2, 3}), 0x030201u);
}

TEST(Options, Word) {
  // The word is 100 with white set and 200 without it, plus 1 when an end of image is asked for.
  struct Case {
    bool white, eoi;
    std::uint16_t word;
  } cases[] = {{false, true, 201}, {false, false, 200}, {true, true, 101}, {true, false, 100}};
  for (const Case& c : cases) {
    ExportOptions o;
    o.white = c.white;
    o.endOfImage = c.eoi;
    EXPECT_EQ(OptionsWord(o), c.word);
  }
}

// Only three sides are stored as segments; the fourth exists through the closed flag. Clearing
// that flag, as the open path case does, leaves an outline of three sides whose fill still needs
// the fourth.
Shape Rect(double x, double y, double w, double h) {
  Shape s;
  Subpath sp;
  sp.start = {x, y};
  sp.segs = {{false, {}, {}, {x + w, y}}, {false, {}, {}, {x + w, y + h}}, {false, {}, {}, {x, y + h}}};
  sp.closed = true;
  s.path = {sp};
  return s;
}

TEST(Objects, WhenFillAndStrokeGoApart) {
  Warnings w(nullptr);
  const PageMap m = PageMap::For(100, 100);
  // The count and the first object's stroke together show how a shape was split: one object
  // carrying both paints, or two of which the first has no stroke.
  struct Case {
    const char* name;
    Shape shape;
    std::size_t objects;
    bool firstHasStroke;
  };
  std::vector<Case> cases;
  {
    Shape s = Rect(10, 10, 20, 20);
    s.fill = Rgb{1, 2, 3};
    s.stroke = Rgb{4, 5, 6};
    cases.push_back({"filled and stroked rect: one object", s, 1, true});
  }
  {
    Shape s = Rect(10, 10, 20, 20);
    // The squares span 10 to 30 and 15 to 35 and turn the same way, so the overlap from 15 to 30
    // is wound twice. Non-zero fills it and even-odd leaves it empty, which is why the same path
    // gives two objects under one rule and one under the other.
    Shape t = Rect(15, 15, 20, 20);
    s.path.push_back(t.path[0]);
    s.fill = Rgb{1, 2, 3};
    s.stroke = Rgb{4, 5, 6};
    cases.push_back({"non-zero over two subpaths: fill resolved apart", s, 2, false});
    // The earlier case holds its own copy of the shape, so changing the rule here does not affect
    // it.
    s.fillRule = FillRule::EvenOdd;
    cases.push_back({"even-odd over two subpaths: one object", s, 1, true});
  }
  {
    Shape s = Rect(10, 10, 20, 20);
    s.path[0].closed = false;
    s.fill = Rgb{1, 2, 3};
    s.stroke = Rgb{4, 5, 6};
    cases.push_back({"open path: its fill is closed apart", s, 2, false});
  }
  {
    Shape s = Rect(10, 10, 20, 20);
    s.fill = Rgb{1, 2, 3};
    s.stroke = Rgb{4, 5, 6};
    s.dashes = {2, 2};
    cases.push_back({"dashed stroke: apart, for level 3", s, 2, false});
  }
  {
    // The rect runs from -500 to 1500 on a page 100 wide. At 327.66 units a pixel its right end
    // would lie near x = 475107 if it were not cut.
    Shape s = Rect(-500, 40, 2000, 20);
    s.fill = Rgb{1, 2, 3};
    cases.push_back({"beyond the plane: cut", s, 1, false});
  }
  for (const Case& c : cases) {
    auto objs = ObjectsFor(c.shape, m, w);
    // This has to stop the test on a mismatch, because the next line reads the first object.
    ASSERT_EQ(objs.size(), c.objects) << c.name;
    EXPECT_EQ(objs[0].stroke.has_value(), c.firstHasStroke) << c.name;
    for (const ObjSpec& o : objs)
      for (const Subpath& sp : o.path) {
        EXPECT_LE(std::fabs(sp.start.x), kGuard) << c.name;
        for (const Segment& s : sp.segs) EXPECT_LE(std::fabs(s.p.y), kGuard) << c.name;
      }
  }
}

TEST(Objects, SquareCapsLengthenOpenEnds) {
  Warnings w(nullptr);
  const PageMap m = PageMap::For(100, 100);  // 327.66 world units a pixel
  Shape s;
  Subpath sp;
  sp.start = {10, 50};
  sp.segs = {{false, {}, {}, {90, 50}}};
  s.path = {sp};
  s.stroke = Rgb{0, 0, 0};
  s.strokeWidth = 10;
  s.cap = Cap::Square;
  auto objs = ObjectsFor(s, m, w);
  ASSERT_EQ(objs.size(), 1u);
  const Subpath& o = objs[0].path[0];
  // Each open end moves outwards by half the stroke width, 10 / 2 = 5 pixels, so the line from 10
  // to 90 runs from 5 to 95.
  EXPECT_NEAR(o.start.x, m.ToWorld({5, 50}).x, 1e-6);
  EXPECT_NEAR(o.segs.back().p.x, m.ToWorld({95, 50}).x, 1e-6);
  EXPECT_NEAR(objs[0].width, 10 * m.scale, 1e-9);
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Numbers a hostile file can carry end inside the plane, or as nothing.
TEST(Objects, HostileNumbersStayInThePlane) {
  struct Case {
    const char* name;
    const char* svg;
  } cases[] = {
      {"huge coordinates", R"~(<path d="M0 0 L1e300 1e300 L-1e300 5 Z" fill="red" stroke="blue"/>)~"},
      {"huge transform",
       R"~(<g transform="scale(1e200)"><rect width="1e200" height="1" stroke="red"/></g>)~"},
      {"degenerate transform",
       R"~(<g transform="matrix(0 0 0 0 0 0)"><rect width="5" height="5" stroke="red"/></g>)~"},
      {"skewed huge stroke",
       R"~(<g transform="skewX(89.9999)"><path d="M0 0 L1e9 0" stroke="red" stroke-width="1e9"/></g>)~"},
      {"tiny dashes", R"~(<path d="M0 0 L1e6 0" stroke="red" stroke-dasharray="1e-9"/>)~"},
  };
  const PageMap m = PageMap::For(100, 100);
  for (const Case& c : cases) {
    Drawing d;
    Warnings w(nullptr);
    std::string err;
    // Extreme numbers are not a parse error: each drawing must be read successfully, and the
    // limits are checked on the objects made from it.
    ASSERT_TRUE(
        ParseSvg(std::string(R"~(<svg xmlns="http://www.w3.org/2000/svg" width="100" height="100">)~") +
                     c.svg + "</svg>",
                 &d, w, &err))
        << c.name;
    for (const Shape& s : d.shapes)
      for (const ObjSpec& o : ObjectsFor(s, m, w)) {
        std::size_t points = 0;
        for (const Subpath& sp : o.path) {
          // A NaN fails here as well as an infinity, since a comparison with NaN is false. A shape
          // that yields no objects passes.
          EXPECT_TRUE(std::fabs(sp.start.x) <= kGuard && std::fabs(sp.start.y) <= kGuard) << c.name;
          for (const Segment& g : sp.segs) {
            EXPECT_TRUE(std::fabs(g.p.x) <= kGuard && std::fabs(g.p.y) <= kGuard) << c.name;
            ++points;
          }
        }
        // The bound is on the segments of one object. Taken literally, the tiny dashes case asks
        // for 1e6 / 2e-9 = 5e14 dashes, as a single dash number serves for both dash and gap.
        EXPECT_LT(points, 1000000u) << c.name;
      }
  }
}

}  // namespace
}  // namespace host

namespace host {
namespace {

// Signed areas are summed over the subpaths and the sign is dropped only at the end. A hole is
// therefore subtracted only if it turns against its outer ring; two rings turning the same way
// would add up.
double PathArea(const Path& p) {
  // Even-odd area of straight rings: the shoelace formula, signs by parity.
  double total = 0;
  for (const Subpath& sp : p) {
    std::vector<Pt> pts{sp.start};
    for (const Segment& s : sp.segs) pts.push_back(s.p);
    double a = 0;
    for (std::size_t i = 0; i < pts.size(); ++i) {
      // The index wraps round to close the ring. A last point that repeats the start adds nothing,
      // because the term of two equal points is zero.
      const Pt u = pts[i], v = pts[(i + 1) % pts.size()];
      a += u.x * v.y - v.x * u.y;
    }
    total += a / 2;
  }
  return std::fabs(total);
}

// Geometry beyond the page is cut away in the host, so a shape that crosses
// the edge keeps its shape inside the page; so is everything outside the
// regions of its clip paths.
TEST(Objects, PageEdgeAndClipPathsCutTheArea) {
  Warnings w(nullptr);
  const PageMap m = PageMap::For(100, 100);
  const double unit2 = m.scale * m.scale;  // world area of a square pixel
  Subpath clipRect{
      {20, 20}, {{false, {}, {}, {60, 20}}, {false, {}, {}, {60, 60}}, {false, {}, {}, {20, 60}}}, true};
  struct Case {
    const char* name;
    Shape shape;
    double area;  // square pixels
  };
  std::vector<Case> cases;
  {
    // The rect spans x from -50 to 50, so 50 of its 100 pixels of width remain on the page.
    Shape s = Rect(-50, 10, 100, 20);
    s.fill = Rgb{1, 2, 3};
    cases.push_back({"a rect half beyond the left edge", s, 50 * 20});
  }
  {
    // The rect covers 10 to 50 and the clip 20 to 60 on both axes, which leaves 20 to 50, or 30 by
    // 30.
    Shape s = Rect(10, 10, 40, 40);
    s.fill = Rgb{1, 2, 3};
    s.clip = std::make_shared<ClipRegions>(ClipRegions{{ClipShape{{clipRect}, FillRule::NonZero}}});
    cases.push_back({"a rect under a clip path", s, 30 * 30});
  }
  {
    Shape s = Rect(10, 10, 40, 40);
    s.fill = Rgb{1, 2, 3};
    // This triangle begins at 70, while the other region ends at 60, so no point is in both.
    Subpath far{{70, 70}, {{false, {}, {}, {80, 70}}, {false, {}, {}, {80, 80}}}, true};
    // Two regions: their intersection is empty.
    s.clip = std::make_shared<ClipRegions>(
        ClipRegions{{ClipShape{{clipRect}, FillRule::NonZero}}, {ClipShape{{far}, FillRule::NonZero}}});
    cases.push_back({"two disjoint regions", s, 0});
  }
  {
    Shape s;
    // Of the line from -10 to 50 only the part from 0 counts, 50 pixels long and 10 wide. What is
    // left of the stroke is expected as a filled outline, so its area can be measured like that of
    // a fill.
    Subpath line{{-10, 50}, {{false, {}, {}, {50, 50}}}, false};
    s.path = {line};
    s.stroke = Rgb{0, 0, 0};
    s.strokeWidth = 10;
    cases.push_back({"a stroke from beyond the edge", s, 50 * 10});
  }
  for (const Case& c : cases) {
    double area = 0;
    for (const ObjSpec& o : ObjectsFor(c.shape, m, w)) {
      EXPECT_TRUE(o.fill.has_value()) << c.name << ": cut shapes go out as areas";
      EXPECT_FALSE(o.stroke.has_value()) << c.name;
      for (const Subpath& sp : o.path)
        for (const Segment& g : sp.segs) {
          EXPECT_GE(g.p.x, m.pageBox.left) << c.name;
          EXPECT_LE(g.p.x, m.pageBox.right) << c.name;
        }
      area += PathArea(o.path);
    }
    // The margin is one percent plus one square pixel. The added pixel keeps it above zero for the
    // case that expects no area at all.
    EXPECT_NEAR(area / unit2, c.area, c.area * 0.01 + 1) << c.name;
  }
}

// The check of a finished file reads it through a window: records and point
// lists that straddle its edges, and faults far into a file, are found and
// placed as in a file read whole.
TEST(VerifyScodl, RecordsAcrossTheReadingWindow) {
  std::vector<unsigned char> table(1 + 1 + 768, 0);
  table[0] = 0xF8;
  // A record is one leading byte and four bytes a point, so three points take 13 bytes. The list
  // carries no count: its last point is marked by a final byte of 0x79 instead of 0x78, so a
  // shortened list shows only by the file running out.
  auto pointRecord = [](int points) {
    std::vector<unsigned char> r{0x05};
    for (int i = 0; i < points; ++i) {
      const bool last = i == points - 1;
      r.insert(r.end(), {0x12, 0x34, 0x56, static_cast<unsigned char>(last ? 0x79 : 0x78)});
    }
    return r;
  };
  // 8 000 records of 13 bytes after the table: about 104 000 bytes, past the
  // first window of 65 536 with records on its edge.
  std::vector<unsigned char> body = table;
  for (int i = 0; i < 8000; ++i) {
    const auto r = pointRecord(3);
    body.insert(body.end(), r.begin(), r.end());
  }
  // The size is 770 + 8000 * 13 = 104770. The cases below use it as the offset of whatever follows
  // the last record.
  const std::size_t bodySize = body.size();
  std::vector<unsigned char> ended = body;
  ended.insert(ended.end(), {0x80, 0x00});
  struct Case {
    const char* what;
    std::vector<unsigned char> bytes;
    bool endOfImage;
    std::string why;  // empty: the file passes
  };
  std::vector<Case> cases;
  cases.push_back({"whole, with its end", ended, true, ""});
  cases.push_back({"whole, no end asked for", body, false, ""});
  cases.push_back({"end missing", body, true, "its end-of-image record is missing"});
  {
    std::vector<unsigned char> b = ended;
    b.push_back(0x00);
    cases.push_back(
        {"a byte after the end", b, true,
         "there are bytes after its end-of-image record (at byte " + std::to_string(bodySize + 2) + ")"});
  }
  {
    std::vector<unsigned char> b = body;
    b.push_back(0x33);
    cases.push_back({"an unknown record far in", b, false,
                     "an unknown record (at byte " + std::to_string(bodySize) + ")"});
  }
  // A record starts exactly at 65536, since 770 + 4982 * 13 = 65536. The first cut therefore ends
  // cleanly between records, the next two leave 1 and 3 bytes of that record, and the last removes
  // only the final byte of the whole body.
  for (std::size_t cut : {std::size_t(65536), std::size_t(65537), std::size_t(65539), bodySize - 1}) {
    // Cut inside the point list of the record that holds byte `cut`.
    const std::size_t start = table.size() + (cut - table.size()) / 13 * 13;
    std::vector<unsigned char> b(body.begin(), body.begin() + static_cast<long>(cut));
    const bool inHead = cut == start;  // only its record byte is left out: the file ends there
    cases.push_back(
        {"cut short", b, false,
         inHead ? "" : "its last point list is cut short (at byte " + std::to_string(start) + ")"});
  }
  {
    // A colour table that straddles nothing but is itself cut short.
    std::vector<unsigned char> b(table.begin(), table.begin() + 500);
    cases.push_back({"short table", b, false, "its last record is cut short (at byte 0)"});
  }
  cases.push_back({"empty", {}, false, "it does not begin with its colour table"});
  const std::string path = ::testing::TempDir() + "/verify_window.scd";
  for (const Case& c : cases) {
    // Every case reuses the same path, and opening it for writing empties it, so nothing of a
    // longer earlier case remains behind a shorter one.
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    if (!c.bytes.empty()) std::fwrite(c.bytes.data(), 1, c.bytes.size(), f);
    // Closing writes out the buffered bytes, which must happen before the check opens the file by
    // its path.
    std::fclose(f);
    std::string why;
    // A file passes exactly when no reason is expected, and the reason must stay empty then.
    EXPECT_EQ(VerifyScodl(path, c.endOfImage, &why), c.why.empty()) << c.what << ": " << why;
    EXPECT_EQ(why, c.why) << c.what;
  }
  std::remove(path.c_str());
}

}  // namespace
}  // namespace host
