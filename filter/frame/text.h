#pragma once
// Text objects. Path-type-5 text gets its outline from the host (request 11)
// and is written as a level-1 curve object the frame builds; path-type-3 text
// has its letters in the display list, and each letter in turn becomes the
// fountain clipping region while the host fills it.
#include <cstdint>

#include "abi/host_records.h"

// Fetches the current text's outline from the host into the text outline
// buffer and makes it the fountain clipping region. 0 when there is no
// buffer, no outline, or the region cannot be set.
std::int16_t RESERVEBULKOUTLINE();

// Makes letter k of the display list the fountain clipping region (lpObj is
// not used). 0 when there is no letter k or the region cannot be set.
std::int16_t RESERVELETTEROUTLINEL3(ObjectS* lpObj, DisplayS* lpDisp, std::int16_t k);

// Writes n points and node types as a level-1 curve object with copies of
// the outline and fill records. The writer's answer; 0 when a block cannot
// be had or there are no points.
std::int16_t EXPTEXTOUTLINEL1(const POINT* points, const std::uint8_t* nodeTypes, std::int16_t n,
                              const OutlineS* lpOut, const FillS* lpFill);
// The curve object of EXPTEXTOUTLINEL1; the writer hears function 11 of it
// first only when bAnnounce is set (a replayed pattern object has had its own).
std::int16_t WRITECURVEOBJECT(const POINT* points, const std::uint8_t* nodeTypes, std::int16_t n,
                              const OutlineS* lpOut, const FillS* lpFill, std::int16_t bAnnounce);

// The text rules of the fill stage (function 15) and the outline stage
// (function 13). The fill stage answers 0 when a letter's clipping region
// cannot be set (EXPOBJINFO then answers 0 at once), else 1.
std::int16_t TextFillStage();
void TextOutlineStage();
