#pragma once
// Curve flattening. Paths carry cubic Bezier segments (an end node of fSeg 2
// with its two control nodes before it); level-3 output and the crossing
// searches of the fill routines need straight pieces. Both flatteners halve
// the control polygon (de Casteljau at 1/2) in 16.16 fixed point.
#include <cstdint>

#include "abi/host_records.h"

// A device context as far as curve flattening needs one: the logical-to-device
// mapping of the platform's mapping modes,
// device = (logical - windowOrg) * viewportExt / windowExt + viewportOrg.
struct DeviceContextS {
  POINT ptWindowOrg{0, 0};
  POINT ptWindowExt{1, 1};
  POINT ptViewportOrg{0, 0};
  POINT ptViewportExt{1, 1};
};
using HDCEXP = const DeviceContextS*;  // nullptr: no device context

// Converts points from logical to device units of `dc`.
void LPTODP(HDCEXP dc, POINT* points, int count);

// Number of points FLATTENCURVE shall produce for this curve: 16 to 224.
std::int16_t NUMBEROFSTEPTOUSE(const POINT* lpBezier);
// Writes `count` points on the curve, P0 first and P3 last; returns `count`.
std::int16_t FLATTENCURVE(const POINT* lpBezier, POINT* lpOut, std::int16_t count);

// Number of straight pieces for the fill routines: 4, 8, 16 or 32.
std::int16_t DETCALCULATENUMBEZIERLINES(HDCEXP hDC, const POINT* lpBezier);
// Writes n + 1 points (P0 first, P3 last) of n equal-parameter pieces; n is
// 4, 8, 16 or 32 (larger values are taken as 32).
void DETBEZIERTOLINES(const POINT* lpBezier, POINT* lpOut, std::int16_t n);

// Sends every subpath of a path (curves allowed) to the writer as one
// level-3 primitive; 1 success, 0 failure.
std::int16_t EXPCURVEPATHTOL3(std::int16_t L3Type, std::int16_t L3Rules, const POINT* lpPoints,
                              const std::uint8_t* lpNodetypes, std::int16_t nPoints);
