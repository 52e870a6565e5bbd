/*
 * Decodes pictures into premultiplied scene images, turns tagged JPEGs upright and serves smaller
 * copies for scaled-down drawing. A Bitmap keeps its full image and a chain of levels, each half
 * the one before; fresh counts the leading levels that match the current pixels, so Update just
 * zeroes it and smaller recomputes on demand. Released pixels come back through Restore hooks that
 * decode the kept bytes again. Frames being drawn may share pixels and canvas scenes, so the
 * methods that replace them call scene::AwaitReaders first.
 */
#include "vexo/ui/bitmap.h"

#include <algorithm>
#include <cmath>

#include "vexo/internal/scene/readers.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

namespace detail {

namespace {

uint16_t u16(std::span<const uint8_t> b, size_t at, bool little) {
  return little ? uint16_t(b[at] | b[at + 1] << 8) : uint16_t(b[at] << 8 | b[at + 1]);
}

uint32_t u32(std::span<const uint8_t> b, size_t at, bool little) {
  return little ? uint32_t(u16(b, at, true)) | uint32_t(u16(b, at + 2, true)) << 16
                : uint32_t(u16(b, at, false)) << 16 | uint32_t(u16(b, at + 2, false));
}

std::shared_ptr<scene::Image> fromPicture(const image::RGBA& pic) {
  auto im = scene::NewImageRGBA(pic.Width, pic.Height);
  std::vector<uint8_t>& px = *im->Pix;
  px.assign(pic.Pix.begin(), pic.Pix.end());
  if (!pic.Premultiplied) {
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      uint32_t a = px[i + 3];
      for (size_t c = 0; c < 3; c++) px[i + c] = uint8_t((px[i + c] * a + 127) / 255);
    }
  }
  return im;
}

base::Result<std::shared_ptr<scene::Image>> decodeImage(const std::string& bytes) {
  image::RGBA pic = TRY(image::Decode(bytes));
  std::shared_ptr<scene::Image> im = fromPicture(pic);
  auto b = std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  if (int o = exifOrientation(b); o > 1) im = orient(*im, o);
  return im;
}

}  // namespace

int tiffOrientation(std::span<const uint8_t> b) {
  if (b.size() < 8) return 0;
  bool little;
  if (b[0] == 'I' && b[1] == 'I') {
    little = true;
  } else if (b[0] == 'M' && b[1] == 'M') {
    little = false;
  } else {
    return 0;
  }
  // Offsets count from the byte-order mark. 64 bits keep dir + 2 from wrapping when the file gives
  // an offset near 2^32.
  uint64_t dir = u32(b, 4, little);
  if (dir < 8 || dir + 2 > b.size()) return 0;
  uint64_t n = u16(b, size_t(dir), little);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t e = dir + 2 + 12 * i;
    if (e + 12 > b.size()) break;
    // Tag 274 is Orientation and type 3 a 16-bit value, which in either byte order fills the first
    // two of the entry's four value bytes.
    if (u16(b, size_t(e), little) == 274 && u16(b, size_t(e + 2), little) == 3) {
      int v = u16(b, size_t(e + 8), little);
      return v >= 1 && v <= 8 ? v : 0;
    }
  }
  return 0;
}

int exifOrientation(std::span<const uint8_t> b) {
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return 0;
  size_t at = 2;
  while (at + 4 <= b.size()) {
    if (b[at] != 0xFF) return 0;
    uint8_t marker = b[at + 1];
    if (marker == 0xDA) return 0;
    // L counts its own two bytes but not the marker, hence the step of 2 + L: a segment at 2 with
    // length 4 puts the next one at 8.
    size_t L = u16(b, at + 2, false);
    if (L < 2 || at + 2 + L > b.size()) return 0;
    // More than 16 leaves room for the length (2), the Exif tag (6) and the 8-byte TIFF header. An
    // APP1 with another tag is stepped over.
    if (marker == 0xE1 && L > 16) {
      auto seg = b.subspan(at + 4, L - 2);
      static constexpr uint8_t exif[6] = {'E', 'x', 'i', 'f', 0, 0};
      if (std::equal(exif, exif + 6, seg.begin())) return tiffOrientation(seg.subspan(6, L - 8));
    }
    at += 2 + L;
  }
  return 0;
}

// Walks the output and picks the source pixel for each place. For 6, a 4 x 2 source gives 2 x 4,
// and output (0, 0) reads source (0, 1). A source with too few bytes is not copied.
std::shared_ptr<scene::Image> orient(const scene::Image& src, int o) {
  const int64_t W = src.W, H = src.H;
  const bool swap = o >= 5 && o <= 8;
  auto out = scene::NewImageRGBA(swap ? H : W, swap ? W : H);
  if (!src.Pix || int64_t(src.Pix->size()) < 4 * W * H) return out;
  const std::vector<uint8_t>& s = *src.Pix;
  std::vector<uint8_t>& d = *out->Pix;
  for (int64_t y = 0; y < out->H; y++) {
    for (int64_t x = 0; x < out->W; x++) {
      int64_t sx = x, sy = y;
      switch (o) {
        case 2: sx = W - 1 - x; break;
        case 3: sx = W - 1 - x, sy = H - 1 - y; break;
        case 4: sy = H - 1 - y; break;
        case 5: sx = y, sy = x; break;
        case 6: sx = y, sy = H - 1 - x; break;
        case 7: sx = W - 1 - y, sy = H - 1 - x; break;
        case 8: sx = W - 1 - y, sy = x; break;
        default: break;
      }
      std::copy_n(s.begin() + (sy * W + sx) * 4, 4, d.begin() + (y * out->W + x) * 4);
    }
  }
  return out;
}

// src is not const because dropped pixels are brought back into it first. If either buffer is
// still too small, dst is left as it was.
void halveInto(scene::Image& dst, scene::Image& src) {
  if ((!src.Pix || src.Pix->empty()) && src.Restore) src.Pix = std::make_shared<std::vector<uint8_t>>(src.Restore());
  const int64_t W = src.W, H = src.H;
  if (!src.Pix || !dst.Pix || int64_t(src.Pix->size()) < 4 * W * H ||
      int64_t(dst.Pix->size()) < 4 * dst.W * dst.H)
    return;
  const uint8_t* s = src.Pix->data();
  uint8_t* d = dst.Pix->data();
  for (int64_t y = 0; y < dst.H; y++) {
    // Clamping repeats the last row or column of an odd side: with H = 3, y = 1 reads row 2 twice.
    int64_t y0 = std::min(2 * y, H - 1), y1 = std::min(2 * y + 1, H - 1);
    for (int64_t x = 0; x < dst.W; x++) {
      int64_t x0 = std::min(2 * x, W - 1), x1 = std::min(2 * x + 1, W - 1);
      for (int64_t c = 0; c < 4; c++) {
        unsigned v = s[(y0 * W + x0) * 4 + c] + s[(y0 * W + x1) * 4 + c] + s[(y1 * W + x0) * 4 + c] +
                     s[(y1 * W + x1) * 4 + c];
        d[(y * dst.W + x) * 4 + c] = uint8_t((v + 2) / 4);
      }
    }
  }
}

std::shared_ptr<scene::Image> halve(scene::Image& src) {
  auto out = scene::NewImageRGBA(std::max<int64_t>(1, (src.W + 1) / 2), std::max<int64_t>(1, (src.H + 1) / 2));
  halveInto(*out, src);
  return out;
}

// Keeps the current size while it covers w x h with less than 128 to spare each way, so small
// changes do not force a new one; otherwise rounds up to multiples of 64, as 100 x 30 to 128 x 64.
std::pair<int64_t, int64_t> regionSize(int64_t w, int64_t h, int64_t cw, int64_t ch) {
  if (cw >= w && ch >= h && cw - w < 128 && ch - h < 128) return {cw, ch};
  auto up = [](int64_t v) { return std::max<int64_t>(64, (v + 63) / 64 * 64); };
  return {up(w), up(h)};
}

}  // namespace detail

using namespace detail;

base::Result<std::shared_ptr<Bitmap>> DecodeBitmap(std::string bytes) {
  auto kept = std::make_shared<const std::string>(std::move(bytes));
  std::shared_ptr<scene::Image> im = TRY(decodeImage(*kept));
  auto bm = std::make_shared<Bitmap>();
  bm->img = im;
  bm->w = im->W, bm->h = im->H;
  bm->decode = [kept] { return decodeImage(*kept); };
  return bm;
}

void Bitmap::Update(const image::RGBA& picture) {
  if (img && img->Scene) return;
  // A frame drawn aside may still read the pixels replaced here.
  scene::AwaitReaders();
  // The encoded bytes no longer describe the pixels; without decode, ReleasePixels does nothing
  // from here on.
  decode = nullptr;
  if (released && img) {
    released = false;
    // Hooks left in place would bring the old picture back over the new one.
    img->Restore = nullptr, img->Dropped = nullptr;
    for (auto& l : levels) l->Restore = nullptr, l->Dropped = nullptr;
  }
  std::shared_ptr<scene::Image> im = fromPicture(picture);
  if (img && im->W == img->W && im->H == img->H) {
    img->Pix = im->Pix;
    img->Changed();
  } else {
    img = im;
    w = im->W, h = im->H;
    levels.clear();
  }
  fresh = 0;
}

void Bitmap::restoreHooks(scene::Image& im, size_t halvings) {
  auto again = decode;
  im.Restore = [again, halvings]() -> std::vector<uint8_t> {
    auto r = again();
    if (!r) return {};
    std::shared_ptr<scene::Image> cur = *r;
    for (size_t i = 0; i < halvings; i++) cur = halve(*cur);
    return cur->Pix ? *cur->Pix : std::vector<uint8_t>{};
  };
  // A raw pointer, since the hook lives in the image itself and a shared one would keep the image
  // alive for ever.
  scene::Image* self = &im;
  im.Dropped = [self] { self->Pix.reset(); };
}

void Bitmap::ReleasePixels() {
  if (!decode || !img || img->Scene) return;
  scene::AwaitReaders();
  released = true;
  restoreHooks(*img, 0);
  img->Pix.reset();
  for (size_t k = 0; k < levels.size(); k++) {
    restoreHooks(*levels[k], k + 1);
    levels[k]->Pix.reset();
  }
}

std::shared_ptr<scene::Image> Bitmap::smaller(float factor) {
  if (!img || img->Scene || !(factor >= 2)) return img;
  // The number of halvings is floor(log2(factor)): 3.9 gives 1, 4 gives 2. The cap keeps infinity
  // in int range; NaN has already returned img.
  const int n = int(std::min(std::log2(double(factor)), 62.0));
  std::shared_ptr<scene::Image> src = img;
  for (size_t k = 0; k < size_t(n); k++) {
    // A frame drawn aside may read the levels and restore the pixels they are made from.
    if (k >= levels.size() || k >= fresh) scene::AwaitReaders();
    if (k >= levels.size()) {
      if (src->W < 2 && src->H < 2) return src;
      levels.push_back(halve(*src));
      if (released) {
        restoreHooks(*levels[k], k + 1);
        // Halving may have restored these pixels; the hooks on src can do so again, so they are
        // freed.
        src->Pix.reset();
      }
    } else if (k >= fresh) {
      scene::Image& l = *levels[k];
      // Released levels have no buffer, and halveInto writes only into one of full size.
      if (!l.Pix || l.Pix->empty()) l.Pix = std::make_shared<std::vector<uint8_t>>(size_t(4 * l.W * l.H), uint8_t{0});
      halveInto(l, *src);
      l.Changed();
    }
    fresh = std::max(fresh, k + 1);
    src = levels[k];
  }
  return src;
}

// The Bitmap shares the canvas image, whose Scene makes Update, ReleasePixels and smaller leave it
// alone.
std::shared_ptr<Canvas> NewCanvas(int64_t w, int64_t h) {
  auto c = std::make_shared<Canvas>();
  c->img = scene::NewCanvas(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
  c->bm = std::make_shared<Bitmap>();
  c->bm->img = c->img;
  c->bm->w = c->img->W, c->bm->h = c->img->H;
  return c;
}

void Canvas::paint(Painter& p, float w, float h, const std::function<void(Painter&)>& fn, float s) {
  // A frame drawn aside may be drawing the canvas's scene.
  scene::AwaitReaders();
  scene::Scene& sc = *img->Scene;
  sc.Reset(img->W, img->H, {});
  if (w != float(img->W) || h != float(img->H)) sc.Drawn = {int64_t(w), int64_t(h)};
  sc.Scale = s;
  if (p.s) {
    sc.MaskAtlas = p.s->MaskAtlas;
    sc.ColorAtlas = p.s->ColorAtlas;
    sc.Text = p.s->Text;
  }
  Painter q;
  // w and h are image pixels; fn works in units of s pixels, so 100 at scale 2 is 50 units.
  q.reset(p.rt, &sc, s, w / s, h / s);
  q.theme = p.theme;
  if (sc.Drawn == std::array<int64_t, 2>{}) {
    fn(q);
  } else {
    q.Clip({0, 0, w / s, h / s}, 0, [&] { fn(q); });
  }
}

void Canvas::drawPart(Painter& p, float w, float h, const std::function<void(Painter&)>& fn, float s) {
  paint(p, w, h, fn, s);
  img->Changed();
  if (p.s) p.s->Canvases.push_back(img);
}

void Canvas::Draw(Painter& p, const std::function<void(Painter&)>& fn) {
  drawPart(p, float(img->W), float(img->H), fn, 1);
}

void Canvas::resize(int64_t w, int64_t h) {
  scene::AwaitReaders();
  img->Resize(std::max<int64_t>(w, 1), std::max<int64_t>(h, 1));
  bm = std::make_shared<ui::Bitmap>();
  bm->img = img;
  bm->w = img->W, bm->h = img->H;
  part.reset();
}

}  // namespace vexo::ui
