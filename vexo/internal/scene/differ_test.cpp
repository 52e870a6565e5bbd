#include "vexo/internal/scene/differ.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <set>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/internal/scene/fold.h"

namespace vexo::scene {
namespace {

Op fill(float x, float y, float w, float h, Color c = {10, 20, 30, 255}) {
  Op o;
  o.Kind = Kind::Fill;
  o.Rect = {x, y, w, h};
  o.Color = c;
  return o;
}

// A 1000 x 1000 scene of n small fills on a grid, 30 pixels apart.
Scene grid(int n) {
  Scene s;
  s.Width = 1000;
  s.Height = 1000;
  for (int i = 0; i < n; ++i) {
    s.Ops.push_back(fill(float(i % 30 * 30), float(i / 30 * 30), 10, 10));
  }
  return s;
}

// Runs of 400 glyphs each, ten lines of forty a run.
Scene glyphRuns(int runs) {
  Scene s;
  s.Width = s.Height = 2000;
  for (int k = 0; k < runs; ++k) {
    Op run;
    run.Kind = Kind::GlyphRun;
    run.Start = int32_t(s.Glyphs.size());
    for (int g = 0; g < 400; ++g) {
      s.Glyphs.push_back(Glyph{{}, float(g % 40 * 10), float(k * 150 + g / 40 * 12), 6, 9,
                               0, 0, 6, 9, {}});
    }
    run.End = int32_t(s.Glyphs.size());
    s.Ops.push_back(run);
  }
  s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 64));
  return s;
}

std::vector<IRect> damageOf(Differ& d, const Scene& s) {
  auto dmg = d.Diff(s);
  EXPECT_TRUE(dmg) << "expected damage, got redraw-all";
  if (!dmg) return {};
  return {dmg->begin(), dmg->end()};
}

// Walks d through the frames in turn; each frame's damage must be what a wide differ that
// remembered only the frame before reports.
void expectDamageAsFromScratch(Differ& d, std::span<const Scene> frames) {
  d.Diff(frames[0]);
  d.Remember(frames[0]);
  for (size_t k = 1; k < frames.size(); ++k) {
    Differ once;
    once.Reach = d.Reach;
    once.Wide = true;
    once.Diff(frames[k - 1]);
    once.Remember(frames[k - 1]);
    EXPECT_EQ(damageOf(d, frames[k]), damageOf(once, frames[k])) << "frame " << k;
    d.Remember(frames[k]);
  }
}

class DifferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d.Reach = 1;
    detail::SetFolding(false);
  }
  void TearDown() override { detail::SetFolding(false); }
  Differ d;
};

TEST_F(DifferTest, RedrawAllUntilRemembered) {
  Scene s = grid(5);
  EXPECT_FALSE(d.Diff(s));
  EXPECT_FALSE(d.Match(0));
  d.Remember(s);
  auto dmg = d.Diff(s);
  ASSERT_TRUE(dmg);
  EXPECT_TRUE(dmg->empty());
  for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(d.Match(i), i);
  EXPECT_FALSE(d.Match(5));
  d.Invalidate();
  EXPECT_FALSE(d.Diff(s));
  d.Remember(s);
  d.Release();
  EXPECT_FALSE(d.Diff(s));
  EXPECT_EQ(d.Reach, 1);
}

TEST_F(DifferTest, FrameChangesRedrawAll) {
  Scene s = grid(3);
  s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 16));
  struct Case {
    const char* what;
    void (*apply)(Scene&);
  };
  const Case cases[] = {
      {"size", [](Scene& s) { s.Width = 999; }},
      {"clear colour", [](Scene& s) { s.Clear = {0, 0, 0, 1}; }},
      {"contrast", [](Scene& s) { s.Text.Contrast = 0.5f; }},
      {"gamma", [](Scene& s) { s.Text.GammaRatios[3] = 0.1f; }},
      {"another atlas", [](Scene& s) { s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 16)); }},
      {"atlas gone", [](Scene& s) { s.MaskAtlas = nullptr; }},
      {"atlas grew", [](Scene& s) { s.MaskAtlas->Grow(); }},
      {"colour atlas appeared",
       [](Scene& s) { s.ColorAtlas = std::make_shared<Atlas>(NewAtlas(4, 1)); }},
  };
  // Background and zoom are not part of what the renderers draw.
  d.Remember(s);
  Scene other = s;
  other.Background = {1, 1, 1, 1};
  other.Zoom = 3;
  EXPECT_TRUE(d.Diff(other));
  for (const Case& c : cases) {
    Scene next = s;
    d.Remember(s);
    ASSERT_TRUE(d.Diff(s)) << c.what;
    c.apply(next);
    EXPECT_FALSE(d.Diff(next)) << c.what;
  }
}

TEST_F(DifferTest, OneChangedOp) {
  Scene s = grid(100);
  d.Remember(s);
  Scene next = s;
  next.Ops[42].Color.R = 99;
  next.Ops[42].Rect.X += 3;
  auto dmg = damageOf(d, next);
  EXPECT_EQ(d.Prefix(), 42);
  EXPECT_EQ(d.Suffix(), 57);
  // Old bounds (359, 29, 371, 41) and new (362, 29, 374, 41), one rectangle.
  EXPECT_EQ(dmg, (std::vector<IRect>{{359, 29, 374, 41}}));
  EXPECT_EQ(d.Match(42), 42);
}

TEST_F(DifferTest, InsertedOpMovesIndicesOfLaterOps) {
  Scene s = grid(30);
  // Later ops point into side arrays: a glyph run and a gradient with stops.
  s.Glyphs.push_back(Glyph{{}, 500, 500, 8, 8, 0, 0, 8, 8, {1, 1, 1, 255}});
  Op run;
  run.Kind = Kind::GlyphRun;
  run.Start = 0;
  run.End = 1;
  s.Ops.push_back(run);
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 255}, 1}};
  Op grad = fill(600, 600, 50, 50);
  grad.Paint = Paint::LinearStops;
  grad.Stops = {0, 2};
  s.Ops.push_back(grad);
  d.Remember(s);

  // The painter inserts a glyph run at index 10, with its glyph and stops before the others.
  Scene next = s;
  next.Glyphs.insert(next.Glyphs.begin(), Glyph{{}, 700, 10, 8, 8, 0, 0, 8, 8, {1, 1, 1, 255}});
  next.Stops.insert(next.Stops.begin(), {{0, 255, 0, 255}, 0});
  next.Ops[30].Start = 1;
  next.Ops[30].End = 2;
  next.Ops[31].Stops = {1, 3};
  Op inserted = run;
  inserted.Start = 0;
  inserted.End = 1;
  next.Ops.insert(next.Ops.begin() + 10, inserted);
  auto dmg = damageOf(d, next);
  int64_t n = int64_t(s.Ops.size());
  EXPECT_EQ(d.Prefix(), 10);
  EXPECT_EQ(d.Suffix(), n - 10);
  EXPECT_EQ(dmg, (std::vector<IRect>{{699, 9, 709, 19}}));
  for (int64_t i = 0; i < 10; ++i) EXPECT_EQ(d.Match(i), i);
  EXPECT_FALSE(d.Match(10));
  for (int64_t i = 11; i <= n; ++i) EXPECT_EQ(d.Match(i), i - 1);
}

TEST_F(DifferTest, RemovedOps) {
  Scene s = grid(20);
  d.Remember(s);
  Scene next = s;
  next.Ops.erase(next.Ops.begin() + 5, next.Ops.begin() + 7);
  auto dmg = damageOf(d, next);
  // The two old bounds, 30 pixels apart, stay two rectangles, cut to the target.
  EXPECT_EQ(dmg, (std::vector<IRect>{{149, 0, 161, 11}, {179, 0, 191, 11}}));
  EXPECT_EQ(d.Match(5), 7);
}

TEST_F(DifferTest, ImageVersion) {
  Scene s = grid(3);
  Op img;
  img.Kind = Kind::Image;
  img.Rect = {100, 100, 20, 20};
  img.Src = {0, 0, 2, 2};
  img.Image = NewImageRGBA(2, 2);
  s.Ops.push_back(img);
  Op none = img;
  none.Image = nullptr;
  s.Ops.push_back(none);
  d.Remember(s);
  EXPECT_TRUE(damageOf(d, s).empty());
  s.Ops[3].Image->Changed();
  EXPECT_EQ(damageOf(d, s), (std::vector<IRect>{{99, 99, 121, 121}}));
  d.Remember(s);
  EXPECT_TRUE(damageOf(d, s).empty());
}

// A grid is compared by its cells, not by where its words lie: the same cells written after
// other words damage nothing, one cell moved inside the same outer rectangle damages the grid.
TEST_F(DifferTest, CellsComparedByTheirGrid) {
  auto gridOf = [](std::vector<uint32_t> before, float inner) {
    Scene s = grid(3);
    auto& w = s.Words.Edit();
    w = std::move(before);
    Op cells = fill(100, 100, 60, 10);
    cells.Kind = Kind::Cells;
    cells.Start = int32_t(w.size());
    for (float v : {100.0f, 102.0f, inner, inner + 2, 158.0f, 160.0f}) {
      w.push_back(std::bit_cast<uint32_t>(v));
    }
    w.insert(w.begin() + cells.Start, {3, 1});
    for (float v : {100.0f, 110.0f}) w.push_back(std::bit_cast<uint32_t>(v));
    cells.End = int32_t(w.size());
    s.Ops.push_back(cells);
    return s;
  };
  d.Remember(gridOf({}, 130));
  EXPECT_TRUE(damageOf(d, gridOf({7, 8, 9}, 130)).empty());
  EXPECT_EQ(damageOf(d, gridOf({}, 131)), (std::vector<IRect>{{99, 99, 161, 111}}));
}

TEST_F(DifferTest, GlyphCellsRewritten) {
  auto atlas = std::make_shared<Atlas>(NewAtlas(1, 64));
  auto colour = std::make_shared<Atlas>(NewAtlas(4, 64));
  Scene s = grid(2);
  s.MaskAtlas = atlas;
  s.ColorAtlas = colour;
  s.Glyphs.push_back(Glyph{{}, 200, 200, 8, 8, 10, 10, 8, 8, {0, 0, 0, 255}});
  Glyph emoji{{}, 300, 300, 8, 8, 10, 10, 8, 8, {0, 0, 0, 255}};
  emoji.Colored = true;
  s.Glyphs.push_back(emoji);
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 1;
  s.Ops.push_back(run);
  run.Start = 1;
  run.End = 2;
  s.Ops.push_back(run);
  d.Remember(s);
  // A write elsewhere in the atlas damages nothing.
  std::vector<uint8_t> px(64 * 4, 1);
  atlas->Put(30, 30, 4, 4, px, 4);
  EXPECT_TRUE(damageOf(d, s).empty());
  // The mask cell rewritten: only the mask glyph's run is damaged.
  atlas->Put(12, 12, 4, 4, px, 4);
  EXPECT_EQ(damageOf(d, s), (std::vector<IRect>{{199, 199, 209, 209}}));
  d.Remember(s);
  colour->Put(10, 10, 2, 2, px, 8);
  EXPECT_EQ(damageOf(d, s), (std::vector<IRect>{{299, 299, 309, 309}}));
  d.Remember(s);
  atlas->Grow();
  EXPECT_FALSE(d.Diff(s));
}

TEST_F(DifferTest, NineDisjointRectanglesCollapse) {
  Scene s = grid(9 * 30);
  d.Remember(s);
  Scene next = s;
  // Every 31st op: nine changes on a diagonal, all further than 8 pixels apart.
  for (int k = 0; k < 9; ++k) next.Ops[size_t(k * 31)].Color.G = 1;
  auto dmg = damageOf(d, next);
  EXPECT_EQ(dmg, (std::vector<IRect>{{0, 0, 251, 251}}));
  // Eight stay apart.
  next.Ops[8 * 31].Color.G = s.Ops[8 * 31].Color.G;
  EXPECT_EQ(damageOf(d, next).size(), 8u);
}

TEST_F(DifferTest, NearRectanglesMerge) {
  Scene s;
  s.Width = s.Height = 1000;
  s.Ops = {fill(0, 0, 10, 10), fill(17, 0, 10, 10), fill(60, 0, 10, 10)};
  d.Reach = 0;
  d.Remember(s);
  Scene next = s;
  for (Op& o : next.Ops) o.Color.B = 0;
  // 7 pixels apart: the first rectangle grown by 8 overlaps the second; 33 apart do not.
  EXPECT_EQ(damageOf(d, next), (std::vector<IRect>{{0, 0, 27, 10}, {60, 0, 70, 10}}));
}

TEST_F(DifferTest, Bounds) {
  Scene s;
  s.Width = 1000;
  s.Height = 800;
  Op shadow;
  shadow.Kind = Kind::Shadow;
  shadow.Rect = {100, 100, 50, 50};
  shadow.Blur = 10;
  s.Ops.push_back(shadow);
  Op inner = shadow;
  inner.Inset = true;
  inner.Cast = {300, 300, 20, 20};
  s.Ops.push_back(inner);
  Op moved = fill(10.5f, 10, 10, 10);
  moved.Transform = Scaling(2, 2);
  s.Ops.push_back(moved);
  s.Ops.push_back(fill(990, 790, 50, 50));  // cut by the target
  Op clip = fill(0, 0, 100, 100);
  clip.Kind = Kind::PushClip;
  s.Ops.push_back(clip);
  s.Ops.push_back(fill(50, 50, 100, 100));
  Op pop;
  pop.Kind = Kind::PopClip;
  s.Ops.push_back(pop);
  s.Ops.push_back(pop);  // unbalanced: ignored
  s.Ops.push_back(fill(50, 50, 100, 100));
  Op unknown = fill(0, 0, 10, 10);
  unknown.Kind = Kind(9);
  s.Ops.push_back(unknown);
  d.Diff(s);
  auto b = d.Bounds();
  EXPECT_EQ(b[0], (IRect{83, 83, 167, 167}));
  EXPECT_EQ(b[1], (IRect{299, 299, 321, 321}));
  EXPECT_EQ(b[2], (IRect{17, 16, 45, 44}));  // 21..41 x 20..40 outset by 1 + 3
  EXPECT_EQ(b[3], (IRect{989, 789, 1000, 800}));
  EXPECT_EQ(b[4], (IRect{0, 0, 101, 101}));
  EXPECT_EQ(b[5], (IRect{49, 49, 101, 101}));
  EXPECT_TRUE(b[6].Empty());
  EXPECT_TRUE(b[7].Empty());
  EXPECT_EQ(b[8], (IRect{49, 49, 151, 151}));
  EXPECT_TRUE(b[9].Empty());
}

TEST_F(DifferTest, GlyphRunBounds) {
  Scene s;
  s.Width = s.Height = 1000;
  // The quad is the larger of the written and the cell size.
  s.Glyphs.push_back(Glyph{{}, 10, 10, 4, 4, 0, 0, 6, 2, {}});
  s.Glyphs.push_back(Glyph{{}, 30, 12, 2, 2, 0, 0, 2, 2, {}});
  Glyph turned{Translation(100, 0), 0, 0, 4, 4, 0, 0, 4, 4, {}};
  s.Glyphs.push_back(turned);
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 2;
  s.Ops.push_back(run);
  run.End = 3;
  run.Transform = Translation(0, 100);
  s.Ops.push_back(run);
  run.Start = run.End = 0;
  s.Ops.push_back(run);  // no glyphs
  d.Diff(s);
  auto b = d.Bounds();
  EXPECT_EQ(b[0], (IRect{9, 9, 33, 15}));
  // Plain glyphs under the op's transform (+3), the own-transform glyph under the product.
  EXPECT_EQ(b[1], (IRect{6, 106, 36, 118}).Union({96, 96, 108, 108}));
  EXPECT_TRUE(b[2].Empty());
}

TEST_F(DifferTest, UnchangedRunsKeepTheBoxesAFreshDiffFinds) {
  // A run whose glyphs did not change keeps its remembered box; anything else that moves it
  // must not.
  auto base = [] {
    Scene s;
    s.Width = s.Height = 1000;
    for (int r = 0; r < 4; ++r) {
      Op run;
      run.Kind = Kind::GlyphRun;
      run.Start = int32_t(s.Glyphs.size());
      for (int k = 0; k < 5; ++k) {
        s.Glyphs.push_back(Glyph{{}, float(10 + 20 * k), float(40 * r), 8, 8, 0, 0, 8, 8, {}});
      }
      if (r == 3) s.Glyphs.back().Transform = Rotation(20);
      run.End = int32_t(s.Glyphs.size());
      s.Ops.push_back(run);
    }
    return s;
  };
  struct edit {
    const char* name;
    std::function<void(Scene&, Differ&)> apply;
  };
  const edit edits[] = {
      {"nothing", [](Scene&, Differ&) {}},
      {"opacity", [](Scene& s, Differ&) { s.Ops[1].Opacity = 0.5f; }},
      {"run transform", [](Scene& s, Differ&) { s.Ops[1].Transform = Translation(0, 300); }},
      {"glyph transform", [](Scene& s, Differ&) { s.Glyphs[19].Transform = Rotation(40); }},
      {"glyph moved", [](Scene& s, Differ&) { s.Glyphs[7].X = 500; }},
      {"op inserted", [](Scene& s, Differ&) { s.Ops.insert(s.Ops.begin() + 1, s.Ops[2]); }},
      {"runs swapped", [](Scene& s, Differ&) { std::swap(s.Ops[0], s.Ops[2]); }},
      {"reach", [](Scene&, Differ& d) { d.Reach = 4; }},
  };
  for (const edit& e : edits) {
    Differ d;
    d.Reach = 1;
    Scene a = base();
    d.Diff(a);
    d.Remember(a);
    Scene b = a;
    e.apply(b, d);
    ASSERT_TRUE(d.Diff(b)) << e.name;
    Differ fresh;
    fresh.Reach = d.Reach;
    fresh.Diff(b);
    EXPECT_EQ(std::vector<IRect>(d.Bounds().begin(), d.Bounds().end()),
              std::vector<IRect>(fresh.Bounds().begin(), fresh.Bounds().end()))
        << e.name;
  }
}

TEST_F(DifferTest, DamageDependsOnlyOnTheLastFrame) {
  // Runs found unchanged are not copied again when remembered, so what the differ keeps of
  // a frame must still be that frame: across a series of frames, each diff equals the diff of
  // a differ that saw only the frame before. Equal values in other bytes (-0, a wide colour
  // at another index) must not stay behind in place of the frame's own bytes.
  d.Wide = true;
  Color red{200, 0, 0, 255};
  WideColors w1{{1, 0, 0}, {}, {}, WideColor}, w2{{0, 0, 1}, {}, {}, WideColor};
  auto frame = [&](std::vector<WideColors> wide, uint16_t index, float x, float moved) {
    Scene s;
    s.Width = s.Height = 400;
    s.Wide = std::move(wide);
    for (int r = 0; r < 3; ++r) {
      Op run;
      run.Kind = Kind::GlyphRun;
      run.Start = int32_t(s.Glyphs.size());
      for (int k = 0; k < 4; ++k) {
        Glyph g{{}, float(10 * k), float(50 * r), 8, 8, 0, 0, 8, 8, red};
        if (r == 1) {
          g.X += x;
          g.Wide = index;
        }
        if (r == 2) g.Y += moved;
        s.Glyphs.push_back(g);
      }
      run.End = int32_t(s.Glyphs.size());
      s.Ops.push_back(run);
    }
    return s;
  };
  const Scene frames[] = {
      frame({w1}, 1, 0, 0),      frame({w2, w1}, 2, 0, 0),   // the same colour, moved index
      frame({w2, w1}, 1, 0, 0),                              // now another colour
      frame({w2, w1}, 1, -0.0f, 0), frame({w2, w1}, 1, 0, 100),
      frame({w2, w1}, 1, 0, 0),   frame({w2, w1}, 1, 0, 0),
  };
  expectDamageAsFromScratch(d, frames);
}

TEST_F(DifferTest, OpsEqualAtOtherIndicesAreRememberedAsTheFrame) {
  // An op equal to the remembered one may point elsewhere into the scene's stops, wide
  // colours or glyphs; the differ keeps equal ops as they are, so a frame that then changes
  // what the new indices point to must still be diffed against that frame's own indices.
  d.Wide = true;
  const Stop r{{255, 0, 0, 255}, 0}, b{{0, 0, 255, 255}, 1}, g{{0, 255, 0, 255}, 0};
  const WideColors w1{{1, 0, 0}, {}, {}, WideColor}, w2{{0, 0, 1}, {}, {}, WideColor};
  const Glyph a{{}, 10, 200, 8, 8, 0, 0, 8, 8, {1, 1, 1, 255}};
  Glyph x = a;
  x.U = 9;
  auto atlas = std::make_shared<Atlas>(NewAtlas(1, 64));
  auto frame = [&](std::vector<Stop> stops, int32_t stop, std::vector<WideColors> wide,
                   uint16_t index, std::vector<Glyph> glyphs, int32_t glyph) {
    Scene s;
    s.Width = s.Height = 400;
    s.MaskAtlas = atlas;
    s.Stops = std::move(stops);
    s.Wide = std::move(wide);
    s.Glyphs = std::move(glyphs);
    Op grad = fill(10, 10, 50, 50);
    grad.Paint = Paint::LinearStops;
    grad.Stops = {stop, stop + 2};
    s.Ops.push_back(grad);
    Op wideFill = fill(100, 10, 50, 50);
    wideFill.Wide = index;
    s.Ops.push_back(wideFill);
    Op run;
    run.Kind = Kind::GlyphRun;
    run.Start = glyph;
    run.End = glyph + 1;
    s.Ops.push_back(run);
    return s;
  };
  const Scene frames[] = {
      frame({r, b}, 0, {w1}, 1, {a}, 0),
      // Equal values at other indices, then other values at those indices.
      frame({g, g, r, b}, 2, {w2, w1}, 2, {x, a}, 1),
      frame({g, g, g, g}, 2, {w2, w2}, 2, {x, x}, 1),
      frame({r, b, g, g}, 2, {w1, w2}, 2, {a, x}, 1),
      frame({r, b, g, g}, 0, {w1, w2}, 1, {a, x}, 0),
  };
  expectDamageAsFromScratch(d, frames);
}

TEST_F(DifferTest, GlyphNotANumberDamagesEverything) {
  Scene s;
  s.Width = s.Height = 100;
  s.Glyphs.push_back(Glyph{{}, 10, 10, 4, 4, 0, 0, 4, 4, {}});
  s.Glyphs.push_back(Glyph{{}, std::nanf(""), 10, 4, 4, 0, 0, 4, 4, {}});
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 2;
  s.Ops.push_back(run);
  d.Diff(s);
  EXPECT_TRUE((IRect{0, 0, 100, 100}).In(d.Bounds()[0]));
  // Unchanged, it draws the same pixels again: nothing to redraw.
  d.Remember(s);
  EXPECT_TRUE(damageOf(d, s).empty());
  s.Glyphs[0].Y = 11;
  EXPECT_EQ(damageOf(d, s), (std::vector<IRect>{{0, 0, 100, 100}}));
}

TEST_F(DifferTest, EveryGlyphFieldCounts) {
  Scene s;
  s.Width = s.Height = 500;
  s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 64));
  s.ColorAtlas = std::make_shared<Atlas>(NewAtlas(4, 64));
  for (int k = 0; k < 20; ++k) {
    s.Glyphs.push_back(Glyph{{}, float(10 * k), 100, 6, 8, uint16_t(k), 0, 6, 8, {1, 2, 3, 255}});
  }
  Op run;
  run.Kind = Kind::GlyphRun;
  run.End = 20;
  s.Ops.push_back(run);
  using Change = void (*)(Glyph&);
  const std::vector<std::pair<const char*, Change>> cases = {
      {"X", [](Glyph& g) { g.X += 0.25f; }},
      {"Y", [](Glyph& g) { g.Y -= 1; }},
      {"W", [](Glyph& g) { g.W = 7; }},
      {"H", [](Glyph& g) { g.H = 9; }},
      {"U", [](Glyph& g) { g.U = 40; }},
      {"V", [](Glyph& g) { g.V = 3; }},
      {"UW", [](Glyph& g) { g.UW = 5; }},
      {"VH", [](Glyph& g) { g.VH = 7; }},
      {"Color", [](Glyph& g) { g.Color.A = 254; }},
      {"Colored", [](Glyph& g) { g.Colored = true; }},
      {"Subpixel", [](Glyph& g) { g.Subpixel = true; }},
      {"Thin", [](Glyph& g) { g.Thin = true; }},
      {"Linear", [](Glyph& g) { g.Linear = true; }},
      {"Page", [](Glyph& g) { g.Page = 1; }},
      {"Transform", [](Glyph& g) { g.Transform = Translation(1, 0); }},
      {"Transform.D", [](Glyph& g) {
         g.Transform = Translation(1, 0);
         g.Transform.D = 2;
       }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    d.Invalidate();
    Scene base = s;
    if (std::string(name) == "Transform.D") base.Glyphs[13].Transform = Translation(1, 0);
    d.Diff(base);
    d.Remember(base);
    Scene next = base;
    change(next.Glyphs[13]);
    auto dmg = damageOf(d, next);
    EXPECT_FALSE(dmg.empty());
  }
  // Different bytes, equal values.
  d.Invalidate();
  s.Glyphs[13].X = 0;
  d.Diff(s);
  d.Remember(s);
  s.Glyphs[13].X = -0.0f;
  EXPECT_TRUE(damageOf(d, s).empty());
  // Padding bytes (after the transform's flag, after the flags at the end) are no value.
  d.Remember(s);
  auto* bytes = reinterpret_cast<unsigned char*>(&s.Glyphs[13]);
  bytes[33] ^= 0x5A;
  bytes[71] ^= 0x5A;
  EXPECT_TRUE(damageOf(d, s).empty());
}

// Mask pages belong to one frame and are not kept by the next: a scene that draws from pages,
// and the one after it, are drawn whole.
TEST_F(DifferTest, ScenesWithMaskPagesAreDrawnWhole) {
  Scene s = grid(5);
  d.Diff(s);
  d.Remember(s);
  EXPECT_TRUE(d.Diff(s));
  Scene paged = s;
  paged.MaskPages = {std::make_shared<Atlas>(NewAtlas(1, 16))};
  EXPECT_FALSE(d.Diff(paged));
  d.Remember(paged);
  EXPECT_FALSE(d.Diff(s));
  d.Remember(s);
  EXPECT_TRUE(d.Diff(s));
}

// Whether two glyphs have the same bits in every field.
bool sameBits(const Glyph& a, const Glyph& b) {
  auto same = [](const auto& x, const auto& y) { return std::memcmp(&x, &y, sizeof x) == 0; };
  const Affine &s = a.Transform, &t = b.Transform;
  return same(s.A, t.A) && same(s.B, t.B) && same(s.C, t.C) && same(s.D, t.D) &&
         same(s.X, t.X) && same(s.Y, t.Y) && same(s.G, t.G) && same(s.H, t.H) &&
         same(s.Set, t.Set) && same(a.X, b.X) && same(a.Y, b.Y) && same(a.W, b.W) &&
         same(a.H, b.H) && same(a.U, b.U) && same(a.V, b.V) && same(a.UW, b.UW) &&
         same(a.VH, b.VH) && same(a.Color, b.Color) && same(a.Wide, b.Wide) &&
         same(a.Colored, b.Colored) && same(a.Subpixel, b.Subpixel) && same(a.Thin, b.Thin);
}

TEST_F(DifferTest, RememberedGlyphsCompareAsTheGlyphs) {
  // Six runs far apart, with a few glyphs turned by transforms of their own, wide colours and
  // colour-atlas cells among them; each frame edits the last one, and every run must be found
  // kept, equal or changed as comparing the glyphs themselves finds it.
  Scene s;
  s.Width = s.Height = 1000;
  s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 64));
  s.ColorAtlas = std::make_shared<Atlas>(NewAtlas(4, 64));
  const WideColors red{{1.2f, 0, 0, 1}, {}, {}, WideColor};
  s.Wide = {red, red};
  for (int r = 0; r < 6; ++r) {
    Op run;
    run.Kind = Kind::GlyphRun;
    run.Start = int32_t(s.Glyphs.size());
    for (int k = 0; k < 400; ++k) {
      Glyph g{{}, 10 + float(k % 40 * 10) + 0.25f, float(100 + r * 150 + k / 40 * 12), 6, 9,
              uint16_t(k % 8 * 8), 0, 6, 9, {20, 30, 40, 255}};
      // Turned glyphs in the last runs only, so the first ones' wide colours are compared
      // where no glyph near them is turned.
      if (r >= 3 && k % 50 == 3) g.Transform = Translation(0.5f, 0);
      if (r < 3 && k % 11 == 5) g.Wide = 1;
      if (k % 13 == 6) g.Subpixel = true;
      if (k % 17 == 8) g.Thin = true;
      s.Glyphs.push_back(g);
    }
    run.End = int32_t(s.Glyphs.size());
    s.Ops.push_back(run);
  }
  auto glyph = [&](int run, int k) -> Glyph& {
    return s.Glyphs[size_t(s.Ops[size_t(run)].Start + k)];
  };
  // The one glyph whose cell the atlas edit writes.
  glyph(4, 9).V = 20;
  struct Edit {
    const char* what;
    std::function<void()> apply;
    IRect cell;  // an atlas cell written, if any
  };
  const Edit edits[] = {
      {"nothing", [] {}, {}},
      {"moved by a 64th", [&] { glyph(0, 17).X += 1.0f / 64; }, {}},
      {"recoloured", [&] { glyph(1, 100).Color.G = 31; }, {}},
      {"cell", [&] { glyph(2, 5).V = 2; }, {}},
      {"a transform's number", [&] { glyph(3, 3).Transform.C = 0.001f; }, {}},
      {"transform dropped", [&] { glyph(4, 53).Transform = {}; }, {}},
      {"transform taken", [&] { glyph(5, 20).Transform = Translation(2, 0); }, {}},
      {"minus zero in a transform", [&] { glyph(1, 41).Transform.B = -0.0f; }, {}},
      {"plus zero again", [&] { glyph(1, 41).Transform.B = 0; }, {}},
      {"minus zero in a place", [&] { glyph(2, 40).W = -0.0f; }, {}},
      {"wide colour", [&] { s.Wide[0].Color[0] = 1.4f; }, {}},
      {"wide index to an equal colour",
       [&] {
         s.Wide[1] = s.Wide[0];
         glyph(2, 5).Wide = 2;
       },
       {}},
      {"flag", [&] { glyph(3, 30).Thin = !glyph(3, 30).Thin; }, {}},
      {"colour cell", [&] { glyph(0, 6).Subpixel = false; }, {}},
      {"atlas cell written",
       [&] { s.MaskAtlas->Put(8, 20, 2, 2, std::vector<uint8_t>(4, 9), 2); },
       {8, 20, 10, 22}},
      {"a glyph fewer at the end",
       [&] {
         s.Glyphs.pop_back();
         s.Ops.back().End -= 1;
       },
       {}},
      {"a glyph more in a run",
       [&] {
         Glyph g = glyph(1, 0);
         s.Glyphs.insert(s.Glyphs.begin() + s.Ops[1].End, g);
         s.Ops[1].End += 1;
         for (size_t r = 2; r < s.Ops.size(); ++r) {
           s.Ops[r].Start += 1;
           s.Ops[r].End += 1;
         }
       },
       {}},
      {"runs swapped", [&] { std::swap(s.Ops[1], s.Ops[2]); }, {}},
      {"nothing again", [] {}, {}},
  };
  const Scene first = s;
  for (bool wide : {false, true}) {
    s = first;
    Differ one, parts;
    one.Reach = parts.Reach = 1;
    one.Wide = parts.Wide = wide;
    parts.Parallel = [](int64_t n, const std::function<void(int64_t)>& fn) {
      for (int64_t p = n - 1; p >= 0; --p) fn(p);
    };
    Scene last = s;
    one.Diff(s);
    std::vector<IRect> oldBounds(one.Bounds().begin(), one.Bounds().end());
    one.Remember(s);
    parts.Diff(s);
    parts.Remember(s);
    for (const Edit& e : edits) {
      SCOPED_TRACE(std::string(e.what) + (wide ? ", wide" : ""));
      e.apply();
      auto dmg = damageOf(one, s);
      EXPECT_EQ(damageOf(parts, s), dmg);
      EXPECT_TRUE(std::ranges::equal(one.Bounds(), parts.Bounds()));
      for (size_t j = 0; j < s.Ops.size(); ++j) {
        SCOPED_TRACE(j);
        const Op &a = last.Ops[j], &b = s.Ops[j];
        bool equal = a.End - a.Start == b.End - b.Start, bits = equal;
        bool cells = false;
        for (int32_t k = 0; equal && k < a.End - a.Start; ++k) {
          Glyph x = last.Glyphs[size_t(a.Start + k)], y = s.Glyphs[size_t(b.Start + k)];
          bits = bits && sameBits(x, y);
          bool sameWide = !wide || (x.Wide == 0 && y.Wide == 0) ||
                          (x.Wide != 0 && y.Wide != 0 &&
                           last.Wide[x.Wide - 1u] == s.Wide[y.Wide - 1u]);
          x.Wide = y.Wide = 0;
          equal = x == y && sameWide;
          cells = cells || IRect{y.U, y.V, y.U + y.UW, y.V + y.VH}.Overlaps(e.cell);
        }
        EXPECT_EQ(one.Kept(int64_t(j)), equal && bits && a.Start == b.Start);
        EXPECT_EQ(parts.Kept(int64_t(j)), one.Kept(int64_t(j)));
        const IRect now = one.Bounds()[j], before = oldBounds[j];
        auto inDamage = [&](const IRect& r) {
          return std::ranges::any_of(dmg, [&](const IRect& d) { return r.In(d); });
        };
        auto touched = [&](const IRect& r) {
          return std::ranges::any_of(dmg, [&](const IRect& d) { return r.Overlaps(d); });
        };
        if (!equal || cells) {
          EXPECT_TRUE(inDamage(now) && inDamage(before));
        } else if (now == before) {
          EXPECT_FALSE(touched(now));
        }
      }
      oldBounds.assign(one.Bounds().begin(), one.Bounds().end());
      one.Remember(s);
      parts.Remember(s);
      last = s;
    }
  }
}

TEST_F(DifferTest, WorkSharedInPartsEqualsOnePass) {
  // Enough glyphs to be shared out: runs of every size, some glyphs turned, under clips,
  // between fills, gradients and images that the frames edit, move, remove and keep.
  std::mt19937 rng(4);
  Scene s;
  s.Width = s.Height = 2000;
  s.Stops = {{{255, 0, 0, 255}, 0}, {{0, 0, 255, 255}, 1}};
  auto image = NewImageRGBA(2, 2);
  for (int k = 0; k < 120; ++k) {
    if (k % 5 == 1) {
      Op o = fill(float(k * 11 % 1800), float(k * 17 % 1800), 40, 30);
      if (k % 3 == 0) {
        o.Paint = Paint::LinearStops;
        o.Stops = {0, 2};
      } else if (k % 3 == 1) {
        o.Kind = Kind::Image;
        o.Image = image;
      }
      s.Ops.push_back(o);
    }
    if (k % 17 == 3) {
      Op clip = fill(float(k * 13 % 1500), float(k * 7 % 1500), 300, 200);
      clip.Kind = Kind::PushClip;
      s.Ops.push_back(clip);
    }
    if (k % 23 == 5) {
      Op pop;
      pop.Kind = Kind::PopClip;
      s.Ops.push_back(pop);
    }
    Op run;
    run.Kind = Kind::GlyphRun;
    run.Start = int32_t(s.Glyphs.size());
    for (int g = int(rng() % 400); g > 0; --g) {
      Glyph gl{{}, float(rng() % 1900), float(rng() % 1900), 6, 9, 0, 0, 6, 9, {}};
      if (rng() % 50 == 0) gl.Transform = Translation(3, 4);
      s.Glyphs.push_back(gl);
    }
    run.End = int32_t(s.Glyphs.size());
    s.Ops.push_back(run);
  }
  // Small fills after the runs and outside their clips, so that the ops are copied in more
  // than one part.
  int64_t open = 0;
  for (const Op& o : s.Ops) open += o.Kind == Kind::PushClip ? 1 : o.Kind == Kind::PopClip ? -1 : 0;
  Op pop;
  pop.Kind = Kind::PopClip;
  for (; open > 0; --open) s.Ops.push_back(pop);
  for (int k = 0; k < 300; ++k) {
    s.Ops.push_back(fill(float(k * 37 % 1900), float(k * 53 % 1900), 8, 8));
  }
  ASSERT_GT(s.Glyphs.size(), 10000u);
  s.MaskAtlas = std::make_shared<Atlas>(NewAtlas(1, 64));
  s.Wide = {WideColors{{1.2f, 0, 0, 1}, {}, {}, WideColor}};
  Differ one, parts;
  one.Reach = parts.Reach = 1;
  one.Wide = parts.Wide = true;
  std::vector<int64_t> order;
  parts.Parallel = [&](int64_t n, const std::function<void(int64_t)>& fn) {
    // Backwards, so that no part leans on the one before it.
    for (int64_t p = n - 1; p >= 0; --p) {
      order.push_back(p);
      fn(p);
    }
  };
  // Glyph runs lie all over the scene, so a changed run damages nearly all of it: the frames
  // after those that copy ops ahead (2, 5, 8) make small edits, which stale ops would show.
  std::vector<size_t> fills;
  for (size_t i = 0; i < s.Ops.size(); ++i) {
    if (s.Ops[i].Kind == Kind::Fill || s.Ops[i].Kind == Kind::Image) fills.push_back(i);
  }
  auto moveGlyph = [&] { s.Glyphs[size_t(rng() % s.Glyphs.size())].X += 5; };
  std::vector<Op> removed;
  const std::function<void()> edits[] = {
      [] {},
      moveGlyph,
      [&] { s.Ops[fills[2]].Color.G ^= 0x40; },
      [&] { s.Stops[1].Color.R = 7; },
      [&] {
        s.MaskAtlas->Put(2, 2, 2, 2, std::vector<uint8_t>(4, 9), 2);
        // In the last part of a copy in parts: the next frame would see it stale.
        s.Ops.back().Rect.X += 3;
      },
      [&] { s.Ops[fills[0]].Wide = 1; },
      [&] { image->Changed(); },
      [&] {
        moveGlyph();
        s.Wide[0].Color[0] = 1.3f;
      },
      [&] { s.Ops[fills[5]].Rect.X += 3; },
      [&] { s.Ops[fills[7]].Color.B ^= 0x40; },
      [&] {
        removed.assign(s.Ops.begin() + 40, s.Ops.begin() + 43);
        s.Ops.erase(s.Ops.begin() + 40, s.Ops.begin() + 43);
      },
      [&] { s.Ops.insert(s.Ops.begin() + 40, removed.begin(), removed.end()); },
  };
  int frame = 0;
  Scene last = s;
  for (const auto& edit : edits) {
    SCOPED_TRACE(frame);
    edit();
    auto a = one.Diff(s);
    auto b = parts.Diff(s);
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) {
      EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end()));
      int64_t area = 0;
      for (const IRect& r : *a) area += r.Dx() * r.Dy();
      if (frame % 3 == 0 && frame > 0) {
        EXPECT_LT(area, s.Width * s.Height / 10);
      }
    }
    EXPECT_TRUE(std::equal(one.Bounds().begin(), one.Bounds().end(), parts.Bounds().begin(),
                           parts.Bounds().end()));
    for (int64_t i = 0; i < int64_t(s.Ops.size()); ++i) {
      ASSERT_EQ(one.Kept(i), parts.Kept(i)) << i;
      ASSERT_EQ(one.Match(i), parts.Match(i)) << i;
    }
    // The ops copied ahead of Remember, whole or in parts backwards; a copy that another Diff
    // overtook does not count.
    if (frame % 3 == 2) {
      parts.CopyOps(last);
      parts.Diff(s);
    } else if (frame % 3 == 1) {
      const int64_t n = parts.OpParts(s);
      ASSERT_GT(n, 1);
      for (int64_t p = n - 1; p >= 0; --p) parts.CopyOps(s, p);
    } else {
      parts.CopyOps(s);
    }
    one.Remember(s);
    parts.Remember(s);
    last = s;
    ++frame;
  }
  EXPECT_GT(order.size(), 3u);
}

TEST_F(DifferTest, GlyphCopyInPartsIsRemembered) {
  // Runs of glyphs changed one at a time, grown and shrunk; the copy in parts (run backwards,
  // or planned and then overtaken by another Diff) must leave the same base as Remember.
  Scene s = glyphRuns(12);
  Differ one, split;
  one.Reach = split.Reach = 1;
  std::mt19937 rng(9);
  for (int frame = 0; frame < 12; ++frame) {
    SCOPED_TRACE(frame);
    auto a = one.Diff(s);
    auto b = split.Diff(s);
    ASSERT_EQ(a.has_value(), b.has_value());
    if (a) {
      EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end()));
    }
    if (frame % 4 == 3) {
      // Planned for a scene that is then diffed again: Remember copies by itself.
      split.GlyphParts(s);
      split.Diff(s);
    } else {
      for (int64_t p = split.GlyphParts(s) - 1; p >= 0; --p) split.CopyGlyphs(s, p);
    }
    one.Remember(s);
    split.Remember(s);
    Glyph& g = s.Glyphs[size_t(rng() % s.Glyphs.size())];
    g.X += 5;
    if (frame == 5) {
      // The last run grows, then loses its new glyphs again.
      for (int k = 0; k < 1500; ++k) s.Glyphs.push_back(s.Glyphs[size_t(k)]);
      s.Ops.back().End = int32_t(s.Glyphs.size());
    }
    if (frame == 8) {
      s.Glyphs.resize(s.Glyphs.size() - 1500);
      s.Ops.back().End = int32_t(s.Glyphs.size());
    }
  }
}

TEST_F(DifferTest, InvalidateKeepsWhatIsKnownOfTheRememberedRuns) {
  // The damage after Invalidate is everything, but runs with the same glyphs at the same place
  // are still known kept: their boxes are those a fresh differ finds, and only the other runs
  // are copied for the next frame.
  Scene s = glyphRuns(6);
  d.Diff(s);
  d.Remember(s);
  for (int32_t g = s.Ops[1].Start; g < s.Ops[1].End; ++g) s.Glyphs[size_t(g)].X += 3;
  s.Glyphs[size_t(s.Ops[3].End - 1)].Color.R = 90;
  // Same glyphs under a new transform: kept, but not its box.
  s.Ops[4].Transform = Translation(30, 0);
  d.Invalidate();
  EXPECT_FALSE(d.Diff(s));
  for (int64_t k = 0; k < 6; ++k) EXPECT_EQ(d.Kept(k), k != 1 && k != 3) << k;
  Differ fresh;
  fresh.Reach = 1;
  fresh.Diff(s);
  EXPECT_TRUE(std::ranges::equal(d.Bounds(), fresh.Bounds()));
  int64_t parts = d.GlyphParts(s);
  EXPECT_EQ(parts, 2);
  for (int64_t p = 0; p < parts; ++p) d.CopyGlyphs(s, p);
  d.Remember(s);
  fresh.Remember(s);
  EXPECT_TRUE(damageOf(d, s).empty());
  s.Glyphs[size_t(s.Ops[5].Start)].Y += 40;
  EXPECT_EQ(damageOf(d, s), damageOf(fresh, s));
}

TEST_F(DifferTest, ClipEnclosingMovedContent) {
  Scene s;
  s.Width = s.Height = 500;
  Op clip = fill(0, 0, 200, 200);
  clip.Kind = Kind::PushClip;
  Op pop;
  pop.Kind = Kind::PopClip;
  Op spun = fill(50, 50, 20, 20);
  spun.Transform = Rotation(10);
  s.Ops = {clip, clip, spun, pop, pop};
  d.Remember(s);
  EXPECT_TRUE(damageOf(d, s).empty());
  // The content stops being moved: both clips that enclosed it change.
  Scene next = s;
  next.Ops[2].Transform = Affine{};
  next.Ops[2].Rect = {60, 60, 20, 20};
  auto dmg = damageOf(d, next);
  EXPECT_EQ(d.Prefix(), 0);
  ASSERT_EQ(dmg.size(), 1u);
  EXPECT_EQ(dmg[0], (IRect{0, 0, 201, 201}));

  // With folding on, a translated fill is not moved, so the clip does not change.
  FoldTranslations();
  Scene a = s, b = s;
  a.Ops[2] = fill(50, 50, 20, 20);
  a.Ops[2].Transform = Translation(0.5f, 0);
  b.Ops[2] = fill(50, 50, 20, 20);
  d.Diff(a);
  d.Remember(a);
  damageOf(d, b);
  EXPECT_EQ(d.Prefix(), 2);
}

// A clip that stays open changes how every later op is drawn, also outside the clip's own
// rectangle: adding or removing it must damage what those ops covered.
TEST_F(DifferTest, UnbalancedClipsDamageLaterOps) {
  auto clipOf = [](float x, float y, float w, float h) {
    Op c = fill(x, y, w, h);
    c.Kind = Kind::PushClip;
    return c;
  };
  Op p = clipOf(0, 0, 150, 150), q = clipOf(200, 200, 200, 200), all = clipOf(0, 0, 400, 400);
  Op pop;
  pop.Kind = Kind::PopClip;
  Op big = fill(100, 100, 200, 200);
  Op dot = fill(10, 10, 5, 5);
  struct Case {
    const char* what;
    std::vector<Op> before, after;
  };
  const Case cases[] = {
      {"clip added", {big}, {p, big}},
      {"clip removed", {p, big}, {big}},
      {"pop removed", {p, pop, big}, {p, big}},
      {"pop added", {p, big}, {p, pop, big}},
      {"inner clip removed", {all, p, big}, {all, big}},
      {"inner clip added", {all, big, dot}, {all, p, big, dot}},
      // Same length and depth, but another clip is open at the unchanged op.
      {"open clip replaced", {p, pop, q, big}, {p, dot, dot, big}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene a, b;
    a.Width = b.Width = a.Height = b.Height = 500;
    a.Ops = c.before;
    b.Ops = c.after;
    auto boundsOfBig = [&](Differ& df, const Scene& s) {
      auto at = std::find(s.Ops.begin(), s.Ops.end(), big) - s.Ops.begin();
      return df.Bounds()[size_t(at)];
    };
    Differ first;
    first.Reach = 1;
    first.Diff(a);
    IRect before = boundsOfBig(first, a);
    first.Remember(a);
    auto dmg = first.Diff(b);
    if (!dmg) continue;  // redraw-all is always right
    IRect after = boundsOfBig(first, b);
    ASSERT_NE(before, after);
    for (IRect r : {before, after}) {
      bool covered = r.Empty() || std::any_of(dmg->begin(), dmg->end(),
                                              [&](const IRect& d) { return r.In(d); });
      EXPECT_TRUE(covered) << r.MinX << "," << r.MinY << "," << r.MaxX << "," << r.MaxY;
    }
  }
}

TEST_F(DifferTest, StopsAndWideColours) {
  Scene s;
  s.Width = s.Height = 500;
  s.Stops = {{{1, 2, 3, 4}, 0}, {{5, 6, 7, 8}, 1}};
  s.Wide = {WideColors{{1.2f, 0, 0, 1}, {}, {}, WideColor}};
  Op g = fill(0, 0, 10, 10);
  g.Paint = Paint::LinearStopsOklab;
  g.Stops = {0, 2};
  g.Wide = 1;
  s.Ops = {g};
  struct Case {
    const char* what;
    void (*apply)(Scene&);
    bool damaged, damagedWide;
  };
  const Case cases[] = {
      {"stop colour", [](Scene& s) { s.Stops[1].Color.A = 9; }, true, true},
      {"stop position", [](Scene& s) { s.Stops[0].At = 0.5f; }, true, true},
      {"range length", [](Scene& s) { s.Ops[0].Stops = {0, 1}; }, true, true},
      {"range past the end", [](Scene& s) { s.Ops[0].Stops = {1, 3}; }, true, true},
      {"same stops elsewhere",
       [](Scene& s) {
         s.Stops.insert(s.Stops.begin(), Stop{});
         s.Ops[0].Stops = {1, 3};
       },
       false, false},
      {"wide colour", [](Scene& s) { s.Wide[0].Color[0] = 1.3f; }, false, true},
      {"wide index dropped", [](Scene& s) { s.Ops[0].Wide = 0; }, false, true},
      {"wide index out of range", [](Scene& s) { s.Ops[0].Wide = 2; }, false, true},
  };
  for (bool wide : {false, true}) {
    for (const Case& c : cases) {
      Differ w;
      w.Wide = wide;
      w.Remember(s);
      Scene next = s;
      c.apply(next);
      auto dmg = w.Diff(next);
      ASSERT_TRUE(dmg);
      EXPECT_EQ(!dmg->empty(), wide ? c.damagedWide : c.damaged) << c.what << " wide " << wide;
    }
  }
  // Empty ranges are equal whatever their start.
  Scene a = s, b = s;
  a.Ops[0].Stops = {1, 1};
  b.Ops[0].Stops = {7, 7};
  Differ e;
  e.Remember(a);
  EXPECT_TRUE(e.Diff(b)->empty());
}

TEST_F(DifferTest, EffectsAndBackdrops) {
  auto glass = std::make_shared<Effect>();
  glass->Backdrop = true;
  Scene s;
  s.Width = s.Height = 1000;
  std::vector<uint32_t> words{1, 2};
  s.Words = words;
  EffectOp inst;
  inst.Effect = glass;
  inst.Blur = 3;
  inst.Uniforms = {0, 2};
  s.Effects.push_back(inst);
  s.Ops.push_back(fill(100, 100, 100, 100));
  Op fx = fill(300, 300, 100, 100);
  fx.Kind = Kind::Effect;
  s.Ops.push_back(fx);
  d.Remember(s);
  // The painter overwrites its words next frame; the remembered copy must not follow.
  s.Words[1] = 5;
  auto dmg = damageOf(d, s);
  EXPECT_EQ(dmg, (std::vector<IRect>{{299, 299, 401, 401}}));
  d.Remember(s);
  EXPECT_TRUE(damageOf(d, s).empty());

  // A change partly under the effect's backdrop: its whole area joins the damage.
  Scene next = s;
  next.Ops[0] = fill(280, 280, 40, 40);
  dmg = damageOf(d, next);
  EXPECT_EQ(dmg, (std::vector<IRect>{{99, 99, 201, 201}, {279, 279, 321, 321}}));
  auto wide = d.AddBackdrops(next, dmg);
  // The backdrop of sigma 3 reaches 10 pixels beyond the effect's rectangle.
  EXPECT_EQ(wide, (std::vector<IRect>{{99, 99, 201, 201}, {279, 279, 410, 410}}));
  // A change far away leaves it alone.
  next = s;
  next.Ops[0] = fill(800, 800, 10, 10);
  dmg = damageOf(d, next);
  EXPECT_EQ(d.AddBackdrops(next, dmg), dmg);
  // An effect without a backdrop never widens.
  auto flat = std::make_shared<Effect>();
  next.Effects[0].Effect = flat;
  next.Ops[0] = fill(280, 280, 40, 40);
  dmg = damageOf(d, next);
  auto same = d.AddBackdrops(next, dmg);
  EXPECT_EQ(same.size(), 2u);  // the moved fill, and the effect whose instance changed
  // Out-of-range instances are skipped, not read.
  next.Ops[1].Start = 5;
  d.Diff(next);
  EXPECT_NO_FATAL_FAILURE(d.AddBackdrops(next, {{0, 0, 5, 5}}));
}

TEST_F(DifferTest, StopAtHalfChangesNoDamageButOneRedrawnWhole) {
  // A differ that may stop against one that compares everything, through the same frames:
  // where it stops, both damages make the renderer redraw everything; elsewhere they are
  // equal, also where the ops change throughout but cover little, and after a frame redrawn
  // whole.
  auto scene = [](float step, float size, float dx, int moved) {
    Scene s;
    s.Width = s.Height = 1000;
    for (int i = 0; i < 1100; ++i) {
      s.Ops.push_back(fill(float(i % 33) * step + (i < moved ? dx : 0),
                           float(i / 33) * step, size, size));
    }
    return s;
  };
  const Scene strip = scene(3, 2, 0, 0), cards = scene(30, 20, 0, 0);
  Scene oneChanged = cards;
  oneChanged.Ops[500].Color.G = 1;
  Scene oneMore = scene(30, 20, 0.5f, 1100);
  oneMore.Ops.push_back(fill(990, 990, 5, 5));
  const Scene frames[] = {
      strip,
      scene(3, 2, 0.5f, 1100),    // every op moves, within a strip
      strip,
      cards,
      scene(30, 20, 0.5f, 1100),  // every op moves, over the whole target
      oneChanged,
      oneChanged,
      scene(30, 20, 0.5f, 550),   // half the ops move
      scene(30, 20, 0.5f, 1100),
      oneMore,                    // and one op more
      cards,
      oneMore,
      scene(30, 20, 0.5f, 1100),  // one op fewer, at the end
  };
  Differ plain;
  plain.Reach = d.Reach;
  d.StopAtHalf = true;
  d.Parallel = [](int64_t parts, const std::function<void(int64_t)>& fn) {
    for (int64_t p = 0; p < parts; ++p) fn(p);
  };
  auto area = [](const std::vector<IRect>& rs, bool largest) {
    int64_t a = 0;
    for (const IRect& r : rs) a = largest ? std::max(a, r.Dx() * r.Dy()) : a + r.Dx() * r.Dy();
    return a;
  };
  int stopped = 0;
  for (size_t k = 0; k < std::size(frames); ++k) {
    const Scene& f = frames[k];
    auto a = d.Diff(f), b = plain.Diff(f);
    ASSERT_EQ(bool(a), bool(b)) << "frame " << k;
    if (a) {
      const std::vector<IRect> got(a->begin(), a->end()), all(b->begin(), b->end());
      if (2 * area(got, true) >= f.Width * f.Height) {
        ++stopped;
        EXPECT_GE(2 * area(all, false), f.Width * f.Height) << "frame " << k;
        for (const IRect& r : got) {
          EXPECT_TRUE(std::any_of(all.begin(), all.end(), [&](const IRect& u) {
            return r.In(u);
          })) << "frame " << k;
        }
      } else {
        EXPECT_EQ(got, all) << "frame " << k;
      }
    }
    d.Remember(f);
    plain.Remember(f);
  }
  EXPECT_GE(stopped, 2);
}

// Random scenes and random edits: every op that changed must lie inside the damage, its old
// bounds and its new.
TEST_F(DifferTest, ChangedOpsLieInsideDamage) {
  std::mt19937 rng(20261214);
  auto uni = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  auto atlas = std::make_shared<Atlas>(NewAtlas(1, 256));
  auto image = NewImageRGBA(4, 4);
  auto randomTransform = [&]() -> Affine {
    switch (pick(5)) {
      case 0: return Translation(uni(-20, 20), uni(-20, 20));
      case 1: return Matrix(uni(0.5f, 2), 0, 0, uni(0.5f, 2), uni(-10, 10), 0);
      case 2: return Rotation(uni(-180, 180));
      default: return Affine{};
    }
  };
  auto randomOp = [&](Scene& s) {
    Op o = fill(uni(-50, 450), uni(-50, 350), uni(0, 120), uni(0, 120),
                Color{uint8_t(pick(256)), 0, 0, 255});
    o.Transform = randomTransform();
    switch (pick(6)) {
      case 0:
        o.Kind = Kind::Shadow;
        o.Blur = uni(0, 12);
        o.Inset = pick(2) == 0;
        o.Cast = {o.Rect.X + 5, o.Rect.Y + 5, o.Rect.W, o.Rect.H};
        break;
      case 1: {
        o.Kind = Kind::GlyphRun;
        o.Start = int32_t(s.Glyphs.size());
        for (int g = pick(4); g >= 0; --g) {
          Glyph gl{{}, uni(0, 400), uni(0, 300), 8, 8, uint16_t(pick(16) * 16),
                   uint16_t(pick(16) * 16), 10, 10, {}};
          if (pick(5) == 0) gl.Transform = Rotation(uni(-30, 30));
          s.Glyphs.push_back(gl);
        }
        o.End = int32_t(s.Glyphs.size());
        break;
      }
      case 2:
        o.Kind = Kind::Image;
        o.Image = image;
        o.Src = {0, 0, 4, 4};
        break;
      case 3:
        o.Kind = Kind::Hole;
        break;
      default:
        break;
    }
    return o;
  };
  for (int round = 0; round < 300; ++round) {
    if (round % 50 == 25) FoldTranslations();
    Scene a;
    a.Width = 400;
    a.Height = 300;
    a.MaskAtlas = atlas;
    int n = 5 + pick(40);
    for (int i = 0; i < n; ++i) {
      if (pick(8) == 0) {
        Op c = fill(uni(0, 300), uni(0, 200), uni(20, 200), uni(20, 200));
        c.Kind = pick(2) ? Kind::PushClip : Kind::PopClip;
        c.Transform = randomTransform();
        a.Ops.push_back(c);
      } else {
        a.Ops.push_back(randomOp(a));
      }
    }
    Differ df;
    df.Reach = 1;
    df.Diff(a);
    df.Remember(a);
    std::vector<IRect> oldBounds;
    {
      // The bounds of a as the differ saw them: diff it against itself once more.
      Differ again;
      again.Reach = 1;
      again.Diff(a);
      oldBounds.assign(again.Bounds().begin(), again.Bounds().end());
    }

    // Edit: change, insert and delete ops, rewrite atlas cells, change the picture.
    Scene b = a;
    std::set<size_t> changedOld;
    std::vector<bool> changedNew;
    std::vector<int64_t> origin;  // old index of each new op, -1 for new ones
    for (size_t i = 0; i < a.Ops.size(); ++i) origin.push_back(int64_t(i));
    for (int e = pick(4); e > 0; --e) {
      switch (pick(3)) {
        case 0:
          if (!b.Ops.empty()) {
            size_t i = size_t(pick(int(b.Ops.size())));
            b.Ops[i].Opacity = b.Ops[i].Opacity == 0.5f ? 0.25f : 0.5f;
            if (origin[i] >= 0) changedOld.insert(size_t(origin[i]));
            origin[i] = -1;
          }
          break;
        case 1: {
          size_t i = size_t(pick(int(b.Ops.size()) + 1));
          b.Ops.insert(b.Ops.begin() + int64_t(i), randomOp(b));
          origin.insert(origin.begin() + int64_t(i), -1);
          break;
        }
        default:
          if (!b.Ops.empty()) {
            size_t i = size_t(pick(int(b.Ops.size())));
            if (origin[i] >= 0) changedOld.insert(size_t(origin[i]));
            b.Ops.erase(b.Ops.begin() + int64_t(i));
            origin.erase(origin.begin() + int64_t(i));
          }
      }
    }
    bool cellWritten = false;
    int64_t cx = pick(16) * 16, cy = pick(16) * 16;
    if (pick(3) == 0) {
      std::vector<uint8_t> px(16, 1);
      atlas->Put(cx, cy, 4, 4, px, 4);
      cellWritten = true;
    }
    bool pictureChanged = pick(4) == 0;
    if (pictureChanged) image->Changed();
    changedNew.assign(b.Ops.size(), false);
    for (size_t j = 0; j < b.Ops.size(); ++j) {
      const Op& o = b.Ops[j];
      bool touched = origin[j] < 0;
      if (o.Kind == Kind::Image && pictureChanged) touched = true;
      if (o.Kind == Kind::GlyphRun && cellWritten) {
        for (int32_t g = o.Start; g < o.End; ++g) {
          const Glyph& gl = b.Glyphs[size_t(g)];
          if (gl.U == cx && gl.V == cy) touched = true;
        }
      }
      changedNew[j] = touched;
      if (touched && origin[j] >= 0) changedOld.insert(size_t(origin[j]));
    }

    auto dmg = df.Diff(b);
    ASSERT_TRUE(dmg) << "round " << round;
    auto covered = [&](const IRect& r) {
      if (r.Empty()) return true;
      for (const IRect& d : *dmg) {
        if (r.In(d)) return true;
      }
      return false;
    };
    auto newBounds = df.Bounds();
    for (size_t j = 0; j < b.Ops.size(); ++j) {
      if (changedNew[j]) {
        EXPECT_TRUE(covered(newBounds[j])) << "round " << round << " new op " << j;
      }
    }
    for (size_t i : changedOld) {
      EXPECT_TRUE(covered(oldBounds[i])) << "round " << round << " old op " << i;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace vexo::scene
