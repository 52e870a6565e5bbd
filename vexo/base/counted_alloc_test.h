// A test program's allocator that counts the bytes it holds and can be made to fail beyond a
// cap, as a machine out of memory does. It replaces the global operator new and delete, so
// exactly one file of a test program includes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace vexo::base::alloctest {

// Bytes held now and the most held since peak was last set.
inline std::atomic<size_t> live{0}, peak{0};
// Allocations beyond this many live bytes fail.
inline std::atomic<size_t> cap{SIZE_MAX};
inline constexpr size_t header = 16;

inline void* allocate(size_t n) {
  size_t now = live.fetch_add(n) + n;
  if (now > cap.load()) {
    live.fetch_sub(n);
    return nullptr;
  }
  for (size_t p = peak.load(); now > p && !peak.compare_exchange_weak(p, now);) {
  }
  auto* b = static_cast<char*>(std::malloc(n + header));
  if (b == nullptr) {
    live.fetch_sub(n);
    return nullptr;
  }
  *reinterpret_cast<size_t*>(b) = n;
  return b + header;
}

}  // namespace vexo::base::alloctest

void* operator new(size_t n) {
  void* p = vexo::base::alloctest::allocate(n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  return vexo::base::alloctest::allocate(n);
}
void operator delete(void* p) noexcept {
  if (p == nullptr) return;
  char* b = static_cast<char*>(p) - vexo::base::alloctest::header;
  vexo::base::alloctest::live.fetch_sub(*reinterpret_cast<size_t*>(b));
  std::free(b);
}
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }
