/*
 * Blurs the pictures of image ops on the CPU before the bands draw them. blurImages picks the
 * blurred ops that meet a damaged area; blurImage shrinks each picture by averaging square blocks,
 * then smooths it along rows and along columns with one set of weights. Past the picture's edges
 * everything counts as transparent, so edges fade out, where the backdrop blur repeats its edge
 * pixels.
 */
#include <algorithm>
#include <cmath>

#include "vexo/base/task.h"
#include "vexo/internal/raster/band.h"

namespace vexo::raster {

namespace {

// Neighbours beyond the line add nothing while the divisor stays total, which fades the ends: with
// weights 2 and 1 and total 4, the end pixel of a line of ones becomes (2 + 1) / 4 = 0.75. dst
// must not overlap src, since later pixels still read earlier sources.
void blurLine(float* dst, const float* src, std::span<const float> w, float total, int64_t step,
              int64_t start, int64_t n) {
  int64_t R = int64_t(w.size()) - 1;
  for (int64_t j = 0; j < n; ++j) {
    float acc[4];
    const float* c = src + start + j * step;
    for (int k = 0; k < 4; ++k) acc[k] = w[0] * c[k];
    bool inner = j >= R && j + R < n;
    for (int64_t t = 1; t <= R; ++t) {
      bool lo = inner || j - t >= 0, hi = inner || j + t < n;
      const float* a = src + start + (j - t) * step;
      const float* b = src + start + (j + t) * step;
      for (int k = 0; k < 4; ++k) {
        float v = 0;
        if (lo) v += a[k];
        if (hi) v += b[k];
        acc[k] += w[size_t(t)] * v;
      }
    }
    float* d = dst + start + j * step;
    for (int k = 0; k < 4; ++k) d[k] = to8(acc[k] / total) / 255.0f;
  }
}

}  // namespace

void blurLines(float* dst, const float* src, std::span<const float> weights, float total,
               int64_t step, int64_t stride, int64_t n, int64_t lines) {
  // Work is counted in weighted reads: 256 lines of 256 pixels with 4 weights (7 taps) make 7
  // tasks, before the caps.
  int64_t tasks = n * lines * (2 * int64_t(weights.size()) - 1) / 65536;
  tasks = std::min<int64_t>({tasks, processors(), 8});
  if (tasks <= 1) {
    for (int64_t l = 0; l < lines; ++l) blurLine(dst, src, weights, total, step, stride * l, n);
    return;
  }
  // Rounded up, so the last ranges may be short or empty: 9 lines for 8 tasks give 2 each, and the
  // task starting at 10 loops over nothing.
  int64_t per = (lines + tasks - 1) / tasks;
  base::WaitGroup wg;
  for (int64_t t = 0; t < tasks; ++t) {
    int64_t a = per * t, b = std::min(lines, per * (t + 1));
    wg.Add(1);
    bool started = base::Go([=, &wg] {
      for (int64_t l = a; l < b; ++l) blurLine(dst, src, weights, total, step, stride * l, n);
      wg.Done();
    });
    // A task that did not start is done here, and still counted off, or Wait would never return.
    if (!started) {
      for (int64_t l = a; l < b; ++l) blurLine(dst, src, weights, total, step, stride * l, n);
      wg.Done();
    }
  }
  wg.Wait();
}

std::shared_ptr<blurredImage> blurImage(const scene::Bitmap& img, const Rect& src, float blur) {
  auto out = std::make_shared<blurredImage>();
  scene::Backdrop bd = scene::ImageBlur(img.W, img.H, src, saneBlur(blur));
  const IRect& area = bd.Area;
  int64_t D = bd.Down;
  auto [w, h] = bd.Size();
  out->img = std::make_shared<scene::Image>();
  out->src = bd.ImageSrc(src);
  if (w <= 0 || h <= 0 || !img.Complete()) return out;
  std::vector<float> buf(size_t(4 * w * h)), tmp(size_t(4 * w * h));
  // The divisor stays D * D even where a block is cut off by the area's edge: with D = 2 and a
  // width of 5, the last column sums half a block, so opaque white becomes 0.5.
  float dd = float(D * D);
  for (int64_t y = 0; y < h; ++y) {
    for (int64_t x = 0; x < w; ++x) {
      float sum[4] = {0, 0, 0, 0};
      for (int64_t k = 0; k < D; ++k) {
        int64_t sy = area.MinY + D * y + k;
        if (sy >= area.MaxY) break;
        for (int64_t l = 0; l < D; ++l) {
          int64_t sx = area.MinX + D * x + l;
          if (sx >= area.MaxX) break;
          const uint8_t* p = img.Pix.data() + sy * img.Stride + sx * 4;
          for (int c = 0; c < 4; ++c) sum[c] += p[c] / 255.0f;
        }
      }
      float* o = buf.data() + (y * w + x) * 4;
      for (int c = 0; c < 4; ++c) o[c] = to8(sum[c] / dd) / 255.0f;
    }
  }
  if (bd.Radius > 0) {
    std::vector<float> weights(size_t(bd.Radius + 1));
    float total = 0;
    for (int64_t i = 0; i <= bd.Radius; ++i) {
      weights[size_t(i)] = scene::BlurWeight(i, bd.Sigma);
      total += (i == 0 ? 1 : 2) * weights[size_t(i)];
    }
    // Rows go from buf to tmp, then columns from tmp back to buf, so the result is in buf with or
    // without a blur.
    blurLines(tmp.data(), buf.data(), weights, total, 4, 4 * w, w, h);
    blurLines(buf.data(), tmp.data(), weights, total, 4 * w, 4, h, w);
  }
  auto bytes = std::make_shared<std::vector<uint8_t>>(buf.size());
  for (size_t i = 0; i < buf.size(); ++i) (*bytes)[i] = to8(buf[i]);
  out->img->W = w;
  out->img->H = h;
  out->img->Pix = bytes;
  return out;
}

// The result is empty when no op qualifies, otherwise as long as s.Ops and indexed like it.
blurredList blurImages(const scene::Scene& s, std::span<const IRect> areas,
                       std::span<const IRect> bounds, const canvasCache* canvases) {
  blurredList out;
  for (size_t i = 0; i < s.Ops.size() && i < bounds.size(); ++i) {
    const scene::Op& op = s.Ops[i];
    if (op.Kind != scene::Kind::Image || !(op.Blur > 0) || !op.Image || op.Image->W == 0 ||
        op.Image->H == 0 || bounds[i].Empty() ||
        std::none_of(areas.begin(), areas.end(),
                     [&](const IRect& a) { return !a.Empty() && bounds[i].Overlaps(a); })) {
      continue;
    }
    if (out.empty()) out.resize(s.Ops.size());
    op.Image->Pixels();
    out[i] = blurImage(picture(*op.Image, canvases), op.Src, op.Blur);
  }
  return out;
}

}  // namespace vexo::raster
