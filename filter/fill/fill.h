#pragma once
// The fill library: fountain fills cut into bands (linear) and rings
// (radial) of plain colour, each handed to a callback as one closed path with
// the object's own curves cut exactly at the boundaries; and the geometry
// they build on (segment intersection, circle arcs as Béziers, point in
// fill). Coordinates are the object's 16-bit world units, y upwards; node
// types are the host's (abi/host_records.h).
//
// The routines keep the system's convention: 0 failure, non-zero success.
#include <cstdint>

#include "abi/host_records.h"
#include "filter/frame/flatten.h"

// ---------------------------------------------------------------------------
// Limits.
constexpr int CLP_MAXCROSSINGS = 1024;       // crossings of one boundary line or circle
constexpr int CLP_MAXOUTPOINTS = 4096;       // points of one band or ring
constexpr int CLP_OUTFULL = 4092;            // a band or ring may not grow beyond this
constexpr int CLP_MAXENCLOSED = 128;         // subpaths wholly inside one band or ring
constexpr int CLP_MAXPATHPOINTS = 16383;     // points of the object
constexpr std::size_t CLP_OUTBLOCK = 20480;  // 4096 points, node types at 16384
constexpr std::size_t CLP_OUTNODETYPES = 16384;

// ---------------------------------------------------------------------------
// What the fill routines need of their caller: the host's request callback
// (the number of fountain steps, request 15) and the colour conversion of the
// writer that uses them (colour record to RGB). Set by the writer when an
// export starts; without a callback the step count is the default 40, and
// without a conversion a colour is a 50 % grey.
struct CLPHOOKS {
  LPREQUESTPROC lpRequestProc = nullptr;
  std::uint32_t (*lpfnCStoRGB)(const ColorSpecS* lpColor) = nullptr;
};
void CLPSETHOOKS(const CLPHOOKS& hooks);
const CLPHOOKS& CLPGETHOOKS();

// One band or ring: a path in the object's coordinates with node types, and
// its RGB colour (red in the low byte). The points are valid only during the
// call. A zero answer stops the fill.
using CLPFOUNTAINCALLBACK = std::int16_t (*)(HDCEXP hDC, POINT* lpPoints, std::uint8_t* lpNodetypes,
                                             std::int16_t nPoints, std::int32_t lColour);

// Linear fountain: bands across the direction nAngle (tenths of a degree,
// counter-clockwise from +x), from csColor1 to csColor2, nPadding percent of
// the extent in one colour at each end. lpRect may be null (the box of the
// points is taken). 1 when every band was made and taken, 0 on any failure
// (bands already handed over stay handed over).
std::int16_t CLPLINEARFOUNTAINFILL(HDCEXP hDC, const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                   std::int16_t nPoints, const RECT* lpRect, const FillFountainS* lpFountain,
                                   CLPFOUNTAINCALLBACK lpfnCallBack);

// Radial fountain: rings about the box centre moved by pCenterOffset
// (percent of the box width and height), csColor1 outside, csColor2 at the
// centre. Same arguments and answers as the linear fountain.
std::int16_t CLPRADIALFOUNTAINFILL(HDCEXP hDC, const POINT* lpPoints, const std::uint8_t* lpNodetypes,
                                   std::int16_t nPoints, const RECT* lpRect, const FillFountainS* lpFountain,
                                   CLPFOUNTAINCALLBACK lpfnCallBack);

// Colour i of n + 1 steps from c1 (i = 0) to c2 (i = n), per component
// (c2 * i + c1 * (n - i)) / n, truncating; RGB with red in the low byte.
std::uint32_t CLPINTERMEDIATECOLOR(std::uint32_t c1, std::uint32_t c2, int i, int n);

// ---------------------------------------------------------------------------
// Geometry.

// Segment (x1,y1)-(x2,y2) against segment (x3,y3)-(x4,y4). 1 when they meet,
// at (x1,y1) + t * (segment 1) = (x3,y3) + u * (segment 2), *lpT = t and
// *lpU = u in 0..1; 0 when they do not. Ends met exactly give exactly 0.0 or
// 1.0. Collinear segments: each parameter is 0.0 or 1.0 for an end that lies
// strictly inside the other segment's span, otherwise -1.0; 0 when both are
// -1.0.
std::int16_t EXTLINEINTERSECTION(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2,
                                 std::int16_t x3, std::int16_t y3, std::int16_t x4, std::int16_t y4,
                                 double* lpT, double* lpU);

// Appends the arc of the circle about (cx, cy) with radius r from
// dStartAngle to dEndAngle (radians, counter-clockwise from +x; bClockwise 1
// when the arc runs towards smaller angles) to a path from index *lpCount on,
// as Bézier pieces of at most a quarter turn (a straight node for an arc under
// one degree); the start point is not written. 0 when a piece would make the
// path reach 4096 entries (it is not written; earlier pieces stay).
std::int16_t CLPCIRCLEARCTOBEZIERS(double dStartAngle, double dEndAngle, std::int16_t bClockwise,
                                   std::int16_t cx, std::int16_t cy, std::int16_t r, POINT* lpPoints,
                                   std::uint8_t* lpNodetypes, std::int16_t* lpCount);

// 0 when *lpPoint lies on the boundary of one of the path's closed subpaths;
// otherwise 1, with *lpInside 1 inside (even-odd rule), 0 outside.
std::int16_t CLPISPOINTINFILL(const POINT* lpPoints, const std::uint8_t* lpNodetypes, std::int16_t nPoints,
                              const POINT* lpPoint, std::int16_t* lpInside);

// Rounding of a double to a coordinate: half away from zero.
std::int32_t CLPROUND(double v);

// P0 + (P1 - P0) * t, each difference times t rounded.
void CLPSPLITLINEIN2(POINT P0, POINT P1, double t, POINT* out);
// Splits the cubic at t: out1 = the first half's two control points and the
// split point, out2 = the second half's two control points and its end.
void CLPSPLITBEZIERIN2(const POINT* controls, double t, POINT* out1, POINT* out2);
// The four control points of the piece of the cubic between t1 and t2
// (out[3] is exactly the split point CLPSPLITBEZIERIN2 gives for t2).
void CLPSPLITBEZIERIN3(const POINT* controls, double t1, double t2, POINT* out);
