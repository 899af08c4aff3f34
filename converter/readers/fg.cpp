// The readable PostScript reader: the .PFA header, the glyph names of the
// AFM file, the character loop, the font list, the name maker and the
// reader-table entries.
#include "converter/readers/fg.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "converter/core/fields.h"
#include "converter/core/keys.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/afm.h"
#include "converter/readers/compress.h"
#include "converter/readers/extra_chars.h"
#include "converter/readers/fg_state.h"
#include "converter/readers/text_lines.h"
#include "converter/readers/lister.h"

namespace {

FGOpenConfirmFn g_openConfirm = nullptr;

bool IsWhite(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// No range check here: callers must have tested HaveNames() and kept code from 0 to FG_NAME_SLOTS
// - 1. Names sit at a fixed stride of FG_NAME_LEN bytes, and a slot whose first byte is NUL counts
// as empty.
char* Slot(int code) {
  return reinterpret_cast<char*>(FG().hTheirNames.data()) + std::size_t(code) * FG_NAME_LEN;
}
bool HaveNames() { return FG().hTheirNames.size() >= std::size_t(FG_NAME_SLOTS) * FG_NAME_LEN; }

// May be called at any point, even with nothing open: hPfa is zeroed after the close, so a second
// call closes nothing. That is how the failure paths of PrepFG and the end of KernFG can share it.
void ClosePfa() {
  FGState& s = FG();
  s.pfa.Free();
  if (s.hPfa > 0) plat::FileClose(s.hPfa);
  s.hPfa = 0;
}

// A line of the AFM file as the header pattern reads it.
bool ReadStreamLine(ReaderStream& in, char* line, int maxChars) {
  int c;
  do c = in.Get();
  while (c != ReaderStream::kEOF && IsWhite(c));
  if (c == ReaderStream::kEOF) return false;
  int n = 0;
  while (c != ReaderStream::kEOF && c != '\r' && c != '\n') {
    line[n++] = char(c);
    // A longer line is handed out in pieces: the rest stays in the stream and comes back as the
    // next line, less its leading blanks. The buffer needs maxChars + 1 bytes for the NUL.
    if (n == maxChars) break;
    c = in.Get();
  }
  line[n] = '\0';
  return true;
}

// "/FontMatrix [a b c d tx ty]": the units per em, slant and aspect.
void ReadFontMatrix(const char* after) {
  FGState& s = FG();
  float a = 0, c = 0, d = 0;
  // The bracket and blanks before the first number are skipped, and b is read but dropped. One
  // number is enough to go on; c and d then keep their 0.
  if (std::sscanf(after, "%*[^0123456789.+-]%f %*f %f %f", &a, &c, &d) < 1 || a == 0.0f) return;
  // Units a 16-bit em cannot hold make no font: the matrix is not used.
  const double q = 1.0 / double(a);
  // Also turns away a negative a, and NaN, for which both comparisons fail. With a = 2, q is 0.5
  // and the matrix is dropped; units, slant and aspect then keep what they had, at first the
  // defaults from PrepFG.
  if (!(q >= 1.0 && q < 65536.0)) return;
  s.fgUnits = int(q);
  s.fgSlant = c / a;
  s.fgAspect = d / a;
}

}  // namespace

// Returns the scan itself so that the next test can be chained. Finding no blank is no failure,
// just as with a blank in a scanf pattern.
LineScan& LineScan::Ws() {
  while (IsWhite(static_cast<unsigned char>(*p_))) ++p_;
  return *this;
}

bool LineScan::Lit(char c) {
  if (*p_ != c) return false;
  ++p_;
  return true;
}

bool LineScan::Int(int* v) {
  const char* q = p_;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (*q < '0' || *q > '9') return false;
  long n = 0;
  while (*q >= '0' && *q <= '9') {
    // Digits past the ninth significant one are read but not added, so the value stays below
    // 1,000,000,000 and fits an int: "12345678901" gives 123456789 with the whole number consumed.
    if (n < 100000000) n = n * 10 + (*q - '0');
    ++q;
  }
  *v = int(negative ? -n : n);
  p_ = q;
  return true;
}

namespace {

// Whether c is one of the characters of set (never the NUL).
bool InSet(char c, const char* set) {
  for (; *set; ++set)
    if (*set == c) return true;
  return false;
}

}  // namespace

// Stops at a character of stop, at the end of the text or after maxChars characters, and leaves
// the rest unread. A word that was cut therefore makes a following test for its delimiter fail.
// out needs maxChars + 1 bytes.
bool LineScan::Word(char* out, int maxChars, const char* stop) {
  int n = 0;
  while (*p_ && n < maxChars && !InSet(*p_, stop)) out[n++] = *p_++;
  out[n] = '\0';
  return n > 0;
}

bool LineScan::AnyOf(const char* set) {
  const char* q = p_;
  while (*q && InSet(*q, set)) ++q;
  if (q == p_) return false;
  p_ = q;
  return true;
}

bool LineScan::Char(char* c) {
  if (!*p_) return false;
  *c = *p_++;
  return true;
}

bool LineScan::Token(char* out, int maxChars) {
  Ws();
  int n = 0;
  while (*p_ && n < maxChars && !IsWhite(static_cast<unsigned char>(*p_))) out[n++] = *p_++;
  out[n] = '\0';
  return n > 0;
}

// Made on first use: a run that never needs it writes none of its pages.
FGState& FG() {
  static FGState state;
  return state;
}

void FGState::Reset() {
  pfa.Free();
  hTheirNames.Free();
  *this = FGState();
}

void SetFGOpenConfirm(FGOpenConfirmFn fn) { g_openConfirm = fn; }

// ---- the .PFA text -----------------------------------------------------------------

bool PfaText::Load(plat::HFILE h) {
  Free();
  const long len = plat::FileLength(h);
  if (len < 0 || plat::FileSeek(h, 0, 0) != 0) return false;
  data_ = plat::Block::Alloc(std::size_t(len) + 1);
  if (!data_) return false;
  long got = 0;
  while (got < len) {
    // A read may return less than asked for, so it is repeated until the length is reached. An
    // early end or error is no failure here: len_ records what really arrived, and the readers
    // below stop there.
    long n = plat::FileRead(h, data_.data() + got, len - got);
    if (n <= 0) break;
    got += n;
  }
  len_ = std::size_t(got);
  pos_ = 0;
  return true;
}

void PfaText::Free() {
  data_.Free();
  len_ = pos_ = 0;
}

bool PfaText::ReadLine(char* line, int maxChars) {
  const std::uint8_t* d = data_.data();
  while (pos_ < len_ && IsWhite(d[pos_])) ++pos_;
  if (pos_ >= len_) {
    line[0] = '\0';
    return false;
  }
  // The line end, at most maxChars on: one copy of the line.
  const std::size_t limit = std::min(len_, pos_ + std::size_t(std::max(maxChars, 0)));
  const auto* nl = static_cast<const std::uint8_t*>(std::memchr(d + pos_, '\n', limit - pos_));
  std::size_t end = nl ? std::size_t(nl - d) : limit;
  // The carriage return is looked for before the newline just found, so "abc\r\n" and "abc\r" both
  // give "abc". Where neither comes within maxChars, the line is cut and its remainder is the next
  // line.
  if (const auto* cr = static_cast<const std::uint8_t*>(std::memchr(d + pos_, '\r', end - pos_)))
    end = std::size_t(cr - d);
  std::memcpy(line, d + pos_, end - pos_);
  line[end - pos_] = '\0';
  pos_ = end;
  while (pos_ < len_ && (d[pos_] == '\r' || d[pos_] == '\n')) ++pos_;
  return true;
}

void PfaText::SkipBlanks() {
  while (pos_ < len_ && IsWhite(data_.data()[pos_])) ++pos_;
}

// Unlike ReadLine this does not skip leading blanks, and at a line end it gives an empty string.
// The line break is consumed, with any empty lines after it.
void PfaText::ReadRest(char* line, int maxChars) {
  const std::uint8_t* d = data_.data();
  int n = 0;
  while (pos_ < len_ && d[pos_] != '\r' && d[pos_] != '\n' && n < maxChars) line[n++] = char(d[pos_++]);
  line[n] = '\0';
  while (pos_ < len_ && (d[pos_] == '\r' || d[pos_] == '\n')) ++pos_;
}

// ---- their names -----------------------------------------------------------------

const char* GetAfmString(int code) {
  if (!HaveNames() || code < 0 || code >= FG_NAME_SLOTS) return "";
  return Slot(code);
}

namespace {

// The FNV-1a hash; the product is meant to wrap at 32 bits. The cast to unsigned char gives bytes
// above 127 the same hash whether char is signed or not.
std::uint32_t NameHash(const char* name) {
  std::uint32_t h = 2166136261u;
  for (; *name; ++name) h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
  return h;
}

// The first slot whose name is `name` (not empty), or -1.
int FirstSlotNamed(const char* name) {
  FGState& s = FG();
  // Masking stands in for a remainder, so the size of nameIndex must be a power of two. It must
  // also exceed the number of different names, since the probing loops end at a free entry.
  constexpr std::size_t kMask = std::tuple_size_v<decltype(s.nameIndex)> - 1;
  if (!s.namesIndexed) {
    s.nameIndex.fill(0);
    for (int c = 0; c < FG_NAME_SLOTS; ++c) {
      const char* n = Slot(c);
      if (!*n) continue;
      std::size_t i = NameHash(n) & kMask;
      // A later slot of a name already entered stays out: lookups give the first.
      while (s.nameIndex[i] && std::strcmp(Slot(s.nameIndex[i] - 1), n) != 0) i = (i + 1) & kMask;
      // Entries hold the slot plus one, which leaves 0 to mean free: slot 65 is stored as 66.
      // Slots are entered in rising order, so the lowest slot of a repeated name is the one kept.
      if (!s.nameIndex[i]) s.nameIndex[i] = std::int16_t(c + 1);
    }
    s.namesIndexed = true;
  }
  for (std::size_t i = NameHash(name) & kMask; s.nameIndex[i]; i = (i + 1) & kMask)
    if (std::strcmp(Slot(s.nameIndex[i] - 1), name) == 0) return s.nameIndex[i] - 1;
  return -1;
}

// The first slot from 0 to last whose name is `name`; 0 when none is.
int FirstCodeOfName(const char* name, int last) {
  if (!HaveNames() || !name) return 0;
  // Empty slots are not in the index, so an empty name is looked for directly. A result of 0 can
  // mean slot 0 or nothing found; callers cannot tell the two apart.
  if (!*name) {
    for (int c = 0; c <= last; ++c)
      if (!*Slot(c)) return c;
    return 0;
  }
  const int c = FirstSlotNamed(name);
  // The index yields the lowest slot of the name, so if that lies beyond last, no slot up to last
  // can have it.
  return c >= 0 && c <= last ? c : 0;
}

}  // namespace

int FindCodeOfName(const char* name) { return FirstCodeOfName(name, FG_NAME_SLOTS - 1); }

int FindIndex(const char* name) {
  // LoadTheirNames sets the highest index to 256 without regard to the slot count; the minimum
  // keeps the search inside the table.
  return FirstCodeOfName(name, std::min(FG().nHighestIndex, FG_NAME_SLOTS - 1));
}

void SetTheirName(int code, const char* name) {
  if (!HaveNames() || code < 0 || code >= FG_NAME_SLOTS) return;
  CopyCut(Slot(code), name, FG_NAME_LEN - 1);
  // Whoever writes a slot must clear this flag, or FirstSlotNamed would go on using positions
  // worked out from the old names. The index is rebuilt at the next lookup, not here, so a series
  // of changes costs one rebuild.
  FG().namesIndexed = false;
}

int LoadTheirNames(plat::HFILE afm) {
  FGState& s = FG();
  if (!HaveNames()) return 0;
  std::memset(s.hTheirNames.data(), 0, s.hTheirNames.size());
  s.namesIndexed = false;
  if (plat::FileSeek(afm, 0, 0) != 0) return 0;
  ReaderStream in;
  in.Open(afm);
  char line[FG_LINE_CHARS + 1];
  bool found = false;
  while (ReadStreamLine(in, line, FG_LINE_CHARS))
    if (std::strncmp(line, "StartCharMetric", 15) == 0) {
      found = true;
      break;
    }
  if (found) {
    while (ReadStreamLine(in, line, FG_LINE_CHARS)) {
      if (std::strncmp(line, "EndCharMetrics", 14) == 0) {
        plat::FileSeek(afm, 0, 0);
        s.nHighestIndex = 256;
        break;
      }
      // "C %d ; WX %*d ; N %39[^ ;] ;". Widths may carry a fraction ("WX
      // 333.33333"), as the AFM reader allows: the name after it is read all
      // the same.
      int code = 0, width = 0;
      char name[FG_NAME_LEN] = {};
      LineScan scan(line);
      if (!scan.Lit('C') || !scan.Ws().Int(&code) || !scan.Ws().Lit(';') || !scan.Ws().Lit('W') ||
          !scan.Lit('X') || !scan.Ws().Int(&width))
        continue;
      // Takes what Int left of a fractional width; for a whole number it finds nothing, which is
      // why its result is ignored. "C 65 ; WX 722.5 ; N A ;" gives code 65, width 722, then ".5"
      // is passed over and "A" goes to slot 65.
      scan.AnyOf(".0123456789");
      if (!scan.Ws().Lit(';') || !scan.Ws().Lit('N') || !scan.Ws().Word(name, FG_NAME_LEN - 1, " ;") ||
          !scan.Ws().Lit(';'))
        continue;
      // Glyphs without a code are listed with -1 and are left out. Code 0 is left out too, so slot
      // 0 stays empty and a lookup result of 0 can stand for "no such name".
      if (code < 1 || code >= FG_NAME_SLOTS) continue;
      CopyCut(Slot(code), name, FG_NAME_LEN - 1);
      s.nHighestIndex = std::max(s.nHighestIndex, code);
      s.namesIndexed = false;
    }
  }
  in.Close(false);
  return found ? 1 : 0;
}

std::uint16_t AppleCodeToKey(int code) {
  if (code < 0 || code > 255) return 0;
  return CodeToKey(awAppleKeys, unsigned(code));
}

std::int16_t FGWidth(double w) {
  const FGState& s = FG();
  // Rounds to the nearest of 512 units per em: with 1000 units and aspect 1, a width of 333
  // becomes 170.496 and then 170. The tests below are negated so that NaN also ends in a defined
  // value instead of reaching the cast.
  const double v = std::floor(w / (double(s.fgUnits) * double(s.fgAspect)) * 512.0 + 0.5);
  if (!(v > -32768.0)) return -32768;
  if (!(v < 32767.0)) return 32767;
  return std::int16_t(v);
}

bool PutFGPoint(plat::Block& b, int* pCount, int x, int y, std::uint8_t flag) {
  // Both the reader's own limit and the room in the block are checked before writing. On false
  // neither the block nor the count has changed, so the points stored so far remain usable.
  if (*pCount >= FG_MAX_POINTS || std::size_t(*pCount) >= PentetCapacity(b)) return false;
  PutPentet(b, std::size_t(*pCount), {std::int16_t(x), std::int16_t(y), flag});
  ++*pCount;
  return true;
}

bool PutFGReference(plat::Block& b, int* pCount, std::uint16_t key) {
  // The key travels in the two coordinates, low byte in x and high byte in y: key 0x0141 is stored
  // as x = 65, y = 1. Splitting it carries keys above 255, such as those of extra characters.
  return PutFGPoint(b, pCount, key & 0xFF, key >> 8, PF_REFERENCE);
}

// ---- preparation -------------------------------------------------------------

int PrepFG(plat::HFILE source, std::uint16_t* pEmSize) {
  FGState& s = FG();
  ConvertState& c = Conv();
  ClosePfa();  // one left open by a conversion that was cut short
  Keys().nLastChar = 255;
  // Defaults come before the header is read, because a font without a usable matrix is converted
  // with them: 1000 units, upright, equal scales.
  s.fgUnits = 1000;
  s.fgSlant = 0.0f;
  s.fgAspect = 1.0f;
  s.nFlavour = FG_FLAVOUR_FONTOGRAPHER;

  if (c.iFontSelected < 0 || c.iFontSelected >= MAX_AVAIL_FONTS) return 0;
  // Sized for the longest case: FONTFILE_LEN - 1 characters of base name, four of ".pfa" and the
  // NUL.
  char pfaName[FONTFILE_LEN + 4] = {};
  BaseName(pfaName, c.szFontFiles[c.iFontSelected], FONTFILE_LEN - 1);
  std::strcat(pfaName, ".pfa");
  plat::OFSTRUCT of;
  plat::HFILE h =
      g_openConfirm ? g_openConfirm(&of, pfaName, FG_PFA_KEY) : plat::OpenFile(pfaName, &of, plat::OF_READ);
  // A handle of 0 is refused as well, since hPfa uses 0 for "none open" and ClosePfa would never
  // close it.
  if (h == plat::HFILE_ERROR || h <= 0) return 0;
  s.hPfa = h;
  if (!s.pfa.Load(h)) {
    WeHaveProblem(FG_MSG_SYSTEM_OUT_OF_MEMORY);
    ClosePfa();
    return 0;
  }

  bool recognised = false, matrixSeen = false;
  char line[FG_LINE_CHARS + 1];
  for (int lines = 0;; ++lines) {
    if (lines == FG_HEADER_LINES - 1) {
      AskUser(FG_MSG_CANNOT_INTERPRET, 0, plat::ui::MB_OK);
      ClosePfa();
      return 0;
    }
    if (!s.pfa.ReadLine(line, FG_LINE_CHARS)) {
      // A file that ends inside its header holds no characters.
      WeHaveProblem(FG_MSG_CANNOT_INTERPRET);
      ClosePfa();
      return 0;
    }
    if (std::strstr(line, "IKARUS")) {
      s.nFlavour = FG_FLAVOUR_IKARUS;
      recognised = true;
    } else if (std::strstr(line, "Bitstream")) {
      s.nFlavour = FG_FLAVOUR_BITSTREAM;
      recognised = true;
    }
    if (std::strstr(line, "Fontographer")) recognised = true;
    // This changes the flavour without counting as recognition: a header with no other known word
    // is still reported after the loop, though preparation goes on.
    if (std::strstr(line, "Fog") && std::strstr(line, "NQ")) s.nFlavour = FG_FLAVOUR_TABLES;
    if (const char* m = std::strstr(line, "/FontMatrix")) {
      ReadFontMatrix(m + std::strlen("/FontMatrix"));
      matrixSeen = true;
    }
    const bool urw = s.nFlavour == FG_FLAVOUR_BITSTREAM || s.nFlavour == FG_FLAVOUR_IKARUS;
    if (urw) {
      if (std::strstr(line, "/CharStrings")) break;
    } else if (std::strstr(line, "/space") ||
               (matrixSeen && (std::strstr(line, "/Encoding") || std::strstr(line, "/CharStrings") ||
                               std::strstr(line, "/.notdef")))) {
      break;
    }
  }
  if (!recognised) WeHaveProblem(FG_MSG_CANNOT_INTERPRET);

  // The names are read through a duplicate, which can be closed here while the caller keeps its
  // own handle. LoadTheirNames may find no table; its result is not tested, and the slots are then
  // simply empty.
  plat::HFILE dup = plat::FileDuplicate(source);
  StatusShow("%s", LoadConverterString(FG_MSG_LOADING_AFM).c_str());
  s.hTheirNames = plat::Block::Alloc(std::size_t(FG_NAME_SLOTS) * FG_NAME_LEN);
  s.namesIndexed = false;
  if (!s.hTheirNames || dup == plat::HFILE_ERROR) {
    if (dup != plat::HFILE_ERROR) plat::FileClose(dup);
    WeHaveProblem(FG_MSG_SYSTEM_OUT_OF_MEMORY);
    ClosePfa();
    s.hTheirNames.Free();
    return 0;
  }
  LoadTheirNames(dup);
  plat::FileClose(dup);

  *pEmSize = 512;
  // Setting the count is enough to forget the codes of an earlier conversion, as FindExtraKey
  // looks no further than the count.
  Extra().wNumExtraChars = 0;
  return 1;
}

// ---- the characters ------------------------------------------------------------------

namespace {

// "/name <data" or "/name {data" (" %c%39[^ <] %*[<{]%s"): the glyph name
// and the first run of data.
bool CharLine(const char* text, char* name, char* data) {
  LineScan in(text);
  char slash = 0;
  if (!in.Ws().Char(&slash) || !in.Word(name, FG_NAME_LEN - 1, " <") || !in.Ws().AnyOf("<{") ||
      !in.Token(data, FG_LINE_CHARS))
    return false;
  return slash == '/';
}

}  // namespace

// Delivers one character per call and returns 1; the position in the .PFA text carries over to the
// next call. Lines that are no character, or whose name has no key, are passed over. A result of 0
// means the text is used up, nothing is loaded or memory ran out.
int ParseFG(plat::HFILE source, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  FGState& s = FG();
  if (!s.pfa.loaded()) return 0;
  if (s.nFlavour == FG_FLAVOUR_BITSTREAM || s.nFlavour == FG_FLAVOUR_IKARUS)
    return ParseURW(s.hPfa, phOutline, pWidth, pKey);
  (void)source;
  char line[FG_LINE_CHARS + 1];
  char name[FG_NAME_LEN];
  char data[FG_LINE_CHARS + 1];
  while (s.pfa.ReadLine(line, FG_LINE_CHARS)) {
    const char* text = line;
    if (const char* cd = std::strstr(line, "CharDefs")) text = cd + std::strlen("CharDefs");
    if (!CharLine(text, name, data)) continue;
    // Standard names give their key directly. Other names go by way of the AFM file: name to code,
    // then code to the extra key it was given, if it is on that list.
    std::uint16_t key = FindOurKey(name);
    if (!key) {
      // A code of 0 is what "no such name" gives: it selects nothing.
      const int code = FindCodeOfName(name);
      if (code > 0) key = FindExtraKey(std::uint16_t(code));
    }
    if (!key) continue;

    *pKey = key;
    plat::Block buf = plat::Block::Alloc(FG_BUFFER_SIZE);
    if (!buf) {
      WeHaveProblem(FG_MSG_SYSTEM_OUT_OF_MEMORY);
      return 0;
    }
    const int n = ReadAChar(data, buf, pWidth, key);
    buf.Resize(std::max<std::size_t>(std::size_t(n) * PENTET_SIZE + 2, 10));
    // Point reduction is given the font's own units, so it has to run before the outline is scaled
    // to 512; the slant and aspect of the matrix are applied in that scaling.
    if (Report().bCompressEnabled) CompressPents(&buf, std::uint16_t(s.fgUnits));
    ScalePents(&buf, std::uint16_t(s.fgUnits), 512, s.fgSlant, s.fgAspect);
    *phOutline = std::move(buf);
    return 1;
  }
  return 0;
}

void CloseFG(plat::HFILE /*source*/) {}

// The last step of a conversion: it releases the .PFA file and the glyph names that PrepFG set up,
// which CloseFG leaves alone.
void KernFG(plat::HFILE source, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  FGState& s = FG();
  ReadAFM(source, entries, firstKey, 512);
  ClosePfa();
  s.hTheirNames.Free();
}

// ---- font list and names ------------------------------------------------------

const char* GetFGFont(int first) {
  FGState& s = FG();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  switch (NextListedFile(s.search, first, "*.afm", &fd)) {
    case ListedStep::PageFull:
      return s.szListText;
    case ListedStep::End:
      return nullptr;
    case ListedStep::Next:
      break;
  }

  const int i = c.nNumAvailFonts;
  char shortName[SHORTFACE_LEN] = {};
  char faceName[FACENAME_LEN] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    static const char* const kNameKeys[2] = {"FamilyName", "FontName"};
    std::string names[2];
    FindLineEntries(h, kNameKeys, 2, "= \t", -1, names);
    CopyCut(shortName, names[0].c_str(), SHORTFACE_LEN - 1);
    CopyCut(faceName, names[1].c_str(), FACENAME_LEN - 1);
    plat::FileClose(h);
  }
  // Without the lines the file name stands in for both.
  if (!faceName[0]) BaseName(faceName, fd.name.c_str(), FACENAME_LEN - 1);
  if (!shortName[0]) CopyCut(shortName, faceName, SHORTFACE_LEN - 1);

  CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  std::memcpy(c.szShortFaceNames[i], shortName, SHORTFACE_LEN);
  std::memcpy(c.szFaceNames[i], faceName, FACENAME_LEN);
  CopyCut(s.szListText, faceName, sizeof s.szListText - 1);
  // Counted last, once the three entries at index i are filled in.
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeFGName(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  ConvertState& c = Conv();
  name[0] = '\0';
  // The three lines in one reading of the file.
  static const char* const kKeys[3] = {"FamilyName", "Weight", "ItalicAngle"};
  std::string values[3];
  bool found[3] = {};
  FindLineEntries(source, kKeys, 3, "= \t", -1, values);
  for (int i = 0; i < 3; ++i) found[i] = !values[i].empty();
  if (found[0]) {
    char family[64];
    CopyCut(family, values[0].c_str(), sizeof family - 1);
    if (std::strlen(family) > 8) {
      // The first character and the words after the first blank, or the
      // text from the ninth character on.
      char shortened[64];
      shortened[0] = family[0];
      const char* blank = std::strchr(family, ' ');
      // "Times New Roman" becomes "TNew Roman" and, cut to eight, "TNew Rom"; "Helvetica", with no
      // blank, becomes "Ha".
      CopyCut(shortened + 1, blank ? blank + 1 : family + 8, sizeof shortened - 2);
      CopyCut(name, shortened, 8);
    } else {
      CopyCut(name, family, 8);
    }
  } else if (c.iFontSelected >= 0 && c.iFontSelected < MAX_AVAIL_FONTS) {
    BaseName(name, c.szFontFiles[c.iFontSelected], 8);
  }
  std::uint16_t style = STYLE_NORMAL;
  if (found[1]) {
    char weight[64];
    CopyCut(weight, values[1].c_str(), sizeof weight - 1);
    for (char* p = weight; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    // Matches parts of words in lower case, so "Semibold" and "ExtraBold" count as bold too.
    if (std::strstr(weight, "bold") || std::strstr(weight, "heavy") || std::strstr(weight, "black"))
      style = STYLE_BOLD;
  }
  // An angle such as -12 multiplies the style by 4, giving normal and bold their own italic
  // values; "0", "0.0" or text that is no number leaves it upright.
  if (found[2] && std::strtod(values[2].c_str(), nullptr) != 0.0) style = std::uint16_t(style * 4);
  *pStyle = style;
  return 1;
}
