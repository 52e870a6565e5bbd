/*
 * Checks that the process back end is headless when no factory was set beforehand.
 */
#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/loop/loop.h"

namespace vexo::loop {
namespace {

TEST(ProcessBackendTest, TheNativeBuildRunsHeadless) {
  EXPECT_NE(dynamic_cast<headless::Backend*>(&ProcessBackend()), nullptr);
}

}  // namespace
}  // namespace vexo::loop
