// Atlas is one texture of small images packed on shelves: permanent cells fill shelves from
// the top edge down, transient cells from the bottom edge up. It grows by doubling up to
// 4096 x 4096, can re-pack its live cells, and logs its writes so that consumers upload or
// redraw only what changed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "vexo/internal/scene/rect.h"

namespace vexo::scene {

// The side an atlas grows to at most; a cell takes its size plus a gutter of one pixel.
inline constexpr int64_t MaxAtlasSide = 4096;

class Atlas {
 public:
  int64_t BPP = 0;
  int64_t W = 0;
  int64_t H = 0;
  // W x H x BPP bytes, rows top to bottom: coverage bytes or premultiplied RGBA.
  std::vector<uint8_t> Pix;

  // Cell positions become invalid whenever the generation changes.
  uint64_t Generation() const { return gen_; }
  // Counts pixel writes.
  uint64_t Version() const { return version_; }

  // A cell of w x h pixels (plus a one-pixel gutter right and below), or nothing when the
  // free rows cannot hold it.
  std::optional<std::pair<int64_t, int64_t>> Alloc(int64_t w, int64_t h);
  std::optional<std::pair<int64_t, int64_t>> AllocTransient(int64_t w, int64_t h);
  // Forgets every transient shelf; pixels, version and log stay.
  void ResetTransient();
  // Copies a w x h image (rows stride bytes apart) into the cell at (x, y), clears its
  // gutters and logs the change. A cell or source out of range is ignored.
  void Put(int64_t x, int64_t y, int64_t w, int64_t h, std::span<const uint8_t> src,
           int64_t stride);

  struct ChangeList {
    std::vector<IRect> Rects;
    // Everything must be taken as changed.
    bool All = false;
  };
  // What changed since a consumer's mark (the generation and version it last synchronised).
  ChangeList Changes(uint64_t generation, uint64_t version) const;
  // Doubles the atlas (up to 4096 on each side); permanent cells keep their coordinates,
  // transient ones are dropped. False when already at the largest size.
  bool Grow();
  // Re-packs the live cells given as rectangles; their new top-left corners in input order,
  // or nothing (and no change) when they do not fit or one lies outside the atlas.
  std::optional<std::vector<std::pair<int64_t, int64_t>>> Repack(std::span<const IRect> live);
  // Zeroes the pixels and forgets every shelf.
  void Reset();

 private:
  friend Atlas NewAtlas(int64_t bpp, int64_t size);

  struct change {
    uint64_t version = 0;
    IRect r;
  };
  struct shelf {
    int64_t y = 0;
    int64_t h = 0;
    int64_t x = 0;
  };

  static std::optional<std::pair<int64_t, int64_t>> alloc(int64_t W, int64_t H, int64_t w,
                                                          int64_t h, std::vector<shelf>& list,
                                                          int64_t& bottom, int64_t& top,
                                                          bool transient);
  void changedAll();

  uint64_t gen_ = 1;
  uint64_t version_ = 0;
  std::vector<change> log_;
  std::vector<shelf> shelves_;
  std::vector<shelf> transient_;
  int64_t bottom_ = 0;
  int64_t top_ = 0;
};

// A square atlas of size x size zeroed pixels with bpp bytes per pixel (1 or 4).
Atlas NewAtlas(int64_t bpp, int64_t size);

}  // namespace vexo::scene
