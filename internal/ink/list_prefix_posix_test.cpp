// The list-prefix matcher against RE2 on generated lines (RE2 is a native test-only oracle).
#include <gtest/gtest.h>

#include <random>

#include <re2/re2.h>

#include "internal/ink/tables.h"

namespace plenith::ink {
namespace {

TEST(Tables, ListPrefixMatchesRE2OnGeneratedLines) {
  const RE2 re(R"(^(\s*)(#{1,6}\s+|>\s?|[-*+]\s+\[[ xX]\]\s+|[-*+]\s+|\d+[.)]\s+)?)");
  ASSERT_TRUE(re.ok());
  // Pieces that the alternatives hinge on, ASCII and not: \v, no-break and em spaces and
  // Arabic-Indic digits are neither white space nor digits here.
  const std::vector<std::string> pieces{" ",  "\t", "\n", "\r", "\f", "\v", "#",  "##",
                                        ">",  "-",  "*",  "+",  "[",  "]",  "x",  "X",
                                        "[ ]", "[x]", "1", "42", ".", ")", "a", "\u00a0",
                                        "\u2003", "\u0663", "######", "#######"};
  std::mt19937_64 rng(164);
  for (int i = 0; i < 200000; ++i) {
    std::string line;
    const int n = int(rng() % 9);
    for (int k = 0; k < n; ++k) line += pieces[rng() % pieces.size()];
    re2::StringPiece indent, mark;
    ASSERT_TRUE(RE2::PartialMatch(line, re, &indent, &mark));
    const listPrefix got = listPrefixPattern(line);
    ASSERT_EQ(got.indent, indent.size()) << ::testing::PrintToString(line);
    ASSERT_EQ(got.mark, mark.data() ? mark.size() : 0) << ::testing::PrintToString(line);
  }
}

}  // namespace
}  // namespace plenith::ink
