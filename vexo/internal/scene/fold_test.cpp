#include "vexo/internal/scene/fold.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace vexo::scene {
namespace {

class Folding : public ::testing::Test {
 protected:
  void SetUp() override { detail::SetFolding(false); }
  void TearDown() override { detail::SetFolding(false); }

  static Op op(Kind k, Affine t) {
    Op o;
    o.Kind = k;
    o.Rect = {10, 20, 30, 40};
    o.Transform = t;
    return o;
  }
};

TEST_F(Folding, OffPassesTheSceneThrough) {
  Scene s;
  s.Ops.push_back(op(Kind::Fill, Translation(1, 2)));
  TranslationFolder f;
  EXPECT_EQ(&f.Fold(s), &s);
  EXPECT_FALSE(FoldingOn());
}

TEST_F(Folding, SwitchIsSafeFromManyTasks) {
  std::vector<std::thread> tasks;
  for (int i = 0; i < 4; ++i) tasks.emplace_back([] { FoldTranslations(); });
  for (auto& t : tasks) t.join();
  EXPECT_TRUE(FoldingOn());
  FoldTranslations();
  EXPECT_TRUE(FoldingOn());
}

TEST_F(Folding, Rule) {
  FoldTranslations();
  Scene s;
  s.Glyphs.resize(2);
  struct Case {
    const char* what;
    Op op;
    bool folds;
  };
  Op run = op(Kind::GlyphRun, Translation(3, 4));
  run.End = 2;
  Op badRun = run;
  badRun.End = 3;
  std::vector<Case> cases{
      {"fill, fraction", op(Kind::Fill, Translation(0.5f, 0)), true},
      {"shadow", op(Kind::Shadow, Translation(0.5f, 0.25f)), true},
      {"push clip", op(Kind::PushClip, Translation(-0.5f, 0)), true},
      {"image, fraction", op(Kind::Image, Translation(2.5f, 0)), false},
      {"image, whole", op(Kind::Image, Translation(2, 0)), true},
      {"glyph run, whole", run, true},
      {"glyph run, fraction", op(Kind::GlyphRun, Translation(0.5f, 0)), false},
      {"glyph run, bad range", badRun, false},
      {"effect", op(Kind::Effect, Translation(2, 0)), false},
      {"hole", op(Kind::Hole, Translation(2, 0)), false},
      {"pop clip", op(Kind::PopClip, Translation(2, 0)), false},
      {"unknown kind", op(Kind(9), Translation(2, 0)), false},
      {"unset", op(Kind::Fill, Affine{}), false},
      {"scaling", op(Kind::Fill, Matrix(2, 0, 0, 1, 3, 0)), false},
      {"projective", op(Kind::Fill, Projective(1, 0, 0, 1, 3, 0, 0.1f, 0)), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Folds(s, c.op), c.folds) << c.what;
  // A glyph with its own transform keeps the whole run from folding.
  s.Glyphs[1].Transform = Rotation(10);
  EXPECT_FALSE(Folds(s, run));
}

TEST_F(Folding, Fold) {
  FoldTranslations();
  Scene s;
  s.Width = 100;
  s.Glyphs = {Glyph{}, Glyph{}, Glyph{}};
  s.Glyphs[0].X = 1.5f;
  s.Glyphs[0].Y = -2.5f;
  s.Glyphs[1].X = 7.2f;
  s.Glyphs[1].Y = 3.7f;
  s.Ops.push_back(op(Kind::Effect, Translation(2, 0)));  // never folds
  Op fill = op(Kind::Fill, Translation(0.5f, 0));
  fill.Paint = Paint::Linear;
  fill.Gradient = {1, 2, 3, 4};
  s.Ops.push_back(fill);
  Op run = op(Kind::GlyphRun, Translation(3, 4));
  run.End = 2;
  run.Paint = Paint::RadialStops;
  run.Gradient = {5, 6, 7, 0};
  s.Ops.push_back(run);
  Op fracRun = run;
  fracRun.Transform = Translation(0.5f, 0);
  s.Ops.push_back(fracRun);
  Op shadow = op(Kind::Shadow, Translation(1, 1));
  shadow.Cast = {0, 0, 5, 5};
  s.Ops.push_back(shadow);
  Op emptyCast = shadow;
  emptyCast.Cast = {7, 7, 0, 5};
  s.Ops.push_back(emptyCast);
  Op image = op(Kind::Image, Translation(2, 0));
  image.Src = {1, 1, 2, 2};
  s.Ops.push_back(image);
  Op stripes = op(Kind::Fill, Translation(1, 0));
  stripes.Paint = Paint::Stripes;
  stripes.Gradient = {1, 0, 2, 4};
  s.Ops.push_back(stripes);
  Scene before = s;

  TranslationFolder f;
  const Scene& out = f.Fold(s);
  ASSERT_NE(&out, &s);
  EXPECT_EQ(out.Width, 100);
  // The input is untouched.
  EXPECT_EQ(s.Ops, before.Ops);
  EXPECT_EQ(s.Glyphs, before.Glyphs);

  EXPECT_TRUE(out.Ops[0].Transform.Set);
  EXPECT_EQ(out.Ops[1].Rect, (Rect{10.5f, 20, 30, 40}));
  EXPECT_FALSE(out.Ops[1].Transform.Set);
  EXPECT_EQ(out.Ops[1].Gradient, (std::array<float, 4>{1.5f, 2, 3.5f, 4}));
  EXPECT_FALSE(out.Ops[2].Transform.Set);
  EXPECT_EQ(out.Ops[2].Gradient, (std::array<float, 4>{8, 10, 7, 0}));
  // Glyphs land on round(X) + dx, halves away from zero.
  EXPECT_EQ(out.Glyphs[0].X, 5);
  EXPECT_EQ(out.Glyphs[0].Y, 1);
  EXPECT_EQ(out.Glyphs[1].X, 10);
  EXPECT_EQ(out.Glyphs[1].Y, 8);
  EXPECT_EQ(out.Glyphs[2], Glyph{});
  EXPECT_TRUE(out.Ops[3].Transform.Set);  // a fraction keeps the run transformed
  EXPECT_EQ(out.Ops[4].Cast, (Rect{1, 1, 5, 5}));
  EXPECT_EQ(out.Ops[5].Cast, (Rect{7, 7, 0, 5}));  // an empty cast is left alone
  EXPECT_EQ(out.Ops[5].Rect, (Rect{11, 21, 30, 40}));
  EXPECT_EQ(out.Ops[6].Rect, (Rect{12, 20, 30, 40}));
  EXPECT_EQ(out.Ops[6].Src, (Rect{1, 1, 2, 2}));
  EXPECT_EQ(out.Ops[7].Gradient, stripes.Gradient);  // stripes follow Rect by themselves

  // Nothing to fold: the input comes back, not a copy.
  Scene plain;
  plain.Ops.push_back(op(Kind::Image, Translation(0.5f, 0)));
  EXPECT_EQ(&f.Fold(plain), &plain);
}

// The folded copy shares every side array it does not rewrite; glyphs are copied only when a
// glyph run folds, and the input reads the same afterwards.
TEST_F(Folding, SharesWhatItDoesNotRewrite) {
  FoldTranslations();
  Scene s;
  s.Glyphs = {Glyph{}, Glyph{}};
  s.Glyphs[0].X = 1.4f;
  s.Stops = {Stop{{1, 2, 3, 4}, 0}};
  s.Effects.resize(1);
  s.Words = {1, 2, 3};
  s.Wide = {WideColors{}};
  s.Canvases = {std::make_shared<Image>()};
  s.Ops.push_back(op(Kind::Fill, Translation(1, 0)));
  Op run = op(Kind::GlyphRun, Translation(2, 0));
  run.End = 2;
  Op still = run;
  still.Transform = Translation(0.5f, 0);  // a fraction: the run keeps its transform

  TranslationFolder f;
  auto expectShared = [&](const Scene& out) {
    EXPECT_TRUE(out.Stops.Shares(s.Stops));
    EXPECT_TRUE(out.Effects.Shares(s.Effects));
    EXPECT_TRUE(out.Words.Shares(s.Words));
    EXPECT_TRUE(out.Wide.Shares(s.Wide));
    EXPECT_TRUE(out.Canvases.Shares(s.Canvases));
  };
  s.Ops.push_back(still);
  {
    const Scene& out = f.Fold(s);
    ASSERT_NE(&out, &s);
    expectShared(out);
    EXPECT_TRUE(out.Glyphs.Shares(s.Glyphs));
  }
  s.Ops.push_back(run);
  Scene before = s;
  {
    const Scene& out = f.Fold(s);
    expectShared(out);
    EXPECT_FALSE(out.Glyphs.Shares(s.Glyphs));
    EXPECT_EQ(out.Glyphs[0].X, 3);
    EXPECT_EQ(s.Glyphs, before.Glyphs);
    EXPECT_EQ(s.Glyphs[0].X, 1.4f);
  }

  // Once released, the input is its arrays' only owner again, and a new frame written into it
  // keeps their storage; the folder keeps its own glyph copy for the next frame.
  before = Scene{};
  f.Release();
  EXPECT_TRUE(s.Stops.Unique());
  EXPECT_TRUE(s.Words.Unique());
  EXPECT_TRUE(s.Glyphs.Unique());
  const Stop* stops = s.Stops.data();
  s.Reset(10, 10, {});
  s.Stops.push_back(Stop{});
  EXPECT_EQ(static_cast<const Scene&>(s).Stops.data(), stops);
}

TEST(SharedArray, CopiesOnlyWhenWrittenWhileShared) {
  SharedArray<int> a{1, 2, 3};
  SharedArray<int> b = a;
  EXPECT_TRUE(b.Shares(a));
  EXPECT_FALSE(a.Unique());
  b[1] = 20;
  EXPECT_FALSE(b.Shares(a));
  EXPECT_EQ(a, (SharedArray<int>{1, 2, 3}));
  EXPECT_EQ(b, (SharedArray<int>{1, 20, 3}));
  EXPECT_TRUE(a.Unique());

  // Clearing a shared array lets go of the buffer instead of copying it.
  SharedArray<int> c = a;
  c.clear();
  EXPECT_TRUE(c.empty());
  EXPECT_EQ(a.size(), 3u);

  // Positions taken before a write stay meaningful after the copy it causes.
  SharedArray<int> d = a;
  const SharedArray<int>& cd = d;
  d.insert(cd.begin() + 1, 9);
  d.erase(cd.begin(), cd.begin() + 1);
  EXPECT_EQ(d, (SharedArray<int>{9, 2, 3}));
  EXPECT_EQ(a, (SharedArray<int>{1, 2, 3}));
  d.assign(a.begin(), a.end());
  EXPECT_EQ(d, a);
  EXPECT_FALSE(d.Shares(a));

  SharedArray<int> empty;
  EXPECT_EQ(empty.begin(), empty.end());
  EXPECT_EQ(std::span<const int>(empty).size(), 0u);
}

}  // namespace
}  // namespace vexo::scene
