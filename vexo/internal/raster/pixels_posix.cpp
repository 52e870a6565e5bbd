#include <sys/mman.h>

#include "vexo/internal/raster/pixels.h"

namespace vexo::raster {

uint8_t* mapPages(size_t n) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  // A whole frame is rewritten every frame: in small pages a 4K frame is some eight thousand
  // of them, whose table walks the streamed stores wait for. Only a hint: refused, the pages
  // stay small.
  if (n >= hugePageBytes) madvise(p, n, MADV_HUGEPAGE);
  return static_cast<uint8_t*>(p);
}

void unmapPages(uint8_t* p, size_t n) { munmap(p, n); }

}  // namespace vexo::raster
