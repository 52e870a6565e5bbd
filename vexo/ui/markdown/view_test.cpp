#include <gtest/gtest.h>

#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using testing::viewFixture;

TEST(ViewTest, Probe) {
  viewFixture f("# Hi\n\n- a\n- [x] b\n\n|a|b|\n|-|-|\n|1|2|\n\n```go\nfunc x() {}\n```\n");
  std::printf("%s\n", testing::dumpAccess(f.t->Host().access).c_str());
}

}  // namespace
}  // namespace vexo::ui::markdown
