#pragma once
// The band and ring builders: one region of one colour traced from the
// crossings of its two boundaries (lines or circles), written into the
// output block.
#include <cstdint>

#include "filter/fill/crossings.h"

// The band between the previous and the current line. The lists are sorted
// by x; both carry their links (ClpLink). 1 success, 0 failure (output full,
// memory, crossings that do not close).
std::int16_t CLPGENERATEBANDPOLYGONS(const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                     std::int16_t nPoints, CLPBANDXING* lpPrev, std::int16_t nPrev,
                                     CLPBANDXING* lpCur, std::int16_t nCur, const std::int16_t* lpEnclosed,
                                     std::int16_t nEnclosed, POINT* lpOutPoints, std::uint8_t* lpOutNodetypes,
                                     std::int16_t* lpOutCount);
// The same over a path already taken apart.
std::int16_t ClpBandPolygons(const ClpPath& path, CLPBANDXING* lpPrev, int nPrev, CLPBANDXING* lpCur,
                             int nCur, const std::int16_t* lpEnclosed, int nEnclosed, POINT* lpOutPoints,
                             std::uint8_t* lpOutNodetypes, std::int16_t* lpOutCount);

// The ring between the previous (outer) circle and the current (inner) one,
// both about (cx, cy), each given by its radius and the segment count N of
// its polygon, the unit of its crossings' places round it ((j + t) / N of a
// turn; N = 0: no circle). The lists are sorted round the circle.
struct ClpCircle {
  int nSegs;
  int radius;
};
std::int16_t CLPGENERATERINGPOLYGONS(const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                     std::int16_t nPoints, CLPCIRCLEXING* lpPrev, std::int16_t nPrev,
                                     std::int16_t nPrevSegs, std::int16_t nPrevRadius, CLPCIRCLEXING* lpCur,
                                     std::int16_t nCur, std::int16_t nCurSegs, std::int16_t nCurRadius,
                                     const std::int16_t* lpEnclosed, std::int16_t nEnclosed, std::int16_t cx,
                                     std::int16_t cy, POINT* lpOutPoints, std::uint8_t* lpOutNodetypes,
                                     std::int16_t* lpOutCount);
std::int16_t ClpRingPolygons(const ClpPath& path, CLPCIRCLEXING* lpPrev, int nPrev, const ClpCircle& prev,
                             CLPCIRCLEXING* lpCur, int nCur, const ClpCircle& cur,
                             const std::int16_t* lpEnclosed, int nEnclosed, std::int16_t cx, std::int16_t cy,
                             POINT* lpOutPoints, std::uint8_t* lpOutNodetypes, std::int16_t* lpOutCount);
