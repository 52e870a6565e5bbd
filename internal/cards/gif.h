// Animated pictures: a GIF decoded once into an animation that composes its frames. Whenever it
// is shown, the animation is brought to the frame of the current time (measured from when it
// was first shown), and a build is asked for when the next frame is due. Each frame shown gets
// a bitmap of its own that never changes, so that whoever holds the previous one may go on
// reading it. A still or finished animation asks for nothing.
#pragma once

#include <chrono>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "internal/doc/canvas.h"
#include "vexo/base/clock.h"
#include "vexo/internal/image/gif.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/bitmap.h"

namespace plenith::cards {

using vexo::base::Clock;

struct gifAnimation {
  vexo::image::GIF gif;
  std::shared_ptr<const vexo::ui::Bitmap> bitmap;  // the frame shown; replaced, never changed
  vexo::image::RGBA canvas;    // the composed picture, the size of the logical screen
  vexo::image::RGBA previous;  // saved before a frame that restores the previous picture
  std::vector<Clock::Duration> ends;  // per frame: when it ends, from the start of a pass
  Clock::Duration duration{};         // one pass
  Clock::Time started{};              // zero: not started
  int64_t frame = -1;                 // the frame composed last; -1: none
  int64_t loop = 0;                   // the pass the canvas belongs to

  // Brings the animation to time t; the time until its next frame, 0 when none is due.
  Clock::Duration advance(Clock::Time t);
  // Shows frame 0 of pass 0 and forgets the start: playback starts over when shown again.
  void still();
  // The frame and pass for elapsed time e, and the time until the next frame (0: none due).
  struct moment {
    int64_t frame = 0, pass = 0;
    Clock::Duration next{};
  };
  moment at(Clock::Duration e) const;
  void compose(int64_t k, int64_t pass);
  void show();  // a new bitmap of the composed picture
};

// The animation of GIF bytes; none for other bytes, broken GIFs and GIFs of one frame.
std::unique_ptr<gifAnimation> decodeGIF(std::string_view bytes);

}  // namespace plenith::cards
