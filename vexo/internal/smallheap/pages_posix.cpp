/*
 * Backs the heap with mmap address space, the C runtime's larger blocks and pthread keys as
 * per-thread slots. A range is reserved without access, opened piece by piece through Commit, and
 * unmapped whole.
 */
#include <pthread.h>
#include <sys/mman.h>

#include <cstddef>
#include <cstdlib>

#include "vexo/internal/smallheap/smallheap.h"

namespace vexo::smallheap {

namespace {

class posixPages final : public PageSource {
 public:
  void* Reserve(size_t bytes) noexcept override {
    void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
  }
  bool Commit(void* p, size_t bytes) noexcept override {
    // Fresh anonymous pages read as zero, so opening them is enough to keep Commit's promise of
    // zeroed memory.
    return mprotect(p, bytes, PROT_READ | PROT_WRITE) == 0;
  }
  void Release(void* p, size_t bytes) noexcept override { munmap(p, bytes); }
};

constinit posixPages systemPages;

}  // namespace

PageSource& SystemPages() noexcept { return systemPages; }

namespace detail {

void* LargeAllocate(size_t n, size_t align) noexcept {
  // posix_memalign rejects alignments below a pointer's size; small ones such as 4 stop here.
  if (align <= alignof(std::max_align_t)) return std::malloc(n);
  void* p = nullptr;
  return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}

// free takes blocks from malloc and posix_memalign alike, so the alignment is not needed.
void LargeFree(void* p, size_t) noexcept { std::free(p); }

bool NewThreadSlot(uint64_t& slot, void (*ended)(void*)) noexcept {
  pthread_key_t key;
  // ended is skipped for threads whose value is null, as after ReleaseThreadCache.
  if (pthread_key_create(&key, ended) != 0) return false;
  slot = key;
  return true;
}

void* GetThreadSlot(uint64_t slot) noexcept {
  return pthread_getspecific(static_cast<pthread_key_t>(slot));
}

void SetThreadSlot(uint64_t slot, void* value) noexcept {
  pthread_setspecific(static_cast<pthread_key_t>(slot), value);
}

// The thread library cleared the value before it called ended.
void ClearEndedThreadSlot(uint64_t) noexcept {}

void FreeThreadSlot(uint64_t slot) noexcept { pthread_key_delete(static_cast<pthread_key_t>(slot)); }

}  // namespace detail

}  // namespace vexo::smallheap
