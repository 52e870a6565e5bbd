// Reads arbitrary bytes as the recent-documents file: a list that reads must write and read
// back to the same paths, and never hold more than the list keeps.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "vexo/document/recent.h"

namespace doc = vexo::document;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto paths = doc::detail::decodeRecent(text);
  if (!paths) return 0;
  auto again = doc::detail::decodeRecent(doc::encodeRecent(*paths));
  if (paths->size() > doc::kMaxRecentDocuments || !again || *again != *paths) {
    std::fprintf(stderr, "recent_fuzz: the list does not write and read back\n");
    std::abort();
  }
  return 0;
}
