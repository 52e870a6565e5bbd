#include <windows.h>

#include <malloc.h>

#include <cstdlib>

#include "vexo/internal/smallheap/smallheap.h"

namespace vexo::smallheap {

namespace {

class windowsPages final : public PageSource {
 public:
  void* Reserve(size_t bytes) noexcept override {
    return VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
  }
  bool Commit(void* p, size_t bytes) noexcept override {
    return VirtualAlloc(p, bytes, MEM_COMMIT, PAGE_READWRITE) != nullptr;
  }
  void Release(void* p, size_t) noexcept override { VirtualFree(p, 0, MEM_RELEASE); }
};

constinit windowsPages systemPages;

}  // namespace

PageSource& SystemPages() noexcept { return systemPages; }

namespace detail {

// The C runtime's aligned blocks must go back to its aligned free.
void* LargeAllocate(size_t n, size_t align) noexcept {
  return align <= 16 ? std::malloc(n) : _aligned_malloc(n, align);
}

void LargeFree(void* p, size_t align) noexcept {
  if (align <= 16) {
    std::free(p);
  } else {
    _aligned_free(p);
  }
}

// The value is read from a thread-local slot (the faster read) and kept in a fiber-local one as
// well, whose callback runs when a thread ends.
bool NewThreadSlot(uint64_t& slot, void (*ended)(void*)) noexcept {
  DWORD tls = TlsAlloc();
  if (tls == TLS_OUT_OF_INDEXES) return false;
  DWORD fls = FlsAlloc(ended);
  if (fls == FLS_OUT_OF_INDEXES) {
    TlsFree(tls);
    return false;
  }
  slot = uint64_t{fls} << 32 | tls;
  return true;
}

void* GetThreadSlot(uint64_t slot) noexcept { return TlsGetValue(static_cast<DWORD>(slot)); }

void SetThreadSlot(uint64_t slot, void* value) noexcept {
  TlsSetValue(static_cast<DWORD>(slot), value);
  FlsSetValue(static_cast<DWORD>(slot >> 32), value);
}

void ClearEndedThreadSlot(uint64_t slot) noexcept { TlsSetValue(static_cast<DWORD>(slot), nullptr); }

void FreeThreadSlot(uint64_t slot) noexcept {
  FlsFree(static_cast<DWORD>(slot >> 32));
  TlsFree(static_cast<DWORD>(slot));
}

}  // namespace detail

}  // namespace vexo::smallheap
