// Caches of drawable stroke shapes, and indexes that let painters skip strokes off screen:
//   inkShapeCache     one shape per stroke and zoom level (line, curves, brush)
//   notebookInkCache  the ink of the 16 notebook sheets shown last, in two layers, with bounds
//   pdfMarkIndex      the marks of each PDF page, with bounds computed per page on demand
//
// Strokes are compared by the identity of their point lists, never by contents: the document
// never changes a stored list in place. Every entry keeps the list (or record) it was built
// from, so a freed list whose storage is reused by a new stroke can never hit a stale entry.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/ink/brush.h"
#include "internal/ink/shape.h"
#include "vexo/base/geometry.h"

namespace plenith::ink {

class pencilStroke;

// Bounds in the stroke's own units.
struct inkBounds {
  float left = 0, top = 0, right = 0, bottom = 0;

  inkBounds expand(float half) const { return {left - half, top - half, right + half, bottom + half}; }
  // Touching edges overlap.
  bool overlaps(const inkBounds& o) const {
    return left <= o.right && right >= o.left && top <= o.bottom && bottom >= o.top;
  }
  friend bool operator==(const inkBounds&, const inkBounds&) = default;
};

// The bounds of the finite samples; zero without one.
inkBounds boundsOfInkPoints(std::span<const float> points);
// boundsOfInkPoints grown by half the pen's ink extent.
inkBounds boundsOfInk(std::span<const float> points, const doc::PenKind& pen, double width);

// Same length and, when not empty, the same storage.
inline bool sameList(const doc::List<float>& a, const doc::List<float>& b) {
  return a.SameStorage(b) || (a.empty() && b.empty());
}

// The key of a cached shape: the ID of an ink card, notebook stroke or PDF ink mark ("n:",
// "s:" and "m:" keep them apart), or the generation number of a stroke without an ID
// (mind-map handwriting).
struct inkKey {
  doc::ID id;  // shares the record's text: making a key allocates nothing
  uint64_t gen = 0;

  static inkKey ID(const doc::ID& id) { return {id, 0}; }
  static inkKey Topic(uint64_t gen) { return {{}, gen}; }
  friend bool operator==(const inkKey& a, const inkKey& b) = default;
};
struct inkKeyHash {
  size_t operator()(const inkKey& k) const noexcept {
    return std::hash<doc::ID>()(k.id) ^ std::hash<uint64_t>()(k.gen);
  }
};

// The drawable form of one stroke at one zoom level.
struct inkShape {
  doc::List<float> points;  // the list it was built from, not a copy
  inkBounds bounds;         // of the points, without the width
  int level = 0;
  std::vector<inkPoint> line;
  std::optional<std::vector<inkPoint>> curves;  // kept only when asked for; dropped by the brush
  inkBrush brush;
  // How many finite samples the shape was built from; samples that are not finite are left out
  // of drawing and bounds.
  int64_t samples = 0;
  // The pencil's stamps and texture tiles, kept when the shape is rebuilt for another level.
  std::shared_ptr<pencilStroke> pencil;
};

class inkShapeCache {
 public:
  // The shape of the stroke under key at the zoom: reused for the same points and level; a new
  // level rebuilds the line and takes over the bounds.
  inkShape& inkShapeFor(const inkKey& key, const doc::List<float>& points, bool keepCurves,
                        double zoom);
  inkShape& inkShapeOf(const doc::ID& id, const doc::List<float>& points, double zoom) {
    return inkShapeFor(inkKey::ID(id), points, false, zoom);
  }

  // Drops the entries of strokes that no longer exist, when the cache holds more entries than
  // the canvas has nodes, marks and notebook strokes plus the handwriting strokes given by
  // their generation numbers.
  void prune(const doc::Canvas& c, std::span<const uint64_t> topicStrokes);

  size_t size() const { return shapes_.size(); }
  void clear() { shapes_.clear(); }

 private:
  std::unordered_map<inkKey, inkShape, inkKeyHash> shapes_;
};

// The bounds of strokes by their points' storage (boundsOfInkPoints), for hit tests over many
// strokes. An entry keeps its list, so that its storage is not reused while it stands.
class inkBoundsCache {
 public:
  static constexpr size_t kEntries = size_t(1) << 16;  // then it starts over
  const inkBounds& of(const doc::List<float>& points);
  // Drops the entries of lists no card of c holds any more, when there are more entries than
  // cards (so that replaced strokes do not stay in memory).
  void prune(const doc::Canvas& c);
  size_t size() const { return bounds_.size(); }

 private:
  struct entry {
    doc::List<float> points;
    inkBounds bounds;
  };
  std::unordered_map<const std::vector<float>*, entry> bounds_;
};

// The finite samples of points: the list itself when all are finite, else a filtered copy in
// scratch. A trailing odd value is dropped.
std::span<const float> finiteInk(std::span<const float> points, std::vector<float>& scratch);

// One stroke of a notebook sheet and its bounds.
struct sheetInk {
  std::shared_ptr<const doc::Stroke> stroke;
  inkBounds bounds;
};

struct inkPageEntry {
  std::shared_ptr<const doc::Sheet> sheet;  // null: an empty slot
  uint64_t used = 0;
  // Layer 0: highlights and marker strokes, painted under layer 1 (every other stroke).
  std::array<std::vector<sheetInk>, 2> layers;
};

// The ink of the notebook sheets shown last, least recently used out.
class notebookInkCache {
 public:
  static constexpr size_t kSheets = 16;
  // The entry of the sheet (the same object), filled on first use.
  const inkPageEntry& page(const std::shared_ptr<const doc::Sheet>& sheet);

 private:
  std::array<inkPageEntry, kSheets> pages_;
  uint64_t tick_ = 0;
};

struct indexedMark {
  std::shared_ptr<const doc::Mark> mark;
  inkBounds bounds;
};

// The marks of a document grouped by PDF page.
class pdfMarkIndex {
 public:
  // The marks of one page in document order, with the bounds of their ink. A changed mark
  // list is regrouped; pages whose marks are all unchanged keep their bounds.
  const std::vector<indexedMark>& page(const std::vector<std::shared_ptr<const doc::Mark>>& marks,
                                       const doc::ID& asset, int64_t page);

 private:
  struct markPage {
    std::string asset;
    int64_t page = 0;
    friend bool operator==(const markPage&, const markPage&) = default;
  };
  struct markPageHash {
    size_t operator()(const markPage& p) const noexcept {
      return std::hash<std::string>()(p.asset) ^ std::hash<int64_t>()(p.page);
    }
  };
  struct indexedMarkPage {
    std::vector<indexedMark> entries;
    bool bounded = false;
  };
  bool sameSource(const std::vector<std::shared_ptr<const doc::Mark>>& marks) const;

  std::vector<std::shared_ptr<const doc::Mark>> source_;  // held: the marks it was built from
  bool built_ = false;
  std::unordered_map<markPage, indexedMarkPage, markPageHash> pages_;
};

// Copies the bounds of old into fresh when every mark matches (kind, pen, width and the same
// points list); true when all matched.
bool reuseMarkBounds(std::vector<indexedMark>& fresh, const std::vector<indexedMark>& old);

// The visible part of a page drawn at (x, y, w, h) with scale screen pixels per page unit, in
// page units and grown by 1 screen pixel; nothing when the page is not visible.
std::optional<inkBounds> localInkView(const vexo::base::Rect& visible, float x, float y, float w,
                                      float h, float scale);

}  // namespace plenith::ink
