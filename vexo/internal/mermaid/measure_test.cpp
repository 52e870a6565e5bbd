#include <gtest/gtest.h>

#include "vexo/base/utf8.h"
#include "vexo/internal/mermaid/layout.h"

namespace vexo::mermaid {
namespace {

// Ten units per rune, lines 20 high.
base::SizeD tenPerRune(std::string_view s, double) { return {10.0 * double(base::RuneCount(s)), 20}; }

TEST(WrapLabel, BreaksAtSpacesThenBetweenRunes) {
  struct row {
    std::string_view Text;
    double Width;
    std::vector<std::string> Lines;
  };
  for (const row& r : {
           row{"one two three", 70, {"one two", "three"}},
           row{"a  b", 100, {"a b"}},
           row{"first\nsecond line", 60, {"first", "second", "line"}},
           row{"abcdefghij", 40, {"abcd", "efgh", "ij"}},
           row{"ab ééééé", 30, {"ab", "ééé", "éé"}},
           row{"", 30, {""}},
           row{"x", 1, {"x"}},  // never fewer than one rune a line
       }) {
    // At width 70, "one two" is 7 runes and just fits, while adding "three" would need 130. The é
    // row fits three runes in 30 and would break elsewhere if bytes were counted.
    auto lines = WrapLabel(r.Text, r.Width, 16, tenPerRune);
    EXPECT_EQ(lines, r.Lines) << r.Text << " at " << r.Width;
  }
}

TEST(ShapeSize, EnclosesTheLabel) {
  base::SizeD label{80, 20};
  for (int s = 0; s <= int(Shape::TrapezoidAlt); s++) {
    base::SizeD b = ShapeSize(Shape(s), label, 16);
    EXPECT_GT(b.W, label.W) << s;
    EXPECT_GT(b.H, label.H) << s;
  }
  // A rhombus holds the label's corners inside its diamond.
  base::SizeD d = ShapeSize(Shape::Rhombus, label, 16);
  // A centred box touches the diamond's edge when the two ratios sum to 1, as 80/160 + 20/40 does.
  EXPECT_LE(label.W / d.W + label.H / d.H, 1.0);
  base::SizeD c = ShapeSize(Shape::Circle, label, 16);
  EXPECT_EQ(c.W, c.H);
  EXPECT_GE(c.W, std::hypot(label.W, label.H));
}

}  // namespace
}  // namespace vexo::mermaid
