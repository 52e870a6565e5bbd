#include "vexo/internal/smallheap/smallheap.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>

namespace vexo::smallheap {

namespace {

// Block sizes: 16-byte steps to 256, then four steps per power of two.
constexpr std::array<uint16_t, ClassCount> classSizes = {
    16,  32,  48,  64,  80,  96,  112, 128, 144,  160,  176,  192,  208,  224,
    240, 256, 320, 384, 448, 512, 640, 768, 896, 1024, 1280, 1536, 1792, 2048};

// The class of n bytes by n / 16, rounded up.
constexpr auto classByUnits = [] {
  std::array<uint8_t, MaxSmall / 16 + 1> t{};
  int c = 0;
  for (size_t u = 0; u < t.size(); u++) {
    while (classSizes[c] < u * 16) c++;
    t[u] = static_cast<uint8_t>(c);
  }
  return t;
}();

// Blocks a thread takes from or gives to the central list at once: about 4 KiB, 8 to 64.
constexpr std::array<uint32_t, ClassCount> batchOf = [] {
  std::array<uint32_t, ClassCount> t{};
  for (int c = 0; c < ClassCount; c++) t[c] = std::clamp<uint32_t>(4096 / classSizes[c], 8, 64);
  return t;
}();

// The region's usable part grows by this much at a time.
constexpr size_t commitStep = size_t{1} << 20;

// A free block's first word links it to the next block of its list; the head of a full batch
// in a central list links the next batch in its second word.
void*& next(void* b) { return *static_cast<void**>(b); }
void*& nextBatch(void* b) { return static_cast<void**>(b)[1]; }

}  // namespace

struct Heap::Cache {
  struct Bin {
    void* head = nullptr;
    uint32_t count = 0;
  };
  Heap* heap = nullptr;
  Cache* nextIdle = nullptr;
  std::array<Bin, ClassCount> bins{};
};

int ClassOf(size_t n) noexcept { return classByUnits[(n + 15) / 16]; }
size_t ClassSize(int c) noexcept { return classSizes[c]; }

void Heap::SpinLock::lock() noexcept {
  for (int spins = 0;; spins++) {
    if (!held.exchange(true, std::memory_order_acquire)) return;
    while (held.load(std::memory_order_relaxed)) {
      if (++spins > 64) std::this_thread::yield();
    }
  }
}

Heap::Heap(PageSource& pages, size_t regionBytes) noexcept
    : pages_(pages), regionBytes_(std::min(regionBytes, MaxRegion) / SpanBytes * SpanBytes) {}

Heap::~Heap() {
  if (state_.load() != 2) return;
  if (hasSlot_) detail::FreeThreadSlot(slot_);
  pages_.Release(region_, reserved_);
}

bool Heap::setUp() noexcept {
  int s = state_.load(std::memory_order_acquire);
  if (s == 0 && state_.compare_exchange_strong(s, 1, std::memory_order_acquire)) {
    // Reserved one span over, so that spans start at a multiple of their size.
    reserved_ = regionBytes_ + SpanBytes;
    region_ = regionBytes_ == 0 ? nullptr : static_cast<char*>(pages_.Reserve(reserved_));
    if (region_ == nullptr) {
      state_.store(3, std::memory_order_release);
      return false;
    }
    auto base = (reinterpret_cast<uintptr_t>(region_) + SpanBytes - 1) & ~(SpanBytes - 1);
    spanCount_ = regionBytes_ / SpanBytes;
    hasSlot_ = detail::NewThreadSlot(slot_, &Heap::threadEnded);
    base_.store(base, std::memory_order_release);
    state_.store(2, std::memory_order_release);
    return true;
  }
  // Another thread sets up; before main there is only one.
  while ((s = state_.load(std::memory_order_acquire)) == 1) std::this_thread::yield();
  return s == 2;
}

char* Heap::newSpan(int c) noexcept {
  std::lock_guard lock(spanMu_);
  if (spansUsed_ == spanCount_) return nullptr;
  if (spansUsed_ == spansCommitted_) {
    size_t step = std::min(commitStep / SpanBytes, spanCount_ - spansCommitted_);
    auto* at = reinterpret_cast<char*>(base_.load(std::memory_order_relaxed)) +
               spansCommitted_ * SpanBytes;
    if (!pages_.Commit(at, step * SpanBytes)) return nullptr;
    spansCommitted_ += step;
    committed_.fetch_add(step * SpanBytes, std::memory_order_relaxed);
  }
  size_t i = spansUsed_++;
  // Caches are carved from spans of no class: a block freed there is not a block.
  spanClass_[i].store(static_cast<uint8_t>(c + 1), std::memory_order_relaxed);
  return reinterpret_cast<char*>(base_.load(std::memory_order_relaxed)) + i * SpanBytes;
}

void* Heap::Allocate(size_t n, size_t align) noexcept {
  if (n > MaxSmall || align > MaxAlign || (align & (align - 1)) != 0) return nullptr;
  int c = ClassOf(n);
  if (align > 16) {
    c = ClassOf(std::max(n, align));
    // A block is aligned to the largest power of two that divides its size: spans start at
    // multiples of 64 KiB.
    while (c < ClassCount && classSizes[c] % align != 0) c++;
    if (c == ClassCount) return nullptr;
  }
  if (state_.load(std::memory_order_acquire) != 2 && !setUp()) return nullptr;
  Cache* k = cache();
  if (k == nullptr) {
    // No cache for this thread (its slot failed, or the thread is ending): one block from the
    // central list.
    Central& z = central_[c];
    std::lock_guard lock(z.mu);
    if (z.loose == nullptr && z.batches != nullptr) {
      z.loose = z.batches;
      z.batches = nextBatch(z.batches);
    }
    if (void* b = z.loose) {
      z.loose = next(b);
      return b;
    }
    if (z.carve == nullptr || z.carve + classSizes[c] > z.carveEnd) {
      z.carve = newSpan(c);
      if (z.carve == nullptr) return nullptr;
      z.carveEnd = z.carve + SpanBytes;
    }
    void* b = z.carve;
    z.carve += classSizes[c];
    return b;
  }
  Cache::Bin& bin = k->bins[c];
  if (void* b = bin.head) {
    bin.head = next(b);
    bin.count--;
    return b;
  }
  return refill(k, c);
}

void* Heap::refill(Cache* k, int c) noexcept {
  Central& z = central_[c];
  Cache::Bin& bin = k->bins[c];
  size_t size = classSizes[c];
  char* from = nullptr;
  uint32_t carved = 0;
  {
    std::lock_guard lock(z.mu);
    if (void* b = z.batches) {
      z.batches = nextBatch(b);
      bin.head = next(b);
      bin.count = batchOf[c] - 1;
      return b;
    }
    if (z.loose != nullptr) {
      void* b = z.loose;
      void* last = b;
      uint32_t taken = 1;
      while (taken < batchOf[c] && next(last) != nullptr) {
        last = next(last);
        taken++;
      }
      z.loose = next(last);
      next(last) = nullptr;
      bin.head = next(b);
      bin.count = taken - 1;
      return b;
    }
    if (z.carve == nullptr || z.carve + size > z.carveEnd) {
      z.carve = newSpan(c);
      if (z.carve == nullptr) return nullptr;
      z.carveEnd = z.carve + SpanBytes;
    }
    carved = static_cast<uint32_t>(
        std::min<size_t>(batchOf[c], static_cast<size_t>(z.carveEnd - z.carve) / size));
    from = z.carve;
    z.carve += carved * size;
  }
  // The new blocks linked outside the lock: their pages are touched here the first time.
  for (uint32_t i = 1; i + 1 < carved; i++) next(from + i * size) = from + (i + 1) * size;
  if (carved > 1) next(from + (carved - 1) * size) = nullptr;
  bin.head = carved > 1 ? from + size : nullptr;
  bin.count = carved - 1;
  return from;
}

void Heap::flush(Cache* k, int c) noexcept {
  Cache::Bin& bin = k->bins[c];
  uint32_t batch = batchOf[c];
  void* first = bin.head;
  void* last = first;
  for (uint32_t i = 1; i < batch; i++) last = next(last);
  bin.head = next(last);
  bin.count -= batch;
  next(last) = nullptr;
  Central& z = central_[c];
  std::lock_guard lock(z.mu);
  nextBatch(first) = z.batches;
  z.batches = first;
}

void Heap::freeCentral(int c, void* p) noexcept {
  Central& z = central_[c];
  std::lock_guard lock(z.mu);
  next(p) = z.loose;
  z.loose = p;
}

void Heap::Free(void* p) noexcept {
  if (p == nullptr) return;
  auto i = (reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_relaxed)) / SpanBytes;
  int c = spanClass_[i].load(std::memory_order_relaxed) - 1;
  if (c < 0) return;
  auto* k = hasSlot_ ? static_cast<Cache*>(detail::GetThreadSlot(slot_)) : nullptr;
  if (k == nullptr) {
    freeCentral(c, p);
    return;
  }
  Cache::Bin& bin = k->bins[c];
  next(p) = bin.head;
  bin.head = p;
  if (++bin.count >= 2 * batchOf[c]) flush(k, c);
}

size_t Heap::BlockSize(const void* p) const noexcept {
  auto i = (reinterpret_cast<uintptr_t>(p) - base_.load(std::memory_order_relaxed)) / SpanBytes;
  int c = spanClass_[i].load(std::memory_order_relaxed) - 1;
  return c < 0 ? 0 : classSizes[c];
}

Heap::Cache* Heap::cache() noexcept {
  if (!hasSlot_) return nullptr;
  if (auto* k = static_cast<Cache*>(detail::GetThreadSlot(slot_))) return k;
  return newCache();
}

Heap::Cache* Heap::newCache() noexcept {
  Cache* k;
  {
    std::lock_guard lock(spanMu_);
    if ((k = idleCaches_) != nullptr) {
      idleCaches_ = k->nextIdle;
    } else {
      constexpr size_t size = (sizeof(Cache) + 63) / 64 * 64;
      if (cacheCarve_ == nullptr || cacheCarve_ + size > cacheEnd_) {
        spanMu_.unlock();
        char* s = newSpan(-1);
        spanMu_.lock();
        if (s == nullptr) return nullptr;
        cacheCarve_ = s;
        cacheEnd_ = s + SpanBytes;
      }
      k = reinterpret_cast<Cache*>(cacheCarve_);
      cacheCarve_ += size;
    }
  }
  k = ::new (k) Cache{};
  k->heap = this;
  cachesInUse_.fetch_add(1, std::memory_order_relaxed);
  detail::SetThreadSlot(slot_, k);
  return k;
}

void Heap::releaseCache(Cache* k) noexcept {
  for (int c = 0; c < ClassCount; c++) {
    Cache::Bin& bin = k->bins[c];
    while (bin.count >= batchOf[c]) flush(k, c);
    if (bin.head == nullptr) continue;
    void* last = bin.head;
    while (next(last) != nullptr) last = next(last);
    Central& z = central_[c];
    std::lock_guard lock(z.mu);
    next(last) = z.loose;
    z.loose = bin.head;
    bin = {};
  }
  std::lock_guard lock(spanMu_);
  k->nextIdle = idleCaches_;
  idleCaches_ = k;
  cachesInUse_.fetch_sub(1, std::memory_order_relaxed);
}

void Heap::ReleaseThreadCache() noexcept {
  if (state_.load(std::memory_order_acquire) != 2 || !hasSlot_) return;
  auto* k = static_cast<Cache*>(detail::GetThreadSlot(slot_));
  if (k == nullptr) return;
  detail::SetThreadSlot(slot_, nullptr);
  releaseCache(k);
}

void Heap::threadEnded(void* cache) noexcept {
  auto* k = static_cast<Cache*>(cache);
  Heap* h = k->heap;
  // Blocks freed later on this thread (by other ends of it) go to the central lists.
  detail::ClearEndedThreadSlot(h->slot_);
  h->releaseCache(k);
}

}  // namespace vexo::smallheap
