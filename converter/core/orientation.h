#pragma once
// The contour orientation check: outer contours end up clockwise (y up),
// holes counter-clockwise. It works on the array form of an outline
// (CHARDEFBLOCK, see pentet.h); CheckPents is the adapter for a pentet buffer.
#include <cstddef>
#include <cstdint>

#include "converter/core/pentet.h"
#include "platform/memory/block.h"

// The packed little-endian points of a character definition: n x (int16 x,
// int16 y). A light view; `points + k` views the array from entry k.
class CharPoints {
 public:
  explicit CharPoints(std::uint8_t* p) : p_(p) {}
  std::int16_t x(int i) const { return std::int16_t(GetLE16(p_ + 4 * i)); }
  std::int16_t y(int i) const { return std::int16_t(GetLE16(p_ + 4 * i + 2)); }
  void set(int i, std::int16_t x, std::int16_t y) {
    PutLE16(p_ + 4 * i, std::uint16_t(x));
    PutLE16(p_ + 4 * i + 2, std::uint16_t(y));
  }
  CharPoints operator+(int k) const { return CharPoints(p_ + 4 * k); }
  // The packed entries themselves, entry i at data() + 4 * i.
  std::uint8_t* data() const { return p_; }

 private:
  std::uint8_t* p_;
};

// Accessors of a CHARDEFBLOCK. CharDefFits tells whether the block really
// holds the n entries its count word claims (4 + 5n bytes).
inline bool CharDefFits(const plat::Block& b) {
  return b.size() >= 4 && CharDefSize(CharDefCount(b)) <= b.size();
}
inline CharPoints CharDefPoints(plat::Block& b) { return CharPoints(b.data() + 4); }
inline std::uint8_t* CharDefFlags(plat::Block& b) { return b.data() + 4 + 4 * std::size_t(CharDefCount(b)); }

// Copies the pentet buffer into the work block, checks it and copies points
// and flags back. Fewer than 2 pentets: nothing. An outline of more than 479
// points is checked all the same: the work block is grown to fit it (and
// stays grown for the next characters); if it cannot grow, the outline is
// left unchecked. A pentet block shorter than its count word claims is taken
// at what it holds. Returns 1 when checked, 0 when left alone.
int CheckPents(plat::Block& hPentets, plat::Block& hWork);

// Checks and, where needed, reverses every contour in place. Returns 1
// (0 when the block is shorter than its count word claims).
int CheckCharDefinition(plat::Block& block);

// Index of the first entry after start whose kind is move-to; n - 1 (the
// closing entry) when none comes first.
int FindSubPath(const std::uint8_t* flags, int start, int n);

// Signed area measure of a contour: the sum over its count - 1 edges of
// ((y[i+1] + y[i]) * (x[i+1] - x[i])) / 2, each term truncated. S > 0 means
// clockwise with y up.
std::int32_t SubPathArea(CharPoints points, int count);

// 1 when the contour starting at entry c lies inside an odd number of the
// contours whose move-to carries PF_CONTOUREND.
int IsSubpathHole(CharPoints points, const std::uint8_t* flags, int n, int c);

// Reverses entries start..end of one contour and repairs the kinds.
void ReversePath(std::uint8_t* flags, CharPoints points, int start, int end);

// 1 and the intersection point when the segments (x1,y1)-(x2,y2) and
// (x3,y3)-(x4,y4) meet, else 0.
int LineIntersection(int x1, int y1, int x2, int y2, int x3, int y3, int x4, int y4, int* pX, int* pY);
