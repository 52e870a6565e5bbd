/*
 * Checks the layout engine by building small element trees, laying them out in a test window and
 * comparing the resulting rectangles with numbers worked out by hand. Build callbacks push the
 * elements of interest into a vector, and the position in that vector ties an element to its
 * expected rectangle or, in the stateful tests, to its rectangle and id. Table cases go through
 * checkLayout. Tests that need several frames keep the result of layOut, change captured variables
 * or the runtime state of an id, and run Frame again. The property tests look at nodes directly
 * while the tree is being built.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/layout/layout_cases_test.h"

namespace vexo::ui {

using namespace detail;
namespace {

using testing::Build;
using testing::checkLayout;
using testing::laidOut;
using testing::layOut;

// A container of the given size holding boxes of the given sizes.
Element boxes(Context& c, Element box, std::vector<Element>& out,
              std::initializer_list<std::pair<float, float>> sizes) {
  // Children are pushed in the order they are built and the container is not pushed, so a caller
  // that also wants its rectangle pushes the returned element, which then comes after its
  // children.
  box.Children([&] {
    for (auto [w, h] : sizes) out.push_back(Box(c).Size(w, h));
  });
  return box;
}

// A case is a name, a build callback, the expected {x, y, width, height} in push order and,
// optionally, true for right to left. Positions are in the window, not in the parent, so a second
// top-level box in a case has the height of the first added to its y.
TEST(Layout, BoxAndFlex) {
  checkLayout({
      {"space between with gaps",
       [](Context& c, auto& out) {
         // The boxes take 150 and the two gaps 20, which leaves 30 to spread over two spaces: each
         // step is 50 + 10 + 15 = 75.
         boxes(c, Box(c).Row().Size(200, 50).GapX(10).Justify(AlignSpaceBetween), out,
               {{50, 50}, {50, 50}, {50, 50}});
       },
       {{0, 0, 50, 50}, {75, 0, 50, 50}, {150, 0, 50, 50}}},
      {"overflowing items start at the main start whatever the justification",
       [](Context& c, auto& out) {
         // The children need 160 of 100 and may not shrink. Plain end alignment would put the
         // first at -60, out of reach at the left, so the free space counts as zero and the
         // overflow goes past the right.
         Box(c).Row().Size(100, 20).Justify(AlignEnd).Children([&] {
           out.push_back(Box(c).Size(80, 20).Shrink(0));
           out.push_back(Box(c).Size(80, 20).Shrink(0));
         });
       },
       {{0, 0, 80, 20}, {80, 0, 80, 20}}},
      {"overflowing wrapped lines centred are shifted back by half the overflow",
       [](Context& c, auto& out) {
         // Each 100 wide box fills a line, so the lines need 60 of 30 and the first starts at -(60
         // - 30) / 2 = -15. Unlike the main axis above, the line placement does accept a negative
         // start.
         boxes(c, Box(c).Row().Wrap().Size(100, 30).AlignContent(AlignCenter), out,
               {{100, 20}, {100, 20}, {100, 20}});
       },
       {{0, -15, 100, 20}, {0, 5, 100, 20}, {0, 25, 100, 20}}},
      {"automatic main margins centre and override the justification",
       [](Context& c, auto& out) {
         // The margins take the 150 of free space, 75 a side, before the justification is applied.
         // With nothing left over, AlignEnd has no effect; without the margins it would give x =
         // 150.
         Box(c).Row().Size(200, 20).Justify(AlignEnd).Children([&] {
           out.push_back(Box(c).Size(50, 20).MarginX(Auto));
         });
       },
       {{75, 0, 50, 20}}},
      {"a row stretches only when asked; a sized-by-aspect child is never stretched",
       [](Context& c, auto& out) {
         // The stretched child gets 60 less its two margins of 5, so 50. The second gets 30 / 2 =
         // 15 from its ratio and stays at the top.
         Box(c).AlignItems(AlignStretch).Row().Size(200, 60).Children([&] {
           out.push_back(Box(c).Width(30).Margin(5));
           out.push_back(Box(c).Width(30).AspectRatio(2));
         });
         // Row without AlignItems centres its children, so the child without a height is 0 high,
         // halfway down the second row: 60 + 30 = 90.
         Box(c).Row().Size(200, 60).Children([&] { out.push_back(Box(c).Width(30)); });
       },
       {{5, 5, 30, 50}, {40, 0, 30, 15}, {0, 90, 30, 0}}},
      {"a divider spans its row; a spacer takes the free space",
       [](Context& c, auto& out) {
         // The spacer gets 100 - 1 - 10 = 89. It has no height of its own, so centring puts it at
         // y = 10, while the divider is given the full 20.
         Box(c).Row().Size(100, 20).Children([&] {
           out.push_back(Divider(c));
           out.push_back(Spacer(c));
           out.push_back(Box(c).Size(10, 10));
         });
       },
       {{0, 0, 1, 20}, {1, 10, 89, 0}, {90, 5, 10, 10}}},
      {"a grower held by its maximum leaves the rest to the others",
       [](Context& c, auto& out) {
         // An even share would be 100 each. The first is held at 50, and the 250 left is shared
         // again by the other two, 125 each.
         Box(c).Row().Size(300, 10).Children([&] {
           out.push_back(Box(c).Height(10).Grow(1).MaxWidth(50));
           out.push_back(Box(c).Height(10).Grow(1));
           out.push_back(Box(c).Height(10).Grow(1));
         });
       },
       {{0, 0, 50, 10}, {50, 0, 125, 10}, {175, 0, 125, 10}}},
      {"a percentage width in a horizontal scroller counts as not given",
       [](Context& c, auto& out) {
         // The same child is built in a scroller and in a plain row. Half of 100 is 50 in the row,
         // but in the scroller the width falls back to the empty content, 0.
         ScrollHorizontal(c).Size(100, 20).Children(
             [&] { out.push_back(Box(c).WidthPercent(50).Height(10)); });
         Box(c).Row().Size(100, 20).Children(
             [&] { out.push_back(Box(c).WidthPercent(50).Height(10)); });
       },
       {{0, 5, 0, 10}, {0, 25, 50, 10}}},
      {"a column grower shrinks below its content; a row grower does not",
       [](Context& c, auto& out) {
         // The content is 80 high, yet the grower ends at the column's 50.
         Box(c).Size(100, 50).Children([&] {
           out.push_back(Box(c).Grow(1).Children([&] { Box(c).Height(80); }));
         });
         // Here the grower keeps its content width of 80 and its sibling keeps 60, so the row
         // overflows by 40 instead of squeezing either.
         Box(c).Row().Size(100, 20).Children([&] {
           out.push_back(Box(c).Grow(1).Children([&] { Box(c).Size(80, 20); }));
           out.push_back(Box(c).Size(60, 20));
         });
       },
       {{0, 0, 100, 50}, {0, 50, 80, 20}, {80, 50, 60, 20}}},
      {"right to left: the first child at the right, reversed back at the left",
       [](Context& c, auto& out) {
         // The 100 wide row itself sits at the right of the 400 wide window, from 300 to 400. Its
         // children run leftwards from 400; reversed, they run rightwards from 300.
         boxes(c, Box(c).Row().Size(100, 10), out, {{20, 10}, {30, 10}});
         boxes(c, Box(c).Row().Reverse().Size(100, 10), out, {{20, 10}, {30, 10}});
       },
       {{380, 0, 20, 10}, {350, 0, 30, 10}, {300, 10, 20, 10}, {320, 10, 30, 10}},
       true},
      {"right to left, a horizontal scroller's content keeps to the right end",
       [](Context& c, auto& out) {
         // Content narrower than the view starts from the right edge, at 400 - 20 = 380. Content
         // of 300 also ends at 400 and so overflows to the left, starting at 100.
         boxes(c, ScrollHorizontal(c).Size(100, 10), out, {{20, 10}, {30, 10}});
         boxes(c, ScrollHorizontal(c).Size(100, 10), out, {{300, 10}});
       },
       {{380, 0, 20, 10}, {350, 0, 30, 10}, {100, 10, 300, 10}},
       true},
      {"cross alignment, padding and relative offsets",
       [](Context& c, auto& out) {
         // Two padding values are vertical, then horizontal, so the content spans y 5 to 35 and
         // end alignment gives 35 - 10 = 25. The second child's place is (20, 5); Left moves it 3
         // right and Bottom moves it 2 up, to (23, 3).
         Box(c).Row().Size(100, 40).Padding(5, 10).AlignItems(AlignEnd).Children([&] {
           out.push_back(Box(c).Size(10, 10));
           out.push_back(Box(c).Size(10, 10).AlignSelf(AlignStart).Left(3).Bottom(2));
         });
       },
       {{10, 25, 10, 10}, {23, 3, 10, 10}}},
      {"reversed wrapped lines stack from the cross end, spread by the line placement",
       [](Context& c, auto& out) {
         // Two 60 wide boxes do not fit in 100, so there are two lines. The first line lies at the
         // bottom, y = 40, and the 30 of free height goes between them.
         boxes(c,
               Box(c).Row().WrapReverse().Size(100, 50).AlignContent(AlignSpaceBetween), out,
               {{60, 10}, {60, 10}});
       },
       {{0, 40, 60, 10}, {0, 0, 60, 10}}},
      {"baselines of boxes without text are their bottom edges",
       [](Context& c, auto& out) {
         // The deepest baseline is 40, so the 20 high box moves down by 20. The group stays at the
         // top of the 60 high row.
         boxes(c, Box(c).Row().Size(100, 60).AlignItems(AlignBaseline), out,
               {{10, 20}, {10, 40}});
       },
       {{0, 20, 10, 20}, {10, 0, 10, 40}}},
  });
}

// Out-of-flow children in a 200 x 100 box at the window's top left, and elements placed next
// to others in the 400 x 300 window.
TEST(Layout, OutOfFlowPlacement) {
  // Each call adds another 200 x 100 parent below the last one, so the expected y of a second
  // child in the same case is 100 larger than its place in its parent.
  auto in = [](Context& c, std::vector<Element>& out, auto&& child) {
    Box(c).Size(200, 100).Children([&] { out.push_back(child(Box(c).Absolute())); });
  };
  using E = Element;
  checkLayout({
      {"insets on both sides size the child, less its margins",
       [&](Context& c, auto& out) {
         // The width is 200 - 10 - 10 for the insets, less 5 + 5 for the margins, 170; the left
         // edge is 10 + 5.
         in(c, out, [](E e) { return e.Left(10).Right(10).Height(10).Margin(5); });
       },
       {{15, 5, 170, 10}}},
      {"over-constrained: the start inset wins",
       [&](Context& c, auto& out) {
         // With a width given, both insets cannot hold. Left to right the left one is kept, x =
         // 10; right to left the right one is, x = 200 - 10 - 50 = 140.
         in(c, out, [](E e) { return e.Left(10).Right(10).Size(50, 10); });
         in(c, out, [](E e) { return e.Direction(RightToLeft).Left(10).Right(10).Size(50, 10); });
       },
       {{10, 0, 50, 10}, {140, 100, 50, 10}}},
      {"automatic margins centre between the insets, or start at the left one when too wide",
       [&](Context& c, auto& out) {
         // The insets leave 180, so a 50 wide child gets margins of 65 and sits at 10 + 65 = 75.
         // At 300 wide the free space is negative, and the margins become 0 rather than pulling
         // the child left of its inset.
         in(c, out, [](E e) { return e.Left(10).Right(10).Size(50, 10).MarginX(Auto); });
         in(c, out, [](E e) { return e.Left(10).Right(10).Size(300, 10).MarginX(Auto); });
       },
       {{75, 0, 50, 10}, {10, 100, 300, 10}}},
      {"without insets: the start of the padding box, the right edge right to left",
       [&](Context& c, auto& out) {
         in(c, out, [](E e) { return e.Size(20, 10); });
         in(c, out, [](E e) { return e.Direction(RightToLeft).Size(20, 10); });
       },
       {{0, 0, 20, 10}, {180, 100, 20, 10}}},
      {"only a bottom inset: the bottom edge and margin that far above the bottom",
       [&](Context& c, auto& out) {
         // Measured upwards from the bottom: 100 - 5 - 3 - 10 = 82.
         in(c, out, [](E e) { return e.Bottom(5).MarginY(3).Size(20, 10); });
       },
       {{0, 82, 20, 10}}},
      {"fitted into the room its own inset leaves",
       [&](Context& c, auto& out) {
         // Only 200 - 150 = 50 is left of the parent's width, so the two 40 wide boxes wrap and
         // the child becomes 50 x 20.
         in(c, out, [&](E e) {
           return e.Left(150).Row().Wrap().AlignItems(AlignStart).Children([&] {
             Box(c).Size(40, 10);
             Box(c).Size(40, 10);
           });
         });
       },
       {{150, 0, 50, 20}}},
      {"attached at anchors of the parent; start anchors follow the direction",
       [&](Context& c, auto& out) {
         // The first anchor is a point of the parent, the second the point of the child put on it.
         // In the third call the parent's centre is (300, 250) and the child's start corner is its
         // top right, so x = 300 - 20 and y = 250 plus the offset of 1.
         in(c, out,
            [](E e) { return e.Size(20, 10).Attach(AnchorBottomRight, AnchorBottomRight); });
         in(c, out, [](E e) { return e.Size(20, 10).Attach(AnchorTopStart, AnchorTopStart); });
         in(c, out, [](E e) { return e.Size(20, 10).Attach(AnchorCenter, AnchorTopStart).Top(1); });
       },
       {{380, 90, 20, 10}, {380, 100, 20, 10}, {280, 251, 20, 10}},
       true},
      {"a tooltip above a target at the top flips below it and is kept 4 inside the window",
       [](Context& c, auto& out) {
         // Above the target the tooltip would be at y = -30, so it goes to the target's bottom
         // edge, 20. Centred on the target, its x would be 20 - 30 = -10, which is moved to 4.
         Element target = Box(c).Size(40, 20);
         Box(c).Children([&] {
           out.push_back(Box(c).Size(60, 30).AttachTo(target, AnchorTop, AnchorBottom));
         });
       },
       {{4, 20, 60, 30}}},
      {"a menu below a target near the bottom flips above; too wide, it sits at 4",
       [](Context& c, auto& out) {
         // The margin order is top, right, bottom, left, so the target is at (100, 260). Below it
         // the menu would end at 280 + 60 = 340, past the window's 300; above, it starts at 260 -
         // 60 = 200.
         Element target = Box(c).Size(40, 20).Margin(260, 0, 0, 100).AlignSelf(AlignStart);
         Box(c).Children([&] {
           out.push_back(Box(c).Size(50, 60).AttachTo(target, AnchorBottomLeft, AnchorTopLeft));
           out.push_back(Box(c).Size(500, 10).AttachTo(target, AnchorBottom, AnchorTop));
         });
       },
       {{100, 200, 50, 60}, {4, 280, 500, 10}}},
      {"a scrolling menu is first cut to the larger room beside its target, less 4",
       [](Context& c, auto& out) {
         // Above the target there is 260 - 4 = 256, below it only 300 - 280 - 4 = 16. The height
         // is cut to 256 before the side is chosen, which makes the menu fit above, from y = 4.
         Element target = Box(c).Size(40, 20).Margin(260, 0, 0, 100).AlignSelf(AlignStart);
         Box(c).Children([&] {
           out.push_back(Scroll(c).Size(50, 280).AttachTo(target, AnchorBottomLeft, AnchorTopLeft));
         });
       },
       {{100, 4, 50, 256}}},
      // Its top right on the target's bottom right would cross the window's margin: flipped.
      {"right to left, the start anchors of an attached element are on the right",
       [](Context& c, auto& out) {
         // The target spans x 360 to 400. Flipping lines up the left edges instead of the right
         // ones, so x = 360 and the right edge, 390, is clear of the margin.
         Element target = Box(c).Size(40, 20).Margin(50, 0, 0, 0);
         out.push_back(Box(c).Size(30, 10).AttachTo(target, AnchorBottomStart, AnchorTopStart));
       },
       {{360, 70, 30, 10}},
       true},
      {"right to left, start padding and margins of a flex row mirror",
       [](Context& c, auto& out) {
         // The row ends at 400: less 5 of padding and 3 of margin, the first box's right edge is
         // 392. The second one's end margin is on its left, so it adds no space between the two.
         Box(c).Row().Size(100, 10).PaddingStart(5).Children([&] {
           out.push_back(Box(c).Size(10, 10).MarginStart(3));
           out.push_back(Box(c).Size(10, 10).MarginEnd(2));
         });
       },
       {{382, 0, 10, 10}, {372, 0, 10, 10}},
       true},
  });
}

// Measuring and laying out agree: an auto-height box is laid out as it was measured.
TEST(Layout, AutoHeightLaysOutAsMeasured) {
  checkLayout({
      {"growers of an auto-height column keep their content heights",
       [](Context& c, auto& out) {
         // Grow sets a zero basis, so an automatic height must come from the contents; otherwise
         // both children would collapse to 0.
         Box(c).Children([&] {
           out.push_back(Box(c).Grow(1).Children([&] { Box(c).Height(10); }));
           out.push_back(Box(c).Grow(1).Children([&] { Box(c).Height(30); }));
         });
       },
       {{0, 0, 400, 10}, {0, 10, 400, 30}}},
      {"growers of a fixed-height column share it from a zero basis",
       [](Context& c, auto& out) {
         Box(c).Height(100).Children([&] {
           out.push_back(Box(c).Grow(1).Children([&] { Box(c).Height(10); }));
           out.push_back(Box(c).Grow(1).Children([&] { Box(c).Height(30); }));
         });
       },
       {{0, 0, 400, 50}, {0, 50, 400, 50}}},
      {"a percentage height in an auto-height column adds nothing",
       [](Context& c, auto& out) {
         // The outer box is pushed after its own children, so its rectangle is the third. With no
         // definite height to refer to, the percentage gives 0, while in the 60 high box it gives
         // 30.
         out.push_back(Box(c).Children([&] {
           out.push_back(Box(c).Width(10).HeightPercent(50));
           out.push_back(Box(c).Height(100));
         }));
         Box(c).Height(60).Children([&] { out.push_back(Box(c).HeightPercent(50)); });
       },
       {{0, 0, 10, 0}, {0, 0, 400, 100}, {0, 0, 400, 100}, {0, 100, 400, 30}}},
      {"a child stretched across a fixed-height row passes its height on to percentages",
       [](Context& c, auto& out) {
         // The middle box has no height of its own; being stretched to 40 is what makes 50 percent
         // come out as 20.
         Box(c).AlignItems(AlignStretch).Row().Size(100, 40).Children([&] {
           Box(c).Width(10).Children([&] { out.push_back(Box(c).HeightPercent(50)); });
         });
       },
       {{0, 0, 10, 20}}},
  });
}

TEST(Layout, IntrinsicSizes) {
  checkLayout({
      {"the minimum wins over the maximum; padding is the floor",
       [](Context& c, auto& out) {
         out.push_back(Box(c).AlignSelf(AlignStart).Width(50).MinWidth(80).MaxWidth(60));
         out.push_back(Box(c).AlignSelf(AlignStart).Width(5).Padding(10));
       },
       {{0, 0, 80, 0}, {0, 0, 20, 20}}},
      {"an empty text measures nothing",
       [](Context& c, auto& out) {
         Box(c).Row().Children([&] { out.push_back(Text(c, "")); });
       },
       {{0, 0, 0, 0}}},
      {"a scroller's min-content width is its padding; a box's is its content",
       [](Context& c, auto& out) {
         // The parent is only 20 wide, which brings out the min-content width. The scroller can go
         // down to 6 and so takes the 20 on offer; the box cannot go below 100 + 6.
         Box(c).Width(20).Children([&] {
           out.push_back(Scroll(c).AlignSelf(AlignStart).Padding(3).Children(
               [&] { Box(c).Size(100, 4); }));
           out.push_back(Box(c).AlignSelf(AlignStart).Padding(3).Children(
               [&] { Box(c).Size(100, 4); }));
         });
       },
       {{0, 0, 20, 10}, {0, 10, 106, 10}}},
      {"a wrapping row: widest child at min-content, the sum with gaps at max-content",
       [](Context& c, auto& out) {
         // Offered 20, the row is as wide as its widest child, 40, and wraps to two lines. With
         // the whole window on offer it takes 30 + 10 + 40 = 80 on one line.
         Box(c).Width(20).Children([&] {
           out.push_back(boxes(c, Box(c).Row().Wrap().GapX(10).AlignSelf(AlignStart), out,
                               {{30, 10}, {40, 10}}));
         });
         out.push_back(boxes(c, Box(c).Row().Wrap().GapX(10).AlignSelf(AlignStart), out,
                             {{30, 10}, {40, 10}}));
       },
       {{0, 0, 30, 10}, {0, 10, 40, 10}, {0, 0, 40, 20}, {0, 20, 30, 10}, {40, 20, 40, 10},
        {0, 20, 80, 10}}},
      {"a pixel basis: the smaller of content and basis, at least the basis without shrink",
       [](Context& c, auto& out) {
         // The content is 80 wide but the basis of 50 sets the row's width. In the second row the
         // content is only 30, and a child that may not shrink still claims its basis of 100.
         out.push_back(Box(c).Row().AlignSelf(AlignStart).Children([&] {
           Box(c).Basis(50).ClipX().Children([&] { Box(c).Size(80, 5); });
         }));
         out.push_back(Box(c).Row().AlignSelf(AlignStart).Children([&] {
           Box(c).Basis(100).Shrink(0).Children([&] { Box(c).Size(30, 5); });
         }));
       },
       {{0, 0, 50, 5}, {0, 5, 100, 5}}},
      {"an aspect ratio gives the height unless a height is given",
       [](Context& c, auto& out) {
         out.push_back(Box(c).AlignSelf(AlignStart).Width(300).AspectRatio(2));
         out.push_back(Box(c).AlignSelf(AlignStart).Width(300).AspectRatio(2).Height(40));
       },
       {{0, 0, 300, 150}, {0, 150, 300, 40}}},
  });
}

// Text measures by the text system: its max-content width is its unwrapped line, its
// min-content width its longest word, and its height follows the width it gets.
TEST(Layout, TextWrapsToItsWidth) {
  laidOut r = layOut([&](Context& c, auto& out) {
    out.push_back(Text(c, "several words of text").AlignSelf(AlignStart));
    // A parent 1 wide forces the text down to its min-content width.
    Box(c).Width(1).Children([&] {
      out.push_back(Text(c, "several words of text").AlignSelf(AlignStart));
    });
    out.push_back(Text(c, "several words of text").Width(60));
  });
  const Rect &line = r.rects[0], &narrow = r.rects[1], &wrapped = r.rects[2];
  // Keeps the last check meaningful: had the line fitted in 60, the fixed-width text would not
  // wrap.
  EXPECT_GT(line.W, 60);
  EXPECT_GT(line.H, 0);
  EXPECT_LT(narrow.W, line.W / 2);  // "several"
  EXPECT_GT(narrow.H, 2 * line.H);
  EXPECT_EQ(wrapped.W, 60);
  EXPECT_GT(wrapped.H, line.H);
}

// Feeds NaN, infinities and huge values through sizes, gaps, margins, flex factors, ratios and
// offsets. Sums and products of these must still end in finite coordinates within 1e9, and the
// frame must still be painted.
TEST(Layout, OutsideSizesNeverOverflow) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  laidOut r = layOut([&](Context& c, auto& out) {
    out.push_back(Box(c).Width(nan).Height(inf).Padding(1e30f, nan).Margin(-inf));
    out.push_back(Box(c).Row().Gap(inf).Children([&] {
      for (int i = 0; i < 3; ++i) out.push_back(Box(c).Size(1e30f, 1e30f).Grow(nan));
      out.push_back(Box(c).Width(1e30f).AspectRatio(1e-30f).Basis(-inf).Shrink(inf).Margin(1e30f));
      out.push_back(Box(c).WidthPercent(1e30f).HeightPercent(nan).Left(inf).TopPercent(1e30f));
    }));
    Text(c, "wrapped text").Width(1e30f);
  });
  for (const Rect& b : r.rects) {
    for (float v : {b.X, b.Y, b.W, b.H}) {
      EXPECT_TRUE(std::isfinite(v));
      EXPECT_LE(std::fabs(v), 1e9f);
    }
  }
  EXPECT_EQ(r.rects[0].W, 400);  // a NaN width counts as not given: stretched
  EXPECT_EQ(r.t->Image().At(1, 1)[3], 255);
}

TEST(Layout, ScrollOffsetsAreClampedToTheContent) {
  Element inner;
  laidOut r = layOut([&](Context& c, auto& out) {
    out.push_back(Scroll(c).Size(50, 50).Children([&] { inner = Box(c).Size(50, 120); }));
    out.push_back(inner);
  });
  state* st = r.t->runtime().existing(r.ids[0]);
  ASSERT_NE(st, nullptr);
  // Far out of range on purpose: the frame has to bring it down to content less view, 120 - 50 =
  // 70, and move the child up by the same amount.
  st->scrollY = 1000;
  uint64_t before = r.t->Frames();
  r.t->Frame();
  EXPECT_EQ(st->scrollY, 70);
  EXPECT_EQ(r.t->runtime().existing(r.ids[1])->y, -70);
  EXPECT_GT(r.t->Frames(), before + 1);  // the move asks for another frame
}

// The scroller moves as little as shows the element; an element of a hidden subtree moves
// nothing; a nested scroller scrolls first, then its own scroller.
TEST(Layout, ScrollIntoViewMovesEachScrollerTheLeast) {
  // Both variables are captured by reference and read again at each build, so changing them
  // between frames changes the tree. At -1 no element asks to be shown.
  int ask = -1;
  bool hideLast = false;
  laidOut r = layOut([&](Context& c, auto& out) {
    Element outer = Scroll(c).Size(50, 50), inner;
    outer.Children([&] {
      for (int i = 0; i < 5; ++i) {
        Element b = Box(c).Size(50, 40);
        // Asking twice must have the same effect as asking once.
        if (i == ask) b.ScrollIntoView().ScrollIntoView();
      }
      Box(c).Hidden(hideLast).Children([&] {
        inner = Scroll(c).Size(50, 30);
        inner.Children([&] {
          Box(c).Size(50, 100);
          Element deep = Box(c).Size(50, 10);
          if (ask == 9) deep.ScrollIntoView();
        });
      });
    });
    out.push_back(outer);
    out.push_back(inner);
  });
  auto offset = [&](size_t i) { return r.t->runtime().existing(r.ids[i])->scrollY; };
  // The box is below the view, so its bottom edge is lined up: 160 - 50 = 110.
  ask = 3;  // 120 to 160 in a 50 high view
  r.t->Frame();
  EXPECT_EQ(offset(0), 110);
  ask = 1;  // 40 to 80: back up to its top
  r.t->Frame();
  EXPECT_EQ(offset(0), 40);
  // The inner scroller moves first, to 110 - 30 = 80. That puts the child at 200 + 100 - 80 = 220
  // in the outer content, ending at 230, so the outer one moves to 230 - 50 = 180.
  ask = 9;  // inner at 200, its child at 100 in a 30 high view
  r.t->Frame();
  EXPECT_EQ(offset(1), 80);
  EXPECT_EQ(offset(0), 180);
  // The request for the deep element is still made. The outer offset is reset to 0 first, so that
  // any move it caused would show.
  hideLast = true;
  r.t->runtime().existing(r.ids[0])->scrollY = 0;
  r.t->Frame();
  EXPECT_EQ(offset(0), 0);
}

TEST(Layout, AHeaderFollowsItsBodysHorizontalScroll) {
  // The body is built before the header because ScrollWith needs its handle. The header's content
  // is pushed first, so ids[0] is that content and ids[1] the body.
  laidOut r = layOut([&](Context& c, auto& out) {
    Element body = ScrollHorizontal(c).Size(100, 20);
    body.Children([&] { Box(c).Size(300, 20); });
    Element header = Box(c).Row().Size(100, 20).ScrollWith(body);
    header.Children([&] { out.push_back(Box(c).Size(300, 20)); });
    out.push_back(body);
  });
  r.t->runtime().existing(r.ids[1])->scrollX = 30;
  r.t->Frame();
  EXPECT_EQ(r.t->runtime().existing(r.ids[0])->x, -30);
}

TEST(LayoutProperties, SettersNormalise) {
  auto t = NewTester(
      [](Context& c) {
        // Sides are stored as top, right, bottom, left. Two values are vertical and horizontal;
        // three are top, horizontal, bottom, so the left one is the second value. No values, or
        // more than four, leave the padding at zero.
        node* n = Box(c).Padding(4, 8).resolve();
        EXPECT_EQ(n->ls().pad, (std::array<float, 4>{4, 8, 4, 8}));
        n = Box(c).Padding(1, 2, 3).resolve();
        EXPECT_EQ(n->ls().pad[3], 2);
        EXPECT_EQ(Box(c).Padding().resolve()->ls().pad, (std::array<float, 4>{}));
        EXPECT_EQ(Box(c).Padding(1, 2, 3, 4, 5).resolve()->ls().pad, (std::array<float, 4>{}));

        // Row centres across only when no alignment was chosen, even if the choice came before
        // Row. A later Column does not undo that centring.
        EXPECT_EQ(Box(c).Row().resolve()->ls().align, AlignCenter);
        EXPECT_EQ(Box(c).AlignItems(AlignStretch).Row().resolve()->ls().align, AlignStretch);
        EXPECT_EQ(Box(c).Row().Column().resolve()->ls().align, AlignCenter);

        length zero{0, unitPercent}, fifty{50, unitPx};
        auto same = [](length a, length b) { return a.v == b.v && a.u == b.u; };
        // Grow supplies a basis of 0 percent only as a default: an explicit basis stays, whichever
        // of the two is called first.
        EXPECT_TRUE(same(Box(c).Grow(1).resolve()->ls().basis, zero));
        EXPECT_TRUE(same(Box(c).Basis(50).Grow(1).resolve()->ls().basis, fifty));
        EXPECT_TRUE(same(Box(c).Grow(1).Basis(50).resolve()->ls().basis, fifty));

        // PaddingStart is first stored on the left. Changing the direction swaps the sides, so the
        // 6 goes to the right and the plain right padding of 2 goes to the left.
        n = Box(c).Padding(0, 2, 0, 0).PaddingStart(6).Direction(RightToLeft).resolve();
        EXPECT_EQ(n->ls().pad[1], 6);
        EXPECT_EQ(n->ls().pad[3], 2);

        Element parent = Box(c);
        node *child = nullptr, *grandchild = nullptr, *follower = nullptr;
        parent.Children([&] {
          child = Box(c).Direction(LeftToRight).Children([&] {
            grandchild = Box(c).resolve();
          }).resolve();
          follower = Box(c).PaddingStart(4).resolve();
        });
        // Set after the children exist, so it has to be passed down. The child with its own
        // direction stops it for its whole subtree; the follower takes it, and its start padding
        // moves to the right side.
        parent.Direction(RightToLeft);
        EXPECT_EQ(child->dir & dirRTL, 0);
        EXPECT_EQ(grandchild->dir & dirRTL, 0);
        EXPECT_EQ(follower->dir, dirRTL);
        EXPECT_EQ(follower->ls().pad[1], 4);

        // The two anchors are packed as 15 * first + second + 1, with the out-of-range 20 cut to
        // 14. The added 1 means that the pair 0, 0 does not pack to 0.
        EXPECT_EQ(Box(c).Attach(20, 3).resolve()->attach, 15 * 14 + 3 + 1);
        // Attaching to an empty element is ignored, so the box stays in the flow.
        n = Box(c).AttachTo(Element{}, AnchorTop, AnchorBottom).resolve();
        EXPECT_EQ(n->flags & flagAbsolute, 0u);

        // The later physical setter wins over the logical one on the same side and also clears its
        // bit in the logical mask.
        n = Box(c).Start(5).Left(10).resolve();
        EXPECT_EQ(n->ls().inset[3].v, 10);
        EXPECT_EQ(n->ls().logical & 0x40, 0);

        // Setters on an empty element do nothing and return it still empty, so chains need no
        // check.
        EXPECT_EQ(Element{}.Width(5).Row().Grow(1), Element{});

        Element body = Box(c);
        // An empty element ends the following set just before.
        n = Box(c).ScrollWith(body).ScrollWith(Element{}).resolve();
        EXPECT_EQ(n->behave->followX, nullptr);
        // A negative row width is stored as 0 and leaves no horizontal scrolling switched on.
        n = Box(c).RowWidth(50).RowWidth(-3).resolve();
        EXPECT_EQ(n->behave->rowMinW, 0);
        EXPECT_EQ(n->flags & flagScrollX, 0u);
      },
      100, 100);
  t->Frame();
}

TEST(LayoutProperties, StartAndEndFollowTheDirection) {
  auto t = NewTester(
      [](Context& c) {
        if (!(c.runtime()->c.root->dir & dirRTL)) return;  // the tester's first frame
        node* n = Box(c).PaddingStart(6).resolve();
        EXPECT_EQ(n->ls().pad[1], 6);  // right to left: start is the right side
        EXPECT_EQ(n->ls().logical, 0x01);
        // PaddingX writes both sides and drops the start mark, so the value is no longer tied to
        // the direction.
        n = Box(c).PaddingStart(6).PaddingX(3).resolve();
        EXPECT_EQ(n->ls().pad[1], 3);
        EXPECT_EQ(n->ls().pad[3], 3);
        EXPECT_EQ(n->ls().logical, 0);
      },
      100, 100);
  // The direction comes from the host, so it must be set before the frame whose build runs the
  // checks.
  t->Host().rtl = true;
  t->Frame();
}

}  // namespace
// A text's own padding and border belong to its box: a padded text sized by its content is
// its line plus the padding and stays one line (key caps, tags).
TEST(Layout, APaddedTextIsItsLinePlusItsPadding) {
  // Filled during the build and read after layout, when the node holds its text lines.
  node* tn = nullptr;
  laidOut r = layOut([&](Context& c, std::vector<Element>& out) {
    Row(c).Width(300).Justify(AlignEnd).Children([&] {
      Element e = Text(c, "Ctrl+Shift+P").PaddingX(7).Border(1, RGB(0, 0, 0));
      tn = e.resolve();
      out.push_back(e);
    });
  });
  ASSERT_TRUE(tn && tn->tl);
  ASSERT_EQ(tn->tl->Lines.size(), 1u);
  // 7 of padding and 1 of border on each side make 16. If the line had been fitted without them,
  // it would be too narrow and wrap.
  EXPECT_FLOAT_EQ(r.rects[0].W, tn->tl->Lines[0].Width + 16);
  // End justification must use the full outer width, or the box would stick out past the row's
  // 300.
  EXPECT_FLOAT_EQ(r.rects[0].X + r.rects[0].W, 300);
}

}  // namespace vexo::ui
