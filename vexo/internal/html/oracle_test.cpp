// Our trees against html5lib's over the oracle corpus.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "vexo/internal/html/corpus_test.h"
#include "vexo/internal/html/tree.h"

namespace vexo::html {
namespace {

// Entries whose trees differ, and why.
const std::set<std::string> kKnown = {
    // html5lib keeps the line feed after "<pre>" inside a table cell; the standard (and
    // browsers) drop it, as the parser does.
    "commonmark-148",
    // Content misplaced in a table: no foster parenting (see tree.h), it stays in the row.
    "commonmark-191",
};

TEST(Oracle, TreesMatchHTML5Lib) {
  auto corpus = testing::ReadCorpus();
  ASSERT_GT(corpus.size(), 600u);
  int differ = 0;
  for (const auto& e : corpus) {
    auto t = Parse(e.html);
    ASSERT_TRUE(t.has_value()) << e.name;
    std::string got = Dump(**t);
    if (kKnown.count(e.name)) continue;
    if (got != e.tree) differ++;
    EXPECT_EQ(got, e.tree) << e.name << "\n" << e.html;
  }
  EXPECT_EQ(differ, 0);
}

}  // namespace
}  // namespace vexo::html
