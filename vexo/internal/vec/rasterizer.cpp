/*
 * Turns paths into coverage by adding each line's signed area to a per-pixel buffer and summing
 * every row from the left. Reset must size the buffer first; MoveTo, LineTo, QuadTo and CubeTo
 * then advance one shared pen, and both curves are flattened into LineTo calls, so area is worked
 * out in one place. Writing a mask closes the open subpath but leaves the cells alone, so one path
 * can be written under both rules.
 */
#include "vexo/internal/vec/rasterizer.h"

#include <algorithm>
#include <cmath>

#include "vexo/base/error.h"

namespace vexo::vec {

void Rasterizer::Reset(int64_t w, int64_t h) {
  w_ = std::max<int64_t>(w, 0);
  h_ = std::max<int64_t>(h, 0);
  size_t n = size_t(w_ * h_);
  // A fresh vector starts out zeroed and avoids copying old cells that would be overwritten
  // anyway.
  if (acc_.capacity() < n) {
    acc_ = std::vector<float>(n, 0.0f);
  } else {
    acc_.resize(n);
    std::fill(acc_.begin(), acc_.end(), 0.0f);
  }
  open_ = false;
}

void Rasterizer::MoveTo(float x, float y) {
  if (open_) {
    LineTo(firstX_, firstY_);
    open_ = false;
  }
  firstX_ = penX_ = x;
  firstY_ = penY_ = y;
  open_ = true;
}

void Rasterizer::ClosePath() {
  if (!open_) return;
  LineTo(firstX_, firstY_);
  open_ = false;
}

void Rasterizer::add(int64_t row, int64_t i, float v) {
  // Everything left of the buffer lands in the first column so the row's sum still covers it.
  if (i < 0) i = 0;
  // Cells right of the buffer are dropped, since no running sum gets that far.
  if (i < w_) acc_[size_t(row * w_ + i)] += v;
}

void Rasterizer::LineTo(float bx, float by) {
  float ax = penX_, ay = penY_;
  // The pen moves even when the segment is dropped below, so the next one starts where the path
  // says it does.
  penX_ = bx;
  penY_ = by;
  // A segment with a non-finite end has no area to add; its infinities would only turn the
  // arithmetic below into NaN and undefined integer conversions.
  if (!std::isfinite(ax) || !std::isfinite(ay) || !std::isfinite(bx) || !std::isfinite(by)) return;
  float dir = 1;
  float xt = ax, yt = ay, xb = bx, yb = by;
  if (ay > by) {
    std::swap(xt, xb);
    std::swap(yt, yb);
    dir = -1;
  }
  // Only height and rows are tested here: a segment left of the buffer still covers the pixels to
  // its right.
  if (!(yb - yt > 0) || yb <= 0 || yt >= float(h_)) return;
  float dxdy = (xb - xt) / (yb - yt);
  // So flat that its slope overflows: its height, and so its area, is below float precision.
  if (!std::isfinite(dxdy)) return;
  double fy0 = std::floor(double(yt));
  double fyEnd = std::min(std::ceil(double(yb)), double(h_));
  float x = xt;
  // Cuts off the part above row 0. From (0, -2) to (4, 2) the slope is 1, so x becomes 2 at y = 0.
  if (fy0 < 0) {
    x = xt + (0 - yt) * dxdy;
    yt = 0;
    fy0 = 0;
  }
  int64_t y0 = int64_t(fy0), yEnd = int64_t(fyEnd);
  for (int64_t y = y0; y < yEnd; y++) {
    float dy = std::min(float(y + 1), yb) - std::max(float(y), yt);
    float xNext = x + dy * dxdy;
    float d = dy * dir;
    float x0 = std::min(x, xNext), x1 = std::max(x, xNext);
    double fx0 = std::floor(double(x0)), fx1 = std::ceil(double(x1));
    // Far-away columns stay representable.
    fx0 = std::clamp(fx0, -2147483648.0, 2147483648.0);
    fx1 = std::clamp(fx1, -2147483648.0, 2147483648.0);
    int64_t x0i = int64_t(fx0), x1i = int64_t(fx1);
    float x0f = float(x0i);
    // Within one column the split follows the segment's middle: a vertical line at x = 1.5 through
    // a full row gives cells 1 and 2 half each, so the sums are 0.5, then 1.
    if (x1i <= x0i + 1) {
      float xmf = 0.5f * (x + xNext) - x0f;
      add(y, x0i, d - d * xmf);
      add(y, x0i + 1, d * xmf);
    } else {
      // Across columns, a0 and am are the corner triangles. From x = 0 to 2, s = 0.5 and both are
      // 0.25, so the cells get 0.25, 0.5 and 0.25 of d.
      float s = 1 / (x1 - x0);
      float p = x0 - x0f;
      float q = x1 - float(x1i) + 1;
      float a0 = 0.5f * s * (1 - p) * (1 - p);
      float am = 0.5f * s * q * q;
      add(y, x0i, d * a0);
      if (x1i == x0i + 2) {
        add(y, x0i + 1, d * (1 - a0 - am));
      } else {
        float a1 = s * (1.5f - p);
        add(y, x0i + 1, d * (a1 - a0));
        float ds = d * s;
        int64_t lo = std::max<int64_t>(x0i + 2, 0), hi = std::min<int64_t>(x1i - 2, w_ - 1);
        // Cells left of the buffer all land in column 0.
        if (x0i + 2 < 0) add(y, 0, ds * float(std::min<int64_t>(-1, x1i - 2) - (x0i + 2) + 1));
        for (int64_t i = lo; i <= hi; i++) acc_[size_t(y * w_ + i)] += ds;
        float a2 = a1 + s * float(x1i - x0i - 3);
        add(y, x1i - 1, d * (1 - a2 - am));
      }
      add(y, x1i, d * am);
    }
    x = xNext;
  }
}

namespace {
float len(float x, float y) { return float(std::sqrt(double(x) * double(x) + double(y) * double(y))); }

int64_t segments(float l, float k) {
  // A length of 8 with k = 2 gives sqrt(16) = 4 segments.
  double n = std::ceil(std::sqrt(double(k) * double(l)));
  if (!(n >= 1)) return 1;  // NaN included
  return int64_t(std::min(n, 100.0));
}
}  // namespace

void Rasterizer::QuadTo(float x1, float y1, float x2, float y2) {
  float x0 = penX_, y0 = penY_;
  int64_t n = segments(len(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), 2);
  for (int64_t i = 1; i <= n; i++) {
    // The end point is used as given, so rounding in the weights cannot shift where the next
    // segment starts.
    if (i == n) {
      LineTo(x2, y2);
      break;
    }
    float t = float(i) / float(n), u = 1 - t;
    LineTo(u * u * x0 + 2 * u * t * x1 + t * t * x2, u * u * y0 + 2 * u * t * y1 + t * t * y2);
  }
}

void Rasterizer::CubeTo(float x1, float y1, float x2, float y2, float x3, float y3) {
  float x0 = penX_, y0 = penY_;
  float l = std::max(len(x0 - 2 * x1 + x2, y0 - 2 * y1 + y2), len(x1 - 2 * x2 + x3, y1 - 2 * y2 + y3));
  int64_t n = segments(l, 3);
  for (int64_t i = 1; i <= n; i++) {
    if (i == n) {
      LineTo(x3, y3);
      break;
    }
    float t = float(i) / float(n), u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, e = t * t * t;
    LineTo(a * x0 + b * x1 + c * x2 + e * x3, a * y0 + b * y1 + c * y2 + e * y3);
  }
}

void Rasterizer::Mask(std::span<uint8_t> dst, int64_t stride) { write(dst, stride, false); }
void Rasterizer::MaskEvenOdd(std::span<uint8_t> dst, int64_t stride) { write(dst, stride, true); }

void Rasterizer::write(std::span<uint8_t> dst, int64_t stride, bool evenOdd) {
  ClosePath();
  if (w_ == 0 || h_ == 0) return;
  // The last row needs only w_ bytes, not a full stride.
  if (stride < w_ || int64_t(dst.size()) < (h_ - 1) * stride + w_) {
    base::fatal("vec: mask destination too small");
  }
  for (int64_t y = 0; y < h_; y++) {
    float sum = 0;
    const float* row = &acc_[size_t(y * w_)];
    uint8_t* out = &dst[size_t(y * stride)];
    for (int64_t x = 0; x < w_; x++) {
      sum += row[x];
      float a = std::fabs(sum);
      if (evenOdd) {
        // Folds the winding: 1.25 becomes 0.75, and 2 becomes 0.
        a = std::fmod(a, 2.0f);
        if (a > 1) a = 2 - a;
      } else if (a > 1) {
        a = 1;
      }
      if (!(a >= 0)) a = 0;  // NaN from overflowing sums
      out[x] = uint8_t(int(a * 255 + 0.5f));
    }
  }
}

}  // namespace vexo::vec
