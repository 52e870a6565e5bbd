/*
 * Renders small Markdown sources through a view fixture and checks what the view keeps for their
 * code blocks: spans, chunks, counters and copy feedback. The fixture has already built a frame
 * when its constructor returns, so some tests read the state at once, while those that change the
 * options or the source call frame() first. The copy tests go through the accessibility tree to
 * find the button, click inside its bounds and compare the host's clipboard.
 */
#include <gtest/gtest.h>

#include "vexo/ui/editor/token.h"
#include "vexo/ui/markdown/view_fixture_test.h"

namespace vexo::ui::markdown {
namespace {

using namespace std::chrono_literals;
using testing::findNode;
using testing::viewFixture;
namespace editor = vexo::editor;  // not the text field's editor, which a batch's earlier file may bring in

// For sources with exactly one code block. The reference leads into the view's live state, so
// tests copy the values they want to compare across frames.
const detail::codeState& only(const viewFixture& f) {
  EXPECT_EQ(f.st->codes.size(), 1u);
  return f.st->codes.begin()->second;
}

// lines(3) gives "x0\nx1\nx2\n", each line distinct.
std::string lines(int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += "x" + std::to_string(i) + "\n";
  return out;
}

TEST(CodeTest, FencesAreHighlightedWithTheirLanguage) {
  viewFixture f("```go\nfunc main() {}\n```\n");
  const editor::Theme& colors = *f.st->th.CodeColors;
  const detail::codeState& cs = only(f);
  ASSERT_EQ(cs.chunks.size(), 1u);
  const Span& first = cs.chunks[0].spans[0];
  EXPECT_EQ(first.Text, "func");
  EXPECT_EQ(first.Color, colors.TokenColor(editor::TokenKeyword));
  // Highlighting sets no font, size or background on the span; these are left to the element
  // around it.
  EXPECT_TRUE(first.Font.empty() && first.Size == 0 && first.Background.A == 0);
  // A language the table does not know, and none at all: whole lines in the text colour.
  for (std::string fence : {"```nosuchlanguage\n", "```\n"}) {
    viewFixture plain(fence + "func main() {}\n```\n");
    const detail::codeState& p = only(plain);
    ASSERT_EQ(p.chunks[0].spans.size(), 1u);
    EXPECT_EQ(p.chunks[0].spans[0].Color, colors.Text);
  }
}

TEST(CodeTest, ChunksOf32Lines) {
  // Three blocks: 33 lines, one empty line, and no line at all.
  viewFixture f("```\n" + lines(33) + "```\n\n```\n\n```\n\n```\n```\n");
  std::vector<const detail::codeState*> states(3);
  for (const auto& [at, cs] : f.st->codes) {
    // Sorts the states by content instead of relying on the order of the container: the first
    // block starts at offset 0, and only the third has no lines.
    states[at == 0 ? 0 : cs.lines.empty() ? 2 : 1] = &cs;
  }
  ASSERT_EQ(states[0]->chunks.size(), 2u);
  EXPECT_EQ(states[0]->chunks[0].n, 32);
  EXPECT_EQ(states[0]->chunks[1].n, 1);
  EXPECT_EQ(states[0]->chunks[1].spans.size(), 1u);
  EXPECT_EQ(states[0]->chunks[0].spans[1].Text, "\n");
  ASSERT_EQ(states[1]->chunks.size(), 1u);  // one empty line: a single space keeps its height
  EXPECT_EQ(states[1]->chunks[0].spans[0].Text, " ");
  EXPECT_TRUE(states[2]->chunks.empty());
  // The chunks are noted with their first lines.
  std::vector<int64_t> noted;
  for (const detail::elemInfo& e : f.st->elems) {
    if (e.line >= 0) noted.push_back(e.line);
  }
  // 0 and 32 come from the first block and the last 0 from the second; the third has no chunk to
  // note.
  EXPECT_EQ(noted, (std::vector<int64_t>{0, 32, 0}));
}

// A growing block lexes only its last line again and rebuilds only the last chunk.
TEST(CodeTest, StreamingRelexesFromTheFirstChangedLine) {
  viewFixture f("```go\n" + lines(99) + "x");
  f.streaming = true;
  f.opts.Reveal = &testing::revealAll;
  f.frame();
  // The counters add up over the state's life, so the test compares their growth, not their
  // values.
  const int64_t lexed = only(f).lexed, built = only(f).built;
  ASSERT_EQ(only(f).chunks.size(), 4u);
  const std::vector<Span> chunk0 = only(f).chunks[0].spans;
  f.source += "yz";
  f.frame();
  EXPECT_EQ(only(f).lexed, lexed + 1);
  EXPECT_EQ(only(f).built, built + 1);
  EXPECT_EQ(only(f).chunks[0].spans, chunk0);
  // A language still arriving replaces the state.
  viewFixture g("```g");
  g.streaming = true;
  g.opts.Reveal = &testing::revealAll;
  g.frame();
  // The fence line becomes "```go" while the block still starts at offset 0: the same key with
  // another language.
  g.source += "o\nfunc\n";
  g.frame();
  EXPECT_EQ(only(g).lang, "go");
  EXPECT_EQ(only(g).chunks[0].spans[0].Color, g.st->th.CodeColors->TokenColor(editor::TokenKeyword));
}

TEST(CodeTest, BoldAndItalicTokenStyles) {
  editor::Theme colors = editor::DefaultTheme(LightTheme());
  colors.Tokens[editor::TokenKeyword].Bold = true;
  colors.Tokens[editor::TokenKeyword].Italic = true;
  colors.Tokens[editor::TokenFunction].Italic = true;
  // Declared before the fixture, which keeps a pointer to it in its options, so that it is
  // destroyed after it.
  Theme th;
  th.CodeColors = std::make_shared<editor::Theme>(colors);
  viewFixture f("```go\nfunc main() {}\n```\n");
  f.opts.Theme = &th;
  f.frame();
  const std::vector<Span>& s = only(f).chunks[0].spans;
  EXPECT_TRUE(s[0].Weight == 600 && !s[0].Italic);
  // Index 2, because the space between the two words is a span of its own.
  EXPECT_EQ(s[2].Text, "main");
  EXPECT_TRUE(s[2].Weight == 0 && s[2].Italic);
}

TEST(CodeTest, HostRenderersByExactLanguage) {
  std::vector<std::string> seen;
  viewFixture f("```mermaid\na\n```\n\n```Mermaid\nb\n```\n\n```go\nc\n```\n");
  // The renderers are set after the fixture's first frame, so seen records just the one frame
  // built below.
  f.opts.Code["mermaid"] = [&](Context& c, CodeBlockView& v) {
    seen.push_back("mermaid " + v.Code());
    Text(c, "diagram");
  };
  f.opts.CodeBlock = [&](Context& c, CodeBlockView& v) {
    seen.push_back("other " + v.Language);
    // For "Mermaid" this draws nothing, which a host's renderer may do; the spelling differs from
    // the "mermaid" key, so the block lands here.
    if (v.Language == "go") DefaultCodeBlock(c, v);
  };
  f.frame();
  EXPECT_EQ(seen, (std::vector<std::string>{"mermaid a\n", "other Mermaid", "other go"}));
  EXPECT_NE(findNode(f.t->Host().access, RoleGroup, "Code, go"), nullptr);
}

TEST(CodeTest, CopyButtonCopiesTheExactContent) {
  // A blank line and an indented one show that the text is copied unchanged, with its final line
  // feed.
  viewFixture f("```go\na\n\n  b\n```\n");
  const platform::AccessNode* button = findNode(f.t->Host().access, RoleButton, "Copy Code");
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->States & platform::AccessDisabled);
  f.t->Click(float(button->Bounds.X + 3), float(button->Bounds.Y + 3));
  f.frame();
  EXPECT_EQ(f.t->Host().clipboard, "a\n\n  b\n");
  ASSERT_TRUE(only(f).copiedAt.has_value());
  const auto at = *only(f).copiedAt;
  EXPECT_TRUE(detail::showsCopied(only(f), at + 1999ms));
  EXPECT_FALSE(detail::showsCopied(only(f), at + 2s));
  // The button asked for the frames that end its feedback: the clock alone brings them.
  const uint64_t frames = f.t->Frames();
  // Passes the 140 ms at which the pop ends.
  f.t->Advance(150ms);
  EXPECT_GT(f.t->Frames(), frames);
  const uint64_t settled = f.t->Frames();
  // 2050 ms after the click in all, past the 2 s at which the label turns back.
  f.t->Advance(1900ms);
  EXPECT_GT(f.t->Frames(), settled);
  EXPECT_EQ(f.t->Host().clipboard, "a\n\n  b\n");
}

TEST(CodeTest, OpenBlocksCannotBeCopied) {
  // No closing fence, so the block is open and its button disabled.
  viewFixture f("```go\na");
  f.streaming = true;
  f.opts.Reveal = &testing::revealAll;
  f.frame();
  const platform::AccessNode* button = findNode(f.t->Host().access, RoleButton, "Copy Code");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->States & platform::AccessDisabled);
  // A known value, so that any write by the click would show.
  f.t->Host().clipboard = "before";
  f.t->Click(float(button->Bounds.X + 3), float(button->Bounds.Y + 3));
  f.frame();
  EXPECT_EQ(f.t->Host().clipboard, "before");
}

}  // namespace
}  // namespace vexo::ui::markdown
