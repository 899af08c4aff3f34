#pragma once
// The conversion state that the driver and the readers share, and the
// contract every reader meets. One conversion runs at a time; everything here
// is process-wide and overwritten by the next conversion. Reset() gives tests
// a clean start.
#include <cstdint>

#include "converter/core/qgl_format.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

// Conversion types (nCnvtType).
enum : int {
  CNVT_BITSTREAM = 0,
  CNVT_DIGIFONT = 1,
  CNVT_READABLE_PS = 2,
  CNVT_TYPEFOUNDRY = 3,
  CNVT_SUBSTITUTION = 4,
  CNVT_TYPEDIRECTOR = 5,
  CNVT_TYPE1 = 6,
  CNVT_NIMBUSQ = 7,
  CNVT_QGL_TO_OTL = 8,
  CNVT_QGL_TO_TYPE1 = 9,
  CNVT_NUM_TYPES = 10,
};

// The available-font list: one page of up to 32 fonts in three parallel
// arrays, filled by the type's lister.
constexpr int MAX_AVAIL_FONTS = 32;
constexpr int FONTFILE_LEN = 14;
constexpr int SHORTFACE_LEN = 30;
constexpr int FACENAME_LEN = 40;
constexpr int COPYRIGHT_LEN = 400;

struct ConvertState {
  int nCnvtType = CNVT_TYPE1;
  int nPrevCnvtType = CNVT_TYPE1;

  char szFontFiles[MAX_AVAIL_FONTS][FONTFILE_LEN] = {};
  char szShortFaceNames[MAX_AVAIL_FONTS][SHORTFACE_LEN] = {};
  char szFaceNames[MAX_AVAIL_FONTS][FACENAME_LEN] = {};
  int nNumAvailFonts = 0;  // entries filled on this page
  int nNumFonts = 0;       // earlier pages shown
  int iFontSelected = -1;

  plat::HFILE hRead = 0;
  plat::OFSTRUCT oRead;
  plat::HFILE hQgl = 0;
  plat::OFSTRUCT oQgl;

  char szCopyrightNotice[COPYRIGHT_LEN] = {};
  int nMarkAsResident = 0;
  int nPercentKern = 6;
  bool bUserHasSetKernPercentage = false;
  bool bUserHasLockedKernPercentage = false;
  // True while a selected font's data are shown and may be converted.
  bool nState = false;

  // Set by a reader whose close or kern step closed the source itself, so
  // that the driver closes it exactly once.
  bool bSourceClosedByReader = false;
  // Set by a reader whose source ended before the font did (a file cut
  // short): what it delivered is not the font, and the conversion fails.
  bool bSourceIncomplete = false;

  // A file name the next listing is narrowed to (empty: the type's
  // pattern): a font asked for by name is listed without the pages and the
  // fonts before it.
  char szListOnly[FONTFILE_LEN] = {};

  void Reset() { *this = ConvertState(); }
};
ConvertState& Conv();

// The pattern a lister starts its search with: the type's own, or the one
// file the listing is narrowed to.
// A name the type's pattern does not take gives no search at all.
inline const char* ListPattern(const char* typePattern) {
  const ConvertState& c = Conv();
  if (!c.szListOnly[0]) return typePattern;
  return plat::dosfs::MatchPattern(typePattern, c.szListOnly) ? c.szListOnly : "";
}

// ---- the reader contract --------------------------------------------------
// Every function returns 0 for failure or "no more" unless said otherwise; a
// reader that fails shows its own message before returning 0.

// first != 0 with a full page: look ahead without disturbing the running
// search, non-zero when another matching file exists. first != 0 otherwise:
// start a new search in the current directory (nNumAvailFonts = 0).
// first == 0: continue. For each font found, fills entry nNumAvailFonts of
// the list arrays, increments it and returns the short face name; nullptr
// when no file is left.
using ShowAvailableFontsFn = const char* (*)(int first);
// Writes a file base name without extension into name (at least 80 bytes)
// and the style code into *pStyle.
using MakeAutoFileNameFn = int (*)(plat::HFILE source, char* name, std::uint16_t* pStyle);
// Reads the font's global data; writes the em size it will deliver.
using PrepParseFn = int (*)(plat::HFILE source, std::uint16_t* pEmSize);
// Delivers one character: a pentet buffer (for type 4 a block of tris), its
// advance width and key. The buffer now belongs to the driver.
using ParseForCharFn = int (*)(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth,
                               std::uint16_t* pKey);
using CloseParseFn = void (*)(plat::HFILE source);
// Puts kern blocks into entries[k - firstKey].hKern.
using ParseForKernsFn = void (*)(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

struct ReaderRow {
  ShowAvailableFontsFn ShowAvailableFonts = nullptr;
  MakeAutoFileNameFn MakeAutoFileName = nullptr;
  PrepParseFn PrepParse = nullptr;
  ParseForCharFn ParseForChar = nullptr;
  CloseParseFn CloseParse = nullptr;
  ParseForKernsFn ParseForKerns = nullptr;
};

// The exporters (types 8 and 9): the source is the selected QGL file.
using OpenOtherCompanyFn = plat::HFILE (*)(plat::OFSTRUCT* pOfstruct, plat::HFILE source);
using PrepOtherCompanyFn = int (*)(plat::HFILE source, plat::HFILE output);
using ParseOtherCompanyFn = int (*)(plat::HFILE source, plat::HFILE output);  // non-zero while more remain
// Finishes and closes the output; non-zero only when every output file is
// complete (a failed one has shown its message and been taken away).
using CloseOtherCompanyFn = int (*)(plat::HFILE output, plat::HFILE source);

struct ExporterRow {
  ShowAvailableFontsFn ShowAvailableFonts = nullptr;  // the QGL lister
  OpenOtherCompanyFn OpenOtherCompany = nullptr;
  PrepOtherCompanyFn PrepOtherCompany = nullptr;
  ParseOtherCompanyFn ParseOtherCompany = nullptr;
  CloseOtherCompanyFn CloseOtherCompany = nullptr;
};
