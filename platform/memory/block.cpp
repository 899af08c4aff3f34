#include "platform/memory/block.h"

#include <cstdlib>
#include <cstring>
#include <utility>

namespace plat {
namespace {

struct AllocFaults {
  unsigned failAt = 0;  // 0: never
  unsigned seen = 0;
};
// Made on first use, so that a library's load-time constructor may use it.
AllocFaults& Faults() {
  static AllocFaults state;
  return state;
}

bool AllocationAllowed() {
  if (Faults().failAt == 0) return true;
  if (++Faults().seen == Faults().failAt) {
    Faults().failAt = 0;
    return false;
  }
  return true;
}

}  // namespace

void FailNthAllocation(unsigned n) {
  Faults().failAt = n;
  Faults().seen = 0;
}

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

Block::~Block() { Free(); }

Block Block::Alloc(std::size_t size) {
  Block b;
  if (!AllocationAllowed()) return b;
  // One byte more than asked, so that a block of size 0 is still a handle.
  b.data_ = static_cast<std::uint8_t*>(std::calloc(size + 1, 1));
  if (b.data_) b.size_ = size;
  return b;
}

bool Block::Resize(std::size_t size) {
  if (!data_) {
    Block b = Alloc(size);
    if (!b) return false;
    *this = std::move(b);
    return true;
  }
  if (size > size_ && !AllocationAllowed()) return false;
  auto* p = static_cast<std::uint8_t*>(std::realloc(data_, size + 1));
  if (!p) return false;
  if (size > size_) std::memset(p + size_, 0, size - size_ + 1);
  data_ = p;
  size_ = size;
  return true;
}

void Block::Free() noexcept {
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
}

}  // namespace plat
