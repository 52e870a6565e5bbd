// Page images: the arithmetic by which PDF pages are drawn from rendered images. A page is
// rendered at a power-of-two pixel width that follows its width on screen; a whole-page image
// serves up to 2048 pixels, and above that 1024-pixel tiles of the visible part cover it. A
// per-window cache holds the images within a byte budget and evicts by frame age, never an
// image drawn in the current frame.
//
// A whole-page image is also held to kMaxWholePixels, so a tall, narrow page gets a narrower
// whole-page image and tiles for the rest instead of one image of gigapixels.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "internal/doc/types.h"
#include "vexo/base/geometry.h"
#include "vexo/pdf/pdf.h"

namespace plenith::cards {

inline constexpr int64_t kMinRenderWidth = 128;
inline constexpr int64_t kMaxRenderWidth = 32768;
inline constexpr int64_t kMaxWholeWidth = 2048;
inline constexpr int64_t kTileSide = 1024;
inline constexpr int64_t kMaxWholePixels = int64_t{16} << 20;    // one whole-page image
inline constexpr int64_t kPageCacheBytes = int64_t{256} << 20;  // 268,435,456

// The smallest power of two from kMinRenderWidth up that covers a page's device width, at most
// kMaxRenderWidth.
int64_t renderWidth(double deviceWidth);

// ⌈width × H / W⌉: the page's pixel height at a whole-page width. None for a page without a
// positive, finite size, a width below 1, or a height past what the engine renders.
std::optional<int64_t> pagePixelHeight(int64_t width, vexo::pdf::Size page);

// The width of the whole-page image for a render width: min(width, kMaxWholeWidth), halved
// while the page at it would pass kMaxWholePixels; 0 when not even one pixel's width fits.
int64_t wholeWidth(int64_t width, vexo::pdf::Size page);

// How a page covering a device width is drawn.
struct pagePlan {
  int64_t whole = 0;  // the whole-page image's width; 0 for none
  int64_t tiles = 0;  // the whole-page width the tiles are cut from; 0 for no tiles
  friend bool operator==(const pagePlan&, const pagePlan&) = default;
};

// None for a page without a positive, finite size (nothing to draw but white).
std::optional<pagePlan> planPage(double deviceWidth, vexo::pdf::Size page);

struct pageTile {
  int64_t col = 0;
  int64_t row = 0;
  vexo::base::IRect px;    // its pixels in the whole page rendered at the tiles' width
  vexo::base::RectD at;    // where it is drawn, in painter units
};

// The tiles of a page rendered at `width` and shown in `rect` (painter units) that meet `view`,
// rows top to bottom, each row left to right. Each is at most kTileSide square.
std::vector<pageTile> visibleTiles(int64_t width, vexo::pdf::Size page, vexo::base::RectD rect,
                                   vexo::base::RectD view);

// One cached image: a whole page (tileX and tileY -1) or a tile, of an asset's page rendered at
// a whole-page width.
struct pageKey {
  doc::ID asset;
  int64_t page = 0;
  int64_t width = 0;
  int64_t tileX = -1;
  int64_t tileY = -1;
  friend bool operator==(const pageKey&, const pageKey&) = default;
};

// Images by key within a byte budget. `frame` is the caller's frame counter: an image is stamped
// with the frame that last drew or made it, and eviction takes the oldest stamps first but never
// the current frame's, so the cache stays over budget while one frame's images alone pass it.
template <typename V>
class pageCache {
 public:
  explicit pageCache(int64_t budget = kPageCacheBytes) : budget_(budget) {}

  // The image, stamped as drawn in this frame; null when absent.
  const V* draw(const pageKey& k, uint64_t frame) {
    auto it = images_.find(k);
    if (it == images_.end()) return nullptr;
    stamp(it, frame);
    return &it->second.value;
  }
  bool contains(const pageKey& k) const { return images_.contains(k); }

  // The widest cached whole-page image of the page; null when there is none.
  const pageKey* nearest(const doc::ID& asset, int64_t page) const {
    auto it = images_.upper_bound(
        pageKey{asset, page, std::numeric_limits<int64_t>::max(), -1, -1});
    if (it == images_.begin()) return nullptr;
    --it;
    const pageKey& k = it->first;
    if (k.asset != asset || k.page != page || k.tileX != -1 || k.tileY != -1) return nullptr;
    return &k;
  }

  // Stores an image made in this frame (over one of the same key), then evicts.
  void put(const pageKey& k, V v, int64_t bytes, uint64_t frame) {
    erase(k);
    auto it = images_.emplace(k, entry{std::move(v), frame, bytes}).first;
    ages_.emplace(frame, &it->first);
    bytes_ += bytes;
    evict(frame);
  }

  // While over budget, drops the image with the oldest stamp before this frame.
  void evict(uint64_t frame) {
    while (bytes_ > budget_ && !ages_.empty() && ages_.begin()->first < frame)
      erase(*ages_.begin()->second);
  }

  void erase(const pageKey& k) {
    auto it = images_.find(k);
    if (it == images_.end()) return;
    ages_.erase({it->second.used, &it->first});
    bytes_ -= it->second.bytes;
    images_.erase(it);
  }
  // Every image of an asset.
  void eraseAsset(const doc::ID& asset) {
    const int64_t lo = std::numeric_limits<int64_t>::min();
    auto it = images_.lower_bound(pageKey{asset, lo, lo, lo, lo});
    while (it != images_.end() && it->first.asset == asset) {
      ages_.erase({it->second.used, &it->first});
      bytes_ -= it->second.bytes;
      it = images_.erase(it);
    }
  }
  void clear() {
    ages_.clear();
    images_.clear();
    bytes_ = 0;
  }

  int64_t bytes() const { return bytes_; }
  size_t size() const { return images_.size(); }

 private:
  struct entry {
    V value;
    uint64_t used = 0;
    int64_t bytes = 0;
  };
  // A page's whole-page images lie together, narrowest first, so nearest is one search.
  struct byPlace {
    bool operator()(const pageKey& a, const pageKey& b) const {
      return std::tie(a.asset, a.page, a.tileX, a.tileY, a.width) <
             std::tie(b.asset, b.page, b.tileX, b.tileY, b.width);
    }
  };
  using map = std::map<pageKey, entry, byPlace>;

  void stamp(typename map::iterator it, uint64_t frame) {
    if (it->second.used == frame) return;
    ages_.erase({it->second.used, &it->first});
    it->second.used = frame;
    ages_.emplace(frame, &it->first);
  }

  int64_t budget_;
  int64_t bytes_ = 0;
  map images_;
  std::set<std::pair<uint64_t, const pageKey*>> ages_;  // (stamp, key in images_)
};

}  // namespace plenith::cards
