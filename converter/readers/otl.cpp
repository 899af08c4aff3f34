// The TypeFoundry OTL reader.
#include "converter/readers/otl.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "converter/core/fields.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/exporters/otl_writer.h"
#include "converter/readers/compress.h"
#include "converter/readers/sector_kern.h"
#include "converter/readers/lister.h"

namespace {

constexpr int MSG_OUT_OF_MEMORY = 38;
constexpr int MSG_UNREADABLE = 43;
constexpr int MSG_KERNING = 85;
constexpr int MSG_TOO_MANY_POINTS = 112;

// Made on first use: a run that never needs it writes none of its pages.
TFState& TypeFoundry() {
  static TFState state;
  return state;
}

// These four read the shared header, so they answer for the font whose header MakeTFName or PrepTF
// read last. The offset isn't checked.
std::uint8_t H8(int off) { return TypeFoundry().OtlHeader[off]; }
std::uint16_t H16(int off) { return GetLE16(TypeFoundry().OtlHeader + off); }
std::int16_t HS16(int off) { return std::int16_t(H16(off)); }
std::uint32_t H32(int off) { return GetLE32(TypeFoundry().OtlHeader + off); }

bool ReadHeader(plat::HFILE h, std::uint8_t* out) {
  std::memset(out, 0, TF_HEADER_SIZE);
  return plat::FileSeek(h, 0, 0) == 0 && plat::FileRead(h, out, TF_HEADER_SIZE) == TF_HEADER_SIZE;
}

// Gives an empty string when no valid font is selected. The length is bounded because a name may
// fill its slot without a NUL.
std::string SelectedFile() {
  const ConvertState& c = Conv();
  if (c.iFontSelected < 0 || c.iFontSelected >= MAX_AVAIL_FONTS) return {};
  return std::string(c.szFontFiles[c.iFontSelected], strnlen(c.szFontFiles[c.iFontSelected], FONTFILE_LEN));
}

// floor(v / units * 512 + 0.5), held to 16 bits.
std::int16_t ToEm(long v, std::uint16_t units) {
  // units must not be 0, which PrepTF ensures. Halves round up for both signs; 500 of 1000 units
  // give 256.
  const double r = std::floor(double(v) / double(units) * TF_EM + 0.5);
  return std::int16_t(std::clamp(r, -32768.0, 32767.0));
}

std::uint32_t OffsetEntry(std::uint16_t key) {
  // The table starts at the font's first key: with first key 33, key 35 is entry 2, at byte 8.
  // Keys outside the table count as absent.
  const int i = int(key) - int(H8(OTL_H_FIRST));
  if (i < 0 || i * 4 + 4 > TF_TABLE_BYTES || !TypeFoundry().lpOffsets) return OTL_ABSENT;
  return GetLE32(TypeFoundry().lpOffsets.data() + 4 * i);
}

// Sector row of a key, indexed by the key itself and not from the first key. Null once KernTF has
// dropped the table or when the key lies beyond it.
std::int16_t* Row(std::uint16_t key) {
  TFState& s = TypeFoundry();
  if (!s.bHaveSectors || std::size_t(key + 1) * std::size_t(s.nStride) > s.aSectors.size()) return nullptr;
  return s.aSectors.data() + std::size_t(key) * std::size_t(s.nStride);
}

// Reads and decodes the character of key k into a new pentet buffer.
void ReadTFChar(plat::HFILE source, std::uint16_t k, plat::Block* phOutline, std::int16_t* pWidth) {
  TFState& s = TypeFoundry();
  std::uint8_t* d = s.lpDefn.data();
  std::memset(d, 0, TF_DEF_BUFFER);
  // The entry is relative to the start of the definitions. Adding in 64 bits keeps a huge entry
  // from wrapping round to a valid position.
  const std::uint64_t at = std::uint64_t(OffsetEntry(k)) + H32(OTL_H_DEFS_POS);
  if (at < 0x7FFFFFFF && plat::FileSeek(source, long(at), 0) == long(at))
    plat::FileRead(source, d, TF_DEF_BUFFER);

  plat::Block& out = *phOutline;
  SetPentetCount(out, 0);
  const int n = s.nSectors;
  int maxL = 0, maxR = 0;
  std::int16_t* row = Row(k);
  for (int i = 0; i < n; ++i) {
    // After 10 bytes come n left extents, n right extents, a length word and the outline data.
    // With 8 sectors these start at bytes 10, 18, 26 and 28.
    const int l = std::int8_t(d[10 + i]), r = std::int8_t(d[10 + n + i]);
    maxL = std::max(maxL, l), maxR = std::max(maxR, r);
    if (row) row[2 * i] = std::int16_t(l), row[2 * i + 1] = std::int16_t(r);
  }
  // The extra last pair of the row keeps the largest extents, which KernTF needs for the normal
  // spacing.
  if (row) row[2 * n] = std::int16_t(maxL), row[2 * n + 1] = std::int16_t(maxR);
  const std::int32_t scale = HS16(OTL_H_SECTOR_SCALE);
  const std::uint16_t units = H16(OTL_H_UNITS);
  // Extents count in 64ths of the sector scale: with scale 128, an extent of 10 is 20 font units.
  const std::int32_t maxLu = scale * maxL / 64, maxRu = scale * maxR / 64;
  *pWidth = ToEm(long(maxLu) + long(maxRu), units);

  const std::size_t dataAt = std::size_t(12 + 2 * n);
  // The stored length is cut to what remains of the buffer, whatever the file claims.
  const std::size_t len = std::min<std::size_t>(GetLE16(d + 10 + 2 * n), TF_DEF_BUFFER - dataAt);
  const std::uint8_t* p = d + dataAt;
  std::uint8_t kind = PF_MOVETO;
  int count = 0;
  for (std::size_t i = 0; i < len;) {
    const std::uint8_t b = p[i];
    // A byte with either of its top two bits set is a command whose low three bits choose the kind
    // of the points that follow. Other bytes begin a three-byte point.
    if (b & 0xC0) {
      const int m = b & 7;
      if (m >= OTL_KIND_END) break;
      kind = m == OTL_KIND_MOVE ? PF_MOVETO : m == OTL_KIND_LINE ? PF_LINETO : PF_CONTROL;
      ++i;
      continue;
    }
    if (i + 3 > len) break;
    if (count >= TF_MAX_PENTETS) {
      SetProblemArg(k);
      WeHaveProblem(MSG_TOO_MANY_POINTS);
      break;
    }
    int x = 0, y = 0;
    GetOtlPoint(p + i, &x, &y);
    i += 3;
    // Adding the left extent makes the advance width start at 0: with maxLu 20, an x of -20
    // becomes 0.
    const std::int16_t shifted = std::int16_t(x + maxLu);
    PutPentet(out, std::size_t(count), {ToEm(shifted, units), ToEm(y, units), kind});
    // Tested before count goes up, so this looks at the point before the one just stored. After a
    // curve command the kinds run control, control, curve end and then start over, which lets one
    // command cover several curves.
    const bool prevControl =
        count > 0 && (GetPentet(out, std::size_t(count - 1)).flag & PF_KINDMASK) == PF_CONTROL;
    ++count;
    if (kind == PF_CONTROL && prevControl)
      kind = PF_CURVEEND;
    else if (kind == PF_CURVEEND)
      kind = PF_CONTROL;
  }
  SetPentetCount(out, std::uint16_t(count));
  out.Resize(std::size_t(count) * PENTET_SIZE + 2);
  // The points are already in 512ths here, so TF_EM is the right unit.
  if (Report().bCompressEnabled) CompressPents(phOutline, TF_EM);
}

}  // namespace

TFState& TF() { return TypeFoundry(); }

// A weight of 700 or more is bold; a nonzero italic word multiplies the code by 4.
std::uint16_t TFStyle(const std::uint8_t* header) {
  std::uint16_t style = GetLE16(header + OTL_H_WEIGHT) >= 700 ? STYLE_BOLD : STYLE_NORMAL;
  if (GetLE16(header + OTL_H_ITALIC) != 0) style = std::uint16_t(style * 4);
  return style;
}

const char* GetTFFont(int first) {
  TFState& s = TypeFoundry();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  // Ready-made answers come back for a full page, where the text is still that of the last font
  // listed, and for the end of the list.
  switch (NextListedFile(s.search, first, "*.otl", &fd)) {
    case ListedStep::PageFull:
      return s.szListText;
    case ListedStep::End:
      return nullptr;
    case ListedStep::Next:
      break;
  }

  // One byte more than is read, so the title ends in a NUL even when all 50 bytes are filled.
  char title[TF_TITLE_READ + 1] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    std::uint8_t head[TF_HEADER_SIZE];
    if (ReadHeader(h, head)) {
      const long at = long(GetLE32(head + OTL_H_TITLE_POS));
      if (at >= 0 && plat::FileSeek(h, at, 0) == at) plat::FileRead(h, title, TF_TITLE_READ);
    }
    plat::FileClose(h);
  }
  // A file without a readable title is listed under its name; converting it
  // says what is wrong with it.
  for (char& ch : title)
    if (ch && static_cast<unsigned char>(ch) < 0x20) ch = ' ';
  if (!title[0]) {
    CopyCut(title, fd.name.c_str(), TF_TITLE_READ);
    if (char* dot = std::strchr(title, '.')) *dot = '\0';
  }
  // NextListedFile has checked this index; the count rises after all the slots are filled.
  const int i = c.nNumAvailFonts;
  CopyCut(c.szShortFaceNames[i], title, SHORTFACE_LEN - 1);
  CopyCut(c.szFaceNames[i], title, FACENAME_LEN - 1);
  CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  CopyCut(s.szListText, c.szShortFaceNames[i], SHORTFACE_LEN - 1);
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeTFName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  std::string file = SelectedFile();
  file = file.substr(0, file.find('.'));
  std::strcpy(name, file.c_str());
  // The header is read into the shared state and zeroed first, so the style comes from this file
  // and not from an earlier font.
  ReadHeader(source, TypeFoundry().OtlHeader);
  *pStyle = TFStyle(TypeFoundry().OtlHeader);
  return 1;
}

int PrepTF(plat::HFILE source, std::uint16_t* pEmSize) {
  TFState& s = TypeFoundry();
  s.lpDefn.Free();
  s.lpOffsets.Free();
  s.aSectors.clear();
  s.bHaveSectors = false;
  // Zero units would make ToEm divide by zero, and a zero sector scale would reduce all widths and
  // kern amounts to 0.
  if (!ReadHeader(source, s.OtlHeader) || H16(OTL_H_UNITS) == 0 || HS16(OTL_H_SECTOR_SCALE) == 0) {
    SetProblemArg(SelectedFile().c_str());
    WeHaveProblem(MSG_UNREADABLE);
    return 0;
  }
  s.lpDefn = plat::Block::Alloc(TF_DEF_BUFFER);
  s.lpOffsets = plat::Block::Alloc(TF_TABLE_BYTES);
  if (!s.lpDefn || !s.lpOffsets) {
    CloseTF(source);
    return 0;
  }
  // A table cut short by the end of the file leaves its last keys absent.
  const long got = plat::FileRead(source, s.lpOffsets.data(), TF_TABLE_BYTES);
  // The table was read from where the header read stopped, so no seek may come between the two. A
  // partial entry is dropped: 10 bytes read keep 8, and the fill starts at byte 8.
  std::memset(s.lpOffsets.data() + std::max(got, 0L) / 4 * 4, 0xFF,
              std::size_t(TF_TABLE_BYTES - std::max(got, 0L) / 4 * 4));
  // The mask holds the count to 15. A row has a left and right word per sector plus the pair of
  // maxima, so 8 sectors make 18 words.
  s.nSectors = H8(OTL_H_SECTORS) & 15;
  s.nStride = (s.nSectors + 1) * 2;
  // Rows start as zeros, and ReadTFChar fills them as characters are parsed; KernTF depends on
  // that having happened.
  s.aSectors.assign(std::size_t(H8(OTL_H_LAST) + 1) * std::size_t(s.nStride), 0);
  s.bHaveSectors = true;
  s.wCurrKey = H8(OTL_H_FIRST);
  *pEmSize = TF_EM;
  char notice[OTL_COPYRIGHT_SIZE] = {};
  CopyCut(notice, reinterpret_cast<const char*>(s.OtlHeader + OTL_H_COPYRIGHT), OTL_COPYRIGHT_SIZE - 1);
  std::snprintf(Conv().szCopyrightNotice, COPYRIGHT_LEN, "%s", notice);
  return 1;
}

int ParseTF(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  TFState& s = TypeFoundry();
  if (!s.lpDefn || !s.lpOffsets) return 0;
  while (s.wCurrKey <= H8(OTL_H_LAST)) {
    // The key moves on before anything can fail, so the next pass takes the next key.
    const std::uint16_t k = s.wCurrKey++;
    if (OffsetEntry(k) == OTL_ABSENT) continue;
    plat::Block b = plat::Block::Alloc(TF_PENTET_BUFFER);
    if (!b) {
      // Without a buffer there is nothing to deliver: the key is passed over.
      WeHaveProblem(MSG_OUT_OF_MEMORY);
      continue;
    }
    *phOutline = std::move(b);
    ReadTFChar(source, k, phOutline, pWidth);
    *pKey = k;
    return 1;
  }
  return 0;
}

// Leaves the sector table in place. KernTF needs just that table and the header, and drops the
// table itself.
void CloseTF(plat::HFILE /*source*/) {
  TypeFoundry().lpDefn.Free();
  TypeFoundry().lpOffsets.Free();
}

void KernTF(plat::HFILE /*source*/, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  TFState& s = TypeFoundry();
  if (!s.bHaveSectors) return;
  const std::string format = LoadConverterString(MSG_KERNING);
  const int first = H8(OTL_H_FIRST), last = H8(OTL_H_LAST);
  const int n = s.nSectors;
  const std::int32_t scale = HS16(OTL_H_SECTOR_SCALE);
  const std::uint16_t units = H16(OTL_H_UNITS);
  // The percentage is taken of the 512-unit em and rounded down: 2 percent gives 10, so amounts of
  // 11 and more, either way, become pairs.
  const int threshold = Conv().nPercentKern * 512 / 100;
  auto hasOutline = [&](int key) {
    const int i = key - int(firstKey);
    // Keys up to 32 and keys without an entry in the output font take no part in kerning.
    return key > 32 && i >= 0 && i < QGL_NUM_ENTRIES && entries && entries[i].wOffset != 0;
  };
  bool failed = false;
  for (int i = first; i <= last; ++i) {
    StatusShowKey(format, i);
    if (!hasOutline(i)) continue;
    const std::int16_t* left = Row(std::uint16_t(i));
    for (int j = first; j <= last && left; ++j) {
      if (!hasOutline(j)) continue;
      const std::int16_t* right = Row(std::uint16_t(j));
      if (!right) continue;
      // Subtracts the normal distance, the left character's largest right extent plus the right
      // one's largest left extent, so a negative result pulls the pair together. With scale 128
      // and 1000 units, a raw -5 is -10 font units and -5 in the em.
      const int raw = DoSectorKern(left, right, n, 1) - (left[2 * n + 1] + right[2 * n]);
      const std::int16_t t = std::int16_t(scale * raw / 64);
      const std::int16_t amount = ToEm(t, units);
      // Once AddKern has refused a pair, no more are offered, though the loops and the status
      // display run on.
      if (std::abs(int(amount)) > threshold && !failed &&
          !AddKern(std::uint16_t(i), std::uint16_t(j), amount, entries, firstKey))
        failed = true;
    }
  }
  s.aSectors.clear();
  s.bHaveSectors = false;
}
