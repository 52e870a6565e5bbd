// Rectangles of the display list: Rect in 32-bit float device pixels, IRect as half-open
// integer pixel rectangles for damage, atlas cells and backdrop areas.
#pragma once

#include "vexo/base/geometry.h"

namespace vexo::scene {

using Rect = base::Rect;
using IRect = base::IRect;

}  // namespace vexo::scene
