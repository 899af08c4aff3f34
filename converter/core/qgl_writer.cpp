// The QGL writer and the walks along a file's chain of font blocks.
//
// Every walk moves forward only: a block's successor is its start plus a
// non-zero 16-bit length, so positions strictly increase and a damaged chain
// ends at the first header that cannot be read whole.
#include "converter/core/qgl_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "converter/core/convert_state.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "platform/ui/ui.h"

namespace {

bool WriteAll(plat::HFILE file, const void* data, long size) {
  QglWriterState& q = Qgl();
  const long at = file == q.hTracked ? plat::FileTell(file) : -1;
  const long done = plat::FileWrite(file, data, size);
  if (at >= 0 && done > 0 && at + done > q.dwTrackedEnd) q.dwTrackedEnd = at + done;
  return done == size;
}

// The destination's length: the tracked end for the file being written.
long DestinationLength(plat::HFILE file) {
  const QglWriterState& q = Qgl();
  return file == q.hTracked && file > 0 ? q.dwTrackedEnd : plat::FileLength(file);
}

// The offset array as it stands in the file.
void SerializeArray(const FFOFFSETENTRY* entries, std::uint8_t* out) {
  for (int i = 0; i < QGL_NUM_ENTRIES; ++i) {
    std::uint8_t* p = out + i * QGL_ENTRY_SIZE;
    PutLE16(p, entries[i].wOffset);
    PutLE16(p + 2, std::uint16_t(entries[i].nWidth));
    PutLE16(p + 4, entries[i].wKern);
  }
}

// Entry of a key, or null when the key has no entry.
FFOFFSETENTRY* EntryOf(std::uint32_t key) {
  std::uint32_t first = Keys().nFirstChar;
  if (key < first || key - first >= std::uint32_t(QGL_NUM_ENTRIES)) return nullptr;
  return &Qgl().FFOffsetArray[key - first];
}

// Number of entries from the first to the last key, at most 300.
int EntriesInUse() {
  const KeyRange& k = Keys();
  if (k.nLastChar < k.nFirstChar) return 0;
  return std::min(int(k.nLastChar - k.nFirstChar) + 1, QGL_NUM_ENTRIES);
}

long GrowthSinceOpen(plat::HFILE file) {
  long len = DestinationLength(file);
  return len < 0 ? 0 : len - long(Qgl().dwSizeQglFile);
}

}  // namespace

void QglWriterState::Reset() { *this = QglWriterState(); }

QglWriterState& Qgl() {
  static QglWriterState state;
  return state;
}

bool ReadQglHeader(plat::HFILE file, std::uint32_t pos, QGLHEADER* out) {
  if (plat::FileSeek(file, long(pos), 0) != long(pos)) return false;
  QGLHEADER h;
  if (plat::FileRead(file, h.bytes.data(), QGL_HEADER_SIZE) != QGL_HEADER_SIZE) return false;
  *out = h;
  return true;
}

std::uint32_t NextFontInFile(plat::HFILE file, std::uint32_t pos) {
  QglWriterState& q = Qgl();
  if (!ReadQglHeader(file, pos, &q.fTempHead)) return 0;
  std::uint16_t len = q.fTempHead.u16(QGLHEADER::kBlockLength);
  if (len == 0) return 0;
  std::uint64_t next = std::uint64_t(pos) + len;
  return next > 0x7FFFFFFFu ? 0 : std::uint32_t(next);
}

int IsFontInFile(plat::HFILE file, const char* /*name*/, std::uint16_t style) {
  QglWriterState& q = Qgl();
  std::uint32_t pos = 0;
  while (ReadQglHeader(file, pos, &q.fTempHead)) {
    if (q.fTempHead.u16(QGLHEADER::kStyle) == style) return 1;
    std::uint32_t next = NextFontInFile(file, pos);
    if (next == 0) break;
    pos = next;
  }
  return 0;
}

int CollapseFontFile(plat::HFILE file, const char* /*name*/, std::uint16_t style) {
  QglWriterState& q = Qgl();
  std::uint32_t pos = 0;
  int result = COLLAPSE_DONE;
  while (ReadQglHeader(file, pos, &q.fTempHead)) {
    const std::uint16_t len = q.fTempHead.u16(QGLHEADER::kBlockLength);
    if (q.fTempHead.u16(QGLHEADER::kStyle) == style) {
      const long fileLen = plat::FileLength(file);
      const long next = long(pos) + len;
      if (len == 0 || next >= fileLen) {
        // The last block (or one whose successor lies past the end): cut it off.
        if (!plat::FileTruncate(file, long(pos))) result = COLLAPSE_WRITEFAIL;
        break;
      }
      const long rest = fileLen - next;
      plat::Block buf = plat::Block::Alloc(std::size_t(rest));
      if (!buf) {
        SetProblemArg(msg::PROBLEM_NO_MEMORY);
        WeHaveProblem(msg::PROBLEM_NO_MEMORY);
        result = COLLAPSE_NOMEMORY;
        break;
      }
      long got = 0;
      if (plat::FileSeek(file, next, 0) == next) got = plat::FileRead(file, buf.data(), rest);
      if (got != rest || plat::FileSeek(file, long(pos), 0) != long(pos)) {
        result = COLLAPSE_WRITEFAIL;
        break;
      }
      // A move or cut that fails half-way leaves the file damaged: the
      // caller must not go on with it.
      if (plat::FileWrite(file, buf.data(), rest) != rest || !plat::FileTruncate(file, long(pos) + rest)) {
        result = COLLAPSE_WRITEFAIL;
        break;
      }
      continue;  // the block now at pos is examined next
    }
    if (len == 0) break;
    pos += len;
  }
  plat::FileSeek(file, 0, 2);
  return result;
}

plat::HFILE OpenQgl(const std::string& dir, const std::string& fileName, plat::OFSTRUCT* of,
                    std::uint32_t* pBlockStart) {
  Qgl().hTracked = 0;
  QglWriterState& q = Qgl();
  ReportState& r = Report();
  q.cFontsInFile = 0;
  q.bBlockFull = false;

  std::string path = dir;
  if (path.empty() || path.back() != '\\') path += '\\';
  path += fileName;
  if (path.size() > QGL_MAX_PATH) path.resize(QGL_MAX_PATH);

  // Every change below goes to a copy beside the file, which takes its place
  // only when the conversion is complete (CloseQgl): until then the file is
  // as it was, whatever happens to this run.
  const std::uint16_t style = q.fHead.u16(QGLHEADER::kStyle);
  const std::string name = q.fHead.psName();
  // The new block is written after the blocks kept; it is at most
  // QGL_MAX_BLOCK bytes, which the file's copy in memory has room for.
  plat::HFILE h = plat::OpenReplacement(path.c_str(), of, true, QGL_MAX_BLOCK + 1);
  if (h == plat::HFILE_ERROR) {
    OutputFailure(msg::CANT_OPEN_QGL);
    return 0;
  }
  if (IsFontInFile(h, name.c_str(), style)) {
    if (!r.fConvertAll &&
        AskUser(msg::FONT_EXISTS, msg::WARNING_TITLE, plat::ui::MB_YESNO) != plat::ui::IDYES) {
      plat::FileClose(h);
      return 0;
    }
    if (CollapseFontFile(h, name.c_str(), style) == COLLAPSE_WRITEFAIL) {
      plat::FileClose(h);
      OutputFailure(msg::DISK_FULL);
      return 0;
    }
  }

  // Chain the new block after the last one.
  const long fileLen = plat::FileLength(h);
  if (fileLen > 0) {
    std::uint32_t pos = 0, last = 0;
    bool any = false;
    QGLHEADER lastHead;
    while (ReadQglHeader(h, pos, &q.fTempHead)) {
      any = true;
      last = pos;
      lastHead = q.fTempHead;
      q.cFontsInFile |= std::uint8_t(q.fTempHead.u16(QGLHEADER::kStyle));
      std::uint32_t next = NextFontInFile(h, pos);
      if (next == 0) break;
      pos = next;
    }
    const long newLen = any ? fileLen - long(last) : 0;
    if (!any || newLen > long(QGL_MAX_BLOCK)) {
      // No header to chain onto, or a last block too long for its length
      // word: not a QGL file this writer can add to.
      plat::FileClose(h);
      OutputFailure(msg::CANT_OPEN_QGL);
      return 0;
    }
    lastHead.set_u16(QGLHEADER::kBlockLength, std::uint16_t(newLen));
    q.fTempHead = lastHead;
    if (plat::FileSeek(h, long(last), 0) != long(last) ||
        !WriteAll(h, lastHead.bytes.data(), QGL_HEADER_SIZE)) {
      plat::FileClose(h);
      OutputFailure(msg::DISK_FULL);
      return 0;
    }
  }
  const long end = plat::FileSeek(h, 0, 2);
  q.dwFontStartPos = q.dwHoldPos = std::uint32_t(end < 0 ? 0 : end);

  // The new block: its header, then an empty offset array.
  q.fHead.set_u16(QGLHEADER::kBlockLength, 0);
  for (FFOFFSETENTRY& e : q.FFOffsetArray) e = FFOFFSETENTRY();
  std::uint8_t array[QGL_ARRAY_SIZE];
  SerializeArray(q.FFOffsetArray, array);
  if (!WriteAll(h, q.fHead.bytes.data(), QGL_HEADER_SIZE) || !WriteAll(h, array, QGL_ARRAY_SIZE)) {
    plat::FileClose(h);
    OutputFailure(msg::DISK_FULL);
    return 0;
  }
  q.dwSizeQglFile = std::uint32_t(plat::FileLength(h));
  q.hTracked = h;
  q.dwTrackedEnd = long(q.dwSizeQglFile);
  if (pBlockStart) *pBlockStart = q.dwFontStartPos;
  return h;
}

int CloseQgl(plat::HFILE file) {
  QglWriterState& q = Qgl();
  if (q.hTracked == file) q.hTracked = 0;
  if (!plat::FileCommit(file)) {
    OutputFailure(msg::DISK_FULL);
    return 0;
  }
  return 1;
}

int RegisterChar(plat::HFILE file, plat::Block hOutline, std::int16_t width, std::uint16_t key) {
  QglWriterState& q = Qgl();
  KeyRange& keys = Keys();
  plat::Block tris;
  int count = 0;
  if (Conv().nCnvtType == CNVT_SUBSTITUTION) {
    tris = std::move(hOutline);
    count = int(tris.size() / TRI_SIZE);
  } else {
    SetProblemArg(key);
    tris = PentetsToTris(hOutline, &count);
    hOutline.Free();
  }
  FFOFFSETENTRY* e = EntryOf(key);
  if (key > MAX_STORED_KEY || !e) return REGCHAR_DROPPED;

  if (key > keys.nLastChar) keys.nLastChar = key;
  if (std::uint16_t(width) > q.fHead.u16(QGLHEADER::kMaxWidth))
    q.fHead.set_u16(QGLHEADER::kMaxWidth, std::uint16_t(width));
  e->nWidth = width;
  if (count <= 0) return REGCHAR_DONE;

  const long pos = plat::FileTell(file);
  const long offset = pos - long(q.dwFontStartPos);
  const long size = long(count) * TRI_SIZE;
  if (pos < 0 || offset < 0 || offset + size > long(QGL_MAX_BLOCK)) {
    q.bBlockFull = true;
    return REGCHAR_TOOLARGE;
  }
  e->wOffset = std::uint16_t(offset);
  if (!WriteAll(file, tris.data(), size)) {
    OutputFailure(msg::DISK_FULL);
    return REGCHAR_WRITEFAIL;
  }
  return REGCHAR_DONE;
}

bool QglGrowthExceeded(plat::HFILE file) {
  return Qgl().bBlockFull || GrowthSinceOpen(file) > long(QGL_GROWTH_LIMIT);
}

int DumpKerns(plat::HFILE file, std::uint32_t blockStart) {
  QglWriterState& q = Qgl();
  const int used = EntriesInUse();
  std::vector<std::uint8_t> list;
  for (int i = 0; i < used; ++i) {
    FFOFFSETENTRY& e = q.FFOffsetArray[i];
    if (!e.hKern) continue;
    const long p = plat::FileTell(file);
    const long length = DestinationLength(file);
    const std::size_t records = e.hKern.size() / QGL_KERNPAIR_SIZE;
    // The list goes out in one write, cut where record by record writing
    // would have stopped: before a record that would pass the block's
    // 16-bit edge, or after the record that takes the file over the
    // growth limit.
    list.clear();
    int result = DUMPKERNS_DONE;
    bool ended = false;
    for (std::size_t r = 0; !ended; ++r) {
      std::uint8_t rec[QGL_KERNPAIR_SIZE] = {0, 0, 0, 0};
      if (r < records) {
        std::memcpy(rec, e.hKern.data() + r * QGL_KERNPAIR_SIZE, QGL_KERNPAIR_SIZE);
        ended = GetLE16(rec) == 0;
      } else {
        // A block without its closing record still gets one in the file,
        // or the list would run on into the next.
        ended = true;
      }
      const long at = p + long(list.size()) - long(blockStart);
      if (p < 0 || at < 0 || at + QGL_KERNPAIR_SIZE > long(QGL_MAX_BLOCK)) {
        q.bBlockFull = true;
        result = DUMPKERNS_TOOLARGE;
        break;
      }
      list.insert(list.end(), rec, rec + QGL_KERNPAIR_SIZE);
      const long end = p + long(list.size());
      const long grown = (end > length ? end : length) - long(q.dwSizeQglFile);
      if (length >= 0 && grown > long(QGL_GROWTH_LIMIT)) {
        result = DUMPKERNS_TOOLARGE;
        break;
      }
    }
    if (!list.empty() && !WriteAll(file, list.data(), long(list.size()))) {
      OutputFailure(msg::DISK_FULL);
      return DUMPKERNS_WRITEFAIL;
    }
    if (result != DUMPKERNS_DONE) return result;
    e.hKern.Free();
    e.wKern = std::uint16_t(p - long(blockStart));
  }
  return DUMPKERNS_DONE;
}

int DumpInFFOffsetArray(plat::HFILE file, std::uint32_t blockStart, std::uint16_t emSize) {
  QglWriterState& q = Qgl();
  const KeyRange& keys = Keys();
  QGLHEADER& h = q.fHead;
  h.set_u16(QGLHEADER::kLastChar, keys.nLastChar);
  h.set_u16(QGLHEADER::kEmSize, emSize);
  h.set_u16(QGLHEADER::kEmSize2, emSize);
  const std::uint32_t first = keys.nFirstChar, last = keys.nLastChar;
  auto outlined = [](std::uint32_t key) {
    const FFOFFSETENTRY* e = EntryOf(key);
    return e && e->wOffset != 0;
  };
  auto inRange = [&](std::uint32_t key) { return key >= first && key <= last && EntryOf(key); };

  // Default key.
  if (!outlined(h.u16(QGLHEADER::kDefaultChar))) {
    std::uint32_t def = last + 1;
    for (std::uint32_t k = first; k <= last && EntryOf(k); ++k) {
      if (outlined(k)) {
        def = k;
        break;
      }
    }
    h.set_u16(QGLHEADER::kDefaultChar, std::uint16_t(def));
  }

  // Average width.
  std::int16_t avg = 0;
  if (inRange(32) && EntryOf(32)->nWidth != 0) {
    avg = EntryOf(32)->nWidth;
  } else if (inRange(88) && outlined(88)) {
    avg = EntryOf(88)->nWidth;
  } else {
    std::int32_t sum = 0;
    int n = 0;
    for (std::uint32_t k = first; k <= last && EntryOf(k); ++k) {
      if (outlined(k)) {
        sum += EntryOf(k)->nWidth;
        ++n;
      }
    }
    if (n > 0)
      avg = std::int16_t(std::trunc(double(sum) / n + 0.5));  // 0.5 added, fraction dropped
    else if (EntryOf(first))
      avg = EntryOf(first)->nWidth;
  }
  h.set_i16(QGLHEADER::kAvgWidth, avg);

  // The copyright notice rides behind the PostScript name's NUL.
  const char* notice = Conv().szCopyrightNotice;
  const std::size_t noticeLen = strnlen(notice, COPYRIGHT_LEN);
  const std::size_t nameLen = h.psName().size();
  if (noticeLen > 0 && nameLen < 78) {
    const std::size_t room = 78 - nameLen;
    std::uint8_t* dst = &h.bytes[QGLHEADER::kPSName + nameLen + 1];
    std::memset(dst, 0, room);
    std::memcpy(dst, notice, std::min(room, noticeLen));
  }
  h.bytes[0xEB] = 0;

  std::uint8_t array[QGL_ARRAY_SIZE];
  SerializeArray(q.FFOffsetArray, array);
  if (plat::FileSeek(file, long(blockStart), 0) != long(blockStart) ||
      !WriteAll(file, h.bytes.data(), QGL_HEADER_SIZE) || !WriteAll(file, array, QGL_ARRAY_SIZE)) {
    OutputFailure(msg::DISK_FULL);
    return 0;
  }
  return 1;
}
