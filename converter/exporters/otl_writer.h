#pragma once
// The TypeFoundry OTL writer (conversion type 8): writes the selected QGL
// font block as a TypeFoundry outline font (.OTL) in 500 units per em. Each
// character becomes a definition with a bounding box, a row of sector
// extents and a byte-coded point stream; contours of only one or two curves
// are split first so that every contour has enough on-outline points.
//
// The four entries fill row 8 of the driver's exporter table: OpenOtl, then
// PrepTavixFont, then ParseTavixFont until it returns 0, then
// CloseTavixFont.
//
// This file also owns the OTL layout; the TypeFoundry reader reads the same
// constants. All numbers are little-endian.
//
// The file is built in memory and written whole by the close step, into a
// replacement that takes the old file's place only when it is complete: a
// write that comes back short shows message 53 once and leaves an existing
// .OTL as it was, and no half-written font anywhere.
#include <cstdint>
#include <string>

#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

// ---- the OTL layout ------------------------------------------------------------

constexpr int OTL_HEADER_SIZE = 117;
constexpr int OTL_TITLE_SIZE = 60;
constexpr int OTL_METRICS_SIZE = 32;
constexpr int OTL_DEF_HEAD = 22;  // type word, box, 10 sector bytes, length word
constexpr int OTL_SECTORS = 5;    // sectors the writer uses (header 0x5A low bits)
constexpr std::uint16_t OTL_UNITS = 500;
constexpr std::uint32_t OTL_ABSENT = 0xFFFFFFFFu;

// Header fields (offsets into the 117-byte header).
enum : int {
  OTL_H_MAGIC = 0x00,         // uint16 4
  OTL_H_LENGTH = 0x02,        // uint32 length of the whole file
  OTL_H_COPYRIGHT = 0x06,     // char[61]
  OTL_H_SECTOR_SCALE = 0x4A,  // int16: 64 sector units are this many font units
  OTL_H_LEADING = 0x4E,       // int16
  OTL_H_ITALIC = 0x50,        // uint16
  OTL_H_WEIGHT = 0x53,        // uint16
  OTL_H_UNITS = 0x58,         // uint16 units per em
  OTL_H_SECTORS = 0x5A,       // uint8, low 4 bits: number of sectors
  OTL_H_CAP_KEY = 0x5B,       // uint16 reference key of the cap height
  OTL_H_DESC_KEY = 0x5D,      // uint16 121
  OTL_H_FIRST = 0x5F,         // uint8 first key
  OTL_H_LAST = 0x60,          // uint8 last key
  OTL_H_DEFAULT = 0x61,       // uint8 default key
  OTL_H_METRICS_POS = 0x65,   // uint32
  OTL_H_TITLE_POS = 0x69,     // uint32
  OTL_H_DEFS_POS = 0x71,      // uint32 first character definition; table entries count from it
};
constexpr int OTL_COPYRIGHT_SIZE = 61;

// Point stream: markers 0x40 | kind, 3-byte records, the end byte.
enum : std::uint8_t { OTL_KIND_MOVE = 0, OTL_KIND_LINE = 1, OTL_KIND_CURVE = 2, OTL_KIND_END = 3 };
constexpr std::uint8_t OTL_MARKER = 0x40;
constexpr std::uint8_t OTL_END_BYTE = 0x43;

// The 26-byte definition of a key that has a width or kern list but no outline.
extern const std::uint8_t cNullDefinition[26];

// A point record of the stream: x (from the centre line) and y, both 10-bit
// two's complement. Values outside -1024..1023 are clamped to that range.
inline void PutOtlPoint(std::uint8_t* out, int x, int y) {
  x = x < -1024 ? -1024 : x > 1023 ? 1023 : x;
  y = y < -1024 ? -1024 : y > 1023 ? 1023 : y;
  out[0] = std::uint8_t(((x & 7) << 3) | (y & 7));
  out[1] = std::uint8_t((x >= 0 ? 0x80 : 0) | ((x >> 3) & 0x7F));
  out[2] = std::uint8_t((y >= 0 ? 0x80 : 0) | ((y >> 3) & 0x7F));
}
// The inverse, as a reader decodes it.
inline void GetOtlPoint(const std::uint8_t* in, int* x, int* y) {
  *x = (in[1] & 0x7F) * 8 + ((in[0] >> 3) & 7) - ((in[1] & 0x80) ? 0 : 1024);
  *y = (in[2] & 0x7F) * 8 + (in[0] & 7) - ((in[2] & 0x80) ? 0 : 1024);
}

// ---- the writer ------------------------------------------------------------------

constexpr int OTL_CHARDEF_BUFFER = 1224;  // lpCharDefn, grown when a character needs more
constexpr int OTL_MAX_QGL_POINTS = 298;   // more (or none) and the key is left absent

struct OtlWriterState {
  std::uint8_t OtlHeader[OTL_HEADER_SIZE] = {};
  float fScale = 1.0f;  // 500 / QGL em
  std::uint16_t nFirstProcessedChar = 0;
  std::uint16_t nCharKey = 0;
  std::uint16_t nLastKey = 0;          // the QGL last key (may lie above 255)
  std::uint32_t nEntries = 0;          // entries of the offset table
  plat::Block lpCharBuffer;            // CHARDEFBLOCK of the key being written
  plat::Block lpCharDefn;              // the definition being built
  plat::Block lpOtlCharOffsetArray;    // uint32 per key from the first written key
  std::int16_t nMysteryInts[16] = {};  // the vertical metrics block
  std::string szRegistered;            // progress text, string 57
  plat::OFSTRUCT ofOtl;                // the .OTL being written
  std::string image;                   // the file as built so far
  bool bOutputBroken = false;
  bool bMetricsMeasured = false;

  void Reset();
};
OtlWriterState& OtlWriter();

plat::HFILE OpenOtl(plat::OFSTRUCT* pOfs, plat::HFILE hSource);
int PrepTavixFont(plat::HFILE hSource, plat::HFILE hOtl);
int ParseTavixFont(plat::HFILE hSource, plat::HFILE hOtl);
int CloseTavixFont(plat::HFILE hOtl, plat::HFILE hSource);

// Steps of the above.
void MakeScaleFactor(plat::HFILE hSource);
int SetIntStructure(plat::HFILE hSource);
// Splits the contours of lpCharBuffer that are one curve, a line and one
// curve, or two curves. 0 when memory for the grown outline cannot be had.
int ScanForPattern();
// Splits the curve whose start point is entry i of the block at its middle
// (three entries more). False when the block cannot grow.
bool SplitCurveAtMiddle(plat::Block& block, int i);
// The point stream of entries 0 .. n - 1 of a scaled CHARDEFBLOCK, x taken
// from the centre line hw, end byte included.
std::string BuildOtlPointData(const plat::Block& block, int hw);
