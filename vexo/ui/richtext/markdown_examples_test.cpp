// ParseMarkdown over the CommonMark examples (committed by tools/commonmark-examples): each
// example reads as the HTML reader reads its expected HTML, and writing is stable.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/richtext/html.h"
#include "vexo/ui/richtext/markdown.h"
#include "vexo/ui/richtext/paragraphs_test.h"

namespace vexo::ui::richtext {
namespace {

// Runs ParseMarkdown over the CommonMark examples loaded from a JSON file and checks it in two
// ways. The first test compares each reading with what ParseHTML makes of the example's expected
// HTML, using sameText, and lets a mismatch pass if mdDeviations lists the example's number. The
// second writes the text out, reads that back and writes again, and expects both writings to
// match. Each test loads the examples for itself, so they share no state.
struct mdExample {
  // The number given in the JSON file; mdDeviations refers to examples by it and failure messages
  // print it.
  int64_t number = 0;
  std::string markdown, html;
};

std::vector<mdExample> commonMarkExamples() {
  auto text = base::ReadFile(base::SourcePath("vexo/ui/markdown/parser/testdata/commonmark.json"));
  EXPECT_TRUE(text.has_value());
  // Without the file the list is empty. The EXPECT above has already failed the test by then, and
  // the count check in ReadAsTheirHTML stops that test as well.
  if (!text) return {};
  auto doc = base::json::Parse(*text);
  EXPECT_TRUE(doc.has_value());
  std::vector<mdExample> out;
  for (const auto& v : doc->Find("examples")->Elements())
    out.push_back(mdExample{*v.Find("number")->Int64(), std::string(*v.Find("markdown")->String()),
                            std::string(*v.Find("html")->String())});
  return out;
}

// Equal texts, pictures compared by name and address (the model compares them by identity).
bool sameText(const Text& a, const Text& b) {
  const auto pa = testing::ParagraphsOf(a), pb = testing::ParagraphsOf(b);
  // Counts are compared before anything is indexed. Run boundaries matter too: the same words
  // split into a different number of runs make the texts unequal.
  if (pa.size() != pb.size()) return false;
  for (size_t i = 0; i < pa.size(); i++) {
    if (!(pa[i].Style == pb[i].Style) || pa[i].Runs.size() != pb[i].Runs.size()) return false;
    for (size_t k = 0; k < pa[i].Runs.size(); k++) {
      const Run &x = pa[i].Runs[k], &y = pb[i].Runs[k];
      // Work on copies, so that ax can take over the pointer of ay when name and address agree;
      // the comparison below then no longer sees two identities. If only one run has a picture,
      // nothing is aligned and the runs differ.
      Attributes ax = x.Attributes, ay = y.Attributes;
      if (ax.Attachment && ay.Attachment && ax.Attachment->Name == ay.Attachment->Name &&
          ax.Attachment->URL == ay.Attachment->URL)
        ax.Attachment = ay.Attachment;
      if (x.Text != y.Text || !(ax == ay)) return false;
    }
  }
  return true;
}

// Examples whose Markdown reading differs from the HTML reader's reading of the expected
// HTML, with the reason. The two readers map some structures differently on purpose.
struct mdDeviation {
  std::vector<int64_t> examples;
  const char* reason;
};
const std::vector<mdDeviation>& mdDeviations() {
  static const std::vector<mdDeviation> rows = {
      {{4, 5, 7, 61, 108, 237, 254, 256, 258, 259, 262, 263, 264, 270, 271, 273, 274, 277, 278,
        280, 281, 282, 283, 284, 286, 287, 288, 290, 292, 293, 298, 299, 300, 304, 307, 308, 309,
        315, 316, 318, 319, 320, 321, 324, 325},
       "later blocks of list items and nested containers: the Markdown reader gives them the "
       "item's continuation indent, the HTML reader its own list and quote mapping"},
      {{148, 152, 167, 170, 172, 175, 176, 179, 182, 183, 184, 187, 188, 190, 191, 475, 617, 625,
        626, 627, 628, 629, 630, 631},
       "raw HTML: the Markdown reader keeps only u, s, b, i and br inline and reads blocks alone, "
       "the expected HTML carries the markup itself"},
      {{13, 25, 39, 40, 331, 332, 333, 334, 335, 336, 337, 344, 346, 640, 652},
       "white space: HTML collapses blanks, tabs and line feeds that Markdown text and code keep"},
      {{20, 32, 33, 195, 202, 206, 489, 502, 503, 504, 507, 524, 526, 536, 538},
       "link destinations: the expected HTML percent-encodes them, the reader keeps them as written"},
      {{602, 603, 606, 608, 611, 612}, "extended autolinks are on: bare addresses become links"},
      {{79, 126, 130, 138, 144, 353}, "empty headings and code blocks read as paragraphs of no text"},
  };
  return rows;
}

TEST(MarkdownExamples, ReadAsTheirHTML) {
  const auto examples = commonMarkExamples();
  // The numbers in mdDeviations point into this set of 652, and an empty list would otherwise pass
  // without testing anything.
  ASSERT_EQ(examples.size(), 652u);
  std::map<int64_t, const char*> allowed;
  for (const mdDeviation& d : mdDeviations())
    for (int64_t n : d.examples) allowed[n] = d.reason;
  int same = 0;
  for (const mdExample& e : examples) {
    const Text got = ParseMarkdown(e.markdown), want = ParseHTML(e.html);
    // The match is tried before the deviations, so a listed example that happens to read the same
    // is counted and does not fail.
    if (sameText(got, want)) {
      same++;
      continue;
    }
    if (allowed.contains(e.number)) continue;
    ADD_FAILURE() << "example " << e.number << ":\n" << e.markdown << "--- reads as\n"
                  << got.Markdown() << "\n--- the HTML reads as\n" << want.Markdown();
  }
  std::printf("%d of %zu examples read as their HTML\n", same, examples.size());
}

// A read drops empty paragraphs, so texts holding one are not expected to be stable.
bool hasEmptyParagraph(const Text& t) {
  bool empty = false;
  t.Paragraphs([&](int64_t, const Paragraph& p) {
    // A blank line inside a code block also has no runs, but it does not count here, so such
    // examples are still tested. The walk ends at the first hit; a later paragraph would overwrite
    // the flag.
    empty = p.Runs.empty() && !p.Style.CodeBlock;
    return !empty;
  });
  return empty;
}

TEST(MarkdownExamples, WriteReadWriteIsStable) {
  for (const mdExample& e : commonMarkExamples()) {
    const Text t = ParseMarkdown(e.markdown);
    const std::string once = t.Markdown();
    if (hasEmptyParagraph(t)) continue;
    // Compares Markdown with Markdown, not with the example's source, which may spell the same
    // text differently.
    EXPECT_EQ(ParseMarkdown(once).Markdown(), once) << "example " << e.number << ":\n" << e.markdown;
  }
}

}  // namespace
}  // namespace vexo::ui::richtext
