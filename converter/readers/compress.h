#pragma once
// Point reduction: finds runs of cubic segments that join smoothly and
// replaces each run, piece by piece, by as few cubic segments as a
// least-squares fit allows. Lines, moves, references and corners pass
// unchanged. Readers call it on a finished pentet buffer in the source's own
// units, before scaling: some always, others when "Compress Fonts" is on.
#include <cstdint>

#include "converter/core/pentet.h"
#include "platform/memory/block.h"

constexpr int COMPRESS_SAMPLES = 44;    // room for the samples of one run
constexpr int COMPRESS_MAX_RUN = 30;    // a run spans at most 10 segments (30 pentets)
constexpr int COMPRESS_MAX_CROSS = 60;  // sharper joints end a run
constexpr int COMPRESS_MSG_OUT_OF_MEMORY = 38;

// One sample (or fitted point) in font units.
struct SAMPLEPT {
  std::int16_t x = 0;
  std::int16_t y = 0;
};

// The running sums of one fit, kept between calls to calc1 so that a window
// one segment shorter costs one more sample instead of a full pass.
struct FitSums {
  float u = 0.0f;  // chord length up to the last sample added
  float su2 = 0, su3 = 0, su4 = 0, su5 = 0, su6 = 0;
  float sxu = 0, sxu2 = 0, sxu3 = 0, sx2 = 0;  // dx * u^k and dx^2
  float syu = 0, syu2 = 0, syu3 = 0, sy2 = 0;
  int n = 0;  // samples added
};

struct CompressState {
  std::uint16_t wLocalScale = 0;  // units per em of the buffer being reduced
  SAMPLEPT aptPoint[COMPRESS_SAMPLES] = {};
  FitSums kept;  // sums over the window's first samples
  void Reset() { *this = CompressState(); }
};
CompressState& Compress();

// Reduces the buffer behind *phOutline, replacing it by a new one of
// max(count * 5 + 2, 10) bytes. Returns the pentet count afterwards (0 for
// an empty buffer). When no work buffer can be had: problem 38, the outline
// is left as it was and its count returned.
std::uint16_t CompressPents(plat::Block* phOutline, std::uint16_t emSize);

// 256 times the sine of the angle between the directions a->b and c->d,
// 0..256; 0 when either direction has no length.
std::int16_t CrossPents(const plat::Block& pentets, int a, int b, int c, int d);

// Replaces the run of cubic segments from pentet first (its start point) to
// pentet last (its final end point) by fitted segments appended to dest at
// *pCount, advancing *pCount. dest grows when it has no room.
void DoLeastSquares(const plat::Block& source, int first, int last, plat::Block& dest, int* pCount);

// Fits one cubic segment to the count samples from samples[0], with its
// start tangent along (t0x, t0y) and its end tangent along (t1x, t1y).
// Writes start, first control, second control and end into result and
// returns the fit error. Samples start..split-1 go into the kept sums
// (cleared first when start is 0; they must already cover 0..start-1),
// samples split..count-1 into a copy used for this call only; the result
// is that of a fit computed afresh.
float calc1(int count, int start, int split, const SAMPLEPT* samples, SAMPLEPT result[4], int t0x, int t0y,
            int t1x, int t1y);

// The fitting tolerance for an em of emSize units.
double CompressTolerance(std::uint16_t emSize);
