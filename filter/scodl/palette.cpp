/*
 * Keeps the colour table of the SCODL file and turns the host's colours into CMYK percentages and
 * table entries. ExpSpecInfo stores the colours the host announces in gPalette, and
 * SCOSetAttributes falls back on them when an object's own colour has no model, so the notice has
 * to come first. LUTGetCMYKFromSCODLPalette finds or claims an entry for a colour, changing the
 * table in memory only; LUTWriteSCODLLut puts it in the file.
 */
#include "filter/scodl/palette.h"

#include <cstdlib>
#include <cstring>

#include "filter/scodl/expspec.h"
#include "filter/scodl/messages.h"
#include "filter/scodl/scodl.h"

SCODLPaletteS gPalette;

namespace {

struct Rgb {
  std::uint8_t r, g, b;
};

// The IBM VGA default palette with 6-bit components widened to 8 bits,
// except that entry 0 is white (the film's background) and two entries of
// the hue blocks that the recorders were tuned for.
SCODLLutS MakeDefaultLut() {
  SCODLLutS lut{};
  auto set = [&lut](int i, Rgb c) {
    lut.nRed[i] = c.r;
    lut.nGreen[i] = c.g;
    lut.nBlue[i] = c.b;
  };
  static const Rgb kLow[16] = {
      {255, 255, 255}, {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
      {170, 85, 0},    {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
      {255, 85, 85},   {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
  };
  for (int i = 0; i < 16; ++i) set(i, kLow[i]);
  static const std::uint8_t kGrey[16] = {0,   20,  32,  44,  56,  69,  81,  97,
                                         113, 130, 146, 162, 182, 203, 227, 255};
  for (int i = 0; i < 16; ++i) set(16 + i, {kGrey[i], kGrey[i], kGrey[i]});
  // Each row holds five rising levels for one block of 24 hues. The nine blocks fill entries 32 to
  // 247; block 4, for example, starts at 32 + 24 * 4 = 128.
  static const std::uint8_t kLevels[9][5] = {
      {0, 65, 125, 190, 255}, {125, 158, 190, 223, 255}, {182, 199, 219, 235, 255},
      {0, 28, 56, 85, 113},   {56, 69, 85, 97, 113},     {81, 89, 97, 105, 113},
      {0, 16, 32, 48, 65},    {32, 40, 48, 56, 65},      {44, 48, 52, 60, 65},
  };
  // Each leg writes four of its five steps, because the fifth is the first colour of the next leg.
  // In block 0 the first leg ends at (190, 0, 255) and the second begins at (255, 0, 255).
  for (int b = 0; b < 9; ++b) {
    const std::uint8_t* L = kLevels[b];
    int e = 32 + 24 * b;
    // Red rises, blue falls, green rises, red falls, blue rises, green falls.
    for (int i = 0; i < 4; ++i) set(e++, {L[i], L[0], L[4]});
    for (int i = 0; i < 4; ++i) set(e++, {L[4], L[0], L[4 - i]});
    for (int i = 0; i < 4; ++i) set(e++, {L[4], L[i], L[0]});
    for (int i = 0; i < 4; ++i) set(e++, {L[4 - i], L[4], L[0]});
    for (int i = 0; i < 4; ++i) set(e++, {L[0], L[4], L[i]});
    for (int i = 0; i < 4; ++i) set(e++, {L[0], L[4 - i], L[4]});
  }
  set(96, {182, 223, 182});
  set(139, {113, 81, 56});
  for (int i = 248; i < 256; ++i) set(i, {0, 0, 0});
  return lut;
}

}  // namespace

const SCODLLutS& SCODLDefaultLut() {
  static const SCODLLutS lut = MakeDefaultLut();
  return lut;
}

// Looks up an exact colour through a hash table with linear probing, answering -1 when there is
// none. The index is rebuilt whenever the table differs from the copy it was made from, so code
// may change the table directly without telling it. Entry 255 is not indexed and so is never
// found.
int SCODLLutIndexS::Find(const SCODLLutS& lut, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // The shift leaves the top 10 bits of the product. The mask needs kSlots to be a power of two,
  // and probing ends only at an empty slot, so there must be more slots than the 255 indexed
  // entries.
  auto slotOf = [](std::uint32_t k) { return int((k * 2654435761u) >> 22) & (kSlots - 1); };
  if (!valid || std::memcmp(&indexed, &lut, sizeof lut) != 0) {
    indexed = lut;
    std::memset(key, 0, sizeof key);
    for (int i = 0; i < 255; ++i) {
      // Adding 1 keeps black, which packs to 0, apart from the 0 that marks an empty slot.
      const std::uint32_t k = ((std::uint32_t(lut.nRed[i]) << 16) | (lut.nGreen[i] << 8) | lut.nBlue[i]) + 1;
      int s = slotOf(k);
      while (key[s] != 0 && key[s] != k) s = (s + 1) & (kSlots - 1);
      if (key[s] == 0) {  // the first entry of a colour is the one found
        key[s] = k;
        entry[s] = std::uint8_t(i);
      }
    }
    valid = true;
  }
  const std::uint32_t k = ((std::uint32_t(r) << 16) | (g << 8) | b) + 1;
  for (int s = slotOf(k); key[s] != 0; s = (s + 1) & (kSlots - 1))
    if (key[s] == k) return entry[s];
  return -1;
}

void SCODLPaletteS::Reset() {
  SCODL_Lut = SCODLDefaultLut();
  lutIndex.valid = false;
  std::memset(bColourUsed, 0, sizeof bColourUsed);
  dwOutlineColour = dwFillColour = 0;
  nPenCyan = nPenMagenta = nPenYellow = nPenBlack = 0;
  bNullPen = 0;
  nBrushCyan = nBrushMagenta = nBrushYellow = nBrushBlack = 0;
  lLutFilePosition = 0;
}

// Swaps the roles of entries 0 and 16, which start as white and black. It must follow Reset, which
// would restore the white background.
void LUTSetBlackBackground() {
  SCODLLutS& lut = gPalette.SCODL_Lut;
  lut.nRed[0] = lut.nGreen[0] = lut.nBlue[0] = 0;
  lut.nRed[16] = lut.nGreen[16] = lut.nBlue[16] = 255;
}

// The colours stay in the table, but entries 1 to 254 may now be overwritten, so an index handed
// out earlier can come to mean another colour.
void LUTMarkAllUnused() { std::memset(gPalette.bColourUsed, 0, sizeof gPalette.bColourUsed); }

void SCOConvertCStoCMYK(const ColorSpecS* lpColor, std::int16_t* pnCyan, std::int16_t* pnMagenta,
                        std::int16_t* pnYellow, std::int16_t* pnBlack) {
  unsigned algo = lpColor->cAlgo;
  if (algo == 0) {
    *pnCyan = *pnMagenta = *pnYellow = 0;
    *pnBlack = 50;
  } else if (algo & 0x80) {
    // The low seven bits are a tint in percent, and fractions are dropped: cyan 55 at tint 50
    // gives 27.
    unsigned d = algo & 0x7F;
    *pnCyan = std::int16_t(lpColor->cCyan * d / 100u);
    *pnMagenta = std::int16_t(lpColor->cMagenta * d / 100u);
    *pnYellow = std::int16_t(lpColor->cYellow * d / 100u);
    *pnBlack = std::int16_t(lpColor->cBlack * d / 100u);
  } else {
    *pnCyan = lpColor->cCyan;
    *pnMagenta = lpColor->cMagenta;
    *pnYellow = lpColor->cYellow;
    *pnBlack = lpColor->cBlack;
  }
}

// Red is the low byte. The part common to all three inks moves into black: 0x336699 gives 40, 60
// and 80 percent, and taking out 40 leaves 0, 20, 40 with black 40.
void SCOConvertRGBtoCMYK(std::uint32_t rgb, std::int16_t* pnCyan, std::int16_t* pnMagenta,
                         std::int16_t* pnYellow, std::int16_t* pnBlack) {
  auto percent = [](unsigned v) { return int(v * 100.0 / 255.0 + 0.5); };
  int c = percent(255u - (rgb & 0xFF));
  int m = percent(255u - ((rgb >> 8) & 0xFF));
  int y = percent(255u - ((rgb >> 16) & 0xFF));
  int k = c < m ? c : m;
  if (y < k) k = y;
  *pnCyan = std::int16_t(c - k);
  *pnMagenta = std::int16_t(m - k);
  *pnYellow = std::int16_t(y - k);
  *pnBlack = std::int16_t(k);
}

// Black is added back to each ink and the sum held within 0 to 100, so each channel fits its byte.
// For 0, 20, 40, 40 this gives 0x336699 again.
std::uint32_t SCOConvertCMYKtoRGB(int nCyan, int nMagenta, int nYellow, int nBlack) {
  auto channel = [nBlack](int v) {
    v += nBlack;
    if (v > 100) v = 100;
    if (v < 0) v = 0;
    return std::uint32_t(255 - v * 255 / 100);
  };
  return channel(nCyan) | channel(nMagenta) << 8 | channel(nYellow) << 16;
}

std::uint32_t SCOConvertCStoRGB(const ColorSpecS* lpColor) {
  std::int16_t c, m, y, k;
  SCOConvertCStoCMYK(lpColor, &c, &m, &y, &k);
  return SCOConvertCMYKtoRGB(c, m, y, k);
}

// Tries an exact match, then overwrites an unused entry from 254 downwards, then settles for the
// nearest colour. The entry returned is marked used, which keeps later calls from overwriting it.
int LUTGetCMYKFromSCODLPalette(int nCyan, int nMagenta, int nYellow, int nBlack) {
  SCODLPaletteS& p = gPalette;
  SCODLLutS& lut = p.SCODL_Lut;
  // Entry 0 is the background and must not be claimed for another colour.
  p.bColourUsed[0] = 1;
  auto target = [nBlack](int v) {
    // Scaling the remainder truncates differently from SCOConvertCMYKtoRGB: 50 percent gives 127
    // here and 128 there.
    int rest = 100 - (v + nBlack);
    if (rest < 0) rest = 0;
    return std::uint8_t(rest * 255 / 100);
  };
  std::uint8_t r = target(nCyan), g = target(nMagenta), b = target(nYellow);
  if (int i = p.lutIndex.Find(lut, r, g, b); i >= 0) {
    p.bColourUsed[i] = 1;
    return i;
  }
  for (int i = 254; i >= 1; --i)
    if (!p.bColourUsed[i]) {
      lut.nRed[i] = r;
      lut.nGreen[i] = g;
      lut.nBlue[i] = b;
      p.bColourUsed[i] = 1;
      return i;
    }
  // The largest possible distance is 3 * 255 = 765, so 768 lets the first entry win at once. On a
  // tie the lower index stays.
  int best = 0, bestDist = 768;
  for (int i = 0; i < 255; ++i) {
    int d = std::abs(lut.nRed[i] - r) + std::abs(lut.nGreen[i] - g) + std::abs(lut.nBlue[i] - b);
    if (d < bestDist) {
      bestDist = d;
      best = i;
    }
  }
  p.bColourUsed[best] = 1;
  return best;
}

// The first write notes where the record starts; a later one seeks back there and replaces it with
// a record of the same size. The first must therefore come before any other, and the function does
// not move back to the end afterwards.
int LUTWriteSCODLLut(int bFirstWrite) {
  SCOStream& s = gSCODL.fpOutputFile;
  if (bFirstWrite) {
    long pos = s.Tell();
    if (pos < 0) {
      ERRFileIOErrorMessage(ERR_WRITING, nullptr);
      return 0;
    }
    gPalette.lLutFilePosition = std::int32_t(pos);
  } else if (!s.SeekSet(gPalette.lLutFilePosition)) {
    // Moving flushes what is buffered; when that is what failed, later
    // records must not try again.
    if (s.Failed()) gSCODL.bWriteError = 1;
    ERRFileIOErrorMessage(ERR_WRITING, nullptr);
    return 0;
  }
  gSCODL.SCODLRecord.cByteOut = 0;
  return WriteSCODLRecord(SCODL_LUT, &gSCODL.SCODLRecord.cByteOut, 1, &gPalette.SCODL_Lut,
                          std::int32_t(sizeof(SCODLLutS)));
}

namespace {

// The colour of an outline or a uniform fill: its own colour model when it
// has one, else the RGB colour the host gave with function 11.
void AttributeColour(const ColorSpecS& cs, std::uint32_t rgbFallback, std::int16_t* c, std::int16_t* m,
                     std::int16_t* y, std::int16_t* k) {
  // Without this test a colour with no model would come out of SCOConvertCStoCMYK as 50 percent
  // black instead of the host's colour.
  if (cs.cAlgo != 0)
    SCOConvertCStoCMYK(&cs, c, m, y, k);
  else
    SCOConvertRGBtoCMYK(rgbFallback, c, m, y, k);
}

}  // namespace

// Hands the outline on first and then the fill. An object without fill returns early, before the
// step that lends the fill colour to a missing outline.
int SCOSetAttributes(const OutlineS* lpOutline, const FillS* lpFill) {
  std::int16_t c, m, y, k;
  if ((lpOutline->cType & OUT_TYPEMASK) == 0) {
    CMFCallBackNoOutline();
  } else {
    AttributeColour(lpOutline->csColor, gPalette.dwOutlineColour, &c, &m, &y, &k);
    CMFCallBackUniformOutline(c, m, y, k);
    CMFCallBackLineWidths(lpOutline->tWidth);
    CMFCallBackLineCaps(static_cast<unsigned char>(lpOutline->cTaper[0]));
  }
  if (lpFill->cType == FILL_NONE) {
    CMFCallBackNoFill();
    return 1;
  }
  if (lpFill->cType == FILL_UNIFORM) {
    AttributeColour(lpFill->fill.Uniform.csColor, gPalette.dwFillColour, &c, &m, &y, &k);
  } else {
    // Fills this writer cannot draw are shown as a mid grey.
    c = m = y = 0;
    k = 50;
  }
  if (gSCODL.bNoOutline) {
    // The polygon record names an outline colour even without an outline:
    // make it the fill colour, with no line width.
    CMFCallBackUniformOutline(c, m, y, k);
    CMFCallBackNoOutline();
  }
  CMFCallBackUniformFill(c, m, y, k);
  return 1;
}

std::int16_t ExpSpecInfo(std::int16_t Function, std::uint16_t /*spNode*/, TreeNodeS* /*lpNode*/,
                         ObjectS* /*lpObj*/, DisplayS* /*lpDisp*/, PathS* /*lpPath*/, OutlineS* /*lpOut*/,
                         FillS* /*lpFill*/, std::uint32_t dwColourType, std::uint32_t dwRGBColour,
                         void* /*lpUserFn*/, MetaListS* /*lpMetas*/, std::int16_t /*bInNonLinearTransfo*/,
                         MATRIX* /*lpAllMetaLinears*/) {
  // Only stores colours for later use and answers 1 even for functions it does not know.
  SCODLPaletteS& p = gPalette;
  switch (Function) {
    case FN_OBJBEGIN:
      // The host passes the fill's RGB colour in the colour type argument
      // and the outline's in the RGB argument.
      p.dwFillColour = dwColourType;
      p.dwOutlineColour = dwRGBColour;
      break;
    case FN_PEN:
      if (dwColourType == 1) {
        SCOConvertRGBtoCMYK(dwRGBColour, &p.nPenCyan, &p.nPenMagenta, &p.nPenYellow, &p.nPenBlack);
        p.bNullPen = 0;
      } else {
        // The pen's old CMYK values stay in place; only the flag says that they do not count.
        p.bNullPen = 1;
      }
      break;
    case FN_BRUSH:
      // Only the low 16 bits choose the case. Type 0 keeps the brush as it was, and anything other
      // than 0 or 1 becomes the same mid grey that SCOSetAttributes uses for fills it cannot draw.
      switch (dwColourType & 0xFFFF) {
        case 0:
          break;
        case 1:
          SCOConvertRGBtoCMYK(dwRGBColour, &p.nBrushCyan, &p.nBrushMagenta, &p.nBrushYellow, &p.nBrushBlack);
          break;
        default:
          p.nBrushCyan = p.nBrushMagenta = p.nBrushYellow = 0;
          p.nBrushBlack = 50;
          break;
      }
      break;
    default:
      break;
  }
  return 1;
}
