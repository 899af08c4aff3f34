#pragma once
// Movable memory blocks: the stand-in for the local and global heap handles
// the system passes around. A Block owns its bytes; handing a block on is a
// move, and whoever holds it frees it (or lets it go out of scope).
#include <cstddef>
#include <cstdint>

namespace plat {

class Block {
 public:
  Block() noexcept = default;
  Block(Block&& other) noexcept;
  Block& operator=(Block&& other) noexcept;
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;
  ~Block();

  // A zero-filled block of `size` bytes (0 is allowed); an empty Block when
  // the allocation fails.
  static Block Alloc(std::size_t size);

  // A block of `size` bytes left as the heap gives them, for a caller that
  // writes every byte before it reads one. It counts as an allocation like
  // Alloc; an empty Block when it fails.
  static Block AllocUnfilled(std::size_t size);

  // Changes the size; bytes kept keep their values, new bytes are 0. On
  // failure the block is left as it was and false is returned. Every growth
  // counts as an allocation, whether or not the block has room for it: a
  // block grown by small steps keeps some room beyond its size, so that
  // most steps neither move nor copy its bytes.
  bool Resize(std::size_t size);

  // Releases the bytes; the Block becomes empty.
  void Free() noexcept;

  explicit operator bool() const noexcept { return data_ != nullptr; }
  std::uint8_t* data() noexcept { return data_; }
  const std::uint8_t* data() const noexcept { return data_; }
  std::size_t size() const noexcept { return size_; }

 private:
  std::uint8_t* data_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;  // bytes usable without moving, size_ <= capacity_
};

// Fault injection for tests: the n-th allocation or growth from now on fails
// (1 = the next one). 0 turns it off. Counting restarts with every call.
void FailNthAllocation(unsigned n);

}  // namespace plat
