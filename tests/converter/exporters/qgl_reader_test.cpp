// The QGL reader: tri deltas, characters written by the converter's own QGL
// writer read back point for point, the contour marks, includes, the lister,
// the block walks, the extremes, and damaged files that must neither crash
// nor hang.
#include "converter/exporters/qgl_reader.h"

#include <gtest/gtest.h>

#include <cstring>

#include "converter/core/tri_encoder.h"
#include "exp_test_util.h"

namespace {

using namespace exptest;

// Short names for the pentet flags, so the point tables below stay readable. These are the flags
// handed to the writer; the bytes the reader gives back, such as 0x0C or 0x44, use another coding.
constexpr std::uint8_t M = PF_MOVETO, L = PF_LINETO, C = PF_CONTROL, E = PF_CURVEEND;

// One decoded entry: absolute coordinates plus the reader's flag byte. The defaulted comparison
// lets whole vectors be checked with one EXPECT_EQ.
struct Point {
  int x, y;
  std::uint8_t flag;
  bool operator==(const Point&) const = default;
};
// gtest prints a mismatch through this. The flag is cast to int because a uint8_t would print as a
// character, and std::dec undoes std::hex, which would otherwise stick to the stream for the next
// coordinates.
std::ostream& operator<<(std::ostream& o, const Point& p) {
  return o << "(" << p.x << "," << p.y << " 0x" << std::hex << int(p.flag) << std::dec << ")";
}

// Unpacks a decoded character: a four-byte head with the count, then n pairs of 16-bit x and y,
// then n flag bytes. With n = 3 the pairs fill bytes 4 to 15 and the flags 16 to 18. The count
// includes the closing entry and is not checked against the block's size here, so the block must
// come from a finished read.
std::vector<Point> Points(plat::Block& b) {
  std::vector<Point> v;
  int n = CharDefCount(b);
  const std::uint8_t* pts = b.data() + 4;
  const std::uint8_t* fl = pts + 4 * n;
  // The words are stored unsigned; the cast to int16_t brings the sign back, so 0xFE70 becomes
  // -400.
  for (int i = 0; i < n; ++i)
    v.push_back({std::int16_t(GetLE16(pts + 4 * i)), std::int16_t(GetLE16(pts + 4 * i + 2)), fl[i]});
  return v;
}

// ---- deltas ----------------------------------------------------------------

struct DeltaCase {
  // The type byte carries the range of both axes, and each axis has its own low byte.
  std::uint8_t type, lowX, lowY;
  int dx, dy;
};

TEST(QglDelta, DecodesTheRangesOfBothAxes) {
  // The low byte is a signed value, and the type's range bits add a distance away from zero in the
  // direction of its sign. For x the bits 0xC0 mean: 0x80 adds 0, 0xC0 adds 128, 0x00 adds 256,
  // 0x40 adds 384. So type 0x40 with low byte 0x7F gives 127 + 384 = 511, and with 0x80 gives -128
  // - 384 = -512. For y the bits 0x30 do the same: 0x00 adds 0, 0x10 adds 128, 0x30 adds 384.
  const DeltaCase cases[] = {
      {0x81, 0xFF, 0x01, -1, 1},    {0x01, 0x00, 0x00, 256, 0},     {0x71, 0xFF, 0xFF, -385, -385},
      {0x80, 0x7F, 0x7F, 127, 127}, {0xC0, 0x00, 0x00, 128, 0},     {0x90, 0x00, 0x00, 0, 128},
      {0x40, 0x7F, 0x00, 511, 0},   {0xB0, 0x00, 0x7F, 0, 511},     {0x40, 0x80, 0x00, -512, 0},
      {0xB0, 0x00, 0x80, 0, -512},  {0xC0, 0x80, 0x80, -256, -128}, {0x00, 0x80, 0x00, -384, 0},
  };
  for (const DeltaCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << int(c.type));
    EXPECT_EQ(ReadX(c.lowX, c.type), c.dx);
    EXPECT_EQ(ReadY(c.lowY, c.type), c.dy);
  }
}

// While v climbs from -512 to 511, -v - 1 falls from 511 to -512. Both axes thus cover their full
// range in one loop, with opposite signs in every pair, so mixing up the two axes' range bits
// would show.
TEST(QglDelta, InvertsTheEncoderOverTheWholeRange) {
  for (int v = -512; v <= 511; ++v) {
    TriDelta t = EncodeDelta(v, -v - 1, 0, 0);
    ASSERT_EQ(ReadX(t.dx, t.type), v);
    ASSERT_EQ(ReadY(t.dy, t.type), -v - 1);
  }
}

// The reader's own decoding of a tri's deltas is the encoder's, for every
// type byte and low byte.
TEST(QglDelta, ReadsEveryTriAsTheEncoderDecodesIt) {
  // All 65536 pairs are tried, including type bytes whose other bits play no part in the axis.
  // Mind the order of arguments: the reader's functions take the low byte first, the encoder's
  // take the type first.
  for (int type = 0; type < 256; ++type)
    for (int low = 0; low < 256; ++low) {
      ASSERT_EQ(ReadX(std::uint8_t(low), std::uint8_t(type)),
                DecodeDeltaX(std::uint8_t(type), std::uint8_t(low)))
          << type << " " << low;
      ASSERT_EQ(ReadY(std::uint8_t(low), std::uint8_t(type)),
                DecodeDeltaY(std::uint8_t(type), std::uint8_t(low)))
          << type << " " << low;
    }
}

// ---- characters written by the QGL writer ---------------------------------

class QglReaderTest : public ExpEnv {
 protected:
  // Writes a one-block font to C:\FONTS\name with the converter's writer.
  void WriteWithWriter(const std::string& name, std::uint16_t style,
                       const std::map<int, std::vector<PENTET>>& chars) {
    // The writer works on shared state, so the header and key range are set before OpenQgl. The
    // range starts as 32 to 33, below the keys that the tests register.
    QGLHEADER& h = Qgl().fHead;
    h = BlockImage(style).head;
    Keys().nFirstChar = 32;
    Keys().nLastChar = 33;
    plat::OFSTRUCT of;
    std::uint32_t start = 0;
    plat::HFILE f = OpenQgl("C:\\FONTS", name, &of, &start);
    // An ASSERT here leaves only this helper, not the test that called it, and it compiles only
    // because the helper returns void.
    ASSERT_TRUE(f);
    // The map hands the characters over in ascending key order. Each gets the width 100 + key, 165
    // for key 65, so a width read back tells which character its entry belongs to.
    for (const auto& [key, pts] : chars)
      ASSERT_EQ(RegisterChar(f, MakePentets(pts), std::int16_t(100 + key), std::uint16_t(key)), REGCHAR_DONE);
    // The order matters: characters first, then the kerns, then the offset array for the block at
    // start, and the file is closed last.
    ASSERT_EQ(DumpKerns(f, start), DUMPKERNS_DONE);
    ASSERT_EQ(DumpInFFOffsetArray(f, start, 512), 1);
    ASSERT_EQ(CloseQgl(f), 1);
  }

  // Needs a block chosen by Select first. An empty vector means that the key has no definition to
  // seek to, while a definition holding just an end tri still yields the closing entry. In the
  // first case ReadCharDefn is not called, so bIncludeRefused keeps the value of an earlier read.
  std::vector<Point> Decode(plat::HFILE h, int key) {
    plat::Block b = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
    if (!SeekToCharDefn(key, h)) return {};
    ReadCharDefn(h, b);
    return Points(b);
  }

  // Puts raw bytes where the tests then open them as C:\FONTS\name, bypassing the writer, so
  // damaged files can be made.
  void WriteImage(const std::string& name, const Bytes& bytes) {
    WriteHostFile(Host("FONTS/" + name), bytes);
  }
};

// Shows how the writer's flags come back. A move-to reads as 0x0C, a line point as 0x44, and as
// 0x48 when it ends its contour; a control point is 0xC0, and a curve end closing the contour
// 0x88. PF_MARK1 adds 0x10, turning 0x44 into 0x54. The closing {0, 0, 0} entry is part of every
// expected result.
TEST_F(QglReaderTest, ReadsBackWhatTheWriterStored) {
  // Each case: the pentets handed to the writer and the points read back.
  struct Case {
    const char* what;
    std::vector<PENTET> in;
    std::vector<Point> out;
  };
  const Case cases[] = {
      {"a closed square",
       {{10, 10, M}, {200, 10, L}, {200, 300, L}, {10, 300, L}},
       {{10, 10, 0x0C}, {200, 10, 0x44}, {200, 300, 0x44}, {10, 300, 0x48}, {0, 0, 0}}},
      {"a curve with marks on its end points",
       {{0, 0, M},
        {100, 0, std::uint8_t(L | PF_MARK1)},
        {150, 50, C},
        {150, 100, C},
        {100, 150, std::uint8_t(E | PF_MARK1)},
        {0, 150, E}},
       {{0, 0, 0x0C},
        {100, 0, 0x54},
        {150, 50, 0xC0},
        {150, 100, 0xC0},
        {100, 150, 0x94},
        {0, 150, 0x88},
        {0, 0, 0}}},
      {"two contours: the first ends where the second begins",
       {{0, 0, M}, {50, 0, L}, {50, 50, L}, {300, 300, M}, {350, 300, L}, {350, 350, L}},
       {{0, 0, 0x0C},
        {50, 0, 0x44},
        {50, 50, 0x48},
        {300, 300, 0x0C},
        {350, 300, 0x44},
        {350, 350, 0x48},
        {0, 0, 0}}},
      {"negative coordinates and large deltas",
       {{-400, -300, M}, {100, -300, L}, {100, 200, L}},
       {{-400, -300, 0x0C}, {100, -300, 0x44}, {100, 200, 0x48}, {0, 0, 0}}},
      {"a two-point last contour keeps its line point unmarked",
       {{0, 0, M}, {40, 0, L}, {40, 40, L}, {100, 100, M}, {140, 100, L}},
       {{0, 0, 0x0C}, {40, 0, 0x44}, {40, 40, 0x48}, {100, 100, 0x0C}, {140, 100, 0x44}, {0, 0, 0}}},
      {"a move-to followed by a move-to stays unmarked",
       {{5, 5, M}, {20, 20, M}, {60, 20, L}, {60, 60, L}},
       {{5, 5, 0x0C}, {20, 20, 0x0C}, {60, 20, 0x44}, {60, 60, 0x48}, {0, 0, 0}}},
  };
  // All six cases go into one font under keys 65 to 70, so each read must also stop at its own end
  // and not run into the next character.
  std::map<int, std::vector<PENTET>> chars;
  int key = 65;
  for (const Case& c : cases) chars[key++] = c.in;
  WriteWithWriter("RT.QGL", STYLE_NORMAL, chars);
  plat::HFILE h = Open("C:\\FONTS\\RT.QGL");
  ASSERT_TRUE(Select(h));
  // The second loop must walk the cases in the same order as the first, since the key is the only
  // link between a case and its character.
  key = 65;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Decode(h, key), c.out);
    // The entry is looked up apart from the outline; its width proves that key and entry still
    // belong together.
    QGLCHARENTRY e;
    ASSERT_TRUE(GetQglCharEntry(key, &e));
    EXPECT_EQ(e.nWidth, 100 + key);
    ++key;
  }
  plat::FileClose(h);
}

TEST_F(QglReaderTest, IncludesAreDecodedInPlaceAndLeaveThePenWhereItWas) {
  // 'A' is a triangle; 192 (Agrave) draws a short stroke, includes 'A' and
  // goes on relative to the point before the include.
  PENTET ref{65, 0, PF_REFERENCE};
  // 'A' is stored as the deltas (100, 0), (200, 0) and (-100, 400). Drawn from the pen at (250,
  // 500) they give (350, 500), (550, 500) and (450, 900). The stroke after the include was stored
  // relative to (250, 500) as well, so a reader that left the pen at the end of 'A' would misplace
  // it.
  WriteWithWriter("INC.QGL", STYLE_NORMAL,
                  {{65, {{100, 0, M}, {300, 0, L}, {200, 400, L}}},
                   {192, {{150, 450, M}, {250, 500, L}, ref, {260, 520, L}}}});
  plat::HFILE h = Open("C:\\FONTS\\INC.QGL");
  ASSERT_TRUE(Select(h));
  std::vector<Point> want = {{150, 450, 0x0C},
                             {250, 500, 0x44},
                             // the include's first delta is relative to the pen at (250, 500)
                             {350, 500, 0x0C},
                             {550, 500, 0x44},
                             {450, 900, 0x48},
                             // back at (250, 500)
                             // back at (250, 500); the definition's last point ends a contour
                             {260, 520, 0x48},
                             {0, 0, 0}};
  EXPECT_EQ(Decode(h, 192), want);
  // A plain include is no refusal; the flag must stay clear for it.
  EXPECT_FALSE(QglReader().bIncludeRefused);
  plat::FileClose(h);
}

// ---- hand-made definitions --------------------------------------------------

class QglDefinitionTest : public QglReaderTest {
 protected:
  // Decodes key 65 of a one-block font whose characters are given as tris.
  std::vector<Point> DecodeImage(const std::map<int, Bytes>& defs, std::uint16_t lastKey = 255) {
    BlockImage img;
    img.head.set_u16(QGLHEADER::kLastChar, lastKey);
    // The comma joins both assignments into the single statement of the loop body.
    for (const auto& [k, t] : defs) img.chars[k].tris = t, img.chars[k].width = 500;
    WriteImage("D.QGL", img.Build());
    plat::HFILE h = Open("C:\\FONTS\\D.QGL");
    EXPECT_TRUE(Select(h));
    std::vector<Point> p = Decode(h, 65);
    plat::FileClose(h);
    return p;
  }
};

// Each case is a small script of commands and deltas, where 9 is this table's own sign for an end
// tri and is turned into PutEnd. The commands passed over must not move the pen either: after (5,
// 5) the delta (100, 100) of command 10 is ignored, and the next line of (10, 0) ends at (15, 5).
TEST_F(QglDefinitionTest, CommandsAndTheirFlags) {
  struct Case {
    const char* what;
    std::vector<std::tuple<int, int, int>> tris;  // command, dx, dy; 9 ends
    std::vector<Point> out;
  };
  const Case cases[] = {
      {"an end tri first gives only the closing entry", {{9, 0, 0}}, {{0, 0, 0}}},
      {"command 3 reads like command 1",
       {{0, 10, 10}, {3, 20, 0}, {1, 0, 20}, {9, 0, 0}},
       {{10, 10, 0x0C}, {30, 10, 0x44}, {30, 30, 0x48}, {0, 0, 0}}},
      {"command 6 marks a curve end with the second mark",
       {{0, 0, 0}, {7, 10, 0}, {7, 10, 10}, {6, 0, 10}, {9, 0, 0}},
       {{0, 0, 0x0C}, {10, 0, 0xC0}, {20, 10, 0xC0}, {20, 20, 0xA8}, {0, 0, 0}}},
      {"commands 10 to 15 are passed over",
       {{0, 5, 5}, {10, 100, 100}, {15, 1, 1}, {1, 10, 0}, {12, 3, 3}, {1, 0, 10}, {9, 0, 0}},
       {{5, 5, 0x0C}, {15, 5, 0x44}, {15, 15, 0x48}, {0, 0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes t;
    for (auto [cmd, dx, dy] : c.tris) {
      if (cmd == 9)
        PutEnd(&t);
      else
        PutTri(&t, cmd, dx, dy);
    }
    EXPECT_EQ(DecodeImage({{65, t}}), c.out);
  }
}

// A refused include loses only itself: the points before and after it are still read, and the
// refusal is reported in bIncludeRefused. Includes that merely find nothing add no points and
// leave the flag clear.
TEST_F(QglDefinitionTest, DamagedIncludesAreRefusedAndTheRestIsRead) {
  struct Case {
    const char* what;
    std::map<int, Bytes> defs;
    std::vector<Point> out;
    bool refused;
  };
  // An open corner without an end tri, so that callers can append includes. line(1) gives (1, 0),
  // (11, 0) and (11, 10).
  auto line = [](int x) {
    Bytes t;
    PutTri(&t, 0, x, 0);
    PutTri(&t, 1, 10, 0);
    PutTri(&t, 1, 0, 10);
    return t;
  };
  auto cat = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Key 65 includes itself and then draws on. The refused include leaves the pen at (11, 10), so
  // the last delta of (5, 5) lands on (16, 15).
  Bytes self = line(1);
  PutInclude(&self, 65);
  PutTri(&self, 1, 5, 5);
  PutEnd(&self);
  // Keys 65 and 66 include each other. The loop shows only one level down, when 66 asks for 65
  // again while 65 is still being read.
  Bytes a2b = line(1);
  PutInclude(&a2b, 66);
  PutEnd(&a2b);
  Bytes b2a = line(2);
  PutInclude(&b2a, 65);
  PutEnd(&b2a);
  // Key 400 lies above the last key of 255, while 70 lies inside the range but has no outline.
  // Both are passed over and the pen stays at the origin, so the point after them is (3, 3).
  Bytes outside;
  PutInclude(&outside, 400);
  PutInclude(&outside, 70);
  PutTri(&outside, 0, 3, 3);
  PutEnd(&outside);
  // A level marks contour ends only after its own first point.
  std::vector<Point> l1 = {{1, 0, 0x0C}, {11, 0, 0x44}, {11, 10, 0x44}};
  std::vector<Point> selfOut = l1;
  selfOut.push_back({16, 15, 0x48});
  selfOut.push_back({0, 0, 0});
  std::vector<Point> a2bOut = l1;
  // B is drawn relative to A's last point; its include of A is refused.
  for (Point p : {Point{13, 10, 0x0C}, Point{23, 10, 0x44}, Point{23, 20, 0x48}}) a2bOut.push_back(p);
  a2bOut.push_back({0, 0, 0});
  const Case cases[] = {
      {"a character that includes itself", {{65, self}}, selfOut, true},
      {"two characters that include each other", {{65, a2b}, {66, b2a}}, a2bOut, true},
      {"includes of keys outside the font or without outline add nothing",
       {{65, outside}},
       {{3, 3, 0x0C}, {0, 0, 0}},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(DecodeImage(c.defs), c.out);
    // Checked right after the decoding, since the next read sets the flag anew.
    EXPECT_EQ(QglReader().bIncludeRefused, c.refused);
  }
  (void)cat;
}

// No key repeats here, so a check for loops alone would not stop the chain; the depth limit has
// to.
TEST_F(QglDefinitionTest, AChainOfIncludesStopsAtTheDepthLimit) {
  // Key k draws one point and includes k + 1, for 40 keys.
  std::map<int, Bytes> defs;
  for (int k = 65; k < 105; ++k) {
    Bytes t;
    // Only the first key starts with a move-to. Each level adds 1 to x, which makes the x of a
    // point the number of levels read so far.
    PutTri(&t, k == 65 ? 0 : 1, 1, 0);
    PutInclude(&t, k + 1);
    PutEnd(&t);
    defs[k] = t;
  }
  std::vector<Point> p = DecodeImage(defs);
  ASSERT_EQ(int(p.size()), QGL_MAX_INCLUDE_DEPTH + 1 + 1);  // the character, its nested levels, closing
  EXPECT_TRUE(QglReader().bIncludeRefused);
  // The entry before the closing one is the deepest point. Its x confirms that no level was
  // skipped or drawn twice.
  EXPECT_EQ(p[p.size() - 2].x, QGL_MAX_INCLUDE_DEPTH + 1);
}

// The limit counts the points of the whole result, not of one definition. The second case would
// reach 100 + 5 * 200 = 1100 points, though neither of its definitions is that long.
TEST_F(QglDefinitionTest, NoCharacterGrowsBeyondTheStagingArea) {
  struct Case {
    const char* what;
    int points;    // points in key 65 itself
    int includes;  // includes of key 66 (200 points each) after them
  };
  const Case cases[] = {{"one long definition without end", 400, 0},
                        {"includes that add up past the limit", 100, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes a, b;
    // Key 65 gets no end tri, so nothing in its own definition tells the reader to stop.
    for (int i = 0; i < c.points; ++i) PutTri(&a, i ? 1 : 0, 1, 1);
    for (int i = 0; i < c.includes; ++i) PutInclude(&a, 66);
    for (int i = 0; i < 200; ++i) PutTri(&b, 1, 1, 0);
    PutEnd(&b);
    std::vector<Point> p = DecodeImage({{65, a}, {66, b}});
    // The closing entry comes on top of the limit, so a full staging area still ends like any
    // other character.
    EXPECT_EQ(int(p.size()), QGL_STAGE_POINTS + 1);
    EXPECT_EQ(p.back(), (Point{0, 0, 0}));
  }
}

// Two kinds of damage: a definition that the end of the file interrupts, and an entry whose offset
// leads nowhere.
TEST_F(QglDefinitionTest, DefinitionsPastTheEndOrCutShortAreReadAsFarAsTheyGo) {
  BlockImage img;
  img.head.set_u16(QGLHEADER::kLastChar, 90);
  Bytes t;
  PutTri(&t, 0, 10, 10);
  PutTri(&t, 1, 20, 0);
  PutTri(&t, 1, 0, 20);
  img.chars[65].tris = t;  // no end tri: the file ends inside the last tri
  Bytes file = img.Build();
  // Takes one byte from the last tri. The incomplete tri is dropped whole, so the point (30, 30)
  // is missing from the result.
  file.pop_back();
  // Key 66 points far past the end of the file.
  PutLE16(&file[QGL_HEADER_SIZE + (66 - 32) * QGL_ENTRY_SIZE], 0xFFF0);
  WriteImage("CUT.QGL", file);
  plat::HFILE h = Open("C:\\FONTS\\CUT.QGL");
  ASSERT_TRUE(Select(h));
  EXPECT_EQ(Decode(h, 65), (std::vector<Point>{{10, 10, 0x0C}, {30, 10, 0x44}, {0, 0, 0}}));
  // The flag also reports a definition that was cut short, not just refused includes.
  EXPECT_TRUE(QglReader().bIncludeRefused);
  plat::Block b = plat::Block::Alloc(QGL_CHAR_BUFFER_SIZE);
  // Seeking succeeds because the key is in range and its entry holds an offset; that nothing lies
  // there shows only when reading.
  ASSERT_TRUE(SeekToCharDefn(66, h));
  EXPECT_EQ(ReadCharDefn(h, b), 0) << "nothing read: count 0 and no closing entry";
  EXPECT_EQ(CharDefCount(b), 0);
  plat::FileClose(h);
}

// The last definition of a block followed by a kern list whose records do
// not end on the tri grid: a complete definition, nothing refused.
TEST_F(QglDefinitionTest, ACompleteLastDefinitionBeforeKernListsIsNotCutShort) {
  BlockImage img;
  img.head.set_u16(QGLHEADER::kLastChar, 90);
  Bytes t;
  PutTri(&t, 0, 10, 10);
  PutTri(&t, 1, 20, 0);
  PutEnd(&t);
  img.chars[65].tris = t;
  Bytes file = img.Build();
  // One kern list of a pair and its end record: 8 bytes after the end tri.
  const std::size_t list = file.size();
  // The pair is key 86 with the amount 0xFFB0, which is -80 as a signed word; the four zero bytes
  // are the end record.
  file.insert(file.end(), {86, 0, 0xB0, 0xFF, 0, 0, 0, 0});
  // The word at byte 4 of an entry holds the offset of its kern list. With a single block at the
  // start of the file, the file offset serves as the block offset.
  PutLE16(&file[QGL_HEADER_SIZE + (65 - 32) * QGL_ENTRY_SIZE + 4], std::uint16_t(list));
  WriteImage("KERN.QGL", file);
  plat::HFILE h = Open("C:\\FONTS\\KERN.QGL");
  ASSERT_TRUE(Select(h));
  EXPECT_EQ(Decode(h, 65), (std::vector<Point>{{10, 10, 0x0C}, {30, 10, 0x44}, {0, 0, 0}}));
  EXPECT_FALSE(QglReader().bIncludeRefused);
  plat::FileClose(h);
}

// The count returned must describe no more than the given block can hold. By the layout that
// Points reads, an entry takes five bytes after the four-byte head, so 8 bytes hold no entry, 9
// hold one and 54 hold ten.
TEST_F(QglDefinitionTest, ASmallBlockIsNeverWrittenPastItsEnd) {
  BlockImage img;
  Bytes t;
  for (int i = 0; i < 50; ++i) PutTri(&t, i ? 1 : 0, 1, 1);
  PutEnd(&t);
  img.head.set_u16(QGLHEADER::kLastChar, 90);
  img.chars[65].tris = t;
  WriteImage("S.QGL", img.Build());
  plat::HFILE h = Open("C:\\FONTS\\S.QGL");
  ASSERT_TRUE(Select(h));
  for (std::size_t size : {0, 3, 4, 8, 9, 54}) {
    SCOPED_TRACE(size);
    plat::Block b = plat::Block::Alloc(size);
    ASSERT_TRUE(SeekToCharDefn(65, h));
    int n = ReadCharDefn(h, b);
    // The bound never falls below 4 because even a count of 0 stands for the four-byte head, also
    // when the block itself is smaller.
    EXPECT_LE(CharDefSize(std::size_t(n)), std::max<std::size_t>(size, 4));
  }
  plat::FileClose(h);
}

// The key range comes from the file and can be nonsense. A last key below the first must not turn
// into a huge count, and one of 60000 must be held to the 300 entries: key 65 is still found, but
// 400, with index 400 - 32 = 368, is not.
TEST_F(QglDefinitionTest, KeyRangesAndEntryCountsAreKeptWithinTheBlock) {
  struct Case {
    const char* what;
    std::uint16_t first, last;
    int key;
    bool found;
  };
  const Case cases[] = {
      {"a key inside the range", 32, 90, 65, true},
      {"a key above the last key", 32, 64, 65, false},
      {"a key below the first key", 66, 90, 65, false},
      {"the last key below the first", 90, 32, 65, false},
      {"a last key far beyond the 300 entries", 32, 60000, 65, true},
      {"a key past the 300 entries", 32, 60000, 400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BlockImage img;
    Bytes t;
    PutTri(&t, 0, 1, 1);
    PutEnd(&t);
    img.chars[c.key].tris = t;
    img.head.set_u16(QGLHEADER::kFirstChar, c.first);
    img.head.set_u16(QGLHEADER::kLastChar, c.last);
    WriteImage("K.QGL", img.Build());
    // The reader's state is shared between the rounds; without the reset a range left from the
    // previous case could decide this one.
    QglReader().Reset();
    plat::HFILE h = Open("C:\\FONTS\\K.QGL");
    ASSERT_TRUE(Select(h));
    EXPECT_LE(QglReader().wNumEntries, QGL_NUM_ENTRIES);
    EXPECT_EQ(SeekToCharDefn(c.key, h), c.found ? 1 : 0);
    plat::FileClose(h);
  }
}

// ---- extremes ----------------------------------------------------------------

TEST(QglFindMinMax, MeasuresEveryPointButTheClosingEntry) {
  // A contour whose only extreme point (x 900, y -50) is a control point.
  std::vector<Point> pts = {{0, 0, 0x0C},    {100, 0, 0x44},   {900, -50, 0xC0},
                            {120, 60, 0xC0}, {100, 100, 0x88}, {0, 0, 0}};
  // The block is exactly as large as its six entries need, which lets the test with a count of 500
  // go past what it holds.
  plat::Block b = plat::Block::Alloc(CharDefSize(pts.size()));
  SetCharDefCount(b, std::uint16_t(pts.size()));
  // Writes the layout that Points reads: x at 4 + 4i, y two bytes later, and the flags from byte 4
  // + 4 * 6 = 28 on.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    PutLE16(b.data() + 4 + 4 * i, std::uint16_t(pts[i].x));
    PutLE16(b.data() + 6 + 4 * i, std::uint16_t(pts[i].y));
    b.data()[4 + 4 * pts.size() + i] = pts[i].flag;
  }
  struct Case {
    int bY, skip, max, min;
  };
  // Skipping control points drops (900, -50) and (120, 60). In x the maximum falls from 900 to
  // 100, and in y the minimum rises from -50 to 0.
  const Case cases[] = {{0, 0, 900, 0}, {1, 0, 100, -50}, {0, 1, 100, 0}, {1, 1, 100, 0}};
  for (const Case& c : cases) {
    // Starting from 1 tells a result of 0 apart from an output that was not written.
    std::int16_t mx = 1, mn = 1;
    EXPECT_EQ(FindMinMax(b, &mx, &mn, c.bY, c.skip), 1);
    EXPECT_EQ(mx, c.max) << c.bY << c.skip;
    EXPECT_EQ(mn, c.min) << c.bY << c.skip;
    // Both axes at once give the same.
    std::int16_t xy[4] = {1, 1, 1, 1};
    EXPECT_EQ(FindMinMaxXY(b, &xy[0], &xy[1], &xy[2], &xy[3], c.skip), 1);
    EXPECT_EQ(xy[c.bY ? 2 : 0], c.max) << c.bY << c.skip;
    EXPECT_EQ(xy[c.bY ? 3 : 1], c.min) << c.bY << c.skip;
  }
  // A count of 1 leaves nothing besides the closing entry, and 500 entries cannot fit the block.
  // Both must return 0 and still set all four outputs to 0. A copy is used so that the count in b
  // stays intact.
  for (std::uint16_t count : {std::uint16_t(1), std::uint16_t(500)}) {
    plat::Block d = plat::Block::Alloc(b.size());
    std::memcpy(d.data(), b.data(), b.size());
    SetCharDefCount(d, count);
    std::int16_t xy[4] = {1, 1, 1, 1};
    EXPECT_EQ(FindMinMaxXY(d, &xy[0], &xy[1], &xy[2], &xy[3], 0), 0) << count;
    EXPECT_EQ(std::vector<int>(xy, xy + 4), std::vector<int>(4, 0)) << count;
  }
  // Only the closing entry, or a count the block cannot hold: nothing measured.
  SetCharDefCount(b, 1);
  std::int16_t mx = 1, mn = 1;
  EXPECT_EQ(FindMinMax(b, &mx, &mn, 0, 0), 0);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(mn, 0);
  SetCharDefCount(b, 500);
  EXPECT_EQ(FindMinMax(b, &mx, &mn, 0, 0), 0);
}

// ---- files and blocks ----------------------------------------------------------

TEST_F(QglReaderTest, SetWeightIsTheUnionOfTheBlocksStyles) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> styles;
    int cutLastLength;  // >0: the last block's length word points past the end
    int want;
  };
  const Case cases[] = {
      {"bold and italic", {2, 4}, 0, 6},
      {"a style code 3 counts as normal", {3, 8}, 0, 9},
      {"one block", {4}, 0, 4},
      {"a length word past the end ends the walk", {2, 8}, 5000, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<Bytes> blocks;
    for (std::uint16_t s : c.styles) blocks.push_back(BlockImage(s).Build());
    Bytes file = Chain(blocks);
    // The length is the first word of a block. The offset blocks[0].size() is the start of the
    // second block, so a case using this field needs exactly two styles.
    if (c.cutLastLength) PutLE16(&file[blocks[0].size()], std::uint16_t(c.cutLastLength));
    WriteImage("W.QGL", file);
    plat::HFILE h = Open("C:\\FONTS\\W.QGL");
    EXPECT_EQ(SetWeight(h), c.want);
    plat::FileClose(h);
  }
}

// The face name ends at the first space, so "Second Bold Name" becomes "Second", while a hyphen
// stays. A number past the last block, such as 7, settles on the last one.
TEST_F(QglReaderTest, RedoFileParamsSelectsABlockAndItsNames) {
  Bytes file = Chain({BlockImage(1, "First-Roman").Build(), BlockImage(2, "Second Bold Name").Build(),
                      BlockImage(4, "Third").Build()});
  WriteImage("R.QGL", file);
  plat::HFILE h = Open("C:\\FONTS\\R.QGL");
  // These images have no characters, so each block is just header and entry array, and block n
  // starts at n * b1.
  const std::uint32_t b1 = QGL_HEADER_SIZE + QGL_ARRAY_SIZE;
  struct Case {
    int nFont;
    std::uint32_t pos;
    const char* name;
  };
  const Case cases[] = {{0, 0, "First-Roman"}, {1, b1, "Second"}, {2, 2 * b1, "Third"}, {7, 2 * b1, "Third"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nFont);
    // The second argument is the slot in the face name arrays that gets filled, 5 here.
    EXPECT_EQ(RedoFileParams(c.nFont, 5, h), 1);
    EXPECT_EQ(QglReader().dwHoldPosQgl, c.pos);
    EXPECT_STREQ(Conv().szShortFaceNames[5], c.name);
    EXPECT_STREQ(Conv().szFaceNames[5], c.name);
    ASSERT_TRUE(ReadSelectedHeader(h));
    // The header keeps the full name, so only its beginning is compared with the shortened one.
    EXPECT_EQ(QglReader().QglHeader.psName().substr(0, std::strlen(c.name)), c.name);
  }
  plat::FileClose(h);
}

// An empty name is listed as "DefaultName"; listing never writes, so the
// files stay as they are (a read-only one included).
TEST_F(QglReaderTest, TheListerPassesOverSmallFilesAndNamesEmptyOnesWithoutWriting) {
  Bytes named = BlockImage(1, "Alpha-Font").Build();
  Bytes empty = BlockImage(1, "").Build();
  Bytes blank = BlockImage(1, "   ").Build();
  // The size limit from both sides: 256 bytes are passed over, 257 are listed. The larger file
  // gets a copied name so that it shows up as "Alpha-Font" and not as an unnamed one.
  Bytes small257(257, 0), small256(256, 0);
  std::copy(named.begin() + QGLHEADER::kPSName, named.begin() + QGLHEADER::kPSName + 20,
            small257.begin() + QGLHEADER::kPSName);
  WriteImage("ALPHA.QGL", named);
  WriteImage("NONAME.QGL", empty);
  WriteImage("blank.qgl", blank);
  WriteImage("TINY.QGL", small256);
  WriteImage("JUST.QGL", small257);
  WriteImage("OTHER.PFB", named);
  std::filesystem::permissions(Host("FONTS/blank.qgl"), std::filesystem::perms::owner_read,
                               std::filesystem::perm_options::replace);

  std::map<std::string, std::string> shown;  // display name -> short face name
  std::map<std::string, std::string> files;
  // 1 starts the search, 0 continues it, and null ends it. After each hit the newest slot is
  // nNumAvailFonts - 1, so it must be read before the next call.
  for (const char* t = GetTavixFont(1); t; t = GetTavixFont(0)) {
    int i = Conv().nNumAvailFonts - 1;
    shown[t] = Conv().szShortFaceNames[i];
    files[t] = Conv().szFontFiles[i];
  }
  // The display name comes from the file name with its case evened out, the short face name from
  // the header. TINY.QGL is too small and OTHER.PFB has another extension, so neither appears.
  std::map<std::string, std::string> want = {
      {"Alpha", "Alpha-Font"}, {"Noname", "DefaultName"}, {"Blank", "DefaultName"}, {"Just", "Alpha-Font"}};
  EXPECT_EQ(shown, want);
  EXPECT_EQ(files["Alpha"], "ALPHA.QGL");
  EXPECT_EQ(Conv().nNumAvailFonts, 4);
  EXPECT_EQ(ReadHostFile(Host("FONTS/NONAME.QGL")), empty);
  EXPECT_EQ(ReadHostFile(Host("FONTS/blank.qgl")), blank);
  EXPECT_TRUE(ui.boxes().empty());
  // Gives the write permission back, so the file does not stay read-only after the test.
  std::filesystem::permissions(Host("FONTS/blank.qgl"), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

// A page holds 32 fonts. Once it is full, GetTavixFont(1) no longer starts a new search but only
// tells whether another file follows, and it may be asked repeatedly without losing that file.
TEST_F(QglReaderTest, TheLookAheadOfAFullPageDoesNotMoveTheSearch) {
  Bytes f = BlockImage(1, "X").Build();
  for (int i = 0; i < 33; ++i) WriteImage("F" + std::to_string(100 + i) + ".QGL", f);
  std::vector<std::string> page;
  // The step expression checks the page size again before calling, because a call on a full page
  // would already be the look-ahead.
  for (const char* t = GetTavixFont(1); t && page.size() < 32;
       t = page.size() < 32 ? GetTavixFont(0) : nullptr)
    page.push_back(t);
  ASSERT_EQ(page.size(), 32u);
  ASSERT_EQ(Conv().nNumAvailFonts, 32);
  EXPECT_NE(GetTavixFont(1), nullptr) << "one more file follows";
  EXPECT_NE(GetTavixFont(1), nullptr) << "and the look-ahead did not consume it";
  EXPECT_EQ(Conv().nNumAvailFonts, 32);
  // With the count back at 0, a continuing call delivers the 33rd file that the look-ahead had
  // announced, and the next one finds nothing.
  Conv().nNumAvailFonts = 0;  // the driver's next page
  const char* t = GetTavixFont(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(GetTavixFont(0), nullptr);
  // Exactly 32 files: nothing follows.
  std::filesystem::remove(Host("FONTS/F132.QGL"));
  // The count is tested before the step, so the loop ends with the page full and no further call
  // made; the look-ahead is left to the last check.
  for (const char* u = GetTavixFont(1); u && Conv().nNumAvailFonts < 32; u = GetTavixFont(0)) {
  }
  ASSERT_EQ(Conv().nNumAvailFonts, 32);
  EXPECT_EQ(GetTavixFont(1), nullptr);
}

// The right key 300 does not fit a byte, so it shows that keys are read as whole words. The same
// list object is used three times: the count of 3 from key 65 must fall to 0 both for 66, which
// has no pairs, and for 999, which is out of range.
TEST_F(QglReaderTest, KernListsAreReadUpToTheirEndRecord) {
  BlockImage img;
  img.head.set_u16(QGLHEADER::kLastChar, 90);
  Bytes t;
  PutTri(&t, 0, 1, 1);
  PutEnd(&t);
  img.chars[65].tris = t;
  img.chars[65].kerns = {{86, -30}, {300, 5}, {87, 12}};
  img.chars[66].tris = t;
  WriteImage("KL.QGL", img.Build());
  plat::HFILE h = Open("C:\\FONTS\\KL.QGL");
  ASSERT_TRUE(Select(h));
  QglKernList k;
  ReadQglKernList(h, 65, &k);
  ASSERT_EQ(k.count, 3);
  EXPECT_EQ(k.pairs[1].wRightKey, 300);
  EXPECT_EQ(k.pairs[2].nAmount, 12);
  ReadQglKernList(h, 66, &k);
  EXPECT_EQ(k.count, 0);
  ReadQglKernList(h, 999, &k);
  EXPECT_EQ(k.count, 0);
  plat::FileClose(h);
}

// The selected block is read whole with its header, and decoded from that
// one read; without the memory for it, piece by piece from the file. Both
// give the same entries, outlines, refusals and kern lists, on blocks in a
// chain (the next block's start bounds the block), blocks whose length word
// runs past the file or says nothing, and files cut in the entries or in a
// definition, or whose definitions lie beyond the block.
TEST_F(QglReaderTest, TheBlockReadWholeReadsAsTheFileDoes) {
  // The shift goes into the coordinates and the name, so the blocks of a chain differ and reading
  // from the wrong one would show. The definitions also differ in length, from 5 line tris for key
  // 65 to 14 for key 74.
  auto image = [](int shift) {
    BlockImage img(STYLE_NORMAL, "Block" + std::to_string(shift));
    img.head.set_u16(QGLHEADER::kLastChar, 90);
    for (int k = 65; k < 75; ++k) {
      Bytes t;
      PutTri(&t, 0, 10 + k, 10 + shift);
      for (int i = 0; i < k - 60; ++i) PutTri(&t, 1, 3 * i + shift, 7 - i);
      if (k == 70) PutInclude(&t, 66);  // an include of another key
      if (k == 71) PutInclude(&t, 71);  // of itself: refused
      if (k != 73) PutEnd(&t);          // 73 runs on into 74
      img.chars[k].tris = t;
      img.chars[k].width = std::int16_t(300 + k);
    }
    img.chars[65].kerns = {{86, -30}, {300, 5}, {87, 12}};
    img.chars[72].kerns = {{65, 40}};
    return img.Build();
  };
  const Bytes one = image(0);
  struct Case {
    const char* what;
    Bytes file;
    int block;
  };
  std::vector<Case> cases = {
      {"a block alone", one, 0},
      {"the middle block of three", Chain({image(1), image(2), image(3)}), 1},
      {"the last block of three", Chain({image(1), image(2), image(3)}), 2},
  };
  Bytes past = one;  // a length word past the end of the file
  PutLE16(past.data(), std::uint16_t(past.size() + 500));
  cases.push_back({"a length past the file", past, 0});
  Bytes shortLen = one;  // definitions beyond the block's length
  // The length covers only 20 bytes past the entry array, so definitions beyond that must be
  // fetched from outside the block.
  PutLE16(shortLen.data(), std::uint16_t(QGL_HEADER_SIZE + QGL_ARRAY_SIZE + 20));
  cases.push_back({"definitions beyond the block", shortLen, 0});
  // The file stops 220 bytes into the entry array, so some entries are missing and no definition
  // is present at all.
  cases.push_back({"cut in the entries", Bytes(one.begin(), one.begin() + QGL_HEADER_SIZE + 6 * 36 + 4), 0});
  cases.push_back({"cut in a definition", Bytes(one.begin(), one.end() - 40), 0});
  cases.push_back({"cut in a kern list", Bytes(one.begin(), one.end() - 6), 0});

  // What one pass over a block yields. The three lists have one element for each key from 32 to
  // 90, so index 34 is key 66.
  struct Read {
    std::vector<std::uint8_t> entries;
    std::vector<std::vector<Point>> outlines;
    std::vector<bool> refused;
    std::vector<std::vector<std::pair<int, int>>> kerns;
  };
  // Reads a block completely, either from one buffer or piece by piece. The order is fixed: select
  // the block, read its header, load the entries, then decode the keys.
  auto readAll = [&](plat::HFILE h, int block, bool whole) {
    Read r;
    RedoFileParams(block, 0, h);
    // The first allocation of the header's read is its buffer for the block.
    if (!whole) plat::FailNthAllocation(1);
    const bool header = ReadSelectedHeader(h) != 0;
    // The forced failure is switched off at once, so it can hit only the buffer and not the
    // allocations that follow.
    plat::FailNthAllocation(0);
    EXPECT_TRUE(header);
    // Confirms which way was really taken. Without this check both passes might run the same way
    // and the comparison would prove nothing.
    EXPECT_EQ(QglReader().prefetch.size() > 0, whole);
    EXPECT_TRUE(LoadQglCharEntries(h));
    const plat::Block& e = QglReader().lpQglCharOffsetArray;
    r.entries.assign(e.data(), e.data() + e.size());
    for (int k = 32; k <= 90; ++k) {
      QglReader().bIncludeRefused = false;  // as a key without a definition leaves it
      r.outlines.push_back(Decode(h, k));
      r.refused.push_back(QglReader().bIncludeRefused);
      QglKernList list;
      ReadQglKernList(h, std::uint32_t(k), &list);
      std::vector<std::pair<int, int>> pairs;
      for (int i = 0; i < list.count; ++i) pairs.emplace_back(list.pairs[i].wRightKey, list.pairs[i].nAmount);
      r.kerns.push_back(pairs);
    }
    // Releases the entries so that the second pass on the same file loads its own.
    FreeQglCharEntries();
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteImage("WHOLE.QGL", c.file);
    plat::HFILE h = Open("C:\\FONTS\\WHOLE.QGL");
    const Read whole = readAll(h, c.block, true);
    const Read pieces = readAll(h, c.block, false);
    EXPECT_EQ(whole.entries, pieces.entries);
    for (std::size_t k = 0; k < whole.outlines.size(); ++k) {
      EXPECT_EQ(whole.outlines[k], pieces.outlines[k]) << "key " << k + 32;
      EXPECT_EQ(whole.refused[k], pieces.refused[k]) << "key " << k + 32;
      EXPECT_EQ(whole.kerns[k], pieces.kerns[k]) << "key " << k + 32;
    }
    // Outlines were read where the file holds them.
    if (c.file.size() > std::size_t(QGL_HEADER_SIZE + QGL_ARRAY_SIZE)) {
      EXPECT_FALSE(whole.outlines[66 - 32].empty());
    }
    plat::FileClose(h);
  }
}

}  // namespace
