// Image is a picture that image ops and effects show: premultiplied RGBA pixels, or a canvas
// whose content is a nested scene that the renderers draw into it. Renderers key their
// textures by the image's id and re-upload when its version changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "vexo/internal/scene/rect.h"

namespace vexo::scene {

struct Scene;

// Pixel bytes that an image may share with the picture it was made from.
using Bytes = std::shared_ptr<std::vector<uint8_t>>;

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
  // The version whose rendering Pix holds (software renderer only).
  uint64_t PixVersion = 0;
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
