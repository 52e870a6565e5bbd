// The CommonMark examples and the GFM extension examples, committed as JSON by
// tools/commonmark-examples. Every CommonMark example must pass with no extension bits.
#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/examples_test.h"

namespace vexo::ui::markdown::parser {
namespace {

using testing::Example;
using testing::loadExamples;

// Each example gets a document of its own, so link definitions of one cannot reach the next.
std::string render(std::string_view markdown, Extensions ext) {
  auto d = Document::New(ext);
  d->Set(markdown);
  return d->HTML();
}

TEST(CommonMarkTest, EveryExamplePasses) {
  // The exact count below keeps a shortened example file from passing unnoticed.
  const auto examples = loadExamples("commonmark.json");
  ASSERT_EQ(examples.size(), 652u);
  int passed = 0;
  for (const Example& e : examples) {
    const std::string got = render(e.markdown, 0);
    // Passes are counted by hand and failures added without stopping, so one run reports all the
    // examples that differ.
    if (got == e.html) passed++;
    else ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\n--- markdown\n" << e.markdown
                       << "--- want\n" << e.html << "--- got\n" << got;
  }
  std::printf("commonmark: %d of %zu examples pass\n", passed, examples.size());
}

// Where this parser's HTML differs from the GFM examples on purpose.
struct Deviation {
  // Compared with an example's whole section name, so an entry covers the full section and not
  // single examples.
  std::string_view section;
  std::string_view reason;
  // Rewrites the expected HTML into ours; none means the example is not compared.
  std::string (*expect)(std::string html);
};

// The search goes on after the inserted text, so a replacement that contains the searched text is
// not replaced again: "aa" with "a" to "ab" gives "abab". The searched text must not be empty.
std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) s.replace(at, from.size(), to);
  return s;
}

const Deviation kDeviations[] = {
    {"Disallowed Raw HTML (extension)",
     "no tag filter: raw HTML passes through unchanged, the writer renders rather than sanitises", nullptr},
    {"Task list items (extension)", "the check box is written type first and closed with \" />\"",
     [](std::string html) {
       // The two spellings cannot overlap, and what is written starts with the type attribute,
       // which neither search matches, so the order of the two calls does not matter.
       html = replaceAll(html, "<input checked=\"\" disabled=\"\" type=\"checkbox\">",
                         "<input type=\"checkbox\" checked=\"\" disabled=\"\" />");
       return replaceAll(html, "<input disabled=\"\" type=\"checkbox\">", "<input type=\"checkbox\" disabled=\"\" />");
     }},
};

TEST(GFMTest, ExtensionExamplesPass) {
  const auto examples = loadExamples("gfm.json");
  ASSERT_FALSE(examples.empty());
  // Skipped examples count in neither number, so the summary compares like with like.
  int passed = 0, compared = 0;
  for (const Example& e : examples) {
    std::string want = e.html;
    bool skip = false;
    for (const Deviation& dev : kDeviations) {
      if (dev.section != e.section) continue;
      // A null function takes the example out of the comparison.
      if (!dev.expect) skip = true;
      else want = dev.expect(want);
    }
    if (skip) continue;
    compared++;
    // An example does not say which extension it needs, so all of them run with the same four
    // bits.
    const std::string got = render(e.markdown, ExtTables | ExtTaskLists | ExtStrikethrough | ExtAutolinks);
    if (got == want) passed++;
    else ADD_FAILURE() << "example " << e.number << " (" << e.section << ")\n--- markdown\n" << e.markdown
                       << "--- want\n" << want << "--- got\n" << got;
  }
  std::printf("gfm: %d of %d compared examples pass\n", passed, compared);
}

}  // namespace
}  // namespace vexo::ui::markdown::parser
