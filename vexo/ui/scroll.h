// The application's handle on a scroll container: the offsets it shows and their maxima as of
// the last layout, writable to scroll, and an animated ScrollTo. Bound to a container with
// Element::TrackScroll in every build.
#pragma once

#include <memory>

#include "vexo/ui/motion.h"

namespace vexo::ui {

namespace detail {
struct scrollGlide;
}

struct ScrollState {
  // Offsets: written by the toolkit at every layout and every scroll it makes; write them to
  // scroll (clamped at the next layout).
  float X = 0, Y = 0;
  // The largest offsets as of the last layout.
  float MaxX = 0, MaxY = 0;

  ScrollState();
  ~ScrollState();
  ScrollState(ScrollState&&) noexcept;
  ScrollState& operator=(ScrollState&&) noexcept;

  // Animates to (x, y), taken up at the next layout; a running animation is retargeted.
  // Non-finite offsets and negative durations stop the program.
  void ScrollTo(float x, float y, const Animation& anim);
  // Whether a ScrollTo animation runs.
  bool Scrolling() const;

  std::unique_ptr<detail::scrollGlide> glide;
};

}  // namespace vexo::ui
