/*
 * Makes a real device, checks its pointers and lowest feature level, then releases the context and
 * device it was given; a second test checks the end of the system directory's path.
 */
#include "vexo/internal/gpu/d3d11/device/device.h"

#include <gtest/gtest.h>

namespace vexo::gpu::d3d11::device {
namespace {

TEST(Device, MakesOne) {
  auto d = New();
  ASSERT_TRUE(d) << d.error().Message();
  EXPECT_NE(d->D3D, nullptr);
  EXPECT_NE(d->Context, nullptr);
  EXPECT_GE(d->D3D->GetFeatureLevel(), D3D_FEATURE_LEVEL_10_0);
  d->Context->Release();
  d->D3D->Release();
}

TEST(Device, SystemDirEndsInSystem32) {
  std::wstring dir = SystemDir();
  ASSERT_GE(dir.size(), 8u);
  EXPECT_EQ(_wcsicmp(dir.substr(dir.size() - 8).c_str(), L"system32"), 0);
}

}  // namespace
}  // namespace vexo::gpu::d3d11::device
