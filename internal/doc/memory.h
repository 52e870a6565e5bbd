// What the machine offers, for the memory budget of reading.
#pragma once

#include <cstddef>

namespace plenith::doc::detail {

// The machine's physical memory in bytes; 0 when the system does not say.
size_t PhysicalMemory();

}  // namespace plenith::doc::detail
