#pragma once
// The QGL font reader: the reading side of the QGL format for the two export
// conversions (types 8 and 9). It lists the QGL files of a directory, walks
// the chain of font blocks of one file, positions the file on a character,
// decodes a character's tris back into a CHARDEFBLOCK and measures it.
//
// QGL files may come from anywhere, so every walk is bounded: offsets are
// checked against what the file holds, includes nest at most
// QGL_MAX_INCLUDE_DEPTH deep and never include a character that is already
// being decoded, and no level writes beyond the point staging area.
#include <cstdint>

#include "converter/core/qgl_format.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int QGL_TRI_WINDOW = 300;         // tris fetched per definition level
constexpr int QGL_STAGE_POINTS = 300;       // points one character may produce
constexpr int QGL_MAX_INCLUDE_DEPTH = 8;    // nested includes below the character itself
constexpr int QGL_MAX_USABLE_POINTS = 298;  // the exporters reject larger counts
constexpr int QGL_CHAR_BUFFER_SIZE = 2408;  // lpCharBuffer: room for 480 entries
constexpr int QGL_DISPLAY_NAME_SIZE = 14;
constexpr int QGL_SHORT_NAME_MAX = 24;  // first word of the name, in the list
constexpr int QGL_FACE_NAME_MAX = 39;

// The reading state the exporters share: the selected block, its character
// entries, and the lister's directory search.
struct QglReaderState {
  QGLHEADER QglHeader;               // header of the selected block (read by the open step)
  std::uint32_t dwHoldPosQgl = 0;    // file position of the selected block
  plat::Block lpQglCharOffsetArray;  // its character entries as in the file, 6 bytes each
  std::uint16_t wNumEntries = 0;     // entries loaded (last - first + 1, at most 300)

  plat::dosfs::DirSearch search;  // the running search of GetTavixFont
  char szDisplayName[QGL_DISPLAY_NAME_SIZE] = {};

  // The key SeekToCharDefn last positioned the file on: ReadCharDefn takes
  // it as the character it decodes, so that an include of it is refused.
  std::uint16_t wSoughtKey = 0;
  // Set by ReadCharDefn when it refused an include (a loop or nesting past
  // the limit) or met a level it could not read whole; the caller reports it.
  bool bIncludeRefused = false;

  // The selected block as read once by LoadQglCharEntries: the definitions
  // and kern lists are served from it instead of one read per level.
  plat::Block blockCache;
  plat::HFILE hCached = 0;
  bool bCacheToEnd = false;  // the cached block runs to the end of the file

  // What ReadSelectedHeader read at the selected block in its one read: as
  // much of the file as the block can span (the header, the entries and the
  // block itself), for LoadQglCharEntries to take instead of reading again.
  plat::Block prefetch;
  plat::HFILE hPrefetched = 0;
  std::uint32_t dwPrefetchPos = 0;
  bool bPrefetchToEnd = false;  // the read stopped at the end of the file

  void Reset();
};
QglReaderState& QglReader();

// The font-list entry of types 8 and 9 (see ShowAvailableFontsFn): lists the
// "*.qgl" files of more than 256 bytes in the current directory and returns
// the display name (the file name up to its dot, capitalised), nullptr when
// no file is left. A file whose short face name is empty is listed as
// "DefaultName"; the file itself is never written.
const char* GetTavixFont(int bFirst);

// OR of the style codes of all font blocks of fd; a code other than 1, 2, 4
// or 8 counts as 1. 0 when not even the first header can be read.
std::int16_t SetWeight(plat::HFILE fd);

// Makes block nFont (from 0) of fd the selected block (dwHoldPosQgl) and
// reloads list slot iSlot's face names from it. A chain that ends before
// block nFont leaves the last block that exists selected. Returns 1.
int RedoFileParams(int nFont, int iSlot, plat::HFILE fd);

// Reads the selected block's header into QglHeader (0 when it cannot be read
// whole), with the rest of the block in the same read.
int ReadSelectedHeader(plat::HFILE fd);
// Loads the selected block's character entries (last - first + 1 of them, at
// most 300; entries past the end of the file read as absent). 0 when the
// memory cannot be had.
int LoadQglCharEntries(plat::HFILE fd);
void FreeQglCharEntries();

// The entry of a key of the selected block; false when the key is outside
// the loaded entries.
bool GetQglCharEntry(std::uint32_t key, QGLCHARENTRY* out);

// 1 when fd is now positioned at the key's definition, 0 when the key has
// none (outside the font, offset 0, or a position the file cannot reach).
int SeekToCharDefn(std::uint32_t key, plat::HFILE fd);

// Decodes the definition at fd's current position into lpBlock (a
// CHARDEFBLOCK: count, 0, points, flags) and returns the count. A block too
// small for its count is never written past its end.
int ReadCharDefn(plat::HFILE fd, plat::Block& lpBlock);

// The 10-bit deltas of a tri: the low byte as a signed one, its sign bit
// and the bit above it flipped by the type byte's field for the axis (bits
// 6-7, kept as 2 for deltas of -128 to 127, for x; bits 4-5 for y). The
// encoder's DecodeDeltaX and DecodeDeltaY read them so too; these are here
// to be inlined in the decoding of every tri.
inline std::int16_t ReadX(std::uint8_t xLow, std::uint8_t typeByte) {
  const int kx = ((typeByte >> 6) & 3) ^ 2;
  return std::int16_t(std::int8_t(xLow) ^ (kx * 128));
}
inline std::int16_t ReadY(std::uint8_t yLow, std::uint8_t typeByte) {
  const int ky = (typeByte >> 4) & 3;
  return std::int16_t(std::int8_t(yLow) ^ (ky * 128));
}

// Largest and smallest x (bY == 0) or y of entries 0 .. n - 2, control
// points passed over when bSkipControls. 1 when a point was measured; 0 (and
// both results 0) when there was none to measure.
int FindMinMax(const plat::Block& lpBlock, std::int16_t* pMax, std::int16_t* pMin, int bY, int bSkipControls);
// Both axes in one pass: what the two calls of FindMinMax give, and its
// result (the same for both).
int FindMinMaxXY(const plat::Block& lpBlock, std::int16_t* pMaxX, std::int16_t* pMinX, std::int16_t* pMaxY,
                 std::int16_t* pMinY, int bSkipControls);

// The kern list of a key of the selected block, read from the file: at most
// maxPairs records up to (not including) the one whose right key is 0. Empty
// when the key has no list.
struct QglKernList {
  int count = 0;
  QGLKERNPAIR pairs[1024];
};
constexpr int QGL_MAX_KERNS_PER_KEY = 1024;
void ReadQglKernList(plat::HFILE fd, std::uint32_t key, QglKernList* out);
