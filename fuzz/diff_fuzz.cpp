// Two texts (split at the first zero byte) diffed by lines: whatever the input, applying the
// hunks to the old lines gives exactly the new lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "vexo/internal/diff/diff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  size_t cut = in.find('\0');
  std::string_view oldText = in.substr(0, cut);
  std::string_view newText = cut == std::string_view::npos ? "" : in.substr(cut + 1);
  auto a = vexo::diff::SplitLines(oldText), b = vexo::diff::SplitLines(newText);
  std::vector<std::string_view> applied;
  int64_t i = 0;
  for (const auto& h : vexo::diff::Lines(a, b)) {
    if (h.A0 < i || h.A0 > h.A1 || h.B0 > h.B1 || h.A1 > static_cast<int64_t>(a.size()) ||
        h.B1 > static_cast<int64_t>(b.size()) || (h.A0 == h.A1 && h.B0 == h.B1)) {
      std::abort();
    }
    applied.insert(applied.end(), a.begin() + i, a.begin() + h.A0);
    applied.insert(applied.end(), b.begin() + h.B0, b.begin() + h.B1);
    i = h.A1;
  }
  applied.insert(applied.end(), a.begin() + i, a.end());
  if (applied != b) std::abort();
  return 0;
}
