/*
 * Builds single blocks from Markdown source and checks the styled spans, the pieces and the map
 * back to the source. Most tests go through buildBlock, which parses the source, runs a
 * spanBuilder on one block and returns the result together with its document. Small helpers then
 * flatten the pieces into text, span pointers or a printable list of runs to compare. The last
 * test runs the builder over two suites of example documents and checks general rules instead of
 * fixed results.
 */
#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/json.h"
#include "vexo/base/source_path.h"
#include "vexo/base/utf8.h"
#include "vexo/ui/markdown/internal.h"

namespace vexo::ui::markdown::detail {
namespace {

// Built on first use and shared, so tests can compare spans against the same theme the builder
// used.
const Theme& testTheme() {
  static const Theme th = *DefaultTheme(LightTheme());
  return th;
}

// Keeps the document alive beside its para, so a test can still ask for the source that the marks
// point into.
struct built {
  std::unique_ptr<md::Document> d;
  para p;
};

// Block 1 is the first block of the source. The builder itself is local and gone on return, while
// the para owns its spans and marks.
built buildBlock(std::string_view src, int64_t block = 1, md::Extensions ext = 63,
                 std::function<int(std::string_view)> notes = nullptr,
                 std::function<std::pair<InlineObject, bool>(const std::string&, float)> math = nullptr) {
  built b{md::Document::New(ext), {}};
  b.d->Set(src);
  spanBuilder sb;
  sb.d = b.d.get();
  sb.th = &testTheme();
  sb.block = block;
  sb.notes = std::move(notes);
  sb.math = std::move(math);
  sb.build(b.p, {});
  return b;
}

std::string text(const para& p) {
  std::string out;
  for (const piece& pc : p.pieces) {
    for (const Span& s : pc.spans) out += s.Text;
  }
  return out;
}

// The pointers lead into p, so they hold only while p lives and is not rebuilt. Temporaries are
// fine within a single expression.
std::vector<const Span*> spans(const para& p) {
  std::vector<const Span*> out;
  for (const piece& pc : p.pieces) {
    for (const Span& s : pc.spans) out.push_back(&s);
  }
  return out;
}

// One run as text, source range and exactness: "a &amp; b" gives "a |0-2|=".
std::string runs(const para& p) {
  std::string out;
  std::vector<const Span*> s = spans(p);
  for (size_t k = 0; k < s.size(); ++k) {
    // Pairs spans with marks by position, which works because the builder adds exactly one mark
    // for each span.
    const runMark& m = p.marks[k];
    out += s[k]->Text + "|" + std::to_string(m.src) + "-" + std::to_string(m.end) + (m.exact ? "|=" : "|~");
    if (k + 1 < s.size()) out += " ";
  }
  return out;
}

TEST(SpanTest, RunsMapToTheirSource) {
  struct Case {
    std::string_view src, want;
  };
  const Case cases[] = {
      {"a &amp; b", "a |0-2|= &|2-7|~  b|7-9|="},
      {"\\*", "*|0-2|~"},
      {"`abc`", "abc|1-4|="},
      {"` a `", "a|2-3|~"},
      {"a\nb", "a|0-1|=  |1-2|~ b|2-3|="},
      {"<span>x</span>", "<span>|0-6|= x|6-7|= </span>|7-14|="},
      {"a<br>b", "a|0-1|= \n|1-5|~ b|5-6|="},
      {"a<br/>b", "a|0-1|= \n|1-6|~ b|6-7|="},
      {"a</br>b", "a|0-1|= \n|1-6|~ b|6-7|="},
      {"\\(x^2\\)", "x^2|2-7|~"},
      {"a ![](x) b", "a |0-2|= [image]|2-8|~  b|8-10|="},
  };
  for (const Case& k : cases) EXPECT_EQ(runs(buildBlock(k.src).p), k.want) << k.src;
  // An empty inline list must leave no piece behind, not one empty piece.
  EXPECT_EQ(buildBlock("---").p.runes, 0);  // a block without inlines
  EXPECT_TRUE(buildBlock("---").p.pieces.empty());
}

TEST(SpanTest, InlineHTMLStyles) {
  built b = buildBlock("<b>x</b>");
  ASSERT_EQ(spans(b.p).size(), 1u);
  EXPECT_EQ(spans(b.p)[0]->Weight, 600);
  // A closing tag removes only the latest matching open tag.
  b = buildBlock("<b><i><b>x</b>y</i>z");
  // After "</b>" the open tags are b and i, so "y" has both styles. "</i>" then leaves just the
  // outer b for "z".
  std::vector<const Span*> s = spans(b.p);
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[1]->Text, "y");
  EXPECT_TRUE(s[1]->Weight == 600 && s[1]->Italic);
  EXPECT_TRUE(s[2]->Weight == 600 && !s[2]->Italic);
  // A tag left open styles the rest of its block only.
  EXPECT_TRUE(spans(buildBlock("<i>x\n\ny", 1).p).back()->Italic);
  EXPECT_FALSE(spans(buildBlock("<i>x\n\ny", 2).p).back()->Italic);
}

// The reference sits inside a link yet splits it: the link's node is 0, so the pieces before and
// after both carry 0, with the reference's negative value between them.
TEST(SpanTest, FootnoteReferencesAndLinksArePiecesOfTheirOwn) {
  auto notes = [](std::string_view label) { return label == "n" ? 2 : 0; };
  built b = buildBlock("[a **b** [^n] c](u)\n\n[^n]: x", 1, 63, notes);
  ASSERT_EQ(b.p.pieces.size(), 3u);
  EXPECT_EQ(b.p.pieces[0].link, 0);
  EXPECT_LE(b.p.pieces[1].link, -2);
  EXPECT_EQ(b.p.pieces[2].link, 0);
  const Span& ref = b.p.pieces[1].spans[0];
  EXPECT_EQ(ref.Text, "[2]");
  EXPECT_EQ(ref.Color, testTheme().Link);
  EXPECT_FLOAT_EQ(ref.Size, testTheme().FontSize * 0.75f);
  EXPECT_EQ(b.p.pieces[0].spans[1].Weight, 600);
  // Without numbers the label shows.
  EXPECT_EQ(text(buildBlock("x[^n]\n\n[^n]: y").p), "x[n]");
}

TEST(SpanTest, InlineMathThroughTheHost) {
  const Theme& th = testTheme();
  // No hook, or a hook that gives no width: the source in the code font, muted.
  auto zero = [](const std::string&, float) { return std::pair<InlineObject, bool>{{}, true}; };
  // The second hook reports success with width 0, which must lead to the same fallback as having
  // no hook.
  for (auto math : {std::function<std::pair<InlineObject, bool>(const std::string&, float)>(), 
                    std::function<std::pair<InlineObject, bool>(const std::string&, float)>(zero)}) {
    built b = buildBlock("a \\(x^2\\)", 1, 63, nullptr, math);
    const Span* s = spans(b.p).back();
    EXPECT_EQ(s->Text, "x^2");
    EXPECT_EQ(s->Font, th.CodeFont);
    EXPECT_EQ(s->Color, th.Muted);
    // The formula starts at 2, and its two delimiter characters are skipped.
    EXPECT_EQ(b.p.marks.back().src, 4);
  }
  float asked = 0;
  auto hook = [&](const std::string& tex, float size) {
    asked = size;
    EXPECT_EQ(tex, "x^2");
    // The negative depth checks that the span's descent is clamped to 0.
    return std::pair<InlineObject, bool>{{.Width = 12, .Height = 8, .Depth = -1}, true};
  };
  built b = buildBlock("a \\(x^2\\) b", 1, 63, nullptr, hook);
  EXPECT_EQ(asked, th.FontSize);
  ASSERT_EQ(b.p.objects.size(), 1u);
  EXPECT_EQ(b.p.objects[0].rune, 2);
  const Span* obj = spans(b.p)[1];
  EXPECT_EQ(obj->Text, "\xEF\xBF\xBC");
  EXPECT_EQ(obj->ObjectWidth, 12);
  EXPECT_EQ(obj->ObjectDescent, 0);
  // Two runes of text, one for the object and two more of text.
  EXPECT_EQ(b.p.runes, 5);
}

TEST(SpanTest, PicturesOnly) {
  auto only = [](std::string_view src) {
    auto d = md::Document::New(63);
    d->Set(src);
    return imagesOnly(d->Inlines(1));
  };
  // The two trailing spaces make a hard line break, which may stand between images.
  EXPECT_TRUE(only("![a](x)  \n![b](y)"));
  EXPECT_FALSE(only("![a](x) b"));
  EXPECT_FALSE(only("text"));
}

TEST(SpanTest, SourceAtRunStarts) {
  built b = buildBlock("ab *cd* é&amp;");
  // Runs: "ab " 0-3, "cd" 4-6, " é" 7-10, "&" 10-15; rendered "ab cd é&".
  const std::string_view src = b.d->Source();
  // Runs start at runes 0, 3, 5 and 7, so positions 3 and 7 fall on a boundary while 4, 6 and 8
  // fall inside or past a run.
  EXPECT_EQ(b.p.sourceAt(src, 0, false), 0);
  EXPECT_EQ(b.p.sourceAt(src, 3, false), 4);  // the start of "cd"
  EXPECT_EQ(b.p.sourceAt(src, 3, true), 3);   // tight against "ab "
  EXPECT_EQ(b.p.sourceAt(src, 4, false), 5);
  EXPECT_EQ(b.p.sourceAt(src, 6, false), 8);
  EXPECT_EQ(b.p.sourceAt(src, 7, false), 10);  // "é" is one code point of two bytes
  EXPECT_EQ(b.p.sourceAt(src, 8, false), 15);  // past the not-exact "&": its end
}

// A sample document, with its number in the suite for failure messages.
struct Example {
  std::string markdown;
  int64_t number = 0;
};

// Loads a suite from the parser's test data. A missing file is recorded as a failure and gives an
// empty list, so the test goes on to the other suite.
std::vector<Example> examples(const std::string& name) {
  auto file = base::ReadFile(base::SourcePath("vexo/ui/markdown/parser/testdata/" + name));
  EXPECT_TRUE(file.has_value());
  if (!file) return {};
  auto doc = base::json::Parse(*file);
  std::vector<Example> out;
  for (const auto& v : doc->Find("examples")->Elements()) {
    out.push_back({std::string(*v.Find("markdown")->String()), *v.Find("number")->Int64()});
  }
  return out;
}

// Over every example of both suites: the runs spell the text, marks rise, and every rendered
// position maps monotonically to a source offset inside its block.
TEST(SpanTest, SourceAtIsMonotonicInsideTheBlock) {
  int64_t blocks = 0;
  for (const auto& [file, ext] : {std::pair{"commonmark.json", 0u}, std::pair{"gfm.json", 63u}}) {
    for (const Example& e : examples(file)) {
      auto d = md::Document::New(ext);
      d->Set(e.markdown);
      // The blocks that hold inlines directly: paragraphs, headings and table cells. Cells have
      // numbers of their own, hence the IsCell checks below.
      std::vector<int64_t> leaves;
      for (int64_t i = 1; i < d->Len(); ++i) {
        const md::Kind k = d->Block(i).Kind;
        if (k == md::KindParagraph || k == md::KindHeading) leaves.push_back(i);
        if (k == md::KindTable)
          for (const md::TableRow& r : d->Rows(i))
            for (int64_t c = r.First; c < r.Last; ++c) leaves.push_back(c);
      }
      for (int64_t i : leaves) {
        spanBuilder sb;
        sb.d = d.get();
        sb.th = &testTheme();
        sb.block = i;
        para p;
        sb.build(p, {});
        ++blocks;
        ASSERT_EQ(base::RuneCount(text(p)), p.runes) << file << " " << e.number;
        // Strictly rising marks mean no run is empty, which the binary search in sourceAt relies
        // on to find a single run for each position.
        for (size_t m = 1; m < p.marks.size(); ++m) ASSERT_LT(p.marks[m - 1].rune, p.marks[m].rune);
        const int64_t bStart = md::IsCell(i) ? d->Cell(i).Start : d->Block(i).Start;
        const int64_t bEnd = md::IsCell(i) ? d->Cell(i).End : d->Block(i).End;
        for (bool after : {false, true}) {
          int64_t last = -1;
          // Goes up to and including runes, since the position after the last character must map
          // as well.
          for (int64_t pos = 0; pos <= p.runes; ++pos) {
            const int64_t at = p.sourceAt(d->Source(), pos, after);
            if (p.marks.empty()) continue;
            ASSERT_GE(at, last) << file << " example " << e.number << " block " << i << " at " << pos;
            ASSERT_GE(at, bStart) << file << " example " << e.number << " block " << i;
            ASSERT_LE(at, bEnd) << file << " example " << e.number << " block " << i;
            last = at;
          }
        }
      }
    }
  }
  // Guards against passing without testing much, for example if the suites load but few blocks are
  // found.
  EXPECT_GT(blocks, 600);
}

}  // namespace
}  // namespace vexo::ui::markdown::detail
