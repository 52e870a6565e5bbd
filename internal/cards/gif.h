// Animated pictures: a GIF decoded once into an animation that composes its frames into one
// bitmap. Whenever the bitmap is painted the animation is brought to the frame of the current
// time (measured from when it was first shown), and the painter is asked to repaint when the
// next frame is due. A still or finished animation asks for nothing.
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

namespace vexo::ui {
class Painter;
}

namespace plenith::cards {

using vexo::base::Clock;

struct gifAnimation {
  vexo::image::GIF gif;
  std::shared_ptr<vexo::ui::Bitmap> bitmap;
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
};

// The animation of GIF bytes; none for other bytes, broken GIFs and GIFs of one frame.
std::unique_ptr<gifAnimation> decodeGIF(std::string_view bytes);

// The pictures of a view's assets: each asset's bitmap decoded once, with its animation when it
// is an animated GIF. A stand-in for the picture loader of rich cards: pictures are decoded
// where they are first painted.
class pictureCache {
 public:
  // The bitmap of an asset; none when its bytes do not decode.
  std::shared_ptr<vexo::ui::Bitmap> bitmap(const doc::Asset& a);
  // Brings the asset's animation to t; the time until its next frame (0: none due). still:
  // the window shows still pictures.
  Clock::Duration advanceGIF(const doc::ID& asset, Clock::Time t, bool still);
  // Before painting a picture: advances its animation to the painter's time and asks the
  // painter for the next frame.
  void pictureFrame(vexo::ui::Painter& p, const doc::ID& asset, bool still);
  // Forgets the assets for which keep is false.
  template <typename Keep>
  void prune(Keep keep) {
    std::erase_if(bitmaps, [&](const auto& e) { return !keep(e.first); });
    std::erase_if(gifs, [&](const auto& e) { return !keep(e.first); });
  }
  size_t size() const { return bitmaps.size(); }

 private:
  std::unordered_map<doc::ID, std::shared_ptr<vexo::ui::Bitmap>> bitmaps;
  std::unordered_map<doc::ID, std::unique_ptr<gifAnimation>> gifs;
};

}  // namespace plenith::cards
