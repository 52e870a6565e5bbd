/*
 * Reads total physical memory through GlobalMemoryStatusEx, which needs dwLength set beforehand;
 * failure gives 0.
 */
#include <windows.h>

#include "internal/doc/memory.h"

namespace plenith::doc::detail {

size_t PhysicalMemory() {
  MEMORYSTATUSEX m{};
  m.dwLength = sizeof(m);
  if (!GlobalMemoryStatusEx(&m)) return 0;
  return static_cast<size_t>(m.ullTotalPhys);
}

}  // namespace plenith::doc::detail
