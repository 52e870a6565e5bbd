/*
 * Derives bounds, simplified lines and layered page ink from strokes, and keeps the results for
 * painting and hit tests. Lookups compare lists, sheets and marks by address and recompute only
 * what changed. References handed out point into the containers, so a later lookup or prune may
 * overwrite or free what they refer to. Pruning compares sizes first and sweeps only when a cache
 * has outgrown the canvas.
 */
#include "internal/ink/cache.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace plenith::ink {

// The result views either points or scratch, so both must outlive it. Scratch is written only when
// a bad pair turns up: {1, 2, NaN, 3, 4, 5, 6} stops at i = 2, copies {1, 2}, then adds {4, 5};
// the lone 6 lies past even.
std::span<const float> finiteInk(std::span<const float> points, std::vector<float>& scratch) {
  const size_t even = points.size() / 2 * 2;
  size_t i = 0;
  while (i < even && std::isfinite(points[i]) && std::isfinite(points[i + 1])) i += 2;
  if (i == even) return points.first(even);
  scratch.assign(points.begin(), points.begin() + ptrdiff_t(i));
  for (; i < even; i += 2) {
    if (std::isfinite(points[i]) && std::isfinite(points[i + 1])) {
      scratch.push_back(points[i]);
      scratch.push_back(points[i + 1]);
    }
  }
  return scratch;
}

inkBounds boundsOfInkPoints(std::span<const float> points) {
  inkBounds b;
  bool any = false;
  for (size_t i = 0; i + 1 < points.size(); i += 2) {
    const float x = points[i], y = points[i + 1];
    if (!std::isfinite(x) || !std::isfinite(y)) continue;
    // The first finite sample replaces the zero box. Merging into it would pull the origin in, so
    // {5, 5, 6, 8} would start at 0 and not 5.
    if (!any) {
      b = {x, y, x, y};
      any = true;
      continue;
    }
    b.left = std::min(b.left, x);
    b.top = std::min(b.top, y);
    b.right = std::max(b.right, x);
    b.bottom = std::max(b.bottom, y);
  }
  return b;
}

inkBounds boundsOfInk(std::span<const float> points, const doc::PenKind& pen, double width) {
  const double half = 0.5 * doc::InkExtent(pen, width);
  // A width that is not a number grows nothing; an overflowing one stays the largest float.
  const float h = half > 0 ? float(std::min(half, double(std::numeric_limits<float>::max()))) : 0;
  inkBounds b = boundsOfInkPoints(points).expand(h);
  auto fin = [](float v) {
    return std::clamp(v, -std::numeric_limits<float>::max(), std::numeric_limits<float>::max());
  };
  return {fin(b.left), fin(b.top), fin(b.right), fin(b.bottom)};
}

const inkBounds& inkBoundsCache::of(const doc::List<float>& points) {
  static const inkBounds none;
  const std::vector<float>* key = points.Storage();
  if (key == nullptr || points.empty()) return none;
  if (auto it = bounds_.find(key); it != bounds_.end()) return it->second.bounds;
  // Emptying before the insert keeps the size at kEntries or less, but ends every reference
  // returned so far.
  if (bounds_.size() >= kEntries) bounds_.clear();
  return bounds_.emplace(key, entry{points, boundsOfInkPoints(points.Items())})
      .first->second.bounds;
}

void inkBoundsCache::prune(const doc::Canvas& c) {
  if (bounds_.size() <= c.Nodes.size()) return;
  std::unordered_set<const std::vector<float>*> live;
  for (const auto& n : c.Nodes)
    if (n) live.insert(n->Points().Storage());
  std::erase_if(bounds_, [&](const auto& e) { return !live.contains(e.first); });
}

inkShape& inkShapeCache::inkShapeFor(const inkKey& key, const doc::List<float>& points,
                                     bool keepCurves, double zoom) {
  const int level = zoomLevel(zoom);
  auto it = shapes_.find(key);
  if (it != shapes_.end() && sameList(it->second.points, points) && it->second.level == level) {
    return it->second;
  }
  inkShape shape;
  shape.points = points;
  shape.level = level;
  if (it != shapes_.end() && sameList(it->second.points, points)) {
    shape.bounds = it->second.bounds;
    shape.pencil = it->second.pencil;
  } else {
    shape.bounds = boundsOfInkPoints(points.Items());
  }
  std::vector<float> scratch;
  const std::span<const float> finite = finiteInk(points.Items(), scratch);
  shape.samples = sampleCount(finite);
  std::vector<inkPoint> curves = inkLine(finite);
  shape.line = simplifyInkCurves(curves, zoom);
  if (keepCurves) shape.curves = std::move(curves);
  // Assigning into the existing entry keeps its address: a reference from an earlier call stays
  // valid but now shows the new shape.
  if (it != shapes_.end()) {
    it->second = std::move(shape);
    return it->second;
  }
  return shapes_.emplace(key, std::move(shape)).first->second;
}

void inkShapeCache::prune(const doc::Canvas& c, std::span<const uint64_t> topicStrokes) {
  // An upper bound on the live keys, as null nodes and cards without ink count too. With 101
  // entries, 50 cards and one topic stroke give 51, so the sweep runs.
  size_t count = c.Nodes.size() + c.Marks.size() + topicStrokes.size();
  auto eachStroke = [&](auto&& fn) {
    for (const auto& n : c.Nodes) {
      if (!n) continue;
      for (const auto& sheet : n->Sheets()) {
        if (!sheet) continue;
        for (const auto& s : sheet->Ink) {
          if (s) fn(*s);
        }
      }
    }
  };
  eachStroke([&](const doc::Stroke&) { ++count; });
  if (count >= shapes_.size()) return;

  std::unordered_set<inkKey, inkKeyHash> live;
  // live must name each kind of key the cache may hold; a source left out here would lose its
  // shapes on each sweep.
  for (const auto& n : c.Nodes) {
    if (n && n->Kind == doc::Kind::Ink) live.insert(inkKey::ID(n->ID));
  }
  eachStroke([&](const doc::Stroke& s) { live.insert(inkKey::ID(s.ID)); });
  for (const auto& m : c.Marks) {
    if (m) live.insert(inkKey::ID(m->ID));
  }
  for (uint64_t g : topicStrokes) live.insert(inkKey::Topic(g));
  std::erase_if(shapes_, [&](const auto& e) { return !live.contains(e.first); });
}

// A miss takes the slot with the lowest tick. As tick_ is raised before use, slots never filled
// still hold 0 and go first. After sheets 0 to 15 and then 0 again, sheet 16 takes the slot of
// sheet 1.
const inkPageEntry& notebookInkCache::page(const std::shared_ptr<const doc::Sheet>& sheet) {
  ++tick_;
  for (inkPageEntry& e : pages_) {
    if (e.sheet && e.sheet == sheet) {
      e.used = tick_;
      return e;
    }
  }
  inkPageEntry* slot = &pages_[0];
  for (inkPageEntry& e : pages_) {
    if (e.used < slot->used) slot = &e;
  }
  slot->sheet = sheet;
  slot->used = tick_;
  for (auto& l : slot->layers) l.clear();
  if (sheet) {
    for (const auto& s : sheet->Ink) {
      if (!s) continue;
      const bool under = s->Highlight || s->Pen == doc::PenKind::Marker;
      slot->layers[under ? 0 : 1].push_back({s, boundsOfInk(s->Points.Items(), s->Pen, s->Width)});
    }
  }
  return *slot;
}

// Compares pointers, so a change to a mark has to arrive as a new object to be seen. built_ makes
// the first call regroup even for an empty list.
bool pdfMarkIndex::sameSource(const std::vector<std::shared_ptr<const doc::Mark>>& marks) const {
  return built_ && marks.size() == source_.size() &&
         std::equal(marks.begin(), marks.end(), source_.begin());
}

bool reuseMarkBounds(std::vector<indexedMark>& fresh, const std::vector<indexedMark>& old) {
  if (fresh.size() != old.size()) return false;
  for (size_t i = 0; i < fresh.size(); ++i) {
    const doc::Mark* a = fresh[i].mark.get();
    const doc::Mark* b = old[i].mark.get();
    if (!a || !b || a->Kind != b->Kind || a->Pen() != b->Pen() || !(a->Width() == b->Width()) ||
        !sameList(a->Points(), b->Points())) {
      // Entries before the mismatch already carry old bounds; the caller then leaves the page
      // unbounded, so page() measures its ink marks again.
      return false;
    }
    fresh[i].bounds = old[i].bounds;
  }
  return true;
}

const std::vector<indexedMark>& pdfMarkIndex::page(
    const std::vector<std::shared_ptr<const doc::Mark>>& marks, const doc::ID& asset,
    int64_t page) {
  if (!sameSource(marks)) {
    std::unordered_map<markPage, indexedMarkPage, markPageHash> fresh;
    fresh.reserve(pages_.size());
    for (const auto& m : marks) {
      if (m) fresh[{std::string(m->Asset.str()), m->Page}].entries.push_back({m, {}});
    }
    for (auto& [key, entry] : fresh) {
      // Reads the old grouping, so pages_ may only be replaced after this loop. A mark added to
      // page 3 changes that page's entry count and skips reuse, while page 1 copies its bounds.
      auto old = pages_.find(key);
      if (old != pages_.end() && old->second.bounded &&
          old->second.entries.size() == entry.entries.size()) {
        entry.bounded = reuseMarkBounds(entry.entries, old->second.entries);
      }
    }
    pages_ = std::move(fresh);
    source_ = marks;
    built_ = true;
  }
  static const std::vector<indexedMark> none;
  auto it = pages_.find({std::string(asset.str()), page});
  if (it == pages_.end()) return none;
  if (!it->second.bounded) {
    for (indexedMark& e : it->second.entries) {
      if (e.mark->Kind == doc::MarkKind::Ink) {
        e.bounds = boundsOfInk(e.mark->Points().Items(), e.mark->Pen(), e.mark->Width());
      }
    }
    it->second.bounded = true;
  }
  return it->second.entries;
}

std::optional<inkBounds> localInkView(const vexo::base::Rect& visible, float x, float y, float w,
                                      float h, float scale) {
  const vexo::base::Rect r = visible.Intersect({x, y, w, h});
  if (r.Empty() || !(scale > 0)) return std::nullopt;
  // A page drawn at 50 with scale 2 and visible up to 100 gives (50 - 50 - 1) / 2 = -0.5 and (100
  // - 50 + 1) / 2 = 25.5.
  return inkBounds{(r.X - x - 1) / scale, (r.Y - y - 1) / scale, (r.Right() - x + 1) / scale,
                   (r.Bottom() - y + 1) / scale};
}

}  // namespace plenith::ink
