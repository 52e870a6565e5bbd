/*
 * Drives the UTF-16 range helpers, ClientTextContext and InputComposition against an in-memory
 * client. The client stores UTF-8 bytes but takes positions in UTF-16 units, so its edits and
 * reads convert offsets first. Both edit methods go through one splice, which also moves the
 * caret, so the tests can check text, mark and selection after a sequence of calls.
 */
#include "vexo/internal/platform/textinput.h"

#include <gtest/gtest.h>

namespace vexo::platform {
namespace {

// A client over a UTF-16-addressed string, enough to drive the shared arithmetic.
class fakeClient : public TextInputClient {
 public:
  std::string text;
  TextSelection sel;
  std::optional<TextRange> marked;
  std::vector<std::string> calls;

  Bounds BoundsForRange(TextRange r) override { return {{}, r, true}; }
  std::optional<int64_t> IndexForPoint(double, double) override { return std::nullopt; }
  std::optional<TextRange> MarkedRange() override { return marked; }
  void ReplaceText(const TextRange* r, std::string_view t) override {
    // An explicit range wins, then the marked text, then the selection; the mark is dropped
    // afterwards.
    TextRange at = r ? *r : marked ? *marked : sel.Range;
    splice(at, t);
    marked.reset();
    calls.push_back("replace");
  }
  TextSelection Selection() override { return sel; }
  // The unnamed selection argument is ignored: splice leaves the caret after the new text.
  void SetMarkedText(const TextRange* r, std::string_view t, TextRange) override {
    TextRange at = r ? *r : marked ? *marked : sel.Range;
    splice(at, t);
    marked = TextRange{at.Start, at.Start + UTF16Len(t)};
  }
  TextResult TextForRange(TextRange r) override {
    int64_t n = UTF16Len(text);
    TextRange c{std::clamp<int64_t>(r.Start, 0, n), std::clamp<int64_t>(r.End, 0, n)};
    size_t b0 = UTF16ByteOffset(text, c.Start), b1 = UTF16ByteOffset(text, c.End);
    return {text.substr(b0, b1 - b0), c};
  }
  void UnmarkText() override {
    marked.reset();
    calls.push_back("unmark");
  }

 private:
  void splice(TextRange r, std::string_view t) {
    // Ordering the ends first keeps the unsigned b1 - b0 from wrapping on a reversed range.
    r = NormalizeTextRange(r);
    size_t b0 = UTF16ByteOffset(text, r.Start), b1 = UTF16ByteOffset(text, r.End);
    text.replace(b0, b1 - b0, t);
    int64_t caret = r.Start + UTF16Len(t);
    sel = {{caret, caret}, false};
  }
};

TEST(TextInputTest, UTF16Arithmetic) {
  // The literal is split because "\x80b" would read b as another hex digit.
  const std::string s = "a\xF0\x9F\x98\x80" "b";  // a😀b
  EXPECT_EQ(UTF16Len(s), 4);
  EXPECT_EQ(UTF16Len("\xFF" "x"), 2);
  struct Case {
    int64_t pos;
    size_t want;
  };
  // Position 2 lies inside the surrogate pair and gives the pair's first byte, 1; 9 and -1 clamp
  // to the ends.
  for (auto c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 5}, Case{4, 6}, Case{9, 6},
                 Case{-1, 0}}) {
    EXPECT_EQ(UTF16ByteOffset(s, c.pos), c.want) << c.pos;
  }
  EXPECT_EQ(NormalizeTextRange({5, -2}), (TextRange{0, 5}));
  EXPECT_EQ((TextSelection{{2, 7}, true}).Caret(), 2);
  EXPECT_EQ((TextSelection{{2, 7}, false}).Caret(), 7);
}

TEST(TextInputTest, ContextCutsOutTheComposition) {
  fakeClient c;
  c.text = "hello wor";
  c.sel = {{9, 9}, false};
  TextRange none{6, 9};
  c.SetMarkedText(&none, "wor", {3, 3});  // "wor" is being composed at 6 … 9
  c.text += "ld!";                        // text after the composition
  auto ctx = ClientTextContext(c, 1024, 1024);
  EXPECT_EQ(ctx.Text, "hello ld!");
  EXPECT_TRUE(ctx.MarkRemoved);
  EXPECT_EQ(ctx.Offset, 0);
  EXPECT_EQ(ctx.Caret, 6);
  EXPECT_EQ(ctx.SelStart, 6);
  EXPECT_EQ(ctx.SelEnd, 6);
  EXPECT_EQ(ctx.Range(0, 5), (TextContext::DocRange{0, 5}));
  // The arguments are reversed, yet the result comes out in order.
  EXPECT_EQ(ctx.Range(8, 7), (TextContext::DocRange{10, 11}));  // after the cut: + 3
  EXPECT_EQ(ctx.Range(6, 6), (TextContext::DocRange{6, 6}));
}

TEST(TextInputTest, ContextAroundTheSelection) {
  fakeClient c;
  c.text = "0123456789";
  c.sel = {{4, 6}, true};  // reversed: the caret is at 4
  // The limits count from the caret, not the selection's end: 4 - 2 = 2 to 4 + 3 = 7.
  auto ctx = ClientTextContext(c, 2, 3);
  EXPECT_EQ(ctx.Offset, 2);
  EXPECT_EQ(ctx.Text, "23456");
  EXPECT_EQ(ctx.SelStart, 2);
  EXPECT_EQ(ctx.SelEnd, 4);
  EXPECT_EQ(ctx.Caret, 2);
  EXPECT_FALSE(ctx.MarkRemoved);
  // 1 + 2 = 3, while 100 is cut to the context's 5 units, giving 7.
  EXPECT_EQ(ctx.Range(1, 100), (TextContext::DocRange{3, 7}));
}

TEST(TextInputTest, CompositionReplaceAfterEnd) {
  fakeClient c;
  c.text = "say ";
  c.sel = {{4, 4}, false};
  c.SetMarkedText(nullptr, "nihao", {5, 5});
  InputComposition comp;
  comp.End(c);
  EXPECT_FALSE(c.marked);
  // With the mark gone, a plain insertion at 9 would leave "nihao" in place.
  c.sel = {{9, 9}, false};
  comp.Replace(c, nullptr, "\xE4\xBD\xA0\xE5\xA5\xBD");  // 你好 replaces exactly "nihao"
  EXPECT_EQ(c.text, "say \xE4\xBD\xA0\xE5\xA5\xBD");
  // The pending range is used once.
  comp.Replace(c, nullptr, "!");
  EXPECT_EQ(c.text, "say \xE4\xBD\xA0\xE5\xA5\xBD!");
  comp.End(c);
  comp.Reset();
  // No mark is left, so the text goes in at the caret.
  comp.Replace(c, nullptr, "?");
  EXPECT_EQ(c.text, "say \xE4\xBD\xA0\xE5\xA5\xBD!?");
}

}  // namespace
}  // namespace vexo::platform
