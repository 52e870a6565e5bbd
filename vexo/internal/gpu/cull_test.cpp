#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "vexo/internal/gpu/fixture_test.h"
#include "vexo/internal/gpu/internal.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using detail::Peer;
using scene::Kind;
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

  // A fill flush with the window's edges occludes all of it, a pixel more on every side than
  // its own inner rectangle: it still displaces eight that cover a little less.
  s = NewScene(300, 300);
  s->Ops = {Fill({0, 10, 1, 1}), Fill({0, 0, 300, 300})};
  for (int i = 0; i < 8; ++i) s->Ops.push_back(Fill({1, 0, 299, 300}));
  b.Build(*s, Textures());
  EXPECT_TRUE(Peer::culled(b)[0]);
}

// The rule as plainly as it reads: every footprint and occluder made in a forward pass, then
// tested from the last op to the first. planCull takes short cuts; they must not show.
std::vector<bool> plainCull(const Builder& b, const scene::Scene& s) {
  size_t n = s.Ops.size();
  std::vector<bool> culled(n, false);
  struct info {
    Scissor vis, occ;
    bool barrier = false;
  };
  std::vector<info> plan(n);
  auto root = Peer::rootClip(b, s);
  root.maskSlot = -1;
  std::vector<detail::clip> stack{root};
  for (size_t i = 0; i < n; ++i) {
    const Op& op = s.Ops[i];
    const auto& C = stack.back();
    float margin = detail::cullMargin(op.Transform.Set);
    // Culling looks at the footprint's numbers alone.
    bool finite = detail::finiteRect(op.Rect) && detail::finiteAffine(op.Transform);
    auto visible = [&](scene::Rect box) {
      scene::Rect r = op.Transform.Bounds(box);
      return detail::visibleOf(C.scissor, r.X, r.Y, r.W, r.H, margin);
    };
    switch (op.Kind) {
      case Kind::Fill:
        if (!finite || !(op.Rect.W > 0) || !(op.Rect.H > 0)) break;
        plan[i].vis = visible(op.Rect);
        plan[i].occ = Peer::occluderOf(b, s, op, C);
        break;
      case Kind::Shadow: {
        bool inset = op.Inset && op.Cast.W > 0 && op.Cast.H > 0;
        if (!finite || !detail::finiteRect(op.Cast) || !(std::fabs(op.Blur) <= MaxCoordinate) ||
            (!inset && !(op.Rect.W > 0 && op.Rect.H > 0))) {
          break;
        }
        scene::Rect box = inset ? op.Cast : op.Rect;
        float g = detail::shadowSupport(op.Blur);
        plan[i].vis = visible({box.X - g, box.Y - g, box.W + 2 * g, box.H + 2 * g});
        break;
      }
      case Kind::GlyphRun:
        plan[i].vis = C.scissor;
        break;
      case Kind::Image:
      case Kind::Hole:
        if (finite && op.Rect.W > 0 && op.Rect.H > 0) plan[i].vis = visible(op.Rect);
        break;
      case Kind::PushClip:
        stack.push_back(Peer::pushed(b, C, op, i));
        break;
      case Kind::PopClip:
        if (stack.size() > 1) stack.pop_back();
        break;
      case Kind::Effect:
        plan[i].barrier = op.Start >= 0 && size_t(op.Start) < s.Effects.size() &&
                          s.Effects[size_t(op.Start)].Effect &&
                          s.Effects[size_t(op.Start)].Effect->Backdrop;
        break;
      default:
        break;
    }
  }
  std::vector<Scissor> occ;
  for (size_t i = n; i-- > 0;) {
    if (plan[i].barrier) {
      occ.clear();
      continue;
    }
    Scissor V = plan[i].vis;
    if (s.Ops[i].Kind == Kind::GlyphRun) V = detail::glyphsVisible(s, s.Ops[i], V);
    for (const auto& o : occ) culled[i] = culled[i] || (!V.Empty() && o.contains(V));
    if (plan[i].occ.Empty()) continue;
    if (occ.size() < 8) {
      occ.push_back(plan[i].occ);
      continue;
    }
    auto small = std::min_element(occ.begin(), occ.end(), [](const Scissor& a, const Scissor& c) {
      return a.area() < c.area();
    });
    if (small->area() < plan[i].occ.area()) *small = plan[i].occ;
  }
  return culled;
}

// A scene's effect table for the random scenes: 0 reads the backdrop (glass), 1 does not.
std::vector<scene::EffectOp> backdropAndPlain() {
  auto glass = std::make_shared<scene::Effect>();
  glass->Backdrop = true;
  scene::EffectOp backdrop, plain;
  backdrop.Effect = glass;
  plain.Effect = std::make_shared<scene::Effect>();
  return {backdrop, plain};
}

// Culls s and checks each decision and the count against the plain rule, adding the count.
void expectThePlainRule(const scene::Scene& s, int round, int64_t& culledInAll) {
  Builder b;
  Peer::planCull(b, s);
  std::vector<bool> want = plainCull(b, s);
  ASSERT_EQ(Peer::culled(b), want) << "round " << round;
  ASSERT_EQ(b.Culled, std::count(want.begin(), want.end(), true)) << "round " << round;
  culledInAll += b.Culled;
}

TEST(Cull, ShortCutsKeepThePlainRule) {
  std::mt19937 rng(140);
  auto real = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
  };
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const float broken[] = {std::numeric_limits<float>::quiet_NaN(),
                          std::numeric_limits<float>::infinity(), 3e9f};
  int64_t culledInAll = 0;
  for (int round = 0; round < 1500; ++round) {
    auto s = NewScene(whole(50, 400), whole(50, 300));
    s->Effects = backdropAndPlain();
    std::vector<scene::Glyph> glyphs;
    int depth = 0;
    for (int k = whole(2, 60); k-- > 0;) {
      // Sizes from slivers to whole-window panels, so the list of eight fills and turns over.
      float size = whole(0, 1) == 0 ? 250 : 40;
      Op op = Fill({std::round(real(-20, 300)) + (whole(0, 3) == 0 ? 0.5f : 0),
                    std::round(real(-20, 250)), std::round(real(-2, size)),
                    std::round(real(-2, size))});
      if (whole(0, 3) == 0) op.Radii = {real(0, 20), real(0, 20), 0, real(0, 20)};
      op.Continuous = whole(0, 4) == 0;
      if (whole(0, 4) == 0) op.Color.A = uint8_t(whole(0, 254));
      if (whole(0, 5) == 0) {
        op.Border = {1, real(0, 4), 0, 2};
        op.BorderColor = {0, 0, 0, 255};
      }
      if (whole(0, 6) == 0) op.Transform = scene::Rotation(real(-30, 30));
      if (whole(0, 8) == 0) op.Transform = scene::Translation(real(-5, 5), real(-5, 5));
      if (whole(0, 10) == 0) op.Opacity = whole(0, 1) ? 1.0f : 0.5f;
      int kind = whole(0, 20);
      if (kind == 0) {
        op.Kind = Kind::Shadow;
        op.Cast = op.Rect;
        op.Inset = whole(0, 1) == 0;
        op.Blur = real(-2, 12);
      } else if (kind == 1) {
        op.Kind = Kind::GlyphRun;
        op.Start = int32_t(glyphs.size());
        for (int g = whole(0, 4); g-- > 0;) {
          scene::Glyph gl;
          gl.X = op.Rect.X + real(-3, 30);
          gl.Y = op.Rect.Y + real(-3, 30);
          gl.UW = uint16_t(whole(0, 12));
          gl.VH = uint16_t(whole(0, 12));
          if (whole(0, 6) == 0) gl.Transform = scene::Rotation(real(-20, 20));
          if (whole(0, 20) == 0) gl.X = broken[whole(0, 2)];
          glyphs.push_back(gl);
        }
        op.End = int32_t(glyphs.size()) + (whole(0, 20) == 0 ? 5 : 0);
      } else if (kind == 2 || kind == 3) {
        op.Kind = kind == 2 ? Kind::Image : Kind::Hole;
      } else if (kind == 4) {
        op.Kind = Kind::PushClip;
        op.Rect.W += 100;
        op.Rect.H += 100;
        if (whole(0, 3)) op.Radii = {};
        ++depth;
      } else if (kind == 5 && depth > 0) {
        op = Pop();
        --depth;
      } else if (kind == 6) {
        op.Kind = Kind::Effect;
        op.Start = whole(0, 2);
      }
      // Broken numbers in the footprint and beyond it.
      if (whole(0, 25) == 0) op.Rect.X = broken[whole(0, 2)];
      if (whole(0, 25) == 0) op.Radii[1] = broken[whole(0, 2)];
      if (whole(0, 25) == 0) op.Blur = broken[whole(0, 2)];
      if (whole(0, 25) == 0) op.Src.W = broken[whole(0, 2)];
      s->Ops.push_back(op);
    }
    s->Glyphs = glyphs;
    ASSERT_NO_FATAL_FAILURE(expectThePlainRule(*s, round, culledInAll));
  }
  // The scenes do hide things.
  EXPECT_GT(culledInAll, 400);
}

// Cards whose content sits in clips, as elements that clip their content paint it: culling
// passes a clip in one step when nothing in it may occlude or read the backdrop and no
// occluder meets its scissor. Clips touch panels edge to edge, nest, hold slivers that snap to
// a thin clip's scissor, big fills and glass; some pushes and pops are unmatched.
TEST(Cull, ClippedCardsKeepThePlainRule) {
  std::mt19937 rng(1408);
  auto whole = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int64_t culledInAll = 0;
  for (int round = 0; round < 600; ++round) {
    auto s = NewScene(400, 300);
    s->Effects = backdropAndPlain();
    std::vector<scene::Glyph> glyphs;
    auto panel = [&] {
      // On the 10-pixel grid of the cards, so that edges meet exactly.
      Op p = Fill({float(whole(0, 30) * 10), float(whole(0, 25) * 10), float(whole(4, 20) * 10),
                   float(whole(3, 15) * 10)});
      if (whole(0, 3) == 0) p.Radii = {8, 8, 8, 8};
      s->Ops.push_back(p);
    };
    auto content = [&](scene::Rect r, int depth, auto&& self) -> void {
      for (int k = whole(0, 5); k-- > 0;) {
        float x = r.X + float(whole(-4, int(r.W))), y = r.Y + float(whole(-4, int(r.H)));
        switch (whole(0, 12)) {
          case 0: case 1: case 2: {
            Op run;
            run.Kind = Kind::GlyphRun;
            run.Start = int32_t(glyphs.size());
            for (int g = whole(1, 4); g-- > 0;) {
              scene::Glyph gl;
              gl.X = x + float(g) * 5;
              gl.Y = y;
              gl.UW = 6;
              gl.VH = 9;
              glyphs.push_back(gl);
            }
            run.End = int32_t(glyphs.size());
            s->Ops.push_back(run);
            break;
          }
          case 3: case 4: {
            // Rounded lines and tags: they never occlude.
            Op line = Fill({x, y, float(whole(1, 30)), float(whole(1, 4))});
            line.Radii = {3, 3, 3, 3};
            s->Ops.push_back(line);
            break;
          }
          case 5: {
            // A sharp sliver across the whole clip: it snaps to a thin clip's scissor.
            s->Ops.push_back(Fill({r.X - 1, r.Y - 1, r.W + 2, float(whole(1, 4))}));
            break;
          }
          case 6: {
            Op image = Fill({x, y, 12, 8});
            image.Kind = Kind::Image;
            s->Ops.push_back(image);
            break;
          }
          case 7: {
            Op fill = Fill({x - 10, y - 10, float(whole(5, 70)), float(whole(5, 50))});
            if (whole(0, 1) == 0) fill.Radii = {3, 3, 3, 3};
            s->Ops.push_back(fill);
            break;
          }
          case 8: {
            Op effect;
            effect.Kind = Kind::Effect;
            effect.Start = whole(0, 1);
            effect.Rect = {x, y, 10, 10};
            s->Ops.push_back(effect);
            break;
          }
          case 9: {
            if (depth > 3) break;
            Op clip = Fill({x, y, float(whole(3, 30)), float(whole(3, 20))});
            clip.Kind = Kind::PushClip;
            s->Ops.push_back(clip);
            self(clip.Rect, depth + 1, self);
            s->Ops.push_back(Pop());
            break;
          }
          case 10:
            if (whole(0, 3) == 0) panel();
            break;
          default: {
            Op shadow = Fill({x, y, 10, 10});
            shadow.Kind = Kind::Shadow;
            shadow.Blur = 2;
            s->Ops.push_back(shadow);
          }
        }
      }
    };
    if (whole(0, 5) == 0) s->Ops.push_back(Pop());
    for (int card = whole(1, 30); card-- > 0;) {
      float x = float(whole(0, 38) * 10), y = float(whole(0, 28) * 10);
      // Thin cards make thin clips, where a sharp sliver snaps to the scissor.
      float w = float(whole(1, 6) * 10), h = whole(0, 3) == 0 ? 3 : float(whole(1, 4) * 10);
      Op shadow = Fill({x, y, w, h});
      shadow.Kind = Kind::Shadow;
      shadow.Cast = shadow.Rect;
      shadow.Blur = 4;
      s->Ops.push_back(shadow);
      Op fill = Fill({x, y, w, h});
      fill.Radii = {3, 3, 3, 3};
      s->Ops.push_back(fill);
      Op clip = fill;
      clip.Kind = Kind::PushClip;
      if (whole(0, 2) == 0) clip.Radii = {};
      if (whole(0, 8) == 0) clip.Transform = scene::Translation(float(whole(-5, 5)), 0);
      s->Ops.push_back(clip);
      content(clip.Rect, 0, content);
      if (whole(0, 15) != 0) s->Ops.push_back(Pop());
      if (whole(0, 4) == 0) panel();
    }
    for (int k = whole(0, 9); k-- > 0;) panel();
    s->Glyphs = glyphs;
    ASSERT_NO_FATAL_FAILURE(expectThePlainRule(*s, round, culledInAll));
  }
  EXPECT_GT(culledInAll, 1000);
}

// Footprints whose edges fall on, just inside and just outside an occluder's, in quarter
// pixels and hairs, at the origin, clamped by the window's left edge, and near 2^22 pixels where the
// whole-pixel short cuts give way to the general rule.
TEST(Cull, EdgesKeepThePlainRule) {
  for (float far : {0.0f, 4193990.0f, 4194290.0f}) {
    for (bool clamped : {false, true}) {
      // The occluder is (22, 22, 218, 218) from the origin, or snaps to the window's left edge.
      float x = clamped ? far - 50 : far + 20;
      float w = clamped ? 268 : 200;
      auto s = NewScene(int64_t(far) + 300, 300);
      // The root clip reaches a million pixels; a clip of its own holds the far occluder.
      Op window = Fill({far, 0, 300, 300});
      window.Kind = Kind::PushClip;
      s->Ops.push_back(window);
      std::vector<scene::Glyph> glyphs;
      std::vector<float> steps{-1.005f, 0.995f, 0.0001f};
      for (float d = -2; d <= 2; d += 0.25f) steps.push_back(d);
      for (float d : steps) {
        // Each edge in turn: left, right, top, bottom; the others well inside.
        float left = clamped ? far + d : far + 22 + d, mid = far + 100;
        s->Ops.push_back(Fill({left, 40, 100, 30}));
        s->Ops.push_back(Fill({mid, 40, 117 + d, 30}));
        Op image = Fill({mid, 22 + d, 30, 50});
        image.Kind = Kind::Image;
        s->Ops.push_back(image);
        Op hole = Fill({mid, 100, 30, 117 + d});
        hole.Kind = Kind::Hole;
        s->Ops.push_back(hole);
        Op shadow = Fill({left + 2, 100, 50, 20});
        shadow.Kind = Kind::Shadow;
        shadow.Blur = 0.5f;
        s->Ops.push_back(shadow);
        // A run of one glyph per edge, then one of all four.
        size_t first = glyphs.size();
        for (auto [gx, gy] : {std::pair{left + 1, 100.0f}, {far + 210 + d, 100.0f},
                              {mid, 23 - d}, {mid, 207.5f + d}}) {
          scene::Glyph g;
          g.X = gx;
          g.Y = gy;
          g.UW = 6;
          g.VH = 9;
          glyphs.push_back(g);
          Op run;
          run.Kind = Kind::GlyphRun;
          run.Start = int32_t(glyphs.size() - 1);
          run.End = int32_t(glyphs.size());
          s->Ops.push_back(run);
        }
        Op run;
        run.Kind = Kind::GlyphRun;
        run.Start = int32_t(first);
        run.End = int32_t(glyphs.size());
        s->Ops.push_back(run);
      }
      // Well inside, but with a casting box that is broken: culling does not decide it.
      Op broken = Fill({far + 100, 100, 20, 20});
      broken.Kind = Kind::Shadow;
      broken.Cast = {std::numeric_limits<float>::quiet_NaN(), 0, 1, 1};
      s->Ops.push_back(broken);
      s->Glyphs = glyphs;
      s->Ops.push_back(Fill({x, 20, w, 200}));
      s->Ops.push_back(Pop());
      Builder b;
      Peer::planCull(b, *s);
      std::vector<bool> want = plainCull(b, *s);
      EXPECT_EQ(Peer::culled(b), want) << "far " << far << (clamped ? " clamped" : "");
      EXPECT_FALSE(want[want.size() - 3]);
      // The edges do decide: some ops are culled and some are not.
      auto culled = std::count(want.begin(), want.end(), true);
      EXPECT_GT(culled, 0) << "far " << far;
      EXPECT_LT(culled, int64_t(want.size()) - 3) << "far " << far;
    }
  }
  // Glyph positions round as std::round does, halves away from zero.
  for (float v : {0.5f, 1.5f, 2.4999998f, 0.49999997f, -0.5f, -1.5f, -2.4999998f, -0.0f,
                  4194304.5f, -4194303.5f, 8388607.5f, 1e9f}) {
    EXPECT_EQ(base::RoundHalfAway(v), std::round(v)) << v;
    EXPECT_EQ(std::signbit(base::RoundHalfAway(v)), std::signbit(std::round(v))) << v;
  }
}

}  // namespace
}  // namespace vexo::gpu
