// The adapter's font set and layout options: measuring through the shared fonts, shaped lines
// kept, and the options the application relies on.
#include "vexo/ui/mermaid/mermaid.h"

#include <gtest/gtest.h>

namespace vexo::ui::mermaid {
namespace {

TEST(MermaidAdapter, FontSetMeasuresOnceAndOptionsAreTheApplications) {
  auto fonts = std::make_shared<const FontSet>();
  base::SizeD one = fonts->Measure("M", 16), four = fonts->Measure("MMMM", 16), big = fonts->Measure("M", 32);
  EXPECT_GT(one.W, 0);
  EXPECT_NEAR(four.W, 4 * one.W, 0.5);
  EXPECT_GT(big.W, one.W * 1.5);
  // Height comes from the font's metrics alone, so it is the same for one letter and four.
  EXPECT_EQ(one.H, four.H);
  EXPECT_GT(one.H, 16 * 0.9);
  EXPECT_EQ(fonts->Measure("", 16).W, 0);
  // The count is read after every new line above has been shaped, so the repeated "MMMM" must be
  // found in the cache and leave it unchanged.
  int64_t shaped = fonts->ShapedCount();
  fonts->Measure("MMMM", 16);
  EXPECT_EQ(fonts->ShapedCount(), shaped);

  auto o = LayoutOptionsFor(fonts, 312);
  EXPECT_EQ(o.MaxWidth, 312);
  EXPECT_FALSE(o.Links);
  EXPECT_FALSE(o.Images);
  // Padding must hold a value before it is dereferenced; an explicit 0 differs from unset.
  ASSERT_TRUE(o.Padding);
  EXPECT_EQ(*o.Padding, 0);
  ASSERT_TRUE(o.Measure);
  EXPECT_EQ(o.Measure("MMMM", 16).W, four.W);
  auto d = vexo::mermaid::Layout("flowchart LR\n  A --> B", o);
  ASSERT_TRUE(d);
  // Starts far beyond real coordinates, so a diagram without nodes would fail the checks below.
  double left = 1e9, top = 1e9;
  for (const auto& it : d->Items) {
    if (it.Kind == vexo::mermaid::ItemKind::Node) left = std::min(left, it.Box.X), top = std::min(top, it.Box.Y);
  }
  EXPECT_EQ(left, 0) << "no padding around the diagram";
  EXPECT_EQ(top, 0);
}

}  // namespace
}  // namespace vexo::ui::mermaid
