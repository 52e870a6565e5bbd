// The search text's lower-casing against ICU's simple mapping over every code point.
#include <unicode/uchar.h>

#include <gtest/gtest.h>

#include "internal/pdftext/search.h"
#include "vexo/base/utf8.h"

namespace plenith::pdftext {
namespace {

// Compares whole strings first and goes rune by rune only when they differ, to name the code
// points.
TEST(SearchText, LowerCaseAgainstICU) {
  std::u32string all;
  std::string want;
  for (char32_t r = 0; r <= 0x10FFFF; ++r) {
    // Surrogates are no scalar values; searchText would turn them into U+FFFD.
    if (r >= 0xD800 && r <= 0xDFFF) continue;
    all.push_back(r);
    vexo::base::AppendRune(want, char32_t(u_tolower(UChar32(r))));
  }
  const std::string got = searchText(all);
  ASSERT_EQ(vexo::base::RuneCount(got), int64_t(all.size()));
  if (got == want) return;
  int64_t shownDiffs = 0;
  size_t i = 0, j = 0;
  for (char32_t r : all) {
    auto a = vexo::base::DecodeRune(std::string_view(got).substr(i));
    auto b = vexo::base::DecodeRune(std::string_view(want).substr(j));
    // Reports the first 20 differences at most.
    if (a.rune != b.rune && shownDiffs++ < 20)
      ADD_FAILURE() << std::hex << "U+" << uint32_t(r) << ": " << uint32_t(a.rune) << " against ICU's " << uint32_t(b.rune);
    // Each string has its own offset, as two different lower-case runes may take different numbers
    // of bytes.
    i += size_t(a.size);
    j += size_t(b.size);
  }
}

}  // namespace
}  // namespace plenith::pdftext
