#pragma once
// Fixed-point arithmetic shared by the matrices of the filter and the fill
// routines, and a block move that tolerates overlapping areas (also used by
// the converter). Numbers marked 16.16 are value * 65536 in a signed 32-bit
// integer. Results are truncated exactly as stated; there are no overflow
// checks: out-of-range values wrap.
#include <cstdint>

// n * f for a 16-bit integer n and a 16.16 f: floor(|n| * f / 65536) with the
// sign of n applied afterwards, low 16 bits kept. So 3 * 1.5 = 4, -3 * 1.5 = -4,
// 5 * -0.5 = -3.
std::int16_t ICMULT(std::int16_t n, std::int32_t f);

// a * b of two 16.16 numbers: |a| * |b| / 65536 truncated, with the sign of
// a * b, low 32 bits kept.
std::int32_t CCMULT(std::int32_t a, std::int32_t b);

// a / b of two 16.16 numbers: |a| * 65536 / |b| rounded to nearest (a remainder
// of half the divisor or more rounds up), with the sign of a / b, low 32 bits
// kept. Callers never divide by zero; a zero divisor gives 0.
std::int32_t CDIV(std::int32_t a, std::int32_t b);

// Copies `count` bytes from `source` to `destination`, correct also when the
// areas overlap. Returns `source`.
const void* FARMOVE(void* destination, const void* source, std::uint16_t count);
