// The byte code of readable PostScript characters (flavours 0 and 3):
// numbers and operators as hexadecimal digit pairs, references to other
// characters, and the coordinate tables of flavour 3.
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "converter/core/keys.h"
#include "converter/core/report.h"
#include "converter/readers/extra_chars.h"
#include "converter/readers/fg_state.h"

namespace {

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The data of one character: the text in hand, then the following lines of
// the .PFA; it ends at the first character that is no hexadecimal digit.
class HexRun {
 public:
  explicit HexRun(const char* first) { Take(first); }
  // The next byte, or -1 at the end of the data.
  int Next() {
    const int hi = Digit();
    if (hi < 0) return -1;
    const int lo = Digit();
    if (lo < 0) return -1;
    return hi * 16 + lo;
  }

 private:
  void Take(const char* t) {
    std::strncpy(text_, t, FG_LINE_CHARS);
    text_[FG_LINE_CHARS] = '\0';
    pos_ = 0;
  }
  int Digit() {
    if (ended_) return -1;
    if (text_[pos_] == '\0') {
      char line[FG_LINE_CHARS + 1];
      if (!FG().pfa.ReadLine(line, FG_LINE_CHARS)) {
        ended_ = true;
        return -1;
      }
      Take(line);
    }
    const int v = HexValue(static_cast<unsigned char>(text_[pos_]));
    if (v < 0) {
      ended_ = true;
      return -1;
    }
    ++pos_;
    return v;
  }
  char text_[FG_LINE_CHARS + 1];
  int pos_ = 0;
  bool ended_ = false;
};

// A coordinate table of flavour 3: the running sums of the numbers given.
struct CoordTable {
  plat::Block values;  // floats, 4 bytes each
  int count = 0;
  float sum = 0.0f;
  bool Append(float v) {
    if (!values.Resize(std::size_t(count + 1) * 4)) return false;
    sum += v;
    std::memcpy(values.data() + std::size_t(count) * 4, &sum, 4);
    ++count;
    return true;
  }
  bool Get(int i, float* v) const {
    if (i < 0 || i >= count) return false;
    std::memcpy(v, values.data() + std::size_t(i) * 4, 4);
    return true;
  }
};

int Trunc(float v) {
  if (!(v > -2147483648.0f)) return std::isnan(v) ? 0 : -2147483647;
  if (!(v < 2147483647.0f)) return 2147483647;
  return int(v);
}

class Decoder {
 public:
  // indirect: a referenced character drawn with scales at a placement.
  Decoder(plat::Block& buf, int* pCount, bool indirect, std::uint16_t key)
      : buf_(buf), count_(*pCount), indirect_(indirect), key_(key) {}

  std::int16_t* pWidth = nullptr;
  float xScale = 1.0f, yScale = 1.0f;  // of an indirect character
  int placeX = 0, placeY = 0;

  // Decodes until the data end or the character ends; false when it ended
  // on a problem.
  void Run(HexRun& in) {
    if (indirect_) SetCur(placeX, placeY);
    startX_ = curX_, startY_ = curY_;
    for (;;) {
      const int v = in.Next();
      if (v < 0) break;
      Byte(v);
      if (bad_) {
        WeHaveProblem(FG_MSG_CANNOT_INTERPRET);
        break;
      }
      if (stop_) break;
      if (2 + count_ * PENTET_SIZE > FG_BYTES_IN_USE) {
        // The rest of the character would not fit the buffer.
        SetProblemArg(key_);
        WeHaveProblem(FG_MSG_TOO_MANY_POINTS);
        break;
      }
    }
  }

 private:
  // ---- the stack ----
  void Push(float v) {
    if (depth_ >= FG_STACK_SLOTS - 1) {
      bad_ = true;
      return;
    }
    stack_[depth_++] = v;
  }
  float Pop() {
    if (depth_ <= 0) {
      bad_ = true;
      return 0.0f;
    }
    return stack_[--depth_];
  }
  float& Top() {
    static float none;
    if (depth_ <= 0) {
      bad_ = true;
      none = 0.0f;
      return none;
    }
    return stack_[depth_ - 1];
  }
  void Drop(int n) {
    for (int i = 0; i < n && !bad_; ++i) Pop();
  }
  void PushMark() {
    if (nMarks_ >= FG_MAX_MARKS) {
      bad_ = true;
      return;
    }
    marks_[nMarks_++] = depth_;
  }
  void DropMark() {
    if (nMarks_ > 0) --nMarks_;
  }
  int Mark() const { return nMarks_ > 0 ? std::min(marks_[nMarks_ - 1], depth_) : 0; }

  // ---- points ----
  void SetCur(int x, int y) {
    curX_ = std::int16_t(x);
    curY_ = std::int16_t(y);
    if (!indirect_) ownX_ = curX_, ownY_ = curY_;
  }
  // A step of the outline: the current point moves by the deltas, scaled
  // in a referenced character.
  void Step(float dx, float dy) {
    if (indirect_) ownX_ += Trunc(dx), ownY_ += Trunc(dy);
    SetCur(curX_ + Dx(dx), curY_ + Dy(dy));
  }
  void Put(std::uint8_t kind) { PutFGPoint(buf_, &count_, curX_, curY_, kind); }
  int Dx(float v) const { return indirect_ ? Trunc(v * xScale) : Trunc(v); }
  int Dy(float v) const { return indirect_ ? Trunc(v * yScale) : Trunc(v); }

  // Flavour 3: the two numbers on top are indices into the tables; they
  // become the table entries less the current point.
  void ChangeStack() {
    if (FG().nFlavour != FG_FLAVOUR_TABLES) return;
    if (depth_ < 2) {
      bad_ = true;
      return;
    }
    float x, y;
    if (!yTable_.Get(Trunc(stack_[depth_ - 1]), &y) || !xTable_.Get(Trunc(stack_[depth_ - 2]), &x)) {
      bad_ = true;  // an index past its table
      return;
    }
    // The tables hold the character's own coordinates: a scaled, placed
    // copy takes its steps from its own current point, not the placed one.
    stack_[depth_ - 1] = y - float(ownY_);
    stack_[depth_ - 2] = x - float(ownX_);
  }

  void TableOp() {
    const int op = Trunc(Pop());
    if (bad_) return;
    if (op == 3 || op == 4) {
      CoordTable& t = op == 3 ? xTable_ : yTable_;
      for (int i = Mark(); i < depth_; ++i)
        if (!t.Append(stack_[i])) {
          WeHaveProblem(FG_MSG_SYSTEM_OUT_OF_MEMORY);
          stop_ = true;
          return;
        }
      depth_ = Mark();
      DropMark();
    } else if (op >= 5 && op <= 8) {
      depth_ = Mark();
      DropMark();
    }
  }

  void Width(float w) {
    if (!indirect_ && pWidth) *pWidth = FGWidth(w);
  }
  // Where 238, 248 and 252 put the current point.
  void Home() {
    if (indirect_)
      SetCur(placeX, placeY), ownX_ = ownY_ = 0;
    else
      SetCur(0, 0);
    pendingMove_ = true;
  }

  void Reference();

  void Byte(int v) {
    if (v < 200) {
      Push(float(v - 100));
      return;
    }
    if (v <= 232) {
      Top() += float((v - 216) * 100);
      return;
    }
    switch (v) {
      case 233: {  // move
        ChangeStack();
        const float dy = Pop(), dx = Pop();
        if (bad_) return;
        Step(dx, dy);
        Put(PF_MOVETO);
        startX_ = curX_, startY_ = curY_;
        pendingMove_ = false;
        break;
      }
      case 234: {  // line
        ChangeStack();
        const float dy = Pop(), dx = Pop();
        if (bad_) return;
        Step(dx, dy);
        Put(PF_LINETO);
        break;
      }
      case 235: {  // curve: three points relative to its start
        ChangeStack();
        const float y3 = Pop(), x3 = Pop(), y2 = Pop(), x2 = Pop(), y1 = Pop(), x1 = Pop();
        if (bad_) return;
        const int x0 = curX_, y0 = curY_;
        PutFGPoint(buf_, &count_, x0 + Dx(x1), y0 + Dy(y1), PF_CONTROL);
        PutFGPoint(buf_, &count_, x0 + Dx(x2), y0 + Dy(y2), PF_CONTROL);
        if (indirect_) ownX_ += Trunc(x3), ownY_ += Trunc(y3);
        SetCur(x0 + Dx(x3), y0 + Dy(y3));
        Put(PF_CURVEEND);
        break;
      }
      case 237: {  // placement
        const float ty = Pop(), tx = Pop(), d = Pop();
        Pop();
        Pop();
        const float a = Pop();
        if (bad_) return;
        DropMark();
        if (indirect_) break;
        SetCur(Trunc(tx), Trunc(ty));
        xScale = a;
        yScale = d;
        pendingMove_ = true;
        break;
      }
      case 238:  // width among six numbers
        if (indirect_) {
          Drop(6);
        } else {
          Drop(5);
          Width(Pop());
        }
        Home();
        break;
      case 248:  // width and one more number
        if (indirect_) {
          Drop(2);
        } else {
          const float w = Pop();
          Pop();
          Width(w);
        }
        Home();
        break;
      case 239:
      case 241:
      case 242:
      case 254:
        Pop();
        break;
      case 240:
        Reference();
        break;
      case 243:
        retX_ = curX_, retY_ = curY_;
        PushMark();
        break;
      case 244:
        PushMark();
        break;
      case 249: {
        const float top = Pop();
        Top() += top * 100.0f;
        break;
      }
      case 250:
        Top() *= 100.0f;
        break;
      case 251:
        Top() *= 0.01f;
        break;
      case 252:  // closepath
        if (curX_ != startX_ || curY_ != startY_) PutFGPoint(buf_, &count_, startX_, startY_, PF_LINETO);
        Home();
        break;
      case 255:
        TableOp();
        break;
      default:  // 236, 245, 246, 247, 253
        break;
    }
  }

  plat::Block& buf_;
  int& count_;
  bool indirect_;
  std::uint16_t key_;
  float stack_[FG_STACK_SLOTS] = {};
  int depth_ = 0;
  int marks_[FG_MAX_MARKS] = {};
  int nMarks_ = 0;
  std::int16_t curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0, retX_ = 0, retY_ = 0;
  int ownX_ = 0, ownY_ = 0;  // the current point in the character's own units
  bool pendingMove_ = false;
  bool bad_ = false;
  bool stop_ = false;
  CoordTable xTable_, yTable_;
};

// The definition line of the character a code stands for (its key through
// the Macintosh table): after "%%EndProlog", the first line that begins
// with "/" and the key's name. The text is left positioned after the name.
bool GotoLine(int code) {
  const std::uint16_t key = AppleCodeToKey(code);
  const char* name = KeyName(key);
  if (!key || !*name) return false;
  const std::size_t nameLen = std::strlen(name);
  PfaText& pfa = FG().pfa;
  pfa.Rewind();
  char line[41];
  bool prolog = false;
  while (pfa.ReadLine(line, 40))
    if (std::strncmp(line, "%%EndProlog", 11) == 0) {
      prolog = true;
      break;
    }
  if (!prolog) return false;
  for (;;) {
    const std::size_t at = pfa.Tell();
    if (!pfa.ReadLine(line, 40)) return false;
    const char* p = line;
    if (p[0] != '/' || std::strncmp(p + 1, name, nameLen) != 0) continue;
    const char after = p[1 + nameLen];
    if (after != '\0' && after != ' ' && after != '<') continue;
    // Back to just after the name.
    pfa.Seek(at);
    pfa.SkipBlanks();
    pfa.Seek(pfa.Tell() + 1 + nameLen);
    return true;
  }
}

// A referenced character drawn with scales at the placement point; returns
// the points appended.
int ReadIndirectChar(int code, plat::Block& buf, int* pCount, std::uint16_t key, float xScale, float yScale,
                     int placeX, int placeY) {
  PfaText& pfa = FG().pfa;
  const std::size_t back = pfa.Tell();
  const int before = *pCount;
  if (!GotoLine(code)) {
    SetProblemArg(key);
    WeHaveProblem(FG_MSG_COMPOSITE);
    pfa.Seek(back);
    return 0;
  }
  // The data follows the name after blanks and the opening brackets.
  char rest[FG_LINE_CHARS + 1];
  pfa.ReadRest(rest, FG_LINE_CHARS);
  const char* d = rest;
  while (*d == ' ' || *d == '\t' || *d == '<' || *d == '{') ++d;
  char first[FG_LINE_CHARS + 1];
  std::size_t n = std::strcspn(d, " \t");
  std::memcpy(first, d, n);
  first[n] = '\0';
  HexRun in(first);
  Decoder dec(buf, pCount, true, key);
  dec.xScale = xScale;
  dec.yScale = yScale;
  dec.placeX = placeX;
  dec.placeY = placeY;
  dec.Run(in);
  pfa.Seek(back);
  return *pCount - before;
}

}  // namespace

void Decoder::Reference() {
  const float codeValue = Pop();
  if (bad_) return;
  const int code = Trunc(codeValue);
  if (indirect_) {
    // A reference inside a referenced character is not followed.
    SetProblemArg(std::string(1, char(code)).c_str());
    WeHaveProblem(FG_MSG_TOO_COMPLEX_REF);
    return;
  }
  if (xScale != 1.0f || yScale != 1.0f) {
    ReadIndirectChar(code, buf_, &count_, key_, xScale, yScale, curX_, curY_);
  } else {
    if (pendingMove_) {
      Put(PF_MOVETO);
      pendingMove_ = false;
    }
    // A code without a name is no glyph of the table (the empty name would
    // find the unnamed key 127): it goes to the extra characters.
    const char* their = GetAfmString(code);
    std::uint16_t ref = *their ? FindOurKey(their) : 0;
    if (!ref) ref = FindExtraKey(std::uint16_t(code));
    if (!ref) ref = AddExtraChars(std::uint16_t(code));
    PutFGReference(buf_, &count_, ref);
  }
  if (curX_ != retX_ || curY_ != retY_) pendingMove_ = true;
  SetCur(retX_, retY_);
  xScale = yScale = 1.0f;
}

int ReadAChar(const char* data, plat::Block& buf, std::int16_t* pWidth, std::uint16_t key) {
  int count = 0;
  HexRun in(data);
  Decoder dec(buf, &count, false, key);
  dec.pWidth = pWidth;
  dec.Run(in);
  if (buf.size() >= 2) SetPentetCount(buf, std::uint16_t(count));
  return count;
}
