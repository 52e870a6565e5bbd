#include <algorithm>
#include <cmath>

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

void glyphIndex::start(const scene::Scene& s) {
  ++frame_;
  if (s.Ops.size() > n_) {
    n_ = std::max(s.Ops.size(), 2 * n_);
    stamps_ = std::make_unique<std::atomic<uint64_t>[]>(n_);
    runs_.resize(n_);
  }
}

const glyphIndex::run* glyphIndex::find(const scene::Scene& s, size_t i) {
  if (i >= n_) return nullptr;
  const uint64_t ready = 2 * frame_, building = ready + 1;
  std::atomic<uint64_t>& stamp = stamps_[i];
  uint64_t v = stamp.load(std::memory_order_acquire);
  if (v == ready) return &runs_[i];
  if (v == building ||
      !stamp.compare_exchange_strong(v, building, std::memory_order_acq_rel,
                                     std::memory_order_acquire)) {
    return v == ready ? &runs_[i] : nullptr;
  }
  const scene::Op& op = s.Ops[i];
  run& r = runs_[i];
  r.transformed = false;
  r.blocks.clear();
  r.at.clear();
  r.start = std::max<int64_t>(op.Start, 0);
  int64_t end = std::min<int64_t>(op.End, int64_t(s.Glyphs.size()));
  r.at.reserve(size_t(std::max<int64_t>(end - r.start, 0)));
  const scene::Atlas* a = s.MaskAtlas.get();
  const scene::TextParams& tp = s.Text;
  r.plain = a && a->BPP >= 1 && int64_t(a->Pix.size()) >= a->W * a->H * a->BPP &&
            tp.Contrast == 0 && tp.GammaRatios == decltype(tp.GammaRatios){};
  for (int64_t gi = r.start; gi < end; ++gi) {
    const scene::Glyph& g = s.Glyphs[size_t(gi)];
    int64_t k = gi - r.start;
    if (k % perBlock == 0) r.blocks.push_back({IRect{}, k, k});
    block& b = r.blocks.back();
    int64_t gx = roundPixel(g.X), gy = roundPixel(g.Y);
    r.at.push_back({gx, gy});
    r.transformed |= g.Transform.Set;
    r.plain = r.plain && !g.Colored && !g.Subpixel && !g.Thin && g.Color.A == 255 &&
              int64_t(g.U) + g.UW <= a->W && int64_t(g.V) + g.VH <= a->H;
    b.box = b.box.Union(IRect{gx, gy, gx + g.UW, gy + g.VH});
    b.end = k + 1;
  }
  stamp.store(ready, std::memory_order_release);
  return &r;
}

}  // namespace vexo::raster
