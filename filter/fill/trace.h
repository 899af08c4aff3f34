#pragma once
// Tracing one band or ring. The region is the object's interior (even-odd)
// between two boundaries. Every crossing record ends exactly one piece of the
// object's path that lies on the region's side (the piece after a crossing
// whose out-flag is set, or before one whose in-flag is set) and one piece of
// its boundary (to its partner on the same line or circle), so the region's
// edges form closed cycles that alternate between the two kinds. Each cycle
// becomes one closed piece of the output; anything that does not fit that
// pattern (a record without partner, a path piece that does not end where it
// should) fails the band rather than draw something that is not there.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "filter/fill/crossings.h"

// Boundary: Partner(index, &partner) false when it has none; Join(from, to,
// out) appends the
// boundary from record `from` to record `to`; Param(record) its parameter
// on the object's segment.
template <class Rec, class Boundary>
bool ClpTrace(const ClpPath& path, Rec* prevList, int nPrev, Rec* curList, int nCur, Boundary& b,
              ClpOutput& out) {
  auto at = [&](std::int16_t i) -> Rec* {
    const int k = i & 0x7FFF;
    if (i & CLP_CURRENT) return k < nCur ? curList + k : nullptr;
    return (i >= 0 && k < nPrev) ? prevList + k : nullptr;
  };
  auto visited = [](const Rec* r) { return (r->in && r->visitedIn) || (r->out && r->visitedOut); };
  auto mark = [](Rec* r) {
    if (r->in) r->visitedIn = 1;
    if (r->out) r->visitedOut = 1;
  };
  const int total = nPrev + nCur;
  std::vector<ClpStep> steps;
  for (int pass = 0; pass < total; ++pass) {
    const std::int16_t first = pass < nPrev ? std::int16_t(pass) : std::int16_t((pass - nPrev) | CLP_CURRENT);
    Rec* r = at(first);
    if (!r || visited(r) || (!r->in && !r->out)) continue;
    if (!out.Start(path.At(path.segOfNode[std::size_t(r->segment)], b.Param(*r)))) return false;
    std::int16_t cur = first;
    for (int guard = 0;; ++guard) {
      if (guard > total) return false;
      Rec* c = at(cur);
      mark(c);
      // Along the object, on the region's side.
      const std::int16_t to = c->out ? c->next : c->prev;
      Rec* t = at(to);
      if (!t || t == c || visited(t) || !(c->out ? t->in : t->out)) return false;
      const int segC = path.segOfNode[std::size_t(c->segment)];
      const int segT = path.segOfNode[std::size_t(t->segment)];
      if (segC < 0 || segT < 0) return false;
      if (c->out) {
        ClpPathForward(path, segC, b.Param(*c), segT, b.Param(*t), &steps);
      } else {
        ClpPathForward(path, segT, b.Param(*t), segC, b.Param(*c), &steps);
        ClpReverse(path.At(segT, b.Param(*t)), &steps);
      }
      if (!ClpEmit(out, steps)) return false;
      mark(t);
      // Along the boundary, to the partner.
      std::int16_t p = 0;
      if (!b.Partner(to, &p)) return false;
      Rec* q = at(p);
      if (!q || q == t) return false;
      if (!b.Join(to, p, out)) return false;
      if (p == first) break;
      if (visited(q)) return false;
      cur = p;
    }
    if (!out.Close()) return false;
  }
  return true;
}

// Links the crossings of both lists per subpath in path order (by segment,
// then by the parameter on it) into circular lists, and lists the subpaths
// that have no crossing on either boundary and lie between them
// (`between(subpath)`). False when more than CLP_MAXENCLOSED subpaths are
// enclosed: the band would lose them.
template <class Rec, class Param, class Between>
bool ClpLink(const ClpPath& path, Rec* prevList, int nPrev, Rec* curList, int nCur, Param param,
             Between between, std::int16_t* enclosed, int* nEnclosed) {
  struct Entry {
    int sub, seg;
    double t;
    std::int16_t index;
  };
  std::vector<Entry> all;
  all.reserve(std::size_t(nPrev + nCur));
  auto add = [&](Rec* list, int n, std::int16_t flag) {
    for (int i = 0; i < n; ++i) {
      const int node = list[i].segment;
      if (node < 0 || node >= path.n) continue;
      const int seg = path.segOfNode[std::size_t(node)];
      if (seg < 0) continue;
      all.push_back(Entry{path.subOfNode[std::size_t(node)], seg, param(list[i]), std::int16_t(i | flag)});
    }
  };
  add(prevList, nPrev, 0);
  add(curList, nCur, CLP_CURRENT);
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) {
    if (a.sub != b.sub) return a.sub < b.sub;
    if (a.seg != b.seg) return a.seg < b.seg;
    return a.t < b.t;
  });
  auto rec = [&](std::int16_t i) -> Rec& { return (i & CLP_CURRENT) ? curList[i & 0x7FFF] : prevList[i]; };
  std::vector<bool> crossed(path.subpaths.size(), false);
  for (std::size_t a = 0; a < all.size();) {
    std::size_t b = a;
    while (b < all.size() && all[b].sub == all[a].sub) ++b;
    crossed[std::size_t(all[a].sub)] = true;
    for (std::size_t k = a; k < b; ++k) {
      rec(all[k].index).next = all[k + 1 < b ? k + 1 : a].index;
      rec(all[k].index).prev = all[k > a ? k - 1 : b - 1].index;
    }
    a = b;
  }
  *nEnclosed = 0;
  for (std::size_t s = 0; s < path.subpaths.size(); ++s) {
    if (crossed[s] || !between(path.subpaths[s])) continue;
    if (*nEnclosed >= CLP_MAXENCLOSED) return false;
    enclosed[(*nEnclosed)++] = std::int16_t(path.subpaths[s].first);
  }
  return true;
}

// The current boundary becomes the previous one: the same line or circle
// now bounds the next band from the other side.
template <class Rec>
void ClpTurnOver(const Rec* curList, int nCur, Rec* prevList) {
  for (int i = 0; i < nCur; ++i) {
    Rec r = curList[i];
    const std::uint8_t in = r.in;
    r.in = r.out;
    r.out = in;
    r.visitedIn = 0;
    r.visitedOut = 0;
    prevList[i] = r;
  }
}
