// How the reader's camera answers the user: the wheel, pinch, a pan and the scrolling and zoom
// keys. The camera is left unclamped; the view clamps it every frame. Screen points are window
// pixels.
#pragma once

#include "internal/pdfview/sheets.h"
#include "vexo/base/geometry.h"

namespace plenith::pdfview {

// With Ctrl the wheel zooms by e^(-0.01 dy) about the pointer and ends any fitting; without
// it scrolls by (dx, dy) screen pixels and keeps the fitting.
void wheel(Placement& p, double x, double y, double dx, double dy, bool ctrl);
// Zooms by the gesture's scale about the pointer and ends any fitting.
void pinch(Placement& p, double x, double y, double scale);
// Follows a pan from last to (x, y), then remembers (x, y).
void pan(Placement& p, vexo::base::PointD& last, double x, double y);

// The reader's keys that move or zoom the camera.
enum class Step { ScreenDown, ScreenUp, LineDown, LineUp, ZoomIn, ZoomOut };
void step(Placement& p, ViewSize v, Step s);

}  // namespace plenith::pdfview
