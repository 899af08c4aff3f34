// Record bytes of the SCODL writer: framing, coordinates, polygons, holes,
// Bezier flattening, attributes, and what a failing file leaves behind.
#include <climits>
#include <cmath>

#include "scodl_fixture.h"
#include "tests/filter/case_name.h"
#include "filter/scodl/messages.h"

namespace scodltest {
namespace {

using ::testing::ElementsAreArray;

// --- Coordinates --------------------------------------------------------

struct CoordCase {
  // Becomes the test's name through CaseName(), so it describes the rule the row pins down.
  const char* name;
  double factor;
  std::int16_t value;
  // Nonzero marks the final coordinate of a point list. The writer then sets bit 0 of the value,
  // and the other coordinates go out with bit 0 clear, which is how a reader finds the end of a
  // list that carries no count.
  int last;
  std::uint8_t hi, lo;
};

// Each row follows the same steps: multiply by the factor, clamp to -32766..32766, cut towards
// zero, clear bit 0, then set it again for a last y. So 20000 * 2.0 = 40000 clamps to 32766 =
// 0x7FFE, and as a last y it becomes 0x7FFF. Clearing bit 0 moves a negative odd value down, not
// towards zero: -3 = 0xFFFD turns into 0xFFFC = -4.
const CoordCase kCoordCases[] = {
    {"zero", 1.0, 0, 0, 0x00, 0x00},
    {"hundred", 1.0, 100, 0, 0x00, 0x64},
    {"odd value loses bit 0", 1.0, 5, 0, 0x00, 0x04},
    {"odd value as last y", 1.0, 5, 1, 0x00, 0x05},
    {"even value as last y", 1.0, 100, 1, 0x00, 0x65},
    {"scaled 40000 clamps", 2.0, 20000, 0, 0x7F, 0xFE},
    {"scaled -40000 clamps", 2.0, -20000, 0, 0x80, 0x02},
    {"clamped value as last y", 2.0, 20000, 1, 0x7F, 0xFF},
    {"negative odd", 1.0, -3, 0, 0xFF, 0xFC},
    {"truncates towards zero", 0.5, -3, 0, 0xFF, 0xFE},  // -1.5 -> -1 -> bit 0 cleared
    {"large factor stays defined", 1e9, 32767, 0, 0x7F, 0xFE},
    {"exact limit", 1.0, 32766, 0, 0x7F, 0xFE},
    {"just past the limit", 1.0, 32767, 0, 0x7F, 0xFE},
    {"lowest short", 1.0, -32768, 0, 0x80, 0x02},
};

class CoordinateTest : public WriterTest, public ::testing::WithParamInterface<CoordCase> {};

// The value goes out high byte first. A bare stream has no header, so the two bytes of the
// coordinate are the whole file.
TEST_P(CoordinateTest, WritesClampedBigEndianWithEndMark) {
  const CoordCase& c = GetParam();
  OpenBareStream(c.factor);
  ASSERT_EQ(SCOOutputCoordinate(c.value, c.last), 1);
  EXPECT_THAT(FileBytes(), ElementsAreArray({c.hi, c.lo}));
}

// GoogleTest accepts only letters, digits and underscores in a parameter's name. The names in the
// table contain spaces, so they pass through CaseName() first.
INSTANTIATE_TEST_SUITE_P(Table, CoordinateTest, ::testing::ValuesIn(kCoordCases), filtertest::CaseName());

// --- Polygons -----------------------------------------------------------

TEST_F(WriterTest, ClosedFilledTriangleBytes) {
  OpenBareStream(1.0);
  gSCODL.nCurrentOutlineColour = 5;
  gSCODL.nCurrentFillColour = 7;
  gSCODL.bDoNotFill = 0;
  const POINT pts[] = {{0, 0}, {100, 0}, {0, 100}};
  const std::uint8_t nts[] = {kStart | kClosed, kLine, kLine | kClosed};
  EXPECT_EQ(SCOOutputCurve(nts, pts, 3), 1);
  // Opcode, outline colour, a zero byte and fill colour, then three points of four bytes each. The
  // last y is 100 = 0x64 and carries the end mark, hence 0x65. The first point is not repeated at
  // the end, although the path is closed.
  EXPECT_THAT(FileBytes(), ElementsAreArray<std::uint8_t>({0x04, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00,
                                                           0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65}));
}

// Input and expected output of one path. pts and nts run in parallel, one node type per point, and
// opcodes and counts run in parallel, one entry per expected record.
struct PathCase {
  const char* name;
  bool fill;
  std::vector<POINT> pts;
  std::vector<std::uint8_t> nts;
  std::vector<std::uint8_t> opcodes;  // records the reader finds
  std::vector<std::size_t> counts;    // points per record
};

// The opcodes are 0x04 for a filled polygon, 0x05 for a hole in it and 0x06 for an outline. Only a
// closed path with fill turned on gives 0x04, and the closed subpaths after it become its holes.
// The last row shows that a later subpath needs kClosed on its final node only, not on its start.
// A subpath of one point gives no record.
const PathCase kPathCases[] = {
    {"two closed subpaths filled: polygon and hole",
     true,
     {{0, 0}, {40, 0}, {40, 40}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 10}},
     {kStart | kClosed, kLine, kLine, kLine | kClosed, kStart | kClosed, kLine, kLine, kLine | kClosed},
     {0x04, 0x05},
     {4, 4}},
    {"two closed subpaths unfilled: two outlines",
     false,
     {{0, 0}, {40, 0}, {40, 40}, {0, 0}, {10, 10}, {20, 10}, {20, 20}, {10, 10}},
     {kStart | kClosed, kLine, kLine, kLine | kClosed, kStart | kClosed, kLine, kLine, kLine | kClosed},
     {0x06, 0x06},
     {4, 4}},
    {"open path with fill: outline", true, {{0, 0}, {40, 0}, {40, 40}}, {kStart, kLine, kLine}, {0x06}, {3}},
    {"single point writes nothing", true, {{8, 8}}, {kStart | kClosed}, {}, {}},
    {"lone start after a subpath is dropped",
     true,
     {{0, 0}, {40, 0}, {40, 40}, {2, 2}},
     {kStart | kClosed, kLine, kLine | kClosed, kStart},
     {0x04},
     {3}},
    {"leading starts: the last one begins the subpath",
     false,
     {{0, 0}, {4, 4}, {40, 0}, {40, 40}},
     {kStart, kStart, kLine, kLine},
     {0x06},
     {3}},
    {"three subpaths: polygon and two holes",
     true,
     {{0, 0}, {100, 0}, {100, 100}, {10, 10}, {20, 10}, {20, 20}, {50, 50}, {60, 50}, {60, 60}},
     {kStart | kClosed, kLine, kLine | kClosed, kStart, kLine, kLine | kClosed, kStart, kLine,
      kLine | kClosed},
     {0x04, 0x05, 0x05},
     {3, 3, 3}},
};

class PathTest : public WriterTest, public ::testing::WithParamInterface<PathCase> {};

// Reads the bytes back with the parser instead of comparing them one by one, so a misplaced end
// mark shows up as a damaged document or as a wrong number of points.
TEST_P(PathTest, SplitsIntoRecordsTheReaderAccepts) {
  const PathCase& c = GetParam();
  OpenBareStream(1.0);
  gSCODL.bDoNotFill = c.fill ? 0 : 1;
  // The answer is 1 even for the row with a single point: writing nothing is not an error.
  EXPECT_EQ(SCOOutputCurve(c.nts.data(), c.pts.data(), int(c.pts.size())), 1);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  EXPECT_FALSE(doc.damaged) << doc.problem;
  // Has to be an ASSERT, because the loop below indexes doc.records by the expected count.
  ASSERT_EQ(doc.records.size(), c.opcodes.size());
  for (std::size_t i = 0; i < c.opcodes.size(); ++i) {
    EXPECT_EQ(doc.records[i].opcode, c.opcodes[i]) << "record " << i;
    EXPECT_EQ(doc.records[i].points.size(), c.counts[i]) << "record " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Table, PathTest, ::testing::ValuesIn(kPathCases), filtertest::CaseName());

// Guards against a wrong offset into the point array when a second subpath starts: its first point
// must be pts[3], not pts[0]. The coordinates are even, so clearing bit 0 does not change them,
// and the last y still reads as 20 because the parser takes the end mark off.
TEST_F(WriterTest, SubpathPointsKeepTheirCoordinates) {
  OpenBareStream(1.0);
  gSCODL.bDoNotFill = 0;
  const POINT pts[] = {{0, 0}, {40, 0}, {40, 40}, {10, 10}, {20, 10}, {20, 20}};
  const std::uint8_t nts[] = {kStart | kClosed, kLine, kLine | kClosed, kStart, kLine, kLine};
  SCOOutputCurve(nts, pts, 6);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  ASSERT_EQ(doc.records.size(), 2u);
  ASSERT_EQ(doc.records[1].points.size(), 3u);
  EXPECT_EQ(doc.records[1].points[0].x, 10);
  EXPECT_EQ(doc.records[1].points[2].y, 20);
  EXPECT_EQ(doc.records[0].points[1].x, 40);
}

// --- Bezier ---------------------------------------------------------------

TEST(BezierLut, RowsAreTheCubicWeights) {
  // Two rows are enough for all four cubic weights, since the other two are the same rows read at
  // 32 - t. The steps run from 0 to 32 inclusive, so a row needs 33 entries.
  for (int t = 0; t <= 32; ++t) {
    EXPECT_EQ(BezierLut[0][t], t * t * t) << t;
    EXPECT_EQ(BezierLut[1][t], 3 * t * t * (32 - t)) << t;
  }
  // 32 * 32 * 32 = 32768, one more than a signed 16-bit integer can hold. The entries therefore
  // need a wider or an unsigned type.
  EXPECT_EQ(BezierLut[0][32], 32768);
  EXPECT_EQ(BezierLut[1][1], 93);
  EXPECT_EQ(BezierLut[1][3], 783);
  EXPECT_EQ(BezierLut[1][31], 2883);
}

// Point j of a flattened cubic, from the Bernstein form on the step
// t = 32 j / 15 (integer), rounded down like the recorder's integer code.
int BernsteinAt(int j, int p0, int p1, int p2, int p3) {
  // The step is cut to an integer, so the points are not evenly spaced: j = 7 gives t = 14 and j =
  // 8 gives t = 17. j = 15 gives exactly 32, which makes the last point the end point of the
  // curve.
  long t = (32 * j) / 15, u = 32 - t;
  // The four weights add up to 32768, so with coordinates up to 30000 the sum stays within
  // 983040000 and fits even a 32-bit long. For the y of the arch at j = 1, t = 2 and u = 30:
  // 172800 + 11520 = 184320, and 184320 / 32768 = 5.625 gives 5.
  long num = p0 * u * u * u + 3 * p1 * t * u * u + 3 * p2 * t * t * u + p3 * t * t * t;
  // floor() is needed for negative sums. Plain integer division cuts towards zero and would give
  // -1 where rounding down gives -2.
  return int(std::floor(double(num) / 32768.0));
}

struct BezierCase {
  const char* name;
  POINT p[4];
};

// The rows cover negative sums, where the direction of rounding shows, and large sums that strain
// 32-bit arithmetic. The coordinates stay inside the clamping range, so with a factor of 1.0 the
// flattening is tested on its own.
const BezierCase kBezierCases[] = {
    {"arch", {{0, 0}, {0, 32}, {32, 32}, {32, 0}}},
    {"negative quadrant", {{-1000, -20}, {-3000, 5000}, {700, -6000}, {-30, -4000}}},
    {"large", {{-30000, 30000}, {30000, 30000}, {-30000, -30000}, {30000, -30000}}},
    {"straight", {{0, 0}, {10, 10}, {20, 20}, {30, 30}}},
};

class BezierTest : public WriterTest, public ::testing::WithParamInterface<BezierCase> {};

// Compares the writer's flattening, point by point, with the independent formula in BernsteinAt().
TEST_P(BezierTest, GivesFifteenPointsEndingAtTheEndPoint) {
  const BezierCase& c = GetParam();
  OpenBareStream(1.0);
  const POINT pts[] = {c.p[0], c.p[1], c.p[2], c.p[3]};
  const std::uint8_t nts[] = {kStart, kCtrl, kCtrl, kCurve};
  SCOOutputCurve(nts, pts, 4);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  ASSERT_EQ(doc.records.size(), 1u);
  const auto& got = doc.records[0].points;
  ASSERT_EQ(got.size(), 16u);  // the start point and 15 flattened points
  EXPECT_EQ(got[0].x, c.p[0].x & ~1);
  for (int j = 1; j <= 15; ++j) {
    // Flattening comes first and bit 0 is cleared afterwards, so the expected value goes through
    // the same two steps. In the arch, the y of 5 at j = 1 is read back as 4.
    EXPECT_EQ(got[j].x, BernsteinAt(j, c.p[0].x, c.p[1].x, c.p[2].x, c.p[3].x) & ~1) << j;
    EXPECT_EQ(got[j].y, BernsteinAt(j, c.p[0].y, c.p[1].y, c.p[2].y, c.p[3].y) & ~1) << j;
  }
  EXPECT_EQ(got[15].x, c.p[3].x & ~1);
  EXPECT_EQ(got[15].y, c.p[3].y & ~1);
}

INSTANTIATE_TEST_SUITE_P(Table, BezierTest, ::testing::ValuesIn(kBezierCases), filtertest::CaseName());

// Checks the raw end of the list, because the parser strips the mark. The last point (32, 0) is
// written as 0x0020 and 0x0001: a y of zero also carries the mark.
TEST_F(WriterTest, ArchEndsAtItsEndPointWithTheEndMark) {
  OpenBareStream(1.0);
  const POINT pts[] = {{0, 0}, {0, 32}, {32, 32}, {32, 0}};
  const std::uint8_t nts[] = {kStart, kCtrl, kCtrl, kCurve};
  SCOOutputCurve(nts, pts, 4);
  Bytes b = FileBytes();
  // opcode, colour, then 16 points of 4 bytes
  ASSERT_EQ(b.size(), 2u + 16 * 4);
  EXPECT_THAT(Bytes(b.end() - 4, b.end()), ElementsAreArray<std::uint8_t>({0x00, 0x20, 0x00, 0x01}));
}

// Malformed node sequences from a host: every list still ends with its mark,
// and nothing is read before the first point.
struct MalformedCase {
  const char* name;
  std::vector<POINT> pts;
  std::vector<std::uint8_t> nts;
  std::size_t points;
};

// The counts show that a curve end without two control points before it is not flattened. It adds
// a single point, where a proper curve would add 15. A control point at the end of the list counts
// as a point too, and a list of control points alone still gives a record of one point.
const MalformedCase kMalformed[] = {
    {"curve end as second node", {{0, 0}, {10, 10}, {20, 0}}, {kStart, kCurve, kLine}, 3},
    {"curve end as third node", {{0, 0}, {10, 10}, {20, 0}}, {kStart, kCtrl, kCurve}, 2},
    {"list ends on a control point", {{0, 0}, {10, 10}, {20, 0}}, {kStart, kLine, kCtrl}, 3},
    {"only control points", {{0, 0}, {10, 10}}, {kCtrl, kCtrl}, 1},
};

class MalformedTest : public WriterTest, public ::testing::WithParamInterface<MalformedCase> {};

// Unlike the paths above, the return value is not checked here. What matters is one undamaged
// record with the expected number of points.
TEST_P(MalformedTest, ListStaysReadable) {
  const MalformedCase& c = GetParam();
  OpenBareStream(1.0);
  SCOOutputCurve(c.nts.data(), c.pts.data(), int(c.pts.size()));
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  EXPECT_FALSE(doc.damaged) << doc.problem;
  ASSERT_EQ(doc.records.size(), 1u);
  EXPECT_EQ(doc.records[0].points.size(), c.points);
}

INSTANTIATE_TEST_SUITE_P(Table, MalformedTest, ::testing::ValuesIn(kMalformed), filtertest::CaseName());

// --- Text -------------------------------------------------------------------

TEST_F(WriterTest, TextWritesEachLetterAsItsOwnPath) {
  OpenBareStream(1.0);
  gSCODL.bDoNotFill = 0;
  // A stray node before the first letter, then two letters; the second has
  // a hole.
  const POINT pts[] = {{5, 5},  {0, 0},   {10, 0}, {10, 10}, {20, 0},
                       {30, 0}, {30, 10}, {22, 2}, {24, 2},  {24, 4}};
  const std::uint8_t nts[] = {
      kStart,          kStart | kLetter | kClosed, kLine, kLine | kClosed, kStart | kLetter | kClosed, kLine,
      kLine | kClosed, kStart | kClosed,           kLine, kLine | kClosed};
  EXPECT_EQ(SCOOutputText(nts, pts, 10), 1);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  ASSERT_EQ(doc.records.size(), 3u);
  EXPECT_EQ(doc.records[0].opcode, 0x04);
  EXPECT_EQ(doc.records[1].opcode, 0x04);  // a new letter is a new polygon, not a hole
  EXPECT_EQ(doc.records[2].opcode, 0x05);
  EXPECT_EQ(doc.records[1].points[0].x, 20);
}

// --- Attributes -------------------------------------------------------------

TEST_F(WriterTest, AttributeRecords) {
  OpenBareStream(2.0);
  gSCODL.bNoOutline = 1;
  EXPECT_EQ(CMFCallBackLineWidths(300), 1);  // no outline yet: no record
  EXPECT_TRUE(FileBytes().empty());
  // The width is scaled (300 * 2.0) and remembered even while no record is written.
  EXPECT_EQ(gSCODL.nCurrentLineWidth, 600);
  gSCODL.bNoOutline = 0;
  CMFCallBackLineWidths(301);                                                       // 602 = 0x025A
  CMFCallBackLineCaps(1);                                                           // end type 3
  CMFCallBackLineCaps(0);                                                           // end type 1
  CMFCallBackNoOutline();                                                           // width 0, end type kept
  // Each record holds the opcode, the end type and a 16-bit width, and repeats the part that did
  // not change. The cap records keep the width 0x025A, and the last record keeps end type 1 with
  // width 0.
  EXPECT_THAT(FileBytes(), ElementsAreArray<std::uint8_t>({0xD8, 0x00, 0x02, 0x5A,  //
                                                           0xD8, 0x03, 0x02, 0x5A,  //
                                                           0xD8, 0x01, 0x02, 0x5A,  //
                                                           0xD8, 0x01, 0x00, 0x00}));
  // Turning the outline off sets the flag again, so a later width change is stored without a
  // record, as at the start of this test.
  EXPECT_EQ(gSCODL.bNoOutline, 1);
}

// Widths are not clamped as coordinates are. Only the low sixteen bits go out, so 0x2FFF4 is
// written as 0xFFF4.
TEST_F(WriterTest, LineWidthIsTakenAsSixteenBits) {
  OpenBareStream(65532.0);
  gSCODL.bNoOutline = 0;
  CMFCallBackLineWidths(3);  // 196596 = 0x2FFF4
  EXPECT_THAT(FileBytes(), ElementsAreArray<std::uint8_t>({0xD8, 0x00, 0xFF, 0xF4}));
}

// --- Record framing ---------------------------------------------------------

TEST_F(WriterTest, RecordLongerThanALongIsRefusedOnce) {
  OpenBareStream();
  std::uint8_t fixed = 0;
  // The two lengths add up to more than a 32-bit signed integer holds. The variable part points to
  // a single byte, so the call must be refused before any of that data is read.
  EXPECT_EQ(WriteSCODLRecord(0x04, &fixed, 1, &fixed, INT32_MAX), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, "Record is larger than SCODL maximum record size.");
  EXPECT_EQ(Boxes()[0].caption, "SCODL Export Filter Error");
  EXPECT_EQ(gSCODL.bWriteError, 1);
  // Later records are skipped silently.
  EXPECT_EQ(CMFCallBackNoOutline(), 0);
  EXPECT_EQ(Boxes().size(), 1u);
  // The opcode is written before the length is checked, so this one byte stays in the file
  // although the record is refused.
  EXPECT_THAT(FileBytes(), ElementsAreArray<std::uint8_t>({0x04}));
}

// Null pointers are allowed as long as their lengths are zero.
TEST_F(WriterTest, EmptyRecordIsTheOpcodeAlone) {
  OpenBareStream();
  EXPECT_EQ(WriteSCODLRecord(0x05, nullptr, 0, nullptr, 0), 1);
  EXPECT_THAT(FileBytes(), ElementsAreArray<std::uint8_t>({0x05}));
}

// --- Level 3 ----------------------------------------------------------------

TEST_F(WriterTest, LevelThreePolygonUsesTheBrushTwice) {
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  // Skips what SCOStartFile() wrote, so that only the object's own records are parsed.
  const std::size_t start = FileBytes().size();
  // The colour has red in its lowest byte, so 0x0000FF is pure red. The brush must be set before
  // the object is drawn, since ExpSpecObjL3() receives only the points.
  ExpSpecInfo(FN_BRUSH, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0x0000FF, nullptr,
              nullptr, 0, nullptr);  // red brush
  POINT pts[] = {{0, 0}, {100, 0}, {100, 100}, {0, 0}};
  EXPECT_EQ(ExpSpecObjL3(L3_POLYGON, 0, pts, 4), 1);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b.data() + start, b.size() - start);
  ASSERT_FALSE(doc.damaged) << doc.problem;
  ASSERT_FALSE(doc.records.empty());
  // The polygon is the last record written; attribute and colour records may come before it.
  const scodl::Record& poly = doc.records.back();
  EXPECT_EQ(poly.opcode, 0x04);
  EXPECT_EQ(poly.OutlineColour(), poly.FillColour());
  // Looks the colour up through the palette instead of expecting a fixed index, so the test does
  // not depend on where red sits in the table.
  EXPECT_EQ(gPalette.SCODL_Lut.nRed[poly.FillColour()], 255);
  EXPECT_EQ(gPalette.SCODL_Lut.nGreen[poly.FillColour()], 0);
  EXPECT_EQ(poly.points.size(), 4u);
}

TEST_F(WriterTest, LevelThreePolylineWithNullPenWritesNothing) {
  OpenBareStream();
  ExpSpecInfo(FN_PEN, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, 0,
              nullptr);
  POINT pts[] = {{0, 0}, {100, 0}};
  // An invisible line counts as done, so the answer is 1. The unknown object type 33 further down
  // is answered with 0, also without output.
  EXPECT_EQ(ExpSpecObjL3(L3_POLYLINE, 0, pts, 2), 1);
  EXPECT_TRUE(FileBytes().empty());
  EXPECT_EQ(ExpSpecObjL3(33, 0, pts, 2), 0);
}

TEST_F(WriterTest, LevelThreeOutOfMemoryIsReported) {
  OpenBareStream();
  ExpSpecInfo(FN_PEN, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 0, nullptr, nullptr, 0,
              nullptr);
  POINT pts[] = {{0, 0}, {100, 0}, {100, 100}};
  // Set after the pen, so that the allocation that fails is the first one made while the polyline
  // is drawn.
  plat::FailNthAllocation(1);
  EXPECT_EQ(ExpSpecObjL3(L3_POLYLINE, 0, pts, 3), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].caption, "Condition #1000-expscodl-0508");
  EXPECT_EQ(Boxes()[0].text, "Out of memory.  Please close other applications.");
  // The mask 0xF0 picks out the icon bits of the message box flags, which hold one value and not
  // separate flags. The modality is a bit of its own and is tested separately.
  EXPECT_EQ(Boxes()[0].flags & 0xF0u, unsigned(plat::ui::MB_ICONEXCLAMATION));
  EXPECT_NE(Boxes()[0].flags & plat::ui::MB_SYSTEMMODAL, 0u);
  // The attribute records went out; no polygon did.
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  for (const auto& r : doc.records) EXPECT_NE(r.opcode, 0x06);
}

// --- Whole files ------------------------------------------------------------

TEST_F(WriterTest, EmptyDrawing) {
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  ExpSpecDone(Frame());
  EXPECT_EQ(hFile_, 0);  // the stream closed the frame's handle
  Bytes b = FileBytes();
  // 2 bytes of table opcode, 768 bytes of colour table, 4 bytes of line attribute and 2 bytes of
  // end record make 776.
  ASSERT_EQ(b.size(), 776u);
  EXPECT_EQ(b, Cat({{0xF8, 0x00}, LutBytes(SCODLDefaultLut()), {0xD8, 0x00, 0x00, 0x00}, {0x80, 0x00}}));
  EXPECT_TRUE(Boxes().empty());
}

// Both sides of this box are zero, so there is no longer side to derive a scale from. Finishing
// after the refused start must not add an end record: the file stays empty.
TEST_F(WriterTest, EmptyPageBoxIsRefused) {
  CreateOutput();
  page_ = RECT{10, 20, 10, 20};
  EXPECT_EQ(SCOStartFile(page_, hFile_), 0);
  ExpSpecDone(Frame());
  EXPECT_TRUE(FileBytes().empty());
}

// A page box, one x on that page and the two bytes expected for it. There is no name field, so the
// tests carry their index instead.
struct ScaleCase {
  RECT page;
  std::int16_t x;
  std::uint8_t hi, lo;
};

// The longer side of the page box spans -32766..32766.
const ScaleCase kScaleCases[] = {
    {{0, 1000, 2000, 0}, 1000, 0x7F, 0xFE},    // 1000 * 32.766
    {{0, 1000, 2000, 0}, 1, 0x00, 0x20},       // 32.766 -> 32
    {{0, 0, 100, -4000}, 50, 0x03, 0x32},      // 50 * 16.383 = 819.15 -> 818
    {{100, -50, -100, 50}, -100, 0x80, 0x02},  // flipped box: sizes are absolute
};

class ScaleTest : public WriterTest, public ::testing::WithParamInterface<ScaleCase> {};

// The factor is 65532 divided by the longer side, so a side of 2000 gives 32.766. The left edge of
// the box is not subtracted: x = 1000 on a page from 0 to 2000 already reaches the limit of 32766.
TEST_P(ScaleTest, LongerSideOfThePageSetsTheScale) {
  const ScaleCase& c = GetParam();
  CreateOutput();
  page_ = c.page;
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  const std::size_t start = FileBytes().size();
  SCOOutputCoordinate(c.x, 0);
  Bytes b = FileBytes();
  EXPECT_THAT(Bytes(b.begin() + start, b.end()), ElementsAreArray({c.hi, c.lo}));
}

INSTANTIATE_TEST_SUITE_P(Table, ScaleTest, ::testing::ValuesIn(kScaleCases));

// An object of level 1 whose colours land on table entries 5 and 7.
struct Triangle {
  DisplayList disp{{{0, 0}, {100, 0}, {0, 100}}, {kStart | kClosed, kLine, kLine | kClosed}};
  ObjectS obj{};
  Triangle() {
    obj.cPathType = PATH_CURVE0;
    obj.Out.cType = 1;
    obj.Out.tWidth = 1;
    // Ink of 33 percent leaves 255 * 67 / 100 = 170.85, which counts as 170, and ink of 100
    // percent leaves 0.
    obj.Out.csColor = Cmyk(33, 100, 33, 0);  // (170, 0, 170): entry 5
    obj.Fill.cType = FILL_UNIFORM;
    obj.Fill.fill.Uniform.csColor = Cmyk(33, 33, 33, 0);  // (170, 170, 170): entry 7
  }
  // Outline and fill are passed as pointers into obj at the time of the call, so a test can change
  // obj after construction and the change takes effect.
  std::int16_t Write() {
    return ExpSpecObjL1(nullptr, &obj, disp.get(), nullptr, &obj.Out, &obj.Fill, nullptr);
  }
};

TEST_F(WriterTest, LevelOneTriangleFile) {
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  Triangle t;
  EXPECT_EQ(t.Write(), 1);
  ExpSpecDone(Frame());
  Bytes b = FileBytes();
  const Bytes expected =
      Cat({{0xF8, 0x00},
           LutBytes(SCODLDefaultLut()),
           {0xD8, 0x00, 0x00, 0x00},  // start: no outline
           {0xD8, 0x00, 0x00, 0x01},  // outline colour: width 1
           {0xF2, 0x05, 0x00},        // pair: outline 5, fill 0
           {0xD8, 0x00, 0x00, 0x01},  // width
           {0xD8, 0x01, 0x00, 0x01},  // end style 1
           {0xF2, 0x05, 0x07},        // fill 7
           {0x04, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65},
           {0x80, 0x00}});
  // Compares the whole file, so an extra, missing or reordered attribute record fails the test as
  // well. The plain 0x64 for x = 100 relies on the fixture's page giving a scale of 1.
  EXPECT_EQ(b, expected);
}

TEST_F(WriterTest, LevelOneSkipsAndDeclines) {
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  const std::size_t start = FileBytes().size();
  struct {
    std::uint8_t pathType, outType, fillType;
    // 1 means the object is dealt with, even if nothing is drawn; 0 hands it back to the host.
    std::int16_t answer;
  } cases[] = {
      {PATH_CURVE0, 0x40, FILL_NONE, 1},  // only bit 6: no outline, no fill
      {PATH_NOL1, 1, FILL_UNIFORM, 0},
      {PATH_TEXT, 1, FILL_UNIFORM, 0},
      {6, 1, FILL_UNIFORM, 1},
      // A fountain colour without a colour model goes back to the host.
      {PATH_CURVE1, 1, FILL_LINEAR, 0},
      {PATH_CURVE2, 0, FILL_RADIAL, 0},
  };
  for (const auto& c : cases) {
    Triangle t;
    t.obj.cPathType = c.pathType;
    t.obj.Out.cType = c.outType;
    t.obj.Fill.cType = c.fillType;
    t.obj.Fill.fill.Fountain.csColor1 = Cmyk(0, 0, 0, 100);
    // Built by hand and not through Cmyk(), with 0 in its first field: this is the fountain colour
    // that has no colour model.
    t.obj.Fill.fill.Fountain.csColor2 = ColorSpecS{0, 100, 0, 0, 0};
    // Taken after the fountain colours are set, so the comparison below shows whether Write()
    // changed the host's own fill data.
    FillS before = t.obj.Fill;
    EXPECT_EQ(t.Write(), c.answer) << int(c.pathType) << " " << int(c.fillType);
    EXPECT_EQ(std::memcmp(&before, &t.obj.Fill, sizeof before), 0);
  }
  EXPECT_EQ(FileBytes().size(), start);  // none of them wrote anything
}

TEST_F(WriterTest, OtherFillKindsAreHalfGrey) {
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  Triangle t;
  t.obj.Out.cType = 0;
  // A fill type other than the named ones is still drawn, with a grey of 50 percent black: 255 *
  // 50 / 100 = 127.5 becomes 127.
  t.obj.Fill.cType = 5;
  EXPECT_EQ(t.Write(), 1);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  const scodl::Record& poly = doc.records.back();
  ASSERT_EQ(poly.opcode, 0x04);
  const int i = poly.FillColour();
  EXPECT_EQ(poly.OutlineColour(), i);          // fill without outline: the colour twice
  EXPECT_EQ(gPalette.SCODL_Lut.nRed[i], 127);  // (0, 0, 0, 50)
  EXPECT_EQ(gPalette.SCODL_Lut.nBlue[i], 127);
}

TEST_F(WriterTest, FountainBandIsAFilledPolygonOfItsColour) {
  OpenBareStream();
  POINT pts[] = {{0, 0}, {10, 0}, {10, 10}, {0, 0}};
  std::uint8_t nts[] = {kStart | kClosed, kLine, kLine, kLine | kClosed};
  // Two points enclose no area. The band is skipped, yet the answer is 1, as for a band that was
  // drawn.
  EXPECT_EQ(SCOFountainCallBack(0, pts, nts, 2, 0x0000FF), 1);  // too few points
  EXPECT_TRUE(FileBytes().empty());
  EXPECT_EQ(SCOFountainCallBack(0, pts, nts, 4, 0x00FF00), 1);
  Bytes b = FileBytes();
  scodl::Document doc = ParseBody(b);
  ASSERT_FALSE(doc.records.empty());
  const scodl::Record& poly = doc.records.back();
  ASSERT_EQ(poly.opcode, 0x04);
  EXPECT_EQ(poly.OutlineColour(), poly.FillColour());
  const int i = poly.FillColour();
  EXPECT_EQ(gPalette.SCODL_Lut.nRed[i], 0);
  EXPECT_EQ(gPalette.SCODL_Lut.nGreen[i], 255);
  EXPECT_EQ(gPalette.SCODL_Lut.nBlue[i], 0);
}

// --- Failing files ----------------------------------------------------------

// A drawing of many triangles: big enough to outgrow the stream's buffer.
void WriteManyTriangles(int count) {
  for (int i = 0; i < count; ++i) {
    Triangle t;
    // The cyan share runs through 100 values, so neighbouring triangles differ in fill colour. The
    // result of Write() is ignored because the disk-full test expects writing to fail part of the
    // way.
    t.obj.Fill.fill.Uniform.csColor = Cmyk(i % 100, 0, 0, 0);
    t.Write();
  }
}

TEST_F(WriterTest, DiskFullLeavesAPrefixAndOneMessage) {
  // The whole file first, without a limit.
  CreateOutput();
  ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
  WriteManyTriangles(400);
  ExpSpecDone(Frame());
  const Bytes whole = FileBytes();
  // Makes sure that the limit of 5000 falls well inside the drawing. The polygon records alone
  // take 400 * 16 = 6400 bytes, on top of the colour table and the attributes.
  ASSERT_GT(whole.size(), 9000u);
  ASSERT_TRUE(Boxes().empty());

  // The limits cut the file in the colour table, one byte after the 774 bytes of the start, in the
  // middle of the drawing, and just before the final byte, where only the closing flush can fail.
  for (long limit : {100L, 775L, 5000L, long(whole.size()) - 1}) {
    SCOPED_TRACE(limit);
    ui_.Clear();
    // Writer state and palette are global. An error flag left from the previous pass would keep
    // this pass from writing or reporting anything.
    gSCODL.Reset();
    gPalette.Reset();
    // The old file is deleted with the limit lifted, and the new limit is set before the file is
    // created again, so each pass starts from an empty file.
    plat::SetDriveSizeLimit('C', -1);
    plat::OpenFile("C:\\OUT.SCO", &of_, plat::OF_DELETE);
    plat::SetDriveSizeLimit('C', limit);
    CreateOutput();
    // Succeeds even with a limit of 100 bytes, because the start of the file is still in the
    // stream's buffer. The error shows up only at a later flush.
    ASSERT_EQ(SCOStartFile(page_, hFile_), 1);
    WriteManyTriangles(400);
    ExpSpecDone(Frame());
    Bytes got = FileBytes();
    // What is there is the start of the file, and it is cut at the limit
    // (the colour table at its start is the one written first).
    ASSERT_EQ(got.size(), std::size_t(limit));
    // 2 bytes of opcode and 768 of colour table make 770. The comparison starts behind the table,
    // and with the limit of 100 there is nothing there to compare.
    if (limit > 770) {
      EXPECT_TRUE(std::equal(got.begin() + 770, got.end(), whole.begin() + 770));
    }
    // One message for the failed write; when it struck inside a point list,
    // the polygon reports it and the next record once more, and then the
    // writer stays silent.
    ASSERT_GE(Boxes().size(), 1u);
    ASSERT_LE(Boxes().size(), 2u);
    for (const auto& box : Boxes()) {
      EXPECT_EQ(box.text, "Error writing file.");
      EXPECT_EQ(box.caption, "SCODL Export Filter Error");
    }
    EXPECT_EQ(gSCODL.bWriteError, 1);
    // The handle is closed after a failed write as well, so the frame is not left with an open
    // file.
    EXPECT_EQ(hFile_, 0);
  }
}

TEST_F(WriterTest, NothingReachesTheFileAfterAWriteError) {
  OpenBareStream();
  // Fill the stream's buffer beyond one flush on a drive with 10 bytes.
  plat::SetDriveSizeLimit('C', 10);
  // 2000 records of 4 bytes make 8000 bytes, of which the drive takes 10: two whole records and
  // half of a third.
  for (int i = 0; i < 2000; ++i) CMFCallBackNoOutline();
  EXPECT_EQ(gSCODL.bWriteError, 1);
  EXPECT_EQ(CMFCallBackNoOutline(), 0);
  // With the limit lifted the disk would accept data again, so only the error flag can keep the
  // next records out. The explicit Flush() brings out anything that was still buffered by mistake.
  plat::SetDriveSizeLimit('C', -1);
  for (int i = 0; i < 10; ++i) CMFCallBackNoOutline();
  gSCODL.fpOutputFile.Flush();
  EXPECT_EQ(FileBytes().size(), 10u);
  // The calls after the failure add no further message.
  EXPECT_EQ(Boxes().size(), 1u);
}

}  // namespace
}  // namespace scodltest
