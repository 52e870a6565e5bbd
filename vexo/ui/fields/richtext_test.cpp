// Rich text in elements and painter calls: spans shape the layout, colour their glyphs, keep
// their key while unchanged and change the layout when a shaping attribute changes; painters
// and the Context measure through a memo of eight requests.
#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {
namespace {

using namespace detail;
using text::fakeText;

// Glyph colours of the scene in drawing order.
std::vector<scene::Color> glyphColors(const scene::Scene& s) {
  std::vector<scene::Color> out;
  for (const scene::Op& op : s.Ops) {
    if (op.Kind != scene::Kind::GlyphRun) continue;
    for (int32_t i = op.Start; i < op.End; ++i) out.push_back(s.Glyphs.data()[i].Color);
  }
  return out;
}

TEST(RichText, SpansShapeColourAndKeepTheirKey) {
  float big = 28;
  Color red = RGB(200, 0, 0);
  auto t = NewTester(
      [&](Context& c) {
        Column(c).AlignItems(AlignStart).Children([&] {
          RichText(c, {{.Text = "ab"}, {.Text = "cd", .Size = big, .Color = red}})
              .FontSize(14)
              .TextColor(RGB(0, 0, 0));
        });
      },
      300, 100, {.Text = &fakeText()});
  engine& e = t->runtime();
  node* n = e.c.root->first->first;
  EXPECT_EQ(n->text, "abcd");
  EXPECT_EQ(n->w, 2 * 7 + 2 * 14) << "two runes at 14 and two at 28, half the size each";
  EXPECT_EQ(glyphColors(t->Scene()),
            (std::vector<scene::Color>{{0, 0, 0, 255}, {0, 0, 0, 255}, red.scene(), red.scene()}));

  // Unchanged spans: the same key string, and no layout asked of the text system.
  const std::string* key = e.c.root->first->first->spansKey;
  uint64_t layouts = e.textLayouts;
  t->Frame();
  EXPECT_EQ(e.c.root->first->first->spansKey, key);
  EXPECT_EQ(e.textLayouts, layouts);

  // A shaping attribute changes with the text kept: laid out again, not restored.
  big = 20;
  t->Frame();
  EXPECT_EQ(e.c.root->first->first->w, 2 * 7 + 2 * 10);
}

TEST(RichText, PainterAndContextMeasureAlikeThroughTheMemo) {
  std::vector<Span> spans{{.Text = "abc"}, {.Text = "de", .Size = 40, .Background = RGB(1, 2, 3)}};
  std::pair<float, float> fromContext, measured, drawn;
  auto t = NewTester(
      [&](Context& c) {
        fromContext = c.MeasureText(0, spans);
        Box(c).Size(300, 100).Draw([&](Painter& p, Rect) {
          measured = p.MeasureText(0, spans);
          drawn = p.RichText(5, 5, 0, spans);
        });
      },
      300, 100, {.Text = &fakeText()});
  engine& e = t->runtime();
  float size = e.theme.FontSize > 0 ? e.theme.FontSize : 14;
  EXPECT_EQ(fromContext.first, 3 * size / 2 + 2 * 20);
  EXPECT_EQ(measured, fromContext);
  EXPECT_EQ(drawn, fromContext);
  int backgrounds = 0;
  for (const scene::Op& op : t->Scene().Ops) backgrounds += op.Color == RGB(1, 2, 3).scene();
  EXPECT_EQ(backgrounds, 1) << "the span's background is painted";

  // One entry for the three calls; the ninth distinct request replaces the oldest.
  EXPECT_EQ(e.nextMeasured, 1u);
  const text::Params* first = &e.richParams(e.theme, 0, spans);
  EXPECT_EQ(first, &e.measured[0].request);
  for (int i = 1; i <= 8; ++i) e.richParams(e.theme, float(i * 10), spans);
  EXPECT_EQ(e.measured[0].request.Width, 80);
  EXPECT_EQ(e.richParams(e.theme, 20, spans).Width, 20);
  EXPECT_EQ(e.nextMeasured, 1u) << "found, not added";
  // A width that is not a number measures on unbounded lines instead of filling the memo.
  EXPECT_EQ(e.richParams(e.theme, std::nanf(""), spans).Width, 0);
}

}  // namespace
}  // namespace vexo::ui
