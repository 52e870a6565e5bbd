/*
 * Multiplies the system's page count by its page size; either one unavailable gives 0.
 */
#include <unistd.h>

#include "internal/doc/memory.h"

namespace plenith::doc::detail {

size_t PhysicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES), page = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<size_t>(pages) * static_cast<size_t>(page);
}

}  // namespace plenith::doc::detail
