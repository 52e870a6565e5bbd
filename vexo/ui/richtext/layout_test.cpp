#include <gtest/gtest.h>

#include <random>

#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

using namespace testing;
using detail::heights;

// ---- height index ----

TEST(Heights, PrefixSumsAndLookupsMatchAPlainSum) {
  std::mt19937 rng(7);
  for (int n : {0, 1, 2, 7, 8, 9, 100, 1000}) {
    std::vector<float> h(static_cast<size_t>(n));
    for (float& x : h) x = rng() % 4 == 0 ? 0 : float(1 + rng() % 50);
    heights hs;
    hs.reset(h);
    hs.est = 13;
    // Changes as layouts make them: a paragraph measured, remeasured, cleared.
    for (int k = 0; k < n && k < 40; k++) {
      size_t i = rng() % size_t(n);
      float to = float(1 + rng() % 60);
      if (h[i] > 0) {
        hs.add(int64_t(i), to - h[i], 0);
      } else {
        hs.add(int64_t(i), to, -1);
      }
      h[i] = to;
    }
    double acc = 0;
    for (int i = 0; i <= n; i++) {
      ASSERT_DOUBLE_EQ(hs.top(i), acc) << "n " << n << " i " << i;
      if (i == n) break;
      double hi = h[size_t(i)] > 0 ? h[size_t(i)] : 13;
      // Any point inside paragraph i finds it.
      ASSERT_EQ(hs.at(acc), i);
      ASSERT_EQ(hs.at(acc + hi * 0.5), i);
      acc += hi;
    }
    EXPECT_EQ(hs.at(acc + 100), std::max(n - 1, 0));
    EXPECT_EQ(hs.at(-5), 0);
  }
}

TEST(Heights, EstimateIsTheMeasuredAverage) {
  heights hs;
  std::vector<float> none(4, 0.0f);
  hs.reset(none);
  hs.estimate(20);
  EXPECT_DOUBLE_EQ(hs.est, 26);
  EXPECT_DOUBLE_EQ(hs.top(4), 104);
  hs.add(1, 40, -1);
  hs.add(3, 20, -1);
  hs.estimate(20);
  EXPECT_DOUBLE_EQ(hs.est, 30);
  EXPECT_DOUBLE_EQ(hs.top(4), 120);
  // A list that shrinks a lot gives its storage back.
  std::vector<float> many(1000, 1.0f);
  hs.reset(many);
  std::vector<float> one(1, 1.0f);
  hs.reset(one);
  EXPECT_LT(hs.measured.capacity(), 100u);
}

// ---- geometry on the fake engine: size 20, every character 10 wide, lines 20 high ----

struct caretRow {
  const char* text;
  int64_t at;
  double x, y;
  float h;
};

TEST(Layout, CaretRectangles) {
  const float indent = 34;  // 20 × 1.7
  const caretRow rows[] = {
      {"abc\ndefgh", 0, 0, 0, 20},
      {"abc\ndefgh", 2, 20, 0, 20},
      {"abc\ndefgh", 3, 30, 0, 20},
      {"abc\ndefgh", 4, 0, 20, 20},
      {"abc\ndefgh", 9, 50, 20, 20},
      // Wrapped at 100: "aaaa bbbb " then "cc".
      {"aaaa bbbb cc", 11, 10, 20, 20},
      {"[bullet]x", 0, indent, 0, 20},
      {"[bullet i3]x", 1, 4 * indent + 10, 0, 20},
      {"[quote]x", 0, 0.75 * indent, 0, 20},
      {"[quote bullet i1]x", 0, 2.75 * indent, 0, 20},
      // A code block: 14 in at each side, 10 above and below its block, code font 0.92 × 20.
      {"[code]ab", 1, 14 + 9.2, 10, 18.4f},
      {"[code]a\n[code]b", 2, 14, 10 + 18.4, 18.4f},
      // A heading 1: 36 high, no space above as the first paragraph, 5 below.
      {"[h1]ab\nc", 1, 18, 0, 36},
      {"[h1]ab\nc", 3, 0, 41, 20},
      // A heading after a paragraph: 1.8 × 20 × 0.6 above it.
      {"a\n[h1]b", 2, 0, 20 + 21.6, 36},
  };
  for (const caretRow& r : rows) {
    editorFixture f(r.text);
    f.v->layout(100, 400);
    detail::caretBox c = f.v->caretAt(r.at, 0, text::Downstream);
    EXPECT_NEAR(c.x, r.x, 1e-3) << r.text << " @" << r.at;
    EXPECT_NEAR(c.y, r.y, 1e-3) << r.text << " @" << r.at;
    EXPECT_NEAR(c.h, r.h, 1e-3) << r.text << " @" << r.at;
  }
}

TEST(Layout, ListIndentsAtEveryLevel) {
  for (int level = 0; level <= 8; level++) {
    editorFixture f("[number i" + std::to_string(level) + "]x\n[i" + std::to_string(level) + "]y");
    f.v->layout(1000, 400);
    EXPECT_FLOAT_EQ(float(f.v->origin(0).first), float(level + 1) * 34) << level;
    EXPECT_FLOAT_EQ(float(f.v->origin(1).first), float(level) * 34) << level;
  }
}

struct hitRow {
  double x, y;
  int64_t at;
};

TEST(Layout, HitTests) {
  editorFixture f("abc\n[bullet]defgh\n\naaaa bbbb cc");
  f.v->layout(100, 400);
  const hitRow rows[] = {
      {-50, -30, 0},   // above the content: the first line
      {12, 5, 1},      // nearest boundary
      {1000, 5, 3},    // past the line's end
      {34 + 21, 25, 6},  // in the list item, after its indent
      {0, 30, 4},      // left of the item's text: its start
      {50, 45, 10},    // the empty paragraph
      {12, 85, 22},    // the wrapped paragraph's second line ("cc" at 21 and 22)
      {3, 5000, 21},   // below the last paragraph: its last line, by x
      {1000, 5000, 23},
  };
  for (const hitRow& r : rows) {
    EXPECT_EQ(f.v->positionAt(r.x, r.y).first, r.at) << r.x << "," << r.y;
  }
  EXPECT_EQ(f.v->lineEdges(13), (std::pair<int64_t, int64_t>{11, 21}));
  EXPECT_EQ(f.v->lineEdges(23), (std::pair<int64_t, int64_t>{21, 23}));
}

TEST(Layout, FirstLineIndentFollowsAPlainParagraph) {
  Theme t;
  t.FirstLineIndent = 2;
  EditorOptions o;
  o.Theme = &t;
  editorFixture f("a\nb\n\nc\n[h2]d\ne\n[center]f\n[i1]g\n[i1]h", o);
  f.v->layout(500, 400);
  std::vector<float> got;
  for (int64_t i = 0; i < f.v->count(); i++) got.push_back(f.v->firstLineIndent(i));
  EXPECT_EQ(got, (std::vector<float>{0, 40, 40, 0, 0, 0, 0, 0, 40}));
  // It moves the first line only.
  EXPECT_NEAR(f.v->caretAt(2, 0, text::Downstream).x, 40, 1e-3);
}

TEST(Layout, SpansOfRuns) {
  editorFixture f("x");
  detail::look& lk = f.v->look;
  Attributes code;
  code.Code = true;
  code.Size = 10;
  EXPECT_EQ(detail::span(lk, "c", code, {}).Radius, 3);
  code.Size = 20;
  EXPECT_EQ(detail::span(lk, "c", code, {}).Radius, 5);
  code.Size = 0;
  ui::Span s = detail::span(lk, "c", code, {});
  EXPECT_FLOAT_EQ(s.Size, 18.4f);
  EXPECT_EQ(s.Font, "monospace");
  EXPECT_EQ(s.Background, lk.CodeBackground);

  Attributes link;
  link.Link = "https://example.com";
  ParagraphStyle done;
  done.List = ListTask;
  done.Checked = true;
  s = detail::span(lk, "l", link, done);
  EXPECT_TRUE(s.Underline);
  EXPECT_TRUE(s.Strikethrough);
  EXPECT_EQ(s.Color, lk.Link);  // the link's colour comes first

  auto pic = std::make_shared<Attachment>();
  pic->Width = 400;
  pic->Height = 100;
  Attributes a;
  a.Attachment = pic;
  lk.width = 200;
  s = detail::span(lk, "\uFFFC", a, {});
  EXPECT_EQ(s.ObjectWidth, 200);
  EXPECT_EQ(s.ObjectHeight, 50);

  Attributes tagged;
  tagged.Tag = "todo";
  lk.tagStyle = [](const std::string& tag, ui::Span* sp) { sp->Text = tag; };
  EXPECT_EQ(detail::span(lk, "t", tagged, {}).Text, "todo");
}

TEST(Layout, CompositionSplitsTheRunAndHitsItsStart) {
  editorFixture f("ab<b>cd|ef</b>");
  f.v->compose = "XY";
  f.v->layout(500, 400);
  const detail::paraView& pv = f.v->paras[0];
  ASSERT_EQ(pv.layout->spans.size(), 4u);
  EXPECT_EQ(pv.layout->spans[1].Text, "cd");
  EXPECT_EQ(pv.layout->spans[2].Text, "XY");
  EXPECT_EQ(pv.layout->spans[2].Weight, 700);  // the typing attributes
  EXPECT_EQ(pv.layout->spans[3].Text, "ef");
  // In the composition (x 40 to 60) a hit gives where it starts; after it, the text behind.
  EXPECT_EQ(f.v->positionAt(52, 5).first, 4);
  EXPECT_EQ(f.v->positionAt(71, 5).first, 5);
  EXPECT_NEAR(f.v->caretAt(4, 1, text::Downstream).x, 50, 1e-3);
  EXPECT_NEAR(f.v->caretAt(5, 0, text::Downstream).x, 70, 1e-3);
}

// ---- scrolling ----

std::string manyParagraphs(int n, const std::string& each) {
  std::string s;
  for (int i = 0; i < n; i++) s += (i ? "\n" : "") + each;
  return s;
}

TEST(Scrolling, ScrollIsLimitedToTheContent) {
  editorFixture f(manyParagraphs(50, "p"));
  f.v->layout(100, 200);
  f.v->setScroll(1e9);
  f.v->layout(100, 200);
  EXPECT_DOUBLE_EQ(f.v->scroll, 50 * 20 - 200);
  EXPECT_EQ(f.v->last, 49);
  editorFixture shortText("a\nb");
  shortText.v->setScroll(300);
  shortText.v->layout(100, 200);
  EXPECT_EQ(shortText.v->scroll, 0);
}

TEST(Scrolling, TenThousandParagraphsKeepFewLayouts) {
  editorFixture f(manyParagraphs(10000, "line"));
  f.v->reveal = false;
  f.v->layout(100, 300);
  EXPECT_EQ(f.v->first, 0);
  EXPECT_EQ(f.v->last, 14);
  for (double y = 0; y < 10000 * 20; y += 300) {
    f.v->setScroll(y);
    f.v->layout(100, 300);
    ASSERT_LE(f.v->laid, f.v->last - f.v->first + 1 + detail::kKeepLaid) << y;
    int64_t withLayout = 0;
    for (const detail::paraView& pv : f.v->paras) withLayout += pv.layout != nullptr;
    ASSERT_EQ(withLayout, f.v->laid);
  }
  EXPECT_EQ(f.v->last, 9999);
  // Dropped layouts keep their heights: the content height is exact.
  EXPECT_DOUBLE_EQ(f.v->hs.top(10000), 200000);
}

TEST(Scrolling, DroppingKeepsTheLayoutsNearTheViewport) {
  editorFixture f(manyParagraphs(1000, "line"));
  f.v->reveal = false;
  f.v->layout(100, 300);
  for (int64_t i = 0; i < 600; i++) f.v->paraLayout(i);
  f.v->setScroll(15 * 20);
  f.v->layout(100, 300);
  ASSERT_EQ(f.v->first, 15);
  ASSERT_EQ(f.v->last, 29);
  // Past 512 more than the viewport, only those within 128 of it stay laid out.
  EXPECT_EQ(f.v->laid, 29 + detail::kKeepNear + 1);
  EXPECT_NE(f.v->paras[29 + detail::kKeepNear].layout, nullptr);
  EXPECT_EQ(f.v->paras[29 + detail::kKeepNear + 1].layout, nullptr);
  EXPECT_DOUBLE_EQ(f.v->hs.top(600), 600 * 20);
}

TEST(Scrolling, AHundredThousandParagraphsOpenAndScrollByPages) {
  editorFixture f(manyParagraphs(100000, "line"));
  f.v->layout(100, 300);
  EXPECT_EQ(f.v->laid, 15);
  int64_t before = f.v->laid;
  for (int page = 0; page < 2000; page++) {
    f.v->setScroll(f.v->scroll + 300);
    f.v->layout(100, 300);
    ASSERT_LE(f.v->laid, f.v->last - f.v->first + 1 + detail::kKeepLaid);
  }
  // Each page laid out its own paragraphs and no others.
  EXPECT_LE(f.v->laid, before + 2000 * 16);
  EXPECT_NEAR(f.v->scroll, 2000 * 300, 1e-6);
}

TEST(Scrolling, TheAnchorHoldsWhenEstimatesTurnOutWrong) {
  // Paragraphs of three lines (60 high) against the first estimate of 26.
  editorFixture f(manyParagraphs(3000, "aaaa bbbb cccc dddd eeee ffff"));
  f.v->reveal = false;
  f.v->setScroll(26.0 * 1000 + 10);
  ASSERT_EQ(f.v->anchor, 1000);
  f.v->layout(100, 300);
  EXPECT_EQ(f.v->anchor, 1000);
  EXPECT_NEAR(f.v->scroll - f.v->hs.top(1000), 10, 1e-9);
  EXPECT_EQ(f.v->first, 1000);
  // Measuring paragraphs above moves every top; the viewport stays on the same content.
  for (int64_t i = 100; i < 600; i++) f.v->paraLayout(i);
  f.v->layout(100, 300);
  EXPECT_EQ(f.v->first, 1000);
  EXPECT_NEAR(f.v->scroll - f.v->hs.top(1000), 10, 1e-9);
}

TEST(Scrolling, InsertingAboveKeepsTheViewportOnItsParagraph) {
  editorFixture f(manyParagraphs(300, "p"));
  f.v->reveal = false;
  f.v->layout(100, 200);
  f.v->estimate();
  f.v->setScroll(100 * 20 + 5);
  f.v->layout(100, 200);
  ASSERT_EQ(f.v->first, 100);
  f.doc->Edit([](Edit& e) { e.ReplaceString(0, 0, "n\nn\nn\n", {}); });
  f.v->sync();
  EXPECT_EQ(f.v->anchor, 103);
  f.v->layout(100, 200);
  EXPECT_EQ(f.v->first, 103);
  EXPECT_NEAR(f.v->scroll, 103 * 20 + 5, 1e-9);
}

TEST(Scrolling, RevealBringsTheCaretToAnEdge) {
  editorFixture f(manyParagraphs(100, "p") + "|");
  auto caretEdges = [&] {
    detail::caretBox c = f.v->caretAt(f.v->caret, 0, text::Downstream);
    return std::pair<double, double>{c.y - f.v->scroll, c.y + c.h - f.v->scroll};
  };
  f.v->layout(100, 200);
  EXPECT_EQ(f.v->last, 99);
  EXPECT_DOUBLE_EQ(caretEdges().second, 200);
  f.doc->SetSelection(10 * 2, 10 * 2);  // paragraph 10, above the viewport
  f.v->sync();
  f.v->layout(100, 200);
  EXPECT_DOUBLE_EQ(caretEdges().first, 0);
  f.doc->SetSelection(30 * 2, 30 * 2);  // below it
  f.v->sync();
  f.v->layout(100, 200);
  EXPECT_DOUBLE_EQ(caretEdges().second, 200);
  EXPECT_EQ(f.v->first, 21);
}

TEST(Scrolling, AWidthChangeLaysEverythingOutAgain) {
  editorFixture f(manyParagraphs(100, "aaaa bbbb"));
  f.v->layout(200, 100);
  f.v->estimate();
  EXPECT_DOUBLE_EQ(f.v->hs.est, 20);
  f.v->layout(60, 100);
  // Measured at the new width only where laid out; the rest count the new average.
  EXPECT_EQ(f.v->laid, f.v->last - f.v->first + 1);
  EXPECT_DOUBLE_EQ(f.v->hs.est, 26);
  f.v->layout(60, 100);
  EXPECT_DOUBLE_EQ(f.v->hs.est, 40);
}

}  // namespace
}  // namespace vexo::ui::richtext
