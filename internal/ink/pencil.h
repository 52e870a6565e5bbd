// The pencil: graphite deposited on a grainy paper. Stamps are placed along the smoothed curve
// at a fixed spacing with a jitter that depends only on their index; each deposits into tiles
// of 128 × 128 texture pixels anchored at the stroke's first point, where a value-noise paper
// grain decides how much sticks. Tile buffers are made only for visible tiles and held in a
// window-wide budget of 32 MiB, least recently used out. UI thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/doc/list.h"
#include "internal/ink/mask.h"
#include "internal/ink/shape.h"

namespace plenith::ink {

// The lowbias32 hash of (x, y), and value noise in 0..1 from its low 16 bits.
uint32_t pencilHash(int64_t x, int64_t y);
double pencilNoise(double x, double y);
// Texture pixels per stroke unit for a device resolution: a power of two from 2 to 32; 0 for
// a resolution that is not positive and finite.
double pencilTextureScale(double deviceScale, double sx, double sy);

struct pencilStamp {
  float x = 0, y = 0;  // relative to the stroke's first point
  float radius = 0;
  float force = 0;
};

struct pencilCell {
  int64_t x = 0, y = 0;
  friend bool operator==(const pencilCell&, const pencilCell&) = default;
};
struct pencilCellHash {
  size_t operator()(const pencilCell& c) const noexcept {
    return std::hash<int64_t>()(c.x) * 31 ^ std::hash<int64_t>()(c.y);
  }
};

struct pencilArea {
  int64_t minX = 0, minY = 0, maxX = 0, maxY = 0;
  bool empty() const { return minX >= maxX || minY >= maxY; }
  friend bool operator==(const pencilArea&, const pencilArea&) = default;
};

class pencilStroke;

struct pencilTile {
  std::weak_ptr<pencilStroke> owner;
  pencilCell cell;
  pencilArea area;       // the part of the cell stamps touch, corners on multiples of 16
  pencilArea allocated;  // the area the buffers were made for
  int64_t bytes = 0;     // charge in the budget; 0 without buffers
  std::vector<int64_t> ids;  // permanent stamps touching it, in placement order
  size_t applied = 0;        // of ids, deposited into base
  bool dirty = true;
  std::vector<uint8_t> base, paper;
  inkTileImage pixels;  // (v, v, v, v); the painter's bitmap once drawn
  bool bitmap = false;
  bool linked = false;
  std::list<std::shared_ptr<pencilTile>>::iterator entry;
  doc::List<doc::InkCut> cuts;

  int64_t W() const { return area.maxX - area.minX + 4; }
  int64_t H() const { return area.maxY - area.minY + 4; }
  // Deposits one stamp into base or into pixels.
  void deposit(bool intoBase, const pencilStamp& s, double T);
};

// The window's budget of pencil tile buffers.
class pencilTextures {
 public:
  static constexpr int64_t kBudget = 32 << 20;
  // Makes sure the tile holds buffers for its area, charging the budget, and marks it the most
  // recently used.
  void hold(const std::shared_ptr<pencilTile>& t, double width, double T);
  // Releases one tile's buffers; its stamps stay, and come back on its next paint.
  void remove(pencilTile& t);
  // Releases the buffers of tiles no longer their owner's.
  void prune();
  void clear();
  int64_t bytes() const { return bytes_; }
  size_t size() const { return lru_.size(); }

 private:
  std::list<std::shared_ptr<pencilTile>> lru_;
  int64_t bytes_ = 0;
};

class pencilStroke : public std::enable_shared_from_this<pencilStroke> {
 public:
  // Caps on the work stamps may cost: stamps per stroke (the rest of a longer stroke paints as
  // a plain line) and stamps recorded per tile (graphite has long saturated by then).
  static constexpr int64_t kMaxStamps = 250000;
  static constexpr size_t kMaxTileStamps = 16384;
  // A stamp reaching further than this many texture pixels is not textured.
  static constexpr double kMaxReach = 1024;

  bool live = false;
  doc::List<float> points, pressure;  // the saved lists last prepared
  double width = 0;
  float originX = 0, originY = 0;
  int64_t n = 0, segment = 0;
  double distance = 0, next = 0;
  std::vector<pencilStamp> stamps, tail;
  double scale = 0;  // T
  std::unordered_map<pencilCell, std::shared_ptr<pencilTile>, pencilCellHash> tiles;
  std::vector<std::shared_ptr<pencilTile>> ordered;
  std::unordered_map<pencilCell, std::vector<int64_t>, pencilCellHash> tailIDs;
  // Where the stamps stopped at kMaxStamps: the curve from there on, drawn as a line.
  std::vector<inkPoint> rest;
  bool untextured = false;  // stamps too large to texture: the whole stroke paints as a line

  // Brings stamps and tiles up to date. same: for a saved stroke, its lists are the ones last
  // prepared. stable: the curve index up to which stamps are final.
  void prepare(std::span<const float> pts, std::span<const float> force, bool same,
               int64_t stable, double w, double T, std::span<const inkPoint> curves);
  // Whether it is current for these inputs.
  bool current(int64_t count, double w, double T, bool same) const {
    return n == count && width == w && scale == T && (live || same);
  }
  // Redraws a tile's pixels: permanent stamps into base once, then tail stamps and cuts.
  void update(pencilTile& t, inkMaskCache& masks, const doc::List<doc::InkCut>& cuts);

 private:
  void reset(std::span<const inkPoint> curves);
  template <typename F>
  void impressions(std::span<const inkPoint> curves, std::span<const float> force, int64_t from,
                   int64_t to, int64_t first, F&& fn);
  template <typename F>
  void cells(const pencilStamp& s, F&& fn) const;
  std::shared_ptr<pencilTile> tile(pencilCell c, const pencilStamp& s, bool create);
  void indexStamp(int64_t i);
};

}  // namespace plenith::ink
