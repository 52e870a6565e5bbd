// The layout of a mind map: the root in the middle, first-level branches to its right or left,
// every subtree stacked in a band of its own, and summary topics beyond a bracket over a run
// of siblings. Sizes come from the caller's measuring function; lengths are canvas units at
// zoom 1. Runs take time near-linear in the number of topics and never recurse on depth.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "internal/mindmap/topic.h"

namespace plenith::mindmap {

// A topic's measured size.
struct Size {
  double W = 0;
  double H = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

// Gives a topic's size at a depth (0 for the root).
using Measure = std::function<Size(const Topic&, int64_t depth)>;

// One laid-out topic. Its path is not stored (a deep map would hold a path per topic): Step
// is its last step from its parent, and Layout::PathAt builds the whole path.
struct Placed {
  int64_t Step = -1;  // -1 for the first entry
  const mindmap::Topic* Topic = nullptr;  // shared with the tree
  double X = 0, Y = 0, W = 0, H = 0;
  int64_t Depth = 0;  // a summary topic: its owner's depth + 1
  bool Left = false;
  int64_t Branch = -1;  // colour index; -1 for the root
  int64_t Hidden = 0;   // a folded topic's descendants through children
  bool Summary = false;
  double BracketX = 0, BracketTop = 0, BracketBottom = 0;
};

struct Layout {
  std::vector<Placed> Topics;
  std::vector<int64_t> Parents;  // index of each entry's parent; -1 for the first
  double W = 0, H = 0;           // the box holding every topic
  double RootX = 0, RootY = 0;   // the root's rectangle in that box

  // The path of entry i from the first entry.
  Path PathAt(int64_t i) const;
  // The first entry whose path equals p, or -1.
  int64_t Find(const Path& p) const;
  // The last entry whose rectangle holds the point (edges included), or -1.
  int64_t At(double x, double y) const;
  // The nearest entry in direction (dx, dy) from entry i, or -1.
  int64_t Next(int64_t i, double dx, double dy) const;
};

// Lays out the whole map.
Layout Lay(const Topic& root, const Measure& measure);
// Lays out one topic and its visible descendants as if it stood at that depth on that side,
// unshifted (on the left side the entries lie at negative x); summaries are not placed.
Layout LayBranch(const Topic& t, int64_t depth, bool left, const Measure& measure);

}  // namespace plenith::mindmap
