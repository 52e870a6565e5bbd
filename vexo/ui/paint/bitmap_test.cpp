/*
 * Checks the orientation parser, the pixel turning, the halved levels, release and restore, and a
 * canvas drawn from inside an engine's paint. Pictures mostly come from numbered, whose pixels
 * spell out their own position, so a misplaced or badly averaged pixel shows in its value; at
 * reads one back. The parser gets JPEG bytes built by hand that hold just the segments it walks,
 * not a decodable image.
 */
#include "vexo/ui/bitmap.h"

#include <gtest/gtest.h>

#include "vexo/internal/text/fake_engine.h"
#include "vexo/ui/engine/internal.h"
#include "vexo/ui/headless.h"

namespace vexo::ui {

using namespace detail;
namespace {

// A w x h picture whose pixel (x, y) is (x, y, 10x + y, 255).
image::RGBA numbered(int64_t w, int64_t h) {
  image::RGBA p{w, h, {}, true};
  for (int64_t y = 0; y < h; y++)
    for (int64_t x = 0; x < w; x++) p.Pix.insert(p.Pix.end(), {uint8_t(x), uint8_t(y), uint8_t(10 * x + y), 255});
  return p;
}

std::array<uint8_t, 4> at(const scene::Image& im, int64_t x, int64_t y) {
  const auto& p = *im.Pix;
  size_t i = size_t((y * im.W + x) * 4);
  return {p[i], p[i + 1], p[i + 2], p[i + 3]};
}

// JPEG bytes up to an APP1 segment carrying one orientation entry.
std::vector<uint8_t> jpegWithOrientation(uint16_t value, bool little) {
  // Both orders lay out 22 bytes: the 8-byte header pointing at offset 8, an entry count of 1,
  // then tag 0x0112, type 3, count 1 and the value padded to four bytes.
  std::vector<uint8_t> tiff = little ? std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                                            0x12, 0x01, 3, 0, 1, 0, 0, 0,
                                                            uint8_t(value), uint8_t(value >> 8), 0, 0}
                                     : std::vector<uint8_t>{'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1,
                                                            0x01, 0x12, 0, 3, 0, 0, 0, 1,
                                                            uint8_t(value >> 8), uint8_t(value), 0, 0};
  std::vector<uint8_t> b = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 1, 2};  // an APP0 segment first
  // The length covers itself and the six Exif bytes: 22 + 8 = 30.
  size_t L = tiff.size() + 8;
  b.insert(b.end(), {0xFF, 0xE1, uint8_t(L >> 8), uint8_t(L), 'E', 'x', 'i', 'f', 0, 0});
  b.insert(b.end(), tiff.begin(), tiff.end());
  b.insert(b.end(), {0xFF, 0xDA, 0, 2});
  return b;
}

TEST(Bitmap, ExifOrientation) {
  EXPECT_EQ(exifOrientation(jpegWithOrientation(6, true)), 6);
  EXPECT_EQ(exifOrientation(jpegWithOrientation(3, false)), 3);
  EXPECT_EQ(exifOrientation(jpegWithOrientation(9, true)), 0);
  std::vector<uint8_t> cut = jpegWithOrientation(6, true);
  // Removes the four closing scan bytes and six of the 22 TIFF bytes.
  cut.resize(cut.size() - 10);  // the segment now reaches past the data
  EXPECT_EQ(exifOrientation(cut), 0);
  std::vector<uint8_t> png = jpegWithOrientation(6, true);
  png[0] = 0x89;
  EXPECT_EQ(exifOrientation(png), 0);
  EXPECT_EQ(exifOrientation({}), 0);
  // An offset of 4 would put the directory inside the 8-byte header.
  EXPECT_EQ(tiffOrientation(std::vector<uint8_t>{'I', 'I', 42, 0, 4, 0, 0, 0}), 0);
}

TEST(Bitmap, OrientationsMapPixels) {
  auto src = scene::NewImageRGBA(4, 2);
  image::RGBA pic = numbered(4, 2);
  *src->Pix = pic.Pix;
  // The first pixel fixes the source corner and its neighbour the direction, and that pair differs
  // in all eight cases.
  const struct {
    int o;
    int64_t w, h;
    // The source pixel that lands at the output's top-left and at its (1, 0).
    std::array<int64_t, 2> tl, next;
  } cases[] = {
      {1, 4, 2, {0, 0}, {1, 0}}, {2, 4, 2, {3, 0}, {2, 0}}, {3, 4, 2, {3, 1}, {2, 1}},
      {4, 4, 2, {0, 1}, {1, 1}}, {5, 2, 4, {0, 0}, {0, 1}}, {6, 2, 4, {0, 1}, {0, 0}},
      {7, 2, 4, {3, 1}, {3, 0}}, {8, 2, 4, {3, 0}, {3, 1}},
  };
  for (const auto& c : cases) {
    auto out = orient(*src, c.o);
    EXPECT_EQ(out->W, c.w) << c.o;
    EXPECT_EQ(out->H, c.h) << c.o;
    EXPECT_EQ(at(*out, 0, 0), at(*src, c.tl[0], c.tl[1])) << c.o;
    EXPECT_EQ(at(*out, 1, 0), at(*src, c.next[0], c.next[1])) << c.o;
    EXPECT_NE(out->ID(), src->ID());
  }
}

TEST(Bitmap, MipLevels) {
  Bitmap one;
  one.Update(numbered(1, 1));
  EXPECT_EQ(one.smaller(16), one.img);
  Bitmap b;
  b.Update(numbered(3, 3));
  EXPECT_EQ(b.smaller(1.9f), b.img);
  // log2(3.9) is about 1.96, which rounds down to one halving, and 3 x 3 halves to 2 x 2.
  auto half = b.smaller(3.9f);
  EXPECT_EQ(half->W, 2);
  EXPECT_EQ(half->H, 2);
  // Rounded means of 2 x 2 blocks, the last column and row repeated.
  EXPECT_EQ(at(*half, 0, 0), (std::array<uint8_t, 4>{1, 1, 6, 255}));  // (0+1+0+1+2)/4
  // The block at (1, 1) falls on source pixel (2, 2) four times, hence 10 * 2 + 2 = 22.
  EXPECT_EQ(at(*half, 1, 1), (std::array<uint8_t, 4>{2, 2, 22, 255}));
  auto quarter = b.smaller(4);
  EXPECT_EQ(quarter->W, 1);
  EXPECT_EQ(b.levels.size(), 2u);
  EXPECT_EQ(b.smaller(64), b.levels[1]);  // no level below 1 x 1
  // New pixels of the same size recompute the kept levels before their next use.
  uint64_t v = b.levels[0]->Version();
  image::RGBA white{3, 3, std::vector<uint8_t>(36, 255), true};
  b.Update(white);
  // Update has only zeroed fresh; this call does the recomputing, in place, which raises the
  // version checked next.
  EXPECT_EQ(at(*b.smaller(2), 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_GT(b.levels[0]->Version(), v);
}

TEST(Bitmap, UpdateKeepsTheImageOfTheSameSize) {
  Bitmap b;
  b.Update(numbered(2, 2));
  auto first = b.img;
  uint64_t v = first->Version();
  b.Update(numbered(2, 2));
  EXPECT_EQ(b.img, first);
  EXPECT_GT(b.img->Version(), v);
  b.Update(numbered(3, 2));
  EXPECT_NE(b.img->ID(), first->ID());
  EXPECT_EQ(b.Size(), std::make_pair(int64_t(3), int64_t(2)));
  // Straight colour is premultiplied on the way in.
  b.Update(image::RGBA{1, 1, {200, 100, 0, 128}, false});
  EXPECT_EQ(at(*b.img, 0, 0), (std::array<uint8_t, 4>{100, 50, 0, 128}));
  // Without encoded bytes to come back from, pixels are never released.
  b.ReleasePixels();
  EXPECT_FALSE(b.released);
  EXPECT_TRUE(b.img->Pix);
}

TEST(Bitmap, DecodeReleaseAndRestore) {
  image::RGBA pic = numbered(4, 4);
  // PNG stores straight colour; with alpha 255 throughout, premultiplying on decode leaves the
  // numbers alone.
  pic.Premultiplied = false;
  auto png = image::EncodePNG(pic);
  ASSERT_TRUE(png);
  auto bm = DecodeBitmap(*png);
  ASSERT_TRUE(bm);
  Bitmap& b = **bm;
  EXPECT_EQ(b.imageSize(), std::make_pair(4.0f, 4.0f));
  // Copies of the vectors, since ReleasePixels lets go of the ones the images hold.
  auto kept = *b.img->Pix;
  auto level = *b.smaller(2)->Pix;
  b.ReleasePixels();
  EXPECT_TRUE(b.released);
  EXPECT_FALSE(b.img->Pix);
  EXPECT_FALSE(b.levels[0]->Pix);
  EXPECT_EQ(*b.img->Pixels(), kept);
  // The level comes back by decoding the PNG and halving once, not from the full image's restored
  // pixels.
  EXPECT_EQ(*b.levels[0]->Pixels(), level);
  // After an upload the Dropped hook frees the pixels again.
  b.img->Uploaded();
  EXPECT_FALSE(b.img->Pix);
  EXPECT_FALSE(DecodeBitmap("not a picture"));
}

TEST(Bitmap, RegionSizes) {
  EXPECT_EQ(regionSize(100, 30, 0, 0), std::make_pair(int64_t(128), int64_t(64)));
  EXPECT_EQ(regionSize(100, 30, 200, 100), std::make_pair(int64_t(200), int64_t(100)));
  // 256 is 156 more than needed, where less than 128 is allowed; the 90 in the next case is too
  // narrow.
  EXPECT_EQ(regionSize(100, 30, 256, 100), std::make_pair(int64_t(128), int64_t(64)));
  EXPECT_EQ(regionSize(100, 30, 90, 100), std::make_pair(int64_t(128), int64_t(64)));
}

TEST(Canvas, DrawPaintsItsOwnSceneAndListsIt) {
  static text::System sys([] { return std::make_unique<text::fakeEngine>(); });
  Headless host;
  engine e([](Context&) {}, &host, &sys);
  auto cv = NewCanvas(50, 40);
  EXPECT_EQ(cv->Size(), std::make_pair(int64_t(50), int64_t(40)));
  EXPECT_EQ(cv->Bitmap()->img, cv->img);
  node root;
  root.w = root.h = 100;
  setInk(&root, 0, 0, 100, 100);
  // Draw runs inside the engine's paint, so p carries the outer scene whose Canvases list should
  // receive the image.
  root.paint.edit().paintAfterFn = [&](Painter& p, Rect) {
    cv->Draw(p, [](Painter& q) { q.Fill({0, 0, 80, 80}, RGB(255, 0, 0)); });
  };
  e.c.root = &root;
  e.painted = {100, 100, 2};
  uint64_t v = cv->img->Version();
  e.paint();
  EXPECT_GT(cv->img->Version(), v);
  ASSERT_EQ(e.scene->Canvases.size(), 1u);
  EXPECT_EQ(e.scene->Canvases[0], cv->img);
  const scene::Scene& inner = *cv->img->Scene;
  EXPECT_EQ(inner.Scale, 1);
  ASSERT_EQ(inner.Ops.size(), 1u);
  // The fill is recorded at its full 80 x 80 although the canvas is 50 x 40: Draw covers the whole
  // image, so paint adds no clip.
  EXPECT_EQ(inner.Ops[0].Rect, (scene::Rect{0, 0, 80, 80}));
  cv->resize(10, 0);
  EXPECT_EQ(cv->Size(), std::make_pair(int64_t(10), int64_t(1)));
  EXPECT_NE(cv->Bitmap()->img, nullptr);
}

}  // namespace
}  // namespace vexo::ui
