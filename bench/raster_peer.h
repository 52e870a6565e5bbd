// cairo as the software renderer's peer, shared by the raster benchmarks: the frame cut into
// bands drawn by a pool started once, and the check, once before timing, that both sides drew
// the same pixels.
#pragma once

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vexo/base/task.h"
#include "vexo/internal/raster/pixels.h"
#include "vexo/internal/raster/raster.h"

namespace rasterpeer {

using namespace vexo;

// A rounded rectangle path, radii top-left, top-right, bottom-right, bottom-left.
inline void rounded(cairo_t* cr, double x, double y, double w, double h,
                    std::array<double, 4> r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r[1], y + r[1], r[1], -M_PI / 2, 0);
  cairo_arc(cr, x + w - r[2], y + h - r[2], r[2], 0, M_PI / 2);
  cairo_arc(cr, x + r[3], y + h - r[3], r[3], M_PI / 2, M_PI);
  cairo_arc(cr, x + r[0], y + r[0], r[0], M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}
inline void rounded(cairo_t* cr, double x, double y, double w, double h, double r) {
  rounded(cr, x, y, w, h, {r, r, r, r});
}

// Draws the rows [y0, y1) of a frame into a context whose origin is the frame's.
using BandFn = std::function<void(cairo_t* cr, int y0, int y1)>;

// cairo at its best for a whole frame: bands of one surface each, made once, drawn by the
// caller and a pool started once. A frame ends when its bands are done, as the software
// renderer's does, not when every helper has come and gone: a helper that starts late finds
// no band left and touches nothing but the frame's own counters. Its pixels lie in memory
// mapped as the renderer maps its frame's (in huge pages where the system has them), so that
// neither side's stores wait on more page-table walks than the other's.
class CairoFrame {
 public:
  int W, H, stride;
  raster::pixels buf;

  CairoFrame(int w, int h, int threads)
      : W(w),
        H(h),
        stride(cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, w)),
        buf(size_t(stride) * size_t(h)),
        threads_(std::max(threads, 1)) {
    // Bands of about 32 rows, so that every worker stays busy to the end.
    const int bands = threads_ == 1 ? 1 : std::max(threads_ * 4, H / 32);
    const int per = (H + bands - 1) / bands;
    for (int y = 0; y < H; y += per) {
      const int y1 = std::min(H, y + per);
      rows_.push_back({y, y1});
      surfaces_.push_back(cairo_image_surface_create_for_data(
          buf.data() + size_t(y) * size_t(stride), CAIRO_FORMAT_ARGB32, W, y1 - y, stride));
    }
    if (threads_ > 1) pool_ = std::make_unique<base::TaskPool>(threads_ - 1, size_t(4 * threads_));
  }
  ~CairoFrame() {
    pool_.reset();
    for (auto* s : surfaces_) cairo_surface_destroy(s);
  }
  CairoFrame(const CairoFrame&) = delete;
  CairoFrame& operator=(const CairoFrame&) = delete;

  void draw(const BandFn& fn) {
    auto run = std::make_shared<frameRun>();
    run->n = rows_.size();
    run->band = [this, &fn](size_t i) {
      cairo_t* cr = cairo_create(surfaces_[i]);
      cairo_translate(cr, 0, -rows_[i].first);
      fn(cr, rows_[i].first, rows_[i].second);
      cairo_destroy(cr);
    };
    for (int t = 1; t < threads_; ++t) pool_->Go([run] { run->work(); });
    run->work();
    for (size_t d; (d = run->done.load(std::memory_order_acquire)) != run->n;) {
      run->done.wait(d, std::memory_order_acquire);
    }
    // Late helpers see every band taken and never call band again.
    run->band = nullptr;
  }

 private:
  struct frameRun {
    std::atomic<size_t> next{0}, done{0};
    size_t n = 0;
    std::function<void(size_t)> band;
    void work() {
      size_t k = 0;
      for (size_t i; (i = next.fetch_add(1)) < n; ++k) band(i);
      if (k > 0 && done.fetch_add(k, std::memory_order_acq_rel) + k == n) done.notify_all();
    }
  };
  int threads_;
  std::vector<std::pair<int, int>> rows_;
  std::vector<cairo_surface_t*> surfaces_;
  std::unique_ptr<base::TaskPool> pool_;
};

// Whether the renderer's picture and cairo's agree as the oracle tests of the renderer ask:
// no channel off by more than 32 and at most 0.5% of pixels off by more than 24 (anti-aliased
// edges and gradient rounding differ a little). Both are premultiplied B, G, R, A bytes.
inline bool samePixels(const raster::Image& ours, const CairoFrame& theirs, std::string& why) {
  if (ours.W != theirs.W || ours.H != theirs.H) {
    why = "sizes differ";
    return false;
  }
  int worst = 0;
  int64_t off = 0;
  for (int64_t y = 0; y < ours.H; ++y) {
    const uint8_t* a = ours.Pix.data() + y * ours.Stride;
    const uint8_t* b = theirs.buf.data() + y * theirs.stride;
    for (int64_t x = 0; x < 4 * ours.W; x += 4) {
      int m = 0;
      for (int c = 0; c < 4; ++c) m = std::max(m, std::abs(int(a[x + c]) - int(b[x + c])));
      worst = std::max(worst, m);
      off += m > 24;
    }
  }
  const double share = double(off) / double(ours.W * ours.H);
  if (worst <= 32 && share <= 0.005) return true;
  why = "pixels differ from cairo's: worst channel " + std::to_string(worst) + ", " +
        std::to_string(share * 100) + "% of pixels off by more than 24";
  return false;
}

// Skips the benchmark with the reason when the pictures differ.
inline bool checkSame(benchmark::State& state, const raster::Image& ours,
                      const CairoFrame& theirs) {
  std::string why;
  if (samePixels(ours, theirs, why)) return true;
  state.SkipWithError(why.c_str());
  return false;
}

}  // namespace rasterpeer
