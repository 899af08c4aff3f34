// The Adobe Type 1 reader: the font dictionary (FontMatrix, Encoding, Subrs,
// CharStrings), the reader-table entries, the font list and the name maker.
#include "converter/readers/at1.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/core/fields.h"
#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/qgl_writer.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/afm.h"
#include "converter/readers/at1_state.h"
#include "converter/readers/text_lines.h"

namespace {

AT1OpenConfirmFn g_openConfirm = nullptr;

// The first characters compared inline: most tokens differ there from
// every word they are tested against.
inline bool Is(const char* t, const char* word) { return t[0] == word[0] && std::strcmp(t, word) == 0; }
bool IsCharStringStart(const char* t) { return Is(t, "RD") || Is(t, "-|"); }
bool BeginsWithDigit(const char* t) { return t[0] >= '0' && t[0] <= '9'; }
// strtol(t, nullptr, 10), read by hand (every number token of a font
// comes here): white space, a sign, the digits; beyond long the value is
// held at its limit.
long Decimal(const char* t) {
  while (IsTextWhite(static_cast<unsigned char>(*t))) ++t;
  bool negative = false;
  if (*t == '+' || *t == '-') negative = *t++ == '-';
  constexpr unsigned long long kLimit = static_cast<unsigned long long>(LONG_MAX) + 1;  // |LONG_MIN|
  unsigned long long n = 0;
  // Eighteen digits stay below 10^18 and so below the limit: no check.
  int digits = 0;
  for (; digits < 18 && *t >= '0' && *t <= '9'; ++t, ++digits)
    n = n * 10 + static_cast<unsigned long long>(*t - '0');
  for (; *t >= '0' && *t <= '9'; ++t) {
    const unsigned long long d = static_cast<unsigned long long>(*t - '0');
    n = n > (kLimit - d) / 10 ? kLimit + 1 : n * 10 + d;
  }
  if (negative) return n >= kLimit ? LONG_MIN : -static_cast<long>(n);
  return n > static_cast<unsigned long long>(LONG_MAX) ? LONG_MAX : static_cast<long>(n);
}

// The token before the previous one, the previous one and the current one:
// "mark currentfile closefile" ends the encrypted part. Only whether the
// two before were those words is kept.
void ShiftTokens(const char* t) {
  AT1State& s = AT1();
  s.bPrevPrevMark = s.bPrevMark;
  s.bPrevMark = Is(t, "mark");
  s.bPrevCurrentFile = Is(t, "currentfile");
}

bool EndsEncryptedPart(const char* t) {
  AT1State& s = AT1();
  return Is(t, "closefile") && s.bPrevCurrentFile && s.bPrevPrevMark;
}

void ShiftNumber(const char* t) {
  AT1State& s = AT1();
  s.nPrevNumber = s.nCurNumber;
  s.nCurNumber = std::int32_t(Decimal(t));
}

// "/FontMatrix [a b c d tx ty]": the units per em and the slant and aspect
// the outlines are corrected by.
void ReadFontMatrix(std::uint16_t* pEmSize) {
  AT1State& s = AT1();
  if (!Is(GetL4Word(), "[")) return;
  float a = float(std::strtod(GetL4Word(), nullptr));
  if (a == 0.0f) return;
  float q = 1.0f / a;
  // A matrix that gives no units per em a 16-bit field can hold is no
  // usable matrix: the units stay unset.
  if (!(q >= 1.0f && q < 65536.0f)) return;
  s.nAT1Units = int(q);
  *pEmSize = std::uint16_t(s.nAT1Units);
  GetL4Word();  // b
  float c = float(std::strtod(GetL4Word(), nullptr));
  float d = float(std::strtod(GetL4Word(), nullptr));
  s.fAT1Slant = c / a;
  s.fAT1Aspect = d / a;
}

// "/Notice (text)" and "/Copyright (text)": the words of the text go into
// the copyright notice, each followed by a blank.
void ReadNotice() {
  char* notice = Conv().szCopyrightNotice;
  GetL4Word();  // the opening parenthesis
  int depth = 0;
  for (;;) {
    const char* t = GetL4Word();
    if (!*t) return;
    std::size_t have = std::strlen(notice);
    if (std::strlen(t) + have + 2 >= std::size_t(COPYRIGHT_LEN)) return;
    if (depth < 0) return;
    if (t[0] == '(') {
      ++depth;
    } else if (t[0] == ')') {
      --depth;
    } else {
      std::strcat(notice, t);
      std::strcat(notice, " ");
    }
  }
}

void FreeSubrs() {
  AT1State& s = AT1();
  s.hapSubrs.Free();
  s.halSubrs.Free();
  s.hMemSubrs.Free();
  s.aSubrKeys.clear();
  s.dwCharDataLen = 0;
  s.nNumSubrs = 0;
}

// Reads and drops n bytes of the encrypted part as they stand.
void SkipBytes(int n) {
  AT1State& s = AT1();
  s.bL3State = AT1L3_PLAIN;
  if (n > 0) ReadL3Bytes(nullptr, n);
}

// "/lenIV n": the lead bytes of every charstring; -1 (or any negative
// number) says charstrings are not encrypted at all.
void ReadLenIV() {
  const char* t = GetL4Word();
  if (!(BeginsWithDigit(t) || t[0] == '-')) return;
  long v = Decimal(t);
  AT1().nLenIV = v < 0 ? -1 : v > AT1_MAX_CHARSTRING ? AT1_MAX_CHARSTRING : int(v);
}

// A further set of font data: the user chooses the next set (true) or stays
// with the one read.
bool UseNextFontData() {
  return AskUser(AT1_MSG_MORE_FONT_DATA, AT1_MSG_PROGRAM_NAME, plat::ui::MB_YESNO) == plat::ui::IDYES;
}

int FailPrep() {
  AT1State& s = AT1();
  WeHaveProblem(AT1_MSG_NOT_PROPERLY);
  FreeSubrs();
  s.stream.Close(true);
  s.hFile = 0;
  Conv().bSourceClosedByReader = true;
  return 0;
}

// An Encoding code: decimal, or radix#value ("8#101").
int EncodingCode(const char* t) {
  const char* hash = std::strchr(t, '#');
  if (!hash) return int(Decimal(t));
  long radix = Decimal(t);
  if (radix < 2 || radix > 36) return -1;
  return int(std::strtol(hash + 1, nullptr, int(radix)));
}

// Bytes of a .PFB's clear-text segment counted from the start of the file,
// -1 when the file does not begin with one (a .PFA is searched whole).
long ClearTextLength(plat::HFILE file) {
  plat::HFILE dup = plat::FileDuplicate(file);
  if (dup == plat::HFILE_ERROR) return -1;
  std::uint8_t head[6] = {};
  long n = plat::FileSeek(dup, 0, 0) == 0 ? plat::FileRead(dup, head, 6) : 0;
  plat::FileClose(dup);
  if (n != 6 || head[0] != 0x80 || head[1] != 1) return -1;
  return 6 + long(GetLE32(head + 2) & 0x7FFFFFFF);
}

// A line value of the font's clear text. Most fonts write "/Key value";
// many (the Latin Modern fonts among them) write "/Key(text)" with no blank
// in between, which the plain line search does not see: such a line is
// taken as well, in the same pass: the first line of either form wins. Only
// the clear text is searched: the encrypted part holds no such lines, and
// reading it through for a key the font lacks made the font list slow.
// Several such values are found in one reading of the clear text.
int FindAT1Entries(plat::HFILE file, const char* const* keys, int count, std::string* values) {
  return FindLineEntries(file, keys, count, "= \t(", ClearTextLength(file), values);
}

}  // namespace

AT1State g_at1State;

void AT1State::Reset() { *this = AT1State(); }

void SetAT1OpenConfirm(AT1OpenConfirmFn fn) { g_openConfirm = fn; }

// ---- the font dictionary ----------------------------------------------------

int ReadAT1Subrs(int count) {
  AT1State& s = AT1();
  FreeSubrs();
  if (count < 0 || count > AT1_MAX_SUBRS) return 0;
  s.hapSubrs = plat::Block::Alloc(std::size_t(count) * 4);
  s.halSubrs = plat::Block::Alloc(std::size_t(count) * 4);
  s.hMemSubrs = plat::Block::Alloc(512);
  if (!s.hapSubrs || !s.halSubrs || !s.hMemSubrs) {
    FreeSubrs();
    WeHaveProblem(AT1_MSG_OUT_OF_MEMORY);
    return 0;
  }
  s.nNumSubrs = count;
  s.aSubrKeys.assign(std::size_t(count), AT1State::SubrKeys());
  int stored = 0;
  while (stored < count) {
    const char* t = GetL4Word();
    if (!*t) break;
    if (BeginsWithDigit(t)) {
      ShiftNumber(t);
    } else if (IsCharStringStart(t)) {
      int number = s.nPrevNumber;
      int n = s.nCurNumber;
      if (number < 0 || number >= count) {
        // Not stored and not counted; its bytes are read on as tokens.
        WeHaveProblem(AT1_MSG_NOT_PROPERLY);
      } else if (n <= LeadBytes()) {
        // Nothing but the lead bytes (or less): an empty subroutine.
        SkipBytes(n);
        PutLE32(s.hapSubrs.data() + 4 * number, s.dwCharDataLen);
        PutLE32(s.halSubrs.data() + 4 * number, 0);
        s.aSubrKeys[std::size_t(number)] = AT1State::SubrKeys();
        ++stored;
      } else {
        std::uint32_t len = std::uint32_t(n - LeadBytes());
        if (s.dwCharDataLen + len > s.hMemSubrs.size()) {
          std::size_t grow = len <= 512 ? 1024 : (len / 512 + 1) * 512;
          if (!s.hMemSubrs.Resize(s.hMemSubrs.size() + grow)) {
            FreeSubrs();
            WeHaveProblem(AT1_MSG_OUT_OF_MEMORY);
            return 0;
          }
        }
        s.bL3State = AT1L3_CHARSTRING_START;
        s.nL3DecodeCount = n;
        std::uint8_t* const dest = s.hMemSubrs.data() + s.dwCharDataLen;
        AT1State::SubrKeys keys;
        keys.encrypted = TakeEncryptedCharString(dest, long(len), &keys.eexec, &keys.charstring);
        if (!keys.encrypted) ReadL3Bytes(dest, long(len));
        s.aSubrKeys[std::size_t(number)] = keys;
        PutLE32(s.hapSubrs.data() + 4 * number, s.dwCharDataLen);
        PutLE32(s.halSubrs.data() + 4 * number, len);
        s.dwCharDataLen += len;
        ++stored;
      }
    }
    ShiftTokens(t);
  }
  return 1;
}

int ReadAT1Encoding(int count) {
  AT1State& s = AT1();
  if (count <= 0 || count > 256) return 0;
  plat::Block names = plat::Block::Alloc(std::size_t(count) * AT1_NAME_SLOT);
  if (!names) {
    WeHaveProblem(AT1_MSG_OUT_OF_MEMORY);
    return 0;
  }
  s.hMemNames = std::move(names);
  s.nNumNames = count;
  int seen = 0;
  while (seen < count) {
    const char* t = GetL4Word();
    if (!*t) break;
    if (Is(t, "dup")) {
      int code = EncodingCode(GetL4Word());
      ++seen;
      if (code >= 0 && code < count) {
        const char* name = GetL4Word();
        if (*name)
          CopyCut(reinterpret_cast<char*>(s.hMemNames.data()) + code * AT1_NAME_SLOT, name + 1,
                  AT1_NAME_SLOT - 1);
      }
    } else if (Is(t, "def") || IsCharStringStart(t) || Is(t, "/FontMatrix")) {
      break;
    }
  }
  // Every character name, and every name of the AFM file, is looked up
  // here: a hash of the slots instead of a walk over all of them. A glyph is
  // stored under its first code of the key range (TeX fonts put many glyphs
  // at a code below 32 and again above); its further codes there show it
  // through an include.
  s.aCodesByName.clear();
  s.aAliasCodes.clear();
  const char* slots = reinterpret_cast<const char*>(s.hMemNames.data());
  for (int code = FIRST_NAMED_KEY; code < count; ++code) {
    const char* slot = slots + code * AT1_NAME_SLOT;
    if (!*slot) continue;
    std::string_view name(slot, strnlen(slot, AT1_NAME_SLOT));
    auto [first, fresh] = s.aCodesByName.emplace(name, std::uint16_t(code));
    if (!fresh && name != ".notdef") s.aAliasCodes[first].push_back(std::uint16_t(code));
  }
  return 1;
}

namespace {

// The key a glyph name has in the font's keys: through the names of the
// key table with the standard encoding, its first code of the key range
// with an Encoding of its own; 0 when none.
std::uint16_t RangeKeyOf(std::string_view name) {
  AT1State& s = AT1();
  if (name.empty()) return 0;
  if (s.bStdEncoding) return FindOurKeyOf(name);
  if (!s.hMemNames || s.nNumNames == 0) return 0;
  // Slots hold at most 39 characters, so a longer name matches none.
  std::uint16_t code = 0;
  return s.aCodesByName.find(name, &code) ? code : 0;
}

std::uint16_t RangeKey(const char* name) { return name ? RangeKeyOf(name) : 0; }

}  // namespace

std::uint16_t FindAT1Key(const char* name) {
  std::uint16_t key = RangeKey(name);
  if (key || !name) return key;
  AT1State& s = AT1();
  // Most fonts give no glyph an extra key: no name is made to look for.
  if (s.aExtraKeys.empty()) return 0;
  auto it = s.aExtraKeys.find(name);
  return it != s.aExtraKeys.end() ? it->second : 0;
}

std::uint16_t SeacComponentKey(const char* name) {
  AT1State& s = AT1();
  if (std::uint16_t key = FindAT1Key(name)) return key;
  if (!name || !*name || s.aExtraKeys.size() >= std::size_t(AT1_MAX_EXTRA_KEYS)) return 0;
  std::uint16_t key = std::uint16_t(AT1_FIRST_EXTRA_KEY + s.aExtraKeys.size());
  s.aExtraKeys.emplace(name, key);
  // Its charstring went by already: it is delivered next.
  if (s.aUnkeyedCharStrings.count(name)) s.aPending.push_back({key, 0, 0, name});
  return key;
}

// ---- the reader entries -------------------------------------------------------

int PrepAT1Font(plat::HFILE source, std::uint16_t* pEmSize) {
  AT1State& s = AT1();
  s.bL1State = 0;
  s.bL2State = AT1L2_CLEAR;
  s.bL3State = AT1L3_PLAIN;
  s.nL3DecodeCount = 0;
  s.bStdEncoding = 1;
  s.nPendingDicts = 1;
  FreeSubrs();
  s.hMemNames.Free();
  s.nNumNames = 0;
  s.aCodesByName.clear();
  s.aAliasCodes.clear();
  s.aExtraKeys.clear();
  s.aUnkeyedCharStrings.clear();
  s.aPending.clear();
  s.nPushedBack = 0;
  s.bBinaryEexec = false;
  s.nLenIV = AT1_DEFAULT_LENIV;
  s.bCutShort = false;
  s.bCharStringsEnded = false;
  s.szFontName[0] = '\0';
  s.szGlyphName[0] = '\0';
  Conv().szCopyrightNotice[0] = '\0';
  Conv().bSourceClosedByReader = false;

  s.hFile = source;
  plat::FileSeek(source, 0, 0);
  // A font file of 100 KB or more in a few reads, and fewer tokens and
  // charstrings met at the end of the buffer. The AFM file of the kern step
  // is read through the same buffer once this stream is closed.
  s.stream.UseSharedBuffer();
  s.stream.Open(source);
  // The first byte tells a .PFB; the stream starts again from it without
  // reading the file again.
  const int first = s.stream.Get();
  s.bL1State = first == 128 ? 8 : 0;
  if (first == ReaderStream::kEOF)
    s.stream.Rewind();
  else
    s.stream.Unget();
  *pEmSize = 0;
  s.nAT1Units = 0;
  s.fAT1Slant = 0.0f;
  s.fAT1Aspect = 1.0f;

  // Phase 1: the clear text and the private part up to the Subrs.
  for (;;) {
    const char* t = GetL4Word();
    if (!*t) return FailPrep();
    if (Is(t, "/FontMatrix")) {
      ReadFontMatrix(pEmSize);
    } else if (Is(t, "eexec")) {
      s.bL2State = AT1L2_EEXEC_START;
    } else if (EndsEncryptedPart(t)) {
      s.bL2State = AT1L2_CLEAR;
    } else if (IsCharStringStart(t)) {
      return FailPrep();  // a charstring before the Subrs
    } else if (BeginsWithDigit(t)) {
      ShiftNumber(t);
    } else if (Is(t, "/Encoding")) {
      s.bStdEncoding = ReadAT1Encoding(int(Decimal(GetL4Word()))) ? 0 : 1;
      Qgl().fHead.bytes[QGLHEADER::kStdEncoding] = std::uint8_t(s.bStdEncoding);
    } else if (Is(t, "/Copyright") || Is(t, "/Notice")) {
      ReadNotice();
    } else if (Is(t, "/lenIV")) {
      ReadLenIV();
    } else if (Is(t, "/FontName") && !s.szFontName[0]) {
      const char* v = GetL4Word();
      CopyCut(s.szFontName, v[0] == '/' ? v + 1 : v, AT1_TOKEN_SIZE - 1);
    } else if (Is(t, "/Subrs")) {
      if (s.nAT1Units == 0) return FailPrep();
      ShiftTokens(t);
      break;
    }
    ShiftTokens(s.szToken);
  }

  // Phase 2: the Subrs.
  const char* t = GetL4Word();
  if (!*t) return FailPrep();
  if (!ReadAT1Subrs(int(Decimal(t)))) return FailPrep();

  // Phase 3: up to the charstrings.
  for (;;) {
    t = GetL4Word();
    if (!*t) return FailPrep();
    if (Is(t, "/CharStrings") || Is(t, "/.notdef")) break;
    if (Is(t, "/lenIV")) ReadLenIV();
    if (Is(t, "/Subrs") && UseNextFontData()) {
      if (!ReadAT1Subrs(int(Decimal(GetL4Word())))) return FailPrep();
      ++s.nPendingDicts;
    }
    ShiftTokens(s.szToken);
  }
  ShiftTokens(t);
  s.nAT1Key = 32;
  Keys().nLastChar = 255;
  return 1;
}

namespace {

// Interprets one charstring into the character delivered: its outline
// corrected by the FontMatrix and its width. False when no outline came of
// it (the problem is reported).
bool OutlineOf(const std::uint8_t* bytes, int length, std::uint16_t key, plat::Block* phOutline,
               std::int16_t* pWidth) {
  AT1State& s = AT1();
  plat::Block outline;
  std::int16_t width = 0;
  if (!BuildAT1Outline(bytes, length, &outline, &width)) {
    // It took operands it never pushed: no outline it gives can be trusted.
    SetProblemArg(key);
    WeHaveProblem(AT1_MSG_NOT_PROPERLY);
    return false;
  }
  if (!outline) {
    WeHaveProblem(AT1_MSG_OUT_OF_MEMORY);
    return false;
  }
  if (s.fAT1Slant != 0.0f || s.fAT1Aspect != 1.0f) {
    ScalePents(&outline, std::uint16_t(s.nAT1Units), std::uint16_t(s.nAT1Units), s.fAT1Slant, s.fAT1Aspect);
    double w = std::floor(double(width) * s.fAT1Aspect + 0.5);
    width = std::int16_t(w > 32767.0 ? 32767.0 : w < -32768.0 ? -32768.0 : w);
  }
  *phOutline = std::move(outline);
  *pWidth = width;
  return true;
}

// A character that only includes another: a glyph at a further code.
plat::Block IncludeOf(std::uint16_t key) {
  plat::Block b = plat::Block::Alloc(std::size_t(1 + 2) * PENTET_SIZE);
  if (!b) return b;
  SetPentetCount(b, 1);
  PutPentet(b, 0, {std::int16_t(key & 0xFF), std::int16_t(key >> 8), PF_REFERENCE});
  return b;
}

// The further codes of a glyph just delivered are delivered next.
void QueueAliases(std::uint16_t key, std::int16_t width) {
  AT1State& s = AT1();
  auto it = s.aAliasCodes.find(key);
  if (it == s.aAliasCodes.end()) return;
  for (std::uint16_t code : it->second) s.aPending.push_back({code, key, width, {}});
}

// Delivers what waits in aPending: 1 when a character was delivered.
int DeliverPending(plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  AT1State& s = AT1();
  while (!s.aPending.empty()) {
    AT1State::Pending p = std::move(s.aPending.front());
    s.aPending.erase(s.aPending.begin());
    if (p.includeOf) {
      plat::Block b = IncludeOf(p.includeOf);
      if (!b) {
        WeHaveProblem(AT1_MSG_OUT_OF_MEMORY);
        continue;
      }
      *phOutline = std::move(b);
      *pWidth = p.width;
      *pKey = p.key;
      return 1;
    }
    auto it = s.aUnkeyedCharStrings.find(p.name);
    if (it == s.aUnkeyedCharStrings.end()) continue;
    std::vector<std::uint8_t> bytes = std::move(it->second);
    s.aUnkeyedCharStrings.erase(it);
    plat::Block outline;
    std::int16_t width = 0;
    if (!OutlineOf(bytes.data(), int(bytes.size()), p.key, &outline, &width)) continue;
    *phOutline = std::move(outline);
    *pWidth = width;
    *pKey = p.key;
    QueueAliases(p.key, width);
    return 1;
  }
  return 0;
}

// The character loop met the end of the file. Inside the charstrings, or
// where the file ended before a segment did, the font is cut short: that is
// reported, and the conversion must not count as done.
void EndOfFont() {
  AT1State& s = AT1();
  if (s.bCutShort || (s.nPendingDicts == 0 && !s.bCharStringsEnded)) {
    if (!Conv().bSourceIncomplete) WeHaveProblem(AT1_MSG_NOT_PROPERLY);
    Conv().bSourceIncomplete = true;
  }
}

}  // namespace

int ParseAT1Font(plat::HFILE /*source*/, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  AT1State& s = AT1();
  if (DeliverPending(phOutline, pWidth, pKey)) return 1;
  if (!s.stream.IsOpen()) return 0;
  const int lead = LeadBytes();
  for (;;) {
    // Find the next charstring of a character with a key.
    int n = 0;
    for (bool found = false; !found;) {
      const char* t = GetL4Word();
      if (!*t) {
        EndOfFont();
        return 0;
      }
      if (EndsEncryptedPart(t)) {
        s.bL2State = AT1L2_CLEAR;
      } else if (Is(t, "eexec")) {
        s.bL2State = AT1L2_EEXEC_START;
      } else if (BeginsWithDigit(t)) {
        ShiftNumber(t);
      } else if (Is(t, "/Subrs")) {
        // The charstrings that follow belong to no character name: without
        // this the first subroutine of the new set would be taken for the
        // last character named.
        s.nAT1Key = 0;
        s.szGlyphName[0] = '\0';
        if (UseNextFontData()) {
          ReadAT1Subrs(int(Decimal(GetL4Word())));
          ++s.nPendingDicts;
        }
      } else if (Is(t, "dict")) {
        if (s.nPendingDicts < 0) return 0;
        --s.nPendingDicts;
        s.bCharStringsEnded = false;
      } else if (Is(t, "end")) {
        if (s.nPendingDicts == 0) s.bCharStringsEnded = true;
      } else if (t[0] == '/') {
        s.nAT1Key = FindAT1Key(t + 1);
        CopyCut(s.szGlyphName, t + 1, AT1_TOKEN_SIZE - 1);
      } else if (IsCharStringStart(t)) {
        n = s.nCurNumber;
        const int body = n - lead;
        const bool inRange = body >= 1 && body <= AT1_MAX_CHARSTRING;
        bool wanted = s.nAT1Key != 0 && s.nPendingDicts == 0;
        if (wanted && inRange) {
          s.nL3DecodeCount = n;
          s.bL3State = AT1L3_CHARSTRING_START;
          found = true;
        } else if (inRange && s.nPendingDicts == 0 && !s.bStdEncoding &&
                   IsStandardEncodingName(s.szGlyphName)) {
          // No key of its own: kept, in case a seac names it later (a seac
          // names StandardEncoding glyphs only).
          std::vector<std::uint8_t> bytes(std::size_t(body), 0);
          s.nL3DecodeCount = n;
          s.bL3State = AT1L3_CHARSTRING_START;
          ReadL3Bytes(bytes.data(), body);
          s.aUnkeyedCharStrings[s.szGlyphName] = std::move(bytes);
        } else {
          if (!inRange) {
            SetProblemArg(s.nAT1Key);
            WeHaveProblem(AT1_MSG_TOO_COMPLEX);
          }
          SkipBytes(n);
        }
      }
      ShiftTokens(s.szToken);
    }

    const int body = n - lead;
    plat::Block charString = plat::Block::Alloc(std::size_t(body + 2));
    if (!charString) {
      WeHaveProblem(AT1_MSG_OUT_OF_MEMORY);
      return 0;
    }
    ReadL3Bytes(charString.data(), body);
    plat::Block outline;
    std::int16_t width = 0;
    bool made = OutlineOf(charString.data(), body, s.nAT1Key, &outline, &width);
    charString.Free();
    if (!made) continue;
    *phOutline = std::move(outline);
    *pWidth = width;
    *pKey = s.nAT1Key;
    QueueAliases(s.nAT1Key, width);
    return 1;
  }
}

void CloseAT1Font(plat::HFILE /*source*/) {
  AT1State& s = AT1();
  FreeSubrs();
  if (s.stream.IsOpen()) {
    s.stream.Close(true);
    Conv().bSourceClosedByReader = true;
  }
  s.hFile = 0;
}

namespace {

// The name of the font file on the host ("NimbusSans-Regular.pfb"), "" when
// it cannot be told.
std::string HostFileName() {
  const ConvertState& c = Conv();
  std::string host;
  if (!c.oRead.szPathName[0] || !plat::dosfs::ToHost(c.oRead.szPathName, &host)) return "";
  std::size_t cut = host.find_last_of('/');
  return cut == std::string::npos ? host : host.substr(cut + 1);
}

std::string Upper(std::string t) {
  for (char& ch : t) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  return t;
}

// The AFM file's name: the font file's host name with ".afm" (matched
// without regard to case). Its 8.3 name is used only where that is the
// file's only name: with long names the 8.3 alias of the font and the one
// of its AFM file need not agree ("NIMBUS~1" of either is whichever sorts
// first in its folder).
std::string AfmFileName() {
  const ConvertState& c = Conv();
  char name83[FONTFILE_LEN + 4] = {};
  BaseName(name83, c.szFontFiles[c.iFontSelected], FONTFILE_LEN - 1);
  std::strcat(name83, ".AFM");
  std::string host = HostFileName();
  if (host.empty() || Upper(host) == Upper(c.szFontFiles[c.iFontSelected])) return name83;
  std::size_t dot = host.find_last_of('.');
  return (dot == std::string::npos ? host : host.substr(0, dot)) + ".afm";
}

// The FontName line of the AFM file, blanks around it removed; "" when none.
std::string AfmFontName(plat::HFILE h) {
  const char* v = FindLineEntry(h, "FontName");
  std::string name = v ? v : "";
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.pop_back();
  return name;
}

}  // namespace

void KernAT1Font(plat::HFILE /*source*/, FFOFFSETENTRY* entries, std::uint16_t firstKey) {
  AT1State& s = AT1();
  ConvertState& c = Conv();
  if (c.iFontSelected >= 0 && c.iFontSelected < MAX_AVAIL_FONTS) {
    std::string afmName = AfmFileName();
    plat::OFSTRUCT of;
    plat::HFILE h = g_openConfirm ? g_openConfirm(&of, afmName.c_str(), AT1_AFM_KEY)
                                  : plat::OpenFile(afmName.c_str(), &of, plat::OF_READ);
    if (h != plat::HFILE_ERROR && h > 0) {
      // Metrics of another font would put wrong widths on every glyph: the
      // font's own widths are better than those.
      std::string afmFont = AfmFontName(h);
      if (s.szFontName[0] && !afmFont.empty() && afmFont != s.szFontName) {
        SetProblemArg(afmName.c_str());
        WeHaveProblem(AT1_MSG_OTHER_METRICS);
      } else {
        // The AFM names glyphs; a font with an Encoding of its own keeps
        // each glyph under its code there, so its names are looked up the
        // same way, or widths and kerns would land on other glyphs' keys.
        ReadAFM(h, entries, firstKey, 1000, RangeKeyOf);
        // A glyph's further codes show it: they take its width too.
        for (const auto& [key, codes] : s.aAliasCodes) {
          if (key < firstKey || key - firstKey >= QGL_NUM_ENTRIES) continue;
          for (std::uint16_t code : codes)
            if (code >= firstKey && code - firstKey < QGL_NUM_ENTRIES)
              entries[code - firstKey].nWidth = entries[key - firstKey].nWidth;
        }
      }
      plat::FileClose(h);
    }
  }
  if (s.bStdEncoding == 0) {
    s.hMemNames.Free();
    s.nNumNames = 0;
  }
  s.aUnkeyedCharStrings.clear();
}

// ---- font list and names ------------------------------------------------------

namespace {

// The files of a Type 1 font: the segmented .PFB, the hexadecimal .PFA and
// the raw binary .T1 (the first byte tells the reader which it has).
bool IsType1File(const std::string& name83) {
  std::size_t dot = name83.find_last_of('.');
  if (dot == std::string::npos) return false;
  std::string ext = name83.substr(dot + 1);
  return ext == "PFB" || ext == "PFA" || ext == "T1";
}

// The next Type 1 file of a search (first: the search starts); every file
// is searched and the others passed over, so that the three kinds come in
// the order of the directory search.
bool NextType1File(plat::dosfs::DirSearch& search, bool first, plat::dosfs::FindData* fd) {
  bool more = first ? search.First(ListPattern("*.*"), 0, fd) : search.Next(fd);
  while (more && !IsType1File(fd->name)) more = search.Next(fd);
  return more;
}

}  // namespace

const char* GetAT1Font(int first) {
  AT1State& s = AT1();
  ConvertState& c = Conv();
  plat::dosfs::FindData fd;
  if (first && c.nNumAvailFonts >= MAX_AVAIL_FONTS) {
    plat::dosfs::DirSearch probe = s.search;
    return NextType1File(probe, false, &fd) ? s.szListText : nullptr;
  }
  bool more;
  if (first) {
    c.nNumAvailFonts = 0;
    more = NextType1File(s.search, true, &fd);
  } else {
    more = NextType1File(s.search, false, &fd);
  }
  if (!more || c.nNumAvailFonts < 0 || c.nNumAvailFonts >= MAX_AVAIL_FONTS) return nullptr;

  int i = c.nNumAvailFonts;
  char shortName[SHORTFACE_LEN] = {};
  char faceName[FACENAME_LEN] = {};
  plat::OFSTRUCT of;
  plat::HFILE h = plat::OpenFile(fd.name.c_str(), &of, plat::OF_READ);
  if (h != plat::HFILE_ERROR) {
    // Both names in one reading of the font's clear text.
    static const char* const kNameKeys[2] = {"/FontName", "/FamilyName"};
    std::string names[2];
    FindAT1Entries(h, kNameKeys, 2, names);
    if (!names[0].empty()) {
      const char* v = names[0].c_str();
      char value[64];
      CopyCut(value, v, sizeof value - 1);
      value[std::strcspn(value, " \t\r\n")] = '\0';
      CopyCut(shortName, value[0] == '/' ? value + 1 : value, SHORTFACE_LEN - 1);
    }
    if (!names[1].empty()) {
      const char* v = names[1].c_str();
      char value[64];
      CopyCut(value, v[0] == '(' ? v + 1 : v, sizeof value - 1);
      value[std::strcspn(value, "()")] = '\0';
      CopyCut(faceName, value, FACENAME_LEN - 1);
    }
    plat::FileClose(h);
  }
  // Without a /FontName the file name stands in; without a /FamilyName the
  // font name.
  if (!shortName[0]) BaseName(shortName, fd.name.c_str(), SHORTFACE_LEN - 1);
  if (!faceName[0]) CopyCut(faceName, shortName, FACENAME_LEN - 1);

  CopyCut(c.szFontFiles[i], fd.name.c_str(), FONTFILE_LEN - 1);
  std::memcpy(c.szShortFaceNames[i], shortName, SHORTFACE_LEN);
  std::memcpy(c.szFaceNames[i], faceName, FACENAME_LEN);
  std::memcpy(s.szListText, shortName, sizeof s.szListText);
  ++c.nNumAvailFonts;
  return s.szListText;
}

int MakeAT1Name(plat::HFILE source, char* name, std::uint16_t* pStyle) {
  ConvertState& c = Conv();
  name[0] = '\0';
  if (c.iFontSelected < 0 || c.iFontSelected >= MAX_AVAIL_FONTS) return 0;
  BaseName(name, c.szFontFiles[c.iFontSelected], FONTFILE_LEN - 1);
  std::uint16_t style = STYLE_NORMAL;
  // Both values in one reading of the clear text (a key without a value
  // counts as no key: neither says bold or italic).
  static const char* const kStyleKeys[2] = {"/Weight", "/ItalicAngle"};
  std::string values[2];
  FindAT1Entries(source, kStyleKeys, 2, values);
  if (!values[0].empty()) {
    char weight[64];
    CopyCut(weight, values[0].c_str(), sizeof weight - 1);
    for (char* p = weight; *p; ++p) *p = char(std::tolower(static_cast<unsigned char>(*p)));
    if (std::strstr(weight, "bold") || std::strstr(weight, "heavy") || std::strstr(weight, "black"))
      style = STYLE_BOLD;
  }
  if (!values[1].empty() && std::strtod(values[1].c_str(), nullptr) != 0.0) style = std::uint16_t(style * 4);
  *pStyle = style;
  return 1;
}
