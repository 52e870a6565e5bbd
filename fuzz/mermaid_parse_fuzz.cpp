// The flowchart reader on any input: no crash, no undefined behaviour, an error's line and
// column inside the source, and a chart within the limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/mermaid/flowchart.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexo::mermaid;
  std::string_view source(reinterpret_cast<const char*>(data), size);
  ParseLimits limits;
  limits.MaxNodes = 300;
  limits.MaxEdges = 600;
  auto f = ParseFlowchart(source, limits);
  if (!f) {
    if (const auto* d = vexo::base::As<ParseErrorDetail>(f.error())) {
      int64_t lines = 1;
      for (char c : source) lines += c == '\n';
      if (d->Line < 1 || d->Line > lines || d->Column < 1) std::abort();
    }
    return 0;
  }
  if (int64_t(f->Nodes.size()) > limits.MaxNodes || int64_t(f->Edges.size()) > limits.MaxEdges) std::abort();
  for (const FlowEdge& e : f->Edges) {
    if (e.From < 0 || e.To < 0 || size_t(e.From) >= f->Nodes.size() || size_t(e.To) >= f->Nodes.size()) std::abort();
  }
  for (const Subgraph& g : f->Subgraphs) {
    if (g.Parent >= int32_t(f->Subgraphs.size())) std::abort();
  }
  return 0;
}
