/*
 * Pins down how the builder cuts instances into pieces, mostly by exact scissors and instance
 * counts. The planner is tested first through Peer on bare rectangles, then whole scenes go
 * through Build and the resulting batches are read back. Many tests reuse one builder and scene,
 * changing a switch or an op between builds, so the order of their steps matters.
 */
#include <gtest/gtest.h>

#include "vexo/internal/gpu/fixture_test.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using detail::band;
using detail::Peer;
using detail::rounded;
using scene::Op;

// An empty band list goes with both outcomes, so accepted tells a refusal from a plan that draws
// nothing.
TEST(Bands, Plans) {
  rounded sharp{50, 50, 300, 200, {0, 0, 0, 0}};
  rounded round = sharp;
  round.r = {40, 40, 40, 40};
  rounded outer{100, 100, 300, 200, {40, 40, 40, 40}};
  rounded inner{104, 104, 292, 192, {36, 36, 36, 36}};
  rounded far{0, 500, 10, 10, {}};
  struct row {
    const char* name;
    Scissor area;
    const rounded* extent;
    std::vector<rounded> holes;
    bool accepted;
    std::vector<band> bands;
    int64_t cost;
  } rows[] = {
      {"64 x 64 is refused", {0, 0, 64, 64}, nullptr, {sharp}, false, {}, 0},
      {"no holes is refused", {0, 0, 400, 300}, nullptr, {}, false, {}, 0},
      {"an extent that misses the area draws nothing", {0, 0, 400, 300}, &far, {sharp}, true, {}, 0},
      {"a square casting box",
       {0, 0, 400, 300},
       nullptr,
       {sharp},
       true,
       {{0, 52, 0, 400, 0, 0}, {52, 248, 0, 400, 52, 348}, {248, 300, 0, 400, 0, 0}},
       78368},
      {"a rounded casting box",
       {0, 0, 400, 300},
       nullptr,
       {round},
       true,
       {{0, 52, 0, 400, 0, 0},
        {52, 92, 0, 400, 90, 310},
        {92, 208, 0, 400, 52, 348},
        {208, 248, 0, 400, 90, 310},
        {248, 300, 0, 400, 0, 0}},
       100832},
  };
  for (const auto& r : rows) {
    Builder b;
    EXPECT_EQ(Peer::planBands(b, r.area, r.extent, r.holes), r.accepted) << r.name;
    EXPECT_EQ(Peer::bands(b), r.bands) << r.name;
    // For the square box the strips cover 20,800 pixels above, 20,800 below and twice 10,192
    // beside the hole, 61,984 in all. Four strips at 4,096 each bring that to 78,368.
    if (r.cost) {
      EXPECT_EQ(detail::bandsCost(Peer::bands(b)), r.cost) << r.name;
    }
  }
  // One draw costs 124,096 here; a try with two bands per corner zone costs 114,576.
  Builder b;
  ASSERT_TRUE(Peer::planBands(b, {0, 0, 400, 300}, nullptr, {round}));

  // A ring: the extent's corners narrow the first band; the middle band holds the hole.
  ASSERT_TRUE(Peer::planBands(b, {99, 99, 401, 301}, &outer, {outer, inner}));
  const auto& ring = Peer::bands(b);
  ASSERT_EQ(ring.size(), 5u);
  EXPECT_EQ(ring[0].top, 99);
  EXPECT_EQ(ring[0].bottom, 106);
  // At row 106 the extent grown by 2 has d = 8 and radius 42, so the inset is 42 - sqrt(608),
  // about 17.34. The left end 98 + 17.34 rounds down to 115, and the right end 402 - 17.34 rounds
  // up to 385.
  EXPECT_EQ(ring[0].left, 115);
  EXPECT_EQ(ring[0].right, 385);
  // The shared hole rows run from 106 to 294, and the largest radius of 40 taken off both ends
  // leaves 146 to 254.
  EXPECT_EQ(ring[2].top, 146);
  EXPECT_EQ(ring[2].bottom, 254);
  // The inner rectangle is the tighter one here: 104 + 2 and 396 - 2.
  EXPECT_EQ(ring[2].holeL, 106);
  EXPECT_EQ(ring[2].holeR, 394);

  // Corner zones that would overlap meet at their midpoint; the middle band is empty.
  rounded shortHole{50, 50, 900, 60, {40, 40, 40, 40}};
  ASSERT_TRUE(Peer::planBands(b, {0, 0, 1000, 160}, nullptr, {shortHole}));
  EXPECT_EQ(Peer::bands(b), (std::vector<band>{{0, 52, 0, 1000, 0, 0},
                                               {52, 80, 0, 1000, 90, 910},
                                               {80, 108, 0, 1000, 90, 910},
                                               {108, 160, 0, 1000, 0, 0}}));
}

// Square and circular casting boxes take the band planner, while continuous corners get a plain
// rectangular core with four pieces around it. Small boxes are not worth either and stay one
// instance.
TEST(Bands, ShadowsAndRings) {
  auto s = NewScene(800, 600);
  struct row {
    const char* name;
    Op op;
    size_t instances;
  } rows[] = {
      {"square casting box: four strips", Shadow({0, 0, 400, 300}, {50, 50, 300, 200}, 0, 0, false), 4},
      {"continuous corners: four pieces around the core",
       Shadow({100, 100, 400, 300}, {100, 100, 400, 300}, 20, 10, true),
       4},
      {"a 60 x 60 casting box: once", Shadow({100, 100, 60, 60}, {100, 100, 60, 60}, 20, 0, true), 1},
  };
  for (const auto& r : rows) {
    Builder b;
    s->Ops = {r.op};
    b.Build(*s, Textures());
    EXPECT_EQ(b.Instances.size(), r.instances) << r.name;
  }
  // The core is the casting box shrunk by 1.7 x 10 + 2 on each side: 362 x 262.
  Builder b;
  s->Ops = {Shadow({100, 100, 400, 300}, {100, 100, 400, 300}, 20, 10, true)};
  b.Build(*s, Textures());
  auto sc = ScissorsOf(b);
  ASSERT_EQ(sc.size(), 4u);
  // The top and bottom pieces span the whole scene and the side pieces only the core's rows, so
  // the four do not overlap.
  EXPECT_EQ(sc[0], (Scissor{0, 0, 800, 119}));
  EXPECT_EQ(sc[1], (Scissor{0, 381, 800, 600}));
  EXPECT_EQ(sc[2], (Scissor{0, 119, 119, 381}));
  EXPECT_EQ(sc[3], (Scissor{481, 119, 800, 381}));
  b.NoShadowSplit = true;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
  b.NoShadowSplit = false;
  // Scissors are upright rectangles, so a rotated shadow is not cut and stays one instance.
  s->Ops[0].Transform = scene::Rotation(5);
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);

  // A transparent ring with continuous corners of radius 0: four pieces around the core 4
  // pixels inside its edges; a half-transparent inside is drawn whole.
  Op ring = Fill({50, 50, 500, 500}, {0, 0, 0, 0});
  ring.Continuous = true;
  ring.Border = {2, 2, 2, 2};
  ring.BorderColor = {0, 0, 0, 255};
  s->Ops = {ring};
  b.Build(*s, Textures());
  sc = ScissorsOf(b);
  ASSERT_EQ(sc.size(), 4u);
  // The core's edges are 50 + 4 and 550 - 4.
  EXPECT_EQ(sc[0], (Scissor{0, 0, 800, 54}));
  EXPECT_EQ(sc[3], (Scissor{546, 54, 800, 546}));
  s->Ops[0].Color = {0, 0, 0, 128};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
  // The same ring with circular corners goes to the band planner.
  s->Ops[0].Color = {};
  s->Ops[0].Continuous = false;
  b.Build(*s, Textures());
  // Only the fact of a split is checked here, not the plan, which the test above covers.
  EXPECT_GT(b.Instances.size(), 1u);
  b.NoRingSplit = true;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
}

// The negative radii in the instance are what marks continuous corners, and only those are split.
TEST(Corners, Splitter) {
  auto s = NewScene(800, 600);
  Op card = Fill({0, 0, 400, 300});
  card.Radii = {20, 20, 20, 20};
  card.Continuous = true;
  s->Ops = {card};
  // A radius of 20 reaches 1.528665 x 20 + 1, about 31.57 pixels, so the lines round inward to 32
  // and 368 across, 32 and 268 down.
  auto lines = detail::cornerLines(0, 0, 400, 300, 0, 0, {-20, -20, -20, -20});
  EXPECT_EQ((std::array{lines.x0, lines.y0, lines.x1, lines.y1}), (std::array{32, 32, 368, 268}));
  Builder b;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);  // off unless installed
  b.SplitCorners();
  b.Build(*s, Textures());
  auto sc = ScissorsOf(b);
  ASSERT_EQ(sc.size(), 3u);
  // The outer bounds grow by 1 to 401 and 301, and the scene cuts them off at 0. The middles of
  // the top and bottom bands are 336 wide and would save 10,752 and 11,088 pixels, too little to
  // pay for two side pieces each, so both bands stay whole.
  EXPECT_EQ(sc[0], (Scissor{0, 0, 401, 32}));
  EXPECT_EQ(sc[1], (Scissor{0, 268, 401, 301}));
  EXPECT_EQ(sc[2], (Scissor{0, 32, 401, 268}));
  // The middle piece comes last and carries no radii; the bands keep theirs.
  EXPECT_EQ(b.Instances[2].Radii, (Vec4{}));
  EXPECT_EQ(b.Instances[0].Radii, (Vec4{-20, -20, -20, -20}));
  b.NoCornerSplit = true;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
  b.NoCornerSplit = false;
  // Transformed, or circular: never split.
  s->Ops[0].Transform = scene::Rotation(3);
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
  s->Ops[0].Transform = {};
  s->Ops[0].Continuous = false;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
}

// With the switch on, a large opaque fill becomes a core 2 pixels inside its edges, drawn first
// without blending needs, and four blended pieces around it.
TEST(Opaque, Cores) {
  auto s = NewScene(800, 600);
  s->Ops = {Fill({10, 10, 300, 200})};
  Builder b;
  b.Build(*s, Textures());
  EXPECT_EQ(b.OpaqueCores, 0);
  b.Opaque = true;
  b.Build(*s, Textures());
  EXPECT_EQ(b.OpaqueCores, 1);
  ASSERT_EQ(b.Batches.size(), 5u);
  EXPECT_TRUE(b.Batches[0].Opaque);
  EXPECT_EQ(b.Batches[0].Scissor, (Scissor{12, 12, 308, 208}));
  for (size_t i = 1; i < 5; ++i) EXPECT_FALSE(b.Batches[i].Opaque);
  // Only the first 29 characters are compared, so the rest of the summary may change freely.
  EXPECT_EQ(b.Summary().substr(0, 29), "5 instances in 5 batches (1 o");
  // Too small a core, or not opaque: drawn once.
  s->Ops = {Fill({10, 10, 100, 100})};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
  // An alpha of 254 is already enough to rule out a core.
  s->Ops = {Fill({10, 10, 300, 200}, {1, 2, 3, 254})};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances.size(), 1u);
}

// An effect with a backdrop gets its own batch, and its instance reuses the general fields: Color
// takes the op's second parameter vector, Params[2] the down-sampling factor, and UV the corner of
// the grabbed area followed by the backdrop's size.
TEST(Effects, Batches) {
  auto s = NewScene(400, 300);
  auto glass = std::make_shared<scene::Effect>();
  glass->Backdrop = true;
  scene::EffectOp e;
  e.Effect = glass;
  e.Blur = 8;
  e.Params[1] = {1, 2, 3, 4};
  s->Effects = {e};
  Op op;
  op.Kind = scene::Kind::Effect;
  op.Rect = {10, 10, 100, 50};
  s->Ops = {op, Fill({0, 0, 10, 10})};
  Builder b;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Batches.size(), 2u);
  EXPECT_EQ(b.Batches[0].Effect, glass);
  // The value is 1 although Backdrops has a single entry, read below at index 0, so it is not a
  // zero-based index.
  EXPECT_EQ(b.Batches[0].Backdrop, 1);
  ASSERT_EQ(b.Backdrops.size(), 1u);
  const Instance& in = b.Instances[0];
  EXPECT_EQ(in.Color, (Vec4{1, 2, 3, 4}));
  EXPECT_EQ(in.Params[0], KindEffect);
  EXPECT_EQ(in.Params[2], float(b.Backdrops[0].Down));
  auto [tw, th] = b.Backdrops[0].Size();
  EXPECT_EQ(in.UV, (Vec4{float(b.Backdrops[0].Area.MinX), float(b.Backdrops[0].Area.MinY),
                         float(tw), float(th)}));
  EXPECT_EQ(b.BackdropSize(), (std::pair{tw, th}));
  // Clipped away entirely: neither batch nor instance.
  s->Ops = {Push({500, 500, 10, 10}), op, Pop()};
  b.Build(*s, Textures());
  EXPECT_TRUE(b.Batches.empty());
  EXPECT_TRUE(b.Instances.empty());
  EXPECT_TRUE(b.Backdrops.empty());
}

}  // namespace
}  // namespace vexo::gpu
