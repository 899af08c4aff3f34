#pragma once
// Vector pattern fills (fill type 10). The frame lays the tiles out itself:
// for each tile it makes the tile, cut to the object, the region of
// CLIPVECTPAT, asks the host to replay the pattern's objects (request 6),
// and maps and clips each replayed object into the tile before the writer
// sees it. The replay arrives while the frame is inside function 11 of the
// filled object.
#include <cstdint>

#include "abi/host_records.h"

// Lays out and replays every tile of one object.
void EXPPLAYPATTERNFILL(TreeNodeS* lpNode, DisplayS* lpDisp, FillS* lpFill);
// Function 25: the pattern drawing's box (RPATTERN) is known; maps it onto
// the current tile, top-left on top-left (MVECTPATSCALE).
void SETVECTPATSCALE();
// Level 1 and level 3 of a replayed pattern object, in place of the
// writer's ObjL1 and ObjL3.
std::int16_t EXPVECTPATL1(TreeNodeS* lpNode, std::uint16_t spNode, ObjectS* lpObj, DisplayS* lpDisp,
                          PathS* lpPath, OutlineS* lpOut, FillS* lpFill, MetaListS* lpMetas);
std::int16_t EXPVECTPATL3(std::int16_t L3Type, std::int16_t L3Rules, const POINT* lpPoints,
                          std::int16_t nPoints);
