// Fitting a table column to its widest cell, and the colours of a chosen element.
#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/extra_record.h"
#include "vexo/ui/engine/input_fixture.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/engine/paint_fields.h"
#include "vexo/ui/layout/internal.h"
#include "vexo/ui/lists/internal.h"

namespace vexo::ui {
namespace {

using detail::node;
using detail::tableFit;

// A column of cells 5 wide holding content of the given widths (none: an empty cell), fitted
// before the column is measured.
struct fitView {
  std::vector<float> content;
  TableLayout layout;
  detail::tableDrag drag{.fit = "name"};
  std::shared_ptr<tableFit> fit;
  std::vector<uint64_t> cells;
  std::unique_ptr<Tester> t;

  void run() {
    t = testing::tester([this](Context& c) {
      // The builder may run more than once, so the ids are collected afresh; a new fit is needed
      // as well, since apply() works only once per object.
      cells.clear();
      fit = std::make_shared<tableFit>();
      fit->id = "name";
      fit->layout = &layout;
      fit->drag = &drag;
      Element col = Column(c).AlignItems(AlignStart);
      col.Children([&] {
        for (float w : content) {
          // The fixed width of 5 and the grow factor are there to be overridden: apply() measures
          // without the width, then sets both.
          Element cell = Box(c).Width(5).Grow(1).Children([&] {
            if (w > 0) Box(c).Size(w, 10);
          });
          fit->cells.push_back(cell.resolve());
          cells.push_back(cell.ID());
        }
      });
      // The fit is attached once all the cells are registered, so measuring the column finds the
      // full list.
      col.resolve()->more.edit().colFit = fit;
    });
    t->Frame();
  }
  float width(size_t i) { return t->runtime().existing(cells[i])->w; }
};

float widthOf(const TableLayout& l, const std::string& id) {
  // -1 means no entry, which keeps a missing column apart from one fitted to 0.
  if (!l.Widths) return -1;
  for (const auto& [k, w] : *l.Widths) {
    if (k == id) return w;
  }
  return -1;
}

TEST(TableFit, CellsTakeTheWidestPreferredWidth) {
  fitView v;
  v.content = {30, 70, 0};
  // Holding the old vector here shows that apply() copies it: "name" is appended to the copy and
  // "size" keeps its 40.
  auto before = std::make_shared<std::vector<std::pair<std::string, float>>>(
      std::vector<std::pair<std::string, float>>{{"size", 40}});
  v.layout.Widths = before;
  v.run();
  // The largest of 30, 70 and 0 goes to every cell, the empty one included.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(v.width(i), 70) << i;
  EXPECT_EQ(widthOf(v.layout, "name"), 70);
  EXPECT_EQ(widthOf(v.layout, "size"), 40);
  EXPECT_EQ(before->size(), 1u);  // the map that was there is not modified
  EXPECT_TRUE(v.drag.fit.empty());
  // A second fit in the same layout does nothing.
  auto widths = v.layout.Widths;
  // The fit is already done, so apply() returns before it builds a new vector and the pointer
  // stays equal.
  detail::layouter l{v.t->runtime()};
  v.fit->apply(l);
  EXPECT_EQ(v.layout.Widths, widths);
}

TEST(TableFit, EmptyCellsFitToNothing) {
  fitView v;
  v.content = {0, 0};
  v.run();
  EXPECT_EQ(v.width(0), 0);
  // A zero width is still recorded; without an entry this would be -1.
  EXPECT_EQ(widthOf(v.layout, "name"), 0);
}

TEST(Selected, TakesTheAccentOfTheNearestOwnTheme) {
  Theme own = LightTheme();
  own.Accent = Color{10, 20, 30, 255};
  own.AccentText = Color{200, 210, 220, 255};
  node *plain = nullptr, *inside = nullptr, *unchosen = nullptr, *gradient = nullptr;
  Theme window;
  auto t = testing::tester([&](Context& c) {
    window = *c.runtime()->c.theme;
    plain = Box(c).Selected(true).resolve();
    gradient = Box(c).Gradient(Color{1, 1, 1, 255}, Color{2, 2, 2, 255}, 0).Selected(true).resolve();
    unchosen = Box(c).Selected(false).resolve();
    Element themed = Box(c);
    themed.resolve()->behave.edit().themed = &own;
    themed.Children([&] { inside = Box(c).Children([&] { Box(c).Selected(true); }).resolve(); });
    // The assignment above yields the unselected outer box; its first child is the selected one,
    // two levels below the element that carries the theme.
    inside = inside->first;
  });
  t->Frame();
  EXPECT_EQ(plain->bg, window.Accent);
  EXPECT_EQ(plain->textColor, window.AccentText);
  // Selecting replaces the gradient with a plain colour fill.
  EXPECT_EQ(gradient->fill, detail::fillColor);
  EXPECT_EQ(unchosen->behave->checked, 1);
  EXPECT_EQ(unchosen->bg, Color{});
  EXPECT_EQ(inside->behave->checked, 2);
  EXPECT_EQ(inside->bg, own.Accent);
  EXPECT_EQ(inside->textColor, own.AccentText);
}

}  // namespace
}  // namespace vexo::ui
