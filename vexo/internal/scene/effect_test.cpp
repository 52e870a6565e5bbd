#include "vexo/internal/scene/effect.h"

#include <cmath>

#include <gtest/gtest.h>

namespace vexo::scene {
namespace {

TEST(Backdrop, Geometry) {
  struct Case {
    float sigma;
    int64_t down;
    float sigmaAfter;
    int64_t radius;
  };
  const Case cases[] = {
      {0, 1, 0, 0},         {-5, 1, 0, 0},       {3, 1, 2.986079f, 9},
      {3.99f, 1, 3.97954f, 12}, {4, 2, 1.9791f, 6},  {8, 4, 1.9791f, 6},
      {16, 8, 1.9791f, 6},  {20, 8, 2.48330f, 8}, {1000, 8, 124.99967f, 375},
  };
  for (const Case& c : cases) {
    Backdrop b = BackdropOf(10000, 10000, 5000, 5000, 10, 10, c.sigma);
    EXPECT_EQ(b.Down, c.down) << c.sigma;
    EXPECT_NEAR(b.Sigma, c.sigmaAfter, 1e-3) << c.sigma;
    EXPECT_EQ(b.Radius, c.radius) << c.sigma;
    int64_t pad = c.down + c.down * c.radius;
    EXPECT_EQ(b.Area, (IRect{5000 - pad, 5000 - pad, 5010 + pad, 5010 + pad})) << c.sigma;
  }
  // sigma 20: padded by 8 + 8 x 8 = 72.
  EXPECT_EQ(BackdropOf(1000, 1000, 100, 100, 50, 50, 20).Area, (IRect{28, 28, 222, 222}));
  // Clipped to the target near its edge; fractions round outwards.
  EXPECT_EQ(BackdropOf(100, 80, 90.5f, -3, 20, 10, 0).Area, (IRect{89, 0, 100, 8}));
  // A NaN sigma is no blur.
  Backdrop nan = BackdropOf(100, 100, 0, 0, 10, 10, std::nanf(""));
  EXPECT_EQ(nan.Down, 1);
  EXPECT_EQ(nan.Radius, 0);
}

TEST(Backdrop, SizeAndImageSrc) {
  Backdrop b;
  b.Area = {10, 20, 27, 29};
  b.Down = 4;
  EXPECT_EQ(b.Size(), (std::pair<int64_t, int64_t>{5, 3}));
  EXPECT_EQ(b.ImageSrc({14, 28, 8, 4}), (Rect{1, 2, 2, 1}));
  b.Area = {};
  EXPECT_EQ(b.Size(), (std::pair<int64_t, int64_t>{0, 0}));
}

TEST(Backdrop, ImageAreaAndBlur) {
  EXPECT_EQ(ImageArea(100, 100, {10.5f, 0, -4, 3}), (IRect{6, 0, 11, 3}));
  EXPECT_EQ(ImageArea(100, 100, {0, 10, 5, -20}), (IRect{0, 0, 5, 10}));
  EXPECT_EQ(ImageArea(100, 100, {90, 90, 50, 50}), (IRect{90, 90, 100, 100}));
  EXPECT_TRUE(ImageArea(100, 100, {200, 0, 5, 5}).Empty());
  Backdrop b = ImageBlur(64, 64, {0, 0, 64, 64}, 10);
  EXPECT_EQ(b.Area, (IRect{0, 0, 64, 64}));
  EXPECT_EQ(b.Down, 4);
  EXPECT_EQ(b.Size(), (std::pair<int64_t, int64_t>{16, 16}));
}

TEST(Backdrop, BlurWeight) {
  EXPECT_EQ(BlurWeight(3, 0), 1);
  EXPECT_EQ(BlurWeight(3, -1), 1);
  EXPECT_EQ(BlurWeight(0, 2), 1);
  EXPECT_FLOAT_EQ(BlurWeight(2, 2), std::exp(-0.5f));
}

TEST(Backdrop, Sample) {
  BackdropImage img;
  img.Area = {10, 10, 14, 12};
  img.Down = 2;
  img.W = 2;
  img.H = 1;
  // Red 0 on the left pixel, 1 on the right.
  img.Pix = {0, 0, 0, 1, 1, 0.5f, 0, 1};
  // Pixel centres of the down-sampled image sit at target x 11 and 13.
  EXPECT_FLOAT_EQ(img.Sample(11, 11)[0], 0);
  EXPECT_FLOAT_EQ(img.Sample(13, 11)[0], 1);
  EXPECT_FLOAT_EQ(img.Sample(12, 11)[0], 0.5f);
  EXPECT_FLOAT_EQ(img.Sample(12, 11)[1], 0.25f);
  // Clamped beyond the edges.
  EXPECT_FLOAT_EQ(img.Sample(-100, 50)[0], 0);
  EXPECT_FLOAT_EQ(img.Sample(100, -50)[0], 1);
  // Through the op's transform.
  img.Transform = Translation(2, 0);
  EXPECT_FLOAT_EQ(img.Sample(11, 11)[0], 1);
  // Inconsistent sizes sample nothing instead of reading out of range.
  img.Pix.resize(4);
  EXPECT_FLOAT_EQ(img.Sample(11, 11)[0], 0);
}

TEST(Shader, Pack) {
  ShaderLayout l{{0, 4, 16}, 18};
  std::vector<uint8_t> dst;
  const uint32_t words[] = {0x04030201, 0x08070605, 0x0c0b0a09, 0xffffffff};
  auto out = l.Pack(dst, words);
  ASSERT_EQ(out.size(), 18u);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[3], 4);
  EXPECT_EQ(out[4], 5);
  EXPECT_EQ(out[8], 0);
  EXPECT_EQ(out[16], 9);
  EXPECT_EQ(out[17], 10);  // the third word's first two bytes only
  // Reused storage is zeroed first.
  std::vector<uint8_t> big(64, 0xAA);
  auto reused = l.Pack(big, std::span<const uint32_t>(words, 1));
  EXPECT_EQ(reused.data(), big.data());
  EXPECT_EQ(reused[4], 0);
  EXPECT_EQ(reused[0], 1);
  // A lane that points outside drops its bytes.
  ShaderLayout bad{{-2, 100}, 4};
  auto none = bad.Pack(dst, words);
  EXPECT_EQ(none[0], 3);
  EXPECT_EQ(none[1], 4);
}

TEST(Effect, Same) {
  auto fx = std::make_shared<Effect>();
  // Each instance reads its own scene's pool: equal words at other places are the same.
  std::vector<uint32_t> words{1, 2, 3, 1, 2, 3, 1, 2, 4};
  EffectOp a;
  a.Effect = fx;
  a.Blur = 4;
  a.Params[1][2] = 0.5f;
  a.Uniforms = {0, 3};
  EffectOp b = a;
  b.Uniforms = {3, 6};
  EXPECT_TRUE(a.Same(b, words, words));
  EXPECT_TRUE(a.Same(a, words, std::span<const uint32_t>(words).subspan(3)));
  struct Change {
    const char* what;
    void (*apply)(EffectOp&);
  };
  const Change changes[] = {
      {"effect", [](EffectOp& e) { e.Effect = std::make_shared<Effect>(); }},
      {"blur", [](EffectOp& e) { e.Blur = 5; }},
      {"params", [](EffectOp& e) { e.Params[4][3] = 1; }},
      {"uniform words", [](EffectOp& e) { e.Uniforms = {6, 9}; }},
      {"uniform count", [](EffectOp& e) { e.Uniforms = {3, 5}; }},
      {"uniforms beyond the pool", [](EffectOp& e) { e.Uniforms = {3, 10}; }},
      {"wide uniforms", [](EffectOp& e) { e.WideUniforms = {6, 9}; }},
      {"masked", [](EffectOp& e) { e.Glyphs = {0, 2}; }},
      {"origin", [](EffectOp& e) { e.Origin = {1, 0}; }},
      {"image", [](EffectOp& e) { e.Images[3] = NewImageRGBA(1, 1); }},
  };
  for (const Change& c : changes) {
    EffectOp changed = b;
    c.apply(changed);
    EXPECT_FALSE(a.Same(changed, words, words)) << c.what;
    EXPECT_FALSE(changed.Same(a, words, words)) << c.what;
  }
  // Masked ranges of equal length at other indices are the same instance.
  a.Glyphs = {2, 5};
  b.Glyphs = {7, 10};
  EXPECT_TRUE(a.Masked());
  EXPECT_TRUE(a.Same(b, words, words));
  b.Glyphs = {7, 11};
  EXPECT_FALSE(a.Same(b, words, words));
  // An image on both sides is never the same: it is redrawn every frame.
  EffectOp img = a;
  img.Images[0] = NewImageRGBA(1, 1);
  EXPECT_FALSE(img.Same(img, words, words));
}

TEST(Effect, WordsOfARange) {
  std::vector<uint32_t> pool{5, 6, 7};
  struct Case {
    std::array<int32_t, 2> range;
    std::vector<uint32_t> want;
  } cases[] = {
      {{0, 0}, {}}, {{1, 3}, {6, 7}}, {{2, 4}, {}}, {{-1, 2}, {}}, {{2, 1}, {}},
  };
  for (const Case& c : cases) {
    auto got = EffectOp::WordsOf(pool, c.range);
    EXPECT_EQ(std::vector<uint32_t>(got.begin(), got.end()), c.want)
        << c.range[0] << ".." << c.range[1];
  }
}

TEST(Shape, SDRoundRect) {
  std::array<float, 4> r10{10, 10, 10, 10};
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 100, 100}, 50, 50, r10), -50);
  EXPECT_NEAR(SDRoundRect({0, 0, 100, 100}, 0, 0, r10), 10 * std::sqrt(2.0f) - 10, 1e-5);
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 100, 100}, 50, 0, r10), 0);
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 100, 100}, 50, -5, r10), 5);
  // Each quadrant takes its own radius: top-left, top-right, bottom-right, bottom-left.
  std::array<float, 4> mixed{0, 10, 20, 30};
  EXPECT_FLOAT_EQ(SDRoundRect({0, 0, 100, 100}, 0, 0, mixed), 0);
  EXPECT_NEAR(SDRoundRect({0, 0, 100, 100}, 100, 0, mixed), 10 * std::sqrt(2.0f) - 10, 1e-5);
  EXPECT_NEAR(SDRoundRect({0, 0, 100, 100}, 100, 100, mixed), 20 * std::sqrt(2.0f) - 20, 1e-4);
  EXPECT_NEAR(SDRoundRect({0, 0, 100, 100}, 0, 100, mixed), 30 * std::sqrt(2.0f) - 30, 1e-4);
}

}  // namespace
}  // namespace vexo::scene
