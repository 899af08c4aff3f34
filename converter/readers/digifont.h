#pragma once
// The DigiFont reader (conversion type 1): .dfi files of a 128-byte header,
// a table of 12-byte character entries, one byte-coded outline record per
// character (moves, runs of lines and curves as relative deltas; curves by
// their control points or by an end point and a tension byte) and two data
// blocks that carry the kerning. Every character is point-reduced, scaled
// to 512 units and delivered in the order of the character table.
//
// The six functions below fill row 1 of the driver's reader table.
#include <cstdint>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr std::uint16_t DGI_MARK = 0x29F1;
constexpr int DGI_HEADER_SIZE = 128;
constexpr int DGI_ENTRY_SIZE = 12;
constexpr int DGI_MAX_ENTRIES = 1024;
constexpr int DGI_MAX_PENTETS = 599;  // room of the pentet buffer
constexpr int DGI_RUN_LIMIT = 597;    // runs take no element once this many are stored
constexpr long DGI_MAX_KERN_BLOCK = 64000;
constexpr int DGI_KERN_RECORDS = 100;  // a kern block's first size, its closing record included
// Header fields.
enum : int {
  DGI_COUNT = 2,
  DGI_TYPEFACE = 4,
  DGI_FACENAME = 6,
  DGI_BLANK = 0x42,
  DGI_CHARDATA = 0x4A,
  DGI_CHARDATA_SIZE = 0x4E,
  DGI_OUTLINE_BASE = 0x52,
  DGI_KERNDATA = 0x5A,
  DGI_KERNDATA_SIZE = 0x5E,
};
// Command bytes of an outline record.
enum : std::uint8_t { DGI_END = 0x00, DGI_MOVE = 0x40, DGI_COMPONENT = 0x80, DGI_MODE = 0xC0 };
// Bits of a run's first byte.
enum : std::uint8_t { DGI_RUN_CURVES = 0x80, DGI_RUN_NUMBERS = 0x40, DGI_RUN_COUNT = 0x3F };

const char* GetDgiFont(int first);
// "X" and the typeface number in four lower-case hexadecimal digits; the
// style from words of the face name.
int MakeDgiName(plat::HFILE source, char* name, std::uint16_t* pStyle);
int PrepDgi(plat::HFILE source, std::uint16_t* pEmSize);
int ParseDgi(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
// Leaves everything: the kern step still needs the character table.
void CloseDgi(plat::HFILE source);
void KernDgi(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// DigiFont character code to key (0 for none).
std::uint16_t GetOurKey(unsigned code);
// One number of the command stream at p (one or two bytes, never beyond
// end); *used gets the bytes taken (0 when none is left).
int GetDgiNumber(const std::uint8_t* p, const std::uint8_t* end, int* used);
