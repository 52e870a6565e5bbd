#include "vexo/internal/image/gif.h"

#include <gtest/gtest.h>

#include "vexo/internal/image/gif_test.h"
#include "vexo/internal/image/image.h"

namespace vexo::image {
namespace {

using testing::gifFrame;
using testing::gifOf;

const std::vector<PaletteColor> kFour = {
    {0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};

std::vector<uint8_t> ramp(size_t n, int mod) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i * 7 % size_t(mod));
  return v;
}

TEST(GIFTest, FramesDelaysDisposalsAndLoops) {
  std::string b = gifOf(4, 3, kFour,
                        {{.x = 0, .y = 0, .w = 4, .h = 3, .index = ramp(12, 4), .delay = 5},
                         {.x = 1, .y = 1, .w = 2, .h = 2, .index = {1, 2, 3, 0}, .transparent = 0,
                          .delay = 0, .disposal = 3}},
                        2, 1);
  auto g = DecodeGIF(b);
  ASSERT_TRUE(g) << g.error().Message();
  EXPECT_EQ(g->Width, 4);
  EXPECT_EQ(g->Height, 3);
  EXPECT_EQ(g->LoopCount, 2);
  EXPECT_EQ(g->Background, 1);
  EXPECT_FALSE(g->Truncated);
  ASSERT_EQ(g->Frames.size(), 2u);
  EXPECT_EQ(g->Frames[0].Index, ramp(12, 4));
  EXPECT_EQ(g->Frames[0].Delay, 5);
  const GIFFrame& f = g->Frames[1];
  EXPECT_EQ(f.X, 1);
  EXPECT_EQ(f.W, 2);
  EXPECT_EQ(f.Disposal, 3);
  EXPECT_EQ(f.Transparent, 0);
  EXPECT_EQ(f.Palette[0][3], 0);
  EXPECT_EQ(f.Palette[1][3], 255);
  EXPECT_EQ(g->Frames[0].Palette[0][3], 255);  // transparency belongs to its frame

  // Without a loop extension the animation is shown once.
  EXPECT_EQ(DecodeGIF(gifOf(1, 1, kFour, {{.index = {1}}}, std::nullopt))->LoopCount, -1);
}

TEST(GIFTest, LargeFramesAndInterlace) {
  // 256 colours: the code size grows to 9 bits between clears.
  std::vector<PaletteColor> big(256, {1, 2, 3, 255});
  auto idx = ramp(300 * 200, 256);
  auto g = DecodeGIF(gifOf(300, 200, big, {{.w = 300, .h = 200, .index = idx}}));
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Frames[0].Index, idx);

  // An interlaced frame: rows stored 0, 8, … then 4, … then 2, 6, … then the odd rows.
  std::vector<uint8_t> rows = {0, 2, 1, 3, 1, 3, 2, 3, 1};  // rows 0..8 stored in that order
  std::string b = gifOf(1, 9, kFour, {{.w = 1, .h = 9, .index = {0, 2, 1, 3, 1, 3, 2, 3, 1}}});
  // Set the interlace bit on the image descriptor (the byte after its four sizes).
  size_t at = b.find('\x2C');
  b[at + 9] = char(uint8_t(b[at + 9]) | 0x40);
  auto i = DecodeGIF(b);
  ASSERT_TRUE(i);
  // Stored: row 0, row 8, row 4, rows 2 and 6, rows 1, 3, 5, 7.
  std::vector<uint8_t> want(9);
  size_t k = 0;
  for (int y : {0, 8, 4, 2, 6, 1, 3, 5, 7}) want[size_t(y)] = rows[k++];
  EXPECT_EQ(i->Frames[0].Index, want);
}

TEST(GIFTest, HostileInput) {
  // A screen over the pixel limit is refused from its header, before anything is allocated.
  std::string huge = gifOf(1, 1, kFour, {{.index = {1}}});
  huge[6] = huge[7] = huge[8] = huge[9] = char(0xFF);
  auto h = DecodeGIF(huge);
  ASSERT_FALSE(h);
  EXPECT_TRUE(base::Is(h.error(), ErrTooLarge));
  EXPECT_TRUE(base::Is(DecodeGIF("PNG").error(), ErrNotGIF));
  EXPECT_FALSE(DecodeGIF("GIF89a\x01"));

  // Truncated data keeps the frames decoded before the break.
  std::string two = gifOf(2, 2, kFour, {{.w = 2, .h = 2, .index = {1, 2, 3, 0}, .delay = 3},
                                        {.w = 2, .h = 2, .index = {3, 3, 3, 3}, .delay = 4}});
  for (size_t cut = two.size() - 1; cut > 40; --cut) {
    auto g = DecodeGIF(std::string_view(two).substr(0, cut));
    if (!g) continue;
    EXPECT_TRUE(g->Truncated) << cut;
    EXPECT_EQ(g->Frames[0].Index, (std::vector<uint8_t>{1, 2, 3, 0})) << cut;
  }
  auto first = DecodeGIF(std::string_view(two).substr(0, two.size() - 6));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->Frames.size(), 1u);

  // The limits on frames and bytes: what fits is kept.
  auto limited = DecodeGIF(two, {.Frames = 1});
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->Frames.size(), 1u);
  EXPECT_TRUE(limited->Truncated);
  EXPECT_FALSE(DecodeGIF(two, {.Bytes = 3}));

  // A code past the table: the frame is broken.
  std::string bad = gifOf(2, 1, kFour, {{.w = 2, .h = 1, .index = {1, 2}}});
  size_t data = bad.find('\x2C') + 10;  // the code size byte
  bad[data + 2] = char(0xFF);
  bad[data + 3] = char(0xFF);
  EXPECT_FALSE(DecodeGIF(bad));
}

}  // namespace
}  // namespace vexo::image
