// The URW flavours of readable PostScript (1: Bitstream, 2: IKARUS): one
// character a line, " code /name <data", the data a byte code of commands
// with excess-128 bytes and excess-32768 words, absolute and relative
// points and scaled components.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "converter/core/keys.h"
#include "converter/core/report.h"
#include "converter/core/tri_encoder.h"
#include "converter/readers/compress.h"
#include "converter/readers/fg_state.h"

namespace {

constexpr int URW_NAME_CHARS = 29;  // a component's name is held in 30 bytes

int HexValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The data of a character: the text in hand, then the next lines of the
// .PFA. Everything that is no hexadecimal digit is passed over.
class UrwIn {
 public:
  explicit UrwIn(const char* first) {
    std::strncpy(text_, first, FG_LINE_CHARS);
    text_[FG_LINE_CHARS] = '\0';
  }
  bool ended() const { return eof_; }

  int GetB() {
    for (;;) {
      if (eof_) return -1;
      while (text_[pos_] && HexValue(static_cast<unsigned char>(text_[pos_])) < 0) ++pos_;
      if (text_[pos_]) break;
      if (!FG().pfa.ReadLine(text_, FG_LINE_CHARS)) {
        eof_ = true;
        return -1;
      }
      pos_ = 0;
    }
    int v = HexValue(static_cast<unsigned char>(text_[pos_++]));
    // A line cut in the middle of a pair (lines are read 180 characters at
    // a time) goes on with the next.
    if (!text_[pos_]) {
      if (!FG().pfa.ReadLine(text_, FG_LINE_CHARS)) {
        eof_ = true;
        return -1;
      }
      pos_ = 0;
    }
    // Two characters make the byte, as "%2x" would take them: a digit
    // followed by something else is the byte alone.
    const int lo = HexValue(static_cast<unsigned char>(text_[pos_]));
    if (lo >= 0) {
      v = v * 16 + lo;
      ++pos_;
    }
    return v;
  }
  int GetSB() { return GetB() - 128; }
  int GetW() {
    const int hi = GetSB();
    const int lo = GetB();
    return hi * 256 + lo;
  }

 private:
  char text_[FG_LINE_CHARS + 1];
  int pos_ = 0;
  bool eof_ = false;
};

int Trunc(double v) {
  if (!(v > -32768.0)) return -32768;
  if (!(v < 32767.0)) return 32767;
  return int(v);
}

// The key of a component's name; 0 when it has none.
std::uint16_t ComponentKey(const char* name) {
  FGState& s = FG();
  std::uint16_t key = FindOurKey(name);
  if (!key && s.nFlavour == FG_FLAVOUR_IKARUS) key = AppleCodeToKey(FindIndex(name));
  if (!key) key = std::uint16_t(FindIndex(name));
  if (!key && s.nHighestIndex < FG_NAME_SLOTS - 1) {
    SetTheirName(s.nHighestIndex, name);
    key = std::uint16_t(s.nHighestIndex++);
  }
  return key;
}

int ReadURWIndirectChar(const char* name, double sx, double sy, int* pPlaceX, int* pPlaceY, plat::Block& buf,
                        int* pCount);

class UrwDecoder {
 public:
  UrwDecoder(plat::Block& buf, int* pCount, bool indirect)
      : buf_(buf), count_(*pCount), indirect_(indirect) {}
  std::int16_t* pWidth = nullptr;
  double sx = 1.0, sy = 1.0;
  int placeX = 0, placeY = 0;

  void Run(UrwIn& in) {
    first_ = count_;
    if (indirect_) SetCur(placeX, placeY), startX_ = curX_, startY_ = curY_;
    while (!full_) {
      const int code = in.GetB();
      if (code < 0 || code == 14 || code == 15) break;
      Command(code, in);
      if (in.ended()) break;
    }
    CloseSubpath();
    if (indirect_) placeX = curX_, placeY = curY_;
  }

 private:
  void SetCur(int x, int y) {
    curX_ = std::int16_t(x);
    curY_ = std::int16_t(y);
  }
  int AbsX(int x) const { return indirect_ ? placeX + Trunc(x * sx) : x; }
  int AbsY(int y) const { return indirect_ ? placeY + Trunc(y * sy) : y; }
  int StepX(int d) const { return indirect_ ? Trunc(d * sx) : d; }
  int StepY(int d) const { return indirect_ ? Trunc(d * sy) : d; }

  // Room for n more points; problem 112 once when there is none.
  bool Room(int n) {
    if (full_) return false;
    if (count_ + n <= FG_MAX_POINTS && std::size_t(count_ + n) <= PentetCapacity(buf_)) return true;
    WeHaveProblem(FG_MSG_TOO_MANY_POINTS);
    full_ = true;
    return false;
  }
  void Put(int x, int y, std::uint8_t kind) { PutFGPoint(buf_, &count_, x, y, kind); }

  void CloseSubpath() {
    if (count_ > first_ && (curX_ != startX_ || curY_ != startY_) && Room(1)) {
      Put(startX_, startY_, PF_LINETO);
      SetCur(startX_, startY_);
    }
  }
  void LineTo(int x, int y) {
    if (!Room(1)) return;
    SetCur(x, y);
    Put(curX_, curY_, PF_LINETO);
  }
  void CurveTo(int x1, int y1, int x2, int y2, int x3, int y3) {
    if (!Room(3)) return;
    Put(x1, y1, PF_CONTROL);
    Put(x2, y2, PF_CONTROL);
    SetCur(x3, y3);
    Put(curX_, curY_, PF_CURVEEND);
  }

  void Invalid(int code) {
    DbugShow(1, "got invalid pso code: %x", code);
    WeHaveProblem(FG_MSG_INVALID_CODE);
  }

  void Component(UrwIn& in) {
    const int wx = in.GetW(), wy = in.GetW();
    const int x = in.GetW(), y = in.GetW();
    if (in.ended()) return;
    const int len = in.GetB();
    if (in.ended()) return;
    char name[URW_NAME_CHARS + 1] = {};
    for (int i = 0, n = 0; i < len; ++i) {
      const int c = in.GetB();
      if (c < 0) return;
      if (n < URW_NAME_CHARS) name[n++] = char(c);
    }
    const double csx = wx / 256.0, csy = wy / 256.0;
    if (indirect_) {
      if (csx != 1.0 || csy != 1.0) {
        // Components are followed one level deep only.
        SetProblemArg(name);
        WeHaveProblem(FG_MSG_TOO_COMPLEX_REF);
        return;
      }
      // Its place, then the reference: without the move the included
      // outline would be drawn wherever the last contour ended.
      if (!Room(2)) return;
      SetCur(AbsX(x), AbsY(y));
      Put(curX_, curY_, PF_MOVETO);
      startX_ = curX_, startY_ = curY_;
      const std::uint16_t key = ComponentKey(name);
      if (!key) WeHaveProblem(FG_MSG_CANNOT_INTERPRET);
      PutFGReference(buf_, &count_, key);
      return;
    }
    if (!Room(1)) return;
    SetCur(x, y);
    Put(curX_, curY_, PF_MOVETO);
    startX_ = curX_, startY_ = curY_;
    if (csx == 1.0 && csy == 1.0) {
      if (!Room(1)) return;
      const std::uint16_t key = ComponentKey(name);
      if (!key) WeHaveProblem(FG_MSG_UNKNOWN_ASPECT);
      PutFGReference(buf_, &count_, key);
      return;
    }
    int px = curX_, py = curY_;
    ReadURWIndirectChar(name, csx, csy, &px, &py, buf_, &count_);
    // Go on from where the component ended, as from the start of a path:
    // no line back to the placement point.
    SetCur(px, py);
    startX_ = curX_, startY_ = curY_;
    if (count_ >= FG_MAX_POINTS) full_ = true;
  }

  void Command(int code, UrwIn& in) {
    switch (code) {
      case 0: {
        const int w = in.GetW();
        if (in.ended()) return;
        if (!indirect_ && pWidth) *pWidth = FGWidth(w);
        break;
      }
      case 1:
        for (int i = 0; i < 4; ++i) in.GetW();
        break;
      case 2: {
        const int x = in.GetW(), y = in.GetW();
        if (in.ended()) return;
        CloseSubpath();
        if (!Room(1)) return;
        SetCur(AbsX(x), AbsY(y));
        Put(curX_, curY_, PF_MOVETO);
        startX_ = curX_, startY_ = curY_;
        break;
      }
      case 3: {
        const int x = in.GetW(), y = in.GetW();
        if (in.ended()) return;
        LineTo(AbsX(x), AbsY(y));
        break;
      }
      case 4: {
        int p[6];
        for (int& v : p) v = in.GetW();
        if (in.ended()) return;
        CurveTo(AbsX(p[0]), AbsY(p[1]), AbsX(p[2]), AbsY(p[3]), AbsX(p[4]), AbsY(p[5]));
        break;
      }
      case 5:
        Component(in);
        break;
      case 6: {
        const int d = in.GetW();
        if (in.ended()) return;
        LineTo(curX_, curY_ + StepY(d));
        break;
      }
      case 7: {
        const int d = in.GetW();
        if (in.ended()) return;
        LineTo(curX_ + StepX(d), curY_);
        break;
      }
      case 8: {
        const int d = in.GetSB();
        if (in.ended()) return;
        LineTo(curX_, curY_ + StepY(d));
        break;
      }
      case 9: {
        const int d = in.GetSB();
        if (in.ended()) return;
        LineTo(curX_ + StepX(d), curY_);
        break;
      }
      case 10: {
        const int dx = in.GetSB(), dy = in.GetSB();
        if (in.ended()) return;
        LineTo(curX_ + StepX(dx), curY_ + StepY(dy));
        break;
      }
      case 11: {
        int d[6];
        for (int& v : d) v = in.GetSB();
        if (in.ended()) return;
        const int x0 = curX_, y0 = curY_;
        CurveTo(x0 + StepX(d[0]), y0 + StepY(d[1]), x0 + StepX(d[2]), y0 + StepY(d[3]), x0 + StepX(d[4]),
                y0 + StepY(d[5]));
        break;
      }
      case 13:
        if (indirect_) Invalid(code);
        break;
      default:  // 12 and 16..255
        Invalid(code);
        break;
    }
  }

  plat::Block& buf_;
  int& count_;
  bool indirect_;
  int first_ = 0;
  std::int16_t curX_ = 0, curY_ = 0, startX_ = 0, startY_ = 0;
  bool full_ = false;
};

// The character line of a component, by name, after the "/.notdef" line.
// The text is left after the line; data gets its first run of data.
bool GotoURWLine(const char* name, char* data) {
  PfaText& pfa = FG().pfa;
  pfa.Rewind();
  char line[FG_LINE_CHARS + 1];
  bool notdef = false;
  while (pfa.ReadLine(line, FG_LINE_CHARS))
    if (std::strstr(line, "/.notdef")) {
      notdef = true;
      break;
    }
  if (!notdef) return false;
  while (pfa.ReadLine(line, FG_LINE_CHARS)) {
    // " %d %c%39[^ <] <%s"
    int code = 0;
    char slash = 0;
    char lineName[FG_NAME_LEN] = {};
    LineScan in(line);
    if (!in.Ws().Int(&code) || !in.Ws().Char(&slash) || !in.Word(lineName, FG_NAME_LEN - 1, " <") ||
        !in.Ws().Lit('<') || !in.Token(data, FG_LINE_CHARS))
      continue;
    if (std::strcmp(lineName, name) == 0) return true;
  }
  return false;
}

int ReadURWIndirectChar(const char* name, double sx, double sy, int* pPlaceX, int* pPlaceY, plat::Block& buf,
                        int* pCount) {
  PfaText& pfa = FG().pfa;
  const std::size_t back = pfa.Tell();
  const int before = *pCount;
  char data[FG_LINE_CHARS + 1] = {};
  if (GotoURWLine(name, data)) {
    UrwIn in(data);
    UrwDecoder dec(buf, pCount, true);
    dec.sx = sx;
    dec.sy = sy;
    dec.placeX = *pPlaceX;
    dec.placeY = *pPlaceY;
    dec.Run(in);
    *pPlaceX = dec.placeX;
    *pPlaceY = dec.placeY;
  }
  pfa.Seek(back);
  return *pCount - before;
}

}  // namespace

int ReadURWChar(const char* data, plat::Block& buf, std::int16_t* pWidth) {
  int count = 0;
  UrwIn in(data);
  UrwDecoder dec(buf, &count, false);
  dec.pWidth = pWidth;
  dec.Run(in);
  if (buf.size() >= 2) SetPentetCount(buf, std::uint16_t(count));
  return count;
}

int ParseURW(plat::HFILE /*pfa*/, plat::Block* phOutline, std::int16_t* pWidth, std::uint16_t* pKey) {
  FGState& s = FG();
  char line[FG_LINE_CHARS + 1];
  char name[FG_NAME_LEN];
  char data[FG_LINE_CHARS + 1];
  while (s.pfa.ReadLine(line, FG_LINE_CHARS)) {
    // " %d /%39[^ <] <%s": a code, a name and the first run of data.
    int code = 0;
    LineScan in(line);
    if (!in.Ws().Int(&code) || !in.Ws().Lit('/') || !in.Word(name, FG_NAME_LEN - 1, " <") ||
        !in.Ws().Lit('<') || !in.Token(data, FG_LINE_CHARS) || code == 0)
      continue;
    std::uint16_t key = FindOurKey(name);
    if (code < 128) key = std::uint16_t(code);
    if (!key && s.nFlavour == FG_FLAVOUR_IKARUS) key = AppleCodeToKey(code);
    if (!key) {
      const int index = FindIndex(name);
      if (index > 255) key = std::uint16_t(index);
    }
    if (key < 32) continue;

    *pKey = key;
    plat::Block buf = plat::Block::Alloc(FG_BUFFER_SIZE);
    if (!buf) {
      WeHaveProblem(FG_MSG_SYSTEM_OUT_OF_MEMORY);
      return 0;
    }
    const int n = ReadURWChar(data, buf, pWidth);
    buf.Resize(std::max<std::size_t>(std::size_t(n) * PENTET_SIZE + 2, 10));
    if (Report().bCompressEnabled) CompressPents(&buf, std::uint16_t(s.fgUnits));
    // The outlines are in the font's units like those of the other
    // flavours, and the widths are taken to 512 units: so are the points.
    ScalePents(&buf, std::uint16_t(s.fgUnits), 512, s.fgSlant, s.fgAspect);
    *phOutline = std::move(buf);
    return 1;
  }
  return 0;
}
