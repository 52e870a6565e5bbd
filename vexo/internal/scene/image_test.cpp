/*
 * Checks how images take, share, copy and rebuild their pixel bytes. NewImage is fed an RGBAImage,
 * whose bytes it can share, and a coordImage, which it can read only through Bounds and At. The
 * tests tell sharing from copying by comparing the Pix pointers, and read single bytes at worked
 * offsets to show which source pixel landed there. Version starts at 1, and the tests expect it to
 * move when Changed or Resize is called.
 */
#include "vexo/internal/scene/image.h"

#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vexo/internal/scene/scene.h"

namespace vexo::scene {
namespace {

// A source whose pixel value encodes its coordinates.
class coordImage : public SourceImage {
 public:
  IRect r;
  IRect Bounds() const override { return r; }
  std::array<uint8_t, 4> At(int64_t x, int64_t y) const override {
    return {uint8_t(x), uint8_t(y), 0, 255};
  }
};

TEST(Image, NewImageSharesTightRGBA) {
  RGBAImage src;
  src.Pix = std::make_shared<std::vector<uint8_t>>(2 * 2 * 4, 7);
  src.Stride = 8;
  src.Rect = {0, 0, 2, 2};
  auto img = NewImage(src);
  EXPECT_EQ(img->Pix, src.Pix);  // the same storage
  EXPECT_EQ(img->W, 2);
  EXPECT_EQ(img->Version(), 1u);
  EXPECT_NE(img->ID(), 0u);
  (*src.Pix)[0] = 9;
  img->Changed();
  EXPECT_EQ((*img->Pixels())[0], 9);
  EXPECT_EQ(img->Version(), 2u);

  // A padded stride is copied.
  src.Stride = 12;
  src.Pix = std::make_shared<std::vector<uint8_t>>(2 * 12, 7);
  auto padded = NewImage(src);
  EXPECT_NE(padded->Pix, src.Pix);
  EXPECT_EQ(padded->Pix->size(), 16u);
}

TEST(Image, NewImageCopiesSubImage) {
  // A view of a larger picture whose bounds start at (10, 10).
  RGBAImage src;
  src.Pix = std::make_shared<std::vector<uint8_t>>(20 * 20 * 4);
  for (int64_t y = 0; y < 20; ++y) {
    // The red byte is x, plus 100 on odd rows, so a wrong row or column shows: (10, 10) holds 10,
    // (12, 10) holds 12 and (10, 11) holds 110.
    for (int64_t x = 0; x < 20; ++x) (*src.Pix)[size_t((y * 20 + x) * 4)] = uint8_t(x + 100 * (y & 1));
  }
  src.Stride = 80;
  src.Offset = (10 * 20 + 10) * 4;
  src.Rect = {10, 10, 13, 12};
  auto img = NewImage(src);
  EXPECT_NE(img->Pix, src.Pix);
  EXPECT_EQ(img->W, 3);
  EXPECT_EQ(img->H, 2);
  EXPECT_EQ((*img->Pix)[0], 10);
  EXPECT_EQ((*img->Pix)[4 * 2], 12);
  EXPECT_EQ((*img->Pix)[4 * 3], 110);

  coordImage other;
  other.r = {3, 4, 5, 6};
  auto o = NewImage(other);
  EXPECT_EQ((*o->Pix)[0], 3);
  EXPECT_EQ((*o->Pix)[1], 4);
  // Byte 13 is the green of the fourth pixel of the 2 x 2 copy, at (4, 5), hence 5.
  EXPECT_EQ((*o->Pix)[4 * 3 + 1], 5);
  // Inverted bounds give an empty image rather than a huge allocation.
  other.r = {5, 5, 0, 0};
  EXPECT_EQ(NewImage(other)->W, 0);
}

TEST(Image, IdsAreUniqueAcrossTasks) {
  std::vector<uint64_t> ids(4 * 200);
  std::vector<std::thread> tasks;
  for (int t = 0; t < 4; ++t) {
    tasks.emplace_back([&, t] {
      // Each thread fills its own 200 slots, so the shared vector needs no lock.
      for (int i = 0; i < 200; ++i) ids[size_t(t * 200 + i)] = NewImageRGBA(1, 1)->ID();
    });
  }
  for (auto& t : tasks) t.join();
  EXPECT_EQ(std::set<uint64_t>(ids.begin(), ids.end()).size(), ids.size());
}

TEST(Image, CanvasResizeRestoreUpload) {
  auto c = NewCanvas(4, 3);
  ASSERT_TRUE(c->Scene);
  EXPECT_EQ(c->Scene->Width, 4);
  EXPECT_EQ(c->Scene->Scale, 1);
  EXPECT_FALSE(c->Pix);
  c->Resize(8, 8);  // a canvas without pixels gets none
  EXPECT_FALSE(c->Pix);
  EXPECT_EQ(c->W, 8);
  EXPECT_EQ(c->Version(), 2u);

  auto img = NewImageRGBA(2, 2);
  EXPECT_EQ(img->Pix->size(), 16u);
  (*img->Pix)[0] = 5;
  img->Resize(1, 2);  // within capacity: old bytes kept
  EXPECT_EQ(img->Pix->size(), 8u);
  EXPECT_EQ((*img->Pix)[0], 5);
  img->Resize(10, 10);  // beyond: a new zeroed array
  EXPECT_EQ(img->Pix->size(), 400u);
  EXPECT_EQ((*img->Pix)[0], 0);

  int restored = 0, dropped = 0;
  img->Restore = [&] {
    ++restored;
    return std::vector<uint8_t>(400, 3);
  };
  img->Dropped = [&] {
    ++dropped;
    img->Pix.reset();
  };
  img->Uploaded();
  EXPECT_EQ(dropped, 1);
  // Uploaded ran Dropped, which released Pix, so this call has to go through Restore; the next one
  // finds the pixels in place and leaves the count at 1.
  EXPECT_EQ((*img->Pixels())[7], 3);
  img->Pixels();
  EXPECT_EQ(restored, 1);
}

}  // namespace
}  // namespace vexo::scene
