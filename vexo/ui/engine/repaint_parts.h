// Private to the package: the custom draw calls of the last full paint that a repaint frame
// may replay alone (repaint.cpp).
#pragma once

#include <cstddef>

#include "vexo/ui/engine/internal.h"

namespace vexo::ui::detail {

// A custom draw call of the last full paint that asked for more frames: a repaint frame may
// replay it alone and splice its new ops over its old range (repaint.cpp).
struct paintPart {
  node* e = nullptr;
  bool after = false;  // the after-children function
  Rect box;
  size_t start = 0, end = 0;  // its ops in the scene
  Painter painter;            // the state just before the call, lists included
  size_t from = 0, to = 0;    // where a replay's ops landed
};

}  // namespace vexo::ui::detail
