// SVG documents in the element UI: icons, drawn as coverage masks from the text system's
// atlas in any colour (recolouring costs nothing), and pictures, rendered in full colour at
// the exact pixel size they are shown and kept in a per-window cache with a byte budget.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/scene/image.h"
#include "vexo/internal/svg/doc.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/color.h"
#include "vexo/ui/element.h"

namespace vexo::ui {

// A parsed document; immutable, shareable between windows and tasks.
class SVG : public ImageSource {
 public:
  std::pair<float, float> Size() const { return {w, h}; }
  std::pair<float, float> imageSize() const override { return {w, h}; }

  svg::Doc doc;
  uint64_t id = 0;  // process-unique, from 1
  float w = 0, h = 0;
};

// The vector renderer's error is returned unchanged.
base::Result<std::shared_ptr<const SVG>> ParseSVG(std::string_view bytes);
// For documents built into the program: an error stops it.
std::shared_ptr<const SVG> MustParseSVG(std::string_view bytes);

// An icon element: the document's coverage in the element's text colour (grey with
// Grayscale), turned by Rotate inside its box. It is as high as its font size and keeps the
// document's proportions.
Element Icon(Context& c, std::shared_ptr<const SVG> svg);

// Pixel sides of icons and pictures are at most this.
inline constexpr int64_t maxIconSide = 4096;
// The picture cache of a window holds at most this many bytes of pixels.
inline constexpr int64_t pictureBudget = int64_t(64) << 20;
// Pictures not drawn for more than this many built frames are dropped.
inline constexpr uint64_t pictureFrames = 30;

namespace detail {

// Rotation in degrees to [0, 360) in steps of 1/16 degree.
float iconRotation(float degrees);
// The canvas an icon of w x h turned by rot is rasterised into: room around the turned icon,
// and canvas minus icon always even so that both share a centre in whole pixels.
std::pair<int64_t, int64_t> iconCanvas(int64_t w, int64_t h, float rot);
// The atlas key of an icon.
uint64_t iconKey(uint64_t id, int64_t w, int64_t h, float rot);

// A picture: the whole document at w x h, or the window of it at (x, y) of size (ww, wh)
// when the whole would be larger than the cap.
struct pictureKey {
  uint64_t svg = 0;
  int64_t w = 0, h = 0;
  int64_t x = 0, y = 0, ww = 0, wh = 0;
  Color color;  // currentColor without its wide part; zero when the document has none
  bool stretch = false;
  bool operator==(const pictureKey&) const = default;
};
struct pictureHash {
  size_t operator()(const pictureKey& k) const;
};
struct picture {
  std::shared_ptr<scene::Image> img;
  uint64_t used = 0;
  int64_t bytes = 0;
};

// A window's SVG scratch: the rasterising canvas, the mask buffer and the picture cache.
struct svgScratch {
  std::vector<uint8_t> canvas, mask;
  std::unordered_map<pictureKey, picture, pictureHash> pictures;
  int64_t bytes = 0;                // pixel bytes the cache holds
  int64_t budget = pictureBudget;
  uint64_t rendered = 0;            // pictures rendered, for tests and benchmarks

  // The image for a key, rendered on a miss; frame is the current built frame.
  std::shared_ptr<scene::Image> get(const SVG& s, const pictureKey& k, uint64_t frame);
  // Drops pictures unused for more than pictureFrames frames.
  void prune(uint64_t frame);

 private:
  void evictFor(int64_t need);
};

}  // namespace detail

}  // namespace vexo::ui
