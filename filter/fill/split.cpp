// Cutting segments at curve parameters, and the rounding every computed
// coordinate of the fill library goes through.
#include <cmath>

#include "filter/fill/fill.h"

std::int32_t CLPROUND(double v) { return v > 0 ? std::int32_t(v + 0.5) : std::int32_t(v - 0.5); }

void CLPSPLITLINEIN2(POINT P0, POINT P1, double t, POINT* out) {
  out->x = std::int16_t(P0.x + CLPROUND((P1.x - P0.x) * t));
  out->y = std::int16_t(P0.y + CLPROUND((P1.y - P0.y) * t));
}

namespace {

struct DPt {
  double x, y;
};
DPt Lerp(DPt a, DPt b, double t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
POINT Round(DPt p) { return POINT{std::int16_t(CLPROUND(p.x)), std::int16_t(CLPROUND(p.y))}; }

// de Casteljau at t: the first half in a[0..3], the second in b[0..3].
void Split(const DPt* c, double t, DPt* a, DPt* b) {
  const DPt p01 = Lerp(c[0], c[1], t), p12 = Lerp(c[1], c[2], t), p23 = Lerp(c[2], c[3], t);
  const DPt p012 = Lerp(p01, p12, t), p123 = Lerp(p12, p23, t);
  const DPt mid = Lerp(p012, p123, t);
  a[0] = c[0];
  a[1] = p01;
  a[2] = p012;
  a[3] = mid;
  b[0] = mid;
  b[1] = p123;
  b[2] = p23;
  b[3] = c[3];
}

void Load(const POINT* controls, DPt* c) {
  for (int i = 0; i < 4; ++i) c[i] = DPt{double(controls[i].x), double(controls[i].y)};
}

}  // namespace

void CLPSPLITBEZIERIN2(const POINT* controls, double t, POINT* out1, POINT* out2) {
  DPt c[4], a[4], b[4];
  Load(controls, c);
  Split(c, t, a, b);
  out1[0] = Round(a[1]);
  out1[1] = Round(a[2]);
  out1[2] = Round(a[3]);
  out2[0] = Round(b[1]);
  out2[1] = Round(b[2]);
  out2[2] = Round(b[3]);
}

void CLPSPLITBEZIERIN3(const POINT* controls, double t1, double t2, POINT* out) {
  DPt c[4], a[4], b[4], p[4], q[4];
  Load(controls, c);
  if (t2 <= 0) {
    for (int i = 0; i < 4; ++i) out[i] = controls[0];
    return;
  }
  // The part up to t2, split as CLPSPLITBEZIERIN2 splits (so the end point
  // is the same), then its part from t1 on.
  Split(c, t2, a, b);
  Split(a, t1 / t2, p, q);
  for (int i = 0; i < 3; ++i) out[i] = Round(q[i]);
  out[3] = Round(a[3]);
}
