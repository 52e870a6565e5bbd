// Reads arbitrary bytes as a mind map's outline text: what is read writes a text that reads
// back to the same tree (the same text again), a copy writes the same text, and laying the
// tree out never fails.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "internal/mindmap/layout.h"
#include "internal/mindmap/topic.h"

namespace {

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "mindmap_outline_fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  auto tree = plenith::mindmap::Parse(text);
  std::string once = tree->Markdown();
  std::string twice = plenith::mindmap::Parse(once)->Markdown();
  check(once == twice, "writing what was read is not stable");
  check(tree->Clone().first->Markdown() == once, "a copy writes another text");
  auto l = plenith::mindmap::Lay(*tree, [](const plenith::mindmap::Topic& t, int64_t depth) {
    return plenith::mindmap::Size{20 + double(t.Text.size() % 50), 10 + double(depth % 7)};
  });
  check(!l.Topics.empty() && l.Topics.size() == l.Parents.size(), "a layout without its root");
  return 0;
}
