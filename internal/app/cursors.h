// The UI engine's cursor codes the canvas and the PDF views show, named once for the App.
#pragma once

#include "vexo/internal/platform/surface.h"

namespace plenith::app::cur {

inline constexpr vexo::platform::Cursor arrow = 0, hand = 1, text = 2, leftRight = 4,
                                        upDown = 5, diagonal = 6, antidiagonal = 7,
                                        crosshair = 9, grab = 10, none = 22;

}  // namespace plenith::app::cur
