/*
 * Exercises the scene's value types and the walks over a scene: rectangles, colours, corner radii,
 * clips, text coverage, Reset, EachCanvas and BackdropOf. The geometry and text tests compare
 * against hand-worked numbers or a formula written out in the test, while the Oklab test takes its
 * reference from the gamut library. The scene tests build small scenes of canvases and pictures
 * and look at what stays reachable, in which order it is visited and how far a backdrop may
 * extend.
 */
#include "vexo/internal/scene/scene.h"

#include <vector>

#include <gtest/gtest.h>

#include "vexo/internal/gamut/gamut.h"

namespace vexo::scene {
namespace {

TEST(Rect, Basics) {
  EXPECT_TRUE((Rect{0, 0, 0, 5}).Empty());
  EXPECT_TRUE((Rect{0, 0, 5, -1}).Empty());
  EXPECT_TRUE((Rect{0, 0, 2, 2}).Contains(0, 1.9f));
  EXPECT_FALSE((Rect{0, 0, 2, 2}).Contains(2, 1));
  EXPECT_EQ((Rect{0, 0, 10, 10}).Intersect({5, 5, 10, 10}), (Rect{5, 5, 5, 5}));
  // Rectangles that do not meet give zero size at the larger of the two corners, (5, 6).
  EXPECT_EQ((Rect{0, 0, 2, 2}).Intersect({5, 6, 1, 1}), (Rect{5, 6, 0, 0}));
}

TEST(Color, Premul) {
  auto p = Color{255, 128, 0, 128}.Premul(0.5f);
  EXPECT_FLOAT_EQ(p[3], 0.5f * 128 / 255);
  EXPECT_FLOAT_EQ(p[0], p[3]);
  EXPECT_FLOAT_EQ(p[1], 128.0f / 255 * p[3]);
  EXPECT_EQ(p[2], 0);
}

TEST(Radii, FitRadii) {
  struct Case {
    Rect r;
    Radii in, want;
  };
  const Case cases[] = {
      {{0, 0, 100, 40}, {30, 30, 30, 30}, {20, 20, 20, 20}},
      {{0, 0, 100, 40}, {-5, 10, 10, 10}, {0, 10, 10, 10}},
      {{0, 0, 100, 100}, {10, 20, 30, 40}, {10, 20, 30, 40}},
      // The tightest side sets the one factor: the top holds 150 in 100.
      {{0, 0, 100, 400}, {50, 100, 0, 0}, {100 / 3.0f, 200 / 3.0f, 0, 0}},
      {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Radii got = FitRadii(c.r, c.in);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << i;
  }
  EXPECT_EQ(Corners({0, 0, 100, 40}, {30, 30, 30, 30}, true), (Radii{-20, -20, -20, -20}));
  EXPECT_EQ(Corners({0, 0, 100, 40}, {30, 30, 30, 30}, false), (Radii{20, 20, 20, 20}));
}

TEST(Radii, InnerRadii) {
  // The inside loses 4 left and right and 2 above and below; each radius loses the wider border at
  // its corner, 10 - 4 = 6.
  auto [r, radii] = InnerRadii({0, 0, 100, 40}, {10, 10, 10, 10}, {2, 4, 2, 4});
  EXPECT_EQ(r, (Rect{4, 2, 92, 36}));
  EXPECT_EQ(radii, (Radii{6, 6, 6, 6}));
  auto [r2, cont] = InnerRadii({0, 0, 100, 40}, {-10, -10, -10, -10}, {2, 4, 2, 4});
  EXPECT_EQ(r2, r);
  EXPECT_EQ(cont, (Radii{-6, -6, -6, -6}));
  // Borders wider than the radius leave a square inner corner; a thick border fits radii
  // to the smaller inner rectangle.
  auto [r3, sq] = InnerRadii({0, 0, 100, 100}, {5, 30, 30, 30}, {10, 10, 10, 10});
  EXPECT_EQ(sq, (Radii{0, 20, 20, 20}));
  // Each corner keeps 20 - 1 = 19, but two of them need 38 in an inner height of 28, so the factor
  // 28 / 38 brings them to 14.
  auto [r4, fit] = InnerRadii({0, 0, 100, 30}, {20, 20, 20, 20}, {1, 1, 1, 1});
  EXPECT_EQ(r4, (Rect{1, 1, 98, 28}));
  EXPECT_EQ(fit, (Radii{14, 14, 14, 14}));
}

TEST(Border, HasBorder) {
  EXPECT_FALSE(HasBorder({0, 0, 0, 0}));
  EXPECT_FALSE(HasBorder({-1, 0, 0, 0}));
  EXPECT_TRUE(HasBorder({0, 0, 0.5f, 0}));
  EXPECT_TRUE(HasStops(Paint::LinearStops));
  EXPECT_TRUE(HasStops(Paint::RadialStopsOklab));
  EXPECT_FALSE(HasStops(Paint::Stripes));
  EXPECT_FALSE(HasStops(Paint(10)));
}

TEST(Clip, MovedClip) {
  Op op;
  op.Kind = Kind::PushClip;
  op.Rect = {1, 2, 3, 4};
  op.Transform = Translation(10, 20);
  auto [r, t] = MovedClip(op);
  EXPECT_EQ(r, (Rect{11, 22, 3, 4}));
  EXPECT_FALSE(t.Set);
  // A scale changes the rectangle's size as well as its place, so here the clip keeps its
  // rectangle and transform apart.
  op.Transform = Matrix(2, 0, 0, 2, 10, 20);
  auto [r2, t2] = MovedClip(op);
  EXPECT_EQ(r2, op.Rect);
  EXPECT_EQ(t2, op.Transform);
}

TEST(Text, GammaRatios) {
  struct Case {
    float gamma;
    int row;  // tenths above 1.0 in the table
  };
  const float rows[][4] = {{0, 0, 0, 0}, {0.1469f, -0.8911f, 1.4644f, -0.3234f},
                           {0.2031f, -1.3864f, 1.9851f, -0.3501f}};
  // 1.04 and 1.84 land on the rows of 1.0 and 1.8, the cases below 1.0 share the row of 1.0, and
  // 1e30 shares the row of 3.0.
  const Case cases[] = {{1.0f, 0}, {1.04f, 0}, {0.2f, 0},  {-3, 0},
                        {1.8f, 1}, {1.84f, 1}, {3.0f, 2}, {1e30f, 2}};
  for (const Case& c : cases) {
    auto g = GammaRatios(c.gamma);
    EXPECT_FLOAT_EQ(g[0], rows[c.row][0] * 4.031434f * 0.25f) << c.gamma;
    EXPECT_FLOAT_EQ(g[1], rows[c.row][1] * 4.0156865f * 0.25f) << c.gamma;
    EXPECT_FLOAT_EQ(g[2], rows[c.row][2] * 4.031434f * 0.25f) << c.gamma;
    EXPECT_FLOAT_EQ(g[3], rows[c.row][3] * 4.0156865f * 0.25f) << c.gamma;
  }
  EXPECT_EQ(GammaRatios(std::numeric_limits<float>::quiet_NaN()), (std::array<float, 4>{}));
}

TEST(Text, Coverage) {
  std::array<float, 4> zero{};
  // Without contrast, boost and gamma the correction is the identity.
  for (float a : {0.0f, 0.25f, 0.5f, 1.0f}) {
    EXPECT_FLOAT_EQ(TextCoverage(a, 0, 0, 0.3f, 0.3f, 0.3f, zero), a);
  }
  // Contrast darkens partial coverage of dark text, less so for light text.
  float dark = TextCoverage(0.5f, 1, 0, 0, 0, 0, zero);
  float light = TextCoverage(0.5f, 1, 0, 1, 1, 1, zero);
  // Full contrast on black turns 0.5 into 0.5 x 2 / 1.5, about 0.67; on white the same call leaves
  // 0.5.
  EXPECT_FLOAT_EQ(dark, 0.5f * 2 / 1.5f);
  EXPECT_FLOAT_EQ(light, 0.5f);
  EXPECT_FLOAT_EQ(TextCoverage(0.5f, 0, 0.5f, 1, 1, 1, zero), 0.5f * 1.5f / 1.25f);
  auto g = GammaRatios(2.2f);
  float c = TextCoverage(1, 0, 0, 0, 0, 0, g);
  EXPECT_FLOAT_EQ(c, 1);
  // Per channel: each channel uses its own colour component.
  auto sub = SubpixelCoverage(1, 0, {0.5f, 0.5f, 0.5f}, 0, 0, 0, g);
  EXPECT_FLOAT_EQ(sub[0], TextCoverage(0.5f, 1, 0, 0, 0, 0, g));
  // Only red is lit, so the first channel is corrected differently, while green and blue, equal in
  // colour and coverage, must agree.
  auto sub2 = SubpixelCoverage(0, 0, {0.5f, 0.5f, 0.5f}, 1, 0, 0, g);
  EXPECT_NE(sub2[0], sub2[1]);
  EXPECT_EQ(sub2[1], sub2[2]);
}

TEST(Color, OklabMatchesDoublePrecision) {
  for (int v = 0; v < 256; v += 15) {
    Color c{uint8_t(v), uint8_t(255 - v), uint8_t(v / 2), 255};
    auto got = Oklab(c);
    auto want = gamut::Oklab(gamut::Decode(c.R / 255.0), gamut::Decode(c.G / 255.0),
                             gamut::Decode(c.B / 255.0));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 2e-6) << v;
  }
  auto white = Oklab({255, 255, 255, 0});
  EXPECT_NEAR(white[0], 1, 1e-6);
  EXPECT_NEAR(white[1], 0, 1e-6);
}

TEST(Scene, ResetKeepsStorageAndFrameFields) {
  Scene s;
  s.Scale = 2;
  s.Zoom = 1.5f;
  s.Drawn = {3, 4};
  s.Ops.resize(10);
  s.Ops[0].Image = NewImageRGBA(1, 1);
  // The op holds the one strong reference, so the weak pointer expires only if Reset really
  // destroys the op.
  std::weak_ptr<Image> img = s.Ops[0].Image;
  s.Glyphs.resize(5);
  s.Canvases.push_back(NewCanvas(2, 2));
  size_t cap = s.Ops.capacity();
  s.Reset(100, 50, Color{1, 2, 3, 4});
  EXPECT_EQ(s.Width, 100);
  EXPECT_EQ(s.Clear, (Color{1, 2, 3, 4}));
  EXPECT_EQ(s.Drawn, (std::array<int64_t, 2>{0, 0}));
  EXPECT_TRUE(s.Ops.empty());
  EXPECT_TRUE(s.Glyphs.empty());
  EXPECT_TRUE(s.Canvases.empty());
  EXPECT_EQ(s.Ops.capacity(), cap);
  EXPECT_TRUE(img.expired());  // nothing stays reachable
  EXPECT_EQ(s.Scale, 2);
  EXPECT_EQ(s.Zoom, 1.5f);
}

TEST(Scene, EachCanvasInnerFirstOnce) {
  auto a = NewCanvas(10, 10);
  auto b = NewCanvas(5, 5);
  auto c = NewCanvas(5, 5);
  Op show;
  show.Kind = Kind::Image;
  show.Image = b;
  a->Scene->Ops.push_back(show);
  EffectOp e;
  // The other slots of Images stay null, so the walk also has to pass over empty ones.
  e.Images[2] = c;
  a->Scene->Effects.push_back(e);
  Scene s;
  // The canvas a is reachable three times, twice from here and once through an op, and must be
  // reported once.
  s.Canvases = {a, a};
  show.Image = a;
  s.Ops.push_back(show);
  show.Image = nullptr;
  s.Ops.push_back(show);
  show.Image = NewImageRGBA(2, 2);  // a picture, not a canvas
  s.Ops.push_back(show);
  std::vector<Image*> got;
  s.EachCanvas([&](const std::shared_ptr<Image>& img) { got.push_back(img.get()); });
  // The ops of a canvas are walked before its effects, so b precedes c, and a follows both since
  // it shows them.
  EXPECT_EQ(got, (std::vector<Image*>{b.get(), c.get(), a.get()}));

  // A canvas that (wrongly) shows itself is still visited once.
  Op self;
  self.Kind = Kind::Image;
  self.Image = b;
  b->Scene->Ops.push_back(self);
  got.clear();
  s.EachCanvas([&](const std::shared_ptr<Image>& img) { got.push_back(img.get()); });
  EXPECT_EQ(got.size(), 3u);
  b->Scene->Ops.clear();  // break the cycle so the test frees it
}

TEST(Scene, BackdropOfDrawn) {
  Scene s;
  s.Drawn = {300, 200};
  Backdrop b = s.BackdropOf(1000, 1000, {250, 150, 100, 100}, 0);
  // The rectangle spans 250 to 350 by 150 to 250 and the area adds one pixel around it, 249 to 351
  // and 149 to 251; Drawn then cuts the right and bottom edges to 300 and 200.
  EXPECT_EQ(b.Area, (IRect{249, 149, 300, 200}));
  s.Drawn = {0, 0};
  EXPECT_EQ(s.BackdropOf(1000, 1000, {250, 150, 100, 100}, 0).Area,
            (IRect{249, 149, 351, 251}));
}

}  // namespace
}  // namespace vexo::scene
