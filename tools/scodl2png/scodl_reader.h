#pragma once
// Reading SCODL files: the records a film recorder receives, as written by
// the filmout filter. Numbers are big-endian; a point list has no count and
// ends at the first coordinate whose bit 0 is set (the y of its last point).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace scodl {

enum Opcode : std::uint8_t {
  kFilledPolygon = 0x04,  // outline colour, reserved, fill colour; points
  kHole = 0x05,           // hole of the preceding filled polygon; points
  kOutline = 0x06,        // outline colour; points
  kEndOfImage = 0x80,     // one byte 0
  kLineWidth = 0xD8,      // end type, thickness high byte, low byte
  kColourPair = 0xF2,     // text outline colour, text fill colour
  kColourTable = 0xF8,    // one byte 0; 256 red, 256 green, 256 blue
};

// A point as the recorder takes it: bit 0 of each coordinate is the list's
// end mark, not geometry, so both coordinates come here with it cleared.
struct Point {
  int x;
  int y;
};

struct Palette {
  std::uint8_t red[256];
  std::uint8_t green[256];
  std::uint8_t blue[256];
};

struct Record {
  std::uint8_t opcode = 0;
  std::size_t offset = 0;             // of the opcode byte in the file
  std::uint8_t fixed[3] = {0, 0, 0};  // the fixed part (table record: its byte 0)
  std::vector<Point> points;          // 0x04, 0x05, 0x06
  Palette palette{};                  // 0xF8

  // Field views of the fixed part.
  int OutlineColour() const { return fixed[0]; }                             // 0x04, 0x06
  int FillColour() const { return fixed[2]; }                                // 0x04
  int EndType() const { return fixed[0]; }                                   // 0xD8
  unsigned Thickness() const { return unsigned(fixed[1]) << 8 | fixed[2]; }  // 0xD8
};

struct Document {
  std::vector<Record> records;  // every record read whole, in file order
  bool damaged = false;         // reading stopped before the end of the data
  std::size_t stopOffset = 0;   // where reading stopped (damaged) or the end
  std::string problem;          // what stopped it, for the user
  bool endOfImage = false;      // a 0x80 record ended the picture
};

// Length of the fixed part of a record, or -1 for an opcode SCODL lacks.
int FixedLength(std::uint8_t opcode);

// Reads every record of the bytes. Reading stops at the end-of-image record,
// at the end of the data, or at the first record that cannot be read whole
// (unknown opcode, cut short); the records before it are kept. The colour
// table must come first: without it nothing is read.
Document Parse(const std::uint8_t* data, std::size_t size);

}  // namespace scodl
