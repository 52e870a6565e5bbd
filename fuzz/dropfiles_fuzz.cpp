// File lists (DROPFILES) from other programs, wide and ANSI: names are non-empty and valid
// UTF-8, and the paths read write back to the same paths.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/base/utf8.h"
#include "vexo/internal/windows/clipformats.h"

using namespace vexo::windows::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> paths = dropFilesPaths(bytes);
  for (const std::string& p : paths)
    if (p.empty() || !vexo::base::ValidUTF8(p)) std::abort();
  if (dropFilesPaths(dropFiles(paths)) != paths) std::abort();
  return 0;
}
