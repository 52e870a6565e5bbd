#include "internal/cards/skeleton.h"

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::cards {
namespace {

using vexo::ui::Color;
using vexo::ui::Rect;

std::vector<std::pair<skelKind, double>> shape(const skeleton& s) {
  std::vector<std::pair<skelKind, double>> out;
  for (const skelLine& l : s.lines) out.push_back({l.kind, l.reach});
  return out;
}

TEST(SkeletonTest, TextEms) {
  EXPECT_DOUBLE_EQ(textEms("ab c"), 0.52 * 3 + 0.28);
  EXPECT_DOUBLE_EQ(textEms("漢かカ한"), 4);      // Han, Hiragana, Katakana, Hangul
  EXPECT_DOUBLE_EQ(textEms("Ａ"), 1);            // a full-width form
  EXPECT_DOUBLE_EQ(textEms("ж⺀"), 1.04);        // Cyrillic; U+2E80 itself is not above U+2E80
}

TEST(SkeletonTest, Builders) {
  struct row {
    std::string text;
    doc::Kind kind;
    double width;
    std::vector<std::pair<skelKind, double>> lines;
    double total;
  };
  std::string para30;  // 30 ems
  for (int i = 0; i < 30; ++i) para30 += "Ａ";
  std::vector<row> rows = {
      {"", doc::Kind::Sticky, 12, {{skelGap, 0}}, 1},
      {"", doc::Kind::Markdown, 12, {}, 0},
      {"a", doc::Kind::Markdown, 12, {{skelText, 0.08}}, 1},
      {para30, doc::Kind::Markdown, 12, {{skelText, 1}, {skelText, 1}, {skelText, 0.5}}, 3},
      {"a\\\n\\\nb", doc::Kind::Markdown, 12, {{skelText, 0.08}, {skelText, 0.08}}, 2},
      {"---", doc::Kind::Markdown, 12, {{skelRule, 1}}, 0.6},
      // Soft breaks count as spaces; two trailing spaces make a hard break.
      {"ab\ncd", doc::Kind::Markdown, 12, {{skelText, 2.36 / 12}}, 1},
      {"ab  \ncd", doc::Kind::Markdown, 12, {{skelText, 1.04 / 12}, {skelText, 1.04 / 12}}, 2},
      {"ab *c*\nd", doc::Kind::Markdown, 12, {{skelText, (0.52 * 4 + 0.28 * 2) / 12}}, 1},
      {"x\n\n- a\n- b", doc::Kind::Markdown, 12,
       {{skelText, 0.08}, {skelGap, 0}, {skelList, 0.08}, {skelGap, 0}, {skelList, 0.08}},
       3 + 0.55 + 0.18},
      {"a\n\nb", doc::Kind::Sticky, 12, {{skelText, 0.08}, {skelGap, 0}, {skelText, 0.08}}, 3},
      {"  ab\n\n", doc::Kind::Code, 10, {{skelCode, 0.6 * 2 / 10 + 0.02}}, 1},
      {"a\n \nb", doc::Kind::Code, 10, {{skelCode, 0.08}, {skelGap, 0}, {skelCode, 0.08}}, 3},
  };
  for (const row& r : rows) {
    auto s = buildSkeleton(r.text, r.width, r.kind);
    auto got = shape(*s);
    ASSERT_EQ(got.size(), r.lines.size()) << r.text;
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, r.lines[i].first) << r.text << " line " << i;
      EXPECT_NEAR(got[i].second, r.lines[i].second, 1e-9) << r.text << " line " << i;
    }
    EXPECT_NEAR(s->total, r.total, 1e-9) << r.text;
  }
}

TEST(SkeletonTest, HeadingsPicturesTablesIndents) {
  // A level-1 heading 17 ems wide wraps at 10 ems of text, 1.7 line units high.
  std::string h = "# " + std::string(size_t(15 / 0.52 + 0.5), 'a');  // 15.08 ems
  auto s = buildSkeleton(h, 17, doc::Kind::Markdown);
  ASSERT_EQ(s->lines.size(), 2u);
  EXPECT_EQ(s->lines[0].kind, skelHeading);
  EXPECT_DOUBLE_EQ(s->lines[0].reach, 1);
  EXPECT_NEAR(s->lines[1].reach, (15.08 - 10) / 10, 1e-9);
  EXPECT_DOUBLE_EQ(s->lines[0].height, 1.7);

  // A picture alone: 0.3 of the width, between 2.5 and 7 line units.
  EXPECT_DOUBLE_EQ(buildSkeleton("![x](y.png)", 20, doc::Kind::Markdown)->lines[0].height, 6);
  EXPECT_DOUBLE_EQ(buildSkeleton("![x](y.png)", 40, doc::Kind::Markdown)->lines[0].height, 7);
  EXPECT_EQ(buildSkeleton("![x](y.png) z", 40, doc::Kind::Markdown)->lines[0].kind, skelText);

  // A cell of 60 ems counts 24 + 1.5 towards its column; a row needing 2.3 column widths is
  // 3 + 6/11 high.
  std::string wideCell(size_t(60 / 0.52 + 0.5), 'a');
  auto t = buildSkeleton("| a | b |\n|---|--:|\n| " + wideCell + " | b |", 30,
                         doc::Kind::Markdown);
  ASSERT_EQ(t->lines.size(), 2u);
  const skelColumns& cols = *t->lines[0].table;
  double sum = 25.5 + 1.5 + 0.52;
  EXPECT_NEAR(cols.fractions[0], 25.5 / sum, 1e-6);
  EXPECT_TRUE(t->lines[0].header);
  EXPECT_EQ(cols.align[1], vexo::ui::markdown::parser::AlignRight);
  double room = (25.5 / sum) * 30 - 1.5;
  EXPECT_NEAR(t->lines[1].height, std::ceil(60.06 / room) + 6.0 / 11, 1e-6);
  EXPECT_FLOAT_EQ(t->lines[1].cells[0], 1);

  // An indent of 20 ems in 16 is cut to 12 before wrapping: a list nested deep enough.
  std::string deep;
  for (int i = 0; i < 15; ++i) deep += std::string(size_t(i) * 2, ' ') + "- a\n";
  auto n = buildSkeleton(deep, 16, doc::Kind::Markdown);
  double most = 0;
  for (const skelLine& l : n->lines) most = std::max(most, l.indent * 16);
  EXPECT_NEAR(most, 12, 1e-9);
  EXPECT_TRUE(n->lines[0].bullet);
}

TEST(SkeletonTest, DeepAndHugeTextsAreBounded) {
  std::string deep(200000, '>');
  deep += " a";
  auto d = buildSkeleton(deep, 20, doc::Kind::Markdown);
  EXPECT_LE(d->lines.size(), kMaxSkelLines);
  std::string huge(4 << 20, 'a');
  auto h = buildSkeleton(huge, 1, doc::Kind::Sticky);
  EXPECT_EQ(h->lines.size(), kMaxSkelLines);
}

TEST(SkeletonTest, CacheRebuildsOnTextWidthOrKind) {
  skeletonCache cache;
  doc::Node n;
  n.ID = doc::ID("a");
  n.Kind = doc::Kind::Markdown;
  n.Text = "x";
  auto a = cache.of(n, 10);
  EXPECT_EQ(cache.of(n, 10), a);
  EXPECT_NE(cache.of(n, 10.5), a);
  auto b = cache.of(n, 10.5);
  n.Kind = doc::Kind::Sticky;
  EXPECT_NE(cache.of(n, 10.5), b);
  n.Text = "y";
  auto c = cache.of(n, 10.5);
  EXPECT_EQ(c->text, "y");
  cache.prune([](const doc::ID&) { return false; });
  EXPECT_EQ(cache.size(), 0u);
}

TEST(SkeletonTest, PaintingPlacesAndClampsScroll) {
  // Empty skeletons paint nothing.
  auto empty = buildSkeleton("", 10, doc::Kind::Markdown);
  EXPECT_TRUE(placeSkeleton(empty.get(), {0, 0, 100, 100}, {0, 0, 800, 600}, 0, 0).empty());
  EXPECT_TRUE(placeSkeleton(nullptr, {0, 0, 100, 100}, {0, 0, 800, 600}, 0, 0).empty());

  // A card scrolled past its end shows its last lines at the bottom.
  std::string text;
  for (int i = 0; i < 20; ++i) text += "a\n\n";
  auto s = buildSkeleton(text, 10, doc::Kind::Markdown);
  auto at = placeSkeleton(s.get(), {10, 20, 100, 50}, {0, 0, 800, 600}, 5, 1e6f);
  EXPECT_FLOAT_EQ(at.top, 20 - (float(s->total) * 5 - 50));
  // Off the clip: nothing.
  EXPECT_TRUE(placeSkeleton(s.get(), {900, 20, 100, 50}, {0, 0, 800, 600}, 5, 0).empty());
  // Pitch from the rectangle: h / total, at least w / 60, at most w / 8.
  EXPECT_FLOAT_EQ(placeSkeleton(s.get(), {0, 0, 80, 1e4f}, {0, 0, 800, 1e5f}, 0, 0).pitch, 10);

  // Lines by kind: a paragraph bar, the code card's background, a bullet's dot.
  std::vector<skelBar> ops;
  Color T = vexo::ui::RGB(0, 0, 0), A = vexo::ui::RGB(0, 0, 255);
  auto p = buildSkeleton("- a", 10, doc::Kind::Markdown);
  paintSkeletonLines(ops, *p, 0, p->lines.size(), false, {0, 0, 100, 100}, 0, 10, T, A);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_FLOAT_EQ(ops[0].r.H, 4.2f);         // bar thickness 0.42 pitch
  EXPECT_EQ(ops[0].c.A, T.Alpha(0.2f).A);
  EXPECT_FLOAT_EQ(ops[1].r.W, 3.4f);         // the bullet's dot
  ops.clear();
  auto code = buildSkeleton("x", 10, doc::Kind::Code);
  paintSkeletonLines(ops, *code, 0, 1, true, {0, 0, 100, 100}, 0, 10, T, A);
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(ops[0].c, T.Alpha(0.04f));
  EXPECT_EQ(ops[1].c, A.Alpha(0.28f));

  auto [first, last] = visibleLines(*s, 10.5, 12);
  EXPECT_LT(s->lines[first].end - s->lines[first].height, 12);
  EXPECT_GT(s->lines[first].end, 10.5);
  EXPECT_LE(last, s->lines.size());
}

// A card's bars go without a clip where they lie within the card, as a far-out canvas of
// thousands of cards paints them; one cut by the card's edge, or painted through a transform
// whose edges are off whole pixels, keeps it.
TEST(SkeletonTest, BarsWithinTheCardNeedNoClip) {
  std::string text;
  for (int i = 0; i < 20; ++i) text += "a line of text\n\n";
  auto s = buildSkeleton(text, 10, doc::Kind::Markdown);
  struct Case {
    const char* name;
    float height, pitch, scroll, turn;
    bool clipped;
  } cases[] = {
      {"all lines shown", 1000, 0, 0, 0, false},
      {"cut at the bottom", 93, 0, 0, 0, true},
      {"scrolled", 150, 10, 37, 0, true},
      {"turned", 1000, 0, 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto t = vexo::ui::NewTester(
        [&](vexo::ui::Context& ctx) {
          vexo::ui::Box(ctx).Size(300, 1100).Draw([&](vexo::ui::Painter& p, Rect r) {
            vexo::scene::Affine turn = c.turn != 0 ? vexo::scene::Rotation(c.turn) : vexo::scene::Affine{};
            p.Transform(turn, 150, 500, [&] {
              paintSkeleton(p, s.get(), false, {r.X + 10, r.Y + 10, 200, c.height},
                            {0, 0, 300, 1100}, c.pitch, c.scroll, vexo::ui::RGB(0, 0, 0),
                            vexo::ui::RGB(0, 0, 255));
            });
          });
        },
        300, 1100);
    t->Frame();
    int clips = 0, fills = 0;
    for (const vexo::scene::Op& op : t->Scene().Ops) {
      clips += op.Kind == vexo::scene::Kind::PushClip;
      fills += op.Kind == vexo::scene::Kind::Fill;
    }
    EXPECT_EQ(clips, c.clipped ? 1 : 0);
    EXPECT_GT(fills, 3);
  }
}

}  // namespace
}  // namespace plenith::cards
