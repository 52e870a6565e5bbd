/*
 * Holds the pixel storage behind scenes: bitmaps that own a resizable buffer, and images whose
 * bytes are shared through a reference-counted vector. An image gets its pixels from a source
 * picture, from zeroed memory or on demand from its Restore callback, while a canvas starts with a
 * scene and no pixels. Resizing reuses storage where it can and advances the image's version.
 */
#include "vexo/internal/scene/image.h"

#include <algorithm>
#include <atomic>

#include "vexo/internal/scene/scene.h"

namespace vexo::scene {
namespace {

uint64_t nextID() {
  static std::atomic<uint64_t> counter{0};
  // Relaxed order is enough because only uniqueness matters; the first id is 1.
  return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

Bytes zeroed(int64_t w, int64_t h) {
  return std::make_shared<std::vector<uint8_t>>(size_t(w * h * 4), uint8_t{0});
}

}  // namespace

void Bitmap::Resize(int64_t w, int64_t h) {
  W = w;
  H = h;
  Stride = 4 * w;
  size_t n = size_t(std::max<int64_t>(0, 4 * w * h));
  // Growing allocates a new zeroed buffer rather than copying old pixels over; reusing one keeps
  // its old bytes, so callers must not expect a cleared bitmap.
  if (own_.capacity() < n) {
    own_ = std::vector<uint8_t>(n);
  } else {
    own_.resize(n);
  }
  Pix = std::span<uint8_t>(own_.data(), n);
}

std::vector<uint8_t> Bitmap::RGBA() const {
  std::vector<uint8_t> out(size_t(std::max<int64_t>(0, 4 * W * H)));
  for (int64_t y = 0; y < H; ++y) {
    const uint8_t* src = Pix.data() + y * Stride;
    uint8_t* d = out.data() + y * 4 * W;
    for (int64_t x = 0; x < W; ++x) {
      // Swaps the first and third bytes of each pixel, and drops row padding, since the output
      // rows are exactly 4 * W bytes.
      d[4 * x] = src[4 * x + 2];
      d[4 * x + 1] = src[4 * x + 1];
      d[4 * x + 2] = src[4 * x];
      d[4 * x + 3] = src[4 * x + 3];
    }
  }
  return out;
}

Image::Image() : id_(nextID()) {}

Bitmap Image::View() const {
  if (!Pix) return Bitmap({}, W, H, 4 * W);
  // The view borrows the image's buffer and doesn't keep it alive.
  return Bitmap(std::span<uint8_t>(Pix->data(), Pix->size()), W, H, 4 * W);
}

std::array<uint8_t, 4> RGBAImage::At(int64_t x, int64_t y) const {
  size_t i = size_t(Offset + (y - Rect.MinY) * Stride + (x - Rect.MinX) * 4);
  if (!Pix || i + 4 > Pix->size()) return {0, 0, 0, 0};
  const uint8_t* p = Pix->data() + i;
  return {p[0], p[1], p[2], p[3]};
}

const Bytes& Image::Pixels() {
  // The restored bytes are stored, so later calls return them without running Restore again unless
  // it produced nothing.
  if ((!Pix || Pix->empty()) && Restore) {
    Pix = std::make_shared<std::vector<uint8_t>>(Restore());
  }
  return Pix;
}

void Image::Uploaded() {
  if (Dropped) Dropped();
}

void Image::Resize(int64_t width, int64_t height) {
  W = width;
  H = height;
  // A canvas without pixels stays without them; only its size and version change.
  if (!Scene || (Pix && !Pix->empty())) {
    size_t n = size_t(std::max<int64_t>(width, 0) * std::max<int64_t>(height, 0) * 4);
    if (!Pix || Pix->capacity() < n) {
      Pix = std::make_shared<std::vector<uint8_t>>(n, uint8_t{0});
    } else {
      Pix->resize(n);
    }
  }
  ++version_;
}

std::shared_ptr<Image> NewImage(const SourceImage& src) {
  IRect b = src.Bounds();
  int64_t w = std::max<int64_t>(b.Dx(), 0), h = std::max<int64_t>(b.Dy(), 0);
  auto img = std::make_shared<Image>();
  img->W = w;
  img->H = h;
  if (auto* rgba = dynamic_cast<const RGBAImage*>(&src)) {
    // The buffer is shared only if it is tightly packed from the origin, because an image has no
    // offset or stride of its own. Later writes to either side then show in both.
    if (rgba->Pix && b.MinX == 0 && b.MinY == 0 && rgba->Offset == 0 &&
        rgba->Stride == 4 * w && int64_t(rgba->Pix->size()) == w * h * 4) {
      img->Pix = rgba->Pix;
      return img;
    }
  }
  img->Pix = zeroed(w, h);
  uint8_t* p = img->Pix->data();
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x, p += 4) {
      auto c = src.At(b.MinX + x, b.MinY + y);
      p[0] = c[0];
      p[1] = c[1];
      p[2] = c[2];
      p[3] = c[3];
    }
  }
  return img;
}

std::shared_ptr<Image> NewImageRGBA(int64_t width, int64_t height) {
  auto img = std::make_shared<Image>();
  img->W = width;
  img->H = height;
  img->Pix = zeroed(std::max<int64_t>(width, 0), std::max<int64_t>(height, 0));
  return img;
}

std::shared_ptr<Image> NewCanvas(int64_t width, int64_t height) {
  auto img = std::make_shared<Image>();
  img->W = width;
  img->H = height;
  img->Scene = std::make_shared<scene::Scene>();
  img->Scene->Width = width;
  img->Scene->Height = height;
  img->Scene->Scale = 1;
  return img;
}

}  // namespace vexo::scene
