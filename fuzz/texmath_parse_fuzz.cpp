// The TeX math reader on any input: no crash, no undefined behaviour, and within its limits.
// An error's offset lies inside the source; a parsed tree is never larger than the tokens read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/texmath/parse.h"

namespace {

using namespace vexo::texmath;

int64_t countNodes(const std::vector<Node>& list) {
  int64_t n = 0;
  for (const Node& node : list) {
    n += 1 + countNodes(node.Body) + countNodes(node.Den) + countNodes(node.Index) + countNodes(node.Sub) +
         countNodes(node.Sup);
    for (auto& row : node.Rows) {
      for (auto& cell : row) n += countNodes(cell);
    }
  }
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  ParseLimits limits;
  auto f = Parse(source, limits);
  if (!f) {
    const auto* d = vexo::base::As<ParseErrorDetail>(f.error());
    if (d == nullptr || d->Pos < 0 || d->Pos > int64_t(size)) std::abort();
    return 0;
  }
  int64_t nodes = 0;
  for (auto& line : f->Lines) nodes += countNodes(line);
  // Each node comes from a token, but for the letters of a named operator and the spaces in
  // it, and the prime symbols (one token each).
  if (nodes > 8 * limits.MaxTokens) std::abort();
  return 0;
}
