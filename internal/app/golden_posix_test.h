// Pictures of the software renderer against committed goldens: with VEXO_UPDATE_GOLDENS set
// the picture is written instead (look at it before committing).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "internal/doc/canvas.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/text/system.h"
#include "vexo/ui/headless.h"

namespace plenith::app::testing {

// The system's fonts, shared by the goldens.
inline vexo::text::System& goldenText() {
  static vexo::text::System sys;
  return sys;
}

// A 48 × 32 picture asset of a blue-green gradient, as a canvas keeps it.
inline std::shared_ptr<doc::Asset> gradientPicture(const doc::ID& id) {
  vexo::image::RGBA img;
  img.Width = 48, img.Height = 32;
  for (int64_t y = 0; y < img.Height; ++y) {
    for (int64_t x = 0; x < img.Width; ++x) {
      img.Pix.insert(img.Pix.end(), {uint8_t(40 + x * 4), uint8_t(90 + y * 4), 200, 255});
    }
  }
  auto asset = std::make_shared<doc::Asset>();
  asset->ID = id;
  asset->W = img.Width, asset->H = img.Height;
  asset->Src = "data:image/png;base64," +
               vexo::base::Base64Encode(vexo::image::EncodePNG(img).value());
  return asset;
}

// Compares within a tolerance: glyph rasterisation may move by a rounding step between
// builds, so up to maxOff channel values may differ by more than 4, none by more than 96.
inline void expectGolden(const vexo::ui::RGBAImage& img, const std::string& file,
                         int64_t maxOff) {
  vexo::image::RGBA got{img.W, img.H, {}};
  for (int64_t y = 0; y < img.H; ++y) {
    const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
    got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
  }
  if (std::getenv("VEXO_UPDATE_GOLDENS") != nullptr) {
    auto png = vexo::image::EncodePNG(got);
    ASSERT_TRUE(png);
    ASSERT_TRUE(vexo::base::WriteFileAtomic(file, *png));
    return;
  }
  auto bytes = vexo::base::ReadFile(file);
  ASSERT_TRUE(bytes) << "no golden; run with VEXO_UPDATE_GOLDENS=1";
  auto want = vexo::image::DecodePNG(*bytes);
  ASSERT_TRUE(want);
  ASSERT_EQ(want->Width, got.Width);
  ASSERT_EQ(want->Height, got.Height);
  int64_t off = 0;
  int worst = 0;
  for (size_t i = 0; i < got.Pix.size(); ++i) {
    int d = std::abs(int(got.Pix[i]) - int(want->Pix[i]));
    worst = std::max(worst, d);
    off += d > 4;
  }
  EXPECT_LE(off, maxOff);
  EXPECT_LE(worst, 96);
}

}  // namespace plenith::app::testing
