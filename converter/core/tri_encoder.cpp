// The pentet-to-tri encoder and ScalePents.
#include "converter/core/tri_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "converter/core/pentet.h"
#include "converter/core/qgl_format.h"
#include "converter/core/report.h"

namespace {

std::int16_t ClampToInt16(double v) {
  if (std::isnan(v)) return 0;
  if (v > 32767.0) return 32767;
  if (v < -32768.0) return -32768;
  return std::int16_t(v);
}

// The pentets of a working buffer: a count word, then 5-byte pentets.
PENTET WorkPentet(const std::uint8_t* b, int i) {
  const std::uint8_t* p = b + 2 + std::size_t(i) * PENTET_SIZE;
  return {std::int16_t(GetLE16(p)), std::int16_t(GetLE16(p + 2)), p[4]};
}

void PutWorkPentet(std::uint8_t* b, int i, PENTET pt) {
  std::uint8_t* p = b + 2 + std::size_t(i) * PENTET_SIZE;
  PutLE16(p, std::uint16_t(pt.x));
  PutLE16(p + 2, std::uint16_t(pt.y));
  p[4] = pt.flag;
}

// Opens a gap of `by` slots at index i of a buffer holding count pentets.
void OpenGap(std::uint8_t* b, int i, int count, int by) {
  std::uint8_t* base = b + 2;
  std::memmove(base + std::size_t(i + by) * PENTET_SIZE, base + std::size_t(i) * PENTET_SIZE,
               std::size_t(count - i) * PENTET_SIZE);
}

// Pass 1: inserts points until every step is encodable, or the growth limit
// is reached. Works in place in the working buffer, which has room for
// `capacity` (599) pentets; the count never passes 303 (at most 3 are
// inserted while it is 300 or less).
int MakeEncodable(std::uint8_t* b, int count, int capacity) {
  int px = 0, py = 0;
  int i = 0;
  while (i < count) {
    if (count > GROWTH_LIMIT_PENTETS) {
      WeHaveProblem(msg::TOO_MANY_NODES);
      break;
    }
    PENTET p = WorkPentet(b, i);
    std::uint8_t kind = p.flag & PF_KINDMASK;
    if ((p.flag & PF_REFERENCE) || kind == PF_CURVEEND) {
      ++i;
      continue;
    }
    if (kind == PF_MOVETO || kind == PF_LINETO) {
      int dx = p.x - px, dy = p.y - py;
      if (std::abs(dx) <= MAX_DELTA && std::abs(dy) <= MAX_DELTA) {
        px = p.x;
        py = p.y;
        ++i;
        continue;
      }
      if (count + 1 > capacity) break;
      int m = std::abs(dx) > std::abs(dy) ? std::abs(dx) : std::abs(dy);
      PENTET q = p;
      q.x = std::int16_t(px + MAX_DELTA * dx / m);
      q.y = std::int16_t(py + MAX_DELTA * dy / m);
      OpenGap(b, i, count, 1);
      PutWorkPentet(b, i, q);
      ++count;
      continue;  // the inserted point is examined next, then p again
    }
    // A control point: the cubic P0 (previous point), P1, P2, P3.
    if (i + 2 >= count) break;  // a cut-off curve: nothing to split
    PENTET p1 = p, p2 = WorkPentet(b, i + 1), p3 = WorkPentet(b, i + 2);
    int s = std::max({std::abs(p1.x - px), std::abs(p1.y - py), std::abs(p2.x - p1.x), std::abs(p2.y - p1.y),
                      std::abs(p3.x - p2.x), std::abs(p3.y - p2.y)});
    if (s <= MAX_DELTA) {
      px = p3.x;
      py = p3.y;
      i += 3;
      continue;
    }
    if (count + 3 > capacity) break;
    const double t = s < HALVING_THRESHOLD ? 0.5 : CUT_DISTANCE / s;
    const double u = 1.0 - t;
    const double u2 = 1.0 - (2.0 - t) * t;
    const double u3 = 1.0 - (3.0 - (3.0 - t) * t) * t;
    auto cut = [&](double a0, double a1, double a2, double a3, double out[5]) {
      out[0] = a0 + std::trunc((a1 - a0) * t);
      out[1] = std::trunc((2.0 * a1 * u + a2 * t) * t + u2 * a0);
      out[2] = std::trunc(((3.0 * a2 * u + a3 * t) * t + 3.0 * a1 * u2) * t + u3 * a0);
      out[3] = std::trunc((2.0 * a2 * u + a3 * t) * t + u2 * a1);
      out[4] = a3 + std::trunc((a2 - a3) * u);
    };
    double xs[5], ys[5];
    cut(px, p1.x, p2.x, p3.x, xs);
    cut(py, p1.y, p2.y, p3.y, ys);
    OpenGap(b, i, count, 3);  // slots i..i+5 now hold P1 P2 P3 P1 P2 P3
    const std::uint8_t flags[5] = {
        p1.flag, p2.flag, std::uint8_t((p3.flag & ~(PF_MARK1 | PF_MARK2)) | (t == 0.5 ? PF_MARK2 : PF_MARK1)),
        p1.flag, p2.flag};
    for (int k = 0; k < 5; ++k) PutWorkPentet(b, i + k, {ClampToInt16(xs[k]), ClampToInt16(ys[k]), flags[k]});
    count += 3;
    // The slot is examined again: the first half is cut while still too large.
  }
  return count;
}

}  // namespace

namespace {

// The delta encoder, inline in the encoder's loop.
inline TriDelta Delta(int x, int y, int prevX, int prevY) {
  int dx = x - prevX, dy = y - prevY;
  if (std::abs(dx) > MAX_DELTA || std::abs(dy) > MAX_DELTA) WeHaveProblem(msg::ELEMENT_TOO_LARGE);
  unsigned type = 0x80;
  if (dx > 127) {
    int m = dx & 0x180;
    type ^= unsigned(m / 2);
    dx ^= m;
  } else if (dx < -128) {
    int m = (~dx) & 0x180;
    type ^= unsigned(m / 2);
    dx ^= m;
  }
  int m = 0;
  if (dy > 127)
    m = dy & 0x180;
  else if (dy < -128)
    m = (~dy) & 0x180;
  type ^= unsigned(m / 8);
  dy ^= m;
  if (std::abs(dx) > 128 || std::abs(dy) > 128) WeHaveProblem(msg::ELEMENT_TOO_LARGE);
  return {std::uint8_t(type), std::uint8_t(dx & 0xFF), std::uint8_t(dy & 0xFF)};
}

// The tri command of a point's flag byte (not a reference): its kind, and
// for a line or a curve end whether it carries the first mark alone.
struct TriCommands {
  std::uint8_t of[256] = {};
  constexpr TriCommands() {
    for (int f = 0; f < 256; ++f) {
      const bool mark1Only = (f & (PF_MARK1 | PF_MARK2)) == PF_MARK1;
      switch (f & PF_KINDMASK) {
        case PF_MOVETO:
          of[f] = TRI_MOVETO;
          break;
        case PF_LINETO:
          of[f] = mark1Only ? TRI_LINETO_MARK1 : TRI_LINETO;
          break;
        case PF_CONTROL:
          of[f] = TRI_CONTROL;
          break;
        default:
          of[f] = mark1Only ? TRI_CURVEEND_MARK1 : TRI_CURVEEND;
          break;
      }
    }
  }
};
constexpr TriCommands kTriCommands;

}  // namespace

TriDelta EncodeDelta(int x, int y, int prevX, int prevY) { return Delta(x, y, prevX, prevY); }

int DecodeDeltaX(std::uint8_t type, std::uint8_t b) {
  int kx = ((type >> 6) & 3) ^ 2;
  return std::int16_t(std::int8_t(b) ^ (kx * 128));
}

int DecodeDeltaY(std::uint8_t type, std::uint8_t b) {
  int ky = (type >> 4) & 3;
  return std::int16_t(std::int8_t(b) ^ (ky * 128));
}

plat::Block PentetsToTris(plat::Block& hPentets, int* pCount) {
  *pCount = 0;
  int count = int(std::min<std::size_t>(PentetCount(hPentets), PentetCapacity(hPentets)));
  if (count >= PENTET_LIMIT) {
    WeHaveProblem(msg::TOO_MANY_NODES);
    count = PENTET_LIMIT;
  }
  // The points are inserted in a working buffer of the working size on the
  // stack, the tris written into another: every character of a font passes
  // here, and growing its buffer to the working size (and zero-filling a
  // tri block of that size) was a large part of a conversion. The pentet
  // buffer and the tri block end as the passes leave them.
  constexpr int kCapacity = (ENCODER_WORK_SIZE - 2) / PENTET_SIZE;  // 599
  std::uint8_t work[ENCODER_WORK_SIZE];
  PutLE16(work, std::uint16_t(count));
  if (count > 0) std::memcpy(work + 2, hPentets.data() + 2, std::size_t(count) * PENTET_SIZE);
  count = MakeEncodable(work, count, kCapacity);
  PutLE16(work, std::uint16_t(count));

  // Pass 2: one tri per pentet, then the end tri.
  const std::size_t pentetBytes = std::size_t(count) * PENTET_SIZE + 2;
  if (!hPentets.Resize(std::max<std::size_t>(pentetBytes, 10))) return plat::Block();
  std::memcpy(hPentets.data(), work, pentetBytes);
  constexpr int triCapacity = ENCODER_WORK_SIZE / TRI_SIZE;
  std::uint8_t tris[ENCODER_WORK_SIZE];
  int n = 0;
  int px = 0, py = 0;
  for (int i = 0; i < count && n < triCapacity - 1; ++i) {
    PENTET p = WorkPentet(work, i);
    std::uint8_t* t = tris + std::size_t(n) * TRI_SIZE;
    if (p.flag & PF_REFERENCE) {
      PutLE16(t + 1, std::uint16_t(p.x + 256 * p.y));
      t[0] = TRI_INCLUDE_BYTE;
      ++n;
      continue;
    }
    const std::uint8_t command = kTriCommands.of[p.flag];
    // Most steps fit a byte each way: type 0x80 and the bytes as they
    // stand, as Delta gives them; the others through Delta.
    const int dx = p.x - px, dy = p.y - py;
    const TriDelta d = unsigned(dx + 128) < 256u && unsigned(dy + 128) < 256u
                           ? TriDelta{0x80, std::uint8_t(dx & 0xFF), std::uint8_t(dy & 0xFF)}
                           : Delta(p.x, p.y, px, py);
    t[0] = std::uint8_t(d.type | command);
    t[1] = d.dx;
    t[2] = d.dy;
    px = p.x;
    py = p.y;
    ++n;
  }
  if (n > 0) {
    std::uint8_t* t = tris + std::size_t(n) * TRI_SIZE;
    t[0] = TRI_END_BYTE;
    t[1] = 0;
    t[2] = 0;
    ++n;
  }
  // A block of fewer than 10 bytes of tris ends in zeros.
  const std::size_t triBytes = std::size_t(n) * TRI_SIZE;
  plat::Block out = plat::Block::AllocUnfilled(std::max<std::size_t>(triBytes, 10));
  if (!out) return plat::Block();
  std::memcpy(out.data(), tris, triBytes);
  std::memset(out.data() + triBytes, 0, out.size() - triBytes);
  *pCount = n;
  return out;
}

int ScalePents(plat::Block* phPentets, std::uint16_t fromUnits, std::uint16_t toUnits, float shear,
               float xScale) {
  if (!phPentets || fromUnits == 0) return 0;
  plat::Block& b = *phPentets;
  int count = int(std::min<std::size_t>(PentetCount(b), PentetCapacity(b)));
  const double from = fromUnits, to = toUnits;
  for (int i = 0; i < count; ++i) {
    PENTET p = GetPentet(b, i);
    if (p.flag & PF_REFERENCE) continue;
    double x = ((p.x * double(xScale) + p.y * double(shear)) / from) * to;
    double y = (p.y / from) * to;
    p.x = ClampToInt16(std::floor(x + 0.5));
    p.y = ClampToInt16(std::floor(y + 0.5));
    PutPentet(b, i, p);
  }
  return count;
}
