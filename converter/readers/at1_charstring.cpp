// The Type 1 charstring interpreter: turns one character's charstring into
// absolute outline points in font units.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/readers/at1_state.h"

namespace {

// The interpreter's working state for one character, held here while the
// charstring and its subroutines run and written back to the reader's
// state when it is done: the operand stack, the current and first points,
// the width, the nesting depth and the points made so far (typed, not yet
// packed into the pentet buffer), none of which the stores of the points
// can then touch.
struct Interp {
  std::int32_t stack[AT1_STACK_SLOTS];
  int sp = 0;
  bool fault = false;  // a command wanted operands the stack did not hold
  AT1Point cur;
  AT1Point first;
  std::int16_t xOffset = 0;
  std::uint16_t depth = 0;
  // Packed as the pentet buffer holds them (5 bytes a point), so that they
  // go into it in one copy.
  std::uint8_t points[std::size_t(AT1_MAX_POINTS) * PENTET_SIZE];
  PENTET Point(int index) const {
    const std::uint8_t* p = points + std::size_t(index) * PENTET_SIZE;
    return {std::int16_t(GetLE16(p)), std::int16_t(GetLE16(p + 2)), p[4]};
  }
  int capacity = 0;  // of the pentet buffer: points beyond it are not kept
};

// Operand stack. A pop from an empty stack marks the charstring as broken;
// the interpreter then stops at once.
inline void Push(Interp& in, std::int32_t v) {
  if (in.sp < AT1_STACK_SLOTS - 1) in.stack[in.sp++] = v;
}

inline int Pop(Interp& in) {
  if (in.sp <= 0) {
    in.fault = true;
    return 0;
  }
  return in.stack[--in.sp];
}

// The top n operands, the deepest first (out[n - 1] the top), as n Pops
// would give them last to first; false when the stack held fewer (the
// charstring is then marked broken, as those Pops would leave it).
inline bool PopN(Interp& in, int n, int* out) {
  const int sp = in.sp;
  if (sp >= n) {
    for (int k = 0; k < n; ++k) out[k] = in.stack[sp - n + k];
    in.sp = sp - n;
    return true;
  }
  for (int k = n - 1; k >= 0; --k) out[k] = Pop(in);
  return !in.fault;
}

void Drop(Interp& in, int n) {
  for (int i = 0; i < n && !in.fault; ++i) Pop(in);
}

// Writes a point only where the buffer has room; the point limit keeps the
// interpreter well inside it.
inline void SetPoint(Interp& in, int index, std::int16_t x, std::int16_t y, std::uint8_t flag) {
  if (index < 0 || index >= in.capacity) return;
  std::uint8_t* p = in.points + std::size_t(index) * PENTET_SIZE;
  PutLE16(p, std::uint16_t(x));
  PutLE16(p + 2, std::uint16_t(y));
  p[4] = flag;
}

inline bool IsMove(const Interp& in, int index) {
  if (index < 0 || index >= in.capacity) return false;
  const PENTET p = in.Point(index);
  return (p.flag & PF_REFERENCE) == 0 && (p.flag & PF_KINDMASK) == PF_MOVETO;
}

// The first point of a contour's drawing commands: closepath goes back to it.
inline void NoteContourStart(Interp& in, int index) {
  if (index > 0 && IsMove(in, index - 1)) {
    const PENTET p = in.Point(index - 1);
    in.first = {p.x, p.y};
  }
}

// Coordinates are 16-bit; operands are not, so the sum is made wide first.
inline std::int16_t Add16(std::int16_t a, std::int64_t d) { return std::int16_t(std::int64_t(a) + d); }

inline void Move(Interp& in, std::int64_t dx, std::int64_t dy) {
  in.cur.x = Add16(in.cur.x, dx);
  in.cur.y = Add16(in.cur.y, dy);
}

int AddReference(Interp& in, int index, std::uint16_t key) {
  SetPoint(in, index, std::int16_t(key & 0xFF), std::int16_t(key >> 8), PF_REFERENCE);
  return index + 1;
}

inline int AddPoint(Interp& in, int index, int kind, int dx, int dy) {
  Move(in, dx, dy);
  SetPoint(in, index, in.cur.x, in.cur.y, kind == 0 ? PF_MOVETO : PF_LINETO);
  NoteContourStart(in, index);
  return index + 1;
}

inline int AddCurve(Interp& in, int index, int dx1, int dy1, int dx2, int dy2, int dx3, int dy3) {
  NoteContourStart(in, index);
  Move(in, dx1, dy1);
  SetPoint(in, index, in.cur.x, in.cur.y, PF_CONTROL);
  Move(in, dx2, dy2);
  SetPoint(in, index + 1, in.cur.x, in.cur.y, PF_CONTROL);
  Move(in, dx3, dy3);
  SetPoint(in, index + 2, in.cur.x, in.cur.y, PF_CURVEEND);
  return index + 3;
}

int AddFlex(Interp& in, int index) {
  // The last six flex points, popped from the top and written in order.
  AT1Point p[6];
  for (int i = 5; i >= 0; --i) {
    p[i].y = std::int16_t(Pop(in));
    p[i].x = std::int16_t(Pop(in));
  }
  if (in.fault) return index;
  NoteContourStart(in, index);
  static const std::uint8_t kinds[6] = {PF_CONTROL, PF_CONTROL, PF_CURVEEND,
                                        PF_CONTROL, PF_CONTROL, PF_CURVEEND};
  for (int i = 0; i < 6; ++i) SetPoint(in, index + i, p[i].x, p[i].y, kinds[i]);
  return index + 6;
}

int CallOtherSubr(Interp& in, int index) {
  int othersubr = Pop(in);
  int count = Pop(in);
  if (in.fault) return index;
  switch (othersubr) {
    case 1:  // flex start
    case 3:  // hint replacement
      Drop(in, count);
      break;
    case 2: {  // flex point: the move just appended goes onto the stack
      AT1Point p = in.cur;
      if (index > 0) {
        // The point before lies inside the buffer: the point limit keeps
        // every index there.
        const PENTET q = in.Point(index - 1);
        p = {q.x, q.y};
        --index;
        SetPoint(in, index, 0, 0, 0);
      }
      Push(in, p.x);
      Push(in, p.y);
      break;
    }
    case 0: {  // flex end
      int y = Pop(in);
      int x = Pop(in);
      Pop(in);  // flex height
      if (in.fault) return index;
      in.cur = {std::int16_t(x), std::int16_t(y)};
      index = AddFlex(in, index);
      Drop(in, 2);  // the reference point
      break;
    }
    default:
      DbugShow(7, "unexpected SHIFT-callother code %d", othersubr);
      break;
  }
  return index;
}

}  // namespace

namespace {

// Adobe's StandardEncoding from code 161 on (below 128 its names are those
// of the keys); the key table has no key for some of these (dotaccent,
// hungarumlaut, ogonek, caron), so the names are its own.
// The tables keep their hand layout, a row of entries a line.
// clang-format off
const char* const kStandardHigh[256 - 161] = {
    "exclamdown", "cent", "sterling", "fraction", "yen", "florin", "section", "currency",       // 161
    "quotesingle", "quotedblleft", "guillemotleft", "guilsinglleft", "guilsinglright", "fi",   // 169
    "fl", "", "endash", "dagger", "daggerdbl", "periodcentered", "", "paragraph", "bullet",    // 175
    "quotesinglbase", "quotedblbase", "quotedblright", "guillemotright", "ellipsis",           // 184
    "perthousand", "", "questiondown", "", "grave", "acute", "circumflex", "tilde", "macron",  // 189
    "breve", "dotaccent", "dieresis", "", "ring", "cedilla", "", "hungarumlaut", "ogonek",     // 198
    "caron", "emdash", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "", "",       // 207
    "AE", "", "ordfeminine", "", "", "", "", "Lslash", "Oslash", "OE", "ordmasculine", "",    // 225
    "", "", "", "", "ae", "", "", "", "dotlessi", "", "", "lslash", "oslash", "oe",           // 237
    "germandbls", "", "", "", ""};                                                           // 251
// clang-format on

const char* StandardEncodingName(int code) {
  if (code >= 161 && code <= 255) return kStandardHigh[code - 161];
  if (code >= FIRST_NAMED_KEY && code < 128) return KeyName(std::uint16_t(code));
  return "";
}

}  // namespace

namespace {

// The names of StandardEncoding (those of the keys 32 to 126 and of
// kStandardHigh), sorted by their bytes: constant data, looked up by
// halving (every glyph without a key of a font with an Encoding of its own
// asks).
// clang-format off
constexpr std::string_view kStandardNamesSorted[] = {
    "A", "AE", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "Lslash", "M", "N", "O", "OE",
    "Oslash", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z", "a", "acute", "ae",
    "ampersand", "asciicircum", "asciitilde", "asterisk", "at", "b", "backslash", "bar",
    "braceleft", "braceright", "bracketleft", "bracketright", "breve", "bullet", "c", "caron",
    "cedilla", "cent", "circumflex", "colon", "comma", "currency", "d", "dagger", "daggerdbl",
    "dieresis", "dollar", "dotaccent", "dotlessi", "e", "eight", "ellipsis", "emdash", "endash",
    "equal", "exclam", "exclamdown", "f", "fi", "five", "fl", "florin", "four", "fraction", "g",
    "germandbls", "grave", "greater", "guillemotleft", "guillemotright", "guilsinglleft",
    "guilsinglright", "h", "hungarumlaut", "hyphen", "i", "j", "k", "l", "less", "lslash", "m",
    "macron", "n", "nine", "numbersign", "o", "oe", "ogonek", "one", "ordfeminine", "ordmasculine",
    "oslash", "p", "paragraph", "parenleft", "parenright", "percent", "period", "periodcentered",
    "perthousand", "plus", "q", "question", "questiondown", "quotedbl", "quotedblbase",
    "quotedblleft", "quotedblright", "quoteleft", "quoteright", "quotesinglbase", "quotesingle",
    "r", "ring", "s", "section", "semicolon", "seven", "six", "slash", "space", "sterling", "t",
    "three", "tilde", "two", "u", "underscore", "v", "w", "x", "y", "yen", "z", "zero",
};
// clang-format on
static_assert(std::is_sorted(std::begin(kStandardNamesSorted), std::end(kStandardNamesSorted)) &&
                  std::adjacent_find(std::begin(kStandardNamesSorted), std::end(kStandardNamesSorted)) ==
                      std::end(kStandardNamesSorted),
              "the standard names are sorted, each once");

}  // namespace

bool IsStandardEncodingName(const char* name) {
  return name && *name &&
         std::binary_search(std::begin(kStandardNamesSorted), std::end(kStandardNamesSorted),
                            std::string_view(name));
}

std::uint16_t MapSeacCode(int code) {
  if (code < 0) return 0;
  if (AT1().bStdEncoding) return CodeToKey(awAdobeKeys, unsigned(code));
  // seac codes are StandardEncoding codes in every font: with an Encoding
  // of its own the glyph they name is found by its name.
  return SeacComponentKey(StandardEncodingName(code));
}

namespace {

int Run(Interp& in, const std::uint8_t* bytes, int length, int index) {
  AT1State& s = AT1();
  int i = 0;
  while (i < length) {
    int v = bytes[i++];
    if (v >= 32) {
      // A run of numbers, pushed with the stack's depth held here: a
      // store into the stack could otherwise be taken to change the depth,
      // which would then be read back from memory for every number.
      int sp = in.sp;
      bool cut = false;  // the charstring ends inside a number
      for (;;) {
        int num;
        if (v <= 246) {
          num = v - 139;
        } else if (v <= 250) {
          if (i >= length) {
            cut = true;
            break;
          }
          num = (v - 247) * 256 + bytes[i++] + 108;
        } else if (v <= 254) {
          if (i >= length) {
            cut = true;
            break;
          }
          num = -(v - 251) * 256 - bytes[i++] - 108;
        } else {
          if (length - i < 4) {
            cut = true;
            break;
          }
          // All 32 bits: such a number is brought into range by a div.
          num = std::int32_t(std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                             std::uint32_t(bytes[i + 2]) << 8 | std::uint32_t(bytes[i + 3]));
          i += 4;
        }
        if (sp < AT1_STACK_SLOTS - 1) in.stack[sp++] = num;
        if (i >= length || bytes[i] < 32) break;
        v = bytes[i++];
      }
      in.sp = sp;
      if (cut) break;
      // A number neither marks the charstring broken nor adds a point: the
      // checks after a command have nothing to find.
      continue;
    } else {
      switch (v) {
        case 1:  // hstem
        case 3:  // vstem
          Drop(in, 2);
          break;
        case 4: {  // vmoveto
          int dy = Pop(in);
          if (!in.fault) index = AddPoint(in, index, 0, 0, dy);
          break;
        }
        case 5: {  // rlineto
          int d[2];
          if (PopN(in, 2, d)) index = AddPoint(in, index, 1, d[0], d[1]);
          break;
        }
        case 6: {  // hlineto
          int dx = Pop(in);
          if (!in.fault) index = AddPoint(in, index, 1, dx, 0);
          break;
        }
        case 7: {  // vlineto
          int dy = Pop(in);
          if (!in.fault) index = AddPoint(in, index, 1, 0, dy);
          break;
        }
        case 8: {  // rrcurveto
          int d[6];
          if (PopN(in, 6, d)) index = AddCurve(in, index, d[0], d[1], d[2], d[3], d[4], d[5]);
          break;
        }
        case 9:  // closepath
          if (in.cur.x != in.first.x || in.cur.y != in.first.y) {
            AT1Point before = in.cur;
            index = AddPoint(in, index, 1, in.first.x - in.cur.x, in.first.y - in.cur.y);
            in.cur = before;
          }
          break;
        case 10: {  // callsubr
          int n = Pop(in);
          if (in.fault) break;
          ++in.depth;
          if (in.depth > AT1_MAX_DEPTH) {
            WeHaveProblem(AT1_MSG_NESTING);
            return 0;
          }
          if (n < 0 || n >= s.nNumSubrs) {
            if (s.nPendingDicts <= 0) WeHaveProblem(AT1_MSG_NOT_PROPERLY);
            return 0;
          }
          std::uint32_t off = GetLE32(s.hapSubrs.data() + 4 * n);
          std::uint32_t len = GetLE32(s.halSubrs.data() + 4 * n);
          if (len > 0 && off + std::uint64_t(len) <= s.dwCharDataLen) {
            std::uint8_t* const sub = s.hMemSubrs.data() + off;
            if (std::size_t(n) < s.aSubrKeys.size() && s.aSubrKeys[std::size_t(n)].encrypted) {
              AT1State::SubrKeys& keys = s.aSubrKeys[std::size_t(n)];
              // Its first call: the bytes as ReadL3Bytes would have given them.
              DecodeSpan2(sub, long(len), &keys.eexec, &keys.charstring, sub);
              keys.encrypted = false;
            }
            index = Run(in, sub, int(len), index);
          }
          --in.depth;
          break;
        }
        case 11:  // return
        case 14:  // endchar
          return index;
        case 12: {  // escape
          if (i >= length) return index;
          int x = bytes[i++];
          switch (x) {
            case 0:  // dotsection
              break;
            case 1:  // vstem3
            case 2:  // hstem3
              Drop(in, 6);
              break;
            case 6: {  // seac
              int achar = Pop(in);
              int bchar = Pop(in);
              int ady = Pop(in);
              int adx = Pop(in);
              int asb = Pop(in);
              if (in.fault) break;
              index = AddReference(in, index, MapSeacCode(bchar));
              index = AddPoint(in, index, 0, int(std::int16_t(std::int64_t(adx) - asb)), ady);
              index = AddReference(in, index, MapSeacCode(achar));
              break;
            }
            case 12: {  // div
              std::int32_t num2 = Pop(in);
              std::int32_t num1 = Pop(in);
              // INT32_MIN / -1 has no 32-bit quotient: it stays as it is.
              if (!in.fault)
                Push(in, num2 == 0 ? 0 : num2 == -1 ? std::int32_t(0u - std::uint32_t(num1)) : num1 / num2);
              break;
            }
            case 16:  // callothersubr
              index = CallOtherSubr(in, index);
              break;
            case 17:  // pop: nothing comes back, and a callsubr right after is skipped
              if (i < length && bytes[i] == 10) ++i;
              break;
            default:  // setcurrentpoint, sbw and the rest: operands stay
              break;
          }
          break;
        }
        case 13: {   // hsbw
          int d[2];  // sbx, wx
          if (!PopN(in, 2, d)) break;
          in.xOffset = std::int16_t(d[1]);
          in.cur.x = Add16(in.cur.x, d[0]);
          break;
        }
        case 21: {  // rmoveto
          int d[2];
          if (PopN(in, 2, d)) index = AddPoint(in, index, 0, d[0], d[1]);
          break;
        }
        case 22: {  // hmoveto
          int dx = Pop(in);
          if (!in.fault) index = AddPoint(in, index, 0, dx, 0);
          break;
        }
        case 30: {   // vhcurveto
          int d[4];  // dy1, dx2, dy2, dx3
          if (PopN(in, 4, d)) index = AddCurve(in, index, 0, d[0], d[1], d[2], d[3], 0);
          break;
        }
        case 31: {   // hvcurveto
          int d[4];  // dx1, dx2, dy2, dy3
          if (PopN(in, 4, d)) index = AddCurve(in, index, d[0], 0, d[1], d[2], 0, d[3]);
          break;
        }
        case 15:
          break;
        default:
          DbugShow(7, "scanning byte %x unknown", v);
          break;
      }
    }
    if (in.fault) return index;
    if (index > AT1_POINT_LIMIT) {
      WeHaveProblem(AT1_MSG_TOO_COMPLEX);
      return index;
    }
  }
  return index;
}

}  // namespace

bool BuildAT1Outline(const std::uint8_t* bytes, int length, plat::Block* phPentets, std::int16_t* pWidth) {
  AT1State& s = AT1();
  // Not zero-filled: the count and the points are written below, and the
  // bytes after them are cleared there.
  plat::Block points = plat::Block::AllocUnfilled(2 + std::size_t(AT1_MAX_POINTS) * PENTET_SIZE);
  if (!points) {
    *phPentets = plat::Block();
    return true;
  }
  // The state the character starts from: the stack empty and the current
  // point at the origin; the first point of a contour and the width stay
  // from the character before until this one sets them.
  static Interp in;
  std::memcpy(in.stack, s.nStack, sizeof in.stack);
  in.sp = 0;
  in.depth = 0;
  in.cur = {0, 0};
  in.fault = false;
  in.first = s.ptFirst;
  in.xOffset = s.nCurXOffset;
  in.capacity = int(PentetCapacity(points));
  int count = Run(in, bytes, length, 0);
  // Back into the reader's state, as the interpreter leaves it.
  std::memcpy(s.nStack, in.stack, sizeof s.nStack);
  s.iStack = in.sp;
  s.wRecurseDepth = in.depth;
  s.ptCur = in.cur;
  s.ptFirst = in.first;
  s.nCurXOffset = in.xOffset;
  s.bStackFault = in.fault;
  if (in.fault) return false;
  if (count < 0) count = 0;
  if (count > AT1_MAX_POINTS) count = AT1_MAX_POINTS;
  std::memcpy(points.data() + 2, in.points, std::size_t(count) * PENTET_SIZE);
  SetPentetCount(points, std::uint16_t(count));
  *pWidth = s.nCurXOffset;
  // The block ends with the room of two pentets after the points, zero.
  const std::size_t used = 2 + std::size_t(count) * PENTET_SIZE;
  const std::size_t kept = (std::size_t(count) + 2) * PENTET_SIZE;
  std::memset(points.data() + used, 0, std::min(kept, points.size()) - used);
  points.Resize(kept);
  *phPentets = std::move(points);
  return true;
}
