// Geometry and colour records shared by every part of the platform contract. Window and
// screen coordinates are integer device-independent pixels; surfaces use reals. The geometry is
// the base library's under the contract's names.
#pragma once

#include <cstdint>

#include "vexo/base/geometry.h"

namespace vexo::platform {

using Size = base::ISize;
using Rect = base::IBounds;
using RectF = base::RectD;
using Point = base::IPoint;

// Not premultiplied.
struct Color {
  uint8_t R = 0;
  uint8_t G = 0;
  uint8_t B = 0;
  uint8_t A = 0;
  friend bool operator==(const Color&, const Color&) = default;
};

}  // namespace vexo::platform
