#pragma once
// Affine matrices in 16.16 fixed point (MATRIX, host_records.h). Every
// operation changes the matrix in place by multiplying it on the right, so an
// operation applied later acts after the earlier ones.
#include <cstdint>

#include "abi/host_records.h"

// cf31 += dx * 65536, cf32 += dy * 65536.
void TRANSLATEMATRIX(MATRIX* m, std::int16_t dx, std::int16_t dy);
// Counter-clockwise rotation (y upwards) by `angle` tenths of a degree.
void FINEROTATEMATRIX(MATRIX* m, std::int16_t angle);
// Rotation by `angle` whole degrees about (cx, cy).
void ROTATEMATRIX(MATRIX* m, std::int16_t angle, std::int16_t cx, std::int16_t cy);
// Scaling by (sx, sy) about (cx, cy).
void STRETCHMATRIX(MATRIX* m, float sx, float sy, std::int16_t cx, std::int16_t cy);
// Skew by ax, ay tenths of a degree about (cx, cy): a horizontal shear
// x' = x - tan(ax) * y, then a vertical shear y' = y + tan(ay) * x'.
void SKEWMATRIX(MATRIX* m, std::int16_t ax, std::int16_t ay, std::int16_t cx, std::int16_t cy);
// m becomes m x n: first m, then n.
void TRANSFORMMATRIX(MATRIX* m, const MATRIX* n);
// Inverts the linear part (the translation stays as it is); 1, or 0 when the
// matrix is singular (its linear part then becomes 0).
std::int16_t INVERTMATRIX(MATRIX* m);
// Maps each point in place; the fraction of the translation is ignored and
// the arithmetic is 16-bit (it wraps).
void TRANSFORMPOINT(POINT* points, const MATRIX* m, std::int16_t count);
// Bounding box of count >= 1 points: top is the largest y, bottom the smallest.
void GETBBOX(const POINT* points, std::int16_t count, RECT* r);
// Integer square root by Newton steps from n / 2 (so 1 gives 0).
std::int32_t SQINT(std::int32_t n);
// atan2(y, x), but 0.0 when both are within 1e-8 of 0.
double TVXATAN2(double y, double x);
