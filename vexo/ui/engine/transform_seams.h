// Private to the package: element transforms as the passes and the input place and query them.
#pragma once

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// Transforms placed and queried (transform.cpp).
scene::Affine transformAt(const node* n, float x, float y);
Rect transformRect(const scene::Affine& a, Rect r);
std::array<double, 4> accessBounds(const node* n);
// A window point in a state's laid-out box (none without an inverse), and back.
std::optional<Point> toLocalPoint(const state& st, float px, float py);
Point toWindowPoint(const state& st, float x, float y);

}  // namespace vexo::ui::detail
