// JPEG files tagged with each EXIF orientation (the committed decoder seeds: one picture, only
// the tag differs) come out of DecodeBitmap upright.
#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/bitmap.h"
#include "vexo/ui/engine/internal.h"

namespace vexo::ui {

using namespace detail;
namespace {

// Records a failure and returns null when the file cannot be read or decoded, so the caller has to
// assert on the result before using it.
std::shared_ptr<Bitmap> seed(int o) {
  std::string file = base::SourcePath("fuzz/seeds/jpeg/exif-orientation-" + std::to_string(o) + "-10x6.jpg");
  auto bytes = base::ReadFile(file);
  EXPECT_TRUE(bytes) << file;
  if (!bytes) return nullptr;
  auto bm = DecodeBitmap(*bytes);
  EXPECT_TRUE(bm) << file << ": " << bm.error().Message();
  return bm ? *bm : nullptr;
}

TEST(Bitmap, ExifTaggedJpegsComeOutUpright) {
  // Orientation 1 is not turned by the decoder, so this picture serves as the reference for the
  // other seven.
  std::shared_ptr<Bitmap> plain = seed(1);
  ASSERT_TRUE(plain);
  const scene::Image& src = *plain->img;
  ASSERT_EQ(src.W, 10);
  ASSERT_EQ(src.H, 6);
  auto px = [](const scene::Image& im, int64_t x, int64_t y) {
    size_t i = size_t((y * im.W + x) * 4);
    return std::array<uint8_t, 4>{(*im.Pix)[i], (*im.Pix)[i + 1], (*im.Pix)[i + 2], (*im.Pix)[i + 3]};
  };
  // Where the source pixel (x, y) of the 10 x 6 picture lands.
  auto land = [](int o, int64_t x, int64_t y) -> std::pair<int64_t, int64_t> {
    // The inverse of the switch in orient, which goes from output to source. For 6, orient reads
    // source (y, 5 - x), so source (x, y) lands at (5 - y, x).
    switch (o) {
      case 2: return {9 - x, y};
      case 3: return {9 - x, 5 - y};
      case 4: return {x, 5 - y};
      case 5: return {y, x};
      case 6: return {5 - y, x};
      case 7: return {5 - y, 9 - x};
      case 8: return {y, 9 - x};
      default: return {x, y};
    }
  };
  for (int o = 2; o <= 8; o++) {
    SCOPED_TRACE(o);
    std::shared_ptr<Bitmap> bm = seed(o);
    ASSERT_TRUE(bm);
    const scene::Image& out = *bm->img;
    bool turned = o >= 5;
    ASSERT_EQ(out.W, turned ? 6 : 10);
    ASSERT_EQ(out.H, turned ? 10 : 6);
    EXPECT_EQ(bm->imageSize(), turned ? std::make_pair(6.0f, 10.0f) : std::make_pair(10.0f, 6.0f));
    for (int64_t y = 0; y < 6; y++) {
      for (int64_t x = 0; x < 10; x++) {
        auto [lx, ly] = land(o, x, y);
        // The loops run over the source, and land sends no two pixels to one place, so the 60
        // checks cover the whole output too.
        ASSERT_EQ(px(out, lx, ly), px(src, x, y)) << "source pixel " << x << "," << y;
      }
    }
  }
}

}  // namespace
}  // namespace vexo::ui
