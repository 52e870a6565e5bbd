/*
 * Reduces damage to a few separated scissors and finds the ops whose pipeline keys changed.
 * Part::Set clips the rectangles to the target, merges them through addRect, does both again after
 * a round of widening, then clamps the edges to int32. Pipelines folds batch keys into one key per
 * op: Damage fills the current keys and Remember swaps them into the remembered slot, so Damage
 * has to run before Remember in a frame.
 */
#include "vexo/internal/gpu/damage.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace vexo::gpu {

using scene::IRect;

namespace {

IRect unionOf(const IRect& a, const IRect& b) {
  return {std::min(a.MinX, b.MinX), std::min(a.MinY, b.MinY), std::max(a.MaxX, b.MaxX),
          std::max(a.MaxY, b.MaxY)};
}

int64_t areaOf(const IRect& r) { return r.Empty() ? 0 : r.Dx() * r.Dy(); }

// With a gap of 8, a box ending at 10 merges with one starting at 17, since 17 < 18, but not with
// one starting at 18. Both axes must pass.
bool near(const IRect& p, const IRect& r) {
  return p.MinX - DirtyGap < r.MaxX && r.MinX < p.MaxX + DirtyGap &&
         p.MinY - DirtyGap < r.MaxY && r.MinY < p.MaxY + DirtyGap;
}

int32_t edge(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                     std::numeric_limits<int32_t>::max()));
}

Scissor scissorOf(const IRect& r) { return {edge(r.MinX), edge(r.MinY), edge(r.MaxX), edge(r.MaxY)}; }

}  // namespace

void addRect(std::vector<IRect>& list, IRect r) {
  if (r.Empty()) return;
  for (size_t i = 0; i < list.size();) {
    if (near(list[i], r)) {
      r = unionOf(r, list[i]);
      list.erase(list.begin() + std::ptrdiff_t(i));
      // The grown box may now reach rectangles already passed over, so the scan starts again.
      i = 0;
      continue;
    }
    ++i;
  }
  list.push_back(r);
  if (list.size() <= MaxDirty) return;
  size_t bi = 0, bj = 1;
  int64_t best = std::numeric_limits<int64_t>::max();
  for (size_t i = 0; i < list.size(); ++i) {
    for (size_t j = i + 1; j < list.size(); ++j) {
      int64_t extra = areaOf(unionOf(list[i], list[j])) - areaOf(list[i]) - areaOf(list[j]);
      if (extra < best) {
        best = extra;
        bi = i;
        bj = j;
      }
    }
  }
  IRect u = unionOf(list[bi], list[bj]);
  // bj is above bi, so erasing it first leaves bi valid.
  list.erase(list.begin() + std::ptrdiff_t(bj));
  list.erase(list.begin() + std::ptrdiff_t(bi));
  // The merged box may now come near another rectangle, so it goes through the scan too. With two
  // entries removed, the list cannot exceed MaxDirty again.
  addRect(list, u);
}

bool Part::Set(std::span<const IRect> damage, int64_t width, int64_t height, const Widen& widen) {
  rects_.clear();
  IRect B{0, 0, std::max<int64_t>(width, 0), std::max<int64_t>(height, 0)};
  for (const IRect& d : damage) addRect(rects_, d.Intersect(B));
  if (widen) {
    // Widening only grows the rectangles within the target, so it settles; the bound is a
    // guard against a callback that does not.
    for (int round = 0; round < 64 && !rects_.empty(); ++round) {
      grown_.assign(rects_.begin(), rects_.end());
      grown_ = widen(std::move(grown_));
      next_.clear();
      for (const IRect& g : grown_) addRect(next_, g.Intersect(B));
      // After the swap next_ holds the previous round, which the settled test compares against.
      std::swap(rects_, next_);
      bool settled = std::all_of(rects_.begin(), rects_.end(), [&](const IRect& r) {
        return std::any_of(next_.begin(), next_.end(), [&](const IRect& o) {
          return o.MinX <= r.MinX && o.MinY <= r.MinY && r.MaxX <= o.MaxX && r.MaxY <= o.MaxY;
        });
      });
      if (settled) break;
    }
  }
  Rects.clear();
  int64_t total = 0;
  for (const IRect& r : rects_) {
    Rects.push_back(scissorOf(r));
    total += areaOf(r);
  }
  // Merged rectangles do not overlap, so total counts no pixel twice. On a 100×100 target a 100×49
  // strip gives 9800 < 10000 and passes, while 100×50 does not.
  return 2 * total < B.Dx() * B.Dy();
}

Scissor Part::Bounds() const {
  Scissor b;
  bool any = false;
  for (const Scissor& r : Rects) {
    if (r.Empty()) continue;
    if (!any) {
      b = r;
      any = true;
    } else {
      b = {std::min(b.Left, r.Left), std::min(b.Top, r.Top), std::max(b.Right, r.Right),
           std::max(b.Bottom, r.Bottom)};
    }
  }
  return b;
}

std::string Part::String() const {
  Scissor b = Bounds();
  std::string first = fmt::format("{}×{} at {},{}", int64_t(b.Right) - b.Left,
                                  int64_t(b.Bottom) - b.Top, b.Left, b.Top);
  if (Rects.size() < 2) return first;
  int64_t sum = 0;
  for (const Scissor& r : Rects) sum += r.area();
  return fmt::format("{} rectangles of {} pixels in {}", Rects.size(), sum, first);
}

std::vector<IRect> Pipelines::Damage(const Builder& b, const Key& key, const scene::Differ& d,
                                     std::vector<IRect> damage, bool held) {
  const auto& start = b.OpStart;
  size_t n = start.empty() ? 0 : start.size() - 1;
  keys_.assign(n, 0);
  size_t op = 0;
  for (size_t j = 0; j < b.Batches.size(); ++j) {
    const Batch& bt = b.Batches[j];
    int64_t s = bt.Start, e = bt.Start + bt.Count;
    while (op < n && start[op + 1] <= s) ++op;
    uint64_t k = key(j);
    // op itself stays put, because the instances of one op may span several batches.
    for (size_t i = op; i < n && start[i] < e; ++i) {
      // Multiplying after each key makes the order of batches count; an op without instances keeps
      // 0.
      if (start[i] < start[i + 1]) keys_[i] = (k ^ keys_[i]) * 1099511628211ull;
    }
  }
  // The keys are complete by now, so Remember can store them even for a frame that was not held.
  if (!held) return damage;
  auto bounds = d.Bounds();
  for (size_t k = 0; k < n; ++k) {
    auto a = d.Match(int64_t(k));
    if (!a || *a < 0 || size_t(*a) >= last_.size()) continue;
    if (keys_[k] != last_[size_t(*a)] && k < bounds.size()) damage.push_back(bounds[k]);
  }
  return damage;
}

void Pipelines::Remember() { std::swap(last_, keys_); }

}  // namespace vexo::gpu
