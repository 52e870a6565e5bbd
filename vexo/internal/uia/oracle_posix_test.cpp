// The text pattern's character classes and case mapping against outside answers: word classes
// from Python's unicodedata (committed by tools/uia-oracle/word-classes.py) and the simple
// lower-case mapping from ICU.
#include <fstream>
#include <sstream>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include "vexo/base/source_path.h"
#include "vexo/base/unicode.h"
#include "vexo/internal/uia/text.h"

namespace vexo::uia {
namespace {

TEST(UIAOracle, WordClassesMatchUnicodeData) {
  std::ifstream in(base::SourcePath("vexo/internal/uia/testdata/word_classes.txt"));
  ASSERT_TRUE(in) << "missing word_classes.txt";
  std::string line;
  int64_t checked = 0, wrong = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    uint32_t first = 0, last = 0;
    int want = 0;
    fields >> std::hex >> first >> last >> std::dec >> want;
    for (uint32_t cp = first; cp <= last; ++cp) {
      ++checked;
      if (WordClass(cp) != want && ++wrong <= 10) {
        ADD_FAILURE() << fmt::format("U+{:04X}: {} against {}", cp, WordClass(cp), want);
      }
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(checked, 250000);
}

TEST(UIAOracle, LowerCaseMatchesICU) {
  int64_t wrong = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // Only where ICU's Unicode version assigns the character: ours may be newer.
    if (u_charType(static_cast<UChar32>(cp)) == U_UNASSIGNED) continue;
    const auto want = static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp)));
    if (base::ToLower(cp) != want && ++wrong <= 10) {
      ADD_FAILURE() << fmt::format("U+{:04X}: U+{:04X} against U+{:04X}", static_cast<uint32_t>(cp),
                                   static_cast<uint32_t>(base::ToLower(cp)),
                                   static_cast<uint32_t>(want));
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace vexo::uia
