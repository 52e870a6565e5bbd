#include <sys/mman.h>

#include "vexo/internal/raster/pixels.h"

namespace vexo::raster {

uint8_t* mapPages(size_t n) {
  void* p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

void unmapPages(uint8_t* p, size_t n) { munmap(p, n); }

}  // namespace vexo::raster
