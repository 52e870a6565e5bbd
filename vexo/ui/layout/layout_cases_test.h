// The layout tests' harness: a tree built in a window of its own, read back as the committed
// boxes of the elements a case recorded, and a table of such cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::base {
inline void PrintTo(const Rect& r, std::ostream* os) {
  *os << "{" << r.X << ", " << r.Y << ", " << r.W << ", " << r.H << "}";
}
}  // namespace vexo::base

namespace vexo::ui::testing {

// Builds a tree and records, in the order it likes, the elements whose boxes a case checks.
using Build = std::function<void(Context&, std::vector<Element>&)>;

struct laidOut {
  std::unique_ptr<Tester> t;
  std::vector<uint64_t> ids;
  std::vector<Rect> rects;  // {-1, -1, -1, -1} for an element without a state
};

// Builds the tree in a w x h window and reads back the committed boxes of the elements the
// case recorded, in the order it recorded them.
inline laidOut layOut(const Build& build, bool rtl = false, int64_t w = 400, int64_t h = 300) {
  laidOut r;
  r.t = NewTester(
      [&r, build](Context& c) {
        std::vector<Element> out;
        build(c, out);
        r.ids.clear();
        for (Element e : out) r.ids.push_back(e.ID());
      },
      w, h);
  r.t->Host().rtl = rtl;
  r.t->Frame();
  for (uint64_t id : r.ids) {
    detail::state* st = r.t->runtime().existing(id);
    r.rects.push_back(st ? Rect{st->x, st->y, st->w, st->h} : Rect{-1, -1, -1, -1});
  }
  return r;
}

struct layoutCase {
  const char* name;
  Build build;
  std::vector<Rect> want;
  bool rtl = false;
};

inline void checkLayout(const std::vector<layoutCase>& cases) {
  for (const layoutCase& k : cases) EXPECT_EQ(layOut(k.build, k.rtl).rects, k.want) << k.name;
}

}  // namespace vexo::ui::testing
