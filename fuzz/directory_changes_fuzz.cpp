// What ReadDirectoryChangesW wrote is read record by record; truncated, misaligned and lying
// records must give an error, never a read outside the buffer, and every name is valid UTF-8.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "vexo/base/utf8.h"
#include "vexo/internal/watchdriver/notices.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto got = vexo::watchdriver::ParseDirectoryChanges(std::span<const uint8_t>(data, size), 3);
  if (got) {
    if (got->empty()) std::abort();
    for (const auto& n : *got) {
      if (n.Target != 3 || n.Kind < 1 || n.Kind > 5 || n.Name.empty()) std::abort();
      if (!vexo::base::ValidUTF8(n.Name) || n.Name.find('\\') != std::string::npos) std::abort();
    }
  }
  return 0;
}
