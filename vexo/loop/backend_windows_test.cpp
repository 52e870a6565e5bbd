#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/loop/internal.h"
#include "vexo/loop/loop.h"

namespace vexo::loop {
namespace {

// A Windows program runs on Win32 windows; a test may still choose the headless back end.
TEST(ProcessBackendTest, TheWindowsBuildMakesTheWin32BackEndUnlessOneIsChosen) {
  EXPECT_EQ(detail::newBuildBackend()->Name(), "windows/webview2");
  auto chosen = headless::New();
  SetNewBackend([chosen] { return chosen; });
  EXPECT_EQ(&ProcessBackend(), chosen.get());
}

}  // namespace
}  // namespace vexo::loop
