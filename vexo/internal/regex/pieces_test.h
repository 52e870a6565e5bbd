// Test-only: a string read as a Chunked text in pieces of given sizes, so that runes are cut
// between pieces.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "vexo/internal/regex/regex.h"

namespace vexo::regex {

// Pieces of the sizes in turn, repeated; s must outlive the result.
inline Chunked PiecesOf(const std::string& s, std::vector<int64_t> sizes) {
  return {static_cast<int64_t>(s.size()),
          [&s, sizes](int64_t start, int64_t end, const std::function<bool(std::string_view)>& fn) {
            for (size_t k = 0; start < end; ++k) {
              int64_t n = std::min(end - start, sizes[k % sizes.size()]);
              if (!fn(std::string_view(s).substr(static_cast<size_t>(start), static_cast<size_t>(n)))) return;
              start += n;
            }
          }};
}

}  // namespace vexo::regex
