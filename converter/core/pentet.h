#pragma once
// Pentets: the outline points every reader delivers. A pentet buffer is a
// block holding a 16-bit count and then count pentets of 5 bytes (int16 x,
// int16 y, flag byte), little-endian and packed.
#include <cstddef>
#include <cstdint>

#include "converter/core/qgl_format.h"
#include "platform/memory/block.h"

constexpr int PENTET_SIZE = 5;

// Flag byte: the kind in bits 7-6, independent marks below.
enum : std::uint8_t {
  PF_KINDMASK = 0xC0,
  PF_MOVETO = 0x00,
  PF_LINETO = 0x40,
  PF_CURVEEND = 0x80,
  PF_CONTROL = 0xC0,
  PF_MARK2 = 0x20,
  PF_MARK1 = 0x10,
  PF_CONTOUREND = 0x08,
  PF_INSIDE = 0x04,
  PF_REFERENCE = 0x02,  // not a point: x + 256 * y is the key of an included character
};

struct PENTET {
  std::int16_t x = 0;
  std::int16_t y = 0;
  std::uint8_t flag = 0;
};

// Buffer helpers. They trust the caller to stay inside the block: a pentet
// buffer of count n needs 2 + 5n bytes.
inline std::uint16_t PentetCount(const plat::Block& b) { return b.size() >= 2 ? GetLE16(b.data()) : 0; }
inline void SetPentetCount(plat::Block& b, std::uint16_t n) { PutLE16(b.data(), n); }
// Number of pentets the block has room for.
inline std::size_t PentetCapacity(const plat::Block& b) {
  return b.size() >= 2 ? (b.size() - 2) / PENTET_SIZE : 0;
}
inline PENTET GetPentet(const plat::Block& b, std::size_t i) {
  const std::uint8_t* p = b.data() + 2 + i * PENTET_SIZE;
  return {std::int16_t(GetLE16(p)), std::int16_t(GetLE16(p + 2)), p[4]};
}
inline void PutPentet(plat::Block& b, std::size_t i, PENTET pt) {
  std::uint8_t* p = b.data() + 2 + i * PENTET_SIZE;
  PutLE16(p, std::uint16_t(pt.x));
  PutLE16(p + 2, std::uint16_t(pt.y));
  p[4] = pt.flag;
}

// CHARDEFBLOCK: the array form of an outline. uint16 n (points including the
// closing entry at (0,0) with kind move-to), uint16 0, n x (int16 x, int16 y),
// then n flag bytes.
constexpr int CHARDEF_WORK_SIZE = 2408;  // the driver's reusable block: 480 entries
inline std::size_t CharDefSize(std::size_t n) { return 4 + n * 5; }
inline std::uint16_t CharDefCount(const plat::Block& b) { return GetLE16(b.data()); }
inline void SetCharDefCount(plat::Block& b, std::uint16_t n) {
  PutLE16(b.data(), n);
  PutLE16(b.data() + 2, 0);
}
