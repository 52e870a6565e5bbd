/*
 * Builds small scenes and checks how clips reach the output: as numbers in the instance, as a mask
 * texture on the batch, or as a scissor. The mode tests read the fourth lane of Transform1, which
 * prepare sets and which decides what Clip and ClipRadii mean. The cache tests build several
 * scenes with one Builder, because mask slots outlive a build and are matched by area and shapes.
 * Their counts therefore depend on the order of the builds.
 */
#include <gtest/gtest.h>

#include "vexo/internal/gpu/fixture_test.h"

namespace vexo::gpu {
namespace {

using namespace vexo::gpu::testing;
using scene::Kind;
using scene::Op;

Op turnedImage(std::shared_ptr<scene::Image> img, scene::Affine t) {
  Op op;
  op.Kind = Kind::Image;
  op.Rect = {20, 20, 50, 50};
  op.Image = img;
  op.Src = {0, 0, 4, 4};
  op.Transform = t;
  return op;
}

TEST(Clip, Modes) {
  auto img = scene::NewImageRGBA(4, 4);
  scene::Affine turn = scene::Rotation(10);
  // The clip and the fill share one transform, so prepare finds a zero offset between them. As the
  // clip is sharp and its rounded parent is masked, it keeps its own rect and reads the parent's
  // mask: mode 2.
  Op inner = Push({30, 30, 40, 40}, {}, turn);
  Op turnedFill = Fill({30, 30, 40, 40});
  turnedFill.Transform = turn;
  struct row {
    const char* name;
    std::vector<Op> ops;
    float mode;
    Vec4 clip;
  } rows[] = {
      {"translated clip stays analytic",
       {Push({0, 0, 100, 100}, {}, scene::Translation(10, 5)), Fill({20, 20, 10, 10}), Pop()},
       0,
       {10, 5, 100, 100}},
      {"rotated clip is masked",
       {Push({0, 0, 100, 100}, {}, turn), Fill({20, 20, 10, 10}), Pop()},
       1,
       {0, 0, 0, 0}},
      {"a clip inside a rotated one is masked",
       {Push({0, 0, 100, 100}, {}, turn), Push({10, 10, 50, 50}), Fill({20, 20, 10, 10}), Pop(),
        Pop()},
       1,
       {0, 0, 0, 0}},
      {"rounded clip around rotated content is masked",
       {Push({0, 0, 100, 100}, {8, 8, 8, 8}), turnedImage(img, turn), Pop()},
       1,
       {0, 0, 0, 0}},
      {"rounded clip around plain content is analytic",
       {Push({0, 0, 100, 100}, {8, 8, 8, 8}), turnedImage(img, {}), Pop()},
       0,
       {0, 0, 100, 100}},
      {"a sharp clip under the content's rotation inside a masked clip",
       {Push({0, 0, 100, 100}, {8, 8, 8, 8}), inner, turnedFill, Pop(), Pop()},
       2,
       {30, 30, 40, 40}},
  };
  for (const auto& r : rows) {
    Builder b;
    auto s = NewScene(200, 200);
    s->Ops = r.ops;
    b.Build(*s, Textures());
    ASSERT_EQ(b.Instances.size(), 1u) << r.name;
    const Instance& in = b.Instances[0];
    EXPECT_EQ(in.Transform1[3], r.mode) << r.name;
    // A mode 1 row's clip is just a filler, since Clip then holds the mask area, checked below.
    if (r.mode != 1) {
      EXPECT_EQ(in.Clip, r.clip) << r.name;
    }
    if (r.mode == 0) {
      EXPECT_EQ(b.Batches[0].ClipMask, 0u) << r.name;
    } else {
      EXPECT_NE(b.Batches[0].ClipMask, 0u) << r.name;
    }
    if (r.mode == 1) {
      // The mask area is the clip's scissor.
      const Scissor& sc = b.Batches[0].Scissor;
      EXPECT_EQ(in.Clip, (Vec4{float(sc.Left), float(sc.Top), float(sc.Right - sc.Left),
                               float(sc.Bottom - sc.Top)}))
          << r.name;
    }
    if (r.mode == 2) {
      // The parent's mask area: its scissor.
      EXPECT_EQ(in.ClipRadii, (Vec4{0, 0, 100, 100})) << r.name;
    }
  }
}

TEST(Clip, MaskReuseAndEmptyScissor) {
  auto s = NewScene(200, 200);
  // Both fills lie in one clip, whose texture is remembered after the first asks for it. Two
  // builds thus ask twice, and the second build finds the same area and shapes, so nothing is
  // rasterised again.
  s->Ops = {Push({0, 0, 100, 100}, {}, scene::Rotation(10)), Fill({20, 20, 10, 10}),
            Fill({40, 20, 10, 10}), Pop()};
  Builder b;
  int64_t asked = 0;
  Builder::ImageTexture count = [&](const std::shared_ptr<scene::Image>& img) {
    ++asked;
    // Must not be zero: prepare takes a zero texture as failure and rejects the instance.
    return Texture(img->ID());
  };
  b.Build(*s, count);
  b.Build(*s, count);
  EXPECT_EQ(b.MasksMade(), 1);
  // One texture per clip per build however many instances read it.
  EXPECT_EQ(asked, 2);
  // A changed clip re-rasterises into the slot it used in the previous build.
  s->Ops[0].Transform = scene::Rotation(11);
  b.Build(*s, count);
  EXPECT_EQ(b.MasksMade(), 2);
  EXPECT_EQ(detail::Peer::maskSlots(b), 1u);

  s->Ops = {Push({300, 300, 50, 50}), Fill({300, 300, 10, 10}), Pop(), Pop(), Pop(),
            Fill({0, 0, 10, 10})};
  b.Build(*s, count);
  // Nothing inside a clip outside the frame; pops at the root are ignored.
  ASSERT_EQ(b.Instances.size(), 1u);
  EXPECT_EQ(b.Instances[0].Rect, (Vec4{0, 0, 10, 10}));
}

TEST(Clip, ScissorWithinParent) {
  // The clip's bounds end at the frame's bottom, but their float origin and height add up to
  // a little more: the scissor stays within the frame.
  auto s = NewScene(820, 1000);
  // The height left, 899.999992, rounds to 900 as a float, so the far edge is 1000.000008 and
  // rounds up to 1001. Intersecting with the parent's scissor brings it back to 1000.
  s->Ops = {Push({0, 100.000008f, 820, 1000}), Fill({0, 0, 10, 10}), Pop()};
  Builder b;
  b.Build(*s, Textures());
  ASSERT_EQ(b.Batches.size(), 1u);
  EXPECT_EQ(b.Batches[0].Scissor, (Scissor{0, 100, 820, 1000}));
}

TEST(Clip, IdleMasksWithinBudget) {
  // Masks of 12, 12, 4, 12 and 1 MiB in the first frame; none used in the second.
  auto s = NewScene(2048, 1536);
  scene::Affine twice = scene::Scaling(2, 2);
  auto masked = [&](scene::Rect r) {
    // The fill is needed because a mask is made when an instance asks for it, not at the push.
    return std::vector<Op>{Push(r, {}, twice), Fill({0, 0, 10, 10}), Pop()};
  };
  struct row {
    const char* name;
    std::vector<scene::Rect> clips;
    size_t kept;
    int64_t bytes;
  } rows[] = {
      {"from the first past the budget all are dropped",
       {{0, 0, 1024, 768}, {0, 0, 1024, 768.25f}, {0, 0, 512, 512}, {0, 0, 1024, 767}, {0, 0, 256, 256}},
       3,
       28 << 20},
      {"exactly the budget stays",
       {{0, 0, 1024, 768}, {0, 0, 1024, 768.25f}, {0, 0, 512, 512}, {0, 0, 512, 511.75f}},
       4,
       32 << 20},
  };
  // Sizes are doubled by the scaling: 1024 by 768 gives 2048 * 1536 * 4 bytes, 12 MiB. The extra
  // quarter pixel is cut off by the frame but makes the shapes differ, so the mask gets its own
  // slot. In the first row 12 + 12 + 4 = 28 MiB fit, the next mask passes 32, and the last goes
  // too although its 1 MiB would fit.
  for (const auto& r : rows) {
    Builder b;
    s->Ops.clear();
    for (const auto& c : r.clips) {
      auto ops = masked(c);
      s->Ops.insert(s->Ops.end(), ops.begin(), ops.end());
    }
    b.Build(*s, Textures());
    EXPECT_EQ(detail::Peer::maskSlots(b), r.clips.size()) << r.name;
    // A build without clips leaves the earlier masks idle, so they now count against the budget;
    // masks used in the current build do not.
    auto empty = NewScene(2048, 1536);
    b.Build(*empty, Textures());
    EXPECT_EQ(detail::Peer::maskSlots(b), r.kept) << r.name;
    EXPECT_EQ(b.MaskBytes(), r.bytes) << r.name;
  }
}

}  // namespace
}  // namespace vexo::gpu
