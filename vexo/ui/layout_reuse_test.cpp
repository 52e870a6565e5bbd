#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;

// A small page: a title, two rows of wrapping texts in padded cells, and a footer.
struct page {
  std::string changing = "a changing leaf of several words";
  float pad = 2;
  float size = 0;
  Color color;
  std::vector<uint64_t> ids;

  void build(Context& c) {
    ids.clear();
    auto keep = [&](Element e) { ids.push_back(e.ID()); };
    Box(c).Padding(8).Gap(6).Children([&] {
      keep(Text(c, "title"));
      for (int r = 0; r < 2; ++r) {
        keep(Box(c).Row().Gap(4).Children([&] {
          for (int i = 0; i < 3; ++i) {
            Element cell = Box(c).Padding(r == 0 && i == 0 ? pad : 2).Width(90);
            cell.Children([&] {
              std::string text =
                  r == 0 && i == 2 ? changing : fmt::format("cell {} {} of words", r, i);
              Element t = Text(c, text);
              if (r == 1 && i == 1 && size > 0) t.resolve()->fontSize = size;
              if (r == 1 && i == 1 && color.A != 0) t.TextColor(color);
              keep(t);
            });
            keep(cell);
          }
        }));
      }
      keep(Text(c, "footer with a few words").Width(90));
    });
  }
};

std::vector<Rect> boxes(Tester& t, const page& p) {
  std::vector<Rect> out;
  for (uint64_t id : p.ids) {
    const state* st = t.runtime().existing(id);
    out.push_back(st ? Rect{st->x, st->y, st->w, st->h} : Rect{});
  }
  return out;
}

// The same page laid out from nothing, for comparison.
std::vector<Rect> fresh(const page& shape) {
  page p = shape;
  auto t = NewTester([&](Context& c) { p.build(c); }, 300, 200);
  t->Frame();
  return boxes(*t, p);
}

TEST(LayoutReuse, UnchangedFramesAskNothingAndChangesComputeOnlyTheirAncestors) {
  page p;
  auto t = NewTester([&](Context& c) { p.build(c); }, 300, 200);
  engine& e = t->runtime();
  t->Frame();
  ASSERT_GT(e.textLayouts, 0u);

  uint64_t made = e.textLayouts, computed = e.computed;
  t->Frame();
  EXPECT_EQ(e.textLayouts - made, 0u);
  EXPECT_EQ(e.computed - computed, 0u);
  EXPECT_EQ(boxes(*t, p), fresh(p));

  // One leaf's text: the leaf (measured, then laid out) and its three ancestors' lines.
  p.changing = "another text in that leaf";
  made = e.textLayouts, computed = e.computed;
  t->Frame();
  EXPECT_GT(e.textLayouts - made, 0u);
  EXPECT_LE(e.textLayouts - made, 3u);
  EXPECT_EQ(e.computed - computed, 5u);  // root, page, row, cell and the leaf
  EXPECT_EQ(boxes(*t, p), fresh(p));
}

TEST(LayoutReuse, WhatChangesAndWhatIsRestored) {
  struct change {
    const char* name;
    void (*apply)(page&);
    uint64_t computedAtLeast, computedAtMost;
    bool textLayouts;
  };
  const change cases[] = {
      // Padding of a cell: the cell and its ancestors compute; its text gets a new width.
      {"padding", [](page& p) { p.pad = 5; }, 1, 5, true},
      // A font size computes that element whatever else stays equal.
      {"font size", [](page& p) { p.size = 20; }, 1, 5, true},
      // A colour changes only painting.
      {"text colour", [](page& p) { p.color = Color{200, 0, 0, 255}; }, 0, 0, false},
  };
  for (const change& k : cases) {
    page p;
    auto t = NewTester([&](Context& c) { p.build(c); }, 300, 200);
    engine& e = t->runtime();
    t->Frame();
    uint64_t made = e.textLayouts, computed = e.computed;
    k.apply(p);
    t->Frame();
    EXPECT_LE(e.computed - computed, k.computedAtMost) << k.name;
    EXPECT_GE(e.computed - computed, k.computedAtLeast) << k.name;
    EXPECT_EQ(e.textLayouts > made, k.textLayouts) << k.name;
    EXPECT_EQ(boxes(*t, p), fresh(p)) << k.name;
  }
}

// A text keeps its two most recent layouts: a container that moves between two widths costs
// one layout the first time and none after. With caching off every text asks again.
TEST(LayoutReuse, HeldTextServesTheSameRequestsAgain) {
  float width = 60;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).Width(width).Children([&] { Text(c, "several words of wrapping text"); });
        Box(c).Width(40).Children([&] { Text(c, "several words of wrapping text"); });
      },
      300, 200);
  engine& e = t->runtime();
  t->Frame();
  uint64_t made = e.textLayouts;
  width = 61;  // the first box computes again; its text is asked at a new width only
  t->Frame();
  EXPECT_EQ(e.textLayouts - made, 1u);
  made = e.textLayouts;
  width = 60;  // back to a width the text still holds
  t->Frame();
  EXPECT_EQ(e.textLayouts - made, 0u);

  e.noLayoutCache = true;
  made = e.textLayouts;
  t->Frame();
  EXPECT_GE(e.textLayouts - made, 2u);
}

}  // namespace
}  // namespace vexo::ui
