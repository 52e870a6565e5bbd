#include <new>

#include "vexo/internal/smallheap/smallheap.h"

namespace vexo::smallheap {

namespace {

// Made at the first allocation, which may come before main, and never destroyed: blocks are
// freed until the process ends.
alignas(Heap) unsigned char heapStorage[sizeof(Heap)];
std::atomic<Heap*> heapMade{nullptr};
std::atomic<bool> heapMaking{false};

Heap& programHeap() noexcept {
  if (Heap* h = heapMade.load(std::memory_order_acquire)) return *h;
  if (!heapMaking.exchange(true, std::memory_order_acq_rel)) {
    Heap* h = ::new (heapStorage) Heap(SystemPages());
    heapMade.store(h, std::memory_order_release);
    return *h;
  }
  Heap* h;
  while ((h = heapMade.load(std::memory_order_acquire)) == nullptr) {
  }
  return *h;
}

}  // namespace

void* ProgramAllocate(size_t n, size_t align) noexcept {
  if (n <= MaxSmall && align <= MaxAlign) {
    if (void* p = programHeap().Allocate(n, align)) return p;
  }
  return detail::LargeAllocate(n == 0 ? 1 : n, align);
}

void ProgramFree(void* p, size_t align) noexcept {
  if (p == nullptr) return;
  Heap* h = heapMade.load(std::memory_order_acquire);
  if (h != nullptr && h->Owns(p)) {
    h->Free(p);
    return;
  }
  detail::LargeFree(p, align);
}

}  // namespace vexo::smallheap
