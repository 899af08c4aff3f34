#pragma once
// Kern pairs from sector extents, shared by the TypeDirector and TypeFoundry
// readers: AddKern appends a pair to a key's kern block, DoSectorKern
// compares two characters sector by sector. StripSpaces is the small text
// helper the TypeDirector reader cleans its names with.
#include <cstdint>

#include "converter/core/qgl_format.h"

constexpr int MSG_TOO_MANY_KERNS = 66;  // "Error: too many kern pairs"

// Appends (rightKey, amount) to the kern block of entries[leftKey - firstKey],
// keeping one record with right key 0 at its end. Non-zero on success. When
// the block cannot be had or grown: message 66, the key's block is dropped
// (the key loses all its pairs) and 0 is returned. A left key without an
// entry (outside 0 .. 299 from firstKey) adds nothing and gives 0 quietly.
int AddKern(std::uint16_t leftKey, std::uint16_t rightKey, std::int16_t amount, FFOFFSETENTRY* entries,
            std::uint16_t firstKey);

// The largest, over sectors k = 0 .. sectors - 1 (only k = 0 when sectors
// <= 1), of s * (leftRecord[2k + 1] + rightRecord[2k]) in 16-bit integers,
// s = -1 when sign < 0 and 1 otherwise. Word 2k of a record is used when its
// character is the right one of a pair, 2k + 1 when it is the left one.
std::int16_t DoSectorKern(const std::int16_t* leftRecord, const std::int16_t* rightRecord, int sectors,
                          int sign);

// Removes the trailing blanks (spaces only) of a NUL-terminated text in place.
void StripSpaces(char* text);
