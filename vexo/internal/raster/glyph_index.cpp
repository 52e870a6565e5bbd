#include <algorithm>
#include <climits>
#include <cmath>
#include <thread>

#include "vexo/internal/raster/band.h"

namespace vexo::raster {

void mergeRows(std::vector<std::pair<int64_t, int64_t>>& rows) {
  if (rows.size() < 2) return;
  std::sort(rows.begin(), rows.end());
  size_t kept = 0;
  for (size_t k = 1; k < rows.size(); ++k) {
    if (rows[k].first < rows[kept].second) {
      rows[kept].second = std::max(rows[kept].second, rows[k].second);
    } else {
      rows[++kept] = rows[k];
    }
  }
  rows.resize(kept + 1);
}

glyphIndex::basis glyphIndex::basisOf(const scene::Scene& s) {
  basis b;
  if (const scene::Atlas* a = s.MaskAtlas.get()) {
    b.atlas = true;
    b.w = a->W;
    b.h = a->H;
    b.bpp = a->BPP;
    b.bytes = a->Pix.size();
  }
  b.contrast = s.Text.Contrast;
  b.gamma = s.Text.GammaRatios;
  return b;
}

void glyphIndex::start(const scene::Scene& s, const scene::Differ* kept) {
  const uint64_t last = 2 * frame_;
  ++frame_;
  planned_.clear();
  partStarts_.assign(1, 0);
  // A run built or kept for the last scene whose glyphs are the same bytes at the same place
  // indexes the same way, unless the atlas's shape or the corrections changed.
  basis b = basisOf(s);
  b.diffed = kept != nullptr;
  bool carry = kept && b == basis_;
  basis_ = b;
  if (s.Ops.size() > n_) {
    n_ = std::max(s.Ops.size(), 2 * n_);
    stamps_ = std::make_unique<std::atomic<uint64_t>[]>(n_);
    runs_.resize(n_);
    carry = false;
  }
  if (carry) {
    const uint64_t ready = 2 * frame_;
    for (size_t i = 0; i < s.Ops.size(); ++i) {
      if (stamps_[i].load(std::memory_order_relaxed) == last && kept->Kept(int64_t(i))) {
        stamps_[i].store(ready, std::memory_order_relaxed);
      }
    }
  }
}

int64_t glyphIndex::plan(const scene::Scene& s, std::span<const IRect> areas,
                         std::span<const IRect> bounds, int64_t from, int64_t to,
                         int64_t most) {
  planned_.clear();
  partStarts_.assign(1, 0);
  const uint64_t ready = 2 * frame_;
  int64_t n = std::min<int64_t>({to, int64_t(s.Ops.size()), int64_t(bounds.size()),
                                 int64_t(n_)});
  int64_t glyphs = 0;
  for (int64_t i = std::max<int64_t>(from, 0); i < n; ++i) {
    const scene::Op& op = s.Ops[size_t(i)];
    if (op.Kind != scene::Kind::GlyphRun) continue;
    const IRect& b = bounds[size_t(i)];
    int64_t g = runGlyphs(s, op);
    if (g == 0 || b.Empty() || stamps_[size_t(i)].load(std::memory_order_relaxed) == ready) {
      continue;
    }
    if (std::none_of(areas.begin(), areas.end(), [&](const IRect& a) { return a.Overlaps(b); })) {
      continue;
    }
    planned_.push_back(i);
    glyphs += g;
  }
  if (planned_.empty()) return 0;
  // Parts of about equal glyphs, few enough that each is worth claiming.
  int64_t parts = std::clamp<int64_t>(glyphs / minPartGlyphs, 1, std::max<int64_t>(most, 1));
  int64_t done = 0;
  for (size_t k = 0; k < planned_.size(); ++k) {
    done += runGlyphs(s, s.Ops[size_t(planned_[k])]);
    if (done * parts >= glyphs * int64_t(partStarts_.size()) && k + 1 < planned_.size()) {
      partStarts_.push_back(int64_t(k + 1));
    }
  }
  partStarts_.push_back(int64_t(planned_.size()));
  return int64_t(partStarts_.size()) - 1;
}

void glyphIndex::build(const scene::Scene& s, int64_t part) {
  if (part < 0 || size_t(part) + 1 >= partStarts_.size()) return;
  for (int64_t k = partStarts_[size_t(part)]; k < partStarts_[size_t(part) + 1]; ++k) {
    find(s, size_t(planned_[size_t(k)]));
  }
}

int64_t glyphIndex::runGlyphs(const scene::Scene& s, const scene::Op& op) {
  int64_t end = std::min<int64_t>(op.End, int64_t(s.Glyphs.size()));
  return std::max<int64_t>(end - std::max<int64_t>(op.Start, 0), 0);
}

const glyphIndex::run* glyphIndex::last(size_t i) const {
  if (i >= n_ || stamps_[i].load(std::memory_order_acquire) == 0) return nullptr;
  return &runs_[i];
}

const glyphIndex::run* glyphIndex::find(const scene::Scene& s, size_t i) {
  if (i >= n_) return nullptr;
  return onceAFrame(stamps_[i], frame_, true, runs_[i], [&](run& r) { index(s, i, r); });
}

void glyphIndex::index(const scene::Scene& s, size_t i, run& r) const {
  const scene::Op& op = s.Ops[i];
  r.transformed = false;
  r.start = std::max<int64_t>(op.Start, 0);
  const int64_t count = runGlyphs(s, op);
  r.at.resize(size_t(count));
  r.blocks.resize(size_t((count + perBlock - 1) / perBlock));
  const scene::Atlas* a = s.MaskAtlas.get();
  const scene::TextParams& tp = s.Text;
  bool plain = a && a->BPP >= 1 && int64_t(a->Pix.size()) >= a->W * a->H * a->BPP;
  // Coverage as it is: shapes always, text only without contrast and gamma.
  const bool asIs = tp.Contrast == 0 && tp.GammaRatios == decltype(tp.GammaRatios){};
  // Held in locals: the stores below could otherwise alias the atlas's sizes.
  const int64_t aw = a ? a->W : 0, ah = a ? a->H : 0;
  const scene::Glyph* gs = s.Glyphs.data() + r.start;
  std::array<int64_t, 2>* at = r.at.data();
  bool transformed = false;
  // The rows of the glyphs met so far on the line under way; lines come one after another.
  r.rows.clear();
  int64_t line0 = 0, line1 = 0;
  for (int64_t k0 = 0; k0 < count; k0 += perBlock) {
    const int64_t k1 = std::min(count, k0 + perBlock);
    // The union of the cells that cover any pixel; the empty box when none does.
    int64_t x0 = INT64_MAX, y0 = INT64_MAX, x1 = INT64_MIN, y1 = INT64_MIN;
    for (int64_t k = k0; k < k1; ++k) {
      const scene::Glyph& g = gs[k];
      int64_t gx = roundPixel(g.X), gy = roundPixel(g.Y);
      at[k] = {gx, gy};
      transformed |= g.Transform.Set;
      // Every test on every glyph, without a branch for each: most runs are plain throughout.
      plain &= (!(g.Colored | g.Subpixel | g.Thin)) & (asIs | g.Linear) & (g.Page == 0) &
               (g.Color.A == 255) & (int64_t(g.U) + g.UW <= aw) & (int64_t(g.V) + g.VH <= ah);
      if (g.UW != 0 && g.VH != 0) {
        x0 = std::min(x0, gx);
        y0 = std::min(y0, gy);
        x1 = std::max(x1, gx + g.UW);
        y1 = std::max(y1, gy + g.VH);
        if (gy < line1 && gy + g.VH > line0) {
          line0 = std::min(line0, gy);
          line1 = std::max(line1, gy + g.VH);
        } else {
          if (line0 < line1) r.rows.push_back({line0, line1});
          line0 = gy;
          line1 = gy + g.VH;
        }
      }
    }
    r.blocks[size_t(k0 / perBlock)] = {x0 < x1 ? IRect{x0, y0, x1, y1} : IRect{}, k0, k1};
  }
  if (line0 < line1) r.rows.push_back({line0, line1});
  mergeRows(r.rows);
  r.transformed = transformed;
  r.plain = plain;
}

}  // namespace vexo::raster
