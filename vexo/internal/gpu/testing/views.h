// Frames of real views: laid out and painted by the toolkit in an offscreen tester, so the GPU
// builder meets the ops the UI makes (cards with shadows, text with subpixel glyphs, clipped
// and scrolled lists, gradients of 2, 32 and 33 stops, ink strokes), not only hand-made ones.
#pragma once

#include <vector>

#include "vexo/internal/gpu/testing/scenes.h"

namespace vexo::gpu::testing {

std::vector<NamedScene> ViewScenes();

}  // namespace vexo::gpu::testing
