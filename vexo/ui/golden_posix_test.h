// Pictures of the software renderer against committed goldens, for the toolkit's tests: with
// VEXO_UPDATE_GOLDENS set the picture is written instead (look at it before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vexo/base/file.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/headless.h"

namespace vexo::ui::testing {

// Anti-aliasing may move by a step; shapes, places and colours may not: at most one channel
// value in 400 may differ by more than 24.
inline void expectGolden(const RGBAImage& img, const std::string& file) {
  image::RGBA got{img.W, img.H, {}};
  for (int64_t y = 0; y < img.H; ++y) {
    const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
    got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
  }
  if (std::getenv("VEXO_UPDATE_GOLDENS") != nullptr) {
    auto png = image::EncodePNG(got);
    ASSERT_TRUE(png);
    ASSERT_TRUE(base::WriteFileAtomic(file, *png));
    return;
  }
  auto bytes = base::ReadFile(file);
  ASSERT_TRUE(bytes) << "no golden; run with VEXO_UPDATE_GOLDENS=1";
  auto want = image::DecodePNG(*bytes);
  ASSERT_TRUE(want);
  ASSERT_EQ(want->Width, got.Width);
  ASSERT_EQ(want->Height, got.Height);
  int64_t off = 0;
  for (size_t i = 0; i < got.Pix.size(); ++i) off += std::abs(int(got.Pix[i]) - int(want->Pix[i])) > 24;
  EXPECT_LE(off, int64_t(got.Pix.size() / 400)) << off << " channels differ";
}

}  // namespace vexo::ui::testing
