// Point reduction by least-squares fitting of cubic segments.
#include "converter/readers/compress.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "converter/core/report.h"

// Shortens pentet outlines by replacing smooth runs of cubic segments with fewer fitted ones.
// CompressPents walks the buffer, copies what it cannot join and hands each run of two or more
// segments to DoLeastSquares. That passes pieces of at most ten segments to FitRun, which samples
// the curves and tries ever shorter windows with calc1 until the error meets the tolerance. The
// one state object returned here carries the em size, the samples and the partial sums between
// these functions, so only one reduction can be under way at a time.
CompressState& Compress() {
  static CompressState state;
  return state;
}

// Grows gently with the em because of the constant part: 512 units give 0.656, 1000 units give
// 0.9.
double CompressTolerance(std::uint16_t emSize) { return emSize * 0.0005 + 0.4; }

namespace {

bool IsReference(const PENTET& p) { return (p.flag & PF_REFERENCE) != 0; }
std::uint8_t Kind(const PENTET& p) { return p.flag & PF_KINDMASK; }

// A cubic segment whose first control is pentet i: control, control, curve
// end, all of them points. Anything else is copied as it stands.
bool SegmentAt(const plat::Block& b, int count, int i) {
  // Pentet i - 1 is the segment's start point, so index 0 can never open a segment; the curve end
  // at i + 2 must lie inside the count.
  if (i < 1 || i + 2 >= count) return false;
  const PENTET c1 = GetPentet(b, i), c2 = GetPentet(b, i + 1), e = GetPentet(b, i + 2);
  return Kind(c1) == PF_CONTROL && Kind(c2) == PF_CONTROL && Kind(e) == PF_CURVEEND && !IsReference(c1) &&
         !IsReference(c2) && !IsReference(e);
}

bool Append(plat::Block& dest, int* pCount, std::int16_t x, std::int16_t y, std::uint8_t flag) {
  // The pentets follow a two-byte count, which CompressPents writes only at the end through
  // SetPentetCount. A failed growth leaves both dest and *pCount untouched.
  const std::size_t need = 2 + std::size_t(*pCount + 1) * PENTET_SIZE;
  if (dest.size() < need && !dest.Resize(need)) return false;
  PutPentet(dest, std::size_t(*pCount), {x, y, flag});
  ++*pCount;
  return true;
}

// Adds sample q (offset d from the window's first sample) to the sums; prev
// is the sample before it (none for the window's first).
void AddSample(FitSums& s, const SAMPLEPT* prev, const SAMPLEPT& q, const SAMPLEPT& q0) {
  if (prev) {
    const double dx = double(q.x) - prev->x, dy = double(q.y) - prev->y;
    // The chord length accumulates over the calls, so samples must be added in order and without
    // gaps; the first sample contributes length 0.
    s.u += float(std::hypot(dx, dy));
  }
  const float u = s.u, u2 = u * u, u3 = u2 * u;
  const float dx = float(int(q.x) - q0.x), dy = float(int(q.y) - q0.y);
  s.su2 += u2;
  s.su3 += u3;
  s.su4 += u2 * u2;
  s.su5 += u2 * u3;
  s.su6 += u3 * u3;
  s.sxu += dx * u;
  s.sxu2 += dx * u2;
  s.sxu3 += dx * u3;
  s.sx2 += dx * dx;
  s.syu += dy * u;
  s.syu2 += dy * u2;
  s.syu3 += dy * u3;
  s.sy2 += dy * dy;
  ++s.n;
}

// Larger than any tolerance, so FitRun treats it like a bad fit and tries a shorter window.
constexpr float kFitFailed = std::numeric_limits<float>::max();

// q + floor(v + 0.5), or false when that leaves the 16-bit range.
bool OffsetPoint(std::int16_t q, double v, std::int16_t* out) {
  const double r = double(q) + std::floor(v + 0.5);
  // Written as a negated range test so that a NaN, which fails both comparisons, is refused as
  // well.
  if (!(r >= -32768.0 && r <= 32767.0)) return false;
  *out = std::int16_t(r);
  return true;
}

}  // namespace

// The sign is dropped, so left and right turns count alike. For directions (10,0) and (10,10) the
// cross product is 100 and the product of lengths 141.4, giving 256 * 0.707 = 181.
std::int16_t CrossPents(const plat::Block& pentets, int a, int b, int c, int d) {
  const PENTET pa = GetPentet(pentets, a), pb = GetPentet(pentets, b);
  const PENTET pc = GetPentet(pentets, c), pd = GetPentet(pentets, d);
  const std::int64_t d1x = pb.x - pa.x, d1y = pb.y - pa.y;
  const std::int64_t d2x = pd.x - pc.x, d2y = pd.y - pc.y;
  if ((d1x == 0 && d1y == 0) || (d2x == 0 && d2y == 0)) return 0;
  // Coordinates of 16 bits give differences of 17: the exact cross product
  // needs more than 32 bits.
  const std::int64_t cross = d1x * d2y - d1y * d2x;
  const double len = std::hypot(double(d1x), double(d1y)) * std::hypot(double(d2x), double(d2y));
  const double v = 256.0 * double(cross < 0 ? -cross : cross) / len;
  return std::int16_t(std::min(256.0, std::trunc(v)));
}

float calc1(int count, int start, int split, const SAMPLEPT* samples, SAMPLEPT result[4], int t0x, int t0y,
            int t1x, int t1y) {
  const SAMPLEPT q0 = samples[0];
  const SAMPLEPT qn = samples[std::max(count, 1) - 1];
  result[0] = q0;
  result[3] = qn;
  // These defaults, with the controls on the end points, describe a straight segment and stand
  // whenever a later step returns 0 early.
  result[1] = q0;
  result[2] = qn;
  if (count <= 2) return 0.0f;

  CompressState& st = Compress();
  start = std::clamp(start, 0, count);
  split = std::clamp(split, start, count);
  if (start == 0) st.kept = FitSums();
  for (int i = start; i < split; ++i) AddSample(st.kept, i ? &samples[i - 1] : nullptr, samples[i], q0);
  // The tail is added to a copy, so the kept sums still end at split and a later call can carry on
  // from there.
  FitSums s = st.kept;
  for (int i = split; i < count; ++i) AddSample(s, i ? &samples[i - 1] : nullptr, samples[i], q0);

  const float L = s.u;
  // All samples coincide; going on would divide by zero.
  if (L == 0.0f) return 0.0f;
  const float L2 = L * L, L3 = L2 * L;
  // The sums hold powers of the raw chord length, because the total is unknown until the last
  // sample is in. Dividing by powers of L here turns them into sums over a parameter t from 0 to
  // 1, and lets kept sums serve windows of different length.
  const float T2 = s.su2 / L2, T3 = s.su3 / L3, T4 = s.su4 / (L2 * L2), T5 = s.su5 / (L2 * L3),
              T6 = s.su6 / (L3 * L3);
  const float X1 = s.sxu / L, X2 = s.sxu2 / L2, X3 = s.sxu3 / L3;
  const float Y1 = s.syu / L, Y2 = s.syu2 / L2, Y3 = s.syu3 / L3;
  const float Dx = float(int(qn.x) - q0.x), Dy = float(int(qn.y) - q0.y);

  const float t0t0 = float(t0x) * t0x + float(t0y) * t0y;
  const float t1t1 = float(t1x) * t1x + float(t1y) * t1y;
  const float t0t1 = float(t0x) * t1x + float(t0y) * t1y;
  const float t0d = float(t0x) * Dx + float(t0y) * Dy;
  const float t1d = float(t1x) * Dx + float(t1y) * Dy;
  // Normal equations for the two handle lengths. The curve is q0 + D(3t^2 - 2t^3) + a1 t0 (t -
  // 2t^2 + t^3) + a2 t1 (t^2 - t^3), with D the step from q0 to qn. C11, C12 and C22 are sums of
  // products of the last two weights, and R1 and R2 project what the D term leaves over onto the
  // tangents.
  const float C11 = (T2 - 4 * T3 + 6 * T4 - 4 * T5 + T6) * t0t0;
  const float C12 = (T3 - 3 * T4 + 3 * T5 - T6) * t0t1;
  const float C22 = (T4 - 2 * T5 + T6) * t1t1;
  const float R1 =
      t0x * (X1 - 2 * X2 + X3) + t0y * (Y1 - 2 * Y2 + Y3) - (3 * T3 - 8 * T4 + 7 * T5 - 2 * T6) * t0d;
  const float R2 = t1x * (X2 - X3) + t1y * (Y2 - Y3) - (3 * T4 - 5 * T5 + 2 * T6) * t1d;

  float a1 = 0.0f, a2 = 0.0f;
  const float det = C12 * C12 - C11 * C22;
  // With three samples or a singular system both lengths stay 0 and the controls fall on the end
  // points.
  if (det != 0.0f && count >= 4 && C11 != 0.0f) {
    a2 = (R1 * C12 - R2 * C11) / det;
    a1 = (R1 - a2 * C12) / C11;
    // Sums of nearly dependent columns can overflow the quotient: a fit that
    // is no number is no fit.
    if (!std::isfinite(a1) || !std::isfinite(a2)) return kFitFailed;
  }
  SAMPLEPT c1, c2;
  // A Bezier control lies a third of the end derivative away from its end point. The tangents need
  // no unit length, since a1 and a2 shrink as t0 and t1 grow.
  if (!OffsetPoint(q0.x, double(a1) * t0x / 3.0, &c1.x) ||
      !OffsetPoint(q0.y, double(a1) * t0y / 3.0, &c1.y) ||
      !OffsetPoint(qn.x, double(a2) * t1x / 3.0, &c2.x) || !OffsetPoint(qn.y, double(a2) * t1y / 3.0, &c2.y))
    return kFitFailed;  // controls a 16-bit point cannot hold
  result[1] = c1;
  result[2] = c2;

  const float E = (s.sx2 + s.sy2) - 2 * (Dx * (3 * X2 - 2 * X3) + Dy * (3 * Y2 - 2 * Y3)) +
                  (Dx * Dx + Dy * Dy) * (9 * T4 - 12 * T5 + 4 * T6) - a1 * R1 - a2 * R2;
  // Rounding can push the residual slightly below zero, which would break the square root; such a
  // fit counts as exact.
  if (count <= 3 || !(E > 0.0f)) return 0.0f;
  return float(std::sqrt(double(E) / (count - 2))) / 3.0f;
}

namespace {

// One fit over a run of at most 10 segments.
void FitRun(const plat::Block& src, int first, int last, plat::Block& dest, int* pCount) {
  CompressState& st = Compress();
  auto P = [&](int i) { return GetPentet(src, std::size_t(i)); };

  // Sampling: the start point, then per segment its quarter, middle, three
  // quarters and end point.
  int n = 0;
  st.aptPoint[n++] = {P(first).x, P(first).y};
  for (int e = first + 3; e <= last && n < 40; e += 3) {
    const PENTET p0 = P(e - 3), p1 = P(e - 2), p2 = P(e - 1), p3 = P(e);
    // Bernstein weights at 1/4, 1/2 and 3/4 with integer division. For x values 0, 0, 64, 64 the
    // samples are 640/64 = 10, 256/8 = 32 and 3456/64 = 54.
    auto at = [](int a, int b, int c, int d, int div) { return std::int16_t((a + b + c + d) / div); };
    st.aptPoint[n++] = {at(27 * p0.x, 27 * p1.x, 9 * p2.x, p3.x, 64),
                        at(27 * p0.y, 27 * p1.y, 9 * p2.y, p3.y, 64)};
    st.aptPoint[n++] = {at(p0.x, 3 * p1.x, 3 * p2.x, p3.x, 8), at(p0.y, 3 * p1.y, 3 * p2.y, p3.y, 8)};
    st.aptPoint[n++] = {at(p0.x, 9 * p1.x, 27 * p2.x, 27 * p3.x, 64),
                        at(p0.y, 9 * p1.y, 27 * p2.y, 27 * p3.y, 64)};
    st.aptPoint[n++] = {p3.x, p3.y};
  }
  const double tol = CompressTolerance(st.wLocalScale);

  // s is a sample index and c the pentet index of the same point. They must move together, 4
  // samples for every 3 pentets, as must w and e at the window's far end.
  int s = 0, c = first;
  while (s < n - 1) {
    int e = last, w = n - 1;
    bool single = (e - c == 3);
    SAMPLEPT res[4];
    if (!single) {
      const int t0x = P(c + 1).x - P(c).x, t0y = P(c + 1).y - P(c).y;
      int cnt = w - s + 1;
      int keptEnd = std::max(cnt - 5, 0);  // samples the kept sums cover
      float err =
          calc1(cnt, 0, keptEnd, &st.aptPoint[s], res, t0x, t0y, P(e - 1).x - P(e).x, P(e - 1).y - P(e).y);
      bool accepted = err < tol;
      while (!accepted) {
        e -= 3;
        w -= 4;
        if (e - c == 3) {
          single = true;
          break;
        }
        cnt = w - s + 1;
        const int t1x = P(e - 1).x - P(e).x, t1y = P(e - 1).y - P(e).y;
        // Every second shortening reuses the kept sums. With 41 samples they cover 36; the next
        // window of 37 needs just one more. The window of 33 after that is too short for them, so
        // they are rebuilt over 28, ready for the window of 29.
        if (keptEnd == cnt - 1) {
          err = calc1(cnt, keptEnd, keptEnd, &st.aptPoint[s], res, t0x, t0y, t1x, t1y);
        } else {
          keptEnd = std::max(cnt - 5, 0);
          err = calc1(cnt, 0, keptEnd, &st.aptPoint[s], res, t0x, t0y, t1x, t1y);
        }
        accepted = err <= tol;
      }
      if (!single) {
        Append(dest, pCount, res[1].x, res[1].y, PF_CONTROL);
        Append(dest, pCount, res[2].x, res[2].y, PF_CONTROL);
        Append(dest, pCount, res[3].x, res[3].y, PF_CURVEEND);
        // The fitted end is the sample at w, an original curve end, so the next window starts
        // exactly where this segment stops.
        s = w;
        c = e;
        continue;
      }
    }
    // No fit down to one segment: that segment stays as it was.
    Append(dest, pCount, P(c + 1).x, P(c + 1).y, PF_CONTROL);
    Append(dest, pCount, P(c + 2).x, P(c + 2).y, PF_CONTROL);
    Append(dest, pCount, P(c + 3).x, P(c + 3).y, PF_CURVEEND);
    s += 4;
    c += 3;
  }
}

}  // namespace

void DoLeastSquares(const plat::Block& source, int first, int last, plat::Block& dest, int* pCount) {
  const int cap = int(PentetCapacity(source));
  // A range that is not a whole number of segments inside the buffer appends nothing.
  if (first < 0 || last >= cap || last <= first || (last - first) % 3 != 0) return;
  // The sample window holds ten segments; a longer run is fitted in pieces.
  while (first < last) {
    const int end = std::min(last, first + COMPRESS_MAX_RUN);
    FitRun(source, first, end, dest, pCount);
    first = end;
  }
}

std::uint16_t CompressPents(plat::Block* phOutline, std::uint16_t emSize) {
  plat::Block& in = *phOutline;
  // A stored count larger than the buffer can hold is cut down, so no pentet is read beyond the
  // end.
  const int count = int(std::min<std::size_t>(PentetCount(in), PentetCapacity(in)));
  if (count == 0) return 0;
  Compress().wLocalScale = emSize;
  plat::Block out = plat::Block::Alloc(in.size());
  if (!out) {
    WeHaveProblem(COMPRESS_MSG_OUT_OF_MEMORY);
    return PentetCount(in);
  }

  int nOut = 0;
  Append(out, &nOut, GetPentet(in, 0).x, GetPentet(in, 0).y, GetPentet(in, 0).flag);
  int s = 0, j = 1;
  while (j < count) {
    // s is j - 1 here, the point the segment starts from. A reference holds a character code in
    // place of a coordinate, so it cannot serve as a start point.
    if (SegmentAt(in, count, j) && !IsReference(GetPentet(in, s))) {
      int k = s + 3;
      // Compares the last control's direction into the joint with the first one out of it. The
      // limit of 60 is a sine of 60/256 = 0.234, about 13.5 degrees; a handle of no length gives 0
      // and does not end the run.
      while (k - s < COMPRESS_MAX_RUN && SegmentAt(in, count, k + 1) &&
             CrossPents(in, k - 1, k, k, k + 1) <= COMPRESS_MAX_CROSS)
        k += 3;
      if (k - s > 3) {
        DoLeastSquares(in, s, k, out, &nOut);
      } else {
        for (int i = s + 1; i <= k; ++i) {
          const PENTET p = GetPentet(in, i);
          Append(out, &nOut, p.x, p.y, p.flag);
        }
      }
      s = k;
      j = k + 1;
    } else {
      const PENTET p = GetPentet(in, j);
      Append(out, &nOut, p.x, p.y, p.flag);
      s = j;
      ++j;
    }
  }
  SetPentetCount(out, std::uint16_t(nOut));
  out.Resize(std::max<std::size_t>(std::size_t(nOut) * PENTET_SIZE + 2, 10));
  in = std::move(out);
  return std::uint16_t(nOut);
}
