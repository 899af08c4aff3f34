// TypeDirector outline decoding.
#include "converter/readers/hiq.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "converter/core/report.h"
#include "converter/readers/typedirector.h"

namespace {

std::uint16_t U16(const std::uint8_t* p) { return GetLE16(p); }
std::int16_t S16(const std::uint8_t* p) { return std::int16_t(GetLE16(p)); }

// Pentets being appended to one character's buffer, with the arcs made into
// cubics as they come.
class Builder {
 public:
  Builder(plat::Block& out, int start) : out_(out), n_(start) {}
  int count() const { return n_; }
  // The limit leaves room for one more arc: with 998 pentets stored, its point goes to index 998
  // and Arc moves the end to 1000, the last of the 1001 places.
  bool Full() const { return n_ >= HIQ_STOP_AT; }

  void Point(int x, int y, std::uint8_t flag) {
    PutPentet(out_, std::size_t(n_++), {std::int16_t(x), std::int16_t(y), flag});
  }

  // The pentet just appended ends an arc through (mx, my): it moves two
  // places on, the two places between become its control points. False
  // when the arc's ends coincide (its control points are then left as
  // they stand).
  bool Arc(int mx, int my) {
    // Two pentets must be stored already, the arc's start and its end; the start stays where it
    // is.
    const PENTET b = GetPentet(out_, std::size_t(n_ - 1));
    const PENTET a = GetPentet(out_, std::size_t(n_ - 2));
    PENTET end = b;
    end.flag = std::uint8_t((b.flag & ~PF_KINDMASK) | PF_CURVEEND);
    PENTET c1 = b, c2{};
    c1.flag = std::uint8_t(b.flag | PF_CONTROL);
    c2.flag = PF_CONTROL;
    const bool ok = ArcToCubic(a, {std::int16_t(mx), std::int16_t(my), 0}, b, &c1, &c2);
    PutPentet(out_, std::size_t(n_ - 1), c1);
    PutPentet(out_, std::size_t(n_), c2);
    PutPentet(out_, std::size_t(n_ + 1), end);
    n_ += 2;
    return ok;
  }

 private:
  plat::Block& out_;
  int n_;
};

}  // namespace

// t is the signed distance of m from the chord, divided by the chord's length; m's place along the
// chord does not count. The handles follow the circle's tangents at both ends. For a (0,0), m
// (50,50), b (100,0): t = -0.5, k = 0, u = -2/3, giving (0,67) and (100,67). With m on the chord,
// t = 0 and the handles lie at its thirds.
bool ArcToCubic(PENTET a, PENTET m, PENTET b, PENTET* c1, PENTET* c2) {
  // 16-bit points lie up to 65535 apart: the products take 64 bits.
  const std::int64_t dX = b.x - a.x, dY = b.y - a.y;
  if (dX == 0 && dY == 0) return false;
  const float t = float((m.x - a.x) * dY - (m.y - a.y) * dX) / float(dX * dX + dY * dY);
  const float k = (1.0f - 4.0f * t * t) / 3.0f;
  const float u = 4.0f * t / 3.0f;
  // q = (dY, -dX), perpendicular to the chord.
  auto r = [](double v) { return std::int16_t(std::clamp(std::floor(v + 0.5), -32768.0, 32767.0)); };
  const double fx = double(dX), fy = double(dY);
  c1->x = r(a.x + k * fx + u * fy);
  c1->y = r(a.y + k * fy - u * fx);
  c2->x = r(b.x - k * fx + u * fy);
  c2->y = r(b.y - k * fy - u * fx);
  return true;
}

// A contour is the counts n and m, n x words, n y words, then m bytes of x and m bytes of y
// deviation. With n = 4 and m = 2 that is 4 + 16 + 4 = 24 bytes.
int DecodeOutlineKind4(const std::uint8_t* data, long size, plat::Block& out) {
  Builder pb(out, 0);
  long at = 0;
  while (size - at > 0) {
    if (size - at < 4) {
      WeHaveProblem(MSG_DATA_CORRUPTED);
      break;
    }
    const std::int16_t n = S16(data + at), m = S16(data + at + 2);
    // Unlike the length checks, this ends with 0 and gives up the contours already decoded.
    if (std::uint16_t(m) == 0xFFFF) {
      WeHaveProblem(MSG_BAD_ARC);
      return 0;
    }
    const long contour = 4 + 4L * n + 2L * m;
    if (n < 0 || m < 0 || contour > size - at) {
      // A contour that claims more than the data holds: what came before is kept.
      WeHaveProblem(MSG_DATA_CORRUPTED);
      break;
    }
    const std::uint8_t* xs = data + at + 4;
    const std::uint8_t* ys = xs + 2 * n;
    const std::uint8_t* dxs = ys + 2 * n;
    const std::uint8_t* dys = dxs + m;
    int arc = 0;
    // The pass with i == n returns to point 0 and closes the contour, as a line or an arc by point
    // 0's own bit. Without the test of n, an empty contour would still read a point.
    for (int i = 0; n > 0 && i <= n; ++i) {
      if (pb.Full()) break;
      const int idx = i == n ? 0 : i;
      const std::uint16_t xr = U16(xs + 2 * idx);
      // The low 14 bits hold the coordinate and the top bit of x marks a line: 0x8064 is a line to
      // x = 100.
      const int x = xr & 0x3FFF, y = U16(ys + 2 * idx) & 0x3FFF;
      if (i == 0) {
        pb.Point(x, y, PF_MOVETO);
      } else if (xr & 0x8000) {
        pb.Point(x, y, PF_LINETO);
      } else {
        pb.Point(x, y, PF_CURVEEND);
        const PENTET a = GetPentet(out, std::size_t(pb.count() - 2));
        // An arc without a deviation byte of its own runs through the
        // chord's middle.
        const int ex = arc < m ? std::int8_t(dxs[arc]) : 0, ey = arc < m ? std::int8_t(dys[arc]) : 0;
        ++arc;
        // Deviations are counted by arc, not by point. From x 100 to 200 with the byte 0xF6 (-10),
        // the midpoint is 100 + 50 - 10 = 140.
        const int mx = a.x + (x - a.x) / 2 + ex, my = a.y + (y - a.y) / 2 + ey;
        if (!pb.Arc(mx, my)) WeHaveProblem(MSG_BAD_ARC);
      }
    }
    at += contour;
  }
  return pb.count();
}

int DecodeOutlineKind2(const std::uint8_t* data, long size, plat::Block& out) {
  Builder pb(out, 0);
  long at = 0;
  while (size - at > 0) {
    if (size - at < 6) {
      WeHaveProblem(MSG_DATA_CORRUPTED);
      break;
    }
    const std::int16_t n = S16(data + at);
    // The type bytes are padded to an even number: n = 5 gives 6 + 20 + 6 = 32 bytes.
    const long contour = 6 + 4L * n + (n + 1) / 2 * 2L;
    if (n < 0 || contour > size - at) {
      WeHaveProblem(MSG_DATA_CORRUPTED);
      break;
    }
    const std::uint8_t* xs = data + at + 6;
    const std::uint8_t* ys = xs + 2 * n;
    const std::uint8_t* types = ys + 2 * n;
    // The first 0xFF type parts the outline points from the arc midpoints. With n = 7 and 0xFF at
    // entry 4, points 0 to 3 are drawn and entries 5 and 6 are midpoints. If none is found, p is
    // the last entry and mid equals n, so arcs become lines.
    int p = n - 1;
    for (int i = 0; i + 1 < n; ++i)
      if (types[i] == 0xFF) {
        p = i;
        break;
      }
    int mid = p + 1;  // the next arc's midpoint entry
    for (int i = 0; n > 0 && i <= p; ++i) {
      if (pb.Full()) break;
      const int idx = i == p ? 0 : i;
      std::uint8_t flag;
      switch (types[idx] & 0x0F) {
        case 1:
        case 4:
          flag = PF_LINETO;
          break;
        case 2:
          flag = PF_LINETO | PF_MARK1;
          break;
        case 5:
        case 6:
          flag = PF_CURVEEND;
          break;
        case 0:
        case 3:
          flag = PF_CURVEEND | PF_MARK1;
          break;
        default:
          flag = PF_MOVETO;
          break;
      }
      // Entry 0 is used twice: here it opens the contour whatever its type, and at i == p its type
      // chooses the closing segment.
      if (i == 0) flag = PF_MOVETO;
      // An arc whose midpoint entry the contour does not hold is drawn
      // straight.
      if ((flag & PF_KINDMASK) == PF_CURVEEND && mid >= n)
        flag = std::uint8_t((flag & ~PF_KINDMASK) | PF_LINETO);
      pb.Point(S16(xs + 2 * idx), S16(ys + 2 * idx), flag);
      if ((flag & PF_KINDMASK) == PF_CURVEEND) {
        // Midpoints are stored doubled, unlike the points: an entry of 300 stands for 150.
        const int mx = S16(xs + 2 * mid) / 2, my = S16(ys + 2 * mid) / 2;
        ++mid;
        if (!pb.Arc(mx, my)) WeHaveProblem(MSG_BAD_ARC_KIND2);
      }
    }
    at += contour;
  }
  return pb.count();
}

// Finds the character's position by its ID, reads its data through the offset table into the
// shared work buffer, and lets the descriptor's kind bits choose the decoder. After a failure the
// caller still holds the allocated buffer, with its count set to 0.
int ReadCGChar(std::uint16_t id, plat::Block* phOutline) {
  TDState& s = TD();
  *phOutline = plat::Block::Alloc(2 + std::size_t(HIQ_PENTETS) * PENTET_SIZE);
  plat::Block& out = *phOutline;
  if (!out) return 0;
  auto fail = [&](int msg) {
    if (msg) WeHaveProblem(msg);
    SetPentetCount(out, 0);
    return 0;
  };
  // The first position of the IDs block that holds the ID.
  int pos = -1;
  const int ids = int(s.lpFAISCharIDs.size() / 2);
  for (int i = 0; i < s.nChars && i < ids; ++i)
    if (std::uint16_t(BlockI16(s.lpFAISCharIDs, 2 * std::size_t(i))) == id) {
      pos = i;
      break;
    }
  // The table's first entry is passed over: position 0 lies between offsets 1 and 2, so the table
  // needs 12 bytes.
  if (pos < 0 || std::size_t(pos + 3) * 4 > s.lpFAISCharOffsets.size()) return fail(MSG_DATA_CORRUPTED);
  const std::int32_t start = BlockI32(s.lpFAISCharOffsets, 4 * std::size_t(pos + 1));
  const std::int32_t end = BlockI32(s.lpFAISCharOffsets, 4 * std::size_t(pos + 2));
  const std::int64_t size = std::int64_t(end) - start;
  if (size >= 65536 || size > TD_WORK_SIZE) {
    WeHaveProblem(MSG_DATA_TOO_LARGE);
    return fail(MSG_DATA_CORRUPTED);
  }
  // The header words read below reach up to byte 9. A negative size, from offsets out of order,
  // also ends here.
  if (size < 10 || !s.lpWking) return fail(MSG_DATA_CORRUPTED);
  std::uint8_t* w = s.lpWking.data();
  // Clears what the previous character left, so bytes beyond this one's data read as zero.
  std::memset(w, 0, TD_WORK_SIZE);
  // Added in 64 bits so that the range can be tested before the position is narrowed to long.
  const std::int64_t from = std::int64_t(s.fpHiQData) + start;
  if (from < 0 || from > 0x7FFFFFFF || plat::FileSeek(s.hComplement, long(from), 0) != long(from) ||
      plat::FileRead(s.hComplement, w, long(size)) != long(size))
    return fail(MSG_DATA_CORRUPTED);
  const std::uint16_t descAt = U16(w + 6), contourAt = U16(w + 8);
  if (contourAt > size || long(descAt) + 4 > size) return fail(MSG_DATA_CORRUPTED);
  const int kind = U16(w + descAt + 2) & 6;
  int n;
  if (kind == 4)
    n = DecodeOutlineKind4(w + contourAt, long(size) - contourAt, out);
  else if (kind == 2)
    n = DecodeOutlineKind2(w + contourAt, long(size) - contourAt, out);
  else
    return fail(MSG_DATA_CORRUPTED);
  // The origin is taken off after decoding, so control points move along with the outline: with ox
  // = 200, x = 250 becomes 50.
  const int ox = S16(s.FAISAttribHeader + 0x0C), oy = S16(s.FAISAttribHeader + 0x0E);
  for (int i = 0; i < n; ++i) {
    PENTET p = GetPentet(out, std::size_t(i));
    p.x = std::int16_t(p.x - ox);
    p.y = std::int16_t(p.y - oy);
    PutPentet(out, std::size_t(i), p);
  }
  SetPentetCount(out, std::uint16_t(n));
  return n;
}
