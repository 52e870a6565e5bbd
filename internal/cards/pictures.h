// Pictures kept in a canvas: the bytes of the data URL an asset stores, the size and
// orientation its header states, the height of a picture or PDF card, and the per-window cache
// of decoded pictures every picture on a canvas is drawn from.
//
// The cache hands out bitmaps that never change once handed out: an animated GIF gets a new
// bitmap for each frame it shows, so that loading tasks of Markdown views may hold one while
// the animation plays on. It is bounded by bytes, least recently drawn first, and never drops
// what the current frame draws. A picture that does not decode is remembered as such.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "internal/cards/gif.h"
#include "internal/doc/canvas.h"
#include "internal/editor/editor.h"
#include "vexo/base/error.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/bitmap.h"

namespace vexo::ui {
class Context;
}

namespace plenith::cards {

// The bytes of a data URL: the standard Base64 with padding after its first comma. Nothing
// before the comma is looked at; white space and URL-safe letters are errors.
vexo::base::Result<std::string> decodeDataURL(std::string_view url);

// What a picture's header states, read without decoding pixels.
struct pictureHeader {
  vexo::image::Format format = vexo::image::Format::Unknown;
  int64_t W = 0, H = 0;  // as stored
  int orientation = 0;   // EXIF orientation of a JPEG, 1..8; 0: none stated
  // The size the picture is shown at: turned upright by its orientation.
  std::pair<int64_t, int64_t> upright() const;
};
// The header of picture bytes; an error for bytes of no known picture format or a cut-off
// header. The size is not checked against the pixel limit here.
vexo::base::Result<pictureHeader> readPictureHeader(std::string_view bytes);

// The height of a picture or PDF card for the measuring pass, canvas units: a PDF card's page
// in its width, a picture card's box, or 58 without sizes to go by.
double pictureHeight(const editor::Editor& ed, const doc::Node& n);

// The decoded pictures of one window, by asset ID; UI thread only.
class pictureCache {
 public:
  // Bytes of decoded pixels kept at most, when nothing the current frame draws is over it.
  static constexpr size_t kBudget = size_t(256) << 20;

  explicit pictureCache(size_t budget = kBudget) : budget(budget) {}

  // The picture of an asset as shown now (an animated GIF's current frame), drawn in the
  // current frame; none when its bytes do not decode, which is not tried again.
  std::shared_ptr<const vexo::ui::Bitmap> bitmap(const doc::Asset& a);
  // Brings the asset's animation to t; the time until its next frame (0: none due). still:
  // the window shows still pictures. A new frame gets a new bitmap.
  Clock::Duration advanceGIF(const doc::ID& asset, Clock::Time t, bool still);
  // The picture of an asset at the frame time of c, asking c for a build when the next
  // frame of an animation is due.
  std::shared_ptr<const vexo::ui::Bitmap> frame(vexo::ui::Context& c, const doc::Asset& a,
                                                bool still);
  // Starts a frame: bitmaps handed out until the next call are drawn in it.
  void nextFrame() { ++now; }
  // Forgets the assets for which keep is false.
  template <typename Keep>
  void prune(Keep keep) {
    std::erase_if(m, [&](auto& e) {
      if (keep(e.first)) return false;
      total -= e.second.bytes;
      return true;
    });
  }
  size_t size() const { return m.size(); }
  size_t bytes() const { return total; }
  bool holds(const doc::ID& asset) const { return m.contains(asset); }

 private:
  struct entry {
    std::shared_ptr<const vexo::ui::Bitmap> bm;  // none: does not decode
    std::unique_ptr<gifAnimation> gif;
    size_t bytes = 0;
    uint64_t drawn = 0;  // the frame that last drew it
  };
  void evict();

  std::unordered_map<doc::ID, entry> m;
  size_t budget;
  size_t total = 0;
  uint64_t now = 1;
};

}  // namespace plenith::cards
