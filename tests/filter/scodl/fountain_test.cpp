// Fountain-filled objects as the writer puts them in the file: one filled
// polygon per band or ring in its colour, then the outline; read back from
// the file's records.
#include <algorithm>

#include "scodl_fixture.h"

namespace scodltest {
namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

class FountainTest : public WriterTest {
 protected:
  void SetUp() override {
    WriterTest::SetUp();
    host_.mode = 2;  // stored options: white background, no end of image
    host_.haveStored = true;
    host_.stored = 100;
    CreateOutput();
    ASSERT_EQ(ExpSpecInit(Frame()), 1);
  }
  // Writes an object of level 1 and gives the records it added.
  std::vector<scodl::Record> Write(std::vector<POINT> pts, std::vector<std::uint8_t> nts,
                                   std::uint8_t fillType, std::uint8_t outType, std::uint8_t pathType = 0,
                                   int angle = 900) {
    const std::size_t before = FileBytes().size();
    DisplayList disp(pts, nts);
    ObjectS obj{};
    obj.cPathType = pathType;
    obj.Out.cType = outType;
    obj.Out.tWidth = 2;
    obj.Out.csColor = Cmyk(0, 0, 0, 100);
    obj.Fill.cType = fillType;
    obj.Fill.fill.Fountain.nAngle = std::int16_t(angle);
    obj.Fill.fill.Fountain.csColor1 = Cmyk(0, 100, 100, 0);  // red
    obj.Fill.fill.Fountain.csColor2 = Cmyk(100, 100, 0, 0);  // blue
    const FillS fill = obj.Fill;
    EXPECT_EQ(ExpSpecObjL1(nullptr, &obj, disp.get(), nullptr, &obj.Out, &obj.Fill, nullptr), 1);
    EXPECT_EQ(std::memcmp(&fill, &obj.Fill, sizeof fill), 0);  // the host's record as it was
    ExpSpecDone(Frame());
    Bytes b = FileBytes();
    scodl::Document doc = scodl::Parse(b.data(), b.size());
    table_ = doc.records.front().palette;
    std::vector<scodl::Record> added;
    for (const auto& r : doc.records)
      if (r.offset >= before) added.push_back(r);
    return added;
  }
  Rgb Colour(int index) const { return Rgb{table_.red[index], table_.green[index], table_.blue[index]}; }
  static std::vector<const scodl::Record*> Of(const std::vector<scodl::Record>& rs, std::uint8_t op) {
    std::vector<const scodl::Record*> out;
    for (const auto& r : rs)
      if (r.opcode == op) out.push_back(&r);
    return out;
  }
  scodl::Palette table_{};
};

const std::vector<POINT> kSquare = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}, {0, 0}};
const std::vector<std::uint8_t> kSquareTypes = {kStart, kLine, kLine, kLine, kLine | kClosed};

TEST_F(FountainTest, LinearRedToBlueInFortyBands) {
  const auto rs = Write(kSquare, kSquareTypes, FILL_LINEAR, 1);
  const auto bands = Of(rs, 0x04);
  ASSERT_EQ(bands.size(), 40u);
  for (std::size_t i = 0; i < bands.size(); ++i) {
    int lo = 1 << 20, hi = -(1 << 20);
    for (const auto& p : bands[i]->points) {
      lo = std::min(lo, p.y);
      hi = std::max(hi, p.y);
    }
    // Bands of 25 units from the bottom; coordinates are even in SCODL.
    EXPECT_EQ(lo, int(25 * i) & ~1) << i;
    EXPECT_EQ(hi, i == 39 ? 1000 : int(25 * (i + 1)) & ~1) << i;
    // A band has no outline of its own: both colours of the record are its colour.
    EXPECT_EQ(bands[i]->OutlineColour(), bands[i]->FillColour());
  }
  EXPECT_EQ(Colour(bands.front()->FillColour()), (Rgb{255, 0, 0}));
  EXPECT_EQ(Colour(bands.back()->FillColour()), (Rgb{0, 0, 255}));
  // Band 20 of 39 steps: red 255 * 19 / 39 = 124, blue 255 * 20 / 39 = 130,
  // through CMYK percentages (2, 51, 0, 49) to the table's (124, 0, 130).
  EXPECT_EQ(Colour(bands[20]->FillColour()), (Rgb{124, 0, 130}));
  // The outline comes after the bands, as an outline polygon in black.
  ASSERT_EQ(rs.back().opcode, 0x06);
  EXPECT_EQ(Colour(rs.back().OutlineColour()), (Rgb{0, 0, 0}));
  EXPECT_TRUE(Of(rs, 0x05).empty());
}

TEST_F(FountainTest, RadialRingsFromRedOutsideToBlueInside) {
  const std::vector<POINT> square = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
  const auto rs = Write(square, kSquareTypes, FILL_RADIAL, 0);
  const auto rings = Of(rs, 0x04);
  ASSERT_EQ(rings.size(), 40u);  // radii 69, 67, ... 1, 0: every ring holds something
  EXPECT_EQ(Colour(rings.front()->FillColour()), (Rgb{255, 0, 0}));
  EXPECT_EQ(Colour(rings.back()->FillColour()), (Rgb{0, 0, 255}));
  // The outermost ring is the square less the circle of radius 69 about
  // (50, 50): four corner pieces, one filled polygon and three holes.
  std::size_t holesAfterFirst = 0;
  for (std::size_t i = 0; i < rs.size() && &rs[i] != rings[1]; ++i) holesAfterFirst += rs[i].opcode == 0x05;
  EXPECT_EQ(holesAfterFirst, 3u);
  // Nothing is drawn outside the object; no outline is written.
  for (const auto& r : rs)
    for (const auto& p : r.points) {
      EXPECT_GE(p.x, 0);
      EXPECT_LE(p.x, 100);
      EXPECT_GE(p.y, 0);
      EXPECT_LE(p.y, 101);  // the last y carries the end mark
    }
  EXPECT_TRUE(Of(rs, 0x06).empty());
}

TEST_F(FountainTest, LettersAreCutTogetherAndOutlinedOneByOne) {
  const std::vector<POINT> pts = {{0, 0},   {400, 0},  {400, 1000},  {0, 1000},   {0, 0},
                                  {600, 0}, {1000, 0}, {1000, 1000}, {600, 1000}, {600, 0}};
  std::vector<std::uint8_t> nts;
  for (int letter = 0; letter < 2; ++letter)
    for (std::uint8_t t : kSquareTypes) nts.push_back(std::uint8_t(t | (t == kStart ? kLetter : 0)));
  const auto rs = Write(pts, nts, FILL_LINEAR, 1, PATH_LETTERS, 0);
  // Left to right: 40 bands of 25 units across both letters; the bands in
  // the gap between them are empty and write nothing.
  const auto bands = Of(rs, 0x04);
  EXPECT_EQ(bands.size(), 32u);  // 16 bands over each letter
  for (const auto* b : bands)
    for (const auto& p : b->points) EXPECT_TRUE(p.x <= 400 || p.x >= 600) << p.x;
  EXPECT_EQ(Of(rs, 0x06).size(), 2u);  // one outline per letter
}

TEST_F(FountainTest, AFountainTheFillCannotCutIsPaintedWholeInItsMiddleColour) {
  // A comb of 520 teeth crosses every band line 1040 times, beyond the
  // 1024 crossings a line may have.
  std::vector<POINT> pts;
  std::vector<std::uint8_t> nts;
  for (int i = 0; i < 520; ++i) {
    pts.push_back({std::int16_t(4 * i), 0});
    pts.push_back({std::int16_t(4 * i + 2), 100});
  }
  pts.push_back({2080, 0});
  pts.push_back({2080, -50});
  pts.push_back({0, -50});
  pts.push_back({0, 0});
  nts.assign(pts.size(), kLine);
  nts.front() = kStart;
  nts.back() = kLine | kClosed;
  const auto rs = Write(pts, nts, FILL_LINEAR, 0);
  const auto polys = Of(rs, 0x04);
  // The bands below the comb were cut; the first line through the teeth
  // stops the fill, and the whole object follows in one colour over them.
  ASSERT_GE(polys.size(), 2u);
  for (std::size_t i = 0; i + 1 < polys.size(); ++i) EXPECT_LE(polys[i]->points.size(), 6u);
  EXPECT_EQ(polys.back()->points.size(), pts.size());
  // Half of red and half of blue, (127, 0, 127).
  EXPECT_EQ(Colour(polys.back()->FillColour()), (Rgb{127, 0, 127}));
}

}  // namespace
}  // namespace scodltest
