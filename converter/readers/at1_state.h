#pragma once
// Inside the Adobe Type 1 reader: its state and the operations its source
// files share (at1_parse.cpp: decoding levels and tokens; at1_charstring.cpp:
// the charstring interpreter; at1.cpp: the font dictionary and the reader
// entries). Tests use this header to drive single levels.
//
// Decoding is four levels, each pulling characters from the one below:
//   1 GetL1Byte   PFB segments (binary segments come out as hex digits)
//   2 GetL2Byte   eexec decryption of a hexadecimal text
//   3 GetL3Byte   charstring decryption
//   4 GetL4Word   tokens
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/readers/extra_chars.h"
#include "converter/readers/text_lines.h"
#include "platform/dosfs/dosfs.h"
#include "platform/files/files.h"
#include "platform/memory/block.h"

constexpr int AT1_TOKEN_SIZE = 34;       // 33 characters and the NUL
constexpr int AT1_STACK_SLOTS = 36;      // at most 35 numbers are held
constexpr int AT1_MAX_POINTS = 400;      // room in a character's point buffer
constexpr int AT1_POINT_LIMIT = 394;     // beyond this index the outline is cut
constexpr int AT1_MAX_CHARSTRING = 809;  // longest charstring taken, lead bytes excluded
constexpr int AT1_NAME_SLOT = 40;        // Encoding name slot
constexpr int AT1_MAX_DEPTH = 10;        // callsubr nesting
constexpr int AT1_MAX_SUBRS = 32767;     // a larger Subrs count is not a font
constexpr int AT1_DEFAULT_LENIV = 4;     // lead bytes of a charstring unless /lenIV says
// Keys 256 and up for glyphs a seac names that have no code of their own:
// the numbering of the other readers' extra characters, by name here.
constexpr int AT1_MAX_EXTRA_KEYS = MAX_EXTRA_CHARS;
constexpr std::uint16_t AT1_FIRST_EXTRA_KEY = FIRST_EXTRA_KEY;
constexpr int AT1_EOF = ReaderStream::kEOF;

constexpr std::uint16_t EEXEC_KEY = 55665;
constexpr std::uint16_t CHARSTRING_KEY = 4330;

// Problems this reader reports.
enum : int {
  AT1_MSG_OUT_OF_MEMORY = 38,
  AT1_MSG_MORE_FONT_DATA = 61,  // Yes/No question
  AT1_MSG_NOT_PROPERLY = 62,
  AT1_MSG_TOO_COMPLEX = 63,
  AT1_MSG_NESTING = 64,  // a number without a text
  AT1_MSG_PROGRAM_NAME = 20,
  AT1_MSG_NOT_FOUND = 23,       // the AFM file asked for
  AT1_MSG_OTHER_METRICS = 142,  // the AFM file names another font
};

struct AT1Point {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// The states of reading levels 2 and 3, under the numbers they have always had.
enum AT1L2State : std::uint8_t {
  AT1L2_CLEAR = 0,        // clear text: level-1 bytes as they come
  AT1L2_DECRYPTING = 4,   // inside the eexec part
  AT1L2_EEXEC_START = 5,  // "eexec" read: the key starts again and 4 lead bytes go
};
enum AT1L3State : std::uint8_t {
  AT1L3_PLAIN = 0,             // outside a charstring: level-2 bytes as they come
  AT1L3_DECRYPTING = 4,        // inside an encrypted charstring
  AT1L3_CHARSTRING_START = 5,  // a charstring begins: the key starts again, lenIV bytes go
  AT1L3_UNENCRYPTED = 6,       // inside a charstring stored as it stands (lenIV -1)
};

// The codes of an Encoding's names: an open-addressed table with room for
// every name of an Encoding (at most 256), hashed eight bytes a step. Every
// character name of the font and every name of its AFM file is looked up
// here; a general hash map cost several times as much a look-up.
class AT1NameCodes {
 public:
  void clear() { std::memset(tags_, 0, sizeof tags_); }
  // Adds the name under code unless it is there already; returns the code
  // the name has and whether it was added.
  std::pair<std::uint16_t, bool> emplace(std::string_view name, std::uint16_t code) {
    const std::size_t h = Hash(name);
    const std::uint16_t tag = Tag(h);
    for (std::size_t i = h & kMask;; i = (i + 1) & kMask) {
      if (tags_[i] == 0) {
        tags_[i] = tag;
        slots_[i] = Slot(name, code);
        return {code, true};
      }
      if (tags_[i] == tag && Same(slots_[i].name(), name)) return {slots_[i].code, false};
    }
  }
  // The code of a name; false when it has none.
  bool find(std::string_view name, std::uint16_t* code) const {
    const std::size_t h = Hash(name);
    const std::uint16_t tag = Tag(h);
    for (std::size_t i = h & kMask;; i = (i + 1) & kMask) {
      if (tags_[i] == 0) return false;
      if (tags_[i] == tag && Same(slots_[i].name(), name)) {
        *code = slots_[i].code;
        return true;
      }
    }
  }

 private:
  static constexpr std::size_t kSlots = 512;  // twice the largest Encoding
  static constexpr std::size_t kMask = kSlots - 1;
  // A slot is read only under a tag, after it is written: it is built
  // without writing its fields, so that a table nobody fills stays in the
  // zero pages it starts in.
  struct Slot {
    Slot() {}
    Slot(std::string_view n, std::uint16_t c) : data(n.data()), size(n.size()), code(c) {}
    std::string_view name() const { return {data, size}; }
    const char* data;
    std::size_t size;
    std::uint16_t code;
  };
  // A slot's use and 15 further bits of its name's hash, in a small array
  // of their own: a probe reads 1 KiB of tags rather than the slots, and
  // compares a name only where its tag agrees. 0: the slot is free.
  static std::uint16_t Tag(std::size_t h) { return std::uint16_t((h >> 48) | 1); }
  static bool Same(std::string_view a, std::string_view b) {
    return a.size() == b.size() && SameChars(a.data(), b.data(), a.size());
  }
  // Eight bytes of the name a step, each mixed in by a multiplication.
  static std::size_t Hash(std::string_view name) {
    std::uint64_t h = name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
      std::uint64_t v;
      std::memcpy(&v, name.data() + i, 8);
      h = (h ^ v) * 0x9E3779B97F4A7C15ull;
    }
    // The last 0 to 7 bytes in at most three loads.
    std::uint64_t tail = 0;
    const std::size_t left = name.size() - i;
    const char* const t = name.data() + i;
    int shift = 0;
    if (left & 4) {
      std::uint32_t v;
      std::memcpy(&v, t, 4);
      tail = v;
      shift = 32;
    }
    if (left & 2) {
      std::uint16_t v;
      std::memcpy(&v, t + (left & 4), 2);
      tail |= std::uint64_t(v) << shift;
      shift += 16;
    }
    if (left & 1) tail |= std::uint64_t(static_cast<unsigned char>(t[left & 6])) << shift;
    h = (h ^ tail) * 0x9E3779B97F4A7C15ull;
    return std::size_t(h ^ (h >> 29));
  }
  std::uint16_t tags_[kSlots] = {};
  Slot slots_[kSlots];
};

struct AT1State {
  // The font file and the buffered stream over it.
  plat::HFILE hFile = 0;
  ReaderStream stream;

  // Level 1.
  std::uint8_t bL1State = 0;
  std::uint32_t dwSegmentLeft = 0;  // bytes of the current segment not yet read
  int nPendingLow = 0;              // low half of a binary byte still to deliver
  // Characters level 1 gives back before reading on (what the look at the
  // start of the encrypted part took), last one first.
  std::uint8_t aPushedBack[8] = {};
  int nPushedBack = 0;
  // Level 2. The encrypted part comes as hexadecimal text (where white
  // space between the digits is passed over) or, in a plain file, as its
  // binary bytes (a raw .t1 file).
  AT1L2State bL2State = AT1L2_CLEAR;
  std::uint16_t wEexecKey = EEXEC_KEY;
  bool bBinaryEexec = false;
  // Level 3. nLenIV lead bytes start each charstring; -1: charstrings are
  // not encrypted (state 6 counts them through unchanged).
  AT1L3State bL3State = AT1L3_PLAIN;
  int nL3DecodeCount = 0;
  std::uint16_t wCharKey = CHARSTRING_KEY;
  int nLenIV = AT1_DEFAULT_LENIV;
  // Level 4: one look-ahead character kept between calls (a blank at start;
  // it is not reset between fonts).
  int nLookAhead = ' ';
  char szToken[AT1_TOKEN_SIZE] = {};

  // Font data.
  int nAT1Units = 0;
  float fAT1Slant = 0.0f;
  float fAT1Aspect = 1.0f;
  int bStdEncoding = 1;
  int nPendingDicts = 1;
  std::int32_t nCurNumber = 0;
  std::int32_t nPrevNumber = 0;
  // What the two tokens before the current one were, as far as the end of
  // the encrypted part ("mark currentfile closefile") asks.
  bool bPrevMark = false;
  bool bPrevCurrentFile = false;
  bool bPrevPrevMark = false;
  std::uint16_t nAT1Key = 0;

  // Subrs: all subroutines back to back in one block, decrypted and without
  // their lead bytes; per number its offset and its length (32-bit entries,
  // so that Subrs beyond 64 KiB in all are addressed correctly).
  plat::Block hMemSubrs;
  std::uint32_t dwCharDataLen = 0;
  plat::Block hapSubrs;
  plat::Block halSubrs;
  int nNumSubrs = 0;  // declared count
  // Most of a font's Subrs serve glyphs that are never converted. A
  // subroutine taken whole from a PFB's binary segment is kept as it stands
  // in the file, both layers of encryption on, and decrypted in place when
  // it is first called: per number the eexec and charstring keys its first
  // byte is decrypted with, and whether that is still to be done.
  struct SubrKeys {
    std::uint16_t eexec = 0;
    std::uint16_t charstring = 0;
    bool encrypted = false;
  };
  std::vector<SubrKeys> aSubrKeys;

  // Encoding: one 40-byte name slot per code, and each name (a view into
  // its slot) with the lowest code of the key range that carries it, made
  // when the Encoding has been read. A name at further codes of the range
  // has those in aAliasCodes under its first code: each shows the glyph.
  plat::Block hMemNames;
  int nNumNames = 0;
  AT1NameCodes aCodesByName;
  std::unordered_map<std::uint16_t, std::vector<std::uint16_t>> aAliasCodes;

  // Glyphs a seac names that have no code of the key range in the font's own
  // Encoding get keys from 256 up, in the order they are first named; the
  // charstrings of glyphs without a key are kept (by name) until then, so
  // that one named after its charstring went by can still be delivered.
  std::unordered_map<std::string, std::uint16_t> aExtraKeys;
  std::unordered_map<std::string, std::vector<std::uint8_t>> aUnkeyedCharStrings;
  // What the character loop delivers before reading on: includes of a
  // glyph at its further codes, and kept charstrings given an extra key.
  struct Pending {
    std::uint16_t key = 0;
    std::uint16_t includeOf = 0;  // 0: a kept charstring under `name`
    std::int16_t width = 0;
    std::string name;
  };
  std::vector<Pending> aPending;
  char szGlyphName[AT1_TOKEN_SIZE] = {};  // the /name of the charstring read
  // The font file ended inside a segment, or the character loop met its end
  // inside the charstrings ("end" of their dictionary not seen): what was
  // read is not the whole font.
  bool bCutShort = false;
  bool bCharStringsEnded = false;
  // The font's /FontName, from the clear text.
  char szFontName[AT1_TOKEN_SIZE] = {};

  // Interpreter. Operands are 32-bit: a number beyond 16 bits is brought
  // into range by a div, which must see its whole value.
  std::int32_t nStack[AT1_STACK_SLOTS] = {};
  int iStack = 0;
  AT1Point ptCur;
  AT1Point ptFirst;
  std::int16_t nCurXOffset = 0;
  std::uint16_t wRecurseDepth = 0;
  bool bStackFault = false;  // a command wanted operands the stack did not hold

  // Font list.
  plat::dosfs::DirSearch search;
  char szListText[30] = {};

  void Reset();
};
// The reader's state; inline, as every byte of a font asks for it.
extern AT1State g_at1State;
inline AT1State& AT1() { return g_at1State; }

// ---- decoding levels (at1_parse.cpp) -------------------------------------
extern const char aHex[17];
int QuickHex(int c);  // value of a hexadecimal digit, 0 for any other character
bool IsHexDigit(int c);
// Lead bytes of a charstring as the font's /lenIV sets them (0 when they are
// not encrypted).
int LeadBytes();
// One eexec/charstring decryption step (inline: every byte of the encrypted
// part takes it, most twice).
inline std::uint8_t Decode(std::uint8_t c, std::uint16_t* r) {
  std::uint8_t plain = std::uint8_t(c ^ (*r >> 8));
  *r = std::uint16_t((c + *r) * 52845u + 22719u);
  return plain;
}

// The key's step r' = (c + r) * 52845 + 22719 (modulo 2^16) is taken as
// r * 52845 + T1[c], and two bytes a step as r'' = r * 52845^2 + T2[c0] +
// T1[c1], with T1[c] = c * 52845 + 22719 and T2[c] = T1[c] * 52845 looked
// up: what waits on the key is one multiplication and two additions for
// two bytes, and no multiplication is spent on the bytes. Where only the
// key is wanted, four bytes a step: r * 52845^4 + T4[c0] + T3[c1] + T2[c2]
// + T1[c3], with T3 = T2 * 52845 and T4 = T3 * 52845.
struct DecodeTables {
  std::uint16_t t1[256] = {};
  std::uint16_t t2[256] = {};
  std::uint16_t t3[256] = {};
  std::uint16_t t4[256] = {};
  constexpr DecodeTables() {
    for (unsigned c = 0; c < 256; ++c) {
      t1[c] = std::uint16_t(c * 52845u + 22719u);
      t2[c] = std::uint16_t(std::uint32_t(t1[c]) * 52845u);
      t3[c] = std::uint16_t(std::uint32_t(t2[c]) * 52845u);
      t4[c] = std::uint16_t(std::uint32_t(t3[c]) * 52845u);
    }
  }
};
inline constexpr DecodeTables kDecodeTables;

// Decode over n bytes: out[j] is what Decode gives for src[j] (out may be
// src); *key ends as Decode leaves it.
inline void DecodeSpan(const std::uint8_t* src, long n, std::uint16_t* key, std::uint8_t* out) {
  constexpr std::uint32_t kA = 52845u, kA2 = kA * kA;
  const DecodeTables& t = kDecodeTables;
  std::uint32_t r = *key;  // bits above the key's 16 are carried and never used
  long j = 0;
  for (; j + 2 <= n; j += 2) {
    const std::uint8_t c0 = src[j], c1 = src[j + 1];
    const std::uint32_t r1 = r * kA + t.t1[c0];
    out[j] = std::uint8_t(c0 ^ (r >> 8));
    out[j + 1] = std::uint8_t(c1 ^ (r1 >> 8));
    r = r * kA2 + (std::uint32_t(t.t2[c0]) + t.t1[c1]);
  }
  if (j < n) {
    const std::uint8_t c0 = src[j];
    out[j] = std::uint8_t(c0 ^ (r >> 8));
    r = r * kA + t.t1[c0];
  }
  *key = std::uint16_t(r);
}
// Decode twice over n bytes, as Decode(Decode(src[j], key1), key2) gives
// them one after another: eexec and a charstring's own key.
inline void DecodeSpan2(const std::uint8_t* src, long n, std::uint16_t* key1, std::uint16_t* key2,
                        std::uint8_t* out) {
  constexpr std::uint32_t kA = 52845u, kA2 = kA * kA;
  const DecodeTables& t = kDecodeTables;
  std::uint32_t r = *key1, k = *key2;
  long j = 0;
  for (; j + 2 <= n; j += 2) {
    const std::uint8_t c0 = src[j], c1 = src[j + 1];
    const std::uint32_t r1 = r * kA + t.t1[c0];
    const std::uint8_t p0 = std::uint8_t(c0 ^ (r >> 8)), p1 = std::uint8_t(c1 ^ (r1 >> 8));
    r = r * kA2 + (std::uint32_t(t.t2[c0]) + t.t1[c1]);
    const std::uint32_t k1 = k * kA + t.t1[p0];
    out[j] = std::uint8_t(p0 ^ (k >> 8));
    out[j + 1] = std::uint8_t(p1 ^ (k1 >> 8));
    k = k * kA2 + (std::uint32_t(t.t2[p0]) + t.t1[p1]);
  }
  if (j < n) {
    const std::uint8_t c0 = src[j];
    const std::uint8_t p0 = std::uint8_t(c0 ^ (r >> 8));
    r = r * kA + t.t1[c0];
    out[j] = std::uint8_t(p0 ^ (k >> 8));
    k = k * kA + t.t1[p0];
  }
  *key1 = std::uint16_t(r);
  *key2 = std::uint16_t(k);
}
// The key after n bytes of Decode, the bytes themselves not kept.
inline void DecodeSkip(const std::uint8_t* src, long n, std::uint16_t* key) {
  constexpr std::uint32_t kA = 52845u, kA2 = kA * kA;
  const DecodeTables& t = kDecodeTables;
  constexpr std::uint32_t kA4 = kA2 * kA2;
  std::uint32_t r = *key;
  long j = 0;
  for (; j + 4 <= n; j += 4)
    r = r * kA4 + ((std::uint32_t(t.t4[src[j]]) + t.t3[src[j + 1]]) +
                   (std::uint32_t(t.t2[src[j + 2]]) + t.t1[src[j + 3]]));
  for (; j + 2 <= n; j += 2) r = r * kA2 + (std::uint32_t(t.t2[src[j]]) + t.t1[src[j + 1]]);
  if (j < n) r = r * kA + t.t1[src[j]];
  *key = std::uint16_t(r);
}

// Starts the levels on the font file (stream opened by the caller).
int GetL1Byte();
int GetL2Byte();
int GetL3Byte();
// The next token; "" at end of file.
const char* GetL4Word();
// count level-3 bytes into dest (or dropped when dest is null); bytes past
// the end of the file are left 0.
void ReadL3Bytes(std::uint8_t* dest, long count);
// A whole charstring of count bytes after its lead bytes (the level-3
// state at its start, nL3DecodeCount its length with them), copied as it
// stands in a PFB's binary segment, its two layers of encryption left on:
// *eexecKey and *charKey are the keys its first byte is decrypted with
// (DecodeSpan2 then gives what ReadL3Bytes would have). The levels are left
// as ReadL3Bytes leaves them, but for the charstring's own key, which the
// next charstring starts again. False, and nothing read, where the
// charstring does not lie whole in the buffer and the segment, or is not
// encrypted: ReadL3Bytes reads it then.
bool TakeEncryptedCharString(std::uint8_t* dest, long count, std::uint16_t* eexecKey, std::uint16_t* charKey);

// ---- the charstring interpreter (at1_charstring.cpp) ---------------------
// The key of a StandardEncoding code used by seac: the code's glyph name
// looked up in the font's keys (with an Encoding of its own a glyph that has
// no code of the key range gets an extra key); 0 when none.
std::uint16_t MapSeacCode(int code);
// Whether a glyph name is one of StandardEncoding's: only such glyphs can be
// the parts of a seac.
bool IsStandardEncodingName(const char* name);
// Interprets one charstring into a new pentet buffer (left empty when none
// can be had). Returns false when the charstring is broken (it popped more
// than it pushed); the buffer is then freed.
bool BuildAT1Outline(const std::uint8_t* bytes, int length, plat::Block* phPentets, std::int16_t* pWidth);

// ---- the font dictionary (at1.cpp) ---------------------------------------
int ReadAT1Subrs(int count);
int ReadAT1Encoding(int count);
std::uint16_t FindAT1Key(const char* name);
// The key of a glyph a seac names: FindAT1Key's, or an extra key.
std::uint16_t SeacComponentKey(const char* name);
