#pragma once
// TypeDirector outline decoding: the HiQ data of one character, contours of
// 14-bit points with arc deviation bytes (kind 4) or of typed points with
// the arcs' midpoints after them (kind 2), into a pentet buffer in outline
// units, the attribute header's origin subtracted. Every circular arc,
// given by its start, end and midpoint, becomes one cubic segment through
// the midpoint.
#include <cstdint>

#include "converter/core/pentet.h"
#include "platform/memory/block.h"

constexpr int HIQ_PENTETS = 1001;  // room of the buffer ReadCGChar makes
constexpr int HIQ_STOP_AT = 999;   // no point is started once this many are stored
constexpr int MSG_DATA_CORRUPTED = 45;
constexpr int MSG_BAD_ARC = 48;
constexpr int MSG_DATA_TOO_LARGE = 67;  // no text of its own
constexpr int MSG_BAD_ARC_KIND2 = 789;  // no text of its own

// Allocates a pentet buffer of HIQ_PENTETS into *phOutline and decodes the
// character with that ID into it; the number of pentets (0 after a problem,
// which has been shown).
int ReadCGChar(std::uint16_t id, plat::Block* phOutline);

// Decode the contour data data[0 .. size) of one character into the buffer
// (from pentet 0); the number of pentets, 0 when the data is bad.
int DecodeOutlineKind4(const std::uint8_t* data, long size, plat::Block& out);
int DecodeOutlineKind2(const std::uint8_t* data, long size, plat::Block& out);

// The two control points of the cubic through a, m, b that stands for the
// circular arc from a through m to b. False (and nothing computed) when a
// and b coincide.
bool ArcToCubic(PENTET a, PENTET m, PENTET b, PENTET* c1, PENTET* c2);
