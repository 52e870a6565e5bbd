// The incremental re-parse against a fresh parse: random appends, edits in the middle,
// deletions and streaming switched on and off, applied to every CommonMark and GFM example and
// to a long document made of them; after each step the document must equal a fresh parse of its
// source (with streaming, a fresh streaming parse, healing included).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <ostream>
#include <sstream>

#include "vexo/ui/markdown/parser/examples_test.h"
#include "vexo/ui/markdown/parser/reparse_check.h"

namespace vexo::ui::markdown::parser {
namespace {

constexpr Extensions kAllExt =
    ExtTables | ExtTaskLists | ExtStrikethrough | ExtAutolinks | ExtFootnotes | ExtMath | ExtDollarMath;

// Pieces that start, end or change the meaning of blocks and inlines.
const std::vector<std::string> kPieces = {
    "\n", "\n\n", "a", "word ", "- ", "* ", "1. ", "2) ", "> ", "# ", "## ", "```", "~~~", "    ", "\t", "|", "| a | b |\n",
    "|---|---|\n", "---", "===", "*", "**", "_", "~~", "~", "`", "``", "$", "$$", "\\", "[", "]", "](", "(", ")", "[a]",
    "[a]: /u\n", "[a]: /v \"t\"\n", "[^n]", "[^n]: note\n", "<div>", "</div>", "<!--", "-->", "![i](", "http://x.org ",
    "www.a.b", "x@y.z ", "&amp;", "\xE2\x82\xAC", "\xE2\x82", "\xAC", "[ ] ", "[x] ", "\r\n", "\r", "\\[", "\\]",
};

rc::Gen<std::string> genPiece() {
  auto parts = rc::gen::mapcat(rc::gen::inRange<size_t>(1, 4), [](size_t n) {
    return rc::gen::container<std::vector<std::string>>(n, rc::gen::elementOf(kPieces));
  });
  return rc::gen::map(parts, [](const std::vector<std::string>& parts) {
                        std::string s;
                        for (const auto& p : parts) s += p;
                        return s;
                      });
}

struct Step {
  int kind = 0;     // 0 append, 1 replace, 2 delete, 3 switch streaming, 4 read every inline list
  double at = 0, span = 0;  // fractions of the source
  std::string text;
};

void showValue(const Step& s, std::ostream& os) {
  static constexpr const char* kinds[] = {"append", "replace", "delete", "switch streaming", "read inlines"};
  os << kinds[s.kind] << " at " << s.at << " span " << s.span << " " << base::Quote(s.text);
}

rc::Gen<Step> genStep() {
  return rc::gen::build<Step>(rc::gen::set(&Step::kind, rc::gen::weightedElement<int>({{4, 0}, {4, 1}, {2, 2}, {1, 3}, {2, 4}})),
                              rc::gen::set(&Step::at, rc::gen::map(rc::gen::inRange(0, 1001), [](int v) { return v / 1000.0; })),
                              rc::gen::set(&Step::span, rc::gen::map(rc::gen::inRange(0, 101), [](int v) { return v / 1000.0; })),
                              rc::gen::set(&Step::text, genPiece()));
}

void apply(Document& d, const Step& s) {
  const auto n = static_cast<int64_t>(d.Source().size());
  const auto at = static_cast<int64_t>(s.at * static_cast<double>(n));
  const int64_t end = std::min<int64_t>(n, at + std::max<int64_t>(1, static_cast<int64_t>(s.span * static_cast<double>(n))));
  switch (s.kind) {
    case 0: d.Append(s.text); break;
    case 1: d.Edit(at, end, s.text); break;
    case 2: d.Edit(at, end, ""); break;
    case 3: d.SetStreaming(!d.Streaming()); break;
    default:
      check::ForceInlines(d);
  }
}

void runSteps(const std::string& start, Extensions ext, bool streaming, const std::vector<Step>& steps) {
  auto d = Document::New(ext);
  d->SetStreaming(streaming);
  d->Set(start);
  RC_ASSERT(check::DiffFromFresh(*d) == "");
  for (const Step& s : steps) {
    apply(*d, s);
    const std::string diff = check::DiffFromFresh(*d);
    if (!diff.empty()) RC_FAIL(fmt::format("after step {} at {:.3f} {}:\nsource {}\n{}", s.kind, s.at, base::Quote(s.text), base::Quote(d->Source()), diff));
  }
}

RC_GTEST_PROP(IncrementalProperty, ExamplesFollowTheirEdits, ()) {
  const auto& all = testing::allExamples();
  RC_PRE(!all.empty());
  const auto& e = all[*rc::gen::inRange<size_t>(0, all.size())];
  const Extensions ext = *rc::gen::element<Extensions>(0, kAllExt);
  const bool streaming = *rc::gen::arbitrary<bool>();
  const auto steps = *rc::gen::container<std::vector<Step>>(*rc::gen::inRange<size_t>(1, 25), genStep());
  runSteps(e.markdown, ext, streaming, steps);
}

// About 200 kB of the examples one after another: long lists of blocks to take over.
const std::string& longText() {
  static const std::string text = [] {
    std::string out;
    while (out.size() < 200'000)
      for (const auto& e : testing::allExamples()) out += e.markdown + "\n";
    return out;
  }();
  return text;
}

TEST(IncrementalTest, LongDocumentFollowsItsEdits) {
  rc::detail::TestParams params;
  params.maxSuccess = 12;
  const auto result = rc::detail::checkTestable(
      [] {
        const Extensions ext = *rc::gen::element<Extensions>(0, kAllExt);
        const bool streaming = *rc::gen::arbitrary<bool>();
        const auto steps = *rc::gen::container<std::vector<Step>>(*rc::gen::inRange<size_t>(1, 6), genStep());
        runSteps(longText(), ext, streaming, steps);
      },
      rc::detail::TestMetadata{}, params);
  std::ostringstream why;
  rc::detail::printResultMessage(result, why);
  EXPECT_TRUE(result.is<rc::detail::SuccessResult>()) << why.str();
}

// Every example streamed in pieces of a few bytes, then streaming switched off.
TEST(IncrementalTest, EveryExampleStreamsInPieces) {
  for (const Extensions ext : {Extensions{0}, kAllExt}) {
    for (const auto& e : testing::allExamples()) {
      auto d = Document::New(ext);
      d->SetStreaming(true);
      const std::string& text = e.markdown;
      for (size_t i = 0; i < text.size();) {
        const size_t n = std::min<size_t>(text.size() - i, 1 + (i * 7 + text.size()) % 5);
        d->Append(std::string_view(text).substr(i, n));
        i += n;
        const std::string diff = check::DiffFromFresh(*d);
        ASSERT_EQ(diff, "") << "example " << e.number << " streamed to " << i << " bytes, ext " << ext;
      }
      d->SetStreaming(false);
      ASSERT_EQ(check::DiffFromFresh(*d), "") << "example " << e.number << " after streaming, ext " << ext;
    }
  }
}

// Appends go on from where the last run stopped inside its open blocks: shapes whose closing
// changes more than the open blocks themselves (a list's looseness, definitions taken off a
// paragraph, a table split off one, footnotes), streamed a byte at a time.
TEST(IncrementalTest, AppendsResumeInsideOpenBlocks) {
  static constexpr std::string_view texts[] = {
      "- a\n- b\n\n- c\n  - d\n\n    e\n- f\n",
      "1. x\n\n   [r]: /u\n   [s]: /v 't'\n   text [r] [s]\n2. y [r]\n",
      "[a]: /one\n[b]:\n/two\n[a] [b]\n\npara\n===\n",
      "> - q\n>   ```go\n>   code\n>\n>   ```\n> - r\n\n> lazy\ncontinued\n",
      "head\n| a | b |\n| - | :-: |\n| 1 | 2 |\n|\ntail\n\n    indented\n\n    more\n\n",
      "text[^n]\n\n[^n]: note\n    more\n\n- [ ] task\n- [x] done\n\n$$\nx\n$$\n",
  };
  for (const Extensions ext : {Extensions{0}, kAllExt}) {
    for (const bool streaming : {true, false}) {
      for (const std::string_view text : texts) {
        auto d = Document::New(ext);
        d->SetStreaming(streaming);
        for (size_t i = 0; i < text.size(); i++) {
          d->Append(text.substr(i, 1));
          if (i % 3 == 0)
            check::ForceInlines(*d);
          ASSERT_EQ(check::DiffFromFresh(*d), "") << base::Quote(text.substr(0, i + 1)) << ", ext " << ext;
          // Switching streaming goes on from the same point: a kept block may become the tail.
          if (i % 3 == 1) {
            check::ForceInlines(*d);
            d->SetStreaming(!streaming);
            ASSERT_EQ(check::DiffFromFresh(*d), "") << base::Quote(text.substr(0, i + 1)) << " switched, ext " << ext;
            d->SetStreaming(streaming);
          }
        }
      }
    }
  }
}

// Every single-byte deletion and every insertion of a newline into every example.
TEST(IncrementalTest, EveryExampleTakesSmallEditsEverywhere) {
  for (const auto& e : testing::allExamples()) {
    const std::string& text = e.markdown;
    for (size_t at = 0; at < text.size(); at++) {
      for (int op = 0; op < 2; op++) {
        auto d = Document::New(kAllExt);
        d->Set(text);
        check::ForceInlines(*d);
        if (op == 0) d->Edit(static_cast<int64_t>(at), static_cast<int64_t>(at) + 1, "");
        else d->Edit(static_cast<int64_t>(at), static_cast<int64_t>(at), "\n");
        const std::string diff = check::DiffFromFresh(*d);
        ASSERT_EQ(diff, "") << "example " << e.number << (op == 0 ? " without byte " : " with a newline at ") << at;
      }
    }
  }
}

}  // namespace
}  // namespace vexo::ui::markdown::parser
