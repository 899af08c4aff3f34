// The band builder: the object's interior between two parallel lines. On a
// line, the object's interior is the run between crossings 0 and 1, 2 and 3
// and so on in x order (the line starts outside the object), so a
// crossing's partner is its neighbour in the sorted list.
#include "filter/fill/band.h"

#include <cstring>

#include "filter/fill/trace.h"
#include "filter/fill/work.h"
#include "platform/memory/block.h"

namespace {

struct Lines {
  const ClpPath& path;
  CLPBANDXING* prev;
  int nPrev;
  CLPBANDXING* cur;
  int nCur;
  double Param(const CLPBANDXING& r) const { return r.t; }
  bool Partner(std::int16_t i, std::int16_t* p) const {
    const int k = i & 0x7FFF, n = (i & CLP_CURRENT) ? nCur : nPrev;
    const int other = k ^ 1;
    if (other >= n) return false;
    *p = std::int16_t(other | (i & CLP_CURRENT));
    return true;
  }
  bool Join(std::int16_t, std::int16_t to, ClpOutput& out) const {
    const CLPBANDXING* r = CLPBANDINTERSECTPOINTER(prev, cur, to);
    return out.Line(path.At(path.segOfNode[std::size_t(r->segment)], r->t));
  }
};

}  // namespace

std::int16_t ClpBandPolygons(const ClpPath& path, CLPBANDXING* lpPrev, int nPrev, CLPBANDXING* lpCur,
                             int nCur, const std::int16_t* lpEnclosed, int nEnclosed, POINT* lpOutPoints,
                             std::uint8_t* lpOutNodetypes, std::int16_t* lpOutCount) {
  ClpWorkBlock work(CLP_OUTBLOCK);
  if (!work) return 0;
  auto* pts = reinterpret_cast<POINT*>(work.data());
  std::uint8_t* nts = work.data() + CLP_OUTNODETYPES;
  ClpOutput out(pts, nts);
  Lines lines{path, lpPrev, nPrev, lpCur, nCur};
  if (!ClpTrace(path, lpPrev, nPrev, lpCur, nCur, lines, out)) return 0;
  if (!ClpAppendSubpaths(path, lpEnclosed, nEnclosed, out)) return 0;
  work.WroteOutput(out.count());
  std::memcpy(lpOutPoints, pts, 4u * std::size_t(out.count()));
  std::memcpy(lpOutNodetypes, nts, std::size_t(out.count()));
  *lpOutCount = std::int16_t(out.count());
  return 1;
}

std::int16_t CLPGENERATEBANDPOLYGONS(const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                     std::int16_t nPoints, CLPBANDXING* lpPrev, std::int16_t nPrev,
                                     CLPBANDXING* lpCur, std::int16_t nCur, const std::int16_t* lpEnclosed,
                                     std::int16_t nEnclosed, POINT* lpOutPoints, std::uint8_t* lpOutNodetypes,
                                     std::int16_t* lpOutCount) {
  const ClpPath path(lpPoints, lpNodetypes, nPoints);
  return ClpBandPolygons(path, lpPrev, nPrev, lpCur, nCur, lpEnclosed, nEnclosed, lpOutPoints, lpOutNodetypes,
                         lpOutCount);
}
