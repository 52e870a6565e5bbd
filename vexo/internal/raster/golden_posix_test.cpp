// Renders fixed scenes and compares them with the PNG files in testdata. After an intended
// change, run with VEXO_UPDATE_GOLDENS=1 to rewrite the files, and look at them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vexo/base/source_path.h"
#include "vexo/internal/raster/png_posix_test.h"
#include "vexo/internal/raster/raster.h"
#include "vexo/internal/raster/scenes_test.h"

namespace vexo::raster {
namespace {

const std::string dir = base::SourcePath("vexo/internal/raster/testdata");

// Premultiplied BGRA to straight RGBA, as PNG keeps it.
testing::Png toPng(const Image& img) {
  testing::Png p;
  p.W = img.W;
  p.H = img.H;
  p.Pix = img.RGBA();
  for (size_t i = 0; i < p.Pix.size(); i += 4) {
    uint8_t a = p.Pix[i + 3];
    for (int c = 0; c < 3; ++c) {
      p.Pix[i + size_t(c)] = a == 0 ? 0 : uint8_t(std::min(255, (p.Pix[i + size_t(c)] * 255 + a / 2) / a));
    }
  }
  return p;
}

TEST(Golden, Scenes) {
  for (float k : {1.0f, 1.5f}) {
    for (const auto& [name, s] : testing::GoldenScenes(k)) {
      std::string file = dir + "/" + name + (k == 1 ? "@1" : "@1.5") + ".png";
      SCOPED_TRACE(file);
      Renderer r;
      r.Render(*s);
      // Small differences in floating-point rounding between compilers are fine.
      testing::CompareGolden(file, toPng(r.Image), 2, 8, 1000);
    }
  }
}

}  // namespace
}  // namespace vexo::raster
