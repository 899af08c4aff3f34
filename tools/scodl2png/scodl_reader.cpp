/*
 * Turns SCODL bytes into a Document by walking the data one record at a time. The opcode selects
 * the length of the fixed part, after which a colour table takes 768 more bytes and the polygon
 * records take points up to the end mark. A record joins the document only once it is complete, so
 * a failure keeps those before it and notes the offset of the failing record's opcode.
 */
#include "tools/scodl2png/scodl_reader.h"

#include <cstdio>

namespace scodl {

// The length leaves out the opcode byte as well as the points or colour entries that follow the
// fixed part.
int FixedLength(std::uint8_t opcode) {
  switch (opcode) {
    case kFilledPolygon:
      return 3;
    case kHole:
      return 0;
    case kOutline:
      return 1;
    case kEndOfImage:
      return 1;
    case kLineWidth:
      return 3;
    case kColourPair:
      return 2;
    case kColourTable:
      return 1;
    default:
      return -1;
  }
}

namespace {

std::string Hex(std::uint8_t v) {
  char b[8];
  std::snprintf(b, sizeof b, "0x%02X", v);
  return b;
}

// Goes through 16 bits to recover the sign: the bytes FF FE give -2, not 65534.
int Coordinate(const std::uint8_t* p) { return std::int16_t(std::uint16_t(p[0] << 8 | p[1])); }

}  // namespace

Document Parse(const std::uint8_t* data, std::size_t size) {
  Document doc;
  std::size_t at = 0;
  auto stop = [&](std::size_t where, std::string why) {
    doc.damaged = true;
    doc.stopOffset = where;
    doc.problem = std::move(why);
    return doc;
  };

  // Every record names its colours by index into the table, so a file that
  // does not open with it cannot be drawn.
  if (size == 0 || data[0] != kColourTable) return stop(0, "no colour table at the start");

  while (at < size) {
    Record rec;
    rec.opcode = data[at];
    rec.offset = at;
    const int fixed = FixedLength(rec.opcode);
    if (fixed < 0) return stop(at, "unknown record " + Hex(rec.opcode));
    // Since at < size, the subtraction cannot wrap below zero.
    if (size - at - 1 < std::size_t(fixed)) return stop(at, "record " + Hex(rec.opcode) + " is cut short");
    for (int i = 0; i < fixed; ++i) rec.fixed[i] = data[at + 1 + i];
    std::size_t next = at + 1 + fixed;

    if (rec.opcode == kColourTable) {
      if (size - next < 768) return stop(at, "colour table " + Hex(rec.opcode) + " is cut short");
      for (int i = 0; i < 256; ++i) {
        rec.palette.red[i] = data[next + i];
        rec.palette.green[i] = data[next + 256 + i];
        rec.palette.blue[i] = data[next + 512 + i];
      }
      next += 768;
    } else if (rec.opcode == kFilledPolygon || rec.opcode == kHole || rec.opcode == kOutline) {
      bool last = false;
      while (!last) {
        if (size - next < 4) return stop(at, "point list of record " + Hex(rec.opcode) + " is cut short");
        const int x = Coordinate(data + next), y = Coordinate(data + next + 2);
        // The mark is tested before it is cleared: a y of 5 ends the list and is stored as 4.
        last = (y & 1) != 0;
        rec.points.push_back(Point{x & ~1, y & ~1});
        next += 4;
      }
    }

    doc.records.push_back(std::move(rec));
    at = next;
    // Bytes after this record are not read and do not count as damage.
    if (doc.records.back().opcode == kEndOfImage) {
      doc.endOfImage = true;
      break;
    }
  }
  doc.stopOffset = at;
  return doc;
}

}  // namespace scodl
