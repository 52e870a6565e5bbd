/*
 * Checks Quote against a table of inputs and exact literals.
 */
#include "vexo/base/format.h"

#include <gtest/gtest.h>

namespace vexo::base {
namespace {

TEST(Quote, EscapesLikeAPercentQVerb) {
  // The explicit length of 3 keeps the leading NUL, which would otherwise end that input at once.
  struct Case {
    std::string in, want;
  } cases[] = {
      {"", R"("")"},
      {"abc", R"("abc")"},
      {"say \"hi\"\\", R"("say \"hi\"\\")"},
      {"\a\b\f\n\r\t\v", R"("\a\b\f\n\r\t\v")"},
      {std::string("\x00\x1f\x7f", 3), R"("\x00\x1f\x7f")"},
      {"caf\xC3\xA9 \xE6\x97\xA5", "\"caf\xC3\xA9 \xE6\x97\xA5\""},
      {"\xFF", R"("\xff")"},
      {"\xE2\x80\xA8", R"("\u2028")"},
      {"\xC2\xAD", R"("\u00ad")"},
  };
  // The wanted text labels a failure, as inputs can be unprintable.
  for (const auto& c : cases) EXPECT_EQ(Quote(c.in), c.want) << c.want;
}

}  // namespace
}  // namespace vexo::base
