/*
 * Runs small hand-written scenes through a Builder and compares the resulting instances, batches
 * and stops with exact expected numbers. A test fills the scene's op list, calls Build with the
 * fixture's texture callback, then reads the builder's public vectors. Those vectors belong to the
 * latest build, so expectations must come before the next Build on the same builder. Switches and
 * callbacks, by contrast, stay set between builds, and several tests rely on this to change one
 * setting at a time and build the same scene again.
 */
#include "vexo/internal/gpu/builder.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstddef>

#include "vexo/internal/gpu/fixture_test.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using scene::Kind;
using scene::Op;

// The field order is a contract with the shader inputs, so a field inserted or moved has to fail
// here. Params, for example, is slot 10 and must start at byte 160.
TEST(Instance, Layout) {
  EXPECT_EQ(sizeof(Instance), 224u);
  struct row {
    size_t offset, slot;
  } rows[] = {
      {offsetof(Instance, Rect), 0},       {offsetof(Instance, Radii), 1},
      {offsetof(Instance, Inner), 2},      {offsetof(Instance, Color), 3},
      {offsetof(Instance, Color2), 4},     {offsetof(Instance, Border), 5},
      {offsetof(Instance, Grad), 6},       {offsetof(Instance, UV), 7},
      {offsetof(Instance, Clip), 8},       {offsetof(Instance, ClipRadii), 9},
      {offsetof(Instance, Params), 10},    {offsetof(Instance, Transform0), 11},
      {offsetof(Instance, Transform1), 12}, {offsetof(Instance, Transform2), 13},
  };
  for (const auto& r : rows) EXPECT_EQ(r.offset, 16 * r.slot);
}

TEST(Builder, EmptyAndCulledOpStart) {
  Builder b;
  auto s = NewScene(200, 100);
  b.Build(*s, Textures());
  EXPECT_TRUE(b.Instances.empty());
  EXPECT_TRUE(b.Batches.empty());
  // Even without ops the list holds one entry, the total, so a reader can take entry i + 1 as the
  // end of op i without a special case.
  EXPECT_EQ(b.OpStart, std::vector<int32_t>{0});

  // The small fill lies under the opaque panel drawn after it.
  s->Ops = {Fill({0, 0, 200, 100}), Fill({30, 30, 20, 20}), Fill({10, 10, 150, 80})};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Culled, 1);
  // Op i owns the instances from entry i up to entry i + 1. The culled op 1 gets the empty range 1
  // to 1, and the panel after it gets 1 to 2.
  EXPECT_EQ(b.OpStart, (std::vector<int32_t>{0, 1, 1, 2}));
  // The identity rows of an untransformed instance.
  EXPECT_EQ(b.Instances[0].Transform0, (Vec4{1, 0, 0, 0}));
  EXPECT_EQ(b.Instances[0].Transform1, (Vec4{0, 1, 0, 0}));
  EXPECT_EQ(b.Instances[0].Transform2, (Vec4{0, 0, 0, 0}));
}

TEST(Builder, Batching) {
  auto s = NewScene(400, 300);
  auto fx = std::make_shared<scene::Effect>();
  scene::EffectOp e;
  e.Effect = fx;
  s->Effects = {e};
  Op effect;
  effect.Kind = Kind::Effect;
  effect.Rect = {5, 5, 50, 50};
  auto img1 = scene::NewImageRGBA(4, 4), img2 = scene::NewImageRGBA(4, 4);
  auto image = [](std::shared_ptr<scene::Image> img) {
    Op op;
    op.Kind = Kind::Image;
    op.Rect = {0, 0, 8, 8};
    op.Image = img;
    op.Src = {0, 0, 4, 4};
    return op;
  };
  struct row {
    const char* name;
    std::vector<Op> ops;
    std::vector<int64_t> counts;
  } rows[] = {
      {"two fills share a batch", {Fill({0, 0, 10, 10}), Fill({20, 0, 10, 10})}, {2}},
      {"a fill after an effect starts a batch", {effect, Fill({0, 0, 10, 10})}, {1, 1}},
      {"a fill after a hole starts a batch", {Hole({0, 0, 10, 10}), Fill({0, 0, 10, 10})}, {1, 1}},
      {"an image joins the fill's batch", {Fill({0, 0, 10, 10}), image(img1)}, {2}},
      {"another texture starts a batch", {Fill({0, 0, 10, 10}), image(img1), image(img2)}, {2, 1}},
      {"two holes share a batch", {Hole({0, 0, 10, 10}), Hole({20, 0, 10, 10})}, {2}},
      {"a fill between holes separates them",
       {Hole({0, 0, 10, 10}), Fill({0, 0, 10, 10}), Hole({20, 0, 10, 10})},
       {1, 1, 1}},
  };
  for (const auto& r : rows) {
    Builder b;
    // Some rows put one op exactly over another. Culling could drop the covered one and change the
    // counts, so it is off here.
    b.NoCull = true;
    s->Ops = r.ops;
    b.Build(*s, Textures());
    std::vector<int64_t> counts;
    for (const auto& bt : b.Batches) counts.push_back(bt.Count);
    EXPECT_EQ(counts, r.counts) << r.name;
  }
  Builder b;
  s->Ops = {Fill({0, 0, 10, 10}), image(img1), image(img2)};
  b.Build(*s, Textures());
  // The batch opened with an untextured fill and took its texture from the first image that joined
  // it. The second image needs a different texture, hence a second batch.
  EXPECT_EQ(b.Batches[0].Image, Texture(img1->ID()));
  EXPECT_EQ(b.Batches[1].Image, Texture(img2->ID()));
}

TEST(Builder, Stops) {
  auto s = NewScene(100, 100);
  std::vector<scene::Stop> stops;
  // Forty stops are more than the 32 a gradient may draw, and the red channel equals the index, so
  // each stop can be recognised in the output.
  for (int i = 0; i < 40; ++i) stops.push_back({{uint8_t(i), 0, 255, 255}, float(i) / 39});
  s->Stops = stops;
  Op g = Fill({0, 0, 50, 50});
  g.Paint = scene::Paint::LinearStops;
  g.Stops = {0, 40};
  Op bad = g;
  // The end, 41, is one past the scene's 40 stops, which makes the whole range invalid; it is not
  // shortened to fit.
  bad.Stops = {30, 41};
  s->Ops = {g, g, bad};
  Builder b;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Instances.size(), 3u);
  EXPECT_EQ(b.Instances[0].Color2, (Vec4{0, 32, 0, 0}));
  // Stops are appended per op, even when two ops name the same range: the first takes 0 to 31 and
  // the second starts at 32. The invalid range below keeps its instance but has a count of 0.
  EXPECT_EQ(b.Instances[1].Color2, (Vec4{32, 32, 0, 0}));
  EXPECT_EQ(b.Instances[2].Color2, (Vec4{0, 0, 0, 0}));
  // Two gradients of 32 stops at eight floats each; the invalid one adds nothing.
  ASSERT_EQ(b.Stops.size(), 64u * 8);
  // Stop 1: straight colour, position, Oklab of its 8-bit colour.
  EXPECT_FLOAT_EQ(b.Stops[8], 1.0f / 255);
  // Stop 1 starts at float 8, so its position is at 8 + 4 and its Oklab lightness at 8 + 5.
  EXPECT_FLOAT_EQ(b.Stops[12], 1.0f / 39);
  EXPECT_FLOAT_EQ(b.Stops[13], scene::Oklab(stops[1].Color)[0]);
  EXPECT_EQ(b.StopsSize(), (std::pair<int64_t, int64_t>{1024, 1}));
  b.Stops.assign(3, 0);
  // Four floats make a texel, so three floats hold no whole one and the size is zero. Below, 8
  // floats are two texels and still need a full row, while 1025 texels spill one into a second
  // row.
  EXPECT_EQ(b.StopsSize(), (std::pair<int64_t, int64_t>{0, 0}));
  b.Stops.assign(8, 0);
  EXPECT_EQ(b.StopsSize(), (std::pair<int64_t, int64_t>{1024, 1}));
  b.Stops.assign(4 * 1025, 0);
  EXPECT_EQ(b.StopsSize(), (std::pair<int64_t, int64_t>{1024, 2}));
}

TEST(Builder, InstanceSlots) {
  auto s = NewScene(300, 300);
  Op ring = Fill({10, 10, 100, 100});
  ring.Border = {2, 3, 4, 5};
  ring.Radii = {8, 8, 8, 8};
  Op hidden = ring;
  hidden.Rect = {150, 10, 100, 100};
  // A border colour with zero alpha makes the border invisible although its widths are still set.
  hidden.BorderColor = {};
  ring.BorderColor = {255, 0, 0, 255};
  ring.Dashed = true;
  auto img = scene::NewImageRGBA(10, 20);
  Op plain;
  plain.Kind = Kind::Image;
  plain.Rect = {0, 150, 40, 40};
  plain.Image = img;
  // The negative width runs from x 5 back to 0. In a 10 by 20 image the corners (5, 10) and (0,
  // 20) become 0.5, 0.5, 0, 1, since UV holds two corners rather than a corner and a size.
  plain.Src = {5, 10, -5, 10};
  Op tinted = plain;
  tinted.Color = {255, 0, 0, 255};
  Op sharp = Shadow({0, 0, 100, 100}, {}, 0.9f, 0, false);
  Op soft = Shadow({0, 0, 100, 100}, {}, 1, 0, false);
  s->Ops = {ring, hidden, plain, tinted, sharp, soft};
  Builder b;
  b.NoCull = true;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Instances.size(), 6u);
  const Instance& r = b.Instances[0];
  EXPECT_EQ(r.UV, (Vec4{2, 3, 4, 5}));
  // Each inner radius is the outer 8 less the wider of the two border widths meeting at that
  // corner, where corner i lies between widths i - 1 and i: 8 - max(5, 2) = 3, 8 - max(2, 3) = 5,
  // 8 - max(3, 4) = 4, 8 - max(4, 5) = 3.
  EXPECT_EQ(r.Inner, (Vec4{3, 5, 4, 3}));
  EXPECT_EQ(r.Params, (Vec4{0, 1, 0, 1}));
  const Instance& h = b.Instances[1];
  // An invisible border loses its widths and inner radii, so the op is drawn like a fill without a
  // border.
  EXPECT_EQ(h.UV, (Vec4{}));
  EXPECT_EQ(h.Inner, (Vec4{}));
  // An image op without a colour gets opaque white, which leaves the texture's own colours
  // unchanged when multiplied in.
  EXPECT_EQ(b.Instances[2].Color, (Vec4{1, 1, 1, 1}));
  // A negative source width flips the image and stays reversed.
  EXPECT_EQ(b.Instances[2].UV, (Vec4{0.5f, 0.5f, 0, 1}));
  EXPECT_EQ(b.Instances[3].Color, (Vec4{1, 0, 0, 1}));
  // A blur of 0.9, under one pixel, counts as sharp and gives sigma 0; a blur of 1 gives half of
  // it, 0.5.
  EXPECT_EQ(b.Instances[4].Params[2], 0);
  EXPECT_EQ(b.Instances[5].Params[2], 0.5f);
}

TEST(Builder, GlyphRuns) {
  auto s = NewScene(100, 100);
  auto atlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 64));
  s->MaskAtlas = atlas;
  s->Text.Contrast = 0.25f;
  s->Text.GammaRatios = {1, 2, 3, 4};
  scene::Glyph g;
  g.X = 10.5f;
  g.Y = -3.5f;
  g.U = 16;
  g.UW = 8;
  g.VH = 16;
  g.Color = {0, 255, 0, 255};
  g.Thin = true;
  scene::Glyph colored = g;
  colored.Colored = true;  // no colour atlas: skipped
  s->Glyphs = {g, colored};
  Op run;
  run.Kind = Kind::GlyphRun;
  run.Start = 0;
  run.End = 2;
  run.Paint = scene::Paint::Stripes;
  run.Color = {255, 0, 0, 255};
  run.Opacity = 0.5f;
  Op linear = run;
  linear.Paint = scene::Paint::Linear;
  linear.End = 1;
  s->Ops = {run, linear};
  Builder b;
  b.Build(*s, Textures());
  // Each run yields one instance: the first has two glyphs but its coloured one is skipped, and
  // the second run's range ends after glyph 0.
  ASSERT_EQ(b.Instances.size(), 2u);
  const Instance& a = b.Instances[0];
  // Glyph positions snap to whole pixels with halves rounded away from zero: 10.5 becomes 11 and
  // -3.5 becomes -4. Width and height come from the glyph's atlas cell.
  EXPECT_EQ(a.Rect, (Vec4{11, -4, 8, 16}));
  EXPECT_EQ(a.Radii, (Vec4{1, 2, 3, 4}));
  EXPECT_EQ(a.Inner, (Vec4{0.25f, 0.5f, 0, 0}));
  // Atlas texels divided by the atlas size of 64: 16 / 64, 0 / 64, (16 + 8) / 64 and 16 / 64.
  EXPECT_EQ(a.UV, (Vec4{0.25f, 0, 0.375f, 0.25f}));
  // Stripes do not paint glyphs: their own colour at full opacity.
  EXPECT_EQ(a.Color, (Vec4{0, 1, 0, 1}));
  EXPECT_EQ(a.Params, (Vec4{KindGlyph, 0, 0, 1}));
  // A linear gradient does paint glyphs, so here the run's red and its opacity of 0.5 replace the
  // glyph's own green at full opacity.
  EXPECT_EQ(b.Instances[1].Color, (Vec4{1, 0, 0, 1}));
  EXPECT_EQ(b.Instances[1].Params, (Vec4{KindGlyph, 0, 1, 0.5f}));
  // The coverage of a drawn shape (ink) is blended as it is, without text contrast or gamma,
  // as the software renderer blends it.
  g.Linear = true;
  s->Glyphs = {g};
  s->Ops = {linear};
  b.Build(*s, Textures());
  ASSERT_EQ(b.Instances.size(), 1u);
  EXPECT_EQ(b.Instances[0].Radii, (Vec4{}));
  EXPECT_EQ(b.Instances[0].Inner, (Vec4{}));
}

// A grid's cells build the instances of the fills they stand for, turned or not; a grid whose
// words do not add up builds none.
TEST(Builder, CellsBuildTheirFills) {
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    auto grid = NewScene(400, 300), fills = NewScene(400, 300);
    Op cell;
    cell.Color = {90, 100, 110, 200};
    cell.Radii = {1, 1, 1, 1};
    if (turned) cell.Transform = scene::Rotation(9);
    auto& w = grid->Words.Edit();
    // The first two words are the column and row counts. A start and end edge for each column
    // follow, then the same for each row, as float bits: 2 + 2 * 3 + 2 * 2 = 12 words.
    w = {3, 2};
    for (float v : {10.0f, 12.0f, 40.0f, 42.0f, 70.0f, 72.0f, 5.0f, 7.0f, 35.0f, 37.0f}) {
      w.push_back(std::bit_cast<uint32_t>(v));
    }
    Op cells = cell;
    cells.Kind = Kind::Cells;
    // The bounds of the whole grid: x from 10 to 72 and y from 5 to 37.
    cells.Rect = {10, 5, 62, 32};
    cells.End = int32_t(w.size());
    grid->Ops = {cells};
    // Rows are the outer loop because the grid emits its cells row by row and the comparison below
    // depends on instance order.
    for (float y : {5.0f, 35.0f}) {
      for (float x : {10.0f, 40.0f, 70.0f}) {
        cell.Rect = {x, y, 2, 2};
        fills->Ops.push_back(cell);
      }
    }
    Builder a, b;
    a.Build(*grid, Textures());
    b.Build(*fills, Textures());
    // Checked first so that two empty results cannot pass as equal.
    ASSERT_EQ(a.Instances.size(), 6u);
    EXPECT_EQ(a.Instances, b.Instances);
    // Eleven words no longer match the twelve that 3 columns and 2 rows require, so the grid is
    // dropped whole rather than drawn in part.
    grid->Ops[0].End -= 1;
    a.Build(*grid, Textures());
    EXPECT_TRUE(a.Instances.empty());
  }
}

TEST(Builder, SourceSum) {
  // The well-known SHA-256 test vector for this text, which pins both the algorithm and the
  // lower-case hex form.
  EXPECT_EQ(SourceSum("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(SourceSum("a\r\nb\r\n"), SourceSum("a\nb\n"));
  // Only the pair CR LF is folded; a lone CR is hashed as it stands.
  EXPECT_NE(SourceSum("a\rb"), SourceSum("a\nb"));
}

TEST(Builder, ClassesAndSummary) {
  auto s = NewScene(400, 300);
  Op gradient = Fill({0, 0, 10, 10});
  gradient.Paint = scene::Paint::Linear;
  Op cont = Fill({20, 0, 10, 10});
  cont.Radii = {3, 3, 3, 3};
  cont.Continuous = true;
  Op turned = Fill({0, 0, 10, 10});
  turned.Transform = scene::Rotation(30);
  struct row {
    const char* name;
    Op op;
    Class cls;
    bool continuous;
  } rows[] = {
      {"plain", Fill({0, 0, 10, 10}), Class::Plain, false},
      {"gradient", gradient, Class::Fill, false},
      {"continuous", cont, Class::Plain, true},
      {"transformed", turned, Class::General, false},
      {"shadow", Shadow({0, 0, 10, 10}, {}, 4, 2, false), Class::Shadow, false},
      {"hole", Hole({0, 0, 10, 10}), Class::Plain, false},
  };
  for (const auto& r : rows) {
    Builder b;
    b.Classes = true;
    s->Ops = {r.op};
    b.Build(*s, Textures());
    ASSERT_EQ(b.Batches.size(), 1u) << r.name;
    EXPECT_EQ(b.Batches[0].Class, r.cls) << r.name;
    EXPECT_EQ(b.Batches[0].Continuous, r.continuous) << r.name;
    // The same op built with the switch off has to fall back to the general class.
    b.Classes = false;
    b.Build(*s, Textures());
    EXPECT_EQ(b.Batches[0].Class, Class::General) << r.name;
  }
  // Small batches of different classes join into one general batch that names them.
  Builder b;
  b.Classes = true;
  s->Ops = {Fill({0, 0, 10, 10}), gradient, Shadow({0, 0, 10, 10}, {}, 0, 0, false)};
  b.Build(*s, Textures());
  ASSERT_EQ(b.Batches.size(), 1u);
  EXPECT_EQ(b.Batches[0].Class, Class::General);
  // Each joined class sets the bit of its enum value: plain 1, fill 2 and shadow 3, giving 2 + 4 +
  // 8 = 14. The batch's own class is general, so only this mask still tells what was joined.
  EXPECT_EQ(b.Batches[0].Classes(), (1u << 1) | (1u << 2) | (1u << 3));
  EXPECT_EQ(b.Batches[0].Count, 3);
  b.NoJoin = true;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Batches.size(), 3u);
  EXPECT_EQ(b.Summary(),
            "3 instances in 3 batches (0 opaque; by class general 0, plain 1, fill 1, shadow 1, "
            "glyph 0, subpixel 0, image 0), 0 ops culled, 0 opaque cores");
  // This switch is a mask over the same class bits. Bit 3 sends shadows to the general class and,
  // with joining still off, the shadow keeps its own batch.
  b.GeneralClasses = 1u << 3;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Batches[2].Class, Class::General);
  // A large batch is not joined.
  b.NoJoin = false;
  b.GeneralClasses = 0;
  // The first fill covers 60000 pixels against the gradient's 100, so the two classes stay apart.
  s->Ops = {Fill({0, 0, 300, 200}), gradient};
  b.Build(*s, Textures());
  EXPECT_EQ(b.Batches.size(), 2u);
}

TEST(Builder, FillSwitches) {
  auto s = NewScene(400, 300);
  s->Ops = {Push({0, 0, 200, 200}), Fill({10, 10, 50, 50}), Fill({1, 1, 50, 50}), Pop()};
  Builder b;
  b.GeneralFill = true;
  b.ClipSkip = true;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Instances.size(), 2u);
  // GeneralFill gives a borderless fill a tiny nonzero first border width. Without the switch all
  // four widths are zero, as the last check shows.
  EXPECT_EQ(b.Instances[0].UV, (Vec4{0.000001f, 0, 0, 0}));
  // Three pixels to spare on every side: the clip is skipped; one pixel is not enough.
  EXPECT_EQ(b.Instances[0].Transform1[3], 3);
  EXPECT_EQ(b.Instances[1].Transform1[3], 0);
  // ClipSkip is still on, so this also shows that NoClipSkip wins when both are set.
  b.NoClipSkip = true;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances[0].Transform1[3], 0);
  // Release also resets the switches, and the builder can be used again straight afterwards.
  b.Release();
  EXPECT_FALSE(b.GeneralFill);
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances[0].UV, (Vec4{}));
}

}  // namespace
}  // namespace vexo::gpu

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using scene::Kind;
using scene::Op;

TEST(Builder, WideColorsAndBlurredImages) {
  auto s = NewScene(200, 200);
  scene::WideColors w;
  w.Color = {1.2f, -0.1f, 0.5f, 1};
  w.Border = {0, 1, 0, 1};
  // Only the fill colour's bit is set, so the green border in the record must be ignored in favour
  // of the op's blue one.
  w.Set = scene::WideColor;
  s->Wide = {w};
  Op op = Fill({0, 0, 50, 50}, {255, 0, 0, 255});
  // The index into the scene's wide colours is 1-based, so 1 names the only record.
  op.Wide = 1;
  op.BorderColor = {0, 0, 255, 255};
  s->Ops = {op};
  Builder b;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Instances[0].Color, (Vec4{1, 0, 0, 1}));
  b.Wide = true;
  b.Build(*s, Textures());
  // Wide components outside 0 to 1 pass through unclamped.
  EXPECT_EQ(b.Instances[0].Color, (Vec4{1.2f, -0.1f, 0.5f, 1}));
  // Only the colours whose bits are set come from the record.
  EXPECT_EQ(b.Instances[0].Border, (Vec4{0, 0, 1, 1}));

  auto img = scene::NewImageRGBA(64, 32);
  Op blurred;
  blurred.Kind = Kind::Image;
  blurred.Rect = {0, 0, 64, 32};
  blurred.Image = img;
  blurred.Src = {8, 0, 48, 32};
  blurred.Blur = 16;
  s->Ops = {blurred};
  scene::Backdrop asked;
  b.BlurredImage = [&](const std::shared_ptr<scene::Image>&, const scene::Backdrop& bd) {
    // Keeps the request so that its area and scale can be compared with what ImageBlur computes
    // for the same source and blur.
    asked = bd;
    return Texture(77);
  };
  b.Build(*s, Textures());
  ASSERT_EQ(b.Batches.size(), 1u);
  EXPECT_EQ(b.Batches[0].Image, 77u);
  scene::Backdrop want = scene::ImageBlur(64, 32, blurred.Src, 16);
  EXPECT_EQ(asked.Area, want.Area);
  EXPECT_EQ(asked.Down, want.Down);
  auto [tw, th] = want.Size();
  float d = float(want.Down);
  // The blurred copy covers the backdrop's area at reduced size, so source pixels are first moved
  // to the area's corner and then divided by the scale. If the area began at -8 with a scale of 4,
  // source x 8 would land on texel 4.
  float x = (8 - float(want.Area.MinX)) / d, y = (0 - float(want.Area.MinY)) / d;
  EXPECT_EQ(b.Instances[0].UV, (Vec4{x / float(tw), y / float(th), (x + 48 / d) / float(tw),
                                     (y + 32 / d) / float(th)}));
  // Without the callback the image is drawn sharp.
  b.BlurredImage = nullptr;
  b.Build(*s, Textures());
  EXPECT_EQ(b.Batches[0].Image, Texture(img->ID()));
}

TEST(Effects, ShadersAndMaskGlyphs) {
  auto s = NewScene(200, 200);
  s->MaskAtlas = std::make_shared<scene::Atlas>(scene::NewAtlas(1, 64));
  scene::Glyph g;
  g.X = 10;
  g.Y = 10;
  g.UW = 8;
  g.VH = 8;
  scene::Glyph colored = g;
  colored.Colored = true;
  s->Glyphs = {g, colored, g};
  s->Words = {1, 2, 3, 4};
  auto fx = std::make_shared<scene::Effect>();
  fx->Shader = std::make_shared<scene::ShaderLayout>();
  scene::EffectOp e;
  e.Effect = fx;
  // Ranges into the scene's words, end excluded: 1 to 3 picks the words 2 and 3, and the wide
  // range 3 to 4 picks just the word 4.
  e.Uniforms = {1, 3};
  e.WideUniforms = {3, 4};
  e.Images[0] = scene::NewImageRGBA(2, 2);
  e.Glyphs = {0, 3};
  e.Origin = {5, 6};
  scene::EffectOp plain = e;
  plain.Glyphs = {};
  s->Effects = {e, plain};
  Op masked;
  masked.Kind = Kind::Effect;
  masked.Rect = {0, 0, 100, 100};
  Op filled = masked;
  // An effect op uses Start as its index into the scene's effects, so this one draws the entry
  // without glyphs.
  filled.Start = 1;
  s->Ops = {masked, filled};
  Builder b;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Batches.size(), 2u);
  // The masked effect fills the two mask glyphs; the colour glyph is left out.
  EXPECT_EQ(b.Batches[0].Count, 2);
  EXPECT_EQ(b.Instances[0].Params, (Vec4{KindEffect, 1, 0, 1}));
  EXPECT_EQ(b.Instances[0].Grad, (Vec4{5, 6, 1, 0}));
  EXPECT_EQ(b.Batches[0].Uniforms, (std::vector<uint32_t>{2, 3}));
  EXPECT_EQ(b.Batches[0].Textures[0], Texture(e.Images[0]->ID()));
  EXPECT_EQ(b.Batches[1].Count, 1);
  // The masked op took instances 0 and 1, so the plain rectangle is instance 2. Its variant is 0,
  // where the glyph-masked ones have 1.
  EXPECT_EQ(b.Instances[2].Params, (Vec4{KindEffect, 0, 1, 1}));
  b.Wide = true;
  b.Build(*s, Textures());
  // With wide colours on, the effect reads its wide uniform range instead of the ordinary one.
  EXPECT_EQ(b.Batches[1].Uniforms, (std::vector<uint32_t>{4}));
}

}  // namespace
}  // namespace vexo::gpu
