#include "internal/cards/pdfmarks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::cards {
namespace {

using vexo::base::RectD;

// The boundaries of merging glyph boxes into lines.
TEST(LineRects, Boundaries) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct row {
    const char* name;
    std::vector<RectD> boxes;
    std::vector<doc::PageRect> want;
  } rows[] = {
      {"no area anywhere", {{10, 10, 0, 12}, {20, 10, 5, 0}, {30, 10, -1, 12}, {1, 1, nan, 3}}, {}},
      {"empty boxes skipped inside a line",
       {{10, 10, 5, 12}, {15, 10, 0, 0}, {16, 10, 5, 12}},
       {{10, 10, 11, 12}}},
      // Heights 10 and 6: the smaller is 6, so an overlap of 3 merges.
      {"overlap exactly half merges", {{10, 10, 5, 10}, {15, 17, 5, 6}}, {{10, 10, 10, 13}}},
      {"overlap slightly less does not",
       {{10, 10, 5, 10}, {15, 17.001, 5, 6}},
       {{10, 10, 5, 10}, {15, 17.001, 5, 6}}},
      {"one point left merges", {{10, 10, 5, 10}, {9, 10, 3, 10}}, {{9, 10, 6, 10}}},
      {"further left does not",
       {{10, 10, 5, 10}, {8.999, 10, 3, 10}},
       {{10, 10, 5, 10}, {8.999, 10, 3, 10}}},
      {"a new line after a jump left, then its words merge",
       {{10, 10, 5, 10}, {100, 10, 5, 10}, {10, 24, 5, 10}, {16, 24, 5, 10}},
       {{10, 10, 95, 10}, {10, 24, 11, 10}}},
      // Only the last rectangle counts: back on the first line starts another rectangle.
      {"only the last rectangle is compared",
       {{10, 10, 5, 10}, {10, 30, 5, 10}, {20, 10, 5, 10}},
       {{10, 10, 5, 10}, {10, 30, 5, 10}, {20, 10, 5, 10}}},
  };
  for (const row& r : rows) {
    EXPECT_EQ(lineRects(r.boxes), r.want) << r.name;
  }
}

// Marks painted over white: the highlight table's colours reach the pixels, rectangles land
// at origin + page * scale, ink takes its stroke colour, and kinds other than these two and
// rectangles outside the visible part paint nothing.
TEST(PaintPDFMark, Colours) {
  auto render = [](const doc::Mark& m, ink::inkBounds visible) {
    ink::inkPaintBuffers b;
    ink::inkShapeCache shapes;
    return vexo::ui::Render(
        [&](vexo::ui::Context& c) {
          vexo::ui::Box(c).Fill().Background(vexo::ui::RGB(255, 255, 255)).Draw(
              [&](vexo::ui::Painter& p, vexo::ui::Rect) {
                paintPDFMark(p, b, shapes, m, c.Theme(), visible, 20, 10, 2);
              });
        },
        200, 120, 1);
  };
  auto over = [](int v, int c, int a) { return int(std::lround(v + (c - v) * a / 255.0)); };
  const ink::inkBounds all{0, 0, 100, 100};
  struct row {
    std::string color;
    int r, g, b, a;
  } rows[] = {
      {"yellow", 255, 214, 0, 107}, {"Yellow", 255, 214, 0, 107}, {"red", 255, 214, 0, 107},
      {"#000000", 0, 0, 0, 97},      {"#00000080", 0, 0, 0, 49},  {"blue", 80, 160, 255, 89},
  };
  for (const row& r : rows) {
    doc::Mark m;
    m.ID = doc::ID("m-1");
    m.Kind = doc::MarkKind::Highlight;
    m.Color = r.color;
    m.Rects = {{10, 10, 30, 10}};  // lands at (40, 30) to (100, 50)
    const auto im = render(m, all);
    const auto px = im.At(70, 40);
    SCOPED_TRACE(r.color);
    EXPECT_NEAR(px[0], over(255, r.r, r.a), 1);
    EXPECT_NEAR(px[1], over(255, r.g, r.a), 1);
    EXPECT_NEAR(px[2], over(255, r.b, r.a), 1);
    EXPECT_EQ(im.At(36, 40)[2], 255) << "left of the rectangle";
    EXPECT_EQ(im.At(70, 54)[2], 255) << "below the rectangle";
  }

  doc::Mark hi;
  hi.Kind = doc::MarkKind::Highlight;
  hi.Color = "#000000";
  hi.Rects = {{10, 10, 30, 10}, {10, 35, 30, 10}};  // the second lands at y 80 to 100
  const auto both = render(hi, all);
  EXPECT_LT(both.At(70, 40)[0], 200);
  EXPECT_LT(both.At(70, 90)[0], 200);
  // The second rectangle starts below this visible part and is culled.
  const auto cut = render(hi, {0, 0, 100, 30});
  EXPECT_LT(cut.At(70, 40)[0], 200);
  EXPECT_EQ(cut.At(70, 90)[0], 255);

  // A rectangle reaching far past the page paints the visible part only.
  doc::Mark far = hi;
  far.Rects = {{-1e300, 10, 2e300, 10}, {10, -1e300, 30, 2e300}};
  const auto wide = render(far, all);
  EXPECT_LT(wide.At(150, 40)[0], 200);
  EXPECT_LT(wide.At(30, 40)[0], 200);
  EXPECT_LT(wide.At(70, 20)[0], 200);
  EXPECT_EQ(wide.At(150, 90)[0], 255);

  doc::Mark odd = hi;
  odd.Kind = doc::MarkKind("note");
  const auto none = render(odd, all);
  EXPECT_EQ(none.At(70, 40)[0], 255);

  doc::Mark stroke;
  stroke.ID = doc::ID("m-ink");
  stroke.Kind = doc::MarkKind::Ink;
  stroke.Color = "red";
  stroke.Set().Points = {10, 20, 60, 20};
  stroke.Set().Width = 4;
  const auto ink = render(stroke, all);
  const auto mid = ink.At(20 + 35 * 2, 10 + 20 * 2);
  EXPECT_GT(mid[0], 180);
  EXPECT_LT(mid[1], 100) << "the stroke is red";
  EXPECT_EQ(ink.At(90, 70)[1], 255) << "away from the stroke";
}

}  // namespace
}  // namespace plenith::cards
