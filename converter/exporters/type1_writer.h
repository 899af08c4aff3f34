#pragma once
// The Type 1 font writer (conversion type 9): turns the selected QGL font
// block into an Adobe Type 1 font in the PC binary form (.PFB), without
// hints, and then writes its .AFM and .PFM metric files (metrics_writer.h).
//
// The four entries fill row 9 of the driver's exporter table: OpenPfb, then
// PrepTavix2Font, then ParseTavix2Font until it returns 0, then
// CloseTavix2Font.
//
// Names taken from QGL files and INI files go into PostScript program text:
// a literal name keeps only printable characters that are no PostScript
// delimiters (others become '_'); a string escapes '(' ')' '\' and writes
// control and 8-bit characters as octal escapes; comment lines lose their
// control characters.
//
// A write that comes back short at any point marks the output broken: the
// remaining characters are not written, the close step reports message 53
// and deletes the .PFB (and writes no metric files), so nothing half-written
// is left looking complete.
#include <cstdint>
#include <string>
#include <vector>

#include "converter/core/qgl_format.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int PFB_NAME_SIZE = 80;
constexpr int PFB_CHARSTRING_SIZE = 3000;
constexpr std::uint16_t EEXEC_R = 55665;
constexpr std::uint16_t CHARSTRING_R = 4330;

// AFMCHARMETRIC: one per key from nOriginalKey to 255.
struct AFMCHARMETRIC {
  std::int16_t key = 0;  // 0: nothing written for this key
  std::int16_t width = 0;
  std::int16_t minX = 0, maxX = 0, minY = 0, maxY = 0;
};

struct Type1WriterState {
  std::uint16_t nCharKey = 0;
  std::uint16_t nOriginalKey = 0;
  std::uint16_t nLastKey = 0;  // the block's last key, at most 255
  float fScale = 1.0f;
  std::int16_t nBBoxXMin = 0, nBBoxYMin = 0, nBBoxXMax = 0, nBBoxYMax = 0;
  char szTavixAdobeName[PFB_NAME_SIZE] = {};
  char szTavixFamlyName[PFB_NAME_SIZE] = {};
  char szTavixFullName[PFB_NAME_SIZE] = {};
  std::uint32_t dwUniqueID = 0;
  std::uint16_t wStyle = 1;
  bool bStandard = true;      // StandardEncoding and szPSNames glyph names
  bool bQuoteSingle = false;  // quoteright is written twice, first as quotesingle

  plat::Block lpCharBuffer;  // CHARDEFBLOCK of the character being written
  // Each key's outline as the bounding box pass decoded it, for the
  // character loop to take again without decoding it a second time.
  struct Decoded {
    bool kept = false;     // decoded and kept
    bool sought = false;   // its definition was found (the decoding ran)
    bool refused = false;  // an include was refused on the way
    int count = 0;
    std::uint32_t at = 0, size = 0;  // its bytes in decodedBytes
  };
  Decoded decoded[256];
  std::vector<std::uint8_t> decodedBytes;
  plat::Block lpPfbCharDefn;  // its charstring
  AFMCHARMETRIC lpAfmCharMetrics[256];

  std::int16_t nCapHeight = 500, nXHeight = 0, nAscender = 0, nDescender = 0;
  std::int16_t nLowerCaseAscent = 0, nLowerCaseDescent = 0;

  std::uint32_t dwStartFirstBlock = 0, dwStartSecondBlock = 0, dwStartThirdBlock = 0, dwStartFourthBlock = 0;
  std::uint16_t rEexec = EEXEC_R;
  std::string szRegistered;
  bool bRegisteredPlain = false;  // szRegistered holds no directive but %c, %d, %i, %%
  plat::OFSTRUCT ofPfb;           // the .PFB being written
  bool bOutputBroken = false;     // a write came back short
  std::string pending;            // written bytes not yet handed to the file
  plat::HFILE hPending = 0;
  bool bSucceeded = false;  // the last conversion wrote all three files
  std::string szNotice;     // the copyright notice, once read (WriterNotice)

  void Reset();
};
Type1WriterState& Type1Writer();

// The four entries of the exporter row.
plat::HFILE OpenPfb(plat::OFSTRUCT* pOfs, plat::HFILE hSource);
int PrepTavix2Font(plat::HFILE hSource, plat::HFILE hPfb);
int ParseTavix2Font(plat::HFILE hSource, plat::HFILE hPfb);
int CloseTavix2Font(plat::HFILE hPfb, plat::HFILE hSource);
// Whether the last CloseTavix2Font completed the .PFB, .AFM and .PFM files.
bool Tavix2FontSucceeded();
// The copyright notice the font being written carries in its .PFB, .AFM
// and .PFM (ExportCopyrightNotice), read from the settings once a font.
const std::string& WriterNotice();

// Steps of the above.
void SetScaleFactors(plat::HFILE hSource);
inline int Round(float v) {
  if (v > 0) return int(v + 0.5f);
  return -int(-v + 0.5f);
}
std::uint32_t CalculateUniqueID();
void MakeTavixAdobeName(int iFont, std::uint16_t style, plat::HFILE hSource);
void ReplaceDashBySpaces(char* s);
// The first key of [OrnagrafFonts] of iniPath whose value's second field is
// fileName (case-insensitive); "" when none.
std::string FontNameFromIni(const std::string& iniPath, const std::string& fileName);
// Appends the Type 1 charstring encoding of v.
inline void MakeByteArray(std::uint8_t* out, int* pLen, std::int32_t v) {
  int& n = *pLen;
  if (v >= -107 && v <= 107) {
    out[n++] = std::uint8_t(v + 139);
  } else if (v >= 108 && v <= 1131) {
    const int w = v - 108;
    out[n++] = std::uint8_t(247 + (w >> 8));
    out[n++] = std::uint8_t(w & 0xFF);
  } else if (v >= -1131 && v <= -108) {
    const int w = -v - 108;
    out[n++] = std::uint8_t(251 + (w >> 8));
    out[n++] = std::uint8_t(w & 0xFF);
  } else {
    const std::uint32_t u = std::uint32_t(v);
    out[n++] = 255;
    out[n++] = std::uint8_t(u >> 24);
    out[n++] = std::uint8_t(u >> 16);
    out[n++] = std::uint8_t(u >> 8);
    out[n++] = std::uint8_t(u);
  }
}
void WriteNullDefinition(plat::HFILE hPfb, bool bNotdef);

// Type 1 encryption of one byte with register r (c = b ^ (r >> 8),
// r = (c + r) * 52845 + 22719).
inline std::uint8_t EncryptByte(std::uint8_t b, std::uint16_t* r) {
  const std::uint8_t c = std::uint8_t(b ^ (*r >> 8));
  *r = std::uint16_t((c + *r) * 52845u + 22719u);
  return c;
}

// The style table: suffix, Weight text, ItalicAngle. A code other than 1,
// 2, 4 or 8 is taken as normal, as the QGL reader's style union takes it.
struct StyleWords {
  const char* suffix;
  const char* weight;
  int italicAngle;
};
StyleWords StyleInfo(std::uint16_t style);

// Glyph name of a key: szPSNames in a standard font, "c<key>" in a symbol
// font or where the table has no name.
std::string GlyphName(std::uint16_t key, bool standard);
// The same into buf (at least 8 bytes); the name, in buf or in the table.
const char* GlyphName(std::uint16_t key, bool standard, char* buf);

// The text forms of outside names (see the top of this file).
std::string PSLiteralName(const std::string& s);
std::string PSStringBody(const std::string& s);
std::string OneLine(const std::string& s);
