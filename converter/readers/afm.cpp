#include "converter/readers/afm.h"

#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "converter/core/keys.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/readers/text_lines.h"

namespace {

constexpr int kLineChars = 180;
constexpr int MSG_SCANNING_AFM = 82;    // "scanning AFM for kern data"
constexpr int MSG_NO_KERNING = 42;      // "No kerning information in this font."
constexpr int MSG_TOO_MANY_KERNS = 66;  // "Error: too many kern pairs"

// One line as " %180[^\r\n]%*[\r\n] " takes it: white space skipped, at most
// 180 characters (a longer line goes on as the next one). A NUL would end
// the text early for every test below; it is taken as a blank so that the
// rest of the line is still seen as it stands. False when no line is left.
bool ReadAFMLine(ReaderStream& s, char* line) { return ReadTextLine(s, line, kLineChars, true); }

// A line as a span without NULs (a line read in place, or a copy), its
// fields read as the scanf directives below would read them from the
// NUL-terminated line.
struct Span {
  const char* p;
  const char* end;
};

// The white space of IsTextWhite, one table look-up a character.
struct WhiteChars {
  bool stop[256] = {};
  constexpr WhiteChars() {
    for (int c = 0; c < 256; ++c) stop[c] = IsTextWhite(c);
  }
};
constexpr WhiteChars kWhite;

[[gnu::always_inline]] inline void SkipWhiteIn(Span& s) {
  while (s.p < s.end && kWhite.stop[static_cast<unsigned char>(*s.p)]) ++s.p;
}

// "%38s": the next word, at most max characters; false when there is none.
[[gnu::always_inline]] inline bool WordIn(Span& s, int max, const char** word, std::size_t* n) {
  SkipWhiteIn(s);
  const char* const limit = s.end - s.p > max ? s.p + max : s.end;
  const char* q = s.p;
  // Eight characters a step while none is below '!' (white space is);
  // from the first such character on, one at a time.
  while (q + 8 <= limit) {
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    const std::uint64_t low = (v - 0x2121212121212121ull) & ~v & 0x8080808080808080ull;
    if (low != 0) {
      if (std::endian::native == std::endian::little) q += std::countr_zero(low) / 8;
      break;
    }
    q += 8;
  }
  while (q < limit && !kWhite.stop[static_cast<unsigned char>(*q)]) ++q;
  *word = s.p;
  *n = std::size_t(q - s.p);
  s.p = q;
  return *n > 0;
}

// Whether the next word of the span, as WordIn(s, max) would take it, is
// the n characters of `word` (a word WordIn took before: no white space in
// it, at most max long); the span is then at that word. Nothing is the
// word when n is 0.
[[gnu::always_inline]] inline bool SameWordAt(Span& s, const char* word, std::size_t n, int max) {
  if (n == 0) return false;
  SkipWhiteIn(s);
  if (std::size_t(s.end - s.p) < n || !SameChars(s.p, word, n)) return false;
  return n == std::size_t(max) || s.p + n == s.end || kWhite.stop[static_cast<unsigned char>(s.p[n])];
}

// "%d", as ScanInt reads it.
[[gnu::always_inline]] inline bool IntIn(Span& s, int* v) {
  SkipWhiteIn(s);
  const char* q = s.p;
  bool negative = false;
  if (q < s.end && (*q == '+' || *q == '-')) negative = *q++ == '-';
  if (q >= s.end || *q < '0' || *q > '9') return false;
  std::uint64_t n = 0;
  for (; q < s.end && *q >= '0' && *q <= '9'; ++q)
    if (n <= std::uint64_t(INT_MAX) + 1) n = n * 10 + std::uint64_t(*q - '0');
  if (negative) {
    *v = n > std::uint64_t(INT_MAX) ? INT_MIN : -int(n);
  } else {
    *v = n > std::uint64_t(INT_MAX) ? INT_MAX : int(n);
  }
  s.p = q;
  return true;
}

// Whether the span holds "EndKernPairs", as strstr would find it in the
// line: found by its 'K', which few glyph names of a kern line have.
bool HasEndKernPairsIn(const char* p, std::size_t n) {
  const char* const end = p + n;
  for (const char* k = static_cast<const char*>(std::memchr(p, 'K', n)); k;
       k = static_cast<const char*>(std::memchr(k + 1, 'K', std::size_t(end - k - 1))))
    if (k - p >= 3 && end - (k - 3) >= 12 && std::memcmp(k - 3, "EndKernPairs", 12) == 0) return true;
  return false;
}

bool Begins(const char* line, const char* word) { return std::strncmp(line, word, std::strlen(word)) == 0; }

const char* SkipWhite(const char* p) {
  while (IsTextWhite(*p)) ++p;
  return p;
}

// The characters that end a word: the NUL at the end of the line and the
// white space of IsTextWhite, one table look-up a character.
struct WordStops {
  bool stop[256] = {};
  constexpr WordStops() {
    for (int c = 0; c < 256; ++c) stop[c] = c == 0 || IsTextWhite(c);
  }
};
constexpr WordStops kWordStops;

// sscanf's "%38s": blanks skipped, then at most `max` characters up to the
// next blank; false when there is none.
bool ScanWord(const char*& p, char* out, int max) {
  p = SkipWhite(p);
  int n = 0;
  while (n < max && !kWordStops.stop[static_cast<unsigned char>(p[n])]) ++n;
  std::memcpy(out, p, std::size_t(n));
  out[n] = '\0';
  p += n;
  return n > 0;
}

// sscanf's "%d": blanks skipped, an optional sign and at least one digit;
// a number beyond int is held at its limit. Read by hand: strtol's cost
// showed in every kern line.
bool ScanInt(const char*& p, int* v) {
  p = SkipWhite(p);
  const char* q = p;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  std::uint64_t n = 0;
  for (; *q >= '0' && *q <= '9'; ++q)
    if (n <= std::uint64_t(INT_MAX) + 1) n = n * 10 + std::uint64_t(*q - '0');
  if (negative) {
    *v = n > std::uint64_t(INT_MAX) ? INT_MIN : -int(n);
  } else {
    *v = n > std::uint64_t(INT_MAX) ? INT_MAX : int(n);
  }
  p = q;
  return true;
}

// Adds one pair to the first character's kern block; false when the block
// could not be made or grown (the block is then freed).
bool AddKernPair(plat::Block& block, std::uint16_t right, std::int16_t amount) {
  if (!block) {
    block = plat::Block::Alloc(2 * QGL_KERNPAIR_SIZE);
    if (!block) return false;
  } else if (!block.Resize(block.size() + QGL_KERNPAIR_SIZE)) {
    block.Free();
    return false;
  }
  // The block holds its pairs, the closing zero entry and the zero entry
  // just added: the first zero entry is the one before the last. (Only a
  // block of another shape is searched for it.)
  std::size_t slots = block.size() / QGL_KERNPAIR_SIZE;
  std::size_t i = slots >= 2 ? slots - 2 : 0;
  if (slots < 2 || GetKernPair(block, i).wRightKey != 0 ||
      (i > 0 && GetKernPair(block, i - 1).wRightKey == 0)) {
    i = 0;
    while (i < slots && GetKernPair(block, i).wRightKey != 0) ++i;
  }
  if (i + 1 >= slots) {  // cannot happen while the block keeps its shape
    block.Free();
    return false;
  }
  PutKernPair(block, i, {right, amount});
  if (block.size() != (i + 2) * QGL_KERNPAIR_SIZE) block.Resize((i + 2) * QGL_KERNPAIR_SIZE);
  return true;
}

// The entry of a key, or null when the key lies outside the table.
FFOFFSETENTRY* EntryOf(FFOFFSETENTRY* entries, std::uint16_t firstKey, std::uint16_t key) {
  if (key == 0 || key < firstKey || key - firstKey >= QGL_NUM_ENTRIES) return nullptr;
  return &entries[key - firstKey];
}

// The line at p, whose first character is no white space, as ReadAFMLine
// would take it, when it lies whole in the `avail` bytes at p and holds no
// NUL: *length gets its characters (at most 180; a longer line goes on as
// the next one) and *ends whether "EndKernPairs" is in it. Bytes may be
// loaded up to `readable`, past the avail ones, whose values are not used.
// False when the line is to be read as a copy (it goes on past the bytes
// at hand, or holds a NUL).
[[gnu::always_inline]] inline bool LineInPlace(const char* p, std::size_t avail, const char* readable,
                                               std::size_t* length, bool* ends) {
  const std::size_t max = avail < std::size_t(kLineChars) ? avail : std::size_t(kLineChars);
#if defined(__SSE2__)
  // Thirty-two bytes a step (most kern lines are shorter), looked at once
  // for the end of the line (CR, LF, or a NUL) and for a K: "EndKernPairs"
  // is searched for only from the first K past the third character, and
  // most kern lines have none.
  const __m128i nl = _mm_set1_epi8('\n');
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i zero = _mm_setzero_si128();
  const __m128i kay = _mm_set1_epi8('K');
  auto stops = [&](__m128i v) {
    return unsigned(_mm_movemask_epi8(
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, nl), _mm_cmpeq_epi8(v, cr)), _mm_cmpeq_epi8(v, zero))));
  };
  auto kays = [&](__m128i v) { return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, kay))); };
  // Every step of the line may load its bytes: near the end of the buffer
  // the line is read as a copy.
  if (readable - p < kLineChars + 32) return false;
  std::size_t firstK = std::size_t(kLineChars);
  for (std::size_t i = 0;; i += 32) {
    const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i + 16));
    const unsigned stop = stops(v0) | stops(v1) << 16;
    unsigned k = kays(v0) | kays(v1) << 16;
    if (i == 0) k &= ~7u;  // the first three characters cannot begin the word
    if (k != 0 && firstK == std::size_t(kLineChars)) firstK = i + std::size_t(std::countr_zero(k));
    std::size_t n = 0;
    if (stop != 0 && i + std::size_t(std::countr_zero(stop)) < max) {
      n = i + std::size_t(std::countr_zero(stop));
      if (p[n] == '\0') return false;  // ReadAFMLine makes it a blank
    } else if (i + 32 >= max) {
      if (max < std::size_t(kLineChars)) return false;  // the line goes on past the bytes at hand
      n = max;                                          // cut at 180 characters
    } else {
      continue;
    }
    *length = n;
    *ends = firstK < n && HasEndKernPairsIn(p + firstK - 3, n - (firstK - 3));
    return true;
  }
#else
  (void)readable;
  std::size_t n = 0;
  while (n < max && p[n] != '\n' && p[n] != '\r' && p[n] != '\0') ++n;
  if (n < max ? p[n] == '\0' : max < std::size_t(kLineChars)) return false;
  *length = n;
  *ends = HasEndKernPairsIn(p, n);
  return true;
#endif
}

// The next line into `line` (kLineChars + 1 bytes) as ReadAFMLine takes
// it: copied from the stream's buffer where it lies whole there. False
// when no line is left.
bool NextAFMLine(ReaderStream& s, char* line) {
  for (;;) {
    long avail = 0;
    const char* const base = reinterpret_cast<const char*>(s.Peek(&avail));
    if (!base) return false;
    const char* const end = base + avail;
    const char* p = base;
    while (p < end && kWhite.stop[static_cast<unsigned char>(*p)]) ++p;
    s.Skip(long(p - base));
    if (p == end) continue;  // white space to the end of the buffer
    std::size_t length = 0;
    bool ends = false;
    if (!LineInPlace(p, std::size_t(end - p), reinterpret_cast<const char*>(s.BufferEnd()), &length, &ends))
      return ReadAFMLine(s, line);
    std::memcpy(line, p, length);
    line[length] = '\0';
    s.Skip(long(length));
    return true;
  }
}

// The pairs of the kern lines, line by line: the names of each pair become
// keys and the pair goes into the block of its first glyph.
class KernPairs {
 public:
  KernPairs(FFOFFSETENTRY* entries, std::uint16_t firstKey, std::uint16_t units, AFMKeyOfName keyOf)
      : entries_(entries), firstKey_(firstKey), units_(units), keyOf_(keyOf) {}

  // The pair of one line without "EndKernPairs", the n characters at text,
  // read as "KPX %38s %38s %d" would read it; false when the block of its
  // first glyph could not be made or grown.
  bool Take(const char* text, std::size_t n) {
    if (n < 3 || std::memcmp(text, "KPX", 3) != 0) return true;
    // A field at a time: a pair is stored only when all three are there
    // and both names have keys, so the line is left as soon as it cannot
    // be stored.
    Span f{text + 3, text + n};
    const char* word = nullptr;
    std::size_t length = 0;
    // The pairs of one first glyph come together: its entry is looked up
    // once for all of them, and a line that names it again is known by
    // its characters without its word being measured. Most pairs of a
    // Latin Modern AFM file have a first glyph outside the key range:
    // their lines end here.
    if (SameWordAt(f, lastLeft_, lastLeftLength_, 38)) {
      if (!lastEntry_) return true;
      f.p += lastLeftLength_;
    } else {
      if (!WordIn(f, 38, &word, &length)) return true;
      std::memcpy(lastLeft_, word, length);
      lastLeftLength_ = length;
      lastEntry_ = EntryOf(entries_, firstKey_, keyOf_(std::string_view(lastLeft_, length)));
      if (!lastEntry_) return true;
    }
    if (!WordIn(f, 38, &word, &length)) return true;
    // The key first: most second names of those lines have none, and
    // their numbers need not be read.
    const std::uint16_t k2 = keyOf_(std::string_view(word, length));
    if (k2 == 0) return true;
    int value = 0;
    if (!IntIn(f, &value)) return true;
    if (!AddKernPair(lastEntry_->hKern, k2, ScaleAFMValue(value, units_))) return false;
    found = true;
    return true;
  }

  // Whether the line is one of the run of a first glyph without a key, in
  // the form nearly every such line has ("KPX", one blank, the name, a
  // blank): Take would pass it over. False does not say it is not.
  bool PassedOver(const char* text, std::size_t n) const {
    const std::size_t m = lastLeftLength_;
    if (lastEntry_ || m == 0 || n < 4 + m) return false;
    std::uint32_t head;
    std::memcpy(&head, text, 4);
    std::uint32_t kpx;
    std::memcpy(&kpx, "KPX ", 4);
    return head == kpx && !kWhite.stop[static_cast<unsigned char>(text[4])] &&
           SameChars(text + 4, lastLeft_, m) &&
           (n == 4 + m || m == 38 || kWhite.stop[static_cast<unsigned char>(text[4 + m])]);
  }

  bool found = false;  // a pair was stored

 private:
  FFOFFSETENTRY* const entries_;
  const std::uint16_t firstKey_;
  const std::uint16_t units_;
  const AFMKeyOfName keyOf_;
  char lastLeft_[38] = {};  // the first name of the last pair, lastLeftLength_ characters
  std::size_t lastLeftLength_ = 0;
  FFOFFSETENTRY* lastEntry_ = nullptr;  // its entry, null when it has none
};

// The count lines of a kern pair section at most, up to its "EndKernPairs"
// (anywhere in a line): lines are counted as ReadAFMLine takes them. Most
// are read in place from the stream's buffer, one after the other without
// a call a line; one that is not whole there (or holds a NUL) is read as
// a copy through `line`. False when a pair could not be stored.
bool ReadKernLines(ReaderStream& s, int count, KernPairs& pairs, char* line) {
  for (int i = 0; i < count;) {
    long avail = 0;
    const char* const base = reinterpret_cast<const char*>(s.Peek(&avail));
    if (!base) return true;  // no line is left
    const char* const end = base + avail;
    const char* const readable = reinterpret_cast<const char*>(s.BufferEnd());
    const char* p = base;
    bool copy = false;
    bool ended = false;
    bool stored = true;
    while (i < count) {
      while (p < end && kWhite.stop[static_cast<unsigned char>(*p)]) ++p;
      if (p == end) break;  // the buffer is used up: it is filled again
      std::size_t length = 0;
      if (!LineInPlace(p, std::size_t(end - p), readable, &length, &ended)) {
        copy = true;
        break;
      }
      const char* const text = p;
      p += length;
      ++i;
      if (ended) break;
      if (pairs.PassedOver(text, length)) continue;
      if (!(stored = pairs.Take(text, length))) break;
    }
    s.Skip(long(p - base));
    if (ended) return true;
    if (!stored) return false;
    if (copy) {
      if (!ReadAFMLine(s, line)) return true;
      ++i;
      const std::size_t length = std::strlen(line);
      if (HasEndKernPairsIn(line, length)) return true;
      if (!pairs.Take(line, length)) return false;
    }
  }
  return true;
}

// What "C %d ; WX %d%*[.0-9] ; N %38s" (or, without the fraction,
// "C %d ; WX %d ; N %38s") takes from a metrics line, scanned by hand.
bool ScanCharMetrics(const char* line, int* code, int* wx, char* name) {
  if (line[0] != 'C') return false;
  const char* p = line + 1;
  if (!ScanInt(p, code)) return false;
  p = SkipWhite(p);
  if (*p++ != ';') return false;
  p = SkipWhite(p);
  if (p[0] != 'W' || p[1] != 'X') return false;
  p += 2;
  if (!ScanInt(p, wx)) return false;
  // Widths may carry a fraction ("WX 333.33333"): like every other number
  // of the file, only the whole part is taken.
  while (*p == '.' || (*p >= '0' && *p <= '9')) ++p;
  p = SkipWhite(p);
  if (*p++ != ';') return false;
  p = SkipWhite(p);
  if (*p++ != 'N') return false;
  return ScanWord(p, name, 38);
}

}  // namespace

std::int16_t ScaleAFMValue(long v, std::uint16_t units) {
  double r = std::floor(double(v) * units * 0.001 + 0.5);
  // Absurd values of a damaged file stay inside the 16-bit field.
  if (r > 32767.0) r = 32767.0;
  if (r < -32768.0) r = -32768.0;
  return std::int16_t(r);
}

int ReadAFM(plat::HFILE file, FFOFFSETENTRY* entries, std::uint16_t firstKey, std::uint16_t units,
            AFMKeyOfName keyOf) {
  if (!keyOf) keyOf = FindOurKeyOf;
  // One pass over the file through the stream's buffer: a whole AFM file
  // held at once would be the largest block of the conversion.
  ReaderStream s;
  // A Latin Modern AFM file is 300 KB: read 64 KiB at a time, not 8, through
  // the buffer the font file was read through (the Type 1 reader is done
  // with it by the kern step), or one of its own while that is held.
  std::unique_ptr<std::uint8_t[]> own;
  if (!s.UseSharedBuffer()) {
    own.reset(new std::uint8_t[AFM_BUFFER_SIZE]);
    s.UseBuffer(own.get(), AFM_BUFFER_SIZE);
  }
  plat::FileSeek(file, 0, 0);
  s.Open(file);
  StatusShow("%s", LoadConverterString(MSG_SCANNING_AFM).c_str());

  QGLHEADER& head = Qgl().fHead;
  bool foundMetrics = false;
  bool haveDescender = false;
  int descender = 0;
  char line[kLineChars + 1];
  KernPairs pairs(entries, firstKey, units, keyOf);
  while (NextAFMLine(s, line)) {
    bool kernData = Begins(line, "StartKernData");
    if (kernData || Begins(line, "StartKernPairs")) {
      if (kernData && !NextAFMLine(s, line)) break;
      int count = 0;
      if (std::sscanf(line, "StartKernPairs %d", &count) != 1) continue;
      if (!ReadKernLines(s, count, pairs, line)) {
        SetProblemArg(0);
        WeHaveProblem(MSG_TOO_MANY_KERNS);
        s.Close(false);
        return 0;
      }
    } else if (Begins(line, "StartCharMetrics")) {
      // Without a count the section runs to its EndCharMetrics line.
      int count = -1;
      if (std::sscanf(line, "StartCharMetrics %d", &count) != 1) count = -1;
      foundMetrics = true;
      for (int i = 0; count < 0 || i < count; ++i) {
        if (!NextAFMLine(s, line) || std::strstr(line, "EndCharMetrics")) break;
        int code = 0, wx = 0;
        char name[39];
        if (!ScanCharMetrics(line, &code, &wx, name)) continue;
        if (FFOFFSETENTRY* e = EntryOf(entries, firstKey, keyOf(name))) e->nWidth = ScaleAFMValue(wx, units);
      }
    } else if (Begins(line, "UnderlinePos")) {
      int v = 0;
      if (std::sscanf(line, "UnderlinePosition %d", &v) == 1)
        head.bytes[QGLHEADER::kUnderline] = std::uint8_t(ScaleAFMValue(v, units));
    } else if (Begins(line, "Ascender")) {
      int v = 0;
      if (std::sscanf(line, "Ascender %d", &v) == 1)
        head.set_i16(QGLHEADER::kAscender, ScaleAFMValue(v, units));
    } else if (Begins(line, "Descender")) {
      int v = 0;
      if (std::sscanf(line, "Descender %d", &v) == 1) {
        descender = ScaleAFMValue(v, units);
        haveDescender = true;
      }
    }
  }
  // Ascender plus descender once both are read: the AFM format does not
  // order the two lines (the Latin Modern files give the descender first).
  if (haveDescender)
    head.set_i16(QGLHEADER::kAscDesc, std::int16_t(descender + head.i16(QGLHEADER::kAscender)));
  s.Close(false);
  if (!pairs.found && !Report().fConvertAll) WeHaveProblem(MSG_NO_KERNING);
  return (foundMetrics || pairs.found) ? 1 : 0;
}
