// CF_HTML blocks from other programs: a fragment accepted lies inside the data, and a fragment
// written reads back unchanged.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/windows/clipformats.h"

using namespace vexo::windows::detail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (auto f = htmlFragment(text)) {
    int64_t start = htmlOffset(text, "StartFragment:");
    if (start < 0 || text.substr(static_cast<size_t>(start), f->size()) != *f) std::abort();
  }
  auto back = htmlFragment(htmlData(text));
  if (!back || *back != text) std::abort();
  return 0;
}
