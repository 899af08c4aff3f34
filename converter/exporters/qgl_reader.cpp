// The QGL font reader.
#include "converter/exporters/qgl_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>

#include "converter/core/convert_state.h"
#include "converter/core/fields.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"

namespace {

constexpr char kDefaultName[] = "DefaultName";
constexpr int kNameFieldSize = QGLHEADER::kPSNameSize;

// Flag byte produced by each point command.
constexpr std::uint8_t kCommandFlag[8] = {0x0C, 0x44, 0x54, 0x44, 0x84, 0x94, 0xA4, 0xC0};

bool ReadAt(plat::HFILE fd, std::uint32_t pos, void* buf, long n) {
  if (plat::FileSeek(fd, long(pos), 0) != long(pos)) return false;
  return plat::FileRead(fd, buf, n) == n;
}

bool ReadWordAt(plat::HFILE fd, std::uint32_t pos, std::uint16_t* out) {
  std::uint8_t b[2];
  if (!ReadAt(fd, pos, b, 2)) return false;
  *out = GetLE16(b);
  return true;
}

// The short face name of the block at pos: its first blank-delimited word.
// Returns false when nothing could be read (the name then counts as empty).
void ReadShortFaceName(plat::HFILE fd, std::uint32_t pos, char* word, std::size_t wordSize) {
  char field[kNameFieldSize + 1] = {};
  if (plat::FileSeek(fd, long(pos) + QGLHEADER::kPSName, 0) == long(pos) + QGLHEADER::kPSName) {
    long got = plat::FileRead(fd, field, kNameFieldSize);
    if (got < 0) got = 0;
    field[got] = '\0';
  }
  const char* p = field;
  while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
  std::size_t n = 0;
  while (p[n] && !std::isspace(static_cast<unsigned char>(p[n])) && n + 1 < wordSize) ++n;
  std::memcpy(word, p, n);
  word[n] = '\0';
}

// Puts a face name into list slot i: at most 24 characters as the short
// name, 39 as the full one.
void SetFaceNames(int i, const char* word) {
  ConvertState& c = Conv();
  if (i < 0 || i >= MAX_AVAIL_FONTS) return;
  CopyCut(c.szShortFaceNames[i], word, QGL_SHORT_NAME_MAX);
  CopyCut(c.szFaceNames[i], word, QGL_FACE_NAME_MAX);
}

// The n bytes at fd's position where the cached block holds them (fewer
// when the block runs to the end of the file first), the position moved on
// as a read moves it; null when the cache does not serve the read.
const std::uint8_t* CachedHere(plat::HFILE fd, long n, long* got) {
  const QglReaderState& s = QglReader();
  if (fd == 0 || fd != s.hCached || !s.blockCache || n <= 0) return nullptr;
  const long pos = plat::FileTell(fd);
  const long rel = pos - long(s.dwHoldPosQgl);
  if (rel < 0) return nullptr;
  if (std::size_t(rel) + std::size_t(n) <= s.blockCache.size()) {
    *got = n;
  } else if (s.bCacheToEnd && std::size_t(rel) <= s.blockCache.size()) {
    // A read running past the end of the file gives what is left there.
    *got = long(s.blockCache.size()) - rel;
  } else {
    return nullptr;
  }
  plat::FileSeek(fd, pos + *got, 0);
  return s.blockCache.data() + rel;
}

bool IsListable(const plat::dosfs::FindData& fd) { return fd.size > std::uint32_t(QGL_HEADER_SIZE); }

// ---- decoding --------------------------------------------------------------

// One character's decoding: the shared output cursor over the points, the
// flag staging, the pen and the keys being decoded (for include loops).
struct Decoder {
  plat::HFILE fd;
  std::uint8_t* points;  // lpBlock + 4
  int capacity;          // entries the caller's block has room for, closing entry included
  std::uint8_t* flags;   // staging
  int cursor = 0;
  std::uint16_t penX = 0, penY = 0;  // 16-bit, wrapping as the points do
  std::uint16_t stack[QGL_MAX_INCLUDE_DEPTH + 2] = {};
  int depth = 0;
  bool refused = false;
  bool topEmpty = false;  // the character's own read gave nothing

  // Points may be appended while there is room for them and, at the end,
  // the closing entry.
  bool Room() const { return cursor < QGL_STAGE_POINTS && cursor + 1 < capacity; }

  void Append(std::uint8_t flag) {
    PutLE16(points + 4 * cursor, penX);
    PutLE16(points + 4 * cursor + 2, penY);
    flags[cursor] = flag;
    ++cursor;
  }
  void MarkEnd(int i) { flags[i] = std::uint8_t((flags[i] | PF_CONTOUREND) & ~PF_INSIDE); }

  bool OnStack(std::uint16_t key) const {
    for (int i = 0; i < depth; ++i)
      if (stack[i] == key) return true;
    return false;
  }

  int Level() {
    // The tris straight from the cached block; a read into the window
    // where the cache does not hold them.
    std::array<std::uint8_t, QGL_TRI_WINDOW * TRI_SIZE> window;
    long got = 0;
    const std::uint8_t* tris = CachedHere(fd, long(window.size()), &got);
    if (!tris) {
      got = plat::FileRead(fd, window.data(), long(window.size()));
      tris = window.data();
    }
    if (got <= 0) {
      if (depth == 1) topEmpty = true;
      return 0;
    }
    const int count = int(got / TRI_SIZE);
    int n = 0;
    bool ended = false;
    for (int t = 0; t < count && n < QGL_STAGE_POINTS; ++t) {
      const std::uint8_t* tri = tris + std::size_t(t) * TRI_SIZE;
      const int cmd = tri[0] & 0x0F;
      if (cmd == TRI_END) {
        ended = true;
        break;
      }
      if (cmd == TRI_INCLUDE) {
        const std::uint16_t penXWas = penX, penYWas = penY;
        const std::uint16_t key = std::uint16_t(tri[1] | (tri[2] << 8));
        if (OnStack(key) || depth > QGL_MAX_INCLUDE_DEPTH) {
          refused = true;
        } else if (SeekToCharDefn(key, fd)) {
          stack[depth++] = key;
          n += Level();
          --depth;
        }
        penX = penXWas;
        penY = penYWas;
        continue;
      }
      if (cmd > TRI_INCLUDE) continue;
      if (!Room()) break;
      const std::uint8_t flag = kCommandFlag[cmd];
      if (cmd == TRI_MOVETO && n > 0 && cursor > 0 && (flags[cursor - 1] & PF_KINDMASK) != PF_MOVETO)
        MarkEnd(cursor - 1);
      penX = std::uint16_t(penX + ReadX(tri[1], tri[0]));
      penY = std::uint16_t(penY + ReadY(tri[2], tri[0]));
      Append(flag);
      ++n;
    }
    // A definition cut off by the end of the file; what follows a complete
    // one (kern lists of 4-byte records) may well end off the tri grid.
    if (!ended && got % TRI_SIZE) refused = true;
    if (n > 1 && cursor >= 2 && (flags[cursor - 2] & PF_KINDMASK) != PF_MOVETO) MarkEnd(cursor - 1);
    return n;
  }
};

}  // namespace

void QglReaderState::Reset() { *this = QglReaderState(); }
// Made on first use: a run that never needs it writes none of its pages.
QglReaderState& QglReader() {
  static QglReaderState state;
  return state;
}

const char* GetTavixFont(int bFirst) {
  QglReaderState& s = QglReader();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  if (bFirst && c.nNumAvailFonts >= MAX_AVAIL_FONTS) {
    plat::dosfs::DirSearch probe = s.search;
    while (probe.Next(&fd))
      if (IsListable(fd)) return s.szDisplayName[0] ? s.szDisplayName : "";
    return nullptr;
  }
  bool more;
  if (bFirst) {
    c.nNumAvailFonts = 0;
    more = s.search.First(ListPattern("*.qgl"), 0, &fd);
  } else {
    more = s.search.Next(&fd);
  }
  while (more && !IsListable(fd)) more = s.search.Next(&fd);
  if (!more || c.nNumAvailFonts < 0 || c.nNumAvailFonts >= MAX_AVAIL_FONTS) return nullptr;

  const int i = c.nNumAvailFonts;
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  char word[kNameFieldSize + 1] = {};
  if (h != plat::HFILE_ERROR) {
    ReadShortFaceName(h, 0, word, sizeof word);
    plat::FileClose(h);
    // A font without a name is listed under one; the file is not touched
    // (listing never writes).
    if (!word[0]) std::strcpy(word, kDefaultName);
  }
  SetFaceNames(i, word);
  CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  ++c.nNumAvailFonts;

  std::size_t n = 0;
  while (n < 8 && fd.name[n] && fd.name[n] != '.') ++n;
  for (std::size_t k = 0; k < n; ++k) {
    char ch = fd.name[k];
    if (k > 0 && ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
    s.szDisplayName[k] = ch;
  }
  s.szDisplayName[n] = '\0';
  return s.szDisplayName;
}

std::int16_t SetWeight(plat::HFILE fd) {
  std::uint32_t pos = 0;
  std::uint16_t result = 0;
  // Positions strictly increase and every read past the end fails, so the
  // walk ends; the count bound only keeps a huge file of tiny blocks short.
  for (int guard = 0; guard < 65536; ++guard) {
    std::uint16_t style = 0, len = 0;
    if (!ReadWordAt(fd, pos + QGLHEADER::kStyle, &style)) break;
    if (style != STYLE_NORMAL && style != STYLE_BOLD && style != STYLE_ITALIC && style != STYLE_BOLDITALIC)
      style = STYLE_NORMAL;
    result |= style;
    if (!ReadWordAt(fd, pos, &len) || len == 0) break;
    pos += len;
  }
  return std::int16_t(result);
}

int RedoFileParams(int nFont, int iSlot, plat::HFILE fd) {
  std::uint32_t pos = 0;
  for (int k = 0; k < nFont; ++k) {
    std::uint16_t len = 0;
    if (!ReadWordAt(fd, pos, &len) || len == 0) break;
    std::uint32_t next = pos + len;
    // Past the end there is no block to select: keep the last one that exists.
    std::uint8_t probe;
    if (!ReadAt(fd, next, &probe, 1)) break;
    pos = next;
  }
  QglReader().dwHoldPosQgl = pos;
  char word[kNameFieldSize + 1];
  ReadShortFaceName(fd, pos, word, sizeof word);
  SetFaceNames(iSlot, word);
  return 1;
}

namespace {

// The most a block can span from its start: its 16-bit offsets reach 64 KiB
// in, and a kern list may start right there.
constexpr long kBlockSpan = 0x10000L + QGL_MAX_KERNS_PER_KEY * QGL_KERNPAIR_SIZE;

void DropPrefetch() {
  QglReader().prefetch.Free();
  QglReader().hPrefetched = 0;
  QglReader().dwPrefetchPos = 0;
  QglReader().bPrefetchToEnd = false;
}

}  // namespace

int ReadSelectedHeader(plat::HFILE fd) {
  QglReaderState& s = QglReader();
  DropPrefetch();
  QGLHEADER h;
  const long pos = long(s.dwHoldPosQgl);
  const long len = plat::FileLength(fd);
  const long want = std::min(kBlockSpan, len - pos);
  plat::Block b = want >= QGL_HEADER_SIZE ? plat::Block::Alloc(std::size_t(want)) : plat::Block();
  if (b && plat::FileSeek(fd, pos, 0) == pos) {
    const long got = plat::FileRead(fd, b.data(), want);
    if (got < QGL_HEADER_SIZE) return 0;
    std::memcpy(h.bytes.data(), b.data(), QGL_HEADER_SIZE);
    s.QglHeader = h;
    s.bPrefetchToEnd = pos + got == len;
    if (b.Resize(std::size_t(got))) {
      s.prefetch = std::move(b);
      s.hPrefetched = fd;
      s.dwPrefetchPos = s.dwHoldPosQgl;
    }
    return 1;
  }
  if (!ReadAt(fd, s.dwHoldPosQgl, h.bytes.data(), QGL_HEADER_SIZE)) return 0;
  s.QglHeader = h;
  return 1;
}

int LoadQglCharEntries(plat::HFILE fd) {
  QglReaderState& s = QglReader();
  const std::uint16_t first = s.QglHeader.u16(QGLHEADER::kFirstChar);
  const std::uint16_t last = s.QglHeader.u16(QGLHEADER::kLastChar);
  int n = last < first ? 0 : std::min(int(last - first) + 1, QGL_NUM_ENTRIES);
  plat::Block b = plat::Block::Alloc(std::size_t(std::max(n, 1)) * QGL_ENTRY_SIZE);
  if (!b) {
    DropPrefetch();
    return 0;
  }
  // What the header's read brought along, when it was of this block.
  plat::Block pre;
  bool preToEnd = false;
  if (s.prefetch && s.hPrefetched == fd && s.dwPrefetchPos == s.dwHoldPosQgl) {
    pre = std::move(s.prefetch);
    preToEnd = s.bPrefetchToEnd;
  }
  DropPrefetch();
  if (n > 0) {
    long got = 0;
    if (pre) {
      const long avail = std::max(0L, long(pre.size()) - QGL_HEADER_SIZE);
      got = std::min(avail, long(n) * QGL_ENTRY_SIZE);
      if (got > 0) std::memcpy(b.data(), pre.data() + QGL_HEADER_SIZE, std::size_t(got));
    } else if (plat::FileSeek(fd, long(s.dwHoldPosQgl) + QGL_HEADER_SIZE, 0) ==
               long(s.dwHoldPosQgl) + QGL_HEADER_SIZE) {
      got = plat::FileRead(fd, b.data(), long(n) * QGL_ENTRY_SIZE);
    }
    // A short read leaves the rest zero: those keys are absent.
    if (got > 0 && got % QGL_ENTRY_SIZE)
      std::memset(b.data() + got - got % QGL_ENTRY_SIZE, 0, std::size_t(got % QGL_ENTRY_SIZE));
  }
  s.lpQglCharOffsetArray = std::move(b);
  s.wNumEntries = std::uint16_t(n);
  // The block itself, up to its successor (or the end of the file): offsets
  // are 16 bits, so it never holds more than 64 KiB plus a kern list.
  s.blockCache.Free();
  s.hCached = 0;
  s.bCacheToEnd = false;
  const std::uint16_t blockLen = s.QglHeader.u16(QGLHEADER::kBlockLength);
  if (pre) {
    // The header's read ran as far as the block can reach, or to the end
    // of the file: the block is the part of it up to its successor.
    const long got = long(pre.size());
    const long end = blockLen ? std::min(long(blockLen), got) : got;
    if (end > 0 && pre.Resize(std::size_t(end))) {
      s.blockCache = std::move(pre);
      s.hCached = fd;
      s.bCacheToEnd = preToEnd && end == got;
    }
    return 1;
  }
  const long len = plat::FileLength(fd);
  long end = blockLen ? long(s.dwHoldPosQgl) + blockLen : len;
  end = std::min(end, std::min(len, long(s.dwHoldPosQgl) + kBlockSpan));
  if (end > long(s.dwHoldPosQgl)) {
    plat::Block c = plat::Block::Alloc(std::size_t(end - long(s.dwHoldPosQgl)));
    if (c && plat::FileSeek(fd, long(s.dwHoldPosQgl), 0) == long(s.dwHoldPosQgl) &&
        plat::FileRead(fd, c.data(), long(c.size())) == long(c.size())) {
      s.blockCache = std::move(c);
      s.hCached = fd;
      s.bCacheToEnd = end == len;
    }
  }
  return 1;
}

void FreeQglCharEntries() {
  DropPrefetch();
  QglReader().lpQglCharOffsetArray.Free();
  QglReader().wNumEntries = 0;
  QglReader().blockCache.Free();
  QglReader().hCached = 0;
  QglReader().bCacheToEnd = false;
}

bool GetQglCharEntry(std::uint32_t key, QGLCHARENTRY* out) {
  const QglReaderState& s = QglReader();
  const std::uint16_t first = s.QglHeader.u16(QGLHEADER::kFirstChar);
  if (key < first || key - first >= s.wNumEntries) return false;
  const std::size_t off = std::size_t(key - first) * QGL_ENTRY_SIZE;
  if (off + QGL_ENTRY_SIZE > s.lpQglCharOffsetArray.size()) return false;
  const std::uint8_t* p = s.lpQglCharOffsetArray.data() + off;
  out->wOffset = GetLE16(p);
  out->nWidth = std::int16_t(GetLE16(p + 2));
  out->wKern = GetLE16(p + 4);
  return true;
}

int SeekToCharDefn(std::uint32_t key, plat::HFILE fd) {
  QGLCHARENTRY e;
  if (!GetQglCharEntry(key, &e) || e.wOffset == 0) return 0;
  const long pos = long(QglReader().dwHoldPosQgl) + e.wOffset;
  if (plat::FileSeek(fd, pos, 0) != pos) return 0;
  QglReader().wSoughtKey = std::uint16_t(key);
  return 1;
}

int ReadCharDefn(plat::HFILE fd, plat::Block& lpBlock) {
  QglReaderState& s = QglReader();
  s.bIncludeRefused = false;
  if (lpBlock.size() < 4) return 0;
  SetCharDefCount(lpBlock, 0);
  std::array<std::uint8_t, QGL_STAGE_POINTS + 1> staging;

  const int capacity = int((lpBlock.size() - 4) / 5);
  if (capacity < 1) return 0;
  Decoder d{fd, lpBlock.data() + 4, capacity, staging.data()};
  d.stack[d.depth++] = s.wSoughtKey;
  d.Level();
  s.bIncludeRefused = d.refused;
  s.wSoughtKey = 0;
  int n = 0;
  if (!d.topEmpty) {
    d.penX = d.penY = 0;
    d.Append(0x00);  // the closing entry
    n = d.cursor;
  }
  SetCharDefCount(lpBlock, std::uint16_t(n));
  std::memcpy(lpBlock.data() + 4 + 4 * std::size_t(n), staging.data(), std::size_t(n));
  return n;
}

int FindMinMaxXY(const plat::Block& lpBlock, std::int16_t* pMaxX, std::int16_t* pMinX, std::int16_t* pMaxY,
                 std::int16_t* pMinY, int bSkipControls) {
  *pMaxX = *pMinX = *pMaxY = *pMinY = 0;
  if (lpBlock.size() < 4) return 0;
  const int n = GetLE16(lpBlock.data());
  if (CharDefSize(std::size_t(n)) > lpBlock.size()) return 0;
  const std::uint8_t* pts = lpBlock.data() + 4;
  const std::uint8_t* flags = pts + 4 * std::size_t(n);
  int maxX = -10000, minX = 10000, maxY = -10000, minY = 10000;
  bool any = false;
  for (int i = 0; i + 1 < n; ++i) {
    if (bSkipControls && (flags[i] & PF_KINDMASK) == PF_CONTROL) continue;
    const int x = std::int16_t(GetLE16(pts + 4 * i));
    const int y = std::int16_t(GetLE16(pts + 4 * i + 2));
    maxX = std::max(maxX, x);
    minX = std::min(minX, x);
    maxY = std::max(maxY, y);
    minY = std::min(minY, y);
    any = true;
  }
  if (!any) return 0;
  *pMaxX = std::int16_t(maxX), *pMinX = std::int16_t(minX);
  *pMaxY = std::int16_t(maxY), *pMinY = std::int16_t(minY);
  return 1;
}

int FindMinMax(const plat::Block& lpBlock, std::int16_t* pMax, std::int16_t* pMin, int bY,
               int bSkipControls) {
  std::int16_t maxX, minX, maxY, minY;
  const int found = FindMinMaxXY(lpBlock, &maxX, &minX, &maxY, &minY, bSkipControls);
  *pMax = bY ? maxY : maxX;
  *pMin = bY ? minY : minX;
  return found;
}

void ReadQglKernList(plat::HFILE fd, std::uint32_t key, QglKernList* out) {
  out->count = 0;
  QGLCHARENTRY e;
  if (!GetQglCharEntry(key, &e) || e.wKern == 0) return;
  const long pos = long(QglReader().dwHoldPosQgl) + e.wKern;
  if (plat::FileSeek(fd, pos, 0) != pos) return;
  std::uint8_t window[QGL_MAX_KERNS_PER_KEY * QGL_KERNPAIR_SIZE];
  long got = 0;
  const std::uint8_t* buf = CachedHere(fd, long(sizeof window), &got);
  if (!buf) {
    got = plat::FileRead(fd, window, long(sizeof window));
    buf = window;
  }
  if (got <= 0) return;
  const int records = int(got / QGL_KERNPAIR_SIZE);
  for (int i = 0; i < records; ++i) {
    const std::uint8_t* p = buf + i * QGL_KERNPAIR_SIZE;
    QGLKERNPAIR k{GetLE16(p), std::int16_t(GetLE16(p + 2))};
    if (k.wRightKey == 0) break;
    out->pairs[out->count++] = k;
  }
}
