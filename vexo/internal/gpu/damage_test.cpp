/*
 * Checks how rectangles merge, how Part::Set clips, widens and describes them, and how Pipelines
 * reports ops with changed keys. The last test plays three frames; Diff precedes Damage in each,
 * because Damage takes matches and bounds from the Differ.
 */
#include "vexo/internal/gpu/damage.h"

#include <gtest/gtest.h>

#include "vexo/internal/gpu/fixture_test.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using scene::IRect;

std::vector<IRect> merged(std::vector<IRect> in) {
  std::vector<IRect> out;
  for (const IRect& r : in) addRect(out, r);
  return out;
}

TEST(Damage, AddRect) {
  EXPECT_EQ(merged({{0, 0, 10, 10}, {17, 0, 27, 10}}), (std::vector<IRect>{{0, 0, 27, 10}}));
  EXPECT_EQ(merged({{0, 0, 10, 10}, {18, 0, 28, 10}}),
            (std::vector<IRect>{{0, 0, 10, 10}, {18, 0, 28, 10}}));
  // The second box has zero width and is dropped; merging it would stretch the first down to 20.
  EXPECT_EQ(merged({{0, 0, 10, 10}, {5, 5, 5, 20}}), (std::vector<IRect>{{0, 0, 10, 10}}));
  // Eight apart, then a ninth: the pair whose box adds least merges, and the merged box
  // swallows the rectangle it now comes near.
  std::vector<IRect> in{{0, 0, 10, 10}, {15, 30, 25, 40}};
  for (int64_t i = 1; i <= 6; ++i) in.push_back({i * 1000, 0, i * 1000 + 10, 10});
  in.push_back({0, 50, 10, 60});
  // Joining {0, 0, 10, 10} with {0, 50, 10, 60} adds 600 - 200 = 400 pixels, the least of all
  // pairs; {15, 30, 25, 40} with the ninth would add 550. The result ends at x = 10, five short of
  // 15, so it takes that box in and leaves seven.
  auto out = merged(in);
  ASSERT_EQ(out.size(), 7u);
  EXPECT_EQ(out.back(), (IRect{0, 0, 25, 60}));
}

TEST(Damage, Set) {
  Part p;
  struct row {
    const char* name;
    std::vector<IRect> damage;
    bool partial;
    std::vector<Scissor> rects;
  } rows[] = {
      {"nothing damaged", {}, true, {}},
      {"exactly half", {{0, 0, 100, 50}}, false, {{0, 0, 100, 50}}},
      {"just under half", {{0, 0, 100, 49}}, true, {{0, 0, 100, 49}}},
      {"clipped to the surface", {{-20, 90, 10, 130}, {200, 200, 300, 300}}, true, {{0, 90, 10, 100}}},
  };
  // One Part serves all rows, so rectangles left over from an earlier Set would show.
  for (const auto& r : rows) {
    EXPECT_EQ(p.Set(r.damage, 100, 100), r.partial) << r.name;
    EXPECT_EQ(p.Rects, r.rects) << r.name;
  }
  std::vector<IRect> one{{10, 20, 110, 70}};
  p.Set(one, 1000, 1000);
  EXPECT_EQ(p.String(), "100×50 at 10,20");
  std::vector<IRect> two{{0, 0, 10, 10}, {100, 100, 120, 110}};
  p.Set(two, 1000, 1000);
  // 300 is the covered area, 100 + 200, while 120×110 is the box around both.
  EXPECT_EQ(p.String(), "2 rectangles of 300 pixels in 120×110 at 0,0");
  EXPECT_EQ(p.Bounds(), (Scissor{0, 0, 120, 110}));
  // Widening once by 5 pixels: a second round finds nothing beyond the rectangles before.
  int rounds = 0;
  Part::Widen widen = [&](std::vector<IRect> r) {
    ++rounds;
    for (IRect& x : r) {
      // Only the original box matches, so the callback leaves its own result alone in the next
      // round.
      if (x == IRect{200, 200, 210, 210}) x = {195, 195, 215, 215};
    }
    return r;
  };
  std::vector<IRect> three{{0, 0, 10, 10}, {200, 200, 210, 210}};
  p.Set(three, 1000, 1000, widen);
  EXPECT_EQ(p.Rects, (std::vector<Scissor>{{0, 0, 10, 10}, {195, 195, 215, 215}}));
  EXPECT_EQ(rounds, 2);
}

TEST(Damage, Pipelines) {
  auto s = NewScene(200, 100);
  // The clip at 300,300 lies outside the 200×100 scene, so the fill inside it makes no instances.
  // The hole parts the two visible fills, which gives three batches.
  s->Ops = {Fill({0, 0, 10, 10}), Hole({20, 0, 10, 10}), Fill({40, 0, 10, 10}),
            Push({300, 300, 1, 1}), Fill({0, 0, 5, 5}), scene::Op{}};
  s->Ops.back().Kind = scene::Kind::PopClip;
  Builder b;
  b.NoCull = true;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Batches.size(), 3u);
  scene::Differ d;
  Pipelines p;
  uint64_t changed = 2;
  auto key = [&](size_t j) -> uint64_t {
    if (b.Batches[j].Hole) return 3;
    return j == 2 ? changed : 2;
  };
  ASSERT_FALSE(d.Diff(*s));
  auto damage = p.Damage(b, key, d, {}, false);
  EXPECT_TRUE(damage.empty());
  // Ops that made no instances keep 0.
  EXPECT_EQ(p.Keys()[3], 0u);
  EXPECT_EQ(p.Keys()[4], 0u);
  EXPECT_NE(p.Keys()[0], 0u);
  d.Remember(*s);
  p.Remember();

  auto same = d.Diff(*s);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->empty());
  b.Build(*s, Textures());
  EXPECT_TRUE(p.Damage(b, key, d, {}, true).empty());
  d.Remember(*s);
  p.Remember();

  // The third op is now drawn by another pixel program.
  changed = 4;
  // The ops are the same as before, so the damage expected below comes from the changed key alone.
  ASSERT_TRUE(d.Diff(*s));
  b.Build(*s, Textures());
  damage = p.Damage(b, key, d, {}, true);
  ASSERT_EQ(damage.size(), 1u);
  EXPECT_EQ(damage[0], d.Bounds()[2]);
  // Not held: keys are computed, nothing is added.
  EXPECT_TRUE(p.Damage(b, key, d, {}, false).empty());
}

}  // namespace
}  // namespace vexo::gpu
