// Private to the package: ops built where they lie in the scene, for the painter's busiest
// paths, where building an op and handing it to add would copy it twice.
#pragma once

#include "vexo/ui/painter.h"

namespace vexo::ui::detail {

// A default op of that kind at the end of the scene, with the painter's opacity and transform.
inline scene::Op& pushOp(Painter& p, scene::Kind kind) {
  scene::Op& op = p.s->Ops.emplace_back();
  op.Kind = kind;
  op.Opacity = p.opacity;
  op.Transform = p.transform.Pixels(p.scale);
  return op;
}

}  // namespace vexo::ui::detail
