/*
 * Renders small scenes with a stub effect and checks single pixels, how often the effect is
 * created and started, and what backdrop::read produces. The fixture holds a 40 by 40 red scene
 * with one registered effect; each test adds ops that refer to it by index. Expected pixels are in
 * B, G, R, A order, so the red background reads 0, 0, 255, 255.
 */
#include <gtest/gtest.h>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/scenes_test.h"

namespace vexo::raster {
namespace {

using scene::Kind;
using scene::Op;

// Paints a fixed colour, or the backdrop under the point when it has one.
class flat : public scene::EffectPixels {
 public:
  // Given as R, G, B, A; painted opaquely it reads back as 255, 128, 0, 255.
  std::array<float, 4> c{0, 0.5f, 1, 1};
  int begun = 0;
  scene::Rect rect;
  void Begin(const scene::EffectOp&, std::span<const uint32_t>, const scene::Rect& r,
             const std::array<float, 4>&) override {
    ++begun;
    rect = r;
  }
  std::array<float, 4> Color(float x, float y, const scene::BackdropImage* b) const override {
    if (b) {
      auto s = b->Sample(x, y);
      // Alpha is forced to 1, so the sampled colour replaces the pixel instead of mixing with what
      // lies there.
      return {s[0], s[1], s[2], 1};
    }
    return c;
  }
};

struct fixture {
  std::shared_ptr<scene::Scene> s = std::make_shared<scene::Scene>();
  std::shared_ptr<flat> impl = std::make_shared<flat>();
  std::shared_ptr<scene::Effect> effect = std::make_shared<scene::Effect>();
  int made = 0;

  fixture() {
    s->Reset(40, 40, {255, 0, 0, 255});
    // The lambda keeps a pointer to this fixture, so a fixture must not be copied or moved once
    // built. Every call hands out the same impl, and made counts the calls.
    effect->Pixels = [this]() -> std::shared_ptr<scene::EffectPixels> {
      ++made;
      return impl;
    };
    scene::EffectOp eo;
    eo.Effect = effect;
    s->Effects.push_back(eo);
  }
  Op op(scene::Rect r) {
    Op o;
    o.Kind = Kind::Effect;
    o.Rect = r;
    // Index into s->Effects; 0 is the effect the constructor registered.
    o.Start = 0;
    return o;
  }
};

using testing::At;

TEST(Effects, DrawnOnlyWithAnImplementation) {
  fixture f;
  f.s->Ops.push_back(f.op({10, 10, 20, 20}));
  Renderer r;
  r.Render(*f.s);
  EXPECT_EQ(At(r.Image, 15, 15), (std::array<uint8_t, 4>{255, 128, 0, 255}));
  EXPECT_EQ(f.impl->begun, 1);
  EXPECT_EQ(f.made, 1);
  // Without this the second render of an unchanged scene would find no damage and never reach the
  // effect, so the count below would prove nothing.
  r.Invalidate();
  r.Render(*f.s);
  EXPECT_EQ(f.made, 1);  // kept by the renderer

  fixture none;
  // An effect with no factory at all is skipped, and the background shows through.
  none.effect->Pixels = nullptr;
  none.s->Ops.push_back(none.op({10, 10, 20, 20}));
  Renderer r2;
  r2.Render(*none.s);
  EXPECT_EQ(At(r2.Image, 15, 15), (std::array<uint8_t, 4>{0, 0, 255, 255}));

  fixture empty;
  empty.effect->Pixels = [&]() -> std::shared_ptr<scene::EffectPixels> {
    ++empty.made;
    return nullptr;
  };
  empty.s->Ops.push_back(empty.op({10, 10, 20, 20}));
  Renderer r3;
  r3.Render(*empty.s);
  // A null result is not stored by the drawer, so each of the two full draws calls the factory
  // once more.
  r3.Invalidate();
  r3.Render(*empty.s);
  EXPECT_EQ(empty.made, 2);  // asked again
  EXPECT_EQ(At(r3.Image, 15, 15), (std::array<uint8_t, 4>{0, 0, 255, 255}));
}

TEST(Effects, FoundBehindManyOps) {
  // Enough ops before them for the members to share the pass that finds effects: the first
  // effect has no implementation, the last one has.
  fixture f;
  auto none = std::make_shared<scene::Effect>();
  none->Pixels = []() -> std::shared_ptr<scene::EffectPixels> { return nullptr; };
  scene::EffectOp eo;
  eo.Effect = none;
  f.s->Effects.push_back(eo);
  Op dot;
  // Lies clear of both effects, so its pixel shows that the plain ops around them are still drawn.
  dot.Rect = {36, 36, 2, 2};
  dot.Color = {0, 0, 0, 255};
  for (int i = 0; i < 1500; ++i) f.s->Ops.push_back(dot);
  Op first = f.op({0, 0, 8, 8});
  // Points at the effect whose factory returns null. The search must go on past it to the last op,
  // or the scene would be drawn as if it had no effects.
  first.Start = 1;
  f.s->Ops.push_back(first);
  for (int i = 0; i < 1500; ++i) f.s->Ops.push_back(dot);
  f.s->Ops.push_back(f.op({10, 10, 20, 20}));
  Renderer r;
  r.Render(*f.s);
  EXPECT_EQ(At(r.Image, 15, 15), (std::array<uint8_t, 4>{255, 128, 0, 255}));
  EXPECT_EQ(At(r.Image, 37, 37), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(f.made, 1);
}

TEST(Effects, BackdropSeesEarlierOps) {
  fixture f;
  // Makes the drawer read the target before the effect starts. Without a backdrop the stub would
  // paint its fixed colour, not the green drawn before it.
  f.effect->Backdrop = true;
  Op green;
  green.Rect = {0, 0, 40, 40};
  green.Color = {0, 255, 0, 255};
  f.s->Ops.push_back(green);
  f.s->Ops.push_back(f.op({10, 10, 20, 20}));
  Renderer r;
  r.Render(*f.s);
  EXPECT_EQ(At(r.Image, 20, 20), (std::array<uint8_t, 4>{0, 255, 0, 255}));
}

TEST(Effects, MaskedByGlyphs) {
  fixture f;
  auto atlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 16));
  // Full coverage on one diagonal and none on the other: with the glyph at 5, 5, pixel 5, 5 is
  // painted and 6, 5 keeps the background.
  std::vector<uint8_t> cell = {255, 0, 0, 255};
  atlas->Put(0, 0, 2, 2, cell, 2);
  f.s->MaskAtlas = atlas;
  scene::Glyph g;
  g.X = 5;
  g.Y = 5;
  g.UW = 2;
  g.VH = 2;
  f.s->Glyphs.push_back(g);
  // The same cell again at X = 20, now marked as coloured, which the masked path must leave out
  // although the range below includes it.
  g.Colored = true;
  g.X = 20;
  f.s->Glyphs.push_back(g);
  f.s->Effects[0].Glyphs = {0, 2};
  // A masked effect's rectangle takes its position from here, so Begin must receive 3, 4 although
  // the op starts at 0, 0.
  f.s->Effects[0].Origin = {3, 4};
  f.s->Ops.push_back(f.op({0, 0, 40, 40}));
  Renderer r;
  r.Render(*f.s);
  EXPECT_EQ(At(r.Image, 5, 5), (std::array<uint8_t, 4>{255, 128, 0, 255}));
  EXPECT_EQ(At(r.Image, 6, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  EXPECT_EQ(At(r.Image, 20, 5), (std::array<uint8_t, 4>{0, 0, 255, 255}));  // colour glyph
  EXPECT_EQ(At(r.Image, 30, 30), (std::array<uint8_t, 4>{0, 0, 255, 255}));  // not the rect
  EXPECT_EQ(f.impl->rect.X, 3);
  EXPECT_EQ(f.impl->rect.Y, 4);
}

TEST(Effects, BackdropReadRepeatsEdges) {
  Image img;
  img.Resize(8, 8);
  for (int64_t y = 0; y < 8; ++y) {
    for (int64_t x = 0; x < 8; ++x) {
      uint8_t* p = img.Pix.data() + y * img.Stride + x * 4;
      p[2] = x == 4 ? 255 : 0;  // red only in column 4
      p[3] = 255;
    }
  }
  backdrop bd;
  scene::Backdrop b;
  b.Area = {0, 0, 5, 5};
  b.Down = 2;
  bd.read(img, b);
  // Five columns taken two at a time round up to three.
  ASSERT_EQ(bd.img.W, 3);
  // The last output column averages column 4 with itself, repeated past the edge.
  EXPECT_EQ(bd.img.Pix[(0 * 3 + 2) * 4 + 0], 1);
  // This output column averages source columns 2 and 3, which hold no red.
  EXPECT_EQ(bd.img.Pix[(0 * 3 + 1) * 4 + 0], 0);
  // Reading an empty area after a filled one checks that the reused buffers shrink to nothing and
  // keep no old pixels in view.
  b.Area = {};
  bd.read(img, b);
  EXPECT_EQ(bd.img.W, 0);
  EXPECT_TRUE(bd.img.Pix.empty());
}

}  // namespace
}  // namespace vexo::raster
