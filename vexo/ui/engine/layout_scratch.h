// Private to the package: the flex and grid layouts' working records, one in-flow child of a
// flex container and one line of them, one grid item and one item's claim on the tracks of an
// axis. The engine holds them in its stacks (internal.h); only the layout includes this.
#pragma once

namespace vexo::ui::detail {

struct node;

// One in-flow child of a flex container, and one line of them.
struct flexItem {
  node* e = nullptr;
  float base = 0, hyp = 0, pad = 0, minMain = 0, maxMain = 0, main = 0, cross = 0,
        violation = 0, marginMain = 0, marginCr = 0, baseline = 0;
  bool frozen = false, byBase = false, laidOut = false;
};
// One grid item during a layout, one item's claim on the tracks of an axis, and the engine's
// working storage, used as stacks by nested grids (kept by index).
struct gridItem {
  node* e = nullptr;
  int col = -1, row = -1, colSpan = 1, rowSpan = 1;
  float baseline = 0;
  bool laidOut = false;
};
struct contrib {
  int start = 0, span = 1;
  float min = 0, max = 0;
};
struct flexLine {
  int start = 0, end = 0;
  float main = 0, cross = 0, baseline = 0;
};

}  // namespace vexo::ui::detail
