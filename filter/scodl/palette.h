#pragma once
// SCODL colours: the 256-entry colour table of the file, conversions between
// colour specifications, RGB and CMYK percentages, the mapping of a CMYK
// colour to a table index, and the attributes of a level-1 object.
#include <cstdint>

#include "abi/host_records.h"

struct SCODLLutS {
  std::uint8_t nRed[256];
  std::uint8_t nGreen[256];
  std::uint8_t nBlue[256];
};

// Which entry of the table holds a colour first, for entries 0-254: the
// table as it was indexed is kept beside it, so that a table changed
// anywhere is seen and indexed again before the index answers.
struct SCODLLutIndexS {
  static constexpr int kSlots = 1024;  // a power of two, four times the entries
  SCODLLutS indexed{};                 // the table the slots were made from
  bool valid = false;
  std::uint32_t key[kSlots] = {};  // rgb + 1; 0 is a free slot
  std::uint8_t entry[kSlots] = {};
  // The lowest entry below 255 holding the colour, -1 when none does.
  int Find(const SCODLLutS& lut, std::uint8_t r, std::uint8_t g, std::uint8_t b);
};

struct SCODLPaletteS {
  SCODLLutS SCODL_Lut{};
  SCODLLutIndexS lutIndex;
  std::int16_t bColourUsed[256] = {};
  std::uint32_t dwOutlineColour = 0;
  std::uint32_t dwFillColour = 0;
  std::int16_t nPenCyan = 0, nPenMagenta = 0, nPenYellow = 0, nPenBlack = 0;
  std::int16_t bNullPen = 0;
  std::int16_t nBrushCyan = 0, nBrushMagenta = 0, nBrushYellow = 0, nBrushBlack = 0;
  std::int32_t lLutFilePosition = 0;

  SCODLPaletteS() { Reset(); }
  // The default table, nothing used, no colours.
  void Reset();
};
extern SCODLPaletteS gPalette;

// The default table (white background).
const SCODLLutS& SCODLDefaultLut();
// Entry 0 black and entry 16 white.
void LUTSetBlackBackground();
// Clears every usage mark.
void LUTMarkAllUnused();

void SCOConvertCStoCMYK(const ColorSpecS* lpColor, std::int16_t* pnCyan, std::int16_t* pnMagenta,
                        std::int16_t* pnYellow, std::int16_t* pnBlack);
void SCOConvertRGBtoCMYK(std::uint32_t rgb, std::int16_t* pnCyan, std::int16_t* pnMagenta,
                         std::int16_t* pnYellow, std::int16_t* pnBlack);
std::uint32_t SCOConvertCMYKtoRGB(int nCyan, int nMagenta, int nYellow, int nBlack);
std::uint32_t SCOConvertCStoRGB(const ColorSpecS* lpColor);

// Table index 0 to 254 for a CMYK colour: an equal entry, else a free entry
// taken over, else the nearest. Marks it (and entry 0) used.
int LUTGetCMYKFromSCODLPalette(int nCyan, int nMagenta, int nYellow, int nBlack);
// Writes the 0xF8 record: the first time where the stream stands (and keeps
// that position), later over the first one. 1 success, 0 failure.
int LUTWriteSCODLLut(int bFirstWrite);

// Outline, then fill state of a level-1 object. Returns 1.
int SCOSetAttributes(const OutlineS* lpOutline, const FillS* lpFill);
