#pragma once
// The NimbusQ reader (conversion type 7, never offered in the type list but
// reached as the stored current type): one .FNT file per font, a header,
// the NimbusQ number and record position of every character, and one
// outline record per character in thousandths of an em. Outlines and widths
// come in 512 units per em.
//
// The six functions below fill row 7 of the driver's reader table.
#include <cstdint>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr std::uint16_t NQ_SIGNATURE1 = 0x0E06;
constexpr std::uint16_t NQ_SIGNATURE2 = 0x0114;
constexpr int NQ_HEADER_SIZE = 590;
constexpr int NQ_RECORD_SIZE = 2050;
constexpr int NQ_MAX_POINTS = 298;
// Header fields.
enum : int {
  NQ_COPYRIGHT = 4,
  NQ_FONTNAME = 164,
  NQ_SHORTNAME = 244,
  NQ_WEIGHT = 324,
  NQ_WEIGHT_SIZE = 9,
  NQ_ITALIC_ANGLE = 564,
  NQ_ASCENDER = 584,
  NQ_COUNT = 588,
};
// Outline commands.
enum : int {
  NQ_MOVE = 0,
  NQ_LINE = 1,
  NQ_CURVE = 2,
  NQ_END = 3,
  NQ_ACCENTED = 5,
  NQ_VLINE = 6,
  NQ_HLINE = 7,
  NQ_SHORTLINE = 8,
  NQ_SHORTCURVE = 9,
};

const char* GetNQFont(int first);
int MakeNQName(plat::HFILE source, char* name, std::uint16_t* pStyle);
int PrepNQFont(plat::HFILE source, std::uint16_t* pEmSize);
int ParseNQFont(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
void CloseNQFont(plat::HFILE source);
// The format carries no kerning.
void KernNQFont(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// NimbusQ character number to key (0 for none).
std::uint16_t TranslateKey(int number);
