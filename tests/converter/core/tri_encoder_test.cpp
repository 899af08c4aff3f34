// The delta encoder, PentetsToTris and ScalePents.
#include "converter/core/tri_encoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "core_test_util.h"

namespace {

// These are messages 22 and 50 with the letter A already in place of %c. Boxes are matched by
// their whole text, so a change in the string table has to be repeated here.
const std::string kTooLarge =
    "The character 'A' in this font contains graphic elements that are much larger than the point size. \n"
    "KERNOLA will attempt to construct intermediate points, but please check the character before use.";
const std::string kTooManyNodes = "The character A has too many nodes. Try again with compression enabled.";

using coretest::DecodeTris;
using coretest::MakePentets;
using coretest::ReadPentets;

// Plain pentet kinds; the tests add the mark bits to them where needed.
constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND;

// Each test runs with a fresh report state and its own list of boxes. The problem argument is set
// to 65 up front because the expected messages name the character 'A'.
class EncoderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Report().Reset();
    plat::ui::SetBackend(&ui);
    SetProblemArg(65);
  }
  void TearDown() override {
    plat::ui::SetBackend(nullptr);
    // Cancels an allocation failure that a test armed, so that it cannot strike in the next test.
    plat::FailNthAllocation(0);
    Report().Reset();
  }
  // Boxes shown with this text (the problem argument is 'A').
  int Boxes(const std::string& text) const {
    // Messages are told apart by their full text, so one test can count "too large" and "too many
    // nodes" boxes separately.
    int n = 0;
    for (const auto& b : ui.boxes()) n += b.text == text;
    return n;
  }
  plat::ui::HeadlessBackend ui;
};

// Encodes, checks the block sizes the encoder promises, and that the tris
// decode to exactly the points the pentet buffer ends up with.
std::vector<coretest::DecodedTri> EncodeAndCheck(plat::Block& pents, int* nTris) {
  // The call has two results: the returned tris, and the pentet buffer itself, which may gain
  // inserted points or lose surplus ones. The checks below therefore read the buffer after the
  // call.
  plat::Block tris = PentetsToTris(pents, nTris);
  EXPECT_TRUE(tris);
  const int count = PentetCount(pents);
  // A pentet block is a 2-byte count and 5 bytes per pentet, and a tri takes 3 bytes; neither
  // block is smaller than 10 bytes. One pentet needs 7 bytes and gives two tris of 6 bytes, so
  // both blocks are 10 bytes long.
  EXPECT_EQ(pents.size(), std::max<std::size_t>(std::size_t(count) * 5 + 2, 10));
  EXPECT_EQ(tris.size(), std::max<std::size_t>(std::size_t(*nTris) * 3, 10));
  std::vector<coretest::DecodedTri> d = DecodeTris(tris.data(), *nTris);
  if (count == 0) {
    EXPECT_EQ(*nTris, 0);
    return d;
  }
  // There is one tri per pentet and a closing end tri. An empty buffer is the exception handled
  // above: it gives no tris at all, not even the end.
  EXPECT_EQ(*nTris, count + 1);
  EXPECT_EQ(d.back().command, TRI_END);
  EXPECT_EQ(tris.data()[3 * (*nTris - 1)], TRI_END_BYTE);
  int lastX = 0, lastY = 0;
  for (int i = 0; i < count && i < int(d.size()); ++i) {
    PENTET p = GetPentet(pents, std::size_t(i));
    // A reference holds a 16-bit key, low byte in x and high byte in y, instead of a position. It
    // skips the update of lastX and lastY, so the next step is measured from the last real point.
    if (p.flag & PF_REFERENCE) {
      EXPECT_EQ(d[i].command, TRI_INCLUDE);
      EXPECT_EQ(d[i].key, std::uint16_t(p.x + 256 * p.y));
      continue;
    }
    // A tri can be relied on to reproduce a step of at most 511 on each axis, so positions are
    // compared just for those.
    if (std::abs(p.x - lastX) <= 511 && std::abs(p.y - lastY) <= 511) {
      EXPECT_EQ(d[i].x, p.x) << "pentet " << i;
      EXPECT_EQ(d[i].y, p.y) << "pentet " << i;
    }
    lastX = p.x;
    lastY = p.y;
  }
  return d;
}

// A delta is a signed byte plus 128, 256 or both, added away from zero. For x, 0x40 means 128 and
// a clear 0x80 means 256; for y, 0x10 means 128 and 0x20 means 256. So (-257, 300) is type 0x20
// with bytes 0xFF and 0x2C: -1 - 256 and 44 + 256.
TEST_F(EncoderTest, DeltaEncodingTable) {
  struct Case {
    int dx, dy;
    std::uint8_t type, bx, by;
  } cases[] = {
      {0, 0, 0x80, 0x00, 0x00},      {127, 0, 0x80, 0x7F, 0x00},    {-128, 0, 0x80, 0x80, 0x00},
      {128, 0, 0xC0, 0x00, 0x00},    {-129, 0, 0xC0, 0xFF, 0x00},   {0, 127, 0x80, 0x00, 0x7F},
      {0, -128, 0x80, 0x00, 0x80},   {0, 128, 0x90, 0x00, 0x00},    {0, -129, 0x90, 0x00, 0xFF},
      {256, 0, 0x00, 0x00, 0x00},    {384, 0, 0x40, 0x00, 0x00},    {511, -511, 0x70, 0x7F, 0x81},
      {-511, 511, 0x70, 0x81, 0x7F}, {-257, 300, 0x20, 0xFF, 0x2C},
  };
  for (const Case& c : cases) {
    // The previous point is away from the origin, so the table holds for the difference and not
    // for the absolute position.
    TriDelta d = EncodeDelta(1000 + c.dx, -50 + c.dy, 1000, -50);
    EXPECT_EQ(d.type, c.type) << c.dx << "," << c.dy;
    EXPECT_EQ(d.dx, c.bx) << c.dx << "," << c.dy;
    EXPECT_EQ(d.dy, c.by) << c.dx << "," << c.dy;
  }
  EXPECT_TRUE(ui.boxes().empty());
  // -512 still folds into a tri, but lies beyond 511: one report.
  TriDelta d = EncodeDelta(-512, 0, 0, 0);
  // Bit 0x40 set and 0x80 clear add both folds to the byte: -128 - 128 - 256 = -512.
  EXPECT_EQ(d.type, 0x40);
  EXPECT_EQ(d.dx, 0x80);
  EXPECT_EQ(Boxes(kTooLarge), 1);
}

TEST_F(EncoderTest, EveryEncodableDeltaRoundTrips) {
  for (int v = -512; v <= 511; ++v) {  // -512 fits, but is reported as beyond 511
    // y runs through the same range in reverse, from 511 down to -512, so each axis meets every
    // value once, paired with a different value on the other.
    TriDelta d = EncodeDelta(v, -v - 1, 0, 0);
    ASSERT_EQ(DecodeDeltaX(d.type, d.dx), v);
    ASSERT_EQ(DecodeDeltaY(d.type, d.dy), -v - 1);
    // The low four bits stay free because the tri's first byte also carries the command there.
    ASSERT_EQ(d.type & 0x0F, 0);
  }
  EXPECT_EQ(Boxes(kTooLarge), 2);  // x = -512 once, y = -512 once
}

// A delta that does not fit gives two boxes, against one for -512. The count is per call and not
// per axis: the last case is out of range in both x and y and still gives two.
TEST_F(EncoderTest, DeltasBeyondTheRangeAreReportedTwice) {
  for (int dx : {512, -513, 600, 5000, -65535}) {
    ui.Clear();
    EncodeDelta(dx, 0, 0, 0);
    EXPECT_EQ(Boxes(kTooLarge), 2) << dx;
  }
  ui.Clear();
  EncodeDelta(0, 0, 32767, -32768);
  EXPECT_EQ(Boxes(kTooLarge), 2);
}

TEST_F(EncoderTest, LongLinesGetIntermediatePoints) {
  struct Case {
    PENTET to;
    std::vector<std::pair<int, int>> expected;  // points after the move-to
  } cases[] = {
      {{900, 0, L}, {{511, 0}, {900, 0}}},
      {{800, 300, L}, {{511, 191}, {800, 300}}},
      {{-800, -300, L}, {{-511, -191}, {-800, -300}}},
      {{300, 1600, L}, {{95, 511}, {191, 1022}, {287, 1533}, {300, 1600}}},
      {{511, -511, L}, {{511, -511}}},
  };
  for (const Case& c : cases) {
    plat::Block p = MakePentets({{0, 0, M}, c.to});
    int n = 0;
    auto d = EncodeAndCheck(p, &n);
    auto pts = ReadPentets(p);
    ASSERT_EQ(pts.size(), c.expected.size() + 1) << c.to.x << "," << c.to.y;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(pts[i + 1].x, c.expected[i].first);
      EXPECT_EQ(pts[i + 1].y, c.expected[i].second);
      EXPECT_EQ(pts[i + 1].flag, L);
      EXPECT_EQ(d[i + 1].command, TRI_LINETO);
    }
  }
  // The points are inserted before the deltas are encoded, so the encoder meets no step that it
  // would report.
  EXPECT_EQ(Boxes(kTooLarge), 0);
}

// The first point is measured from the origin, so x = 1200 takes three steps: 511, 1022 and 1200.
// The first of them carries the move-to, which leaves four pentets with the line.
TEST_F(EncoderTest, AMoveToFarFromTheOriginIsReachedInSteps) {
  plat::Block p = MakePentets({{1200, -40, M}, {1210, -30, L}});
  int n = 0;
  auto d = EncodeAndCheck(p, &n);
  auto pts = ReadPentets(p);
  ASSERT_EQ(pts.size(), 4u);
  EXPECT_EQ(pts[0].x, 511);
  EXPECT_EQ(pts[0].flag, M);
  EXPECT_EQ(d[0].command, TRI_MOVETO);
  EXPECT_EQ(d[2].x, 1200);
  EXPECT_EQ(d[3].x, 1210);
}

// The first step is 600, over the limit of 511, and the curve is split at t = 1/2 by repeated
// midpoints. The first control becomes (300, 0), the second (450, 75), and the halves meet at
// (525, 187.5), stored as 187. That one cut makes every step small enough.
TEST_F(EncoderTest, ACurveJustTooLargeIsCutInHalf) {
  plat::Block p = MakePentets({{0, 0, M}, {600, 0, C}, {600, 300, C}, {600, 600, E}});
  int n = 0;
  auto d = EncodeAndCheck(p, &n);
  auto pts = ReadPentets(p);
  ASSERT_EQ(pts.size(), 7u);
  const int expected[6][3] = {{300, 0, C},   {450, 75, C},  {525, 187, E | PF_MARK2},
                              {600, 300, C}, {600, 450, C}, {600, 600, E}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(pts[i + 1].x, expected[i][0]) << i;
    EXPECT_EQ(pts[i + 1].y, expected[i][1]) << i;
    EXPECT_EQ(pts[i + 1].flag, expected[i][2]) << i;
  }
  EXPECT_EQ(d[3].command, TRI_CURVEEND);  // a mark-2 end is written as a plain end
  EXPECT_EQ(d[6].command, TRI_CURVEEND);
  EXPECT_EQ(d[1].command, TRI_CONTROL);
}

// The cut point of a large curve lies on the curve at t = 511 / s, and every
// step of the result is encodable.
TEST_F(EncoderTest, ALargeCurveIsCutAtTheCutDistance) {
  const double P[4][2] = {{0, 0}, {0, 2000}, {2000, 2000}, {2000, 0}};
  plat::Block p = MakePentets({{0, 0, M}, {0, 2000, C}, {2000, 2000, C}, {2000, 0, E}});
  int n = 0;
  auto d = EncodeAndCheck(p, &n);
  auto pts = ReadPentets(p);
  // The largest step here is 2000, so the first cut falls at t = 0.2555, and the function below
  // evaluates the cubic there as an independent check.
  const double t = 511.0 / 2000.0, u = 1 - t;
  auto bez = [&](int axis) {
    return u * u * u * P[0][axis] + 3 * u * u * t * P[1][axis] + 3 * u * t * t * P[2][axis] +
           t * t * t * P[3][axis];
  };
  ASSERT_GE(pts.size(), 7u);
  // Stored points are whole numbers, hence the tolerance of one unit.
  EXPECT_NEAR(pts[3].x, bez(0), 1.0);
  EXPECT_NEAR(pts[3].y, bez(1), 1.0);
  // A cut at a computed distance marks its curve end with PF_MARK1, which has a command of its own
  // in the tris. The halving cut uses PF_MARK2 instead, which leaves no trace there.
  EXPECT_EQ(pts[3].flag, E | PF_MARK1);
  EXPECT_EQ(d[3].command, TRI_CURVEEND_MARK1);
  // The walk starts at the origin because the first move-to is a delta as well.
  int px = 0, py = 0;
  for (const PENTET& q : pts) {
    EXPECT_LE(std::abs(q.x - px), 511);
    EXPECT_LE(std::abs(q.y - py), 511);
    px = q.x;
    py = q.y;
  }
  EXPECT_EQ(pts.back().x, 2000);
  EXPECT_EQ(pts.back().y, 0);
  EXPECT_EQ(pts.back().flag, E);
  EXPECT_EQ(Boxes(kTooLarge), 0);
}

// The tris of an outline carry, byte for byte, what the delta encoder gives
// for each step: steps at and beyond the edges of one byte each way, in
// both directions and in both coordinates, under every command.
TEST_F(EncoderTest, TrisHoldTheDeltaEncodersBytes) {
  const int steps[] = {0,    1,   -1,  126,  127,  128, 129, -127, -128, -129,
                       -130, 255, 256, -255, -256, 383, 384, -384, 511,  -511};
  // Curves whole (two control points and their end), as the encoder reads them.
  const std::uint8_t flags[] = {M, L, L | PF_MARK1, C, C, E, L | PF_MARK2, C, C, E | PF_MARK1};
  std::vector<PENTET> pts;
  int x = 0, y = 0, k = 0;
  for (int dx : steps) {
    for (int dy : {0, 127, -128, 128, -129, 300}) {
      x += dx;
      y += dy;
      // The ten flags repeat over 120 points, twelve full rounds, so the outline ends with a
      // complete curve. The coordinates are running sums that stay well inside 16 bits.
      pts.push_back({std::int16_t(x), std::int16_t(y), flags[k++ % 10]});
    }
  }
  plat::Block p = MakePentets(pts);
  int n = 0;
  plat::Block tris = PentetsToTris(p, &n);
  ASSERT_TRUE(tris);
  ASSERT_EQ(PentetCount(p), pts.size());  // every step fits: no point was inserted
  ASSERT_EQ(n, int(pts.size()) + 1);
  int px = 0, py = 0;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const TriDelta d = EncodeDelta(pts[i].x, pts[i].y, px, py);
    const std::uint8_t* t = tris.data() + 3 * i;
    // The low half of the first byte is the command, which varies with the flags, so it is masked
    // off before the delta type is compared.
    EXPECT_EQ(t[0] & 0xF0, d.type) << "step " << i;
    EXPECT_EQ(t[1], d.dx) << "step " << i;
    EXPECT_EQ(t[2], d.dy) << "step " << i;
    px = pts[i].x;
    py = pts[i].y;
  }
  EXPECT_EQ(Boxes(kTooLarge), 0);
}

// PF_MARK1 alone selects the marked command. PF_MARK2 gives the plain one, even on a line that
// carries both marks.
TEST_F(EncoderTest, CommandsFollowKindsAndMarks) {
  plat::Block p = MakePentets({{0, 0, M},
                               {10, 0, L | PF_MARK1},
                               {20, 0, L | PF_MARK2},
                               {30, 0, L | PF_MARK1 | PF_MARK2},
                               {40, 0, C},
                               {50, 0, C},
                               {60, 0, E | PF_MARK1},
                               {70, 0, C},
                               {80, 0, C},
                               {90, 0, E | PF_MARK2}});
  int n = 0;
  auto d = EncodeAndCheck(p, &n);
  const int expected[] = {TRI_MOVETO,  TRI_LINETO_MARK1,   TRI_LINETO,  TRI_LINETO,  TRI_CONTROL,
                          TRI_CONTROL, TRI_CURVEEND_MARK1, TRI_CONTROL, TRI_CONTROL, TRI_CURVEEND,
                          TRI_END};
  ASSERT_EQ(d.size(), std::size(expected));
  for (std::size_t i = 0; i < d.size(); ++i) EXPECT_EQ(d[i].command, expected[i]) << i;
}

// The reference bit takes precedence over the kind stored beside it: the pentet becomes an include
// tri with the key bytes 0x41 and 0x01, low byte first.
TEST_F(EncoderTest, AReferenceKeepsThePreviousPoint) {
  plat::Block p = MakePentets({{100, 100, M}, {0x41, 1, PF_REFERENCE | C}, {400, -200, L}});
  int n = 0;
  plat::Block tris = PentetsToTris(p, &n);
  ASSERT_EQ(n, 4);
  EXPECT_EQ(tris.data()[3], TRI_INCLUDE_BYTE);
  EXPECT_EQ(tris.data()[4], 0x41);
  EXPECT_EQ(tris.data()[5], 0x01);
  auto d = DecodeTris(tris.data(), n);
  EXPECT_EQ(d[2].x, 400);  // delta (300, -300) from the point before the reference
  EXPECT_EQ(d[2].y, -200);
  EXPECT_EQ(d[1].key, 0x141);
}

// The limit is reached at 299, not passed: 299 pentets are all kept and still give the box, while
// 298 give none.
TEST_F(EncoderTest, TooManyPentetsAreCutTo299) {
  for (int given : {298, 299, 300, 600}) {
    ui.Clear();
    std::vector<PENTET> v;
    // Neighbouring points lie close together, so no points are inserted and the final count shows
    // the cut alone.
    for (int i = 0; i < given; ++i) v.push_back({std::int16_t(i), std::int16_t(i % 7), i ? L : M});
    plat::Block p = MakePentets(v);
    int n = 0;
    EncodeAndCheck(p, &n);
    const int kept = given >= 299 ? 299 : given;
    EXPECT_EQ(PentetCount(p), kept) << given;
    EXPECT_EQ(n, kept + 1) << given;
    EXPECT_EQ(Boxes(kTooManyNodes), given >= 299 ? 1 : 0) << given;
  }
}

// The count stored in the block is not believed beyond what its size can hold: 12 bytes claiming
// 400 pentets have room for (12 - 2) / 5 = 2, and 9 bytes claiming 3 have room for one.
TEST_F(EncoderTest, EmptyAndUndersizedBuffers) {
  struct Case {
    std::size_t bytes;
    std::uint16_t claimed;
    int pentets;  // what the block really holds
  } cases[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {2, 5, 0}, {12, 400, 2}, {9, 3, 1}, {1497, 299, 299}};
  for (const Case& c : cases) {
    plat::Block p = plat::Block::Alloc(c.bytes);
    // A block under two bytes has no room for the count itself, so nothing is written to it.
    if (c.bytes >= 2) SetPentetCount(p, c.claimed);
    for (int i = 0; i < c.pentets; ++i) PutPentet(p, std::size_t(i), {std::int16_t(i * 3), 1, L});
    // The value -1 shows that the encoder sets the count even when there is nothing to encode.
    int n = -1;
    plat::Block tris = PentetsToTris(p, &n);
    ASSERT_TRUE(tris) << c.bytes;
    EXPECT_EQ(PentetCount(p), std::min(c.pentets, 299)) << c.bytes;
    EXPECT_EQ(n, c.pentets ? std::min(c.pentets, 299) + 1 : 0) << c.bytes;
    EXPECT_GE(tris.size(), 10u);
  }
}

TEST_F(EncoderTest, HostileOutlinesStayInsideTheWorkingSize) {
  Report().fConvertAll = true;  // thousands of message 22 boxes otherwise
  std::vector<std::vector<PENTET>> outlines;
  // Alternating far corners: every step needs many insertions.
  std::vector<PENTET> corners;
  // The corners are up to 65535 units apart, so a single step would need more than a hundred
  // inserted points; growth has to stop at a limit and not when every step fits.
  for (int i = 0; i < 299; ++i)
    corners.push_back({std::int16_t(i % 2 ? 32767 : -32768), std::int16_t(i % 3 ? -32768 : 32767),
                       std::uint8_t(i ? L : M)});
  outlines.push_back(corners);
  // Huge curves, one after the other.
  std::vector<PENTET> curves{{-32767, -32767, M}};
  // 99 curves of three pentets and the move-to make 298, just below the count that would be cut
  // before any curve is split.
  for (int i = 0; i < 99; ++i) {
    curves.push_back({32767, -32767, C});
    curves.push_back({32767, 32767, C});
    curves.push_back({std::int16_t(i % 2 ? 32767 : -32767), 32767, E});
  }
  outlines.push_back(curves);
  // A curve cut off at the end of the buffer, and curve ends on their own.
  outlines.push_back({{0, 0, M}, {30000, 0, C}, {30000, 30000, C}});
  // Curve ends without their two controls, and a lone control at the end: the encoder has to look
  // for missing neighbours without reading outside the buffer.
  outlines.push_back({{0, 0, M}, {-30000, 0, E}, {30000, 0, E}, {0, 0, C}});
  for (auto& o : outlines) {
    plat::Block p = MakePentets(o);
    int n = 0;
    plat::Block tris = PentetsToTris(p, &n);
    ASSERT_TRUE(tris);
    // Growth is bounded whatever the input, and the block is trimmed to the final count, so no
    // spare working space stays behind.
    EXPECT_LE(PentetCount(p), 303);
    EXPECT_EQ(n, PentetCount(p) + 1);
    EXPECT_LE(n, 1000);
    EXPECT_EQ(p.size(), std::size_t(PentetCount(p)) * 5 + 2);
  }
}

// This curve has steps of 65534 units, so it runs into the growth limit all by itself. The tris
// must still match the pentets that were kept, one each and the end.
TEST_F(EncoderTest, ExtremeCurvesOutsideABatchReportTheLimit) {
  plat::Block p =
      MakePentets({{-32767, -32767, M}, {32767, -32767, C}, {32767, 32767, C}, {-32767, 32767, E}});
  int n = 0;
  plat::Block tris = PentetsToTris(p, &n);
  EXPECT_GE(Boxes(kTooManyNodes), 1);  // the growth limit stopped the cuts
  EXPECT_EQ(n, PentetCount(p) + 1);
}

TEST_F(EncoderTest, MemoryFailureGivesNoTris) {
  // The input is built before the failure is armed; otherwise its own allocation would be the one
  // to fail.
  plat::Block p = MakePentets({{0, 0, M}, {10, 10, L}});
  plat::FailNthAllocation(1);  // the growth to the working size
  int n = -1;
  plat::Block tris = PentetsToTris(p, &n);
  // Callers can recognise the failure by the empty block, and the count is set to 0 so that it
  // never describes tris that do not exist.
  EXPECT_FALSE(tris);
  EXPECT_EQ(n, 0);
}

// Each coordinate becomes floor(v * to / from + 0.5), so exact halves go up, towards zero for
// negative values. The shear adds a share of y to x: 100 + 0.25 * 200 = 150. Results outside 16
// bits are clamped and do not wrap.
TEST(ScalePents, MapsIntoTheEmAndSlants) {
  struct Case {
    PENTET in;
    std::uint16_t from, to;
    float shear, xScale;
    std::int16_t x, y;
  } cases[] = {
      {{1000, 500, L}, 1000, 512, 0.0f, 1.0f, 512, 256},
      {{1, -1, L}, 1000, 512, 0.0f, 1.0f, 1, -1},          // 0.512 and floor(-0.012)
      {{-3, 3, L}, 2048, 512, 0.0f, 1.0f, -1, 1},          // -0.75 + 0.5 -> -1; 0.75 -> 1
      {{2, 2, L}, 2048, 512, 0.0f, 1.0f, 1, 1},            // exactly 0.5 rounds up
      {{-2, -2, L}, 2048, 512, 0.0f, 1.0f, 0, 0},          // exactly -0.5 rounds up to 0
      {{100, 200, C}, 1000, 1000, 0.25f, 1.0f, 150, 200},  // x' uses the untransformed y
      {{100, 200, E}, 1000, 1000, 0.0f, 0.5f, 50, 200},
      {{30000, -30000, L}, 1, 512, 0.0f, 1.0f, 32767, -32768},  // clamped to 16 bits
  };
  for (const Case& c : cases) {
    plat::Block p = MakePentets({c.in});
    // The return value is the number of pentets handled.
    EXPECT_EQ(ScalePents(&p, c.from, c.to, c.shear, c.xScale), 1);
    PENTET q = GetPentet(p, 0);
    EXPECT_EQ(q.x, c.x) << c.in.x << "," << c.in.y;
    EXPECT_EQ(q.y, c.y) << c.in.x << "," << c.in.y;
    EXPECT_EQ(q.flag, c.in.flag);
  }
}

// A reference is included in the returned count, but its x and y are parts of a key, so scaling
// them would point it at another character. A source em of 0 would mean a division by zero; it
// returns 0 and leaves the points as they were.
TEST(ScalePents, LeavesReferencesAndRefusesAZeroEm) {
  plat::Block p = MakePentets({{0x41, 0, PF_REFERENCE}, {1000, 1000, L}});
  EXPECT_EQ(ScalePents(&p, 2000, 512, 0.0f, 1.0f), 2);
  EXPECT_EQ(GetPentet(p, 0).x, 0x41);
  EXPECT_EQ(GetPentet(p, 1).x, 256);
  EXPECT_EQ(ScalePents(&p, 0, 512, 0.0f, 1.0f), 0);
  EXPECT_EQ(GetPentet(p, 1).x, 256);
  plat::Block small = plat::Block::Alloc(7);  // claims 9 pentets, holds 1
  SetPentetCount(small, 9);
  EXPECT_EQ(ScalePents(&small, 1, 2, 0.0f, 1.0f), 1);
}

}  // namespace
