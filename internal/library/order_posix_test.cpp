// The listings' name order lower-cases with the toolkit's generated tables; ICU (test-only)
// checks them over every code point.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "vexo/base/unicode.h"

namespace plenith::library {
namespace {

TEST(LibraryOrderTest, LowerCaseMatchesICU) {
  int64_t differ = 0;
  for (UChar32 r = 0; r <= 0x10FFFF; ++r) {
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    // Only what both Unicode versions know.
    if (!u_isdefined(r)) continue;
    char32_t ours = vexo::base::ToLower(static_cast<char32_t>(r));
    if (ours != static_cast<char32_t>(u_tolower(r))) {
      ADD_FAILURE() << std::hex << "U+" << r << ": " << static_cast<uint32_t>(ours) << " against ICU's " << u_tolower(r);
      if (++differ > 20) break;
    }
  }
}

}  // namespace
}  // namespace plenith::library
