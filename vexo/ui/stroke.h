// Outlines of flattened paths for the coverage sweep: fills as they are, strokes as the union
// of segment, join and cap pieces, dashed strokes cut first.
#pragma once

#include <cstdint>
#include <vector>

#include "vexo/internal/scene/scene.h"
#include "vexo/internal/svg/stroke.h"
#include "vexo/internal/vec/sweep.h"
#include "vexo/ui/color.h"
#include "vexo/ui/path.h"

namespace vexo::ui::detail {

// Dash ends and starts per mask; beyond it the rest of a stroke is left out.
inline constexpr int64_t kMaxDashCuts = 65536;

struct strokeBufs {
  svg::detail::polys line, dashed, out;
  svg::detail::stroker st;
  std::vector<double> pattern;
  int64_t cuts = 0;
};

// Coordinates are fed relative to (x0, y0).
void strokeInto(vec::Sweep& r, strokeBufs& b, const flatPath& f, float hw, float x0, float y0);
void fillInto(vec::Sweep& r, const flatPath& f, float x0, float y0);

// One rounded-rectangle op per segment, a capsule of width w from its start to its end:
// opaque strokes on the GPU, where overlaps cannot show.
void capsules(const flatPath& f, float w, Color c, uint16_t wide, const scene::Affine& base,
              std::vector<scene::Op>& out);

}  // namespace vexo::ui::detail
