// The Agfa/Compugraphic TypeDirector reader.
#include "converter/readers/typedirector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "converter/core/fields.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/compress.h"
#include "converter/readers/extra_chars.h"
#include "converter/readers/hiq.h"
#include "converter/readers/sector_kern.h"
#include "platform/ui/ui.h"

namespace {

constexpr int MSG_OUT_OF_MEMORY = 38;
constexpr int MSG_NO_KERNING = 42;
constexpr int MSG_DATA_MISSING = 44;
constexpr int MSG_NO_COMPLEMENT = 46;
constexpr int MSG_UNKNOWN_TAG = 47;
constexpr int MSG_TOO_COMPLEX = 49;
constexpr int MSG_KERNING = 85;
// The complement header has 64 bytes in front, then records of 8 bytes: the access code in the
// first word, the character ID in the word at byte 6. Record 2 starts at 64 + 16 = 80, so its ID
// lies at 86.
constexpr std::size_t kComplRecord = 8, kComplStart = 64;
// Three words (sign, unit, sector count) come before the first record, hence the start at 6; a
// record is eight 16-bit words.
constexpr std::size_t kKernRecord = 16, kKernStart = 6;
constexpr long kMaxTagSize = 16L << 20;  // far beyond any font; a size above it is damage
// Bounds the count read from the file, so that the directory buffer stays at or below 4097 entries
// of 6 bytes.
constexpr int kMaxHiQBlocks = 4096;

std::uint16_t U16(const std::uint8_t* p) { return GetLE16(p); }
std::int16_t S16(const std::uint8_t* p) { return std::int16_t(GetLE16(p)); }

// The name records of a block: byte 19 set to 0 and trailing blanks removed.
void CleanNames(plat::Block& b, int count) {
  // The block may hold fewer names than the header counts, so a record is touched only when its
  // last byte lies inside the block.
  for (int i = 0; i < count && std::size_t(i + 1) * FAIS_NAME_SIZE <= b.size(); ++i) {
    char* name = reinterpret_cast<char*>(b.data()) + std::size_t(i) * FAIS_NAME_SIZE;
    // The zero must be set before StripSpaces and before the strcmp searches: a name that fills
    // all 20 bytes would otherwise run on into the next record.
    name[FAIS_NAME_SIZE - 1] = '\0';
    StripSpaces(name);
  }
}

const char* NameAt(const plat::Block& b, int i) {
  if (!b || std::size_t(i + 1) * FAIS_NAME_SIZE > b.size()) return nullptr;
  return reinterpret_cast<const char*>(b.data()) + std::size_t(i) * FAIS_NAME_SIZE;
}

// The count is the first word of tag 231. A missing block reads as 0 and a negative count is taken
// as 0, so loops over composites simply do not run.
int CompositeCount() { return std::max<int>(0, BlockI16(TD().lpFAISCompChar, 0)); }

// Access code and character ID of record i of the complement header.
std::uint16_t AccessCode(int i) {
  // A record beyond the end of the block reads as code 0, which ParseTDFont treats as a key
  // without a usable record.
  return std::uint16_t(BlockI16(TD().lpFAISComplHeader, kComplStart + kComplRecord * std::size_t(i)));
}
std::uint16_t CharID(int i) {
  return std::uint16_t(BlockI16(TD().lpFAISComplHeader, kComplStart + kComplRecord * std::size_t(i) + 6));
}
// Records the complement header really holds, of those the font header counts.
int CharRecords() {
  const std::size_t b = TD().lpFAISComplHeader.size();
  // The subtraction is unsigned, so the size is compared first. A block of 84 bytes holds (84 -
  // 64) / 8 = 2 records; the partial third is dropped.
  const int held = b > kComplStart ? int((b - kComplStart) / kComplRecord) : 0;
  return std::min(TD().nChars, held);
}

int FindCGName(const char* name) {
  // The bound keeps NameAt from returning null, which strcmp could not take. Of duplicate names
  // the first record wins.
  const int names = std::min<int>(TD().nChars, int(TD().lpFAISCharNames.size() / FAIS_NAME_SIZE));
  for (int i = 0; i < names; ++i)
    if (std::strcmp(NameAt(TD().lpFAISCharNames, i), name) == 0) return i;
  return -1;
}
int FindCGCompName(const char* name) {
  const int names = std::min<int>(CompositeCount(), int(TD().lpFAISCompCharNames.size() / FAIS_NAME_SIZE));
  for (int i = 0; i < names; ++i)
    if (std::strcmp(NameAt(TD().lpFAISCompCharNames, i), name) == 0) return i;
  return -1;
}
int FindCGCode(std::uint16_t code) {
  for (int i = 0, n = CharRecords(); i < n; ++i)
    if (AccessCode(i) == code) return i;
  return -1;
}

// Walks tag 231 to composite i: its code, and where its parts start.
bool FindCompParts(int i, std::uint16_t* code, int* parts, std::size_t* partsAt) {
  const plat::Block& b = TD().lpFAISCompChar;
  // Records vary in length, so composite i is reached only by walking those before it: a code, a
  // part count, then 6 bytes a part. If composite 0 has 2 parts, composite 1 starts at 2 + 4 + 12
  // = 18 and its parts at 22.
  std::size_t at = 2;
  for (int k = 0; k < CompositeCount(); ++k) {
    if (at + 4 > b.size()) return false;
    const std::uint16_t c = std::uint16_t(BlockI16(b, at));
    const int p = BlockI16(b, at + 2);
    // The part count is handed out unchecked here; ParseTDFont tests its range before it uses it.
    if (k == i) {
      *code = c, *parts = p, *partsAt = at + 4;
      return true;
    }
    // A negative count cast to size_t would throw the position far out of the block, so the walk
    // ends here.
    if (p < 0) return false;
    at += 4 + 6 * std::size_t(p);
  }
  return false;
}
int FindCGCompCode(std::uint16_t code) {
  for (int i = 0; i < CompositeCount(); ++i) {
    std::uint16_t c = 0;
    int p = 0;
    std::size_t at = 0;
    // A walk that fails at composite i would fail for each later one too, so the search gives up.
    if (!FindCompParts(i, &c, &p, &at)) return -1;
    if (c == code) return i;
  }
  return -1;
}

// The key of a component's code: a named key, an extra key already given, or
// a new extra key (0 when none is left).
std::uint16_t KeyOfCGCode(std::uint16_t code) {
  // anCGCodes is indexed from key 32. Named keys are tried first, so that a component with a key
  // of its own refers to that key and takes no extra one.
  for (int k = 32; k < 256; ++k)
    if (anCGCodes[k - 32] == code) return std::uint16_t(k);
  for (int j = 0; j < Extra().wNumExtraChars; ++j)
    if (Extra().awExtraChars[j] == code) return std::uint16_t(256 + j);
  // The code is stored for ParseTDFont, which delivers the extra keys after key 255 by looking
  // these codes up. With 2 extra keys given, the new one is 258 and the count becomes 3.
  Extra().awExtraChars[Extra().wNumExtraChars] = code;
  return std::uint16_t(256 + Extra().wNumExtraChars++);
}

std::int16_t ToEm(double v, double units) {
  // Without units there is no scale; 0 avoids a division by zero.
  if (units == 0) return 0;
  // Rounds to the nearest 1/512 em, halves upward: 500 of 1000 units gives 256. The clamp comes
  // before the cast because a double outside the range of int16 has no defined conversion.
  const double r = std::floor(v / units * 512 + 0.5);
  return std::int16_t(std::clamp(r, -32768.0, 32767.0));
}

std::int16_t Width(const plat::Block& b, std::size_t at) {
  return b ? ToEm(BlockI16(b, at), double(TD().nWidthUnits)) : 0;
}

// Reads, reduces and scales the character with the current ID.
void ReadScaled(plat::Block* phOutline) {
  // The ID must be in wCurrCGCharID before the call. The reduction works in the outline's own
  // units, so it comes before the scaling to 512 units per em.
  ReadCGChar(TD().wCurrCGCharID, phOutline);
  CompressPents(phOutline, TD().wOutlineUnits);
  ScalePents(phOutline, TD().wOutlineUnits, 512, 0.0f, 1.0f);
}

void FreeAll() {
  // Used when the preparation fails and at the end of the kern step. The handle is set to 0 after
  // closing, so a second call, or Reset, does not close it again.
  TDState& s = TD();
  for (plat::Block* b : {&s.lpFAISComplHeader, &s.lpFAISCharNames, &s.lpFAISCharWidths, &s.lpFAISDesignKern,
                         &s.lpFAISKernPairs, &s.lpFAISCompChar, &s.lpFAISCompCharNames,
                         &s.lpFAISCompCharMetrics, &s.lpFAISCharOffsets, &s.lpFAISCharIDs, &s.lpWking})
    b->Free();
  if (s.hComplement > 0) plat::FileClose(s.hComplement);
  s.hComplement = 0;
}

// The complement: the first .FF file of the current directory whose font
// header carries the same identity and which holds the HiQ data.
bool FindComplement() {
  TDState& s = TD();
  plat::dosfs::DirSearch search;
  plat::dosfs::FindData fd;
  for (bool more = search.First("*.FF", 0, &fd); more; more = search.Next(&fd)) {
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
    if (h == plat::HFILE_ERROR) continue;
    FAISDirectory dir;
    std::uint8_t head[FAIS_FONT_HEADER] = {};
    // The tests run from the directory to the identity to the HiQ tag. The selected file carries
    // the same identity itself, so the test for tag 502 is what passes over it when it holds no
    // outlines.
    if (ReadFAISTags(h, &dir) && ReadFAISTag(h, dir, head, FAIS_FONT, FAIS_FONT_HEADER) &&
        std::memcmp(head + FAIS_IDENTITY_AT, s.FAISFontHeader + FAIS_IDENTITY_AT, FAIS_IDENTITY_SIZE) == 0 &&
        dir.Find(FAIS_HIQ)) {
      // The handle stays open and now belongs to the state; FreeAll, CloseTDFont or Reset closes
      // it. Each candidate that does not match is closed at the end of its turn.
      s.hComplement = h;
      s.fpHiQData = dir.Find(FAIS_HIQ)->offset;
      return true;
    }
    plat::FileClose(h);
  }
  return false;
}

// The HiQ directory of the complement and its two blocks; false when it
// names no outline format.
bool ReadHiQDirectory() {
  TDState& s = TD();
  std::uint8_t head[8] = {};
  if (plat::FileSeek(s.hComplement, s.fpHiQData, 0) != s.fpHiQData ||
      plat::FileRead(s.hComplement, head, 8) != 8)
    return false;
  const int c = std::clamp<int>(S16(head + 6), 0, kMaxHiQBlocks);
  // One entry more than the count is read, because a block ends where the next entry's block
  // starts. For 3 blocks that is 4 entries, 24 bytes.
  std::vector<std::uint8_t> dir(std::size_t(c + 1) * 6);
  const long got = plat::FileRead(s.hComplement, dir.data(), long(dir.size()));
  // After a short read only whole entries count, and a failed read gives none.
  const int entries = std::max(0L, got) / 6;
  const long fileLength = plat::FileLength(s.hComplement);
  bool format = false;
  for (int i = 0; i < c && i < entries; ++i) {
    const std::int16_t type = S16(&dir[6 * std::size_t(i)]);
    if (type == 5200 || type == 5300) format = true;
    if (type != 5001 && type != 5002) continue;
    // Without a following entry the length of this block cannot be worked out.
    if (i + 1 >= entries) continue;
    // Offsets are relative to the start of the HiQ data. The sum is made in 64 bits so that large
    // values from the file cannot overflow before they are checked.
    const std::int64_t from = std::int64_t(s.fpHiQData) + std::int32_t(GetLE32(&dir[6 * std::size_t(i) + 2]));
    const std::int64_t to =
        std::int64_t(s.fpHiQData) + std::int32_t(GetLE32(&dir[6 * std::size_t(i + 1) + 2]));
    // Rejects blocks that start before the file, are empty or reversed, end past the file or
    // exceed 16 MiB. The entry is skipped and the directory still counts as read.
    if (from < 0 || to <= from || to > fileLength || to - from > kMaxTagSize) continue;
    plat::Block b = plat::Block::Alloc(std::size_t(to - from));
    if (!b || plat::FileSeek(s.hComplement, long(from), 0) != long(from) ||
        plat::FileRead(s.hComplement, b.data(), long(b.size())) != long(b.size()))
      continue;
    (type == 5001 ? s.lpFAISCharOffsets : s.lpFAISCharIDs) = std::move(b);
  }
  // Only the format decides the result: a missing 5001 or 5002 block leaves its member empty and
  // is not reported here.
  return format;
}

void DeliverCommon(std::uint16_t k, std::int16_t width, std::int16_t* pWidth, std::uint16_t* pKey) {
  *pWidth = width;
  *pKey = k;
  // The next ParseTDFont call goes on from k + 1. ParseTDFont's own k refers to this field, so
  // after this call it has moved on and the delivered key is in *pKey only.
  TD().wCurrOurKey = std::uint16_t(k + 1);
}

}  // namespace

void TDState::Reset() {
  // The handle must be closed before the state is overwritten, or it would be lost. The list
  // search is overwritten too, which is why PrepTDFont saves it first.
  if (hComplement > 0) plat::FileClose(hComplement);
  hComplement = 0;
  *this = TDState();
}
// Made on first use: a run that never needs it writes none of its pages.
TDState& TD() {
  static TDState state;
  return state;
}

const FAISTag* FAISDirectory::Find(std::int16_t tag, long* size) const {
  for (int i = 0; i < nNumTags; ++i)
    if (aFAISTags[i].tag == tag) {
      // The size comes from the next entry's offset: offsets 128 and 368 give 240. Offsets out of
      // order give a negative size, so callers must check it.
      if (size) *size = i + 1 < nNumTags ? long(aFAISTags[i + 1].offset) - aFAISTags[i].offset : 0;
      return &aFAISTags[i];
    }
  return nullptr;
}

std::int16_t BlockI16(const plat::Block& b, std::size_t at) {
  // A read is all or nothing: when only one of the two bytes lies in the block the result is 0.
  return b && at + 2 <= b.size() ? std::int16_t(GetLE16(b.data() + at)) : 0;
}
std::int32_t BlockI32(const plat::Block& b, std::size_t at) {
  return b && at + 4 <= b.size() ? std::int32_t(GetLE32(b.data() + at)) : 0;
}

bool ReadFAISTags(plat::HFILE file, FAISDirectory* dir) {
  *dir = FAISDirectory();
  std::uint8_t head[8];
  if (plat::FileSeek(file, 0, 0) != 0 || plat::FileRead(file, head, 8) != 8) return false;
  // Clamping to 20 keeps the read within e, which has room for 120 bytes; later entries are
  // ignored.
  const int n = std::clamp<int>(S16(head + 6), 0, FAIS_MAX_TAGS);
  std::uint8_t e[6 * FAIS_MAX_TAGS];
  const long got = plat::FileRead(file, e, 6 * n);
  // A truncated directory still succeeds with the whole entries it has: 50 bytes give 8. False is
  // returned only when the 8-byte head cannot be read, so callers look for the tags they need.
  dir->nNumTags = int(std::max(0L, got) / 6);
  for (int i = 0; i < dir->nNumTags; ++i)
    dir->aFAISTags[i] = {S16(e + 6 * i), std::int32_t(GetLE32(e + 6 * i + 2))};
  dir->fileLength = plat::FileLength(file);
  return true;
}

int ReadFAISTag(plat::HFILE file, const FAISDirectory& dir, void* buffer, std::int16_t tag, long size) {
  // Zeroing first lets callers read any field of a short or absent tag as 0.
  std::memset(buffer, 0, std::size_t(size));
  long tagSize = 0;
  const FAISTag* t = dir.Find(tag, &tagSize);
  if (!t) return 0;
  // A last entry has size 0 and a reversed one a negative size; both copy nothing, yet the result
  // is still 1, because it tells that the tag is present, not that its bytes were read.
  const long n = std::min(size, std::max(tagSize, 0L));
  if (n > 0 && t->offset >= 0 && plat::FileSeek(file, t->offset, 0) == t->offset)
    plat::FileRead(file, buffer, n);
  return 1;
}

plat::Block LoadFAISTag(plat::HFILE file, const FAISDirectory& dir, std::int16_t tag) {
  long size = 0;
  const FAISTag* t = dir.Find(tag, &size);
  // A tag listed last has size 0 and so is not loaded. The end is added up in 64 bits, so that a
  // large offset cannot wrap past the comparison with the file length.
  if (!t || size <= 0 || size > kMaxTagSize || t->offset < 0 ||
      std::int64_t(t->offset) + size > dir.fileLength)
    return {};
  plat::Block b = plat::Block::Alloc(std::size_t(size));
  if (!b || plat::FileSeek(file, t->offset, 0) != t->offset || plat::FileRead(file, b.data(), size) != size)
    return {};
  return b;
}

std::uint16_t TDStyle(const char* w) {
  std::uint16_t style = STYLE_NORMAL;
  // The words match by case anywhere in the text; " Fat" needs its leading blank. Several matches
  // set the same bold style.
  for (const char* word : {"Bold", "Heavy", "Demi", "Open", " Fat", "Outline", "Black"})
    if (std::strstr(w, word)) style = STYLE_BOLD;
  for (const char* word : {"Italic", "Oblique", "Inclined", "Script"})
    if (std::strstr(w, word)) return std::uint16_t(style * 4);
  return style;
}

const char* GetTDFont(int first) {
  TDState& s = TD();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  // With the list full, a call with first set is a question whether more fonts follow and not a
  // restart. The search is copied, so the real one keeps its place, and the text returned is the
  // last one listed.
  if (first && c.nNumAvailFonts >= MAX_AVAIL_FONTS) {
    // Only a file with a typeface header would be listed.
    plat::dosfs::DirSearch probe = s.search;
    while (probe.Next(&fd)) {
      plat::OFSTRUCT of;
      plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
      if (h == plat::HFILE_ERROR) continue;
      FAISDirectory dir;
      const bool listed = ReadFAISTags(h, &dir) && dir.Find(FAIS_TYPEFACE);
      plat::FileClose(h);
      if (listed) return s.szListText;
    }
    return nullptr;
  }
  // The count is the index into the name arrays, so a value out of range must stop here.
  if (c.nNumAvailFonts < 0 || c.nNumAvailFonts >= MAX_AVAIL_FONTS) return nullptr;
  bool more;
  if (first) {
    c.nNumAvailFonts = 0;
    more = s.search.First(ListPattern("*.FF"), 0, &fd);
  } else {
    more = s.search.Next(&fd);
  }
  for (; more; more = s.search.Next(&fd)) {
    plat::OFSTRUCT of;
    plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
    if (h == plat::HFILE_ERROR) continue;
    FAISDirectory dir;
    // The extra byte stays 0 and ends the name for the loop below, even when the header has no
    // terminator.
    std::uint8_t face[FAIS_TYPEFACE_HEADER + 1] = {};
    const bool listed =
        ReadFAISTags(h, &dir) && ReadFAISTag(h, dir, face, FAIS_TYPEFACE, FAIS_TYPEFACE_HEADER);
    plat::FileClose(h);
    if (!listed) continue;
    const char* name = reinterpret_cast<const char*>(face + 2);
    // Control characters become blanks before the copies are made, so StripSpaces can remove them
    // at the end of a name.
    for (std::uint8_t* p = face + 2; *p; ++p)
      if (*p < 0x20) *p = ' ';
    const int i = c.nNumAvailFonts;
    CopyCut(c.szFaceNames[i], name, FACENAME_LEN - 1);
    StripSpaces(c.szFaceNames[i]);
    CopyCut(c.szShortFaceNames[i], name, SHORTFACE_LEN - 1);
    StripSpaces(c.szShortFaceNames[i]);
    CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
    // The caller gets a pointer into the shared state; the next font listed writes over it.
    CopyCut(s.szListText, c.szShortFaceNames[i], SHORTFACE_LEN - 1);
    ++c.nNumAvailFonts;
    return s.szListText;
  }
  return nullptr;
}

int MakeTDName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  FAISDirectory dir;
  std::uint8_t font[FAIS_FONT_HEADER] = {};
  std::uint8_t face[FAIS_TYPEFACE_HEADER] = {};
  ReadFAISTags(source, &dir);
  ReadFAISTag(source, dir, font, FAIS_FONT, FAIS_FONT_HEADER);
  ReadFAISTag(source, dir, face, FAIS_TYPEFACE, FAIS_TYPEFACE_HEADER);
  std::string n = "CG";
  // At most six characters follow "CG", so name needs room for 9 bytes. Missing tags leave the
  // buffers zeroed, giving the plain name "CG" and the normal style.
  for (int i = 0; i < 6 && font[0x40 + i]; ++i) n += char(font[0x40 + i]);
  std::strcpy(name, n.c_str());
  char weight[20] = {};
  // The field takes bytes 72 to 90 of the 96-byte header; the array's last zero ends the text.
  CopyCut(weight, reinterpret_cast<const char*>(face + 0x48), 19);
  *pStyle = TDStyle(weight);
  return 1;
}

int PrepTDFont(plat::HFILE source, std::uint16_t* pEmSize) {
  TDState& s = TD();
  // Nothing of an earlier font is kept, but the font list's search goes on.
  plat::dosfs::DirSearch listing = s.search;
  s.Reset();
  s.search = listing;
  // Up to the FileClose below a failure leaves the source open for the caller; after it
  // bSourceClosedByReader tells that it is closed.
  if (!ReadFAISTags(source, &s.dir) || !s.dir.Find(FAIS_FONT) || !s.dir.Find(FAIS_ATTRIB)) {
    WeHaveProblem(MSG_DATA_MISSING);
    return 0;
  }
  ReadFAISTag(source, s.dir, s.FAISFontHeader, FAIS_FONT, FAIS_FONT_HEADER);
  ReadFAISTag(source, s.dir, s.FAISAttribHeader, FAIS_ATTRIB, FAIS_ATTRIB_HEADER);
  ReadFAISTag(source, s.dir, s.FAISTypeFaceHeader, FAIS_TYPEFACE, FAIS_TYPEFACE_HEADER);
  s.lpFAISComplHeader = LoadFAISTag(source, s.dir, FAIS_COMPLEMENT);
  s.lpFAISDesignKern = LoadFAISTag(source, s.dir, FAIS_DESIGN_KERN);
  s.lpFAISKernPairs = LoadFAISTag(source, s.dir, FAIS_KERN_PAIRS);
  s.lpFAISCharWidths = LoadFAISTag(source, s.dir, FAIS_WIDTHS);
  s.lpFAISCharNames = LoadFAISTag(source, s.dir, FAIS_NAMES);
  s.lpFAISCompChar = LoadFAISTag(source, s.dir, FAIS_COMPOSITES);
  s.lpFAISCompCharMetrics = LoadFAISTag(source, s.dir, FAIS_COMPOSITE_METRICS);
  s.lpFAISCompCharNames = LoadFAISTag(source, s.dir, FAIS_COMPOSITE_NAMES);
  s.lpWking = plat::Block::Alloc(TD_WORK_SIZE);
  // Only these two blocks are required. Names, widths, composites and kerning may be empty: their
  // lookups then find nothing and widths read as 0.
  if (!s.lpFAISComplHeader || !s.lpWking) {
    WeHaveProblem(MSG_OUT_OF_MEMORY);
    FreeAll();
    return 0;
  }
  s.nChars = std::max<int>(0, S16(s.FAISFontHeader + 0xEE));
  s.wOutlineUnits = U16(s.FAISAttribHeader + 4);
  if (s.wOutlineUnits == 0) {
    // Nothing could be scaled or placed without it.
    WeHaveProblem(MSG_DATA_MISSING);
    FreeAll();
    return 0;
  }
  // nChars must be set by now, as it bounds the names cleaned; the composite count comes from the
  // block loaded above.
  CleanNames(s.lpFAISCharNames, s.nChars);
  CleanNames(s.lpFAISCompCharNames, CompositeCount());
  *pEmSize = 512;
  plat::FileClose(source);
  Conv().bSourceClosedByReader = true;

  if (!FindComplement()) {
    WeHaveProblem(MSG_NO_COMPLEMENT);
    FreeAll();
    return 0;
  }
  if (!ReadHiQDirectory()) {
    WeHaveProblem(MSG_UNKNOWN_TAG);
    FreeAll();
    return 0;
  }
  // A key whose entry stays 0 takes no part in the sector kerning.
  std::fill(std::begin(s.awCGIndex), std::end(s.awCGIndex), std::uint16_t(0));
  s.wCurrOurKey = 32;
  // The extra keys are shared with other readers, so those of an earlier font must be cleared
  // here.
  Extra().wNumExtraChars = 0;
  Keys().nLastChar = 128;
  const std::int32_t em = s.wOutlineUnits;
  // Sets the divisor that Width uses. With an em of 1000, case 2 gives 512 and a width of 500
  // stays 500, while the default gives 1000 and the same width becomes 256. The product fits 32
  // bits, the em being at most 65535.
  switch (s.FAISAttribHeader[3]) {
    case 1:
      s.nWidthUnits = em * 512 / 54;
      break;
    case 2:
      s.nWidthUnits = em * 512 / 1000;
      break;
    default:
      s.nWidthUnits = em;
      break;
  }
  return 1;
}

int ParseTDFont(plat::HFILE /*source*/, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  TDState& s = TD();
  // The work block exists only between a successful preparation and the close step; without it
  // there is nothing to deliver.
  if (!s.lpWking) return 0;
  plat::ui::PumpMessages();
  // A reference: stepping k moves the shared position, so keys skipped in this call are not tried
  // again in the next.
  std::uint16_t& k = s.wCurrOurKey;
  for (;;) {
    const bool extra = k >= 256;
    // The count is read anew each turn, since composites among keys 32 to 255 add extra keys that
    // are then delivered from 256 on. 0 tells the caller that the font is done.
    if (extra && k >= 256 + Extra().wNumExtraChars) return 0;
    int index = -1, composite = -1;
    if (!extra) {
      // In this mode a key is a position: key 33 takes record 0, key 34 record 1. Key 32 is passed
      // over, and a position without an access code falls through to the searches by name and
      // code.
      if (s.FAISAttribHeader[1] != 0) {
        Qgl().fHead.bytes[QGLHEADER::kStdEncoding] = 0;
        if (k == 32) k = 33;
        const int i = k - 33;
        if (i < CharRecords() && AccessCode(i) != 0) index = i;
      }
      if (index < 0 && s.lpFAISCharNames) {
        // Names are tried before codes, and within each a simple character before a composite, so
        // at most one of index and composite is set.
        index = FindCGName(szPSNames[k - 32]);
        if (index < 0 && s.lpFAISCompCharNames) composite = FindCGCompName(szPSNames[k - 32]);
      }
      if (index < 0 && composite < 0) {
        index = FindCGCode(anCGCodes[k - 32]);
        if (index < 0 && s.lpFAISCompChar) composite = FindCGCompCode(anCGCodes[k - 32]);
      }
      if (index < 0 && composite < 0) {
        ++k;
        continue;
      }
    }
    if (composite >= 0) {
      std::uint16_t code = 0;
      int parts = 0;
      std::size_t at = 0;
      // The part count comes from the file, so it is checked before anything is built; a damaged
      // composite costs only its own key.
      if (!FindCompParts(composite, &code, &parts, &at) || parts > TD_MAX_PARTS || parts < 0) {
        WeHaveProblem(MSG_DATA_CORRUPTED);
        ++k;
        continue;
      }
      s.wCurrAccessCode = code;
      *phOutline = plat::Block::Alloc(2 + std::size_t(HIQ_PENTETS) * PENTET_SIZE);
      if (!*phOutline) {
        WeHaveProblem(MSG_OUT_OF_MEMORY);
        ++k;
        continue;
      }
      plat::Block& out = *phOutline;
      int n = 0;
      for (int p = 0; p < parts; ++p, at += 6) {
        const std::uint16_t comp = std::uint16_t(BlockI16(s.lpFAISCompChar, at));
        const int dx = BlockI16(s.lpFAISCompChar, at + 2), dy = BlockI16(s.lpFAISCompChar, at + 4);
        const std::uint16_t key = KeyOfCGCode(comp);
        // The sixteenth extra key is taken back and its part dropped, so extra keys end at 270.
        // The loop header still moves at past the 6 bytes of the dropped part.
        if (Extra().wNumExtraChars == 16) {
          Extra().wNumExtraChars = TD_MAX_EXTRA;
          WeHaveProblem(MSG_TOO_COMPLEX);
          continue;
        }
        if (key == k) {
          // A composite that includes itself would never end.
          WeHaveProblem(MSG_DATA_CORRUPTED);
          continue;
        }
        // Each part becomes two pentets: its offset, then a reference with the key split into low
        // and high byte. Key 258 is stored as 2 and 1.
        PutPentet(out, std::size_t(n++), {ToEm(dx, s.wOutlineUnits), ToEm(dy, s.wOutlineUnits), PF_MOVETO});
        PutPentet(out, std::size_t(n++), {std::int16_t(key & 0xFF), std::int16_t(key >> 8), PF_REFERENCE});
      }
      SetPentetCount(out, std::uint16_t(n));
      // Composite metrics are records of 14 bytes with the width in the first word.
      DeliverCommon(k, Width(s.lpFAISCompCharMetrics, 14 * std::size_t(composite)), pWidth, pKey);
      Keys().nLastChar = std::max<std::uint16_t>(Keys().nLastChar, *pKey);
      return 1;
    }
    if (!extra) {
      s.wCurrAccessCode = AccessCode(index);
      s.wCurrCGCharID = CharID(index);
      // An index found by name can lie past the records of the complement header; code and ID then
      // read as 0 and the key is tried by its code below.
      if (s.wCurrAccessCode != 0 && s.wCurrCGCharID != 0) {
        // Remembers the record for KernTDFont, which finds a key's kerning record by the same
        // index.
        s.awCGIndex[k] = std::uint16_t(index);
        ReadScaled(phOutline);
        DeliverCommon(k, Width(s.lpFAISCharWidths, 4 * std::size_t(index)), pWidth, pKey);
        Keys().nLastChar = std::max<std::uint16_t>(Keys().nLastChar, *pKey);
        return 1;
      }
    }
    // By code: the extra keys, and keys whose record has no code or ID.
    const std::uint16_t code = extra ? Extra().awExtraChars[k - 256] : anCGCodes[k - 32];
    const int byCode = FindCGCode(code);
    if (byCode < 0) {
      ++k;
      continue;
    }
    // awCGIndex is not set on this path: it has 256 entries and an extra key would lie beyond
    // them. Keys delivered here therefore get no sector kerning.
    s.wCurrCGCharID = CharID(byCode);
    ReadScaled(phOutline);
    DeliverCommon(k, Width(s.lpFAISCharWidths, 4 * std::size_t(byCode)), pWidth, pKey);
    return 1;
  }
}

void CloseTDFont(plat::HFILE /*source*/) {
  // The kern step needs the tags of the selected file, not the complement.
  TDState& s = TD();
  // The kern step works from blocks already in memory, so the complement, its two HiQ blocks and
  // the work block can go now, while the kerning tables must stay.
  if (s.hComplement > 0) plat::FileClose(s.hComplement);
  s.hComplement = 0;
  s.lpFAISCharOffsets.Free();
  s.lpFAISCharIDs.Free();
  s.lpWking.Free();
}

void KernTDFont(plat::HFILE /*source*/, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  TDState& s = TD();
  bool kerning = false;
  // The limit in 1/512 em, rounded down: 2 percent gives 10. It applies to the sector kerning
  // only; the pairs of tag 214 are taken whatever their amount.
  const int threshold = Conv().nPercentKern * 512 / 100;
  if (s.lpFAISDesignKern) {
    const std::string format = LoadConverterString(MSG_KERNING);
    const int sign = BlockI16(s.lpFAISDesignKern, 0), unit = BlockI16(s.lpFAISDesignKern, 2);
    // Clamped to the 4 sectors a record holds, so that DoSectorKern is not asked for more than the
    // eight words read.
    const int sectors = std::clamp<int>(BlockI16(s.lpFAISDesignKern, 4), 0, TD_KERN_SECTORS);
    auto record = [&](int index, std::int16_t* r) {
      const std::size_t at = kKernStart + kKernRecord * std::size_t(index);
      if (at + kKernRecord > s.lpFAISDesignKern.size()) return false;
      for (int w = 0; w < 8; ++w) r[w] = BlockI16(s.lpFAISDesignKern, at + 2 * std::size_t(w));
      return true;
    };
    bool failed = false;
    for (int i = 32; i < 256; ++i) {
      StatusShowKey(format, i);
      std::int16_t left[8];
      if (s.awCGIndex[i] == 0 || !record(s.awCGIndex[i], left)) continue;
      for (int j = 32; j < 256; ++j) {
        std::int16_t right[8];
        if (s.awCGIndex[j] == 0 || !record(s.awCGIndex[j], right)) continue;
        std::int32_t v = DoSectorKern(left, right, sectors, sign);
        // Brings the amount to 1/512 em. The integer divisions cut toward zero: -50 in unit 2
        // gives -25600 / 1000 = -25. Other units are taken as they are.
        switch (unit) {
          case 0:
            v = ToEm(v, s.wOutlineUnits);
            break;
          case 1:
            v = v * 512 / 54;
            break;
          case 2:
            v = v * 512 / 1000;
            break;
          default:
            break;
        }
        // After the first failed AddKern no more pairs are added here, though the loops run to the
        // end. Having met a pair above the limit is enough to suppress the message about missing
        // kerning.
        if (std::abs(v) > threshold && !failed) {
          kerning = true;
          if (!AddKern(std::uint16_t(i), std::uint16_t(j), std::int16_t(v), entries, firstKey)) failed = true;
        }
      }
    }
  }
  if (s.lpFAISKernPairs) {
    const int count = std::max<int>(0, BlockI16(s.lpFAISKernPairs, 0));
    // The count comes from the file, so each 6-byte pair (left key, right key, amount) must also
    // lie whole inside the block.
    for (int p = 0; p < count && std::size_t(2 + 6 * (p + 1)) <= s.lpFAISKernPairs.size(); ++p) {
      const std::size_t at = 2 + 6 * std::size_t(p);
      const std::uint16_t left = std::uint16_t(BlockI16(s.lpFAISKernPairs, at));
      const std::uint16_t right = std::uint16_t(BlockI16(s.lpFAISKernPairs, at + 2));
      const std::int16_t amount = Width(s.lpFAISKernPairs, at + 4);
      kerning = true;
      // A right key of 0 would end the key's list and hide the pairs after it.
      if (right == 0 || int(left) - int(firstKey) < 0 || int(left) - int(firstKey) >= QGL_NUM_ENTRIES)
        continue;
      AddKern(left, right, amount, entries, firstKey);
    }
  }
  // The kern step is the last user of the tables, so everything still held is released here.
  FreeAll();
  if (!kerning) WeHaveProblem(MSG_NO_KERNING);
}
