// Reading SCODL records: framing, point lists and where damaged files stop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/scodl2png/scodl_reader.h"
#include "tools/scodl2png/scodl_bytes.h"

namespace {

using scodltest::Rgb;
using scodltest::Scodl;

// Parses straight from the bytes held in memory, so these tests need neither a file nor the
// program.
scodl::Document Read(const Scodl& s) { return scodl::Parse(s.bytes.data(), s.bytes.size()); }

// Reduces a document to its opcodes in file order, so one comparison checks the number, kind and
// order of the records.
std::vector<int> Opcodes(const scodl::Document& d) {
  std::vector<int> v;
  for (const auto& r : d.records) v.push_back(r.opcode);
  return v;
}

const Rgb kWhite{255, 255, 255};

TEST(ScodlReader, EmptyDrawingIsTableWidthAndEnd) {
  const Scodl s = Scodl().Table(kWhite).Width(0, 0).End();
  // Fixes the layout the offsets below rely on: 770 bytes of table, 4 of width record and 2 of end
  // record make 776.
  ASSERT_EQ(s.Size(), 776u);
  const scodl::Document d = Read(s);
  EXPECT_FALSE(d.damaged) << d.problem;
  EXPECT_TRUE(d.endOfImage);
  EXPECT_EQ(Opcodes(d), (std::vector<int>{0xF8, 0xD8, 0x80}));
  EXPECT_EQ(d.records[1].offset, 770u);
  EXPECT_EQ(d.records[2].offset, 774u);
  EXPECT_EQ(d.records[1].Thickness(), 0u);
}

TEST(ScodlReader, TableComponentsRunRedGreenBlue) {
  // Entry 0 comes from the first argument. Each component has a different value, so swapped colour
  // planes would show, and entry 255 checks the far end of the table.
  const Scodl s = Scodl().Table(Rgb{1, 2, 3}, {{255, Rgb{10, 20, 30}}, {7, Rgb{0, 0, 255}}});
  const scodl::Document d = Read(s);
  ASSERT_EQ(d.records.size(), 1u);
  const scodl::Palette& p = d.records[0].palette;
  EXPECT_EQ(p.red[0], 1);
  EXPECT_EQ(p.green[0], 2);
  EXPECT_EQ(p.blue[0], 3);
  EXPECT_EQ(p.red[255], 10);
  EXPECT_EQ(p.green[255], 20);
  EXPECT_EQ(p.blue[255], 30);
  EXPECT_EQ(p.blue[7], 255);
  EXPECT_EQ(p.red[7], 0);
}

// The writer's own triangle: 04 05 00 07, then (0,0) (100,0) (0,100) with
// the end mark on the last y.
TEST(ScodlReader, WritersTriangle) {
  // The bytes are spelled out rather than built with Filled, so the layout is checked apart from
  // that helper. The last y is stored as 0x0065; with bit 0 cleared it is 0x0064, which is 100.
  Scodl s = Scodl().Table(kWhite);
  for (int b :
       {0x04, 0x05, 0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x65})
    s.Byte(b);
  const scodl::Document d = Read(s);
  ASSERT_FALSE(d.damaged) << d.problem;
  ASSERT_EQ(d.records.size(), 2u);
  const scodl::Record& r = d.records[1];
  EXPECT_EQ(r.OutlineColour(), 5);
  EXPECT_EQ(r.FillColour(), 7);
  ASSERT_EQ(r.points.size(), 3u);
  EXPECT_EQ(r.points[0].x, 0);
  EXPECT_EQ(r.points[0].y, 0);
  EXPECT_EQ(r.points[1].x, 100);
  EXPECT_EQ(r.points[1].y, 0);
  EXPECT_EQ(r.points[2].x, 0);
  EXPECT_EQ(r.points[2].y, 100);
}

// Coordinates are signed, big-endian, with bit 0 taken as the end mark.
TEST(ScodlReader, CoordinateTable) {
  // The last row has bit 0 set in the value itself: 0x7FFF loses it and reads as 32766, the same
  // as 0x7FFE in the first row.
  struct Case {
    int hi, lo;
    int value;
  } cases[] = {
      {0x7F, 0xFE, 32766},  {0x80, 0x02, -32766}, {0x00, 0x04, 4},     {0xFF, 0xFE, -2},
      {0x12, 0x34, 0x1234}, {0x80, 0x00, -32768}, {0x7F, 0xFF, 32766},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // As x of the single point (x bit 0 is not a mark) and as its last y.
    Scodl s = Scodl().Table(kWhite).Byte(0x06).Byte(1);
    // The mark is set on y only, which ends the list after one point. In the 0x7FFF row x has bit
    // 0 set as well, and the list must still go on to y.
    s.Byte(c.hi).Byte(c.lo).Byte(c.hi).Byte(c.lo | 1);
    const scodl::Document d = Read(s);
    // This must be an ASSERT: if parsing had failed at the table there might be no record for
    // back() to return.
    ASSERT_FALSE(d.damaged) << d.problem;
    ASSERT_EQ(d.records.back().points.size(), 1u);
    EXPECT_EQ(d.records.back().points[0].x, c.value);
    EXPECT_EQ(d.records.back().points[0].y, c.value);
  }
}

TEST(ScodlReader, RecordFraming) {
  // One record of each kind in a row: a wrong length for any of them would shift the opcodes read
  // after it. The thickness 0x0102 has two different bytes, so a swapped byte order would read as
  // 0x0201.
  const Scodl s = Scodl()
                      .Table(kWhite)
                      .Width(3, 0x0102)
                      .Pair(4, 9)
                      .Filled(5, 7, {{0, 0}, {100, 0}, {0, 100}})
                      .Hole({{10, 10}, {20, 10}, {10, 20}})
                      .Outline(6, {{-50, -50}, {50, 50}})
                      .End();
  const scodl::Document d = Read(s);
  ASSERT_FALSE(d.damaged) << d.problem;
  EXPECT_EQ(Opcodes(d), (std::vector<int>{0xF8, 0xD8, 0xF2, 0x04, 0x05, 0x06, 0x80}));
  EXPECT_EQ(d.records[1].EndType(), 3);
  EXPECT_EQ(d.records[1].Thickness(), 0x0102u);
  EXPECT_EQ(d.records[4].points.size(), 3u);
  EXPECT_EQ(d.records[5].OutlineColour(), 6);
  // This is the last y of its list, so it also shows the end mark being removed: 50 is stored as
  // 51.
  EXPECT_EQ(d.records[5].points[1].y, 50);
  // With no damage, the stop offset is the length of the whole file.
  EXPECT_EQ(d.stopOffset, s.Size());
}

// Where reading stops, and why.
TEST(ScodlReader, DamagedFilesTable) {
  // Three whole records. Cases that append a bad record to them expect all three kept and the stop
  // at good.Size().
  const Scodl good = Scodl().Table(kWhite).Width(1, 64).Filled(5, 7, {{0, 0}, {100, 0}, {0, 100}});
  const std::size_t polygonAt = 774;  // after the table and the width record
  struct Case {
    const char* name;
    Scodl file;
    // The number of whole records kept, and the offset where the failed record begins, not where
    // the bytes ran out. "polygon cut" keeps 9 bytes of the polygon, yet stops at 774, its opcode.
    std::size_t records, stop;
    const char* problem;
  } cases[] = {
      {"empty file", Scodl(), 0, 0, "no colour table"},
      {"no table first", Scodl().Width(0, 0).End(), 0, 0, "no colour table"},
      {"table cut short", Scodl().Table(kWhite).Cut(500), 0, 0, "cut short"},
      {"opcode alone", Scodl(good).Byte(0xD8), 3, good.Size(), "cut short"},
      {"fixed part cut", Scodl(good).Byte(0xD8).Byte(1).Byte(0), 3, good.Size(), "cut short"},
      {"point list without end mark", Scodl(good).Byte(0x06).Byte(1).Coord(0).Coord(0).Coord(2).Coord(2), 3,
       good.Size(), "point list"},
      {"point cut in the middle", Scodl(good).Byte(0x05).Coord(0).Byte(0), 3, good.Size(), "point list"},
      {"polygon cut", Scodl(good).Cut(polygonAt + 9), 2, polygonAt, "point list"},
      {"unknown record", Scodl(good).Byte(0x37).End(), 3, good.Size(), "unknown record 0x37"},
      {"zero byte as opcode", Scodl(good).Byte(0x00), 3, good.Size(), "unknown record 0x00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const scodl::Document d = Read(c.file);
    EXPECT_TRUE(d.damaged);
    EXPECT_EQ(d.records.size(), c.records);
    EXPECT_EQ(d.stopOffset, c.stop);
    // Only a part of the message is compared, so its wording around that part may change.
    EXPECT_NE(d.problem.find(c.problem), std::string::npos) << d.problem;
  }
}

TEST(ScodlReader, EndOfImageEndsReading) {
  // 0x37 is reported as an unknown record when it is read as an opcode, so an undamaged result
  // shows that nothing after the end record was parsed.
  const Scodl s = Scodl().Table(kWhite).End().Byte(0x37).Byte(0x99);
  const scodl::Document d = Read(s);
  EXPECT_FALSE(d.damaged);
  EXPECT_TRUE(d.endOfImage);
  EXPECT_EQ(d.records.size(), 2u);
}

// A file without the end-of-image record (the option can be off) is whole.
TEST(ScodlReader, MissingEndOfImageIsNotDamage) {
  // The bytes run out exactly between two records, which is what sets this apart from a record cut
  // short; endOfImage alone tells that the end record was absent.
  const Scodl s = Scodl().Table(kWhite).Width(0, 0).Outline(1, {{0, 0}, {10, 10}});
  const scodl::Document d = Read(s);
  EXPECT_FALSE(d.damaged);
  EXPECT_FALSE(d.endOfImage);
  EXPECT_EQ(d.records.size(), 3u);
}

}  // namespace
