// The program's operator new and delete, every form: the system heap under Wine walks a free
// list on each of the million small blocks a large canvas's opening makes, so small blocks come
// from a heap of size classes instead. Linked into the Windows program only: the native build
// keeps the C library's allocator, and its sanitizers theirs.
#include <new>

#include "vexo/internal/smallheap/smallheap.h"

namespace {

using vexo::smallheap::ProgramAllocate;
using vexo::smallheap::ProgramFree;

constexpr size_t plain = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

// As the standard's operator new: the new handler may free memory, else bad_alloc.
void* allocate(size_t n, size_t align) {
  for (;;) {
    if (void* p = ProgramAllocate(n, align)) return p;
    std::new_handler h = std::get_new_handler();
    if (h == nullptr) throw std::bad_alloc();
    h();
  }
}

void* allocate(size_t n, size_t align, const std::nothrow_t&) noexcept {
  try {
    return allocate(n, align);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

void* operator new(size_t n) { return allocate(n, plain); }
void* operator new[](size_t n) { return allocate(n, plain); }
void* operator new(size_t n, const std::nothrow_t& t) noexcept { return allocate(n, plain, t); }
void* operator new[](size_t n, const std::nothrow_t& t) noexcept { return allocate(n, plain, t); }
void* operator new(size_t n, std::align_val_t a) { return allocate(n, size_t(a)); }
void* operator new[](size_t n, std::align_val_t a) { return allocate(n, size_t(a)); }
void* operator new(size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return allocate(n, size_t(a), t);
}
void* operator new[](size_t n, std::align_val_t a, const std::nothrow_t& t) noexcept {
  return allocate(n, size_t(a), t);
}

void operator delete(void* p) noexcept { ProgramFree(p, plain); }
void operator delete[](void* p) noexcept { ProgramFree(p, plain); }
void operator delete(void* p, size_t) noexcept { ProgramFree(p, plain); }
void operator delete[](void* p, size_t) noexcept { ProgramFree(p, plain); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ProgramFree(p, plain); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ProgramFree(p, plain); }
void operator delete(void* p, std::align_val_t a) noexcept { ProgramFree(p, size_t(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { ProgramFree(p, size_t(a)); }
void operator delete(void* p, size_t, std::align_val_t a) noexcept { ProgramFree(p, size_t(a)); }
void operator delete[](void* p, size_t, std::align_val_t a) noexcept { ProgramFree(p, size_t(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  ProgramFree(p, size_t(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  ProgramFree(p, size_t(a));
}
