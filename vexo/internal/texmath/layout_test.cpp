// Layout over the shipped font: the shapes TeX's rules give, line breaking, and every row of
// the dialect typeset to a finite box.
#include "vexo/internal/texmath/layout.h"

#include <cmath>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"

namespace vexo::texmath {
namespace {

const Typesetter& setterOfShippedFont() {
  static const Typesetter* t = [] {
    auto bytes = base::ReadFile(base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
    EXPECT_TRUE(bytes);
    auto font = LoadMathFont(bytes.value_or(""));
    EXPECT_TRUE(font) << font.error().Message();
    return new Typesetter(*font);
  }();
  return *t;
}

MathBox set(std::string_view src, TypesetOptions o = {}) {
  auto b = setterOfShippedFont().Typeset(src, o);
  EXPECT_TRUE(b) << src << ": " << (b ? "" : b.error().Message());
  return b.value_or(MathBox{});
}

float height(const MathBox& b) { return b.Ascent + b.Descent; }

TEST(Layout, EmptyAndErrors) {
  MathBox e = set("");
  EXPECT_EQ(e.Width, 0);
  EXPECT_TRUE(e.Items.empty());
  EXPECT_FALSE(setterOfShippedFont().Typeset("\\frac{a", {}));
  EXPECT_FALSE(setterOfShippedFont().Typeset("\\nosuch", {}));
}

TEST(Layout, StructuresFollowTheRules) {
  MathBox x = set("x");
  EXPECT_GT(x.Width, 5);
  EXPECT_LT(x.Width, 20);
  // A display fraction stacks above and below the axis and has a rule.
  MathBox fr = set("\\frac{a}{b}");
  EXPECT_GT(height(fr), 2 * height(x));
  int rules = 0;
  for (auto& it : fr.Items) rules += it.Kind == MathItem::Rule;
  EXPECT_EQ(rules, 1);
  // Text style sets a smaller fraction than display style.
  EXPECT_LT(height(set("\\frac{a}{b}", {.Display = false})), height(fr));
  // Scripts are smaller and shifted: a superscript rises, a subscript drops.
  MathBox sup = set("x^2"), sub = set("x_2");
  EXPECT_GT(sup.Ascent, x.Ascent);
  EXPECT_GT(sub.Descent, x.Descent);
  EXPECT_LT(sup.Items[1].Size, sup.Items[0].Size);
  // Delimiters grow with what they enclose; a larger \big size is taller.
  EXPECT_GT(height(set("\\left( \\frac{\\frac{a}{b}}{c} \\right)")), height(set("\\left( a \\right)")) * 2);
  EXPECT_GT(height(set("\\Bigg(")), height(set("\\big(")));
  // A very tall delimiter is an assembly of several glyphs.
  MathBox tall = set("\\left(\\begin{matrix}a\\\\b\\\\c\\\\d\\\\e\\\\f\\\\g\\end{matrix}\\right)");
  EXPECT_GT(height(tall), 7 * 20);
  // Display operators are larger than text ones; limits go above and below in display.
  MathBox sumD = set("\\sum_{i=1}^{n} i"), sumT = set("\\sum_{i=1}^{n} i", {.Display = false});
  EXPECT_GT(height(sumD), height(sumT));
  EXPECT_GT(sumT.Width, sumD.Width * 0.9);
  // A root with a degree is wider than without; its rule spans the radicand.
  EXPECT_GT(set("\\sqrt[123]{x}").Width, set("\\sqrt{x}").Width);
  // Spacing: a relation gets thick spaces, so a=b is wider than ab plus the sign alone.
  EXPECT_GT(set("a=b").Width, set("ab").Width + set("=").Width);
  // A binary operator at the start is an ordinary atom: no space before it.
  EXPECT_LT(set("-a").Width, set("b-a").Width - set("b").Width);
}

// A math font's prime is a raised glyph: it follows its base at the base's size on the
// baseline, and a superscript after it still rises. TeX's \ldots and \cdots are three dots
// parted by thin spaces outside scripts (1.172 em with KaTeX), tight inside them.
TEST(Layout, PrimesAndDotsSitWhereTeXPutsThem) {
  for (const char* src : {"B'", "B''", "B^\\prime", "B'_1"}) {
    SCOPED_TRACE(src);
    MathBox b = set(src);
    ASSERT_GE(b.Items.size(), 2u);
    EXPECT_EQ(b.Items[1].Size, b.Items[0].Size);
    EXPECT_EQ(b.Items[1].Y, b.Items[0].Y);
    EXPECT_GT(b.Items[1].X, b.Items[0].X);
  }
  MathBox sq = set("B'^2");
  ASSERT_EQ(sq.Items.size(), 3u);
  EXPECT_LT(sq.Items[2].Size, sq.Items[0].Size);
  EXPECT_LT(sq.Items[2].Y, sq.Items[0].Y);
  EXPECT_GT(sq.Items[2].X, sq.Items[1].X);
  MathBox sub = set("B'_1");
  EXPECT_LT(sub.Items[2].X, sub.Items[1].X) << "the subscript sits under the prime, by the base";
  EXPECT_GT(sub.Items[2].Y, sub.Items[0].Y);

  for (const char* src : {"\\ldots", "\\dots", "\\cdots"}) {
    MathBox d = set(src);
    EXPECT_EQ(d.Items.size(), 3u) << src;
    EXPECT_NEAR(d.Width, 1.172 * 20, 0.03 * 20) << src;
  }
  MathBox list = set("a,\\dots,b"), tight = set("a,...,b");
  EXPECT_GT(list.Width, tight.Width + 2 * 3.0 / 18 * 20 - 0.01);
  MathBox script = set("x_{\\ldots}"), dot = set("x_{...}");
  EXPECT_NEAR(script.Width, dot.Width, 0.01);
}

int rulesOf(const MathBox& b) {
  int n = 0;
  for (auto& it : b.Items) n += it.Kind == MathItem::Rule;
  return n;
}

// The constructs that real documents use beyond the basics: each is drawn, not just read.
TEST(Layout, BoxesArraysArrowsAndStacks) {
  MathBox x = set("x"), boxed = set("\\boxed{x}");
  EXPECT_EQ(rulesOf(boxed), 4);
  EXPECT_GT(boxed.Width, x.Width + 0.6 * 20);
  EXPECT_GT(height(boxed), height(x) + 0.6 * 20);
  // A rule for each |, the full height of the array.
  MathBox ruled = set("\\begin{array}{|c|c|} a & b \\\\ c & d \\end{array}");
  EXPECT_EQ(rulesOf(ruled), 3);
  EXPECT_EQ(rulesOf(set("\\begin{array}{cc} a & b \\end{array}")), 0);
  // Columns align as the specification says.
  MathBox left = set("\\begin{array}{l} a \\\\ www \\end{array}"), right = set("\\begin{array}{r} a \\\\ www \\end{array}");
  EXPECT_LT(left.Items[0].X, right.Items[0].X);
  // An extensible arrow grows with its label; the label sits above it in script size.
  MathBox shortArrow = set("\\xrightarrow{f}"), longArrow = set("\\xrightarrow{\\text{a long label}}");
  EXPECT_GT(longArrow.Width, shortArrow.Width + 40);
  MathBox both = set("\\xleftarrow[below]{above}");
  EXPECT_GT(height(both), height(shortArrow));
  // A subarray under a sum stacks its lines in script size, closer than a matrix would.
  MathBox stack = set("\\sum_{\\substack{i \\\\ j}}"), sub = set("\\sum_{i}");
  EXPECT_GT(stack.Descent, sub.Descent + 5);
  EXPECT_LT(stack.Descent, sub.Descent + 20);
  // A smash takes away height or depth; a gather centres its rows; align lines up at &.
  EXPECT_LT(set("\\smash{\\frac{a}{b}}").Ascent, set("\\frac{a}{b}").Ascent / 2);
  MathBox g = set("\\begin{gather} a \\\\ bbbbbb \\end{gather}");
  EXPECT_GT(g.Items[0].X, g.Items[1].X + 10);
  MathBox al = set("\\begin{align} a &= b \\\\ ccc &= d \\end{align}");
  EXPECT_NEAR(al.Items[1].X, al.Items[6].X, 0.01);  // the two = signs
  // \not over a relation that has a negated form sets that form; others get a slash.
  EXPECT_EQ(set("\\not=").Items.size(), 1u);
  EXPECT_EQ(set("\\not\\approxeq").Items.size(), 2u);
}

TEST(Layout, LinesAreCentredAndBreakWhenTooWide) {
  MathBox two = set("a \\\\ a+b+c+d");
  ASSERT_GE(two.Items.size(), 2u);
  float firstX = two.Items[0].X;
  float w = two.Width;
  float glyphW = set("a").Width;
  EXPECT_NEAR(firstX, (w - glyphW) / 2, 0.5);
  EXPECT_GT(height(two), height(set("a")) * 2);
  // Left alignment keeps lines flush.
  EXPECT_NEAR(set("a \\\\ a+b+c+d", {.Center = false}).Items[0].X, 0, 0.01);
  // Too wide: the line breaks after an operator and each piece fits.
  std::string src = "a+b+c+d+e+f+g+h+i+j+k+l = m";
  MathBox one = set(src);
  MathBox broken = set(src, {.MaxWidth = one.Width / 2});
  EXPECT_LE(broken.Width, one.Width / 2 + 0.01);
  EXPECT_GT(height(broken), height(one) * 1.5);
  // A size after \\\\ adds room below the line or row, a point being a tenth of an em; room
  // taken away never lifts a line above the one before.
  EXPECT_NEAR(height(set("a \\\\[10pt] b")) - height(set("a \\\\ b")), 20, 0.01);
  EXPECT_NEAR(height(set("\\begin{matrix} a \\\\[1em] b \\end{matrix}")) -
                  height(set("\\begin{matrix} a \\\\ b \\end{matrix}")), 20, 0.01);
  EXPECT_GE(set("a \\\\[-100em] b").Descent, 0);
  // Nothing to break after: the line keeps its width.
  MathBox nobreak = set("abcdefghij", {.MaxWidth = 20});
  EXPECT_GT(nobreak.Width, 20);
}

TEST(Layout, EveryDialectRowTypesets) {
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/dialect.tsv"));
  std::string line;
  int rows = 0;
  for (float size : {20.f, 24.f}) {
    in.clear();
    in.seekg(0);
    while (std::getline(in, line)) {
      if (line.empty() || line[0] == '#') continue;
      auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      std::string src = line.substr(tab + 1);
      MathBox b = set(src, {.Size = size});
      ++rows;
      EXPECT_TRUE(std::isfinite(b.Width) && std::isfinite(b.Ascent) && std::isfinite(b.Descent)) << src;
      EXPECT_GE(b.Width, 0) << src;
      EXPECT_LT(b.Overflow, size * 2) << src;
      for (auto& it : b.Items) {
        EXPECT_TRUE(std::isfinite(it.X) && std::isfinite(it.Y)) << src;
        if (it.Kind == MathItem::Glyph) {
          EXPECT_NE(it.Id, 0) << src << " has a missing glyph";
        }
      }
    }
  }
  EXPECT_GT(rows, 600);
}

TEST(Layout, ColourReachesTheItems) {
  MathBox b = set("a \\color{danger}{b} c");
  ASSERT_EQ(b.Items.size(), 3u);
  EXPECT_FALSE(b.Items[0].HasColor);
  EXPECT_TRUE(b.Items[1].HasColor);
  EXPECT_EQ(b.Items[1].Color.Role, TexColor::Danger);
}

}  // namespace
}  // namespace vexo::texmath

namespace vexo::texmath {
namespace {

// Every corpus formula the reader accepts typesets to a finite box whose glyphs the font has.
TEST(Layout, CorpusTypesets) {
  std::ifstream in(base::SourcePath("vexo/internal/texmath/testdata/corpus.tsv"));
  std::string line;
  int set = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string src = line.substr(line.rfind('\t') + 1);
    auto f = Parse(src);
    if (!f) continue;
    for (float max : {0.f, 200.f}) {
      MathBox b = setterOfShippedFont().Typeset(*f, {.Size = 20, .MaxWidth = max});
      ++set;
      ASSERT_TRUE(std::isfinite(b.Width) && std::isfinite(b.Ascent) && std::isfinite(b.Descent) &&
                  std::isfinite(b.Overflow)) << src;
      for (auto& it : b.Items) {
        ASSERT_TRUE(std::isfinite(it.X) && std::isfinite(it.Y)) << src;
        if (it.Kind == MathItem::Glyph) {
          EXPECT_NE(it.Id, 0) << src << " has a missing glyph";
        }
      }
    }
  }
  EXPECT_GT(set, 5000);
}

}  // namespace
}  // namespace vexo::texmath
