// The program's operator new and delete. A drawing is exported one shape at
// a time, and each shape makes and frees thousands of small blocks: points
// and edges of the polygon clipping, subpaths, the host records handed to
// the filter. Those blocks (up to 256 bytes) come from free lists, one for
// every multiple of 16 bytes, carved from 64 KiB slabs of one reserved
// address range; a freed block goes back on a list of its size, and the slab
// it lies in says which. Larger blocks, and every block once the range is
// used up or cannot be reserved, come from malloc as before.
//
// Each thread keeps lists of its own and trades blocks with the shared
// lists, under a lock, a batch at a time: when its list of a size is empty
// it takes a batch, when the list grows long it gives one back, and a
// thread that ends gives everything back. Shapes are made on one thread and
// freed on another, so no thread hoards what the others need.
//
// Sanitizer builds keep the library's own operator new, which they check.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

#include <sys/mman.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kGrain = 16;                     // sizes are rounded up to this
constexpr std::size_t kLargest = 256;                  // larger blocks come from malloc
constexpr std::size_t kClasses = kLargest / kGrain;    // lists 1 ... kClasses
constexpr std::size_t kSlab = std::size_t(64) << 10;   // one size per slab
constexpr std::size_t kCommit = std::size_t(1) << 20;  // made usable this much at a time
constexpr std::size_t kRange = std::size_t(16) << 30;  // address space reserved
constexpr std::size_t kSlabs = kRange / kSlab;
constexpr std::uint32_t kBatch = 64;      // blocks taken from the shared lists at a time
constexpr std::uint32_t kKeepMost = 256;  // a thread's list this long gives a batch back
constexpr std::uint32_t kChains = 1024;   // whole batches the shared lists keep of each size

struct FreeBlock {
  FreeBlock* next;
};

// A list with its length.
struct List {
  FreeBlock* head = nullptr;
  std::uint32_t count = 0;
  void Push(FreeBlock* b) {
    b->next = head;
    head = b;
    ++count;
  }
  FreeBlock* Pop() {
    FreeBlock* b = head;
    head = b->next;
    --count;
    return b;
  }
};

// What all threads share, guarded by g_lock (base is set once, before the
// program can have started a thread, and only read afterwards).
struct Shared {
  bool tried = false;
  std::atomic<char*> base{nullptr};  // the reserved range; null: everything from malloc
  char* usable = nullptr;            // end of what is readable and writable
  char* nextSlab = nullptr;          // first slab not yet given to a size
  List free[kClasses + 1];
  // Whole batches given back, each a chain of kBatch blocks: taken again in
  // one step, without walking blocks another core has touched last.
  FreeBlock* chains[kClasses + 1][kChains] = {};
  std::uint32_t chainCount[kClasses + 1] = {};
  char* carve[kClasses + 1] = {};  // next untouched block of the size's newest slab
  char* carveEnd[kClasses + 1] = {};
  std::uint8_t slabClass[kSlabs] = {};  // 0: not a slab of blocks
};

// Constant-initialised, so usable before any constructor has run.
constinit Shared g_shared;
constinit std::mutex g_lock;

void Reserve() {
  g_shared.tried = true;
  void* p = mmap(nullptr, kRange, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return;
  char* base = static_cast<char*>(p);
  g_shared.usable = base;
  g_shared.nextSlab = base;
  g_shared.base.store(base, std::memory_order_release);
}

// A fresh slab for size class c, or false when there is none to be had.
bool NewSlab(std::size_t c) {
  if (!g_shared.tried) Reserve();
  char* base = g_shared.base.load(std::memory_order_relaxed);
  if (base == nullptr || g_shared.nextSlab == base + kRange) return false;
  if (g_shared.nextSlab == g_shared.usable) {
    if (mprotect(g_shared.usable, kCommit, PROT_READ | PROT_WRITE) != 0) return false;
    g_shared.usable += kCommit;
  }
  char* slab = g_shared.nextSlab;
  g_shared.nextSlab += kSlab;
  g_shared.slabClass[std::size_t(slab - base) / kSlab] = std::uint8_t(c);
  g_shared.carve[c] = slab;
  g_shared.carveEnd[c] = slab + kSlab;
  return true;
}

// Up to kBatch blocks of class c onto `to`: from the shared list, else new
// from a slab. Leaves `to` empty when there is no memory of ours left.
void Refill(std::size_t c, List& to) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (to.head == nullptr && g_shared.chainCount[c] > 0) {
    to.head = g_shared.chains[c][--g_shared.chainCount[c]];
    to.count = kBatch;
    return;
  }
  List& from = g_shared.free[c];
  while (to.count < kBatch && from.head != nullptr) to.Push(from.Pop());
  const std::size_t size = c * kGrain;
  while (to.count < kBatch) {
    if (std::size_t(g_shared.carveEnd[c] - g_shared.carve[c]) < size && !NewSlab(c)) return;
    to.Push(reinterpret_cast<FreeBlock*>(g_shared.carve[c]));
    g_shared.carve[c] += size;
  }
}

// All but `keep` blocks of `from` back to the shared lists: whole batches
// as chains while there is room for them, the rest one by one.
void GiveBack(std::size_t c, List& from, std::uint32_t keep) {
  while (from.count >= keep + kBatch) {
    // The first kBatch blocks, cut off: touched by this thread last.
    FreeBlock* first = from.head;
    FreeBlock* last = first;
    for (std::uint32_t i = 1; i < kBatch; ++i) last = last->next;
    std::lock_guard<std::mutex> hold(g_lock);
    if (g_shared.chainCount[c] == kChains) break;
    from.head = last->next;
    from.count -= kBatch;
    last->next = nullptr;
    g_shared.chains[c][g_shared.chainCount[c]++] = first;
  }
  std::lock_guard<std::mutex> hold(g_lock);
  List& to = g_shared.free[c];
  while (from.count > keep) to.Push(from.Pop());
}

struct ThreadLists {
  List free[kClasses + 1];
  bool gone = false;  // the thread is ending: blocks go straight back
  ~ThreadLists() {
    for (std::size_t c = 1; c <= kClasses; ++c) GiveBack(c, free[c], 0);
    gone = true;
  }
};
thread_local ThreadLists t_lists;

// The size class of a block of ours, 0 for one from malloc.
inline std::size_t ClassOf(const void* p) {
  const char* base = g_shared.base.load(std::memory_order_acquire);
  const char* q = static_cast<const char*>(p);
  if (base == nullptr || q < base || q >= base + kRange) return 0;
  return g_shared.slabClass[std::size_t(q - base) / kSlab];
}

inline void* Allocate(std::size_t n) {
  if (n - 1 < kLargest) {  // 1 ... kLargest (0 wraps round)
    const std::size_t c = (n + kGrain - 1) / kGrain;
    ThreadLists& t = t_lists;
    List& l = t.free[c];
    if (l.head == nullptr && !t.gone) Refill(c, l);
    if (l.head != nullptr) {
      FreeBlock* b = l.Pop();
      // The next block to go is read then: often last touched by another
      // core, so fetched ahead.
      if (l.head != nullptr) __builtin_prefetch(l.head, 1);
      return b;
    }
  } else if (n == 0) {
    return Allocate(1);
  }
  return std::malloc(n);
}

inline void Release(void* p) {
  if (p == nullptr) return;
  const std::size_t c = ClassOf(p);
  if (c == 0) {
    std::free(p);
    return;
  }
  ThreadLists& t = t_lists;
  List& l = t.free[c];
  l.Push(static_cast<FreeBlock*>(p));
  if (l.count >= kKeepMost || t.gone) GiveBack(c, l, t.gone ? 0 : kKeepMost - kBatch);
}

// operator new's contract: the new-handler is asked until memory is found
// or there is none, then std::bad_alloc.
void* AllocateOrThrow(std::size_t n) {
  if (void* p = Allocate(n)) return p;
  for (;;) {
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
    if (void* p = Allocate(n)) return p;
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
