#include "platform/memory/block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#define KERNOLA_POISON_ROOM 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KERNOLA_POISON_ROOM 1
#endif
#endif
#ifdef KERNOLA_POISON_ROOM
#include <sanitizer/asan_interface.h>
#endif

namespace plat {
namespace {

// Under AddressSanitizer the room a block keeps beyond its size (and the
// byte after it) stays unaddressable, so that a read past the end of a
// block is found as it would be in a block of its exact size.
void MarkRoom(std::uint8_t* data, std::size_t size, std::size_t capacity) {
#ifdef KERNOLA_POISON_ROOM
  ASAN_UNPOISON_MEMORY_REGION(data, size + 1);
  if (capacity > size) ASAN_POISON_MEMORY_REGION(data + size + 1, capacity - size);
#else
  (void)data, (void)size, (void)capacity;
#endif
}
void UnmarkRoom(std::uint8_t* data, std::size_t capacity) {
#ifdef KERNOLA_POISON_ROOM
  if (data) ASAN_UNPOISON_MEMORY_REGION(data, capacity + 1);
#else
  (void)data, (void)capacity;
#endif
}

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

// The room a block grows to when `size` no longer fits in `capacity`: half
// as much again (up to 64 KiB more), so that a block grown a few bytes at a
// time moves a number of times that grows with the log of its size.
std::size_t GrownCapacity(std::size_t capacity, std::size_t size) {
  const std::size_t more = std::min<std::size_t>(capacity / 2, std::size_t(64) << 10);
  return std::max(size, capacity + more);
}

// A shrunk block gives its room back only when most of it would lie idle
// and the idle part is more than a few pages: a working buffer cut down to
// what it holds keeps its place.
bool GiveBack(std::size_t capacity, std::size_t size) {
  return capacity - size > 4096 && capacity / 2 > size;
}

}  // namespace

void FailNthAllocation(unsigned n) {
  Faults().failAt = n;
  Faults().seen = 0;
}

Block::Block(Block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

Block& Block::operator=(Block&& other) noexcept {
  if (this != &other) {
    Free();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

Block::~Block() { Free(); }

Block Block::Alloc(std::size_t size) {
  Block b;
  if (!AllocationAllowed()) return b;
  // One byte more than asked, so that a block of size 0 is still a handle.
  b.data_ = static_cast<std::uint8_t*>(std::calloc(size + 1, 1));
  if (b.data_) b.size_ = b.capacity_ = size;
  return b;
}

Block Block::AllocUnfilled(std::size_t size) {
  Block b;
  if (!AllocationAllowed()) return b;
  b.data_ = static_cast<std::uint8_t*>(std::malloc(size + 1));
  if (b.data_) {
    b.data_[size] = 0;
    b.size_ = b.capacity_ = size;
  }
  return b;
}

bool Block::Resize(std::size_t size) {
  if (!data_) {
    Block b = Alloc(size);
    if (!b) return false;
    *this = std::move(b);
    return true;
  }
  if (size <= size_) {
    // Shrinking is not an allocation, and cannot fail.
    if (GiveBack(capacity_, size)) {
      UnmarkRoom(data_, capacity_);
      if (auto* p = static_cast<std::uint8_t*>(std::realloc(data_, size + 1))) {
        data_ = p;
        capacity_ = size;
      }
    }
    size_ = size;
    MarkRoom(data_, size_, capacity_);
    return true;
  }
  if (!AllocationAllowed()) return false;
  if (size > capacity_) {
    std::size_t room = GrownCapacity(capacity_, size);
    UnmarkRoom(data_, capacity_);
    auto* p = static_cast<std::uint8_t*>(std::realloc(data_, room + 1));
    if (!p && room > size) {
      room = size;
      p = static_cast<std::uint8_t*>(std::realloc(data_, room + 1));
    }
    if (!p) {
      MarkRoom(data_, size_, capacity_);
      return false;
    }
    data_ = p;
    capacity_ = room;
  }
  MarkRoom(data_, size, capacity_);
  // The new bytes, and the one beyond them, are 0 (also where the block
  // held bytes before it was shrunk).
  std::memset(data_ + size_, 0, size - size_ + 1);
  size_ = size;
  return true;
}

void Block::Free() noexcept {
  UnmarkRoom(data_, capacity_);
  std::free(data_);
  data_ = nullptr;
  size_ = 0;
  capacity_ = 0;
}

}  // namespace plat
