// The paths that both the painter and cairo draw for the path coverage comparison: fills by
// the non-zero rule, strokes with every cap and join, mitre limits, dashes, curves and arcs.
// One row per case, in layout units of a pathW x pathH picture drawn in black over white. The
// oracle (tools/paint-oracle) reads this header on its own, so it holds plain values only:
// ops as the painter's path commands (0 move, 1 line, 2 quadratic, 3 cubic, 4 close; control
// points first), caps 0 round, 1 butt, 2 square, joins 0 round, 1 mitre, 2 bevel.
#pragma once

#include <cstdint>

namespace vexo::ui::oracle {

inline constexpr float pathW = 64, pathH = 48;

struct pathOp {
  uint8_t op = 0;
  float p[6] = {};
};

struct pathCase {
  const char* name;
  float width;  // 0 fills
  uint8_t cap, join;
  float miter;  // 0: the painter's default of 4
  int ndash;
  float dash[4];
  float dashOffset;
  int n;
  pathOp ops[16];
};

// A circle of radius r about (cx, cy) as four cubic quarters, clockwise on screen.
#define VEXO_ORACLE_CIRCLE(cx, cy, r)                                                        \
  {0, {cx + r, cy}}, {3, {cx + r, cy + 0.5523f * r, cx + 0.5523f * r, cy + r, cx, cy + r}},   \
      {3, {cx - 0.5523f * r, cy + r, cx - r, cy + 0.5523f * r, cx - r, cy}},                  \
      {3, {cx - r, cy - 0.5523f * r, cx - 0.5523f * r, cy - r, cx, cy - r}},                  \
      {3, {cx + 0.5523f * r, cy - r, cx + r, cy - 0.5523f * r, cx + r, cy}}, {4, {}}

inline constexpr pathCase pathCases[] = {
    {"fill-star", 0, 0, 0, 0, 0, {}, 0, 6,
     {{0, {32, 3}}, {1, {45.5f, 43}}, {1, {10.2f, 18}}, {1, {53.8f, 18}}, {1, {18.5f, 43}}, {4, {}}}},
    {"fill-ring", 0, 0, 0, 0, 0, {}, 0, 10,
     {{0, {6, 6}}, {1, {58, 6}}, {1, {58, 42}}, {1, {6, 42}}, {4, {}},
      {0, {20.5f, 15.25f}}, {1, {20.5f, 32.75f}}, {1, {43.5f, 32.75f}}, {1, {43.5f, 15.25f}}, {4, {}}}},
    {"fill-curves", 0, 0, 0, 0, 0, {}, 0, 5,
     {{0, {8, 40}}, {2, {20, -6, 36, 24}}, {3, {44, 38, 62, 2, 58, 40}}, {1, {30.3f, 44.6f}}, {4, {}}}},
    {"fill-circle", 0, 0, 0, 0, 0, {}, 0, 6, {VEXO_ORACLE_CIRCLE(32.0f, 24.0f, 17.3f)}},
    {"stroke-butt-miter", 5, 1, 1, 0, 0, {}, 0, 5,
     {{0, {6, 38}}, {1, {18, 10}}, {1, {30, 38}}, {1, {42, 10}}, {1, {56, 36}}}},
    {"stroke-round", 5, 0, 0, 0, 0, {}, 0, 5,
     {{0, {6, 38}}, {1, {18, 10}}, {1, {30, 38}}, {1, {42, 10}}, {1, {56, 36}}}},
    {"stroke-square-bevel", 4.5f, 2, 2, 0, 0, {}, 0, 5,
     {{0, {8, 38}}, {1, {18, 10}}, {1, {30, 38}}, {1, {42, 10}}, {1, {54, 36}}}},
    // A sharp turn beyond the limit of 2 is bevelled, a right angle within it is mitred.
    {"stroke-miter-limit", 4, 1, 1, 2, 0, {}, 0, 6,
     {{0, {4, 8}}, {1, {28, 24}}, {1, {4, 40}}, {0, {38, 40}}, {1, {38, 12}}, {1, {60, 12}}}},
    {"stroke-closed", 3.5f, 1, 1, 0, 0, {}, 0, 4,
     {{0, {10, 40}}, {1, {32, 6}}, {1, {54, 40}}, {4, {}}}},
    {"stroke-dashed", 3, 1, 0, 0, 2, {6, 3}, 2, 3,
     {{0, {6, 10}}, {1, {58, 10}}, {3, {58, 44, 6, 20, 6, 40}}}},
    {"stroke-arc", 3, 0, 0, 0, 0, {}, 0, 3,
     {{0, {10, 40}}, {3, {10, 12, 54, 12, 54, 40}}, {2, {32, 30, 20, 44}}}},
    {"stroke-circle", 2, 0, 0, 0, 0, {}, 0, 6, {VEXO_ORACLE_CIRCLE(32.0f, 24.0f, 15.0f)}},
    {"stroke-hairline", 1, 1, 1, 0, 0, {}, 0, 4,
     {{0, {4.5f, 4.5f}}, {1, {59.5f, 20.5f}}, {1, {4.5f, 43.5f}}, {1, {40, 30}}}},
};

#undef VEXO_ORACLE_CIRCLE

}  // namespace vexo::ui::oracle
