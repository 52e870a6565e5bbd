#include "internal/cards/gif.h"

#include <algorithm>
#include <cstring>

#include "vexo/ui/painter.h"

namespace plenith::cards {

namespace {

using vexo::image::PaletteColor;

// The background of frame i: transparent when its palette has a transparent entry, else the
// global background entry, else transparent.
PaletteColor background(const vexo::image::GIF& g, size_t i) {
  const auto& f = g.Frames[i];
  for (const PaletteColor& c : f.Palette) {
    if (c[3] == 0) return {0, 0, 0, 0};
  }
  if (!g.Global.empty() && size_t(g.Background) < g.Global.size()) {
    return g.Global[size_t(g.Background)];
  }
  return {0, 0, 0, 0};
}

// Sets a rectangle of the canvas, clipped to it, to one colour (source copy).
void setRect(vexo::image::RGBA& c, int64_t x, int64_t y, int64_t w, int64_t h, PaletteColor v) {
  int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
  int64_t x1 = std::min(x + w, c.Width), y1 = std::min(y + h, c.Height);
  for (int64_t yy = y0; yy < y1; ++yy) {
    for (int64_t xx = x0; xx < x1; ++xx) std::memcpy(&c.Pix[size_t((yy * c.Width + xx) * 4)], v.data(), 4);
  }
}

// Draws a frame over the canvas in its rectangle: palette indexes are opaque or transparent,
// so source-over keeps the canvas under transparent pixels and replaces it under the rest.
void drawFrame(vexo::image::RGBA& c, const vexo::image::GIFFrame& f) {
  int64_t x0 = std::max<int64_t>(f.X, 0), y0 = std::max<int64_t>(f.Y, 0);
  int64_t x1 = std::min(f.X + f.W, c.Width), y1 = std::min(f.Y + f.H, c.Height);
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* row = f.Index.data() + (y - f.Y) * f.W;
    for (int64_t x = x0; x < x1; ++x) {
      uint8_t i = row[x - f.X];
      // An index past the palette counts as transparent, as it has no colour.
      if (i >= f.Palette.size()) continue;
      const PaletteColor& p = f.Palette[i];
      if (p[3] == 0) continue;
      std::memcpy(&c.Pix[size_t((y * c.Width + x) * 4)], p.data(), 4);
    }
  }
}

}  // namespace

std::unique_ptr<gifAnimation> decodeGIF(std::string_view bytes) {
  if (!bytes.starts_with("GIF87a") && !bytes.starts_with("GIF89a")) return nullptr;
  auto g = vexo::image::DecodeGIF(bytes);
  if (!g || g->Frames.size() < 2) return nullptr;
  auto a = std::make_unique<gifAnimation>();
  a->gif = std::move(*g);
  a->canvas.Width = a->gif.Width;
  a->canvas.Height = a->gif.Height;
  a->canvas.Pix.assign(size_t(a->gif.Width * a->gif.Height * 4), 0);
  for (const auto& f : a->gif.Frames) {
    int64_t d = f.Delay < 2 ? 10 : f.Delay;
    a->duration += std::chrono::milliseconds(d * 10);
    a->ends.push_back(a->duration);
  }
  a->compose(0, 0);
  a->show();
  return a;
}

void gifAnimation::show() {
  auto bm = std::make_shared<vexo::ui::Bitmap>();
  bm->Update(canvas);
  bitmap = std::move(bm);
}

gifAnimation::moment gifAnimation::at(Clock::Duration e) const {
  if (e < Clock::Duration::zero()) e = {};
  int64_t L = gif.LoopCount, last = int64_t(ends.size()) - 1;
  int64_t n = e / duration;
  Clock::Duration r = e % duration;
  if ((L < 0 && n > 0) || (L > 0 && n > L)) return {last, std::max<int64_t>(L, 0), {}};
  auto it = std::upper_bound(ends.begin(), ends.end(), r);
  int64_t i = std::min<int64_t>(it - ends.begin(), last);
  if (i == last && L != 0 && n == std::max<int64_t>(L, 0)) return {i, n, {}};
  return {i, n, ends[size_t(i)] - r};
}

void gifAnimation::compose(int64_t k, int64_t pass) {
  const auto& frames = gif.Frames;
  if (frame < 0 || pass != loop || k < frame) {
    setRect(canvas, 0, 0, canvas.Width, canvas.Height, background(gif, 0));
    frame = -1;
  }
  for (int64_t i = frame + 1; i <= k && i < int64_t(frames.size()); ++i) {
    if (frame >= 0) {
      const auto& p = frames[size_t(frame)];
      if (p.Disposal == 2) setRect(canvas, p.X, p.Y, p.W, p.H, background(gif, size_t(frame)));
      if (p.Disposal == 3 && !previous.Pix.empty()) canvas.Pix = previous.Pix;
    }
    const auto& f = frames[size_t(i)];
    if (f.Disposal == 3) previous = canvas;
    drawFrame(canvas, f);
    frame = i;
  }
  loop = pass;
}

Clock::Duration gifAnimation::advance(Clock::Time t) {
  if (started == Clock::Time{}) started = t;
  moment m = at(t - started);
  if (m.frame != frame || m.pass != loop) {
    compose(m.frame, m.pass);
    show();
  }
  return m.next;
}

void gifAnimation::still() {
  if (frame != 0 || loop != 0) {
    compose(0, 0);
    show();
  }
  started = {};
}

}  // namespace plenith::cards
