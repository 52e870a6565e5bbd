// The search lower-cases queries and texts with the toolkit's generated tables; ICU (test-only)
// checks the result over every code point that has a lower-case mapping.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "internal/cards/search.h"
#include "vexo/base/utf8.h"

namespace plenith::cards {
namespace {

TEST(SearchLowerTest, MatchesICU) {
  std::string upper, want;
  for (UChar32 r = 0; r <= 0x10FFFF; ++r) {
    if ((r >= 0xD800 && r <= 0xDFFF) || !u_isdefined(r) || u_tolower(r) == r) continue;
    upper += vexo::base::EncodeRune(char32_t(r));
    want += vexo::base::EncodeRune(char32_t(u_tolower(r)));
    // Kept apart, so that a difference names its place.
    upper += 'x';
    want += 'x';
  }
  ASSERT_GT(want.size(), 1000u);
  EXPECT_EQ(searchQuery(upper), want);
}

}  // namespace
}  // namespace plenith::cards
