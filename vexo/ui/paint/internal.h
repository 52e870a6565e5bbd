// Private to painting: ops built where they lie in the scene, for the painter's busiest
// paths, where building an op and handing it to add would copy it twice, and what the tree's
// walk and the effects share.
#pragma once

#include <array>

#include "vexo/ui/engine/internal.h"
#include "vexo/ui/painter.h"

namespace vexo::ui::detail {

// The behaviour bits that clip an element's children.
inline constexpr uint32_t clipFlags = flagScrollX | flagScrollY | flagClipX | flagClipY;

// A default op of that kind at the end of the scene, with the painter's opacity and transform.
inline scene::Op& pushOp(Painter& p, scene::Kind kind) {
  scene::Op& op = p.s->Ops.emplace_back();
  op.Kind = kind;
  op.Opacity = p.opacity;
  op.Transform = p.transform.Pixels(p.scale);
  return op;
}

// Whether a point lies inside a rectangle with those corner radii (transform.cpp).
bool roundedContains(Rect r, float px, float py, const std::array<float, 4>& radii);

}  // namespace vexo::ui::detail
