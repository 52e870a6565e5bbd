// Text style setters, resolved during layout: each field comes from the nearest element that
// sets it, and shapes texts and sizes icons.
#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/icon.h"

namespace vexo::ui {
namespace {

using namespace detail;

TEST(TextStyle, SettersShapeTheTextAndPassDown) {
  auto svg = MustParseSVG(R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><rect width="10" height="10"/></svg>)");
  node *inherits = nullptr, *own = nullptr, *icon = nullptr, *plain = nullptr;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).FontSize(20).Bold().Font("Serif").LetterSpacing(1).Lang("de").Children([&] {
          inherits = Text(c, "inherits").resolve();
          own = Text(c, "own")
                    .FontSize(30)
                    .FontWeight(300)
                    .Italic()
                    .FixedLineHeight(45)
                    .TextAlign(AlignCenter)
                    .resolve();
          icon = Icon(c, svg).FontSize(24).resolve();
        });
        plain = Text(c, "plain").resolve();
      },
      300, 200);
  t->Frame();
  ASSERT_TRUE(inherits->tl && own->tl && plain->tl);
  const text::Style& in = inherits->tl->Params.Style;
  EXPECT_EQ(in.Size, 20);
  EXPECT_EQ(in.Weight, 700);
  EXPECT_EQ(in.Family, "Serif");
  EXPECT_EQ(in.LetterSpacing, 1);
  EXPECT_EQ(in.Lang, "de");
  EXPECT_FALSE(in.Italic);

  const text::Params& o = own->tl->Params;
  EXPECT_EQ(o.Style.Size, 30);
  EXPECT_EQ(o.Style.Weight, 300);
  EXPECT_TRUE(o.Style.Italic);
  EXPECT_FLOAT_EQ(o.Style.LineHeight, 1.5f);  // 45 units at size 30
  EXPECT_EQ(o.Style.Family, "Serif");
  EXPECT_EQ(o.Align, text::AlignCenter);
  EXPECT_GT(own->h, inherits->h);

  EXPECT_EQ(icon->h, 24);
  EXPECT_EQ(icon->w, 24);

  const text::Style& p = plain->tl->Params.Style;
  float themed = t->runtime().c.root->fontSize;  // the window theme's, when it has one
  EXPECT_EQ(p.Size, themed > 0 ? themed : 14);
  EXPECT_EQ(p.Weight, 0);
  EXPECT_TRUE(p.Lang.empty());
}

// A text element holds its text byte for byte at every length, over a node that held a
// longer or shorter one in the last pass.
TEST(TextStyle, ATextHoldsItsBytesAtEveryLength) {
  std::string all;
  for (int i = 0; i < 40; ++i) all += char('a' + i % 26);
  all[3] = '\0';  // a zero byte is text too
  size_t first = 0;
  std::vector<std::string> got;
  auto t = NewTester(
      [&](Context& c) {
        got.clear();
        for (size_t k = 0; k <= all.size(); ++k) {
          size_t at = (first + k) % (all.size() + 1);
          got.push_back(Text(c, std::string_view(all).substr(0, at)).resolve()->text);
        }
      },
      300, 200);
  for (size_t pass : {0, 7, 20}) {
    first = pass;
    t->Frame();
    ASSERT_EQ(got.size(), all.size() + 1);
    for (size_t k = 0; k < got.size(); ++k) {
      size_t at = (first + k) % (all.size() + 1);
      EXPECT_EQ(got[k], all.substr(0, at)) << "length " << at << " after pass " << pass;
    }
  }
}

TEST(TextStyle, DecorationsPassDownToTheTextsBelow) {
  node *plain = nullptr, *own = nullptr;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).WavyUnderline().DecorationColor({1, 2, 3, 255}).Children([&] {
          plain = Text(c, "inherits").resolve();
          own = Text(c, "own").Underline().DecorationColor({9, 9, 9, 255}).resolve();
        });
      },
      300, 200);
  t->Frame();
  EXPECT_TRUE(plain->textDeco.underline && plain->textDeco.wavy);
  EXPECT_EQ(plain->textDeco.decoColor, (Color{1, 2, 3, 255}));
  EXPECT_TRUE(own->textDeco.underline);
  EXPECT_FALSE(own->textDeco.wavy);  // the nearest setter wins for the whole underline
  EXPECT_EQ(own->textDeco.decoColor, (Color{9, 9, 9, 255}));
}

// A style set on an ancestor in a later frame reaches the texts below it, however much of the
// tree was restored from the frame before.
TEST(TextStyle, ALaterChangeOnAnAncestorReshapesItsTexts) {
  struct row {
    const char* name;
    void (*set)(Element);
    float (*read)(const text::Style&);
  } rows[] = {
      {"size", [](Element e) { e.FontSize(24); }, [](const text::Style& s) { return s.Size; }},
      {"weight", [](Element e) { e.Bold(); }, [](const text::Style& s) { return float(s.Weight); }},
      {"spacing", [](Element e) { e.LetterSpacing(3); },
       [](const text::Style& s) { return s.LetterSpacing; }},
  };
  for (const row& r : rows) {
    bool styled = false;
    node* leaf = nullptr;
    auto t = NewTester(
        [&](Context& c) {
          Element outer = Box(c).Padding(4);
          if (styled) r.set(outer);
          outer.Children([&] {
            Box(c).Padding(2).Children([&] { leaf = Text(c, "a few words here").resolve(); });
          });
        },
        300, 200);
    t->Frame();
    t->Frame();
    float before = r.read(leaf->tl->Params.Style);
    styled = true;
    t->Frame();
    EXPECT_NE(r.read(leaf->tl->Params.Style), before) << r.name;
    styled = false;
    t->Frame();
    EXPECT_EQ(r.read(leaf->tl->Params.Style), before) << r.name;
  }
}

}  // namespace
}  // namespace vexo::ui

namespace vexo::ui {
namespace {

using namespace detail;

// Line limits reach the text system: a text that does not wrap stays one line and is no
// narrower than it; one that also ends in a mark is cut to its width with the mark; at most
// so many lines end in the mark. Over the scripted engine, whose advances are fixed.
TEST(TextStyle, LineLimitsCutAndKeepLines) {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  const std::string words = "several words of a longer caption";
  node *plain = nullptr, *noWrap = nullptr, *cut = nullptr, *two = nullptr, *tight = nullptr,
       *fits = nullptr;
  auto t = NewTester(
      [&](Context& c) {
        Box(c).AlignItems(AlignStart).Children([&] {
          plain = Text(c, words).Width(60).resolve();
          noWrap = Text(c, words).Width(60).NoWrap().resolve();
          cut = Text(c, words).Width(60).NoWrap().Ellipsis("…").resolve();
          two = Text(c, words).Width(60).MaxLines(2).resolve();
          Row(c).Width(10).Children([&] { tight = Text(c, words).NoWrap().Shrink(1).resolve(); });
          fits = Text(c, "short").NoWrap().Ellipsis("…").resolve();
        });
      },
      400, 300, {.Text = &sys});
  t->Frame();
  for (node* n : {plain, noWrap, cut, two, tight, fits}) ASSERT_TRUE(n && n->tl);
  EXPECT_GT(plain->tl->Lines.size(), 2u);
  ASSERT_EQ(noWrap->tl->Lines.size(), 1u);
  EXPECT_GT(noWrap->tl->Lines[0].Width, 60);
  EXPECT_FALSE(noWrap->tl->Truncated);
  EXPECT_EQ(noWrap->h, cut->h);

  ASSERT_EQ(cut->tl->Lines.size(), 1u);
  EXPECT_TRUE(cut->tl->Truncated);
  EXPECT_LE(cut->tl->Lines[0].Width, 60);

  ASSERT_EQ(two->tl->Lines.size(), 2u);
  EXPECT_TRUE(two->tl->Truncated);

  // In a row too narrow for it, a text that does not wrap keeps its whole line.
  EXPECT_EQ(tight->tl->Lines.size(), 1u);
  EXPECT_GE(tight->w + 0.01f, tight->tl->Lines[0].Width);
  // A text that fits is not cut.
  EXPECT_FALSE(fits->tl->Truncated);
  EXPECT_EQ(fits->tl->Lines.size(), 1u);
}

}  // namespace
}  // namespace vexo::ui
