#include "internal/cards/gif.h"

#include <gtest/gtest.h>

#include "vexo/base/base64.h"
#include "vexo/internal/image/gif_test.h"

namespace plenith::cards {
namespace {

using namespace std::chrono_literals;
using vexo::image::PaletteColor;
using vexo::image::testing::gifFrame;
using vexo::image::testing::gifOf;

const std::vector<PaletteColor> kPal = {
    {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

std::string threeFrames(std::optional<int64_t> loop, std::vector<int64_t> delays = {0, 1, 5}) {
  std::vector<gifFrame> f;
  for (size_t i = 0; i < delays.size(); ++i) {
    f.push_back({.w = 2, .h = 1, .index = {uint8_t(i + 1), uint8_t(i + 1)}, .delay = delays[i]});
  }
  return gifOf(2, 1, kPal, f, loop);
}

std::array<uint8_t, 4> px(const vexo::image::RGBA& c, int64_t x, int64_t y) {
  const uint8_t* p = &c.Pix[size_t((y * c.Width + x) * 4)];
  return {p[0], p[1], p[2], p[3]};
}

TEST(GIFPlaybackTest, DelaysAndStillPictures) {
  auto a = decodeGIF(threeFrames(0));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->ends, (std::vector<Clock::Duration>{100ms, 200ms, 250ms}));
  EXPECT_EQ(a->frame, 0);
  EXPECT_FALSE(decodeGIF(gifOf(1, 1, kPal, {{.index = {1}}})));  // one frame: a still picture
  EXPECT_FALSE(decodeGIF("\x89PNG"));

  Clock::Time t0 = Clock::Time{} + 1h;
  EXPECT_EQ(a->advance(t0), 100ms);
  EXPECT_EQ(a->advance(t0 + 150ms), 50ms);
  EXPECT_EQ(a->frame, 1);
  EXPECT_EQ(px(a->canvas, 0, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  // Looping for ever: the fourth pass is shown like the first.
  EXPECT_EQ(a->advance(t0 + 3 * 250ms + 210ms), 40ms);
  EXPECT_EQ(a->frame, 2);
  EXPECT_EQ(a->loop, 3);
  a->still();
  EXPECT_EQ(a->frame, 0);
  EXPECT_EQ(a->loop, 0);
  EXPECT_EQ(a->started, Clock::Time{});
}

TEST(GIFPlaybackTest, LoopsEnd) {
  // Shown once: the last frame stays and nothing more is due.
  auto once = decodeGIF(threeFrames(std::nullopt));
  Clock::Time t0 = Clock::Time{} + 1h;
  once->advance(t0);
  EXPECT_EQ(once->advance(t0 + 260ms), Clock::Duration{});
  EXPECT_EQ(once->frame, 2);
  EXPECT_EQ(once->loop, 0);
  EXPECT_EQ(once->advance(t0 + 10s), Clock::Duration{});

  // Loop count 2: three passes; the last frame of the third asks for nothing.
  auto three = decodeGIF(threeFrames(2));
  three->advance(t0);
  EXPECT_EQ(three->advance(t0 + 250ms + 210ms), 40ms);   // second pass, last frame
  EXPECT_EQ(three->advance(t0 + 500ms + 210ms), Clock::Duration{});
  EXPECT_EQ(three->loop, 2);
  EXPECT_EQ(three->advance(t0 + 1h), Clock::Duration{});
  EXPECT_EQ(three->frame, 2);
}

TEST(GIFPlaybackTest, DisposalAndBackground) {
  // Frame 0 fills the screen; frame 1 (restore previous) covers the left pixel; frame 2 draws
  // the right pixel: once it shows, frame 1 has left no trace.
  std::string b = gifOf(2, 1, kPal,
                        {{.w = 2, .h = 1, .index = {1, 1}, .delay = 10},
                         {.x = 0, .w = 1, .h = 1, .index = {2}, .delay = 10, .disposal = 3},
                         {.x = 1, .w = 1, .h = 1, .index = {3}, .delay = 10, .disposal = 2}});
  auto a = decodeGIF(b);
  ASSERT_TRUE(a);
  a->compose(1, 0);
  EXPECT_EQ(px(a->canvas, 0, 0), (std::array<uint8_t, 4>{0, 255, 0, 255}));
  a->compose(2, 0);
  EXPECT_EQ(px(a->canvas, 0, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));
  EXPECT_EQ(px(a->canvas, 1, 0), (std::array<uint8_t, 4>{0, 0, 255, 255}));
  // A new pass starts from the background of frame 0 (the global background entry, 0).
  a->compose(0, 1);
  EXPECT_EQ(px(a->canvas, 1, 0), (std::array<uint8_t, 4>{255, 0, 0, 255}));

  // A frame with a transparent entry has a transparent background.
  auto t = decodeGIF(gifOf(2, 1, kPal,
                           {{.x = 0, .w = 1, .h = 1, .index = {1}, .transparent = 0},
                            {.x = 1, .w = 1, .h = 1, .index = {0}, .transparent = 0}}));
  EXPECT_EQ(px(t->canvas, 1, 0), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST(GIFPlaybackTest, PicturesAreDecodedOnceAndPruned) {
  pictureCache pics;
  doc::Asset a;
  a.ID = doc::ID("gif");
  std::string bytes = threeFrames(0);
  a.Src = "data:image/gif;base64," + vexo::base::Base64Encode(bytes);
  auto bm = pics.bitmap(a);
  ASSERT_TRUE(bm);
  EXPECT_EQ(pics.bitmap(a), bm);
  Clock::Time t0 = Clock::Time{} + 1h;
  EXPECT_EQ(pics.advanceGIF(a.ID, t0, false), 100ms);
  EXPECT_EQ(pics.advanceGIF(a.ID, t0 + 120ms, true), Clock::Duration{});  // still: frame 0
  EXPECT_EQ(pics.advanceGIF(doc::ID("none"), t0, false), Clock::Duration{});
  doc::Asset broken;
  broken.ID = doc::ID("broken");
  broken.Src = "data:image/png;base64,AAAA";
  EXPECT_FALSE(pics.bitmap(broken));
  pics.prune([](const doc::ID& id) { return id == doc::ID("gif"); });
  EXPECT_EQ(pics.size(), 1u);
}

}  // namespace
}  // namespace plenith::cards
