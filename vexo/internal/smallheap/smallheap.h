// Heap: small blocks in size classes, for a program's operator new where the system's heap is
// slow with many small blocks. Blocks come from one reserved region of address space, cut into
// 64 KiB spans of one class each, so a block's class is found from its address; each thread
// keeps a few blocks of each class and trades them with a central list per class in batches,
// so a block may be freed on any thread. Memory taken from the system is kept for later blocks,
// never given back; a thread's cache holds at most two batches a class.
//
// The heap allocates nothing through operator new or malloc, so it can serve them, and it
// may be used before main: its state is set up at its first allocation.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace vexo::smallheap {

// Address space from the system: reserved first, made usable in parts.
class PageSource {
 public:
  // Reserves bytes of address space, aligned to the system's page; null when there is none.
  virtual void* Reserve(size_t bytes) noexcept = 0;
  // Makes [p, p + bytes) of a reservation readable, writable and zero; false when the system
  // has no memory for it.
  virtual bool Commit(void* p, size_t bytes) noexcept = 0;
  // Gives a whole reservation back.
  virtual void Release(void* p, size_t bytes) noexcept = 0;

 protected:
  // Not virtual: the system's source lives in static storage and is never destroyed.
  ~PageSource() = default;
};

// The system's pages (VirtualAlloc on Windows, mmap elsewhere).
PageSource& SystemPages() noexcept;

inline constexpr size_t MaxSmall = 2048;       // larger requests are the caller's
inline constexpr size_t MaxAlign = MaxSmall;   // stricter alignments too
inline constexpr size_t SpanBytes = 64 << 10;
// Far beyond the small blocks a program holds at once (beyond it they come from the caller):
// Wine marks every page of a reservation in a table of its own, 3 ms and 4 MB for 16 GiB.
inline constexpr size_t MaxRegion = size_t{4} << 30;
inline constexpr int ClassCount = 28;          // 16-byte steps to 256, quarter powers of two to 2048

// The class serving n bytes (n <= MaxSmall) and the block size of a class.
int ClassOf(size_t n) noexcept;
size_t ClassSize(int c) noexcept;

class Heap {
 public:
  // Reserves regionBytes (at most MaxRegion) from pages at the first allocation.
  explicit Heap(PageSource& pages, size_t regionBytes = MaxRegion) noexcept;
  // Gives the region back: for tests; every thread that used the heap must have ended or
  // called ReleaseThreadCache.
  ~Heap();
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A block of at least n bytes aligned to align (a power of two); null when n or align is
  // beyond small blocks, the region is full or the system has no memory.
  void* Allocate(size_t n, size_t align = 16) noexcept;
  // Whether p lies in this heap's region, that is, came from Allocate.
  bool Owns(const void* p) const noexcept {
    uintptr_t base = base_.load(std::memory_order_acquire);
    return base != 0 && reinterpret_cast<uintptr_t>(p) - base < regionBytes_;
  }
  // Frees a block from Allocate, on any thread; null is ignored.
  void Free(void* p) noexcept;
  // The usable size of a block from Allocate.
  size_t BlockSize(const void* p) const noexcept;
  // Hands this thread's cached blocks back to the central lists; a thread's end does it too.
  void ReleaseThreadCache() noexcept;

  // Bytes taken from the system so far, and thread caches in use (for tests).
  size_t CommittedBytes() const noexcept { return committed_.load(std::memory_order_relaxed); }
  int CachesInUse() const noexcept { return cachesInUse_.load(std::memory_order_relaxed); }

  struct Cache;

 private:
  struct SpinLock {
    std::atomic<bool> held{false};
    void lock() noexcept;
    void unlock() noexcept { held.store(false, std::memory_order_release); }
  };
  // One cache line each: threads take blocks of different classes side by side.
  struct alignas(64) Central {
    SpinLock mu;
    void* batches = nullptr;  // full batches, linked through each head's second word
    void* loose = nullptr;    // single blocks
    char* carve = nullptr;    // the rest of the class's newest span
    char* carveEnd = nullptr;
  };

  bool setUp() noexcept;
  Cache* cache() noexcept;
  Cache* newCache() noexcept;
  char* newSpan(int c) noexcept;
  void* refill(Cache* k, int c) noexcept;
  void flush(Cache* k, int c) noexcept;
  void releaseCache(Cache* k) noexcept;
  void freeCentral(int c, void* p) noexcept;
  static void threadEnded(void* cache) noexcept;

  PageSource& pages_;
  const size_t regionBytes_;  // a multiple of SpanBytes
  std::atomic<int> state_{0};  // 0 not set up, 1 setting up, 2 ready, 3 failed
  std::atomic<uintptr_t> base_{0};
  size_t spanCount_ = 0;  // spans of the region
  char* region_ = nullptr;
  size_t reserved_ = 0;
  uint64_t slot_ = 0;
  bool hasSlot_ = false;
  SpinLock spanMu_;  // guards the spans and the caches
  size_t spansUsed_ = 0;
  size_t spansCommitted_ = 0;
  char* cacheCarve_ = nullptr;
  char* cacheEnd_ = nullptr;
  std::atomic<size_t> committed_{0};
  Cache* idleCaches_ = nullptr;
  std::atomic<int> cachesInUse_{0};
  std::array<Central, ClassCount> central_{};
  // Each span's class plus one; zero for spans not handed out or holding caches.
  std::array<std::atomic<uint8_t>, MaxRegion / SpanBytes> spanClass_{};
};

// The program's allocator: small blocks from one Heap over the system's pages, set up at the
// first call, larger ones and stricter alignments from the C runtime. Null when out of memory.
// Free takes the alignment the block was asked with.
void* ProgramAllocate(size_t n, size_t align) noexcept;
void ProgramFree(void* p, size_t align) noexcept;

namespace detail {
// The C runtime's blocks, for what the heap does not serve.
void* LargeAllocate(size_t n, size_t align) noexcept;
void LargeFree(void* p, size_t align) noexcept;

// A per-thread value; ended runs with a thread's value when that thread ends.
bool NewThreadSlot(uint64_t& slot, void (*ended)(void*)) noexcept;
void* GetThreadSlot(uint64_t slot) noexcept;
void SetThreadSlot(uint64_t slot, void* value) noexcept;
// From inside ended: the thread's value reads as null from now on.
void ClearEndedThreadSlot(uint64_t slot) noexcept;
void FreeThreadSlot(uint64_t slot) noexcept;
}  // namespace detail

}  // namespace vexo::smallheap
