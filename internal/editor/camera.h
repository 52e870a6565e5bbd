// Zooming a camera about a screen point, within the zoom limits every view shares.
#pragma once

#include "internal/doc/canvas.h"
#include "internal/editor/geometry.h"

namespace plenith::editor {

// The camera zoomed by a factor so that the canvas point under the screen point stays under
// it; a factor that is not positive and finite leaves the camera as it is.
doc::Camera ZoomCameraAt(const doc::Camera& cam, Vec screen, double factor);

namespace detail {
// The zoom limited to 0.1 to 8.
double clampZoom(double z);
}  // namespace detail

}  // namespace plenith::editor
