// The Type 1 charstring interpreter: turns one character's charstring into
// absolute outline points in font units.
#include <cstring>
#include <string_view>
#include <unordered_set>

#include "converter/core/keys.h"
#include "converter/core/pentet.h"
#include "converter/core/report.h"
#include "converter/readers/at1_state.h"

namespace {

// Operand stack. A pop from an empty stack marks the charstring as broken;
// the interpreter then stops at once.
void Push(std::int32_t v) {
  AT1State& s = AT1();
  if (s.iStack < AT1_STACK_SLOTS - 1) s.nStack[s.iStack++] = std::int32_t(v);
}

int Pop() {
  AT1State& s = AT1();
  if (s.iStack <= 0) {
    s.bStackFault = true;
    return 0;
  }
  return s.nStack[--s.iStack];
}

void Drop(int n) {
  for (int i = 0; i < n && !AT1().bStackFault; ++i) Pop();
}

// Writes a point only where the buffer has room; the point limit keeps the
// interpreter well inside it.
void SetPoint(plat::Block& points, int index, std::int16_t x, std::int16_t y, std::uint8_t flag) {
  if (index < 0 || std::size_t(index) >= PentetCapacity(points)) return;
  PutPentet(points, std::size_t(index), {x, y, flag});
}

bool IsMove(const plat::Block& points, int index) {
  if (index < 0 || std::size_t(index) >= PentetCapacity(points)) return false;
  PENTET p = GetPentet(points, std::size_t(index));
  return (p.flag & PF_REFERENCE) == 0 && (p.flag & PF_KINDMASK) == PF_MOVETO;
}

// The first point of a contour's drawing commands: closepath goes back to it.
void NoteContourStart(const plat::Block& points, int index) {
  if (index > 0 && IsMove(points, index - 1)) {
    PENTET p = GetPentet(points, std::size_t(index - 1));
    AT1().ptFirst = {p.x, p.y};
  }
}

// Coordinates are 16-bit; operands are not, so the sum is made wide first.
std::int16_t Add16(std::int16_t a, std::int64_t d) { return std::int16_t(std::int64_t(a) + d); }

void Move(std::int64_t dx, std::int64_t dy) {
  AT1State& s = AT1();
  s.ptCur.x = Add16(s.ptCur.x, dx);
  s.ptCur.y = Add16(s.ptCur.y, dy);
}

int AddReference(plat::Block& points, int index, std::uint16_t key) {
  SetPoint(points, index, std::int16_t(key & 0xFF), std::int16_t(key >> 8), PF_REFERENCE);
  return index + 1;
}

int CallOtherSubr(plat::Block& points, int index) {
  AT1State& s = AT1();
  int othersubr = Pop();
  int count = Pop();
  if (s.bStackFault) return index;
  switch (othersubr) {
    case 1:  // flex start
    case 3:  // hint replacement
      Drop(count);
      break;
    case 2: {  // flex point: the move just appended goes onto the stack
      AT1Point p = s.ptCur;
      if (index > 0) {
        PENTET q = GetPentet(points, std::size_t(index - 1));
        p = {q.x, q.y};
        --index;
        SetPoint(points, index, 0, 0, 0);
      }
      Push(p.x);
      Push(p.y);
      break;
    }
    case 0: {  // flex end
      int y = Pop();
      int x = Pop();
      Pop();  // flex height
      if (s.bStackFault) return index;
      s.ptCur = {std::int16_t(x), std::int16_t(y)};
      index = AddAT1Flex(points, index);
      Drop(2);  // the reference point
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

const char* StandardEncodingName(int code) {
  if (code >= 161 && code <= 255) return kStandardHigh[code - 161];
  if (code >= FIRST_NAMED_KEY && code < 128) return KeyName(std::uint16_t(code));
  return "";
}

}  // namespace

bool IsStandardEncodingName(const char* name) {
  static const std::unordered_set<std::string_view> names = [] {
    std::unordered_set<std::string_view> n;
    for (int code = FIRST_NAMED_KEY; code < 256; ++code)
      if (*StandardEncodingName(code)) n.insert(StandardEncodingName(code));
    return n;
  }();
  return name && names.count(name) != 0;
}

std::uint16_t MapSeacCode(int code) {
  if (code < 0) return 0;
  if (AT1().bStdEncoding) return CodeToKey(awAdobeKeys, unsigned(code));
  // seac codes are StandardEncoding codes in every font: with an Encoding
  // of its own the glyph they name is found by its name.
  return SeacComponentKey(StandardEncodingName(code));
}

int AddAT1Point(plat::Block& points, int index, int kind, int dx, int dy) {
  AT1State& s = AT1();
  Move(dx, dy);
  SetPoint(points, index, s.ptCur.x, s.ptCur.y, kind == 0 ? PF_MOVETO : PF_LINETO);
  NoteContourStart(points, index);
  return index + 1;
}

int AddAT1Curve(plat::Block& points, int index, int dx1, int dy1, int dx2, int dy2, int dx3,
                int dy3) {
  AT1State& s = AT1();
  NoteContourStart(points, index);
  Move(dx1, dy1);
  SetPoint(points, index, s.ptCur.x, s.ptCur.y, PF_CONTROL);
  Move(dx2, dy2);
  SetPoint(points, index + 1, s.ptCur.x, s.ptCur.y, PF_CONTROL);
  Move(dx3, dy3);
  SetPoint(points, index + 2, s.ptCur.x, s.ptCur.y, PF_CURVEEND);
  return index + 3;
}

int AddAT1Flex(plat::Block& points, int index) {
  // The last six flex points, popped from the top and written in order.
  AT1Point p[6];
  for (int i = 5; i >= 0; --i) {
    p[i].y = std::int16_t(Pop());
    p[i].x = std::int16_t(Pop());
  }
  if (AT1().bStackFault) return index;
  NoteContourStart(points, index);
  static const std::uint8_t kinds[6] = {PF_CONTROL, PF_CONTROL, PF_CURVEEND,
                                        PF_CONTROL, PF_CONTROL, PF_CURVEEND};
  for (int i = 0; i < 6; ++i) SetPoint(points, index + i, p[i].x, p[i].y, kinds[i]);
  return index + 6;
}

int RunCharString(const std::uint8_t* bytes, int length, plat::Block& points, int index) {
  AT1State& s = AT1();
  int i = 0;
  while (i < length) {
    int v = bytes[i++];
    if (v >= 32) {
      int num;
      if (v <= 246) {
        num = v - 139;
      } else if (v <= 250) {
        if (i >= length) break;
        num = (v - 247) * 256 + bytes[i++] + 108;
      } else if (v <= 254) {
        if (i >= length) break;
        num = -(v - 251) * 256 - bytes[i++] - 108;
      } else {
        if (length - i < 4) break;
        // All 32 bits: such a number is brought into range by a div.
        num = std::int32_t(std::uint32_t(bytes[i]) << 24 | std::uint32_t(bytes[i + 1]) << 16 |
                           std::uint32_t(bytes[i + 2]) << 8 | std::uint32_t(bytes[i + 3]));
        i += 4;
      }
      Push(num);
    } else {
      switch (v) {
        case 1:   // hstem
        case 3:   // vstem
          Drop(2);
          break;
        case 4: {  // vmoveto
          int dy = Pop();
          if (!s.bStackFault) index = AddAT1Point(points, index, 0, 0, dy);
          break;
        }
        case 5: {  // rlineto
          int dy = Pop();
          int dx = Pop();
          if (!s.bStackFault) index = AddAT1Point(points, index, 1, dx, dy);
          break;
        }
        case 6: {  // hlineto
          int dx = Pop();
          if (!s.bStackFault) index = AddAT1Point(points, index, 1, dx, 0);
          break;
        }
        case 7: {  // vlineto
          int dy = Pop();
          if (!s.bStackFault) index = AddAT1Point(points, index, 1, 0, dy);
          break;
        }
        case 8: {  // rrcurveto
          int d[6];
          for (int k = 5; k >= 0; --k) d[k] = Pop();
          if (!s.bStackFault) index = AddAT1Curve(points, index, d[0], d[1], d[2], d[3], d[4], d[5]);
          break;
        }
        case 9:  // closepath
          if (s.ptCur.x != s.ptFirst.x || s.ptCur.y != s.ptFirst.y) {
            AT1Point before = s.ptCur;
            index = AddAT1Point(points, index, 1, s.ptFirst.x - s.ptCur.x, s.ptFirst.y - s.ptCur.y);
            s.ptCur = before;
          }
          break;
        case 10: {  // callsubr
          int n = Pop();
          if (s.bStackFault) break;
          ++s.wRecurseDepth;
          if (s.wRecurseDepth > AT1_MAX_DEPTH) {
            WeHaveProblem(AT1_MSG_NESTING);
            return 0;
          }
          if (n < 0 || n >= s.nNumSubrs) {
            if (s.nPendingDicts <= 0) WeHaveProblem(AT1_MSG_NOT_PROPERLY);
            return 0;
          }
          std::uint32_t off = GetLE32(s.hapSubrs.data() + 4 * n);
          std::uint32_t len = GetLE32(s.halSubrs.data() + 4 * n);
          if (len > 0 && off + std::uint64_t(len) <= s.dwCharDataLen)
            index = RunCharString(s.hMemSubrs.data() + off, int(len), points, index);
          --s.wRecurseDepth;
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
              Drop(6);
              break;
            case 6: {  // seac
              int achar = Pop();
              int bchar = Pop();
              int ady = Pop();
              int adx = Pop();
              int asb = Pop();
              if (s.bStackFault) break;
              index = AddReference(points, index, MapSeacCode(bchar));
              index = AddAT1Point(points, index, 0, int(std::int16_t(std::int64_t(adx) - asb)), ady);
              index = AddReference(points, index, MapSeacCode(achar));
              break;
            }
            case 12: {  // div
              std::int32_t num2 = Pop();
              std::int32_t num1 = Pop();
              // INT32_MIN / -1 has no 32-bit quotient: it stays as it is.
              if (!s.bStackFault) Push(num2 == 0 ? 0 : num2 == -1 ? std::int32_t(0u - std::uint32_t(num1)) : num1 / num2);
              break;
            }
            case 16:  // callothersubr
              index = CallOtherSubr(points, index);
              break;
            case 17:  // pop: nothing comes back, and a callsubr right after is skipped
              if (i < length && bytes[i] == 10) ++i;
              break;
            default:  // setcurrentpoint, sbw and the rest: operands stay
              break;
          }
          break;
        }
        case 13: {  // hsbw
          int wx = Pop();
          int sbx = Pop();
          if (s.bStackFault) break;
          s.nCurXOffset = std::int16_t(wx);
          s.ptCur.x = Add16(s.ptCur.x, sbx);
          break;
        }
        case 21: {  // rmoveto
          int dy = Pop();
          int dx = Pop();
          if (!s.bStackFault) index = AddAT1Point(points, index, 0, dx, dy);
          break;
        }
        case 22: {  // hmoveto
          int dx = Pop();
          if (!s.bStackFault) index = AddAT1Point(points, index, 0, dx, 0);
          break;
        }
        case 30: {  // vhcurveto
          int dy3 = 0, dx3, dy2, dx2, dy1;
          dx3 = Pop();
          dy2 = Pop();
          dx2 = Pop();
          dy1 = Pop();
          if (!s.bStackFault) index = AddAT1Curve(points, index, 0, dy1, dx2, dy2, dx3, dy3);
          break;
        }
        case 31: {  // hvcurveto
          int dy3 = Pop();
          int dy2 = Pop();
          int dx2 = Pop();
          int dx1 = Pop();
          if (!s.bStackFault) index = AddAT1Curve(points, index, dx1, 0, dx2, dy2, 0, dy3);
          break;
        }
        case 15:
          break;
        default:
          DbugShow(7, "scanning byte %x unknown", v);
          break;
      }
    }
    if (s.bStackFault) return index;
    if (index > AT1_POINT_LIMIT) {
      WeHaveProblem(AT1_MSG_TOO_COMPLEX);
      return index;
    }
  }
  return index;
}

bool BuildAT1Outline(const std::uint8_t* bytes, int length, plat::Block* phPentets,
                     std::int16_t* pWidth) {
  AT1State& s = AT1();
  plat::Block points = plat::Block::Alloc(2 + std::size_t(AT1_MAX_POINTS) * PENTET_SIZE);
  if (!points) {
    *phPentets = plat::Block();
    return true;
  }
  s.iStack = 0;
  s.wRecurseDepth = 0;
  s.ptCur = {0, 0};
  s.bStackFault = false;
  int count = RunCharString(bytes, length, points, 0);
  if (s.bStackFault) return false;
  if (count < 0) count = 0;
  if (count > AT1_MAX_POINTS) count = AT1_MAX_POINTS;
  SetPentetCount(points, std::uint16_t(count));
  *pWidth = s.nCurXOffset;
  points.Resize((std::size_t(count) + 2) * PENTET_SIZE);
  *phPentets = std::move(points);
  return true;
}
