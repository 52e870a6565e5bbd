#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <thread>
#include <vector>

#include "vexo/base/scope.h"
#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"
#include "vexo/internal/raster/scenes_test.h"
#include "vexo/internal/scene/differ.h"
#include "vexo/internal/scene/fold.h"

namespace vexo::raster {
namespace {

using scene::Glyph;
using scene::Kind;
using scene::Op;

Op runOf(int32_t start, int32_t end) {
  Op o;
  o.Kind = Kind::GlyphRun;
  o.Start = start;
  o.End = end;
  return o;
}

// Runs whose glyphs overlap their neighbours (so that the order of blending shows), go down
// and back up across blocks, sit on half pixels, leave the image or the atlas, and a run
// reaching past the glyphs; some under a rounded clip.
std::shared_ptr<scene::Scene> runs() {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(160, 120, {250, 250, 250, 255});
  s->MaskAtlas = testing::GlyphAtlas();
  auto add = [&](float x, float y, int cell, uint8_t alpha) {
    Glyph g;
    g.X = x;
    g.Y = y;
    g.U = uint16_t(cell * 16);
    g.UW = 12;
    g.VH = 14;
    g.Color = {uint8_t(40 * cell), 30, uint8_t(200 - 20 * cell), alpha};
    s->Glyphs.push_back(g);
  };
  // A zigzag of 45 glyphs, 7 pixels apart and 12 wide, down 5 pixels each and up again.
  for (int k = 0; k < 45; ++k) {
    float y = float(k < 23 ? k * 5 : (44 - k) * 5) + 0.5f;
    add(float(k * 3) + (k % 2 ? 0.5f : 0.25f), y, k % 8, k % 3 ? 255 : 150);
  }
  s->Ops.push_back(runOf(0, 45));
  size_t mark = s->Glyphs.size();
  add(-6, -5, 1, 255);
  add(150, 110, 2, 255);
  add(1e9f, 40, 3, 255);
  add(NAN, 50, 4, 255);
  add(20, 60, 40, 255);  // past the atlas
  // The glyphs leaving the image, far off and at no place, in a run of their own.
  s->Ops.push_back(runOf(int32_t(mark), int32_t(mark) + 4));
  Op clip;
  clip.Kind = Kind::PushClip;
  clip.Rect = {10, 10, 120, 90};
  clip.Radii = {30, 30, 30, 30};
  s->Ops.push_back(clip);
  s->Ops.push_back(runOf(int32_t(mark), int32_t(s->Glyphs.size()) + 10));
  s->Ops.push_back(runOf(20, 45));
  Op pop;
  pop.Kind = Kind::PopClip;
  s->Ops.push_back(pop);
  s->Ops.push_back(runOf(30, 10));
  return s;
}

// Draws columns [left, right) of the scene (all of them for right < 0) in bands of `rows` rows,
// with or without the index.
std::vector<uint8_t> draw(const scene::Scene& s, int64_t rows, bool indexed, int64_t left = 0,
                          int64_t right = -1) {
  if (right < 0) right = s.Width;
  scene::Differ d;
  d.Diff(s);
  Image img;
  img.Resize(s.Width, s.Height);
  renderer r;
  glyphIndex ix;
  if (indexed) {
    ix.start(s);
    r.runs = &ix;
  }
  for (int64_t y = 0; y < s.Height; y += rows) {
    r.render(img, s, {left, y, right, std::min(s.Height, y + rows)}, 0, int64_t(s.Ops.size()),
             d.Bounds(), nullptr, nullptr);
  }
  return {img.Pix.begin(), img.Pix.end()};
}

TEST(GlyphIndex, BandsDrawWhatTheWholeRunDraws) {
  // As they are, and with every glyph opaque, so that runs outside the clip take the path of
  // plain masks and the one reaching past the atlas does not.
  for (bool opaque : {false, true}) {
    auto s = runs();
    if (opaque) {
      for (Glyph& g : s->Glyphs) g.Color.A = 255;
    }
    auto want = draw(*s, s->Height, false);
    for (int64_t rows : {1, 3, 8, 64, 120}) {
      SCOPED_TRACE(::testing::Message() << "opaque " << opaque << ", rows " << rows);
      EXPECT_EQ(draw(*s, rows, true), want);
    }
  }
}

TEST(GlyphIndex, NarrowCellsDrawAsGlyphByGlyph) {
  // Opaque cells up to 12 columns wide (most at most 8) from anywhere in a small atlas whose
  // texels mix runs of 0 and 255 with other bytes, the last ones at its very end; overlapping,
  // leaving the image on every side, and drawn into areas that end before the image does,
  // so that nothing past an area or past the atlas may be touched.
  std::mt19937 rng{7};
  auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 24));
  for (uint8_t& t : a->Pix) {
    int pick = int(rng() % 3);
    t = pick == 0 ? 0 : pick == 1 ? 255 : uint8_t(rng());
  }
  auto s = std::make_shared<scene::Scene>();
  s->Reset(45, 30, {250, 250, 250, 255});
  s->MaskAtlas = a;
  scene::Color c{10, 20, 30, 255};
  for (int i = 0; i < 120; ++i) {
    Glyph g;
    g.UW = uint16_t(rng() % 4 == 0 ? 9 + rng() % 4 : 1 + rng() % 8);
    g.VH = uint16_t(1 + rng() % 10);
    g.U = uint16_t(rng() % (25 - g.UW));
    g.V = uint16_t(rng() % (25 - g.VH));
    if (i % 10 == 0) {
      g.U = uint16_t(24 - g.UW);
      g.V = uint16_t(24 - g.VH);
    }
    g.X = float(int(rng() % 55) - 8);
    g.Y = float(int(rng() % 40) - 8);
    if (rng() % 3 == 0) c = {uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), 255};
    g.Color = c;
    s->Glyphs.push_back(g);
  }
  s->Ops.push_back(runOf(0, 120));
  glyphIndex ix;
  ix.start(*s);
  ASSERT_TRUE(ix.find(*s, 0)->plain);
  // Then within a rounded clip, whose corners and edges cut some cells and spare others.
  for (bool clipped : {false, true}) {
    if (clipped) {
      Op clip;
      clip.Kind = Kind::PushClip;
      clip.Rect = {3.5f, 2, 36, 25};
      clip.Radii = {9, 9, 9, 9};
      s->Ops.insert(s->Ops.begin(), clip);
      Op pop;
      pop.Kind = Kind::PopClip;
      s->Ops.push_back(pop);
    }
    for (auto [left, right] : {std::pair<int64_t, int64_t>{0, 45}, {0, 41}, {5, 38}, {13, 16}}) {
      auto want = draw(*s, s->Height, false, left, right);
      // The same bytes with the wide kernels and without, where the processor has them.
      for (bool wide : {true, false}) {
        useWideKernels(wide);
        base::ScopeExit restore([] { useWideKernels(true); });
        if (!wide) {
          EXPECT_EQ(draw(*s, s->Height, false, left, right), want);
        }
        for (int64_t rows : {1, 4, 7, 30}) {
          SCOPED_TRACE(::testing::Message() << "clipped " << clipped << ", columns " << left
                                            << ".." << right << ", rows " << rows
                                            << ", wide " << wide);
          EXPECT_EQ(draw(*s, rows, true, left, right), want);
        }
      }
    }
  }
}

// Halves away from zero, as std::round should; stated outright, since MinGW's std::round takes
// 0.49999997 to 1.
TEST(GlyphIndex, PositionsRoundHalvesAwayFromZero) {
  const std::pair<float, int64_t> cases[] = {
      {0.0f, 0}, {-0.0f, 0}, {0.5f, 1}, {-0.5f, -1}, {1.5f, 2}, {2.5f, 3}, {-2.5f, -3},
      {0.49999997f, 0}, {-0.49999997f, 0}, {3.4999998f, 3}, {8388607.5f, 8388608},
      {-8388607.5f, -8388608}, {8388608.0f, 8388608}, {1e9f, 1000000000}};
  for (auto [v, want] : cases) EXPECT_EQ(roundPixel(v), want) << v;
  // Beyond the float's fractions, and what is not a finite number, take the library's way.
  for (float v : {-1e20f, INFINITY, -INFINITY, NAN}) {
    EXPECT_EQ(roundPixel(v), toPixel(std::round(v))) << v;
  }
}

TEST(GlyphIndex, EachSceneGetsItsOwnPositions) {
  auto s = runs();
  glyphIndex ix;
  ix.start(*s);
  const glyphIndex::run* a = ix.find(*s, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->at.size(), 45u);
  EXPECT_EQ(a->blocks.size(), 6u);
  EXPECT_EQ(a->at[0][1], 1);
  // The next scene moves the glyphs: nothing of the previous index is kept.
  for (Glyph& g : s->Glyphs) g.Y += 30;
  ix.start(*s);
  const glyphIndex::run* b = ix.find(*s, 0);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->at[0][1], 31);
  EXPECT_EQ(b->blocks[0].box.MinY, 31);
  // An op past the scene's ops has no index.
  EXPECT_EQ(ix.find(*s, 1000), nullptr);
}

// Lines of text down a tall page in runs of uneven length, each run several bands tall, so
// that bands of several members meet the same runs at once.
std::shared_ptr<scene::Scene> page(int64_t w, int64_t h) {
  auto s = std::make_shared<scene::Scene>();
  s->Reset(w, h, {255, 255, 255, 255});
  s->MaskAtlas = testing::GlyphAtlas();
  for (int64_t top = 2, n = 0; top + 60 < h; top += 64, ++n) {
    Op o = runOf(int32_t(s->Glyphs.size()), 0);
    for (int64_t line = 0; line < 4; ++line) {
      for (int64_t k = 0; k < 20 + (n * 7) % 30 && k * 9 + 12 < w; ++k) {
        Glyph g;
        g.X = float(k * 9) + 0.25f * float(line);
        g.Y = float(top + line * 15);
        g.U = uint16_t((k + line) % 8 * 16);
        g.UW = 12;
        g.VH = 14;
        g.Color = {uint8_t(20 * line), 40, uint8_t(n * 13), uint8_t(n % 5 ? 255 : 180)};
        s->Glyphs.push_back(g);
      }
    }
    o.End = int32_t(s->Glyphs.size());
    s->Ops.push_back(o);
  }
  return s;
}

TEST(GlyphIndex, RowsAreTheLinesOfTheCells) {
  // Cells on a line at unlike heights, a line above the last, one overlapping the line before,
  // and an empty cell far below, which covers no row.
  auto s = std::make_shared<scene::Scene>();
  s->Reset(100, 120, {255, 255, 255, 255});
  s->MaskAtlas = testing::GlyphAtlas();
  const std::array<float, 4> cells[] = {
      {10, 10, 12, 10}, {20, 12.4f, 12, 10}, {30, 10.6f, 12, 10}, {5, 30, 12, 10},
      {50, 5, 12, 4},   {60, 38, 12, 6},     {70, 100, 0, 14},
  };
  for (const auto& c : cells) {
    Glyph g;
    g.X = c[0];
    g.Y = c[1];
    g.UW = uint16_t(c[2]);
    g.VH = uint16_t(c[3]);
    g.Color = {0, 0, 0, 255};
    s->Glyphs.push_back(g);
  }
  s->Ops.push_back(runOf(0, int32_t(s->Glyphs.size())));
  glyphIndex ix;
  ix.start(*s);
  EXPECT_EQ(ix.last(0), nullptr);
  const glyphIndex::run* r = ix.find(*s, 0);
  ASSERT_NE(r, nullptr);
  using rows = std::vector<std::pair<int64_t, int64_t>>;
  EXPECT_EQ(r->rows, (rows{{5, 9}, {10, 22}, {30, 44}}));
  // The next frame still sees where the lines were, until the run is indexed again.
  ix.start(*s);
  EXPECT_EQ(ix.last(0), r);
  EXPECT_EQ(ix.last(1), nullptr);
}

TEST(GlyphIndex, BandsCutOffKeptLinesDrawWhatAFreshRenderDraws) {
  // A third of the cards under the runs change colour each frame: the runs on them are kept,
  // so the cuts between the damaged frame's bands move off their lines. Then whole frames
  // whose lines moved since they were last indexed, where the cuts follow the old lines.
  auto s = page(320, 1000);
  std::vector<Op> ops;
  for (const Op& run : s->Ops) {
    Op card;
    card.Rect = {4, float(&run - s->Ops.data()) * 64 - 3, 310, 65};
    card.Color = {240, 240, 230, 255};
    ops.push_back(card);
    ops.push_back(run);
  }
  s->Ops = ops;
  Renderer r;
  setMaxWorkers(r, 8);
  r.Render(*s);
  for (int frame = 0; frame < 6; ++frame) {
    SCOPED_TRACE(frame);
    for (size_t card = size_t(frame % 3) * 2; card < s->Ops.size(); card += 6) {
      s->Ops[card].Color.G ^= 0x55;
    }
    if (frame < 3) {
      ASSERT_LT(r.Render(*s).size(), s->Ops.size() / 2);
    } else {
      for (Glyph& g : s->Glyphs) g.Y += 5.5f;
      r.Invalidate();
      r.Render(*s);
    }
    Image img;
    img.Resize(s->Width, s->Height);
    Render(img, *s);
    ASSERT_EQ(r.Image.RGBA(), img.RGBA());
  }
}

TEST(GlyphIndex, PlanPartsHoldEachRunTheAreasNeedOnce) {
  auto s = page(300, 4000);
  scene::Differ d;
  d.Diff(*s);
  auto bounds = d.Bounds();
  glyphIndex ix;
  ix.start(*s);
  const IRect areas[] = {{0, 0, 300, 700}, {100, 2000, 200, 2300}};
  auto wanted = [&](size_t i) {
    return bounds[i].Overlaps(areas[0]) || bounds[i].Overlaps(areas[1]);
  };
  // Built before the plan: left out of it.
  ASSERT_NE(ix.find(*s, 3), nullptr);
  int64_t parts = ix.plan(*s, areas, bounds, 0, int64_t(s->Ops.size()), 4);
  EXPECT_GE(parts, 2);
  EXPECT_LE(parts, 4);
  for (int64_t p = 0; p < parts; ++p) ix.build(*s, p);
  // A second plan finds every run the areas need built already.
  EXPECT_EQ(ix.plan(*s, areas, bounds, 0, int64_t(s->Ops.size()), 4), 0);
  // What was built keeps the positions of then: moving every glyph now shows which runs the
  // parts built (and the one built before), as the others are built only when found.
  std::vector<float> was;
  for (Glyph& g : s->Glyphs) {
    was.push_back(g.Y);
    g.Y += 1000;
  }
  int64_t built = 0;
  for (size_t i = 0; i < s->Ops.size(); ++i) {
    const glyphIndex::run* r = ix.find(*s, i);
    ASSERT_NE(r, nullptr);
    bool early = wanted(i) || i == 3;
    built += early;
    EXPECT_EQ(r->at[0][1], roundPixel(was[size_t(s->Ops[i].Start)] + (early ? 0 : 1000))) << i;
  }
  EXPECT_GT(built, 3);
  EXPECT_LT(built, int64_t(s->Ops.size()) - 3);
  // Ops before `from` and from `to` on, and no areas at all, plan nothing; nor do runs whose
  // glyphs lie past the scene's, however many there are.
  ix.start(*s);
  EXPECT_EQ(ix.plan(*s, areas, bounds, 5, 5, 4), 0);
  EXPECT_EQ(ix.plan(*s, {}, bounds, 0, int64_t(s->Ops.size()), 4), 0);
  for (Op& o : s->Ops) {
    o.Start += int32_t(s->Glyphs.size());
    o.End += int32_t(s->Glyphs.size());
  }
  EXPECT_EQ(ix.plan(*s, areas, bounds, 0, int64_t(s->Ops.size()), 4), 0);
}

TEST(GlyphIndex, MembersFindingOneRunGetItBuiltOnce) {
  auto s = page(300, 200);
  glyphIndex ix;
  for (int round = 0; round < 10; ++round) {
    ix.start(*s);
    std::vector<const glyphIndex::run*> got(4);
    std::vector<std::thread> ts;
    for (size_t t = 0; t < got.size(); ++t) {
      ts.emplace_back([&, t] { got[t] = ix.find(*s, 1); });
    }
    for (auto& t : ts) t.join();
    for (const glyphIndex::run* r : got) {
      ASSERT_EQ(r, got[0]);
      ASSERT_NE(r, nullptr);
      ASSERT_EQ(int64_t(r->at.size()), s->Ops[1].End - s->Ops[1].Start);
    }
  }
}

TEST(GlyphIndex, ParallelBandsDrawWhatOneMemberDraws) {
  // Whole frames, then frames with a few runs changed, so that damaged pieces plan only some.
  auto s = page(320, 1000);
  Renderer many, one;
  setMaxWorkers(many, 8);
  setMaxWorkers(one, 1);
  for (int frame = 0; frame < 4; ++frame) {
    SCOPED_TRACE(frame);
    for (size_t i = size_t(frame); i < s->Ops.size(); i += 9) {
      for (int32_t g = s->Ops[i].Start; g < s->Ops[i].End; ++g) s->Glyphs[size_t(g)].X += 1.5f;
    }
    many.Render(*s);
    one.Render(*s);
    ASSERT_EQ(many.Image.RGBA(), one.Image.RGBA());
  }
}

TEST(GlyphIndex, DifferPartsOnChangingMembersFindWhatOneMemberFinds) {
  // The differ's parts go first to the member that took them last; runs of unlike member
  // counts leave parts whose member is absent, and every frame must still find the damage,
  // the kept runs and the pixels one member finds.
  auto s = page(320, 2000);
  Renderer many, one;
  setMaxWorkers(one, 1);
  one.Render(*s);
  many.Render(*s);
  int frame = 0;
  for (int members : {8, 8, 3, 3, 2, 8, 5, 1, 8, 4, 8}) {
    SCOPED_TRACE(frame);
    setMaxWorkers(many, members);
    for (size_t i = size_t(frame % 5); i < s->Ops.size(); i += 5) {
      for (int32_t g = s->Ops[i].Start; g < s->Ops[i].End; g += 3) {
        s->Glyphs[size_t(g)].X += frame % 2 ? 1.0f : -1.0f;
      }
    }
    ++frame;
    auto a = many.Render(*s);
    const std::vector<IRect> damage(a.begin(), a.end());
    auto b = one.Render(*s);
    ASSERT_EQ(damage, std::vector<IRect>(b.begin(), b.end()));
    ASSERT_EQ(many.Image.RGBA(), one.Image.RGBA());
  }
}

TEST(GlyphIndex, KeptRunsAreNotIndexedAgain) {
  auto s = page(300, 700);
  scene::Differ d;
  d.Diff(*s);
  auto bounds = std::vector<IRect>(d.Bounds().begin(), d.Bounds().end());
  const IRect areas[] = {{0, 0, 300, 700}};
  int64_t all = int64_t(s->Ops.size());
  glyphIndex ix;
  ix.start(*s, &d);
  for (int64_t p = ix.plan(*s, areas, bounds, 0, all, 4); p-- > 0;) ix.build(*s, p);
  d.Remember(*s);
  // Run 2 moves: of the runs, only it is planned again.
  for (int32_t g = s->Ops[2].Start; g < s->Ops[2].End; ++g) s->Glyphs[size_t(g)].X += 1;
  d.Diff(*s);
  ix.start(*s, &d);
  EXPECT_EQ(ix.plan(*s, areas, bounds, 0, all, 4), 1);
  ix.build(*s, 0);
  EXPECT_EQ(ix.find(*s, 2)->at[0][0], 1);
  d.Remember(*s);
  // Without the differ's word, or with a scene the differ did not see last, nothing is kept.
  d.Diff(*s);
  ix.start(*s, nullptr);
  EXPECT_GT(ix.plan(*s, areas, bounds, 0, all, 4), 0);
  ix.start(*s, &d);
  EXPECT_GT(ix.plan(*s, areas, bounds, 0, all, 4), 0);
}

TEST(GlyphIndex, FramesKeepingRunsDrawWhatAFreshRenderDraws) {
  // Cards under the runs change colour to damage them without changing their glyphs; every
  // other edit changes what a run's index depends on, some of them without changing its
  // glyph bytes (the atlas's shape, the text corrections, a folded translation).
  auto fresh = [](const scene::Scene& s) {
    Image img;
    img.Resize(s.Width, s.Height);
    Render(img, s);
    return img.RGBA();
  };
  bool folding = scene::FoldingOn();
  scene::detail::SetFolding(true);
  base::ScopeExit restore([folding] { scene::detail::SetFolding(folding); });
  // Invalidated frames redraw everything, yet keep the runs whose glyphs are the same.
  for (auto [workers, invalidate] : {std::pair{1, false}, {8, false}, {1, true}, {8, true}}) {
    SCOPED_TRACE(workers);
    SCOPED_TRACE(invalidate);
    auto s = page(320, 640);
    // A card under every run, drawn before it.
    std::vector<Op> ops;
    for (const Op& run : s->Ops) {
      Op card;
      card.Rect = {float(run.Start % 7), float(&run - s->Ops.data()) * 64, 300, 62};
      card.Color = {240, 240, 230, 255};
      ops.push_back(card);
      ops.push_back(run);
    }
    s->Ops = ops;
    Renderer r;
    setMaxWorkers(r, workers);
    auto recolour = [&](size_t card) { s->Ops[card].Color.G ^= 0x55; };
    const std::function<void()> edits[] = {
        [] {},
        [&] { recolour(2); },
        [&] {
          recolour(2);
          recolour(6);
        },
        [&] {
          recolour(4);
          for (int32_t g = s->Ops[5].Start; g < s->Ops[5].End; ++g) s->Glyphs[size_t(g)].Y += 2;
        },
        // Back where they were: only a remembered copy of the moved glyphs damages them.
        [&] {
          for (int32_t g = s->Ops[5].Start; g < s->Ops[5].End; ++g) s->Glyphs[size_t(g)].Y -= 2;
        },
        [&] {
          recolour(4);
          s->Glyphs[size_t(s->Ops[5].Start)].Color.A = 120;
        },
        [&] {
          // A glyph more in run 1: the runs after it keep their bytes but not their indices.
          auto g = s->Glyphs[size_t(s->Ops[1].Start)];
          std::vector<Glyph> gs(s->Glyphs.begin(), s->Glyphs.end());
          gs.insert(gs.begin() + s->Ops[1].End, g);
          s->Glyphs = gs;
          for (size_t i = 3; i < s->Ops.size(); i += 2) {
            ++s->Ops[i].Start;
            ++s->Ops[i].End;
          }
          ++s->Ops[1].End;
        },
        [&] {
          // Too small for some cells now: those runs are no longer plain masks.
          auto a = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 100));
          std::copy_n(s->MaskAtlas->Pix.begin(), a->Pix.size(), a->Pix.begin());
          s->MaskAtlas = a;
        },
        [&] { s->Text.Contrast = 0.5f; },
        [&] { s->Text.Contrast = 0; },
        // Folded, the last run's glyphs move with its translation; unfolded, they are back.
        [&] { s->Ops.back().Transform = scene::Translation(2, 3); },
        [&] { s->Ops.back().Transform = scene::Translation(7, -2); },
        [&] { s->Ops.back().Transform = {}; },
        [&] { recolour(s->Ops.size() - 2); },
    };
    int frame = 0;
    for (const auto& edit : edits) {
      SCOPED_TRACE(frame++);
      edit();
      if (invalidate) r.Invalidate();
      r.Render(*s);
      ASSERT_EQ(r.Image.RGBA(), fresh(*s));
    }
  }
}

}  // namespace
}  // namespace vexo::raster
