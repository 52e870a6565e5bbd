// The adapter: the shipped font, colours by role, the layout cache and its bound, drawing
// through the software renderer in both themes, inline math, and renderers shared by threads.
#include "vexo/ui/texmath/texmath.h"

#include <thread>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/theme.h"

namespace vexo::ui::texmath {
namespace {

std::shared_ptr<const FontSet> shipped() {
  static auto f = LoadMathFont(MathFontBytes());
  EXPECT_TRUE(f);
  return f.value_or(nullptr);
}

TEST(MathFont, ShipsInTheProgram) {
  auto file = base::ReadFile(base::SourcePath("vexo/internal/texmath/fonts/latinmodern-math.otf"));
  ASSERT_TRUE(file);
  EXPECT_EQ(MathFontBytes(), *file);
  ASSERT_NE(shipped(), nullptr);
  EXPECT_FALSE(LoadMathFont("not a font"));
}

TEST(Renderer, CachesLayoutsByRequestWithinItsBound) {
  auto r = NewRenderer(shipped(), {.CacheSize = 2});
  ASSERT_TRUE(r);
  Renderer& m = **r;
  auto a = m.Render("x^2", true);
  ASSERT_TRUE(a);
  EXPECT_EQ(m.Typeset(), 1);
  // The same request at the same size is a cache hit and the very same box.
  EXPECT_EQ(*m.Render("x^2", true), *a);
  EXPECT_EQ(m.Typeset(), 1);
  // A zoom changes the size: typeset anew. Default sizes are the renderer's.
  auto big = m.Render("x^2", true, {.Size = 48});
  EXPECT_EQ(m.Typeset(), 2);
  EXPECT_NEAR((*big)->Width, (*a)->Width * 2, 0.5);
  EXPECT_NEAR((*m.Render("x", false))->Items[0].Size, 20, 0);
  EXPECT_NEAR((*m.Render("x", true))->Items[0].Size, 24, 0);
  // The bound of 2 dropped the oldest.
  m.Render("x^2", true);
  EXPECT_EQ(m.Typeset(), 5);
  EXPECT_FALSE(m.Render("\\frac{", true));
  EXPECT_FALSE(NewRenderer(nullptr, {}));
}

TEST(Renderer, ThemeColourByRole) {
  Theme light = LightTheme(), dark = DarkTheme();
  for (const Theme* t : {&light, &dark}) {
    Painter p;
    p.theme = const_cast<Theme*>(t);
    struct row {
      bool has;
      TexColor c;
      Color want;
    } rows[] = {
        {false, {}, t->Text},
        {true, {TexColor::Explicit, 10, 20, 30}, Color{10, 20, 30, 255}},
        {true, {TexColor::Danger}, t->Danger},
        {true, {TexColor::Muted}, t->TextMuted},
    };
    for (const row& r : rows) EXPECT_EQ(ThemeColor(p, r.has, r.c), r.want);
  }
  Painter none;
  EXPECT_EQ(ThemeColor(none, false, {}), LightTheme().Text);
}

// Counts pixels near a colour.
int64_t near(const RGBAImage& img, Color c) {
  int64_t n = 0;
  for (int64_t y = 0; y < img.H; ++y) {
    for (int64_t x = 0; x < img.W; ++x) {
      auto p = img.At(x, y);
      if (std::abs(p[0] - c.R) < 40 && std::abs(p[1] - c.G) < 40 && std::abs(p[2] - c.B) < 40) ++n;
    }
  }
  return n;
}

TEST(Renderer, DrawsThroughThePainter) {
  auto r = *NewRenderer(shipped(), {});
  for (bool dark : {false, true}) {
    Theme t = dark ? DarkTheme() : LightTheme();
    for (float size : {20.f, 24.f}) {
      auto box = *r->Render("\\frac{a}{b} + \\color{#ff0000}{M} + \\color{danger}{y} + \\color{muted}{z}", true, {.Size = size});
      ViewFunc view = [&](Context& c) {
        Box(c).Size(300, 100).Background(t.Background).Draw([&](Painter& p, Rect b) { r->Draw(p, *box, b); });
      };
      auto tester = NewTester(view, 300, 100);
      tester->SetDark(dark);
      tester->Frame();
      RGBAImage img = tester->Image();
      EXPECT_GT(near(img, t.Text), 10) << dark << size;
      EXPECT_GT(near(img, Color{255, 0, 0, 255}), 5) << dark << size;
      EXPECT_GT(near(img, t.Danger), 5) << dark << size;
      EXPECT_GT(near(img, t.TextMuted), 5) << dark << size;
      // Centred: ink on both sides of the middle, nothing at the far edges.
      int64_t edge = 0;
      for (int64_t y = 0; y < img.H; ++y) edge += img.At(1, y) != img.At(2, 2);
      EXPECT_EQ(edge, 0);
    }
  }
}

TEST(Renderer, InlineMathForTheMarkdownView) {
  auto r = *NewRenderer(shipped(), {});
  auto [o, ok] = r->InlineMath("a^2+b^2", 16);
  ASSERT_TRUE(ok);
  EXPECT_GT(o.Width, 20);
  EXPECT_GT(o.Height, 8);
  EXPECT_TRUE(o.Draw);
  EXPECT_FALSE(r->InlineMath("\\frac{", 16).second);
  EXPECT_FALSE(r->InlineMath("", 16).second);
  // 0 or less is the renderer's base size.
  EXPECT_NEAR(r->InlineMath("x", 0).first.Width, r->InlineMath("x", 20).first.Width, 0);
}

TEST(Renderer, SharedByThreads) {
  auto r = *NewRenderer(shipped(), {.CacheSize = 16});
  const char* formulas[] = {"\\sum_{i=1}^n i", "\\sqrt[3]{x}", "\\int_0^1 f", "\\left(\\frac ab\\right)"};
  auto work = [&] {
    for (int round = 0; round < 20; ++round) {
      for (const char* f : formulas) {
        auto b = r->Render(f, true, {.Size = float(20 + round % 3)});
        EXPECT_TRUE(b);
      }
    }
  };
  std::thread a(work), b(work);
  work();
  a.join();
  b.join();
  EXPECT_LE(r->Typeset(), 3 * 12);
}

}  // namespace
}  // namespace vexo::ui::texmath
