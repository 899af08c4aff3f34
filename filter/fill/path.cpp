// The object's path as closed subpaths of segments, the steps along it
// between two crossings, and the output of one band or ring.
#include <algorithm>

#include "filter/fill/crossings.h"

namespace {
bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }
}  // namespace

// Bit 15 picks the list and the low 15 bits the record: 0x8003 is curList[3], 3 is prevList[3].
// The index is not range-checked.
CLPBANDXING* CLPBANDINTERSECTPOINTER(CLPBANDXING* prevList, CLPBANDXING* curList, std::int16_t index) {
  return (index & CLP_CURRENT) ? curList + (index & 0x7FFF) : prevList + index;
}
CLPCIRCLEXING* CLPCIRCLEINTERSECTPOINTER(CLPCIRCLEXING* prevList, CLPCIRCLEXING* curList,
                                         std::int16_t index) {
  return (index & CLP_CURRENT) ? curList + (index & 0x7FFF) : prevList + index;
}

// Keeps the caller's pointers without copying, so both arrays must outlive the object. Each run up
// to the next start node is tested as a whole; nodes of a rejected run keep -1 in both maps.
ClpPath::ClpPath(const POINT* p, const std::uint8_t* t, int count)
    : points(p),
      types(t),
      n(count),
      segOfNode(std::size_t(count > 0 ? count : 0), -1),
      subOfNode(std::size_t(count > 0 ? count : 0), -1) {
  int a = 0;
  while (a < n) {
    int b = a + 1;
    while (b < n && NodeSeg(t[b]) != SEG_START) ++b;
    const int last = b - 1;
    const bool closed =
        last > a && (t[last] & NT_fClosed) && Same(p[last], p[a]) && NodeSeg(t[last]) != SEG_CONTROL;
    if (closed) {
      ClpSubpath sub{a, last, int(segs.size()), 0};
      int on = a;  // the last point on the path so far
      for (int k = a + 1; k <= last; ++k) {
        const std::uint8_t s = NodeSeg(t[k]);
        if (s == SEG_CONTROL || s == SEG_START) continue;
        // A curve needs exactly two control nodes since the last on-path point: with on = 0,
        // controls 1 and 2 and end 3 qualify. Otherwise the end node becomes a straight segment
        // from on. Testing k - 3 == on first also keeps the look back inside the run.
        const bool curve = s == SEG_CURVE && k - 3 == on && NodeSeg(t[k - 1]) == SEG_CONTROL &&
                           NodeSeg(t[k - 2]) == SEG_CONTROL;
        segs.push_back(ClpSegment{std::int16_t(k), std::int16_t(curve ? k - 3 : on), curve});
        on = k;
      }
      sub.segCount = int(segs.size()) - sub.segFirst;
      if (sub.segCount > 0) {
        const int id = int(subpaths.size());
        subpaths.push_back(sub);
        for (int k = a; k <= last; ++k) subOfNode[std::size_t(k)] = id;
        for (int s = sub.segFirst; s < sub.segFirst + sub.segCount; ++s)
          segOfNode[std::size_t(segs[std::size_t(s)].end)] = s;
      }
    }
    a = b;
  }
}

// A subpath with a single segment is its own successor.
int ClpPath::NextSeg(int seg) const {
  const ClpSubpath& sp = subpaths[std::size_t(subOfNode[std::size_t(segs[std::size_t(seg)].end)])];
  return seg + 1 < sp.segFirst + sp.segCount ? seg + 1 : sp.segFirst;
}
int ClpPath::PrevSeg(int seg) const {
  const ClpSubpath& sp = subpaths[std::size_t(subOfNode[std::size_t(segs[std::size_t(seg)].end)])];
  return seg > sp.segFirst ? seg - 1 : sp.segFirst + sp.segCount - 1;
}

// Parameters at or beyond the ends return the stored nodes unrounded, so neighbouring pieces meet
// exactly there.
POINT ClpPath::At(int seg, double t) const {
  const ClpSegment& s = segs[std::size_t(seg)];
  if (t >= 1.0) return points[s.end];
  if (t <= 0.0) return points[s.start];
  POINT r{};
  if (s.curve) {
    POINT a[3], b[3];
    CLPSPLITBEZIERIN2(Controls(s), t, a, b);
    r = a[2];
  } else {
    CLPSPLITLINEIN2(points[s.start], points[s.end], t, &r);
  }
  return r;
}

namespace {

// Only steps ending on an original node take its continuity bits; a cut point gets 0.
std::uint8_t Cont(const ClpPath& path, const ClpSegment& s) {
  return std::uint8_t(path.types[s.end] & NT_fContMask);
}

// The part of a segment between t0 and t1 as one step.
void Part(const ClpPath& path, int seg, double t0, double t1, std::vector<ClpStep>* steps) {
  const ClpSegment& s = path.segs[std::size_t(seg)];
  // A straight step stores just its end, so t0 plays no part.
  if (!s.curve) {
    steps->push_back(ClpStep{false, {}, {}, path.At(seg, t1), t1 >= 1.0 ? Cont(path, s) : std::uint8_t(0)});
    return;
  }
  const POINT* c = path.Controls(s);
  // A cubic is split only at ends that are real cuts, so a whole segment keeps its control points
  // unchanged.
  if (t0 <= 0.0 && t1 >= 1.0) {
    steps->push_back(ClpStep{true, c[1], c[2], c[3], Cont(path, s)});
  } else if (t0 <= 0.0) {
    POINT a[3], b[3];
    CLPSPLITBEZIERIN2(c, t1, a, b);
    steps->push_back(ClpStep{true, a[0], a[1], a[2], 0});
  } else if (t1 >= 1.0) {
    POINT a[3], b[3];
    CLPSPLITBEZIERIN2(c, t0, a, b);
    steps->push_back(ClpStep{true, b[0], b[1], b[2], Cont(path, s)});
  } else {
    POINT q[4];
    CLPSPLITBEZIERIN3(c, t0, t1, q);
    // q[0] is left out because the output already stands at that point.
    steps->push_back(ClpStep{true, q[1], q[2], q[3], 0});
  }
}

}  // namespace

void ClpPathForward(const ClpPath& path, int segFrom, double tFrom, int segTo, double tTo,
                    std::vector<ClpStep>* steps) {
  steps->clear();
  // Going from 0.7 back to 0.2 on segment 1 of three (0 to 2) fails this test and gives the rest
  // of 1, all of 2, all of 0, then 1 up to 0.2.
  if (segFrom == segTo && tTo > tFrom) {
    Part(path, segFrom, tFrom, tTo, steps);
    return;
  }
  // At tFrom = 1 the start is already the segment's end node, and an empty step is avoided; tTo =
  // 0 is treated likewise below.
  if (tFrom < 1.0) Part(path, segFrom, tFrom, 1.0, steps);
  // At most once round the subpath.
  int s = path.NextSeg(segFrom);
  // The guard ends the walk if segTo lies in another subpath, which NextSeg would never reach.
  for (std::size_t guard = 0; s != segTo && guard < path.segs.size(); ++guard) {
    Part(path, s, 0.0, 1.0, steps);
    s = path.NextSeg(s);
  }
  if (tTo > 0.0) Part(path, segTo, 0.0, tTo, steps);
}

// Each step's new end is the end of the step before it: A to B to C becomes steps to B and A, to
// be emitted from C. Control points swap places and continuity bits are cleared.
void ClpReverse(POINT start, std::vector<ClpStep>* steps) {
  std::vector<ClpStep> r;
  r.reserve(steps->size());
  for (std::size_t i = steps->size(); i-- > 0;) {
    const POINT before = i > 0 ? (*steps)[i - 1].p : start;
    const ClpStep& s = (*steps)[i];
    r.push_back(s.curve ? ClpStep{true, s.c2, s.c1, before, 0} : ClpStep{false, {}, {}, before, 0});
  }
  steps->swap(r);
}

// Needs a started piece; on failure the steps already written remain in the output.
bool ClpEmit(ClpOutput& out, const std::vector<ClpStep>& steps) {
  for (const ClpStep& s : steps) {
    const bool ok = s.curve ? out.Curve(s.c1, s.c2, s.p, s.cont) : out.Line(s.p, s.cont);
    if (!ok) return false;
  }
  return true;
}

// Full is sticky. At 4090 points a curve would reach 4093 and is refused, and after that even a
// single line is refused.
bool ClpOutput::Room(int k) {
  if (n_ + k > CLP_OUTFULL) full_ = true;
  return !full_;
}

bool ClpOutput::Start(POINT p) {
  if (!Room(1)) return false;
  start_ = n_;
  pts_[n_] = p;
  nts_[n_] = 0x0C;
  ++n_;
  return true;
}

bool ClpOutput::Line(POINT p, std::uint8_t cont) {
  if (!Room(1)) return false;
  pts_[n_] = p;
  nts_[n_] = std::uint8_t(0x44 | cont);
  ++n_;
  return true;
}

// Room for all three nodes is checked at once, so a curve is never written in part.
bool ClpOutput::Curve(POINT c1, POINT c2, POINT p, std::uint8_t cont) {
  if (!Room(3)) return false;
  pts_[n_] = c1;
  nts_[n_] = 0xC0;
  pts_[n_ + 1] = c2;
  nts_[n_ + 1] = 0xC0;
  pts_[n_ + 2] = p;
  nts_[n_ + 2] = std::uint8_t(0x84 | cont);
  n_ += 3;
  return true;
}

// Adds a line back to the start only if the piece is not already there. A lone start node also
// gets one, so the closed flag falls on a line node rather than on the start.
bool ClpOutput::Close() {
  if (n_ - start_ < 1) return true;
  if (!Same(pts_[n_ - 1], pts_[start_]) || n_ - start_ == 1) {
    if (!Line(pts_[start_])) return false;
  }
  nts_[n_ - 1] |= NT_fClosed;
  return true;
}

// An entry may be any node of its subpath, since subOfNode maps them all; entries out of range or
// on open subpaths are skipped. The copied path already ends at its start, so Close only sets the
// flag.
bool ClpAppendSubpaths(const ClpPath& path, const std::int16_t* enclosed, int nEnclosed, ClpOutput& out) {
  std::vector<ClpStep> steps;
  for (int e = 0; e < nEnclosed; ++e) {
    const int first = enclosed[e];
    if (first < 0 || first >= path.n) continue;
    const int id = path.subOfNode[std::size_t(first)];
    if (id < 0) continue;
    const ClpSubpath& sp = path.subpaths[std::size_t(id)];
    if (!out.Start(path.points[sp.first])) return false;
    steps.clear();
    for (int s = sp.segFirst; s < sp.segFirst + sp.segCount; ++s) Part(path, s, 0.0, 1.0, &steps);
    if (!ClpEmit(out, steps) || !out.Close()) return false;
  }
  return true;
}
