// Files of the writer as the SCODL viewer draws them: background, filled
// polygons, holes and level-3 polygons land where and in the colour the
// drawing asked for.
#include <cairo.h>

#include "scodl_fixture.h"
#include "tools/scodl2png/scodl_render.h"

namespace scodltest {
namespace {

struct Pixel {
  int r, g, b;
  bool operator==(const Pixel&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << ")";
}

// Renders a file at 64 pixels across the whole SCODL plane (1024 units a
// pixel) and gives the pixels.
class Picture {
 public:
  explicit Picture(const Bytes& file) {
    doc_ = scodl::Parse(file.data(), file.size());
    view_.width = 64;
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, view_.width, view_.Height());
    cairo_t* cr = cairo_create(surface_);
    scodl::Render(doc_, view_, cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
  }
  ~Picture() { cairo_surface_destroy(surface_); }
  // The pixel holding SCODL point (x, y).
  Pixel At(int x, int y) const {
    int i = int((x - view_.xmin) * view_.Scale());
    int j = int((view_.ymax - y) * view_.Scale());
    const unsigned char* data = cairo_image_surface_get_data(surface_);
    const int stride = cairo_image_surface_get_stride(surface_);
    std::uint32_t px = *reinterpret_cast<const std::uint32_t*>(data + j * stride + 4 * i);
    return {int((px >> 16) & 0xFF), int((px >> 8) & 0xFF), int(px & 0xFF)};
  }
  const scodl::Document& doc() const { return doc_; }

 private:
  scodl::Document doc_;
  scodl::View view_;
  cairo_surface_t* surface_ = nullptr;
};

class RenderTest : public WriterTest {
 protected:
  void Start(std::int16_t options) {
    host_.mode = 2;
    host_.haveStored = true;
    host_.stored = options;
    CreateOutput();
    ASSERT_EQ(ExpSpecInit(Frame()), 1);
  }
  Bytes Finish() {
    ExpSpecDone(Frame());
    return FileBytes();
  }
};

// A square of side 2a centred on (cx, cy), closed, as one subpath.
void Square(std::vector<POINT>* pts, std::vector<std::uint8_t>* nts, int cx, int cy, int a) {
  const POINT p[] = {{std::int16_t(cx - a), std::int16_t(cy - a)},
                     {std::int16_t(cx + a), std::int16_t(cy - a)},
                     {std::int16_t(cx + a), std::int16_t(cy + a)},
                     {std::int16_t(cx - a), std::int16_t(cy + a)},
                     {std::int16_t(cx - a), std::int16_t(cy - a)}};
  const std::uint8_t n[] = {kStart | kClosed, kLine, kLine, kLine, kLine | kClosed};
  pts->insert(pts->end(), std::begin(p), std::end(p));
  nts->insert(nts->end(), std::begin(n), std::end(n));
}

TEST_F(RenderTest, FilledShapeWithHoleOnBlackBackground) {
  Start(201);
  std::vector<POINT> pts;
  std::vector<std::uint8_t> nts;
  Square(&pts, &nts, 0, 0, 16000);
  Square(&pts, &nts, 0, 0, 6000);
  DisplayList disp(pts, nts);
  ObjectS obj{};
  obj.cPathType = PATH_CURVE0;
  obj.Fill.cType = FILL_UNIFORM;
  obj.Fill.fill.Uniform.csColor = Cmyk(0, 100, 100, 0);  // red
  ASSERT_EQ(ExpSpecObjL1(nullptr, &obj, disp.get(), nullptr, &obj.Out, &obj.Fill, nullptr), 1);
  Picture pic(Finish());
  ASSERT_FALSE(pic.doc().damaged) << pic.doc().problem;
  EXPECT_EQ(pic.At(-30000, 30000), (Pixel{0, 0, 0}));  // black background
  EXPECT_EQ(pic.At(-11000, 0), (Pixel{255, 0, 0}));    // the ring
  EXPECT_EQ(pic.At(11000, 11000), (Pixel{255, 0, 0}));
  EXPECT_EQ(pic.At(0, 0), (Pixel{0, 0, 0}));  // the hole
}

TEST_F(RenderTest, LevelThreePolygonsOnWhiteBackground) {
  Start(100);
  ExpSpecInfo(FN_BRUSH, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0xFF0000, nullptr,
              nullptr, 0, nullptr);  // blue brush
  POINT right[] = {{8000, -8000}, {30000, -8000}, {30000, 8000}, {8000, 8000}};
  ASSERT_EQ(ExpSpecObjL3(L3_POLYGON, 0, right, 4), 1);  // left open: the writer closes it
  ExpSpecInfo(FN_BRUSH, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0x00FF00, nullptr,
              nullptr, 0, nullptr);  // green brush
  POINT low[] = {{-8000, -30000}, {8000, -30000}, {8000, -10000}, {-8000, -10000}, {-8000, -30000}};
  ASSERT_EQ(ExpSpecObjL3(L3_POLYGON, 0, low, 5), 1);
  Picture pic(Finish());
  ASSERT_FALSE(pic.doc().damaged) << pic.doc().problem;
  EXPECT_EQ(pic.At(-20000, 20000), (Pixel{255, 255, 255}));
  EXPECT_EQ(pic.At(20000, 0), (Pixel{0, 0, 255}));
  EXPECT_EQ(pic.At(0, -20000), (Pixel{0, 255, 0}));
  EXPECT_EQ(pic.At(0, 0), (Pixel{255, 255, 255}));
}

TEST_F(RenderTest, PageBoxIsScaledOntoThePlane) {
  // A page of 2000 by 1000 world units centred on the origin fills the
  // plane's width; a square at the page's right end lands at the right end.
  page_ = RECT{-1000, 500, 1000, -500};
  Start(200);
  std::vector<POINT> pts;
  std::vector<std::uint8_t> nts;
  Square(&pts, &nts, 850, 0, 100);
  DisplayList disp(pts, nts);
  ObjectS obj{};
  obj.cPathType = PATH_CURVE2;
  obj.Fill.cType = FILL_UNIFORM;
  obj.Fill.fill.Uniform.csColor = Cmyk(0, 0, 0, 0);  // white on black
  ASSERT_EQ(ExpSpecObjL1(nullptr, &obj, disp.get(), nullptr, &obj.Out, &obj.Fill, nullptr), 1);
  Picture pic(Finish());
  EXPECT_EQ(pic.At(850 * 32766 / 1000, 0), (Pixel{255, 255, 255}));
  EXPECT_EQ(pic.At(500 * 32766 / 1000, 0), (Pixel{0, 0, 0}));
}

}  // namespace
}  // namespace scodltest
