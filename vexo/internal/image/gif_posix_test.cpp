// The GIF decoder against giflib, in process: GIFs written by giflib's own encoder (real LZW
// compression) and the committed seed GIFs must give the same frames, index for index.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "vexo/base/source_path.h"
#include "vexo/internal/image/gif.h"
#include "vexo/internal/image/giflib_memory_test.h"

namespace vexo::image {
namespace {

using testing::giflibRead;
using testing::giflibSink;
using testing::giflibSource;
using testing::giflibSpew;
using testing::giflibWrite;

// A GIF of frames written by giflib, each frame's pixels from a pattern with long runs and
// noise, so that the encoder makes long codes, full tables and clears.
std::string giflibGIF(int w, int h, int frames, int colors, uint32_t seed) {
  giflibSink s;
  int err = 0;
  GifFileType* g = EGifOpen(&s, giflibWrite, &err);
  EXPECT_NE(g, nullptr);
  ColorMapObject* map = GifMakeMapObject(colors, nullptr);
  for (int i = 0; i < colors; ++i) map->Colors[i] = {GifByteType(i), GifByteType(i * 3), GifByteType(255 - i)};
  g->SWidth = w;
  g->SHeight = h;
  g->SColorResolution = 8;
  g->SBackGroundColor = 0;
  g->SColorMap = map;
  uint32_t x = seed;
  for (int f = 0; f < frames; ++f) {
    SavedImage* im = GifMakeSavedImage(g, nullptr);
    im->ImageDesc = {0, 0, w, h, f % 2 == 1, nullptr};
    im->RasterBits = static_cast<GifByteType*>(malloc(size_t(w * h)));
    for (int i = 0; i < w * h; ++i) {
      x = x * 1664525u + 1013904223u;
      im->RasterBits[i] = GifByteType((x >> 28) < 3 ? (x >> 8) % uint32_t(colors) : (i / 7 + f) % colors);
    }
    GraphicsControlBlock gcb{.DisposalMode = f % 4, .UserInputFlag = false, .DelayTime = f * 3,
                             .TransparentColor = f % 3 == 0 ? NO_TRANSPARENT_COLOR : 1};
    EGifGCBToSavedExtension(&gcb, g, f);
  }
  EXPECT_EQ(giflibSpew(g), GIF_OK);
  return s.out;
}

void sameAsGiflib(std::string_view bytes, const std::string& name) {
  giflibSource src{bytes};
  int err = 0;
  GifFileType* g = DGifOpen(&src, giflibRead, &err);
  ASSERT_NE(g, nullptr) << name;
  int slurped = DGifSlurp(g);
  auto ours = DecodeGIF(bytes);
  if (slurped != GIF_OK) {
    // giflib gives up on the whole file; ours keeps what came before the break.
    if (ours) {
      EXPECT_TRUE(ours->Truncated || ours->Frames.size() < size_t(g->ImageCount)) << name;
    }
    DGifCloseFile(g, &err);
    return;
  }
  ASSERT_TRUE(ours) << name << ": " << ours.error().Message();
  EXPECT_EQ(ours->Width, g->SWidth) << name;
  EXPECT_EQ(ours->Height, g->SHeight) << name;
  ASSERT_EQ(ours->Frames.size(), size_t(g->ImageCount)) << name;
  for (int i = 0; i < g->ImageCount; ++i) {
    const SavedImage& im = g->SavedImages[i];
    const GIFFrame& f = ours->Frames[size_t(i)];
    EXPECT_EQ(f.W, im.ImageDesc.Width) << name << " frame " << i;
    EXPECT_EQ(f.H, im.ImageDesc.Height) << name << " frame " << i;
    std::vector<uint8_t> want(im.RasterBits, im.RasterBits + size_t(f.W * f.H));
    EXPECT_EQ(f.Index, want) << name << " frame " << i;
    GraphicsControlBlock gcb;
    if (DGifSavedExtensionToGCB(g, i, &gcb) == GIF_OK) {
      EXPECT_EQ(f.Delay, gcb.DelayTime) << name << " frame " << i;
      EXPECT_EQ(f.Disposal, gcb.DisposalMode) << name << " frame " << i;
      EXPECT_EQ(f.Transparent, gcb.TransparentColor) << name << " frame " << i;
    }
  }
  DGifCloseFile(g, &err);
}

TEST(GIFOracle, GiflibEncodedFrames) {
  int n = 0;
  for (auto [w, h, frames, colors] : std::vector<std::array<int, 4>>{
           {1, 1, 2, 2}, {17, 9, 3, 4}, {64, 64, 4, 16}, {300, 120, 3, 256}, {641, 3, 2, 128}}) {
    ++n;
    sameAsGiflib(giflibGIF(w, h, frames, colors, uint32_t(n)), "giflib " + std::to_string(n));
  }
}

TEST(GIFOracle, SeedFiles) {
  auto dir = base::SourcePath("fuzz/seeds/gif");
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(e.path(), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    sameAsGiflib(ss.str(), e.path().filename().string());
    ++files;
  }
  EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace vexo::image
