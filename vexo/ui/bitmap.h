// Pictures for the painter: decoded once into premultiplied scene images, turned upright by
// their EXIF orientation, with half-size copies made on demand for pictures drawn much smaller
// than their pixels; and canvases, offscreen images drawn from scenes of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/error.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/scene/image.h"
#include "vexo/ui/element.h"

namespace vexo::ui {

class Painter;
namespace detail {
struct layerCache;
}  // namespace detail

// What picture elements and the painter draw; the natural size in pixels.
class ImageSource {
 public:
  virtual ~ImageSource() = default;
  virtual std::pair<float, float> imageSize() const = 0;
};

class Bitmap : public ImageSource {
 public:
  // Replaces the pixels; a picture of the same size keeps the image's id.
  void Update(const image::RGBA& picture);
  std::pair<int64_t, int64_t> Size() const { return {w, h}; }
  Bitmap& Pixelated(bool on = true) {
    pixelated = on;
    return *this;
  }
  // Drops the pixels; renderers get them back by decoding again. Only for decoded bitmaps.
  void ReleasePixels();
  std::pair<float, float> imageSize() const override { return {float(w), float(h)}; }
  // The image to draw when the picture is shown factor times smaller than its pixels: never
  // smaller than the drawn size.
  std::shared_ptr<scene::Image> smaller(float factor);

  std::shared_ptr<scene::Image> img;
  int64_t w = 0, h = 0;
  std::vector<std::shared_ptr<scene::Image>> levels;  // level k: halved k + 1 times
  size_t fresh = 0;                                    // levels below are up to date
  bool pixelated = false;
  std::function<base::Result<std::shared_ptr<scene::Image>>()> decode;
  bool released = false;

 private:
  void restoreHooks(scene::Image& im, size_t halvings);
};

// The decoded picture (PNG, JPEG turned upright, GIF, BMP, TIFF, WebP), or the decoder's error.
base::Result<std::shared_ptr<Bitmap>> DecodeBitmap(std::string bytes);

class Canvas {
 public:
  std::shared_ptr<ui::Bitmap> Bitmap() const { return bm; }
  std::pair<int64_t, int64_t> Size() const { return {img->W, img->H}; }
  // Paints fn into the whole image at scale 1 and lists it to be drawn before this frame.
  void Draw(Painter& p, const std::function<void(Painter&)>& fn);

  std::shared_ptr<scene::Image> img;
  std::shared_ptr<ui::Bitmap> bm;
  std::shared_ptr<ui::Bitmap> part;
  std::shared_ptr<detail::layerCache> cache;  // made on first use by a kept layer

  // Paints fn into the top-left w x h device pixels at scale s.
  void paint(Painter& p, float w, float h, const std::function<void(Painter&)>& fn, float s);
  void drawPart(Painter& p, float w, float h, const std::function<void(Painter&)>& fn, float s);
  void resize(int64_t w, int64_t h);
};

std::shared_ptr<Canvas> NewCanvas(int64_t w, int64_t h);

namespace detail {

// The EXIF orientation (1..8) of JPEG bytes; 0 when there is none or it cannot be read.
int exifOrientation(std::span<const uint8_t> b);
int tiffOrientation(std::span<const uint8_t> b);
// A new image with the pixels of src turned to orientation o.
std::shared_ptr<scene::Image> orient(const scene::Image& src, int o);
// Half the size, each pixel the rounded mean of a 2 x 2 block (edges repeated).
std::shared_ptr<scene::Image> halve(scene::Image& src);
void halveInto(scene::Image& dst, scene::Image& src);
// Sides of the canvas for a layer of w x h device pixels: each up to a multiple of 64; an
// existing canvas of (cw, ch) stays when large enough and less than 128 too large.
std::pair<int64_t, int64_t> regionSize(int64_t w, int64_t h, int64_t cw, int64_t ch);

}  // namespace detail

}  // namespace vexo::ui
