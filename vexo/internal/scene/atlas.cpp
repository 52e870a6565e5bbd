/*
 * Packs small images into one pixel buffer and records what was written. A caller asks for a cell
 * and then fills it with Put; allocation only moves shelf cursors and leaves the pixels alone.
 * Permanent and transient shelves share the rows between bottom_ and top_, so no new shelf of
 * either kind opens once the two marks meet. Grow, Repack and Reset start a new generation, after
 * which Changes reports everything to a consumer holding an older one.
 */
#include "vexo/internal/scene/atlas.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace vexo::scene {
namespace {

constexpr int64_t maxSize = MaxAtlasSide;
constexpr size_t logTrim = 512;
// Trimming well below the limit leaves room for 256 more writes before the next erase.
constexpr size_t logKeep = 256;
constexpr size_t maxRects = 32;

}  // namespace

Atlas NewAtlas(int64_t bpp, int64_t size) {
  Atlas a;
  a.BPP = bpp;
  a.W = size;
  a.H = size;
  a.Pix.assign(size_t(size * size * bpp), 0);
  // All rows start free; with top_ left at 0 no shelf could open.
  a.top_ = size;
  return a;
}

// Static, with its state passed in, so that Repack can try a layout on scratch shelves without
// disturbing the current ones.
std::optional<std::pair<int64_t, int64_t>> Atlas::alloc(int64_t W, int64_t H, int64_t w,
                                                        int64_t h, std::vector<shelf>& list,
                                                        int64_t& bottom, int64_t& top,
                                                        bool transient) {
  if (w < 0 || h < 0 || w + 1 > W || h + 1 > H) return std::nullopt;
  shelf* best = nullptr;
  for (shelf& s : list) {
    // A shelf may exceed the cell by about a quarter of its height plus a few rows, which limits
    // wasted rows: h = 30 accepts shelves of 31 to 40.
    if (s.h >= h + 1 && s.h <= h + (h + 1) / 4 + 3 && W - s.x >= w + 1) {
      if (!best || s.h < best->h) best = &s;
    }
  }
  if (!best) {
    int64_t room = top - bottom;
    if (room < h + 1) return std::nullopt;
    int64_t step = (h + 1) / 8 > 4 ? (h + 1) / 8 : 4;
    // Rounds h + 1 up to a multiple of step so that cells of similar height can share a shelf: h =
    // 10 gives 14 / 4 * 4 = 12. The cut to room still leaves at least h + 1 rows.
    int64_t height = std::min((h + step) / step * step, room);
    shelf s;
    if (transient) {
      top -= height;
      s.y = top;
    } else {
      s.y = bottom;
      bottom += height;
    }
    s.h = height;
    list.push_back(s);
    best = &list.back();
  }
  std::pair<int64_t, int64_t> at{best->x, best->y};
  best->x += w + 1;
  return at;
}

std::optional<std::pair<int64_t, int64_t>> Atlas::Alloc(int64_t w, int64_t h) {
  return alloc(W, H, w, h, shelves_, bottom_, top_, false);
}

std::optional<std::pair<int64_t, int64_t>> Atlas::AllocTransient(int64_t w, int64_t h) {
  return alloc(W, H, w, h, transient_, bottom_, top_, true);
}

void Atlas::ResetTransient() {
  transient_.clear();
  top_ = H;
}

void Atlas::Put(int64_t x, int64_t y, int64_t w, int64_t h, std::span<const uint8_t> src,
                int64_t stride) {
  if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > W || y + h > H || stride < w * BPP ||
      (h > 0 && int64_t(src.size()) < stride * (h - 1) + w * BPP)) {
    return;
  }
  const size_t row = size_t(w * BPP);
  for (int64_t i = 0; i < h; ++i) {
    uint8_t* dst = Pix.data() + ((y + i) * W + x) * BPP;
    if (row > 0) std::memcpy(dst, src.data() + stride * i, row);
    if (x + w < W) std::memset(dst + row, 0, size_t(BPP));
  }
  if (y + h < H) {
    int64_t end = std::min(W, x + w + 1);
    std::memset(Pix.data() + ((y + h) * W + x) * BPP, 0, size_t((end - x) * BPP));
  }
  ++version_;
  log_.push_back({version_, IRect{x, y, std::min(W, x + w + 1), std::min(H, y + h + 1)}});
  if (log_.size() > logTrim) log_.erase(log_.begin(), log_.end() - logKeep);
}

Atlas::ChangeList Atlas::Changes(uint64_t generation, uint64_t version) const {
  ChangeList out;
  if (generation != gen_) {
    out.All = true;
    return out;
  }
  if (version == version_) return out;
  // Logged versions are consecutive, so a mark is covered only if the oldest entry is at most the
  // version after it. After 513 writes the log holds 258 to 513: mark 257 is served, mark 256 gets
  // All.
  if (log_.empty() || log_.front().version > version + 1) {
    out.All = true;
    return out;
  }
  for (const change& c : log_) {
    if (c.version > version) out.Rects.push_back(c.r);
  }
  if (out.Rects.size() > maxRects) {
    IRect u;
    for (const IRect& r : out.Rects) u = u.Union(r);
    out.Rects.assign(1, u);
  }
  return out;
}

void Atlas::changedAll() {
  ++gen_;
  ++version_;
  log_.clear();
}

bool Atlas::Grow() {
  if (W >= maxSize && H >= maxSize) return false;
  int64_t nw = std::min(2 * W, maxSize), nh = std::min(2 * H, maxSize);
  std::vector<uint8_t> pix(size_t(nw * nh * BPP), 0);
  // Rows from bottom_ on belong to no permanent shelf. The shelves themselves need no update,
  // since alloc measures free width against the new W.
  for (int64_t y = 0; y < bottom_; ++y) {
    std::memcpy(pix.data() + y * nw * BPP, Pix.data() + y * W * BPP, size_t(W * BPP));
  }
  Pix = std::move(pix);
  W = nw;
  H = nh;
  transient_.clear();
  top_ = H;
  changedAll();
  return true;
}

std::optional<std::vector<std::pair<int64_t, int64_t>>> Atlas::Repack(
    std::span<const IRect> live) {
  for (const IRect& r : live) {
    if (r.Dx() < 0 || r.Dy() < 0 || r.MinX < 0 || r.MinY < 0 || r.MaxX > W || r.MaxY > H) {
      return std::nullopt;
    }
  }
  std::vector<size_t> order(live.size());
  std::iota(order.begin(), order.end(), size_t{0});
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (live[a].Dy() != live[b].Dy()) return live[a].Dy() > live[b].Dy();
    if (live[a].Dx() != live[b].Dx()) return live[a].Dx() > live[b].Dx();
    return a < b;
  });
  std::vector<shelf> shelves;
  int64_t bottom = 0, top = H;
  std::vector<std::pair<int64_t, int64_t>> at(live.size());
  for (size_t i : order) {
    auto p = alloc(W, H, live[i].Dx(), live[i].Dy(), shelves, bottom, top, false);
    // No pixel or member has been written yet, so failing here leaves the atlas as it was. A
    // rectangle as wide as the atlas fails too, having no column left for its gutter.
    if (!p) return std::nullopt;
    at[i] = *p;
  }
  // Copy every cell out before zeroing: new places may overlap old ones.
  std::vector<std::vector<uint8_t>> cells(live.size());
  for (size_t i = 0; i < live.size(); ++i) {
    const IRect& r = live[i];
    size_t row = size_t(r.Dx() * BPP);
    cells[i].resize(row * size_t(std::max<int64_t>(r.Dy(), 0)));
    for (int64_t y = 0; y < r.Dy(); ++y) {
      std::memcpy(cells[i].data() + row * y, Pix.data() + ((r.MinY + y) * W + r.MinX) * BPP,
                  row);
    }
  }
  std::fill(Pix.begin(), Pix.end(), 0);
  for (size_t i = 0; i < live.size(); ++i) {
    const IRect& r = live[i];
    size_t row = size_t(r.Dx() * BPP);
    for (int64_t y = 0; y < r.Dy(); ++y) {
      std::memcpy(Pix.data() + ((at[i].second + y) * W + at[i].first) * BPP,
                  cells[i].data() + row * y, row);
    }
  }
  shelves_ = std::move(shelves);
  bottom_ = bottom;
  transient_.clear();
  top_ = H;
  changedAll();
  return at;
}

void Atlas::Reset() {
  std::fill(Pix.begin(), Pix.end(), 0);
  shelves_.clear();
  transient_.clear();
  bottom_ = 0;
  top_ = H;
  changedAll();
}

}  // namespace vexo::scene
