// The program's operator new and delete. A drawing is exported one shape at
// a time, and each shape makes and frees thousands of small blocks: points
// and edges of the polygon clipping, subpaths, the host records handed to
// the filter. Those blocks (up to 256 bytes) come from free lists, one for
// every multiple of 16 bytes, carved from 64 KiB slabs of one reserved
// address range; a freed block goes back on its list, and the slab it lies
// in says which. Larger blocks, and every block once the range is used up
// or cannot be reserved, come from malloc as before.
//
// The lists are guarded by a mutex only while the process has more than one
// thread (the dialog's window system starts some). Sanitizer builds keep the
// library's own operator new, which they check.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <sys/mman.h>
#include <sys/single_threaded.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kGrain = 16;                                 // sizes are rounded up to this
constexpr std::size_t kLargest = 256;                              // larger blocks come from malloc
constexpr std::size_t kClasses = kLargest / kGrain;                // lists 1 ... kClasses
constexpr std::size_t kSlab = std::size_t(64) << 10;               // one size per slab
constexpr std::size_t kCommit = std::size_t(1) << 20;              // made usable this much at a time
constexpr std::size_t kRange = std::size_t(16) << 30;              // address space reserved
constexpr std::size_t kSlabs = kRange / kSlab;

struct FreeBlock {
  FreeBlock* next;
};

struct Pool {
  bool tried = false;
  char* base = nullptr;       // the reserved range; null: everything from malloc
  char* usable = nullptr;     // end of what is readable and writable
  char* nextSlab = nullptr;   // first slab not yet given to a size
  FreeBlock* free[kClasses + 1] = {};
  char* carve[kClasses + 1] = {};  // next untouched block of the size's newest slab
  char* carveEnd[kClasses + 1] = {};
  std::uint8_t slabClass[kSlabs] = {};  // 0: not a slab of blocks
};

// Zero-initialised, so usable before any constructor has run.
Pool g_pool;
std::mutex g_lock;

void Reserve() {
  g_pool.tried = true;
  void* p = mmap(nullptr, kRange, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  g_pool.base = static_cast<char*>(p);
  g_pool.usable = g_pool.base;
  g_pool.nextSlab = g_pool.base;
}

// A fresh slab for size class c, or false when there is none to be had.
bool NewSlab(std::size_t c) {
  if (!g_pool.tried) Reserve();
  if (g_pool.base == nullptr || g_pool.nextSlab == g_pool.base + kRange) return false;
  if (g_pool.nextSlab == g_pool.usable) {
    if (mprotect(g_pool.usable, kCommit, PROT_READ | PROT_WRITE) != 0) return false;
    g_pool.usable += kCommit;
  }
  char* slab = g_pool.nextSlab;
  g_pool.nextSlab += kSlab;
  g_pool.slabClass[std::size_t(slab - g_pool.base) / kSlab] = std::uint8_t(c);
  g_pool.carve[c] = slab;
  g_pool.carveEnd[c] = slab + kSlab;
  return true;
}

void* TakeSmall(std::size_t c) {
  if (FreeBlock* b = g_pool.free[c]) {
    g_pool.free[c] = b->next;
    return b;
  }
  if (std::size_t(g_pool.carveEnd[c] - g_pool.carve[c]) < c * kGrain && !NewSlab(c)) return nullptr;
  void* p = g_pool.carve[c];
  g_pool.carve[c] += c * kGrain;
  return p;
}

// The size class of a block of ours, 0 for one from malloc.
inline std::size_t ClassOf(const void* p) {
  const char* q = static_cast<const char*>(p);
  if (q < g_pool.base || q >= g_pool.nextSlab) return 0;
  return g_pool.slabClass[std::size_t(q - g_pool.base) / kSlab];
}

void* Allocate(std::size_t n) {
  if (n == 0) n = 1;
  if (n <= kLargest) {
    const std::size_t c = (n + kGrain - 1) / kGrain;
    void* p;
    if (__libc_single_threaded) {
      p = TakeSmall(c);
    } else {
      std::lock_guard<std::mutex> hold(g_lock);
      p = TakeSmall(c);
    }
    if (p != nullptr) return p;
  }
  return std::malloc(n);
}

void Release(void* p) {
  if (p == nullptr) return;
  if (__libc_single_threaded) {
    if (const std::size_t c = ClassOf(p)) {
      FreeBlock* b = static_cast<FreeBlock*>(p);
      b->next = g_pool.free[c];
      g_pool.free[c] = b;
      return;
    }
  } else {
    std::lock_guard<std::mutex> hold(g_lock);
    if (const std::size_t c = ClassOf(p)) {
      FreeBlock* b = static_cast<FreeBlock*>(p);
      b->next = g_pool.free[c];
      g_pool.free[c] = b;
      return;
    }
  }
  std::free(p);
}

// operator new's contract: the new-handler is asked until memory is found
// or there is none, then std::bad_alloc.
void* AllocateOrThrow(std::size_t n) {
  for (;;) {
    if (void* p = Allocate(n)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

void* AllocateOrNull(std::size_t n) noexcept {
  try {
    return AllocateOrThrow(n);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(std::size_t n) { return AllocateOrThrow(n); }
void* operator new[](std::size_t n) { return AllocateOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return AllocateOrNull(n); }
void operator delete(void* p) noexcept { Release(p); }
void operator delete[](void* p) noexcept { Release(p); }
void operator delete(void* p, std::size_t) noexcept { Release(p); }
void operator delete[](void* p, std::size_t) noexcept { Release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Release(p); }

#endif
