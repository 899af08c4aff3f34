#include "converter/readers/text_lines.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <string>
#include <vector>

namespace {

// Left to the zero pages it starts in until a read fills it: a conversion
// touches only as much of it as its longest read.
alignas(4096) std::uint8_t g_sharedRead[kSharedReadSize];
const ReaderStream* g_sharedHolder = nullptr;

}  // namespace

ReaderStream::~ReaderStream() {
  if (g_sharedHolder == this) g_sharedHolder = nullptr;
}

bool ReaderStream::UseSharedBuffer() {
  if (g_sharedHolder && g_sharedHolder != this) return false;
  g_sharedHolder = this;
  data_ = g_sharedRead;
  cap_ = kSharedReadSize;
  return true;
}

void ReaderStream::Open(plat::HFILE h) {
  h_ = h;
  pos_ = len_ = 0;
  remaining_ = -1;
  eof_ = false;
}

bool ReaderStream::Fill() {
  if (eof_ || h_ <= 0) return false;
  long n = plat::FileRead(h_, data_, cap_);
  if (n <= 0) {
    eof_ = true;
    return false;
  }
  pos_ = 0;
  len_ = n;
  return true;
}

void ReaderStream::Unget() {
  if (pos_ > 0) {
    --pos_;
    if (remaining_ >= 0) ++remaining_;
  }
}

namespace {

bool EndsRun(std::uint8_t c) { return c == '\n' || c == '\r' || c == 0; }

// The length of the run at `from` (at most `max` bytes) up to its first
// line end ('\r' or '\n') or NUL. Eight bytes a step while `readable`
// bytes allow: a step without a byte below 14 (all three are) is passed
// whole; bytes past `max` read that way are not looked at.
std::size_t PlainRun(const std::uint8_t* from, std::size_t max, std::size_t readable) {
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes a step: the three bytes compared at once, the first of
  // them found from the mask.
  {
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    while (i < max && i + 16 <= readable) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
      const __m128i hit =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, zero));
      const unsigned mask = unsigned(_mm_movemask_epi8(hit));
      if (mask != 0) {
        const std::size_t k = i + std::size_t(std::countr_zero(mask));
        return k < max ? k : max;
      }
      i += 16;
    }
  }
#endif
  while (i < max && i + 8 <= readable) {
    std::uint64_t v;
    std::memcpy(&v, from + i, 8);
    const std::uint64_t low = (v - 0x0E0E0E0E0E0E0E0Eull) & ~v & 0x8080808080808080ull;
    if (low != 0) {
      // The first byte below 14 (the lowest marked one, the bytes loaded
      // in their order): a line end or NUL ends the run; another (a tab)
      // does not, and the rest of the step is looked at byte by byte.
      std::size_t k = std::endian::native == std::endian::little ? std::size_t(std::countr_zero(low)) / 8 : 0;
      for (; k < 8; ++k)
        if (EndsRun(from[i + k])) return i + k < max ? i + k : max;
    }
    i += 8;
  }
  if (i >= max) return max;
  while (i < max && !EndsRun(from[i])) ++i;
  return i;
}

}  // namespace

bool ReaderStream::ReadLine(char* line, int maxChars, bool nulAsBlank) {
  int c;
  do c = Get();
  while (c != kEOF && IsTextWhite(c));
  if (c == kEOF) return false;
  int n = 0;
  while (c != kEOF && c != '\r' && c != '\n') {
    line[n++] = nulAsBlank && c == 0 ? ' ' : char(c);
    if (n == maxChars) break;
    // The rest of the line as far as the buffer holds it, a run between
    // NULs at a time, without a call a byte (files of thousands of lines
    // go through here).
    while (remaining_ < 0 && pos_ < len_ && n < maxChars) {
      const std::uint8_t* const from = data_ + pos_;
      std::size_t take = std::size_t(len_ - pos_);
      if (take > std::size_t(maxChars - n)) take = std::size_t(maxChars - n);
      const std::size_t run = PlainRun(from, take, std::size_t(cap_ - pos_));
      std::memcpy(line + n, from, run);
      n += int(run);
      pos_ += long(run);
      if (run == take || from[run] != 0) break;
      // A NUL inside the line.
      line[n++] = nulAsBlank ? ' ' : '\0';
      ++pos_;
    }
    if (n == maxChars) break;
    c = Get();
  }
  line[n] = '\0';
  return true;
}

const char* ReaderStream::PeekLine(int maxChars, int* length) {
  if (remaining_ >= 0 || maxChars <= 0) return nullptr;
  for (;;) {
    while (pos_ < len_ && IsTextWhite(data_[pos_])) ++pos_;
    if (pos_ < len_) break;
    if (!Fill()) return nullptr;
  }
  const std::uint8_t* const from = data_ + pos_;
  const std::size_t avail = std::size_t(len_ - pos_);
  const std::size_t take = avail < std::size_t(maxChars) ? avail : std::size_t(maxChars);
  const std::size_t run = PlainRun(from, take, std::size_t(cap_ - pos_));
  if (run < take) {
    if (from[run] == 0) return nullptr;  // a NUL: ReadLine makes it a blank
  } else if (take < std::size_t(maxChars)) {
    return nullptr;  // the line goes on past the buffer (or ends the file)
  }
  pos_ += long(run);
  *length = int(run);
  return reinterpret_cast<const char*>(from);
}

void ReaderStream::Rewind() {
  if (h_ > 0) plat::FileSeek(h_, 0, 0);
  pos_ = len_ = 0;
  eof_ = false;
}

bool ReaderStream::AtEnd() { return pos_ >= len_ && !Fill(); }

void ReaderStream::Close(bool closeFile) {
  if (closeFile && h_ > 0) plat::FileClose(h_);
  h_ = 0;
  pos_ = len_ = 0;
  eof_ = false;
  if (g_sharedHolder == this) {
    g_sharedHolder = nullptr;
    data_ = buf_;
    cap_ = sizeof buf_;
  }
}

void StripCR(char* text) {
  if (!text) return;
  std::size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n')) text[--n] = '\0';
}

namespace {

struct LineFinderState {
  char szLine[60] = {};
};
LineFinderState g_lines;

// One line as " %59[^\r\n]" takes it: false at end of file.
bool ReadLine(ReaderStream& s, char* line) { return ReadTextLine(s, line, 59, false); }

}  // namespace

char* FindLineEntry(plat::HFILE file, const char* key) { return FindLineEntryWith(file, key, "= \t"); }

namespace {

// The value of a line for a key, or null when the line is not the key's.
char* LineValue(char* line, const char* key, std::size_t keyLen, const char* followers) {
  if (std::strncmp(line, key, keyLen) != 0) return nullptr;
  char after = line[keyLen];
  if (after == '\0' || !std::strchr(followers, after)) return nullptr;
  char* p = line + keyLen;
  while (*p == ' ' || *p == '\t' || *p == '=') ++p;
  StripCR(p);
  return p;
}

}  // namespace

char* FindLineEntryWith(plat::HFILE file, const char* key, const char* followers, long maxBytes) {
  if (file <= 0 || !key || !followers) return nullptr;
  plat::HFILE dup = plat::FileDuplicate(file);
  if (dup == plat::HFILE_ERROR) return nullptr;
  plat::FileSeek(dup, 0, 0);
  ReaderStream s;
  s.Open(dup);
  s.Limit(maxBytes);
  const std::size_t keyLen = std::strlen(key);
  char* result = nullptr;
  char* line = g_lines.szLine;
  while (!result && ReadLine(s, line)) result = LineValue(line, key, keyLen, followers);
  s.Close(true);
  return result;
}

int FindLineEntries(plat::HFILE file, const char* const* keys, int count, const char* followers,
                    long maxBytes, std::string* values) {
  if (file <= 0 || !keys || count <= 0 || !followers || !values) return 0;
  plat::HFILE dup = plat::FileDuplicate(file);
  if (dup == plat::HFILE_ERROR) return 0;
  plat::FileSeek(dup, 0, 0);
  ReaderStream s;
  s.Open(dup);
  s.Limit(maxBytes);
  std::vector<bool> found(std::size_t(count), false);
  int left = 0;
  for (int i = 0; i < count; ++i) left += keys[i] ? 1 : 0;
  const int wanted = left;
  char* line = g_lines.szLine;
  while (left > 0 && ReadLine(s, line)) {
    for (int i = 0; i < count; ++i) {
      if (found[std::size_t(i)] || !keys[i]) continue;
      if (char* v = LineValue(line, keys[i], std::strlen(keys[i]), followers)) {
        values[i] = v;
        found[std::size_t(i)] = true;
        --left;
        break;
      }
    }
  }
  s.Close(true);
  return wanted - left;
}
