#include <gtest/gtest.h>

#include "vexo/internal/gpu/fixture_test.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using detail::Peer;
using scene::Op;

TEST(Cull, Occluders) {
  auto s = NewScene(800, 600);
  Op circular = Fill({10, 10, 100, 100});
  circular.Radii = {10, 10, 10, 10};
  Op continuous = circular;
  continuous.Continuous = true;
  Op border = Fill({10, 10, 100, 100});
  border.Border = {3, 3, 3, 3};
  border.BorderColor = {0, 0, 0, 255};
  Op bigBorder = Fill({500, -50, 302, 300});
  bigBorder.Border = {0, 3, 0, 0};
  bigBorder.BorderColor = {0, 0, 0, 255};
  Op alpha = Fill({10, 10, 100, 100}, {0, 0, 0, 254});
  Op gradient = Fill({10, 10, 100, 100});
  gradient.Paint = scene::Paint::Linear;
  Op turned = Fill({10, 10, 100, 100});
  turned.Transform = scene::Rotation(1);
  Op half = Fill({10, 10, 100, 100});
  half.Opacity = 0.5f;
  Op full = Fill({10, 10, 100, 100});
  full.Opacity = 1;
  struct row {
    const char* name;
    Op op;
    Scissor occ;
  } rows[] = {
      {"sharp", Fill({10, 10, 100, 100}), {12, 12, 108, 108}},
      {"circular radius 10", circular, {22, 22, 98, 98}},
      {"continuous radius 10", continuous, {29, 29, 91, 91}},
      {"edges beyond the scissor snap to it", Fill({-50, -50, 2000, 2000}), {0, 0, 800, 600}},
      {"a border shrinks it by its width", border, {15, 15, 105, 105}},
      {"a border stops the snapping on its side", bigBorder, {505, 0, 797, 245}},
      {"alpha 254", alpha, {}},
      {"gradient", gradient, {}},
      {"transformed", turned, {}},
      {"opacity 0.5", half, {}},
      {"opacity 1", full, {12, 12, 108, 108}},
  };
  Builder b;
  for (const auto& r : rows) {
    EXPECT_EQ(Peer::occluderOf(b, *s, r.op), r.occ) << r.name;
  }
}

TEST(Cull, Plans) {
  auto s = NewScene(800, 600);
  Op panel = Fill({10, 10, 100, 100});
  Op small = Fill({20, 20, 50, 50});
  auto glass = std::make_shared<scene::Effect>();
  glass->Backdrop = true;
  scene::EffectOp e;
  e.Effect = glass;
  s->Effects = {e};
  Op pane;
  pane.Kind = scene::Kind::Effect;
  pane.Rect = {0, 0, 50, 50};
  Op rounded = Push({0, 0, 400, 400}, {4, 4, 4, 4});
  Op shadow = Shadow({30, 30, 20, 20}, {30, 30, 20, 20}, 4, 0, false);
  struct row {
    const char* name;
    std::vector<Op> ops;
    std::vector<bool> culled;
  } rows[] = {
      {"a fill before an opaque panel", {small, panel}, {true, false}},
      {"the window background first culls nothing", {Fill({0, 0, 800, 600}), small}, {false, false}},
      {"a backdrop effect between them", {small, pane, panel}, {false, false, false}},
      {"inside a rounded clip nothing occludes", {small, rounded, panel, Pop()}, {false, false, false, false}},
      {"a shadow's blur reaches beyond its box", {shadow, panel}, {true, false}},
      {"clips are never culled", {Push({20, 20, 10, 10}), Pop(), panel}, {false, false, false}},
  };
  for (const auto& r : rows) {
    Builder b;
    s->Ops = r.ops;
    b.Build(*s, Textures());
    EXPECT_EQ(Peer::culled(b), r.culled) << r.name;
    b.NoCull = true;
    b.Build(*s, Textures());
    EXPECT_EQ(b.Culled, 0) << r.name;
  }
  // A single op is never culled.
  Builder b;
  s->Ops = {panel};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Culled, 0);
}

TEST(Cull, GlyphsAndEightOccluders) {
  auto s = NewScene(800, 600);
  s->MaskAtlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 64));
  scene::Glyph g;
  g.X = 30;
  g.Y = 30;
  g.UW = 8;
  g.VH = 10;
  s->Glyphs = {g};
  Op run;
  run.Kind = scene::Kind::GlyphRun;
  run.Start = 0;
  run.End = 1;
  // The run's clip is larger than the panel; its cells are not.
  s->Ops = {Push({0, 0, 400, 400}), run, Pop(), Fill({10, 10, 100, 100})};
  Builder b;
  b.Build(*s, Textures());
  EXPECT_EQ(Peer::culled(b), (std::vector<bool>{false, true, false, false}));

  // Content at (500, 10) is hidden only by the ninth panel, which replaces the smallest of
  // the eight found before it from the end.
  s->Ops = {Fill({500, 10, 40, 40}), Fill({495, 5, 60, 60})};
  for (int i = 0; i < 8; ++i) s->Ops.push_back(Fill({float(10 + i * 50), 300, float(30 + i), 30}));
  b.Build(*s, Textures());
  EXPECT_TRUE(Peer::culled(b)[0]);
  s->Ops[1].Rect = {497, 7, 50, 50};  // now the smallest: it never enters the list
  for (int i = 0; i < 8; ++i) s->Ops[size_t(2 + i)].Rect = {float(10 + i * 50), 300, 60, 100};
  b.Build(*s, Textures());
  EXPECT_FALSE(Peer::culled(b)[0]);
}

}  // namespace
}  // namespace vexo::gpu
