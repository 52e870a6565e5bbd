// Image is a picture that image ops and effects show: premultiplied RGBA pixels, or a canvas
// whose content is a nested scene that the renderers draw into it. Renderers key their
// textures by the image's id and re-upload when its version changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "vexo/internal/scene/rect.h"

namespace vexo::scene {

struct Scene;

// Pixel bytes that an image may share with the picture it was made from.
using Bytes = std::shared_ptr<std::vector<uint8_t>>;

// Pixels in memory, four bytes a pixel: W x H, rows Stride bytes apart. It owns its bytes, or
// views bytes that belong to someone else (a renderer's frame memory, an image's pixels). The
// byte order is the owner's: the software renderer's frames are B, G, R, A, pictures R, G, B, A.
class Bitmap {
 public:
  int64_t W = 0;
  int64_t H = 0;
  int64_t Stride = 0;
  std::span<uint8_t> Pix;

  Bitmap() = default;
  // A view of W x H pixels in bytes owned elsewhere.
  Bitmap(std::span<uint8_t> pix, int64_t w, int64_t h, int64_t stride)
      : W(w), H(h), Stride(stride), Pix(pix) {}
  Bitmap(const Bitmap&) = delete;
  Bitmap& operator=(const Bitmap&) = delete;
  Bitmap(Bitmap&&) = default;
  Bitmap& operator=(Bitmap&&) = default;

  // Packed rows of its own; keeps the old contents when its storage is large enough, else
  // zeroed new storage.
  void Resize(int64_t w, int64_t h);
  // Tightly packed rows with the first and third byte of every pixel swapped: R, G, B, A of
  // a B, G, R, A bitmap.
  std::vector<uint8_t> RGBA() const;
  // Whether Pix holds every row.
  bool Complete() const {
    return W > 0 && H > 0 && Stride >= 4 * W && int64_t(Pix.size()) >= Stride * (H - 1) + 4 * W;
  }

 private:
  std::vector<uint8_t> own_;
};

// A picture in any pixel model, as NewImage takes it.
class SourceImage {
 public:
  virtual ~SourceImage() = default;
  virtual IRect Bounds() const = 0;
  // The premultiplied R, G, B, A at (x, y) inside Bounds.
  virtual std::array<uint8_t, 4> At(int64_t x, int64_t y) const = 0;
};

// Premultiplied RGBA pixels: the pixel at (x, y) starts at Offset + (y - MinY) x Stride +
// (x - MinX) x 4 of Pix.
class RGBAImage : public SourceImage {
 public:
  Bytes Pix;
  int64_t Offset = 0;
  int64_t Stride = 0;
  IRect Rect;

  IRect Bounds() const override { return Rect; }
  std::array<uint8_t, 4> At(int64_t x, int64_t y) const override;
};

class Image {
 public:
  int64_t W = 0;
  int64_t H = 0;
  // W x H x 4 bytes, premultiplied RGBA; may be null or empty while dropped.
  Bytes Pix;
  // When set, the image is a canvas drawn from this scene.
  std::shared_ptr<scene::Scene> Scene;
  // A short-lived layer: a GPU renderer frees its target once a frame passes without it.
  bool Transient = false;
  // Rebuilds dropped pixels.
  std::function<std::vector<uint8_t>()> Restore;
  // Called after a renderer uploaded the pixels, so the owner may drop its copy.
  std::function<void()> Dropped;

  uint64_t ID() const { return id_; }
  uint64_t Version() const { return version_; }
  void Changed() { ++version_; }
  // The pixels, rebuilt through Restore when they were dropped.
  const Bytes& Pixels();
  void Uploaded();
  void Resize(int64_t width, int64_t height);
  // A view of Pix as it is now (absent pixels give an empty view).
  Bitmap View() const;

  // Use NewImage, NewImageRGBA or NewCanvas.
  Image();

 private:
  uint64_t id_;
  uint64_t version_ = 1;
};

// An image of the source's pixels; a tightly packed RGBA source at the origin is shared,
// not copied (later changes to it show after Changed).
std::shared_ptr<Image> NewImage(const SourceImage& src);
std::shared_ptr<Image> NewImageRGBA(int64_t width, int64_t height);
// An image whose content is a new nested scene of that size with Scale 1, and no pixels.
std::shared_ptr<Image> NewCanvas(int64_t width, int64_t height);

}  // namespace vexo::scene
