// Hit testing of ink strokes, and the replacement rule shared by ink nodes, notebook strokes
// and PDF marks.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "internal/doc/canvas.h"
#include "internal/editor/geometry.h"

namespace plenith::editor {

// Whether p lies within r of the stroke given as flat x, y pairs. One point is a dot; a
// trailing odd number is ignored.
bool NearPath(const std::vector<float>& points, Vec p, double r);

namespace detail {

// The distance from p to the segment a–b.
double lineDistance(Vec a, Vec b, Vec p);

// A new list in which every record named by a key of the map is replaced by the map's record,
// or dropped when that is null; other records, absent ones included, keep their place.
template <typename Ptr, typename Items>
std::vector<Ptr> replaceItems(const Items& items, const std::map<doc::ID, Ptr>& with) {
  std::vector<Ptr> out;
  out.reserve(items.size());
  for (const auto& item : items) {
    if (item) {
      auto it = with.find(item->ID);
      if (it != with.end()) {
        if (it->second) out.push_back(it->second);
        continue;
      }
    }
    out.push_back(item);
  }
  return out;
}

}  // namespace detail
}  // namespace plenith::editor
