#include "vexo/window/window.h"

#include <gtest/gtest.h>

namespace vexo::window {
namespace {

TEST(WindowTest, Placeholder) { SUCCEED(); }

}  // namespace
}  // namespace vexo::window
