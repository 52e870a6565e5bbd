// Formula bodies and math in Markdown options: the edge cases as one table, the renderers'
// bound, the font loaded once across threads, and redrawing that typesets nothing.
#include "internal/cards/formula.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/theme.h"

namespace plenith::cards {
namespace {

using vexo::ui::Color;
namespace md = vexo::ui::markdown;

// Counts the pixels whose red, green and blue each differ from c by less than 40, which lets
// slightly blended glyph edges count as ink. Alpha is not compared.
int64_t pixelsNear(const vexo::ui::RGBAImage& img, Color c) {
  int64_t n = 0;
  for (int64_t y = 0; y < img.H; ++y) {
    for (int64_t x = 0; x < img.W; ++x) {
      auto p = img.At(x, y);
      n += std::abs(p[0] - c.R) < 40 && std::abs(p[1] - c.G) < 40 && std::abs(p[2] - c.B) < 40;
    }
  }
  return n;
}

// Renders the body on an opaque white 400 × 120 box, so anything it draws shows up as pixels that
// are not white.
vexo::ui::RGBAImage draw(const std::function<void(vexo::ui::Context&)>& body) {
  return vexo::ui::Render(
      [&](vexo::ui::Context& c) {
        vexo::ui::Box(c).Size(400, 120).Background(Color{255, 255, 255, 255}).Children([&] { body(c); });
      },
      400, 120);
}

TEST(Formula, EdgeCases) {
  vexo::ui::Theme t = vexo::ui::LightTheme();
  Color white{255, 255, 255, 255};
  MathRenderer theme = mathRendererIn(Color{});
  ASSERT_NE(theme, nullptr);
  struct row {
    std::string name;
    MathRenderer r;
    std::string src;
    Color ink;  // zero: nothing drawn
  } rows[] = {
      {"empty formula builds nothing", theme, "", Color{}},
      {"a formula in the theme's text colour", theme, "\\frac{a}{b} = \\sqrt{x}", t.Text},
      {"multi-line formula", theme, "a + b \\\\ c", t.Text},
      {"syntax error shows the source in danger", theme, "\\frac{a", t.Danger},
      {"no renderer: the source in the muted colour", nullptr, "x^2", t.TextMuted},
  };
  for (const row& r : rows) {
    auto img = draw([&](vexo::ui::Context& c) { formulaIn(c, r.r, r.src, 20, 0, 1); });
    if (r.ink.IsZero()) {
      // Nothing drawn means that all 400 × 120 pixels are still white.
      EXPECT_EQ(pixelsNear(img, white), img.W * img.H) << r.name;
    } else {
      EXPECT_GT(pixelsNear(img, r.ink), 10) << r.name;
    }
  }
}

// Equality here compares pointers: asking for the same colour again must return the very same
// renderer, not an equal one. The zero colour has an entry of its own with the larger cache.
TEST(Formula, RenderersByColour) {
  mathRenderers m([] { return vexo::ui::texmath::MathFontBytes(); });
  Color red{200, 0, 0, 255}, blue{0, 0, 200, 255};
  MathRenderer a = m.in(red), b = m.in(blue), again = m.in(red);
  EXPECT_NE(a, b);
  EXPECT_EQ(a, again);
  EXPECT_EQ(m.size(), 2u);
  EXPECT_EQ(a->settings().CacheSize, 48);
  EXPECT_EQ(m.in(Color{})->settings().CacheSize, 128);
  EXPECT_EQ(m.in(Color{})->settings().BaseSize, 20);
  EXPECT_EQ(m.in(Color{})->settings().DisplaySize, 24);
  // A coloured renderer paints plain glyphs in its colour and roles from the theme.
  vexo::ui::Painter p;
  vexo::ui::Theme t = vexo::ui::LightTheme();
  p.theme = &t;
  // Without a colour in the formula the renderer's own red is used; the danger role and an
  // explicit 1, 2, 3 win over it.
  EXPECT_EQ(a->settings().Resolve(p, false, {}), red);
  EXPECT_EQ(a->settings().Resolve(p, true, {vexo::texmath::TexColor::Danger}), t.Danger);
  EXPECT_EQ(a->settings().Resolve(p, true, {vexo::texmath::TexColor::Explicit, 1, 2, 3}), (Color{1, 2, 3, 255}));
}

TEST(Formula, RenderersAreBoundedButNeverDropOneInUse) {
  mathRenderers m([] { return vexo::ui::texmath::MathFontBytes(); });
  // Each result is dropped at once, so once 32 are kept every further colour evicts one.
  for (int i = 0; i < 100; ++i) m.in(Color{uint8_t(i), 1, 1, 255});
  EXPECT_EQ(m.size(), mathRenderers::kMax);
  // Held elsewhere, none of them goes.
  std::vector<MathRenderer> held;
  // The first 32 of these replace the unheld entries left by the loop above. The last 8 find
  // everything held, so the map grows to 40.
  for (int i = 0; i < 40; ++i) held.push_back(m.in(Color{uint8_t(i), 2, 2, 255}));
  EXPECT_EQ(m.size(), 40u);
  for (int i = 0; i < 40; ++i) EXPECT_EQ(m.in(Color{uint8_t(i), 2, 2, 255}), held[size_t(i)]);
  // The most recently asked for stays; the oldest unheld goes.
  held.clear();
  MathRenderer recent = m.in(Color{5, 2, 2, 255});
  // The variable recent holds a second reference, so its entry cannot be chosen while each of
  // these 40 colours evicts another one.
  for (int i = 0; i < 40; ++i) m.in(Color{uint8_t(i), 3, 3, 255});
  EXPECT_EQ(m.in(Color{5, 2, 2, 255}), recent);
}

// The extension sets are compared as raw bits: 127 is all seven flags, the six defaults plus
// single-dollar math, while 1 | 4 gains just the two math bits, 32 and 64.
TEST(Formula, BindMath) {
  mathRenderers m([] { return vexo::ui::texmath::MathFontBytes(); });
  struct row {
    std::string name;
    uint32_t before, after;
  } rows[] = {
      {"the default set gains single-dollar math", 0, 127},
      {"a chosen set keeps its bits", 1 | 4, 1 | 4 | 32 | 64},
  };
  for (const row& r : rows) {
    md::Options o;
    o.Extensions = r.before;
    bindMath(o, 16, 300, Color{}, [] { return 1.0; }, m);
    EXPECT_EQ(o.Extensions, r.after) << r.name;
    EXPECT_TRUE(o.InlineMath && o.Math) << r.name;
  }
  md::Options o;
  bindMath(o, 16, 300, Color{}, [] { return 1.0; }, m);
  auto [obj, ok] = o.InlineMath("x^2", 16);
  EXPECT_TRUE(ok);
  EXPECT_GT(obj.Width, 0);
  // No font: no hooks, nothing changed, and the font is not tried again.
  std::atomic<int> loads = 0;
  // The bytes do not parse as a font. Two requests follow, one inside bindMath and one direct, yet
  // the loader may run once.
  mathRenderers none([&] { ++loads; return std::string_view("not a font"); });
  md::Options plain;
  plain.Extensions = 1;
  bindMath(plain, 16, 300, Color{}, [] { return 1.0; }, none);
  EXPECT_EQ(plain.Extensions, 1u);
  EXPECT_FALSE(plain.InlineMath || plain.Math);
  EXPECT_EQ(none.in(Color{}), nullptr);
  EXPECT_EQ(loads, 1);
}

// Three workers, two threads and the test's own, race for the first font load and then for the
// same three colours. The sizes alternate between 20 and 21, so the shared renderers also typeset
// from several threads at once.
TEST(Formula, FontLoadsOnceAcrossThreads) {
  std::atomic<int> loads = 0;
  mathRenderers m([&] { ++loads; return vexo::ui::texmath::MathFontBytes(); });
  auto work = [&] {
    for (int i = 0; i < 20; ++i) {
      MathRenderer r = m.in(Color{uint8_t(i % 3), 0, 0, 255});
      ASSERT_NE(r, nullptr);
      EXPECT_TRUE(r->Render("\\sum_{k=1}^{n} k^2", true, {.Size = float(20 + i % 2)}));
    }
  };
  std::thread a(work), b(work);
  work();
  a.join();
  b.join();
  EXPECT_EQ(loads, 1);
  // i % 3 yields three colours, and racing requests for one colour must still end in one entry.
  EXPECT_EQ(m.size(), 3u);
}

// Typeset() counts the layouts made, so an unchanged count shows that a frame was served from the
// renderer's cache.
TEST(Formula, RedrawingAtTheSameZoomTypesetsNothing) {
  mathRenderers m([] { return vexo::ui::texmath::MathFontBytes(); });
  MathRenderer r = m.in(Color{});
  double zoom = 1;
  // The body reads zoom by reference, so a later change takes effect at the next frame.
  auto tester = vexo::ui::NewTester(
      [&](vexo::ui::Context& c) { formulaIn(c, r, "e^{i\\pi} + 1 = 0", float(20 * zoom), 200, zoom); }, 300, 100);
  tester->Frame();
  int64_t once = r->Typeset();
  EXPECT_EQ(once, 1);
  tester->Frame();
  tester->Frame();
  EXPECT_EQ(r->Typeset(), once);
  // Both the font size, 20 to 40, and the width limit, 200 to 400, change with the zoom, which
  // calls for exactly one new layout.
  zoom = 2;
  tester->Frame();
  EXPECT_EQ(r->Typeset(), once + 1);
}

}  // namespace
}  // namespace plenith::cards
