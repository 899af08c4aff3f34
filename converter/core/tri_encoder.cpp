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

// Opens a gap of `by` slots at index i of a buffer holding count pentets.
void OpenGap(plat::Block& b, int i, int count, int by) {
  std::uint8_t* base = b.data() + 2;
  std::memmove(base + std::size_t(i + by) * PENTET_SIZE, base + std::size_t(i) * PENTET_SIZE,
               std::size_t(count - i) * PENTET_SIZE);
}

// Pass 1: inserts points until every step is encodable, or the growth limit
// is reached. Works in place; the buffer has room for 599 pentets and the
// count never passes 303 (at most 3 are inserted while it is 300 or less).
int MakeEncodable(plat::Block& b, int count) {
  const int capacity = int(PentetCapacity(b));
  int px = 0, py = 0;
  int i = 0;
  while (i < count) {
    if (count > GROWTH_LIMIT_PENTETS) {
      WeHaveProblem(msg::TOO_MANY_NODES);
      break;
    }
    PENTET p = GetPentet(b, i);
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
      PutPentet(b, i, q);
      ++count;
      continue;  // the inserted point is examined next, then p again
    }
    // A control point: the cubic P0 (previous point), P1, P2, P3.
    if (i + 2 >= count) break;  // a cut-off curve: nothing to split
    PENTET p1 = p, p2 = GetPentet(b, i + 1), p3 = GetPentet(b, i + 2);
    int s = std::max({std::abs(p1.x - px), std::abs(p1.y - py), std::abs(p2.x - p1.x),
                      std::abs(p2.y - p1.y), std::abs(p3.x - p2.x), std::abs(p3.y - p2.y)});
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
        p1.flag, p2.flag,
        std::uint8_t((p3.flag & ~(PF_MARK1 | PF_MARK2)) | (t == 0.5 ? PF_MARK2 : PF_MARK1)),
        p1.flag, p2.flag};
    for (int k = 0; k < 5; ++k) PutPentet(b, i + k, {ClampToInt16(xs[k]), ClampToInt16(ys[k]), flags[k]});
    count += 3;
    // The slot is examined again: the first half is cut while still too large.
  }
  return count;
}

}  // namespace

TriDelta EncodeDelta(int x, int y, int prevX, int prevY) {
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
  if (dy > 127) m = dy & 0x180;
  else if (dy < -128) m = (~dy) & 0x180;
  type ^= unsigned(m / 8);
  dy ^= m;
  if (std::abs(dx) > 128 || std::abs(dy) > 128) WeHaveProblem(msg::ELEMENT_TOO_LARGE);
  return {std::uint8_t(type), std::uint8_t(dx & 0xFF), std::uint8_t(dy & 0xFF)};
}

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
  if (!hPentets.Resize(ENCODER_WORK_SIZE)) return plat::Block();
  SetPentetCount(hPentets, std::uint16_t(count));

  count = MakeEncodable(hPentets, count);
  SetPentetCount(hPentets, std::uint16_t(count));

  // Pass 2: one tri per pentet, then the end tri.
  hPentets.Resize(std::max<std::size_t>(std::size_t(count) * PENTET_SIZE + 2, 10));
  plat::Block tris = plat::Block::Alloc(ENCODER_WORK_SIZE);
  if (!tris) return plat::Block();
  const int triCapacity = ENCODER_WORK_SIZE / TRI_SIZE;
  int n = 0;
  int px = 0, py = 0;
  for (int i = 0; i < count && n < triCapacity - 1; ++i) {
    PENTET p = GetPentet(hPentets, i);
    std::uint8_t* t = tris.data() + std::size_t(n) * TRI_SIZE;
    if (p.flag & PF_REFERENCE) {
      PutLE16(t + 1, std::uint16_t(p.x + 256 * p.y));
      t[0] = TRI_INCLUDE_BYTE;
      ++n;
      continue;
    }
    std::uint8_t command;
    const bool mark1Only = (p.flag & (PF_MARK1 | PF_MARK2)) == PF_MARK1;
    switch (p.flag & PF_KINDMASK) {
      case PF_MOVETO: command = TRI_MOVETO; break;
      case PF_LINETO: command = mark1Only ? TRI_LINETO_MARK1 : TRI_LINETO; break;
      case PF_CONTROL: command = TRI_CONTROL; break;
      default: command = mark1Only ? TRI_CURVEEND_MARK1 : TRI_CURVEEND; break;
    }
    TriDelta d = EncodeDelta(p.x, p.y, px, py);
    t[0] = std::uint8_t(d.type | command);
    t[1] = d.dx;
    t[2] = d.dy;
    px = p.x;
    py = p.y;
    ++n;
  }
  if (n > 0) {
    std::uint8_t* t = tris.data() + std::size_t(n) * TRI_SIZE;
    t[0] = TRI_END_BYTE;
    t[1] = 0;
    t[2] = 0;
    ++n;
  }
  tris.Resize(std::max<std::size_t>(std::size_t(n) * TRI_SIZE, 10));
  *pCount = n;
  return tris;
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
