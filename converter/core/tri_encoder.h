#pragma once
// The pentet-to-tri encoder: makes an outline encodable (points inserted on
// long lines, large curves cut) and writes one 3-byte tri per pentet, each a
// delta of at most -512..511 from the previous point. ScalePents maps an
// outline into the converter's em before it is handed over.
#include <cstdint>

#include "platform/memory/block.h"

constexpr int MAX_DELTA = 511;
constexpr int HALVING_THRESHOLD = 1022;
constexpr double CUT_DISTANCE = 511.0;
constexpr int PENTET_LIMIT = 299;
constexpr int GROWTH_LIMIT_PENTETS = 300;
constexpr int ENCODER_WORK_SIZE = 3000;  // 599 pentets, or 1000 tris

// A delta packed into a tri: type byte with the range codes (command bits
// 0) and the two folded delta bytes.
struct TriDelta {
  std::uint8_t type = 0x80;
  std::uint8_t dx = 0;
  std::uint8_t dy = 0;
};

// The delta encoder: packs (x - prevX, y - prevY). A delta beyond +-511 is
// reported with message 22 (twice, as the fold cannot express it either);
// the tri is still produced.
TriDelta EncodeDelta(int x, int y, int prevX, int prevY);

// The inverse of the packing: the x or y delta (-512..511) of a tri from its
// type byte and folded delta byte. The QGL reader decodes through it.
int DecodeDeltaX(std::uint8_t type, std::uint8_t b);
int DecodeDeltaY(std::uint8_t type, std::uint8_t b);

// Encodes the pentet buffer into a new tri block (3 * count bytes, at least
// 10) and stores the number of tris in *pCount (0 for an empty outline, and
// then no TRI_END either). The pentet buffer is changed in place: points
// inserted, then resized to 5 * count + 2 bytes (at least 10). The caller
// still owns and frees it. A block whose count word claims more pentets than
// it holds is taken at what it holds. Returns an empty block with *pCount 0
// when memory runs out.
plat::Block PentetsToTris(plat::Block& hPentets, int* pCount);

// x' = round(((x * xScale + y * shear) / fromUnits) * toUnits),
// y' = round((y / fromUnits) * toUnits), round(v) = floor(v + 0.5), for
// every pentet that is not a reference; results are clamped to int16.
// Returns the number of pentets processed (0 when fromUnits is 0).
int ScalePents(plat::Block* phPentets, std::uint16_t fromUnits, std::uint16_t toUnits, float shear,
               float xScale);
