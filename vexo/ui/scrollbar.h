// Thin overlay scrollbars without arrows: the geometry of one bar (thumb position and length,
// and a thumb position mapped back to an offset) and the paint state a component that scrolls
// itself passes to Painter::Scrollbar.
#pragma once

#include <utility>

#include "vexo/base/geometry.h"
#include "vexo/ui/color.h"

namespace vexo::ui {

struct Scrollbar {
  base::Rect Box;       // the bar's area; the track runs along its length
  bool Horizontal = false;
  float View = 0;       // visible length of the content
  float Content = 0;    // total length of the content
  float Offset = 0;     // 0 to Content - View

  // Whether there is anything to scroll (the content exceeds the view by more than 0.5).
  bool Scrolls() const;
  // The thumb's leading edge and length along the track: at least 24 long, never longer than
  // the usable track (2 units in from both ends).
  std::pair<float, float> Thumb() const;
  // The offset at which the thumb's leading edge would lie at position p along the track.
  float OffsetAt(float p) const;
  // The thumb's rectangle for a thickness, 3 units in from the far edge of the box.
  base::Rect thumbRect(float thickness) const;
};

struct ScrollbarState {
  bool Dragging = false;  // the thumb is held
  ui::Color Color;  // the zero colour: the theme's
};

}  // namespace vexo::ui
