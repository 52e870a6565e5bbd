// Laying out whatever the reader accepts: no crash, finite coordinates, every item inside the
// diagram, and node boxes apart.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vexo/internal/mermaid/layout.h"

// Lays out the input under lowered limits and aborts on bad geometry; a rejected input ends the
// run quietly.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace vexo::mermaid;
  LayoutOptions o;
  // The pair check below grows with the square of the node count: 200 nodes make 19,900 pairs.
  o.Limits.MaxNodes = 200;
  o.Limits.MaxEdges = 400;
  o.MaxWork = 2'000'000;
  auto d = Layout(std::string_view(reinterpret_cast<const char*>(data), size), o);
  if (!d) return 0;
  if (!std::isfinite(d->Width) || !std::isfinite(d->Height)) std::abort();
  std::vector<vexo::base::RectD> nodes;
  for (const Item& it : d->Items) {
    const auto& b = it.Box;
    // NaN fails every comparison, so the range tests alone would let it through.
    if (!std::isfinite(b.X) || !std::isfinite(b.Y) || b.X < -0.01 || b.Y < -0.01 || b.Right() > d->Width + 0.01 ||
        b.Bottom() > d->Height + 0.01) {
      std::abort();
    }
    for (const auto& p : it.Route) {
      if (!std::isfinite(p.X) || !std::isfinite(p.Y)) std::abort();
    }
    if (it.Kind == ItemKind::Node) nodes.push_back(b);
  }
  for (size_t i = 0; i < nodes.size(); i++) {
    for (size_t j = i + 1; j < nodes.size(); j++) {
      const auto& a = nodes[i];
      const auto& b = nodes[j];
      // Boxes collide only when both axes overlap by more than 0.01; edges meeting at 50 pass, as
      // 50.01 < 50 is false.
      if (a.X + 0.01 < b.Right() && b.X + 0.01 < a.Right() && a.Y + 0.01 < b.Bottom() && b.Y + 0.01 < a.Bottom()) std::abort();
    }
  }
  return 0;
}
