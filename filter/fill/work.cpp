#include "filter/fill/work.h"

#include <algorithm>
#include <cstring>

#include "filter/fill/fill.h"

namespace {

// The blocks kept, one of each size in use.
struct Kept {
  std::size_t size = 0;
  plat::Block block;
};
constexpr int kKeptSizes = 4;
thread_local Kept tKept[kKeptSizes];

}  // namespace

ClpWorkBlock::ClpWorkBlock(std::size_t size) : size_(size) {
  for (Kept& k : tKept)
    if (k.size == size && k.block) {
      block_ = std::move(k.block);
      return;
    }
  block_ = plat::Block::Alloc(size);
}

void ClpWorkBlock::Wrote(std::size_t offset, std::size_t bytes) {
  if (offset >= size_) return;
  bytes = std::min(bytes, size_ - offset);
  marked_ = true;
  // Ranges that meet are merged; past the last slot the block is cleared whole.
  for (int i = 0; i < ranges_; ++i)
    if (offset <= to_[i] && offset + bytes >= from_[i]) {
      from_[i] = std::min(from_[i], offset);
      to_[i] = std::max(to_[i], offset + bytes);
      return;
    }
  if (ranges_ == kRanges) {
    overflow_ = true;
    return;
  }
  from_[ranges_] = offset;
  to_[ranges_] = offset + bytes;
  ++ranges_;
}

void ClpWorkBlock::WroteOutput(int points) {
  const std::size_t n = std::size_t(std::clamp(points, 0, int(CLP_OUTNODETYPES / 4)));
  Wrote(0, 4 * n);
  Wrote(CLP_OUTNODETYPES, n);
}

ClpWorkBlock::~ClpWorkBlock() {
  if (!block_) return;
  if (!marked_ || overflow_) {
    std::memset(block_.data(), 0, size_);
  } else {
    for (int i = 0; i < ranges_; ++i) std::memset(block_.data() + from_[i], 0, to_[i] - from_[i]);
  }
  for (Kept& k : tKept)
    if (k.size == size_ && !k.block) {
      k.block = std::move(block_);
      return;
    }
  for (Kept& k : tKept)
    if (k.size == 0) {
      k.size = size_;
      k.block = std::move(block_);
      return;
    }
  // More sizes than kept slots: this one is freed.
}
