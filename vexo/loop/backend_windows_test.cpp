#include <gtest/gtest.h>

#include "vexo/internal/headless/backend.h"
#include "vexo/loop/loop.h"

namespace vexo::loop {
namespace {

// A Windows program must never run headless by accident; a test asks for it.
TEST(ProcessBackendTest, TheWindowsBuildStopsWithoutItsBackEndUnlessOneIsChosen) {
  auto msg = base::CatchFatal([] { (void)ProcessBackend(); });
  ASSERT_TRUE(msg);
  EXPECT_NE(msg->find("no Windows back end"), std::string::npos) << *msg;
  auto chosen = headless::New();
  SetNewBackend([chosen] { return chosen; });
  EXPECT_EQ(&ProcessBackend(), chosen.get());
}

}  // namespace
}  // namespace vexo::loop
