#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "vexo/internal/gpu/fixture_test.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using scene::Kind;
using scene::Op;

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// No NaN or infinity reaches an instance, batches stay inside the frame and OpStart is whole.
void expectSane(const Builder& b, const scene::Scene& s, const char* name) {
  for (const Instance& in : b.Instances) {
    const float* f = &in.Rect[0];
    for (int i = 0; i < 56; ++i) ASSERT_TRUE(std::isfinite(f[i])) << name << ": slot value " << i;
  }
  Scissor frame{0, 0, int32_t(std::clamp<int64_t>(s.Width, 0, PixelLimit)),
                int32_t(std::clamp<int64_t>(s.Height, 0, PixelLimit))};
  int64_t end = 0;
  for (const Batch& bt : b.Batches) {
    EXPECT_TRUE(bt.Scissor.Empty() || frame.contains(bt.Scissor)) << name;
    EXPECT_EQ(bt.Start, end) << name;
    end = bt.Start + bt.Count;
  }
  EXPECT_EQ(end, int64_t(b.Instances.size())) << name;
  ASSERT_EQ(b.OpStart.size(), s.Ops.size() + 1) << name;
  for (size_t i = 1; i < b.OpStart.size(); ++i) EXPECT_LE(b.OpStart[i - 1], b.OpStart[i]) << name;
}

TEST(Hostile, BrokenNumbers) {
  auto s = NewScene(300, 200);
  auto fill = [](auto change) {
    Op op = Fill({10, 10, 50, 50});
    op.Radii = {4, 4, 4, 4};
    change(op);
    return op;
  };
  struct row {
    const char* name;
    Op op;
    size_t instances;
  } rows[] = {
      {"NaN x", fill([](Op& o) { o.Rect.X = nan; }), 0},
      {"infinite width", fill([](Op& o) { o.Rect.W = inf; }), 0},
      {"huge width", fill([](Op& o) { o.Rect.W = 1e30f; }), 0},
      {"NaN radius", fill([](Op& o) { o.Radii[2] = nan; }), 0},
      {"infinite radius", fill([](Op& o) { o.Radii[0] = inf; }), 0},
      {"NaN border", fill([](Op& o) { o.Border[1] = nan, o.BorderColor = {1, 1, 1, 255}; }), 0},
      {"NaN transform", fill([](Op& o) { o.Transform = scene::Matrix(nan, 0, 0, 1, 0, 0); }), 0},
      {"infinite translation", fill([](Op& o) { o.Transform = scene::Translation(inf, 0); }), 0},
      {"singular transform", fill([](Op& o) { o.Transform = scene::Scaling(0, 1); }), 0},
      {"NaN opacity", fill([](Op& o) { o.Opacity = nan; }), 0},
      {"zero width", fill([](Op& o) { o.Rect.W = 0; }), 0},
      {"negative height", fill([](Op& o) { o.Rect.H = -5; }), 0},
      {"negative radius", fill([](Op& o) { o.Radii = {-5, -5, -5, -5}; }), 1},
      {"huge radius", fill([](Op& o) { o.Radii = {1e6f, 0, 0, 0}; }), 1},
      {"radius beyond the coordinates", fill([](Op& o) { o.Radii = {1e20f, 0, 0, 0}; }), 0},
      {"far away", fill([](Op& o) { o.Rect.X = 1e8f; }), 1},
      {"borders past the size around a tiny radius", fill([](Op& o) {
         o.Radii = {1e-38f, 0, 0, 0};
         o.Border = {0, 1e8f, 0, 0};
         o.BorderColor = {0, 0, 0, 255};
       }),
       1},
      {"NaN blur", fill([](Op& o) { o.Kind = Kind::Shadow, o.Blur = nan; }), 0},
      {"infinite gradient", fill([](Op& o) { o.Paint = scene::Paint::Linear, o.Gradient[2] = inf; }), 0},
  };
  for (const auto& r : rows) {
    s->Ops = {r.op};
    Builder b;
    b.Build(*s, Textures());
    EXPECT_EQ(b.Instances.size(), r.instances) << r.name;
    expectSane(b, *s, r.name);
    // Under a clip and with every switch on, the same.
    s->Ops = {Push({0, 0, 300, 200}, {6, 6, 6, 6}), r.op, Op(r.op), Pop()};
    s->Ops[2].Transform = scene::Rotation(20);
    Builder all;
    all.Classes = all.Opaque = all.GeneralFill = all.ClipSkip = true;
    all.SplitCorners();
    all.Build(*s, Textures());
    expectSane(all, *s, r.name);
  }
  // A push clip with broken numbers still pairs with its pop: what it encloses is dropped.
  Op bad = Push({0, 0, nan, 100});
  s->Ops = {bad, Fill({0, 0, 10, 10}), Pop(), Fill({20, 0, 10, 10})};
  Builder b;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Instances.size(), 1u);
  EXPECT_EQ(b.Instances[0].Rect[0], 20);
  // Glyphs at NaN positions are dropped, the others drawn.
  s->MaskAtlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 64));
  scene::Glyph g;
  g.UW = 4;
  g.VH = 4;
  scene::Glyph lost = g;
  lost.X = nan;
  s->Glyphs = {g, lost};
  Op run;
  run.Kind = Kind::GlyphRun;
  run.Start = 0;
  run.End = 2;
  Op outside = run;
  outside.End = 3;
  s->Ops = {run, outside};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
  expectSane(b, *s, "glyphs");
  // A frame of broken size draws nothing.
  s->Width = -5;
  b.Build(*s, Textures());
  EXPECT_TRUE(b.Instances.empty());
}

TEST(Hostile, Sizes) {
  // A million ops under a clip outside the frame: linear work, nothing kept.
  auto s = NewScene(300, 200);
  s->Ops.assign(1000000, Fill({1, 1, 5, 5}));
  s->Ops.front() = Push({400, 400, 10, 10});
  s->Ops.back() = Pop();
  Builder b;
  b.Build(*s, Textures());
  EXPECT_TRUE(b.Instances.empty());
  EXPECT_EQ(b.OpStart.size(), 1000001u);

  // A million stops: each gradient takes 32.
  std::vector<scene::Stop> stops(1000000, scene::Stop{{1, 2, 3, 255}, 0.5f});
  s->Stops = stops;
  Op g = Fill({0, 0, 10, 10});
  g.Paint = scene::Paint::RadialStops;
  g.Stops = {0, 1000000};
  s->Ops.assign(100, g);
  b.Build(*s, Textures());
  EXPECT_EQ(b.Stops.size(), 100u * 32 * 8);
  expectSane(b, *s, "stops");
}

TEST(Hostile, DeepClips) {
  // 10,000 nested clips with a fill in each: the first MaxClipDepth are drawn.
  auto s = NewScene(300, 200);
  for (int i = 0; i < 10000; ++i) {
    s->Ops.push_back(Push({0, 0, 300, 200}));
    s->Ops.push_back(Fill({1, 1, 5, 5}));
  }
  for (int i = 0; i < 10000; ++i) s->Ops.push_back(Pop());
  s->Ops.push_back(Fill({1, 1, 5, 5}));
  Builder b;
  b.NoCull = true;
  b.Build(*s, Textures());
  EXPECT_EQ(int64_t(b.Instances.size()), MaxClipDepth + 1);
  expectSane(b, *s, "deep");

  // Rotated clips need masks: at most MaxMasks a build, each made once.
  auto small = NewScene(16, 16);
  for (int i = 0; i < 400; ++i) {
    small->Ops.push_back(Push({0, 0, 16, 16}, {}, scene::Rotation(float(i % 7))));
    small->Ops.push_back(Fill({1, 1, 5, 5}));
  }
  for (int i = 0; i < 400; ++i) small->Ops.push_back(Pop());
  b.Build(*small, Textures());
  // The outermost clip is analytic; each of the next MaxMasks has a mask.
  EXPECT_EQ(int64_t(b.Instances.size()), MaxMasks + 1);
  EXPECT_EQ(b.MasksMade(), MaxMasks);
  expectSane(b, *small, "masks");
}

}  // namespace
}  // namespace vexo::gpu
