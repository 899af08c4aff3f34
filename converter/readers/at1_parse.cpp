// Type 1 decoding levels 1 to 4: PFB segments, eexec decryption,
// charstring decryption and tokens.
#include <cstring>

#include "converter/readers/at1_state.h"

const char aHex[17] = "0123456789abcdef";

int QuickHex(int c) {
  // The table spans the 56 characters '0' .. 'g'; every other character
  // counts as 0.
  static const std::uint8_t aQuickHex[56] = {0,  1,  2,  3,  4,  5,  6, 7, 8, 9,           // 0-9
                                             0,  0,  0,  0,  0,  0,  0,                    // : ; < = > ? @
                                             10, 11, 12, 13, 14, 15,                       // A-F
                                             0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0,  // G-S
                                             0,  0,  0,  0,  0,  0,  0, 0, 0, 0, 0, 0, 0,  // T-`
                                             10, 11, 12, 13, 14, 15,                       // a-f
                                             0};                                           // g
  if (c < '0' || c > 'g') return 0;
  return aQuickHex[c - '0'];
}

bool IsHexDigit(int c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

int LeadBytes() { return AT1().nLenIV > 0 ? AT1().nLenIV : 0; }

// ---- level 1: segments ----------------------------------------------------

namespace {

// A 32-bit little-endian segment length; false at end of file.
bool ReadSegmentLength(ReaderStream& s, std::uint32_t* len) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int c = s.Get();
    if (c == AT1_EOF) return false;
    v |= std::uint32_t(c) << (8 * i);
  }
  *len = v;
  return true;
}

// The next byte of a binary segment, its low half kept pending; at the end
// of the file (before the segment's end) the state goes back to 8.
int NextSegmentByte() {
  AT1State& s = AT1();
  int c = s.stream.Get();
  if (c == AT1_EOF) {
    s.bCutShort = true;
    s.bL1State = 8;
    return c;
  }
  --s.dwSegmentLeft;
  s.nPendingLow = c & 0x0F;
  return c;
}

}  // namespace

int GetL1Byte() {
  AT1State& s = AT1();
  if (s.nPushedBack > 0) return s.aPushedBack[--s.nPushedBack];
  for (;;) {
    switch (s.bL1State) {
      case 0:
        return s.stream.Get();
      case 1: {
        int c = s.stream.Get();
        if (c == AT1_EOF) {
          s.bCutShort = true;  // the file ends before its segment does
          s.bL1State = 8;
        } else if (--s.dwSegmentLeft == 0) {
          s.bL1State = 8;
        }
        return c;
      }
      case 2:
        s.bL1State = s.dwSegmentLeft == 0 ? 8 : 3;
        return aHex[s.nPendingLow];
      case 3: {
        int c = NextSegmentByte();
        if (c == AT1_EOF) return c;
        s.bL1State = 2;
        return aHex[c >> 4];
      }
      default: {  // 8: a segment header is expected
        int c = s.stream.Get();
        if (c != 128) return c;
        int type = s.stream.Get();
        if (type == 1 || type == 2) {
          std::uint32_t len = 0;
          if (!ReadSegmentLength(s.stream, &len)) {
            s.bCutShort = true;
            return AT1_EOF;
          }
          // An empty segment delivers nothing: the next header follows.
          if (len == 0) continue;
          s.dwSegmentLeft = len;
          s.bL1State = type == 1 ? 1 : 3;
          continue;
        }
        if (type == 3) return s.stream.Get();
        return 128;
      }
    }
  }
}

// ---- level 2: eexec ---------------------------------------------------------

namespace {

// The next hexadecimal digit of the encrypted text: white space between
// the digits (line ends of a .PFA) is passed over.
int NextHexChar() {
  int c;
  do c = GetL1Byte();
  while (c != AT1_EOF && IsTextWhite(c));
  return c;
}

int DecryptEexecByte() {
  AT1State& s = AT1();
  if (s.bBinaryEexec) {
    int c = GetL1Byte();
    return c == AT1_EOF ? AT1_EOF : Decode(std::uint8_t(c), &s.wEexecKey);
  }
  if (s.bL1State == 3 && s.nPushedBack == 0) {
    // At the start of a binary byte's hex pair both digits come from that
    // one byte: take it whole, as the pair would have given it.
    int c = NextSegmentByte();
    if (c == AT1_EOF) return AT1_EOF;
    s.bL1State = s.dwSegmentLeft == 0 ? 8 : 3;
    return Decode(std::uint8_t(c), &s.wEexecKey);
  }
  int hi = NextHexChar();
  if (hi == AT1_EOF) return AT1_EOF;
  int lo = NextHexChar();
  if (lo == AT1_EOF) return AT1_EOF;
  return Decode(std::uint8_t(QuickHex(hi) * 16 + QuickHex(lo)), &s.wEexecKey);
}

// Which form the encrypted part has, as the Type 1 format tells them apart:
// after the white space that follows "eexec" (the first encrypted byte is
// never white space), four hexadecimal digits begin a hexadecimal text,
// anything else is binary. A PFB's binary segment reaches this level as
// hexadecimal digits, so only a plain file can be binary. What was looked
// at is given back to level 1.
void ChooseEexecForm() {
  AT1State& s = AT1();
  s.bBinaryEexec = false;
  if (s.bL1State == 3 || s.bL1State == 2) return;  // inside a binary segment
  int c = NextHexChar();
  if (c == AT1_EOF) return;
  int seen[4] = {c, AT1_EOF, AT1_EOF, AT1_EOF};
  int n = 1;
  bool hex = IsHexDigit(c);
  while (n < 4 && (c = GetL1Byte()) != AT1_EOF) {
    seen[n++] = c;
    hex = hex && IsHexDigit(c);
  }
  s.bBinaryEexec = !hex && s.bL1State == 0;
  for (int i = n - 1; i >= 0; --i) s.aPushedBack[s.nPushedBack++] = std::uint8_t(seen[i]);
}

}  // namespace

int GetL2Byte() {
  AT1State& s = AT1();
  if (s.bL2State == AT1L2_CLEAR) return GetL1Byte();
  if (s.bL2State == AT1L2_EEXEC_START) {
    s.wEexecKey = EEXEC_KEY;
    s.bL2State = AT1L2_DECRYPTING;
    ChooseEexecForm();
    for (int i = 0; i < 4; ++i)
      if (DecryptEexecByte() == AT1_EOF) return AT1_EOF;
  }
  return DecryptEexecByte();
}

// ---- level 3: charstrings ---------------------------------------------------

int GetL3Byte() {
  AT1State& s = AT1();
  if (s.bL3State == AT1L3_PLAIN) return GetL2Byte();
  if (s.bL3State == AT1L3_CHARSTRING_START) {
    s.wCharKey = CHARSTRING_KEY;
    if (s.nLenIV < 0) {
      s.bL3State = AT1L3_UNENCRYPTED;  // not encrypted: counted through as they stand
    } else {
      s.nL3DecodeCount -= s.nLenIV + 1;
      for (int i = 0; i < s.nLenIV; ++i) {
        int c = GetL2Byte();
        if (c == AT1_EOF) {
          s.bL3State = AT1L3_PLAIN;
          return AT1_EOF;
        }
        Decode(std::uint8_t(c), &s.wCharKey);
      }
      s.bL3State = AT1L3_DECRYPTING;
      // The byte returned is the last of the charstring when the count is
      // used up: the next call reads plain level-2 bytes again.
      if (s.nL3DecodeCount <= 0) s.bL3State = AT1L3_PLAIN;
      int c = GetL2Byte();
      if (c == AT1_EOF) {
        s.bL3State = AT1L3_PLAIN;
        return AT1_EOF;
      }
      return Decode(std::uint8_t(c), &s.wCharKey);
    }
  }
  --s.nL3DecodeCount;
  const bool plain = s.bL3State == AT1L3_UNENCRYPTED;
  if (s.nL3DecodeCount <= 0) s.bL3State = AT1L3_PLAIN;
  int c = GetL2Byte();
  if (c == AT1_EOF) {
    s.bL3State = AT1L3_PLAIN;
    return AT1_EOF;
  }
  return plain ? c : Decode(std::uint8_t(c), &s.wCharKey);
}

namespace {

// Where the encrypted part comes from a PFB's binary segment, its bytes are
// taken here straight from the stream and decrypted once (eexec, then the
// charstring's own key unless the charstring is not encrypted), as the
// levels would give them one call after another: no hexadecimal digits are
// made and read back. Returns how many bytes it took; it stops where the
// segment, the charstring or the level states leave that ground, and the
// caller goes on through the levels.
long TakeSegmentBytes(std::uint8_t* dest, long count) {
  AT1State& s = AT1();
  long i = 0;
  while (i < count && s.bL2State == 4 && !s.bBinaryEexec && s.bL1State == 3 && s.nPushedBack == 0 &&
         (s.bL3State == 4 || s.bL3State == 6 || s.bL3State == 0 || s.bL3State == 5)) {
    if (s.bL3State == AT1L3_CHARSTRING_START) {
      // A charstring begins: its key starts again and its lead bytes go,
      // as GetL3Byte does it, here when they and the first byte after them
      // lie in the buffer and the segment; otherwise the levels do it.
      s.wCharKey = CHARSTRING_KEY;
      if (s.nLenIV < 0) {
        s.bL3State = AT1L3_UNENCRYPTED;
        continue;
      }
      const long need = long(s.nLenIV) + 1;
      long avail = 0;
      const std::uint8_t* const src = s.stream.Peek(&avail);
      if (avail < need || long(s.dwSegmentLeft) < need) {
        s.bL3State = AT1L3_CHARSTRING_START;
        return i;
      }
      s.nL3DecodeCount -= s.nLenIV + 1;
      std::uint16_t r = s.wEexecKey, k = s.wCharKey;
      for (long j = 0; j + 1 < need; ++j) Decode(Decode(src[j], &r), &k);
      const std::uint8_t b = Decode(Decode(src[need - 1], &r), &k);
      s.wEexecKey = r;
      s.wCharKey = k;
      s.nPendingLow = src[need - 1] & 0x0F;
      s.stream.Skip(need);
      s.dwSegmentLeft -= std::uint32_t(need);
      if (s.dwSegmentLeft == 0) s.bL1State = 8;
      s.bL3State = s.nL3DecodeCount <= 0 ? AT1L3_PLAIN : AT1L3_DECRYPTING;
      if (dest) dest[i] = b;
      ++i;
      continue;
    }
    const std::uint8_t l3 = s.bL3State;
    long avail = 0;
    const std::uint8_t* const src = s.stream.Peek(&avail);
    if (avail == 0) {
      // The file ends before its segment does.
      if (l3 != 0) --s.nL3DecodeCount;
      s.bCutShort = true;
      s.bL1State = 8;
      if (l3 != 0) s.bL3State = AT1L3_PLAIN;
      return -1;
    }
    // A run of bytes under one state: at most what the buffer holds, what
    // is left of the segment and, inside a charstring, what is left of it
    // (its last byte is the last the charstring's key decrypts).
    long take = count - i;
    if (take > avail) take = avail;
    if (s.dwSegmentLeft != 0 && take > long(s.dwSegmentLeft)) take = long(s.dwSegmentLeft);
    if (l3 != 0) {
      const long left = s.nL3DecodeCount >= 1 ? s.nL3DecodeCount : 1;
      if (take > left) take = left;
    }
    std::uint16_t r = s.wEexecKey;
    if (l3 == 4 && dest) {
      // eexec, then the charstring's key over what eexec gave.
      DecodeSpan2(src, take, &r, &s.wCharKey, dest + i);
    } else if (l3 == 4) {
      std::uint16_t k = s.wCharKey;
      for (long j = 0; j < take; ++j) Decode(Decode(src[j], &r), &k);
      s.wCharKey = k;
    } else if (dest) {
      DecodeSpan(src, take, &r, dest + i);
    } else {
      DecodeSkip(src, take, &r);
    }
    s.wEexecKey = r;
    s.nPendingLow = src[take - 1] & 0x0F;
    s.stream.Skip(take);
    s.dwSegmentLeft -= std::uint32_t(take);
    if (s.dwSegmentLeft == 0) s.bL1State = 8;
    if (l3 != 0) {
      s.nL3DecodeCount -= int(take);
      if (s.nL3DecodeCount <= 0) s.bL3State = AT1L3_PLAIN;
    }
    i += take;
  }
  return i;
}

}  // namespace

bool TakeEncryptedCharString(std::uint8_t* dest, long count, std::uint16_t* eexecKey,
                             std::uint16_t* charKey) {
  AT1State& s = AT1();
  if (count < 1 || s.bL3State != AT1L3_CHARSTRING_START || s.nLenIV < 0 || s.bL2State != AT1L2_DECRYPTING ||
      s.bBinaryEexec || s.bL1State != 3 || s.nPushedBack != 0)
    return false;
  const long need = long(s.nLenIV) + count;
  if (s.nL3DecodeCount != need || long(s.dwSegmentLeft) < need) return false;
  long avail = 0;
  const std::uint8_t* const src = s.stream.Peek(&avail);
  if (avail < need) return false;
  // The lead bytes through both keys, as GetL3Byte takes them.
  std::uint16_t r = s.wEexecKey, k = CHARSTRING_KEY;
  for (long j = 0; j < s.nLenIV; ++j) Decode(Decode(src[j], &r), &k);
  *eexecKey = r;
  *charKey = k;
  const std::uint8_t* const body = src + s.nLenIV;
  std::memcpy(dest, body, std::size_t(count));
  DecodeSkip(body, count, &r);
  s.wEexecKey = r;
  s.wCharKey = CHARSTRING_KEY;
  s.nPendingLow = src[need - 1] & 0x0F;
  s.stream.Skip(need);
  s.dwSegmentLeft -= std::uint32_t(need);
  if (s.dwSegmentLeft == 0) s.bL1State = 8;
  s.nL3DecodeCount = 0;
  s.bL3State = AT1L3_PLAIN;
  return true;
}

void ReadL3Bytes(std::uint8_t* dest, long count) {
  long i = 0;
  while (i < count) {
    long n = TakeSegmentBytes(dest ? dest + i : nullptr, count - i);
    if (n < 0) return;
    i += n;
    if (i >= count) return;
    int c = GetL3Byte();
    if (c == AT1_EOF) return;
    if (dest) dest[i] = std::uint8_t(c);
    ++i;
  }
}

// ---- level 4: tokens --------------------------------------------------------

namespace {

// The next character for a token: in the common case (a PFB's binary
// segment, eexec running, no charstring) the three levels' work done here
// at once, as GetL3Byte would do it; otherwise through the levels.
int NextTokenChar() {
  AT1State& s = AT1();
  if (s.bL3State == 0 && s.bL2State == 4 && !s.bBinaryEexec && s.bL1State == 3 && s.nPushedBack == 0) {
    int c = s.stream.Get();
    if (c == AT1_EOF) {
      s.bCutShort = true;
      s.bL1State = 8;
      return AT1_EOF;
    }
    s.nPendingLow = c & 0x0F;
    if (--s.dwSegmentLeft == 0) s.bL1State = 8;
    return Decode(std::uint8_t(c), &s.wEexecKey);
  }
  return GetL3Byte();
}

constexpr bool IsDelimiter(int c) {
  return c == '[' || c == '{' || c == '(' || c == ')' || c == '}' || c == ']';
}

// What a character is to the token reader, one table look-up a character:
// white space, a delimiter (a token of its own), and what ends a token
// after its first character (white space, the delimiters and '/').
enum : std::uint8_t { kWhite = 1, kDelimiter = 2, kStop = 4 };
struct TokenClasses {
  std::uint8_t of[256] = {};
  constexpr TokenClasses() {
    for (int c = 0; c < 256; ++c)
      of[c] = std::uint8_t((IsTextWhite(c) ? kWhite : 0) | (IsDelimiter(c) ? kDelimiter : 0) |
                           (IsTextWhite(c) || IsDelimiter(c) || c == '/' ? kStop : 0));
  }
  bool stop(int c) const { return (of[c] & kStop) != 0; }
};
constexpr TokenClasses kTokenClasses;

// The characters of one token. On the two common grounds, a PFB's clear
// text segment (bytes as they stand) and its binary segment with eexec
// running outside a charstring (NextTokenChar's first branch), the bytes
// are taken a run at a time straight from the stream's buffer, the eexec
// key held here, and the levels' state brought up to date when the run
// ends or the token is read; elsewhere each character comes through
// NextTokenChar.
class TokenChars {
 public:
  explicit TokenChars(AT1State& s) : s_(s) {}
  ~TokenChars() { Sync(); }
  TokenChars(const TokenChars&) = delete;
  TokenChars& operator=(const TokenChars&) = delete;
  int Next() {
    if (p_ < end_) return decrypt_ ? Decode(*p_++, &key_) : *p_++;
    return Refill();
  }

 private:
  void Sync() {
    const long used = long(p_ - start_);
    if (used > 0) {
      s_.stream.Skip(used);
      s_.dwSegmentLeft -= std::uint32_t(used);
      if (decrypt_) {
        s_.nPendingLow = p_[-1] & 0x0F;
        s_.wEexecKey = key_;
        if (s_.dwSegmentLeft == 0) s_.bL1State = 8;
      } else if (s_.dwSegmentLeft == 0) {
        s_.bL1State = 8;
      }
    }
    start_ = p_ = end_ = nullptr;
  }
  [[gnu::noinline]] int Refill() {
    Sync();
    if (s_.bL3State == 0 && s_.nPushedBack == 0 &&
        ((s_.bL2State == 4 && !s_.bBinaryEexec && s_.bL1State == 3) ||
         (s_.bL2State == 0 && s_.bL1State == 1 && s_.dwSegmentLeft != 0))) {
      long avail = 0;
      const std::uint8_t* src = s_.stream.Peek(&avail);
      if (s_.dwSegmentLeft != 0 && avail > long(s_.dwSegmentLeft)) avail = long(s_.dwSegmentLeft);
      if (avail > 0) {
        decrypt_ = s_.bL2State == 4;
        start_ = p_ = src;
        end_ = src + avail;
        key_ = s_.wEexecKey;
        return Next();
      }
    }
    return NextTokenChar();
  }

  AT1State& s_;
  const std::uint8_t* start_ = nullptr;
  const std::uint8_t* p_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::uint16_t key_ = 0;
  bool decrypt_ = false;
};

// A whole token read in one go from the run the stream's buffer holds, on
// the two grounds TokenChars reads a run at a time: the characters are
// taken (and decrypted, with the eexec key in a register) as Next would
// take them, and the levels' state is brought up to date once. It commits
// nothing and returns false when the token, or the character after it that
// becomes the look-ahead, does not lie whole in the run; the caller then
// reads it character by character from the same state.
template <bool kDecrypt>
bool TokenInRun(AT1State& s, const std::uint8_t* const src, const std::uint8_t* const end) {
  const std::uint8_t* p = src;
  // The key's bits above its 16 are carried and never used: no masking
  // a character.
  std::uint32_t key = s.wEexecKey;
  // The next character, the caller having seen that there is one.
  auto take = [&]() -> int {
    const std::uint8_t b = *p++;
    if (!kDecrypt) return b;
    const std::uint8_t plain = std::uint8_t(b ^ (key >> 8));
    key = (b + key) * 52845u + 22719u;
    return plain;
  };
  auto next = [&]() -> int { return p == end ? AT1_EOF : take(); };
  char* const tok = s.szToken;
  int c = s.nLookAhead == AT1_EOF ? next() : s.nLookAhead;
  if (c == AT1_EOF) return false;
  while (kTokenClasses.of[c] & kWhite) {
    if (p == end) return false;
    c = take();
  }
  int n = 0;
  tok[n++] = char(c);
  if (kTokenClasses.of[c] & kDelimiter) {
    c = next();
    if (c == AT1_EOF) return false;
  } else if (end - p >= AT1_TOKEN_SIZE - 1) {
    // The longest token's further characters and the one after it lie in
    // the run: no end to look out for.
    for (;;) {
      c = take();
      if (kTokenClasses.stop(c)) break;
      tok[n++] = char(c);
      if (n == AT1_TOKEN_SIZE - 1) {
        c = take();
        break;
      }
    }
  } else {
    for (;;) {
      c = next();
      if (c == AT1_EOF) return false;
      if (kTokenClasses.stop(c)) break;
      tok[n++] = char(c);
      if (n == AT1_TOKEN_SIZE - 1) {
        c = next();
        if (c == AT1_EOF) return false;
        break;
      }
    }
  }
  tok[n] = '\0';
  s.nLookAhead = c;
  const long used = long(p - src);
  if (used > 0) {
    s.stream.Skip(used);
    s.dwSegmentLeft -= std::uint32_t(used);
    if (kDecrypt) {
      s.nPendingLow = p[-1] & 0x0F;
      s.wEexecKey = std::uint16_t(key);
    }
    if (s.dwSegmentLeft == 0) s.bL1State = 8;
  }
  return true;
}

// A token character by character through TokenChars: where the token, or
// the character after it, is not whole in the run of the buffer, and off
// the two common grounds. Out of line, so that the whole-token path keeps
// no frame for it.
[[gnu::noinline]] const char* TokenByChars(AT1State& s) {
  TokenChars chars(s);
  char* tok = s.szToken;
  int n = 0;
  // A look-ahead left at end of file (by an earlier font) is no character.
  int c = s.nLookAhead == AT1_EOF ? chars.Next() : s.nLookAhead;
  while (c != AT1_EOF && IsTextWhite(c)) c = chars.Next();
  if (c == AT1_EOF) {
    s.nLookAhead = AT1_EOF;
    tok[0] = '\0';
    return tok;
  }
  tok[n++] = char(c);
  if (IsDelimiter(c)) {
    tok[n] = '\0';
    s.nLookAhead = chars.Next();
    return tok;
  }
  for (;;) {
    c = chars.Next();
    if (c == AT1_EOF || kTokenClasses.stop(c)) break;
    tok[n++] = char(c);
    if (n == AT1_TOKEN_SIZE - 1) {
      c = chars.Next();
      break;
    }
  }
  tok[n] = '\0';
  s.nLookAhead = c;
  return tok;
}

}  // namespace

const char* GetL4Word() {
  AT1State& s = AT1();
  if (s.bL3State == 0 && s.nPushedBack == 0) {
    const bool binary = s.bL2State == 4 && !s.bBinaryEexec && s.bL1State == 3;
    if (binary || (s.bL2State == 0 && s.bL1State == 1 && s.dwSegmentLeft != 0)) {
      long avail = 0;
      const std::uint8_t* src = s.stream.Peek(&avail);
      if (s.dwSegmentLeft != 0 && avail > long(s.dwSegmentLeft)) avail = long(s.dwSegmentLeft);
      if (avail > 0 &&
          (binary ? TokenInRun<true>(s, src, src + avail) : TokenInRun<false>(s, src, src + avail)))
        return s.szToken;
    }
  }
  return TokenByChars(s);
}
