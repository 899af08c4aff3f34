#pragma once
// The Agfa/Compugraphic TypeDirector reader (conversion type 5): a font is a
// pair of .FF files in the FAIS layout, a directory of numbered tags. The
// selected file holds headers, glyph names, widths, composites and kerning;
// the outlines lie in the HiQ data (tag 502) of its complement, the .FF file
// of the same directory whose font header carries the same 100-byte
// identity. Outlines of lines and circular arcs are decoded in hiq.h.
//
// The six functions fill row 5 of the driver's reader table (see the reader
// contract in converter/core/convert_state.h). The preparation closes the
// selected file (Conv().bSourceClosedByReader); the complement stays open
// until the close step, which every conversion that prepared reaches.
//
// .FF files may come from anywhere: every record is read through bounds
// checks against the block that holds it, tag sizes are checked against the
// file, and a composite never includes itself.
#include <cstdint>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/qgl_format.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int FAIS_MAX_TAGS = 20;
constexpr int FAIS_FONT_HEADER = 240;
constexpr int FAIS_ATTRIB_HEADER = 60;
constexpr int FAIS_TYPEFACE_HEADER = 96;
constexpr int FAIS_IDENTITY_AT = 0x7A;
constexpr int FAIS_IDENTITY_SIZE = 100;
constexpr int FAIS_NAME_SIZE = 20;
constexpr int TD_WORK_SIZE = 10000;
constexpr int TD_MAX_PARTS = 5;
constexpr int TD_MAX_EXTRA = 15;    // extra keys 256 .. 270
constexpr int TD_KERN_SECTORS = 4;  // sectors a record of tag 212 holds

// Tag numbers.
enum : std::int16_t {
  FAIS_FONT = 101,
  FAIS_ATTRIB = 102,
  FAIS_TYPEFACE = 103,
  FAIS_COMPLEMENT = 104,
  FAIS_NAMES = 105,
  FAIS_WIDTHS = 201,
  FAIS_DESIGN_KERN = 212,
  FAIS_KERN_PAIRS = 214,
  FAIS_COMPOSITES = 231,
  FAIS_COMPOSITE_NAMES = 232,
  FAIS_COMPOSITE_METRICS = 233,
  FAIS_HIQ = 502,
};

struct FAISTag {
  std::int16_t tag = 0;
  std::int32_t offset = 0;
};

struct FAISDirectory {
  FAISTag aFAISTags[FAIS_MAX_TAGS];
  int nNumTags = 0;
  long fileLength = 0;
  // The tag's entry, or null; its size (offset of the next entry minus its
  // own; 0 for the last entry) in *size.
  const FAISTag* Find(std::int16_t tag, long* size = nullptr) const;
};

struct TDState {
  FAISDirectory dir;  // of the selected file
  std::uint8_t FAISFontHeader[FAIS_FONT_HEADER] = {};
  std::uint8_t FAISAttribHeader[FAIS_ATTRIB_HEADER] = {};
  std::uint8_t FAISTypeFaceHeader[FAIS_TYPEFACE_HEADER] = {};
  plat::Block lpFAISComplHeader, lpFAISCharNames, lpFAISCharWidths, lpFAISDesignKern, lpFAISKernPairs,
      lpFAISCompChar, lpFAISCompCharNames, lpFAISCompCharMetrics;

  plat::HFILE hComplement = 0;
  std::int32_t fpHiQData = 0;
  plat::Block lpFAISCharOffsets, lpFAISCharIDs;  // HiQ blocks 5001 and 5002
  plat::Block lpWking;                           // one character's data

  std::uint16_t wOutlineUnits = 0;  // outline units per em
  std::int32_t nWidthUnits = 0;     // width units per em
  int nChars = 0;                   // character records (font header 0xEE)

  std::uint16_t wCurrOurKey = 32;
  std::uint16_t wCurrCGCharID = 0, wCurrAccessCode = 0;
  std::uint16_t awCGIndex[256] = {};  // the extra keys are shared: extra_chars.h

  plat::dosfs::DirSearch search;
  char szListText[SHORTFACE_LEN] = {};

  void Reset();
};
TDState& TD();

const char* GetTDFont(int first);
int MakeTDName(plat::HFILE source, char* name, std::uint16_t* pStyle);
int PrepTDFont(plat::HFILE source, std::uint16_t* pEmSize);
int ParseTDFont(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey);
void CloseTDFont(plat::HFILE source);
void KernTDFont(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey);

// The tag directory of an open file (its first 20 entries).
bool ReadFAISTags(plat::HFILE file, FAISDirectory* dir);
// Reads min(size, tag size) bytes of a tag into buffer (the rest of the
// buffer zeroed); 0 when the tag is absent.
int ReadFAISTag(plat::HFILE file, const FAISDirectory& dir, void* buffer, std::int16_t tag, long size);
// A whole tag in a new block of exactly its size; empty when the tag is
// absent, empty, does not lie within the file, or memory runs out.
plat::Block LoadFAISTag(plat::HFILE file, const FAISDirectory& dir, std::int16_t tag);

// Little-endian fields of a block, 0 where the block ends.
std::int16_t BlockI16(const plat::Block& b, std::size_t at);
std::int32_t BlockI32(const plat::Block& b, std::size_t at);

// Style code from the weight and style words of the typeface header.
std::uint16_t TDStyle(const char* weightWords);
