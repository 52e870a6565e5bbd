#include "vexo/ui/editor/offsetmap.h"

#include <gtest/gtest.h>

#include <random>

#include "vexo/ui/editor/controller.h"

namespace vexo::editor {
namespace {

// A list over a text of len bytes: old ranges apart but possibly touching, insertions at the
// same place as another change, empty and non-empty ones. Returns the new length.
int64_t randomList(std::mt19937& rng, int64_t len, changeList& out) {
  out.clear();
  int64_t at = 0, delta = 0;
  auto pick = [&](int64_t n) { return static_cast<int64_t>(rng() % static_cast<uint64_t>(n + 1)); };
  int64_t n = pick(6);
  for (int64_t i = 0; i < n && at <= len; i++) {
    int64_t start = rng() % 3 == 0 ? at : std::min(len, at + pick(6));
    int64_t end = rng() % 2 ? start : std::min(len, start + pick(4));
    int64_t ins = pick(3);
    change c;
    c.oldStart = start;
    c.oldEnd = end;
    c.newStart = start + delta;
    c.newEnd = c.newStart + ins;
    delta += ins - (end - start);
    out.push_back(c);
    at = end;
  }
  return len + delta;
}

// A composed map answers, for every offset and either bias, what the lists one by one do, and
// moves selections as they do.
TEST(OffsetMap, ComposedListsMapAsTheListsInTurn) {
  std::mt19937 rng(3);
  for (int round = 0; round < 3000; round++) {
    int64_t len0 = static_cast<int64_t>(rng() % 40), len = len0;
    std::vector<changeList> lists(1 + rng() % 5);
    offsetMap map, one, next;
    for (size_t k = 0; k < lists.size(); k++) {
      len = randomList(rng, len, lists[k]);
      if (k == 0) {
        mapOfList(lists[k], map);
        continue;
      }
      mapOfList(lists[k], one);
      composeMaps(map, one, next);
      std::swap(map, next);
    }
    std::vector<sel> sels, want;
    for (int64_t o = 0; o <= len0; o++) {
      for (bool after : {false, true}) {
        int64_t w = o;
        for (const changeList& l : lists) w = mapOffset(w, l, after);
        const auto& pieces = after ? map.after : map.before;
        auto it = std::upper_bound(pieces.begin(), pieces.end(), o,
                                   [](int64_t x, const offsetPiece& p) { return x < p.from; }) - 1;
        ASSERT_EQ(it->fixed ? it->to : o + it->to, w) << round << " offset " << o << " after " << after;
      }
      sels.push_back({o, std::min(len0, o + static_cast<int64_t>(rng() % 4)), -1, o});
      if (rng() % 2) std::swap(sels.back().anchor, sels.back().head);
    }
    want = sels;
    for (const changeList& l : lists) mapSels(want, l);
    mapSels(sels, map);
    ASSERT_EQ(sels, want) << round;
  }
}

}  // namespace
}  // namespace vexo::editor
