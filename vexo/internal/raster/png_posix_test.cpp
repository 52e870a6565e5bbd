/*
 * Reads and writes PNGs through libpng's simplified API and checks rendered images against golden
 * files, or rewrites those files when an environment variable is set.
 */
#include "vexo/internal/raster/png_posix_test.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vexo::raster::testing {

bool WritePng(const std::string& path, const Png& img) {
  png_image p;
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  p.width = png_uint_32(img.W);
  p.height = png_uint_32(img.H);
  p.format = PNG_FORMAT_RGBA;
  // A row stride of 0 means tightly packed rows, so Pix must hold W * H * 4 bytes.
  return png_image_write_to_file(&p, path.c_str(), 0, img.Pix.data(), 0, nullptr) != 0;
}

bool ReadPng(const std::string& path, Png& img) {
  png_image p;
  std::memset(&p, 0, sizeof p);
  p.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&p, path.c_str())) return false;
  p.format = PNG_FORMAT_RGBA;
  img.W = p.width;
  img.H = p.height;
  img.Pix.assign(PNG_IMAGE_SIZE(p), 0);
  if (!png_image_finish_read(&p, nullptr, img.Pix.data(), 0, nullptr)) {
    png_image_free(&p);
    return false;
  }
  return true;
}

void CompareGolden(const std::string& file, const Png& got, int near, int worst, int64_t share) {
  if (std::getenv("VEXO_UPDATE_GOLDENS") != nullptr) {
    EXPECT_TRUE(WritePng(file, got)) << file;
    return;
  }
  Png want;
  ASSERT_TRUE(ReadPng(file, want)) << file << ": missing golden; run with VEXO_UPDATE_GOLDENS=1";
  // A size mismatch returns here, before the loop indexes want.Pix by got's length.
  ASSERT_EQ(got.W, want.W) << file;
  ASSERT_EQ(got.H, want.H) << file;
  int most = 0;
  int64_t off = 0;
  for (size_t i = 0; i < got.Pix.size(); ++i) {
    int d = std::abs(int(got.Pix[i]) - int(want.Pix[i]));
    most = std::max(most, d);
    if (d > near) ++off;
  }
  EXPECT_LE(most, worst) << file;
  // Counts bytes, not pixels, with integer division: a 100 x 100 image has 40000 bytes, so a share
  // of 1000 allows 40 beyond near.
  EXPECT_LE(off, int64_t(got.Pix.size()) / share) << file;
}

}  // namespace vexo::raster::testing
