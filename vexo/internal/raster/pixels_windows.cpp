/*
 * Allocates zeroed pages with VirtualAlloc; MEM_RELEASE requires a size of 0, so unmapPages
 * ignores its length.
 */
#include <windows.h>

#include "vexo/internal/raster/pixels.h"

namespace vexo::raster {

uint8_t* mapPages(size_t n) {
  return static_cast<uint8_t*>(VirtualAlloc(nullptr, n, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

void unmapPages(uint8_t* p, size_t) { VirtualFree(p, 0, MEM_RELEASE); }

}  // namespace vexo::raster
