// SVG icons (atlas masks in any colour, rotation) and pictures (the per-window cache, its
// pruning and byte budget, and pictures too large to hold whole).
#include <gtest/gtest.h>

#include "vexo/base/error.h"
#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/api.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/icon.h"

namespace vexo::ui {

using namespace detail;
namespace {

const char* square = R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" viewBox="0 0 10 10"><rect x="2" y="2" width="6" height="6" fill="#f00"/></svg>)";
const char* tinted = R"(<svg xmlns="http://www.w3.org/2000/svg" width="20" height="10" viewBox="0 0 20 10"><rect width="20" height="10" fill="currentColor"/></svg>)";

text::System& maskText() {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  return sys;
}

struct IconPaint {
  Headless host;
  engine e{[](Context&) {}, &host, &maskText()};
  scene::Scene sc;
  Painter& p = e.painter;
  explicit IconPaint(float w = 400, float h = 300) { p.reset(&e, &sc, 1, w, h); }
  svgScratch& cache() { return *e.svgs; }
};

TEST(SVG, ParseAndIdentity) {
  auto bad = ParseSVG("<html/>");
  ASSERT_FALSE(bad);
  auto direct = svg::Parse("<html/>");
  ASSERT_FALSE(direct);
  EXPECT_EQ(bad.error().Message(), direct.error().Message());
  EXPECT_EQ(base::CatchFatal([] { MustParseSVG("<html/>"); }), "ui: " + direct.error().Message());
  auto a = MustParseSVG(square), b = MustParseSVG(square);
  EXPECT_NE(a->id, b->id);
  EXPECT_EQ(a->Size(), (std::pair<float, float>{10, 10}));
  EXPECT_EQ(iconKey(a->id, 10, 10, 0) == iconKey(b->id, 10, 10, 0), false);
}

TEST(Icon, RotationAndCanvas) {
  struct {
    float in, want;
  } rot[] = {{-90, 270}, {725, 5}, {359.99f, 0}, {360, 0}, {0.03f, 0.0f}, {0.04f, 0.0625f}};
  for (auto& c : rot) EXPECT_EQ(iconRotation(c.in), c.want) << c.in;
  struct {
    int64_t w, h;
    float rot;
    std::pair<int64_t, int64_t> want;
  } canvas[] = {
      {10, 10, 0, {10, 10}},
      {10, 10, 90, {12, 12}},
      {10, 6, 45, {14, 14}},
      {11, 6, 90, {9, 14}},  // rotated extent 6 x 11: odd differences get one more pixel
  };
  for (auto& c : canvas) EXPECT_EQ(iconCanvas(c.w, c.h, c.rot), c.want) << c.w << "x" << c.h;
}

TEST(Icon, OneMaskForEveryColour) {
  IconPaint t;
  auto s = MustParseSVG(square);
  t.p.Icon(s, {10, 10, 20, 20}, RGB(255, 0, 0));
  t.p.Icon(s, {50, 10, 20, 20}, RGBA(0, 0, 255, 128));
  ASSERT_EQ(t.sc.Glyphs.size(), 2u);
  const scene::Glyph &a = t.sc.Glyphs[0], &b = t.sc.Glyphs[1];
  EXPECT_EQ(std::tie(a.U, a.V, a.W, a.H), std::tie(b.U, b.V, b.W, b.H));
  EXPECT_EQ(a.W, 20);
  EXPECT_EQ(b.Color, (scene::Color{0, 0, 255, 128}));
  EXPECT_EQ(a.X, 10);
  // Rotated: a larger canvas centred on the icon's box.
  t.p.drawIcon(s.get(), {100, 10, 20, 20}, 90, RGB(0, 0, 0));
  ASSERT_EQ(t.sc.Glyphs.size(), 3u);
  EXPECT_EQ(t.sc.Glyphs[2].W, 22);
  EXPECT_EQ(t.sc.Glyphs[2].X, 99);
  // Too large, too small, transparent or out of view: nothing.
  size_t ops = t.sc.Ops.size();
  t.p.Icon(s, {0, 0, 4097, 20}, RGB(0, 0, 0));
  t.p.Icon(s, {0, 0, 0.4f, 20}, RGB(0, 0, 0));
  t.p.Icon(s, {0, 0, 20, 20}, RGBA(0, 0, 0, 0));
  t.p.Icon(s, {900, 900, 20, 20}, RGB(0, 0, 0));
  t.p.Icon(nullptr, {0, 0, 20, 20}, RGB(0, 0, 0));
  EXPECT_EQ(t.sc.Ops.size(), ops);
}

TEST(Picture, CacheByColourOnlyWhenItMatters) {
  IconPaint t;
  auto plain = MustParseSVG(square), tint = MustParseSVG(tinted);
  t.p.Picture(plain, {0, 0, 40, 40}, FitContain);
  t.p.theme = nullptr;
  t.p.drawSVG(plain.get(), FitContain, false, {0, 0, 40, 40}, {}, RGB(1, 2, 3));
  EXPECT_EQ(t.cache().rendered, 1u);
  t.p.drawSVG(tint.get(), FitFill, false, {0, 0, 40, 40}, {}, RGB(1, 2, 3));
  std::shared_ptr<scene::Image> first = t.sc.Ops.back().Image;
  t.e.frame++;
  t.p.drawSVG(tint.get(), FitFill, false, {0, 0, 40, 40}, {}, RGB(9, 9, 9));
  EXPECT_EQ(t.cache().rendered, 3u);
  EXPECT_EQ(t.sc.Ops.back().Image, first);  // the pixels of the old colour, rendered again
  EXPECT_EQ(t.cache().pictures.size(), 2u);
  EXPECT_EQ((*first->Pix)[0], 9);  // premultiplied, opaque
}

TEST(Picture, FitsAndCutsToTheBox) {
  IconPaint t;
  auto s = MustParseSVG(tinted);  // 20 x 10
  t.p.drawSVG(s.get(), FitContain, false, {0, 0, 40, 40}, {}, RGB(0, 0, 0));
  EXPECT_EQ(t.sc.Ops.back().Rect, (scene::Rect{0, 10, 40, 20}));
  EXPECT_EQ(t.sc.Ops.back().Src, (scene::Rect{0, 0, 40, 20}));
  t.p.drawSVG(s.get(), FitNone, false, {100, 100, 10, 6}, {}, RGB(0, 0, 0));
  EXPECT_EQ(t.sc.Ops.back().Rect, (scene::Rect{100, 100, 10, 6}));
  EXPECT_EQ(t.sc.Ops.back().Src, (scene::Rect{5, 2, 10, 6}));
  EXPECT_EQ(t.sc.Ops.back().Image->W, 20);
}

TEST(Picture, PrunedAfterThirtyFrames) {
  IconPaint t;
  auto s = MustParseSVG(square);
  t.p.drawSVG(s.get(), FitContain, false, {0, 0, 40, 40}, {}, RGB(0, 0, 0));
  t.cache().prune(30);
  EXPECT_EQ(t.cache().pictures.size(), 1u);
  t.cache().prune(31);
  EXPECT_TRUE(t.cache().pictures.empty());
  EXPECT_EQ(t.cache().bytes, 0);
  t.e.frame = 31;
  t.p.drawSVG(s.get(), FitContain, false, {0, 0, 40, 40}, {}, RGB(0, 0, 0));
  EXPECT_EQ(t.cache().rendered, 2u);
}

// Zooming into a picture frame by frame: every size renders something, sizes above the cap
// render only the visible part, and the cache never holds more than its budget.
TEST(Picture, ZoomSweepStaysInBudget) {
  IconPaint t(1000, 800);
  auto s = MustParseSVG(tinted);
  int64_t peak = 0;
  for (float w = 16; w < 60000; w *= 1.6f) {
    t.e.frame++;
    t.sc.Ops.clear();
    // Centred on the window, as a zoom about its middle would place it.
    Rect box{500 - w / 2, 400 - w / 4, w, w / 2};
    t.p.drawSVG(s.get(), FitContain, false, box, {}, RGB(0, 0, 0));
    ASSERT_EQ(t.sc.Ops.size(), 1u) << w;
    const scene::Op& op = t.sc.Ops[0];
    EXPECT_LE(op.Image->W, maxIconSide);
    EXPECT_LE(op.Image->H, maxIconSide);
    if (w > maxIconSide) {
      EXPECT_EQ(op.Rect.W, 1000) << w;
    }
    t.cache().prune(t.e.frame);
    peak = std::max(peak, t.cache().bytes);
  }
  EXPECT_LE(peak, pictureBudget);
  // A smaller budget holds too: older sizes go first.
  t.cache().budget = 8 << 20;
  for (float w = 1000; w < 4000; w += 600) {
    t.e.frame++;
    t.p.drawSVG(s.get(), FitContain, false, {0, 0, w, w / 2}, {}, RGB(0, 0, 0));
    EXPECT_LE(t.cache().bytes, std::max<int64_t>(t.cache().budget, int64_t(w) * int64_t(w / 2) * 4));
  }
}

// Icon elements: as high as their font size with the document's proportions, drawn in the
// text colour (grey with Grayscale) and turned inside their box by Rotate.
TEST(Icon, ElementsSizeColourGreyAndTurn) {
  auto wide = MustParseSVG(tinted);  // 20 x 10
  float turn = 0;
  bool grey = false;
  auto t = NewTester(
      [&](Context& c) {
        Row(c).AlignItems(AlignStart).Children([&] {
          Element e = Icon(c, wide).TextColor(RGB(200, 40, 0)).Rotate(turn);
          if (grey) e.Grayscale();
          Icon(c, nullptr);
        });
      },
      200, 100, {.Text = &maskText()});
  engine& e = t->runtime();
  node* n = e.c.root->first->first;
  EXPECT_EQ(n->w, 28) << "as high as the font size, 14, and twice as wide";
  EXPECT_EQ(n->h, 14);
  EXPECT_FALSE(n->world.Set) << "the box is not turned";
  auto glyph = [&] {
    const scene::Scene& s = t->Scene();
    EXPECT_EQ(s.Glyphs.size(), 1u) << "an icon without a document draws nothing";
    return s.Glyphs.size() ? s.Glyphs.data()[0] : scene::Glyph{};
  };
  EXPECT_EQ(glyph().Color, RGB(200, 40, 0).scene());
  EXPECT_EQ(glyph().W, 28);
  grey = true;
  t->Frame();
  EXPECT_EQ(glyph().Color, RGB(200, 40, 0).gray().scene());
  turn = 90;
  t->Frame();
  EXPECT_EQ(glyph().W, 16) << "the turned icon's canvas";
  EXPECT_FALSE(e.c.root->first->first->world.Set);
  EXPECT_EQ(base::CatchFatal([&] {
              turn = std::numeric_limits<float>::infinity();
              t->Frame();
            }),
            "ui: transform values must be finite");
}

}  // namespace
}  // namespace vexo::ui
