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
#include <vector>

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

void SkipWhiteIn(Span& s) {
  while (s.p < s.end && kWhite.stop[static_cast<unsigned char>(*s.p)]) ++s.p;
}

// "%38s": the next word, at most max characters; false when there is none.
bool WordIn(Span& s, int max, const char** word, std::size_t* n) {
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
bool SameWordAt(Span& s, const char* word, std::size_t n, int max) {
  if (n == 0) return false;
  SkipWhiteIn(s);
  if (std::size_t(s.end - s.p) < n || !SameChars(s.p, word, n)) return false;
  return n == std::size_t(max) || s.p + n == s.end || kWhite.stop[static_cast<unsigned char>(s.p[n])];
}

// "%d", as ScanInt reads it.
bool IntIn(Span& s, int* v) {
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

// Whether the byte c is among the n bytes at p, where the bytes up to
// `readable` (at least p + n) may be loaded: sixteen a step, the rest
// through memchr.
bool HasByte(const char* p, std::size_t n, char c, const char* readable) {
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i cv = _mm_set1_epi8(c);
  for (; i < n && readable - (p + i) >= 16; i += 16) {
    const unsigned m = unsigned(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), cv)));
    // The first c of the sixteen: past the n bytes there is none in them.
    if (m != 0) return i + std::size_t(std::countr_zero(m)) < n;
  }
  if (i >= n) return false;
#endif
  return std::memchr(p + i, c, n - i) != nullptr;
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
  // A Latin Modern AFM file is 300 KB: read 64 KiB at a time, not 8.
  std::vector<std::uint8_t> buffer(AFM_BUFFER_SIZE);
  s.UseBuffer(buffer.data(), long(buffer.size()));
  plat::FileSeek(file, 0, 0);
  s.Open(file);
  StatusShow("%s", LoadConverterString(MSG_SCANNING_AFM).c_str());

  QGLHEADER& head = Qgl().fHead;
  bool foundMetrics = false;
  bool foundKerns = false;
  bool haveDescender = false;
  int descender = 0;
  char line[kLineChars + 1];
  char lastLeft[39] = {};
  std::size_t lastLeftLength = 0;
  std::uint16_t lastLeftKey = 0;
  while (ReadAFMLine(s, line)) {
    bool kernData = Begins(line, "StartKernData");
    if (kernData || Begins(line, "StartKernPairs")) {
      if (kernData && !ReadAFMLine(s, line)) break;
      int count = 0;
      if (std::sscanf(line, "StartKernPairs %d", &count) != 1) continue;
      for (int i = 0; i < count; ++i) {
        // Most lines are read in place from the stream's buffer; one that
        // is not whole there (or holds a NUL) is read as a copy.
        int length = 0;
        const char* text = s.PeekLine(kLineChars, &length);
        const char* readable = reinterpret_cast<const char*>(s.BufferEnd());
        if (!text) {
          if (!ReadAFMLine(s, line)) break;
          text = line;
          length = int(std::strlen(line));
          readable = line + length;
        }
        // "EndKernPairs" anywhere in the line ends the pairs. A line that
        // begins with "KPX" cannot hold it in its first three characters:
        // it is looked for after them, and only where a K follows.
        const bool kpx = length >= 3 && std::memcmp(text, "KPX", 3) == 0;
        if (kpx ? HasByte(text + 3, std::size_t(length - 3), 'K', readable) &&
                      HasEndKernPairsIn(text + 3, std::size_t(length - 3))
                : HasEndKernPairsIn(text, std::size_t(length)))
          break;
        // "KPX %38s %38s %d", a field at a time: a pair is stored only when
        // all three are there and both names have keys, so the line is
        // left as soon as it cannot be stored. Most pairs of a Latin Modern
        // AFM file have a first glyph outside the key range.
        if (!kpx) continue;
        Span f{text + 3, text + length};
        const char* word = nullptr;
        std::size_t n = 0;
        // The pairs of one first glyph come together: its key is looked
        // up once for all of them, and a line that names it again is
        // known by its characters without its word being measured.
        if (SameWordAt(f, lastLeft, lastLeftLength, 38)) {
          f.p += lastLeftLength;
        } else {
          if (!WordIn(f, 38, &word, &n)) continue;
          std::memcpy(lastLeft, word, n);
          lastLeft[n] = '\0';
          lastLeftLength = n;
          lastLeftKey = keyOf(std::string_view(lastLeft, n));
        }
        FFOFFSETENTRY* e = EntryOf(entries, firstKey, lastLeftKey);
        if (!e || !WordIn(f, 38, &word, &n)) continue;
        const std::string_view right(word, n);
        int value = 0;
        if (!IntIn(f, &value)) continue;
        std::uint16_t k2 = keyOf(right);
        if (k2 == 0) continue;
        if (!AddKernPair(e->hKern, k2, ScaleAFMValue(value, units))) {
          SetProblemArg(0);
          WeHaveProblem(MSG_TOO_MANY_KERNS);
          s.Close(false);
          return 0;
        }
        foundKerns = true;
      }
    } else if (Begins(line, "StartCharMetrics")) {
      // Without a count the section runs to its EndCharMetrics line.
      int count = -1;
      if (std::sscanf(line, "StartCharMetrics %d", &count) != 1) count = -1;
      foundMetrics = true;
      for (int i = 0; count < 0 || i < count; ++i) {
        if (!ReadAFMLine(s, line) || std::strstr(line, "EndCharMetrics")) break;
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
  if (!foundKerns && !Report().fConvertAll) WeHaveProblem(MSG_NO_KERNING);
  return (foundMetrics || foundKerns) ? 1 : 0;
}
