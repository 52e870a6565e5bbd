#include "vexo/base/strings.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

TEST(Strings, TrimAndLower) {
  EXPECT_EQ(TrimSpace(" \t\r\n\v\fa b\f\v\n"), "a b");
  EXPECT_EQ(TrimSpace("   "), "");
  // Only ASCII white space is trimmed: a no-break space is content.
  EXPECT_EQ(TrimSpace("\xC2\xA0x"), "\xC2\xA0x");
  EXPECT_EQ(ASCIILower("Ctrl+Ä+Z"), "ctrl+Ä+z");
}

TEST(Strings, UnixLineEnds) {
  EXPECT_EQ(UnixLineEnds("a\r\nb\rc\n\r\r\n\n"), "a\nb\nc\n\n\n\n");
  EXPECT_EQ(UnixLineEnds("plain\n"), "plain\n");
  EXPECT_EQ(UnixLineEnds("\r"), "\n");
}

}  // namespace
}  // namespace vexo::base
