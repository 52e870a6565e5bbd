#include <gtest/gtest.h>

#include "vexo/internal/raster/band.h"
#include "vexo/internal/raster/frame.h"

namespace vexo::raster {
namespace {

TEST(Raster, Placeholder) { EXPECT_EQ(to8(1), 255); }

}  // namespace
}  // namespace vexo::raster
