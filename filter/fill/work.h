#pragma once
// The library's work blocks, zero-filled when taken. A fountain takes one
// output block for every band or ring it builds; rather than allocate and
// clear 20 KB each time, a block given back is kept for the next taker of
// its size and cleared again over the ranges its user wrote (or whole when
// the user cannot say). One block of each size is kept per thread.
#include <cstddef>
#include <cstdint>

#include "platform/memory/block.h"

class ClpWorkBlock {
 public:
  explicit ClpWorkBlock(std::size_t size);
  ~ClpWorkBlock();
  ClpWorkBlock(const ClpWorkBlock&) = delete;
  ClpWorkBlock& operator=(const ClpWorkBlock&) = delete;

  explicit operator bool() const { return bool(block_); }
  std::uint8_t* data() { return block_.data(); }
  // Bytes [offset, offset + bytes) may have been written; a user that marks
  // nothing gets its block cleared whole.
  void Wrote(std::size_t offset, std::size_t bytes);
  // An output block (Part of the builders' layout) holding `points` points
  // and their node types.
  void WroteOutput(int points);

 private:
  static constexpr int kRanges = 4;
  plat::Block block_;
  std::size_t size_;
  std::size_t from_[kRanges] = {}, to_[kRanges] = {};
  int ranges_ = 0;
  bool marked_ = false;    // some range given
  bool overflow_ = false;  // more ranges than kept: cleared whole
};
