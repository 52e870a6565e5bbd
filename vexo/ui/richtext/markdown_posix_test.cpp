// A property test of the Markdown writer: for random texts, what a write reads back as writes
// the same Markdown again (texts with empty paragraphs aside, which a read drops).
#include <gtest/gtest.h>
#include <rapidcheck.h>
#include <rapidcheck/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/richtext/markdown.h"

namespace vexo::ui::richtext {
namespace {

// Dereferencing a generator draws a value, which RapidCheck allows only while a property runs, so
// this must be called from one. The ranges are half open: inRange(1, 4) joins one to three pieces,
// and "#", " " and "a" together already look like a heading.
Run genMarkdownRun() {
  static const std::vector<std::string> pieces = {"a", "b", "word", " ", "  ", "*", "_", "`",  "[",  "]",
                                                  "#", "!", "<", ">", "&", "&amp;", "\\", "-", "~", "1.",
                                                  "(", ")", "\t", "é", "漢", "😀", "|", "+", "="};
  Run r;
  const int n = *rc::gen::inRange(1, 4);
  for (int i = 0; i < n; i++) r.Text += *rc::gen::elementOf(pieces);
  Attributes& a = r.Attributes;
  // Repeated values act as weights: one draw in three is bold, and the marks below are rarer
  // still.
  a.Weight = *rc::gen::element<int64_t>(0, 0, 700);
  a.Italic = *rc::gen::element(false, false, true);
  a.Strikethrough = *rc::gen::element(false, false, false, true);
  a.Underline = *rc::gen::element(false, false, false, true);
  a.Code = *rc::gen::element(false, false, false, true);
  a.Link = *rc::gen::element<std::string>("", "", "", "http://e.com/a b", "https://x.org/(1)");
  return r;
}

ParagraphStyle genMarkdownStyle() {
  ParagraphStyle s;
  s.Heading = *rc::gen::element<int64_t>(0, 0, 0, 0, 1, 3);
  s.List = ListKind(*rc::gen::element<int>(ListNone, ListNone, ListBullet, ListNumber, ListTask));
  // The draw is skipped unless the paragraph is a task, so no other kind of paragraph is ever
  // checked.
  s.Checked = s.List == ListTask && *rc::gen::arbitrary<bool>();
  // Levels run from 0 to 2, and a paragraph outside a list stays at 0.
  s.Indent = s.List != ListNone ? *rc::gen::inRange<int64_t>(0, 3) : 0;
  s.Quote = *rc::gen::element(false, false, false, true);
  s.CodeBlock = *rc::gen::element(false, false, false, false, true);
  return s;
}

RC_GTEST_PROP(MarkdownWriterProperty, WriteReadWriteIsStable, ()) {
  std::vector<Paragraph> ps;
  const int n = *rc::gen::inRange(1, 5);
  for (int i = 0; i < n; i++) {
    Paragraph p{genMarkdownStyle(), {}};
    const int runs = *rc::gen::inRange(1, 4);
    for (int k = 0; k < runs; k++) p.Runs.push_back(genMarkdownRun());
    ps.push_back(std::move(p));
  }
  const std::string once = TextOf(ps).Markdown();
  const Text read = ParseMarkdown(once);
  // Looks at what was read, not at what was generated. A code paragraph without runs is a blank
  // line inside a fence, which a read keeps, so it does not count.
  bool empty = false;
  read.Paragraphs([&](int64_t, const Paragraph& p) {
    empty = empty || (p.Runs.empty() && !p.Style.CodeBlock);
    return true;
  });
  // Discards the case instead of failing it. RapidCheck gives up on a property that discards too
  // many, so this condition has to stay narrow.
  RC_PRE(!empty);
  RC_ASSERT(read.Markdown() == once);
}

}  // namespace
}  // namespace vexo::ui::richtext
