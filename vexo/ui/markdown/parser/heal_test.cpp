// Streaming healing: the tail block of a streaming document shows its final formatting while
// open constructs still wait for their closers.
#include <gtest/gtest.h>

#include "vexo/ui/markdown/parser/document.h"
#include "vexo/ui/markdown/parser/internal.h"

namespace vexo::ui::markdown::parser {
namespace {

// Streaming is switched on before the text is set, so the last block of the text is healed when
// HTML renders it.
std::string streamed(std::string_view text, Extensions ext = 0) {
  auto d = Document::New(ext);
  d->SetStreaming(true);
  d->Set(text);
  return d->HTML();
}

TEST(HealTest, TheTailShowsItsFinalFormatting) {
  constexpr Extensions kMath = ExtMath | ExtDollarMath;
  // Each row is one moment of a growing document. The rows cover both outcomes: a construct with
  // content gets its closer, as in "**bold", and a marker with nothing after it disappears, as in
  // "Hello **".
  const struct {
    std::string_view text;
    Extensions ext;
    std::string_view html;
  } cases[] = {
      {"**bold", 0, "<p><strong>bold</strong></p>\n"},
      {"Hello **", 0, "<p>Hello</p>\n"},
      {"a*b", 0, "<p>a*b</p>\n"},
      {"*a **b", 0, "<p><em>a <strong>b</strong></em></p>\n"},
      {"`code", 0, "<p><code>code</code></p>\n"},
      {"``a ` b", 0, "<p><code>a ` b</code></p>\n"},
      {"x `", 0, "<p>x</p>\n"},
      {"[link](dest", 0, "<p><a href=\"dest\">link</a></p>\n"},
      {"[link](<de st", 0, "<p><a href=\"de%20st\">link</a></p>\n"},
      {"[link](a(b", 0, "<p><a href=\"a(b)\">link</a></p>\n"},
      {"[text", 0, "<p>text</p>\n"},
      {"a [b *c", 0, "<p>a b <em>c</em></p>\n"},
      {"$x", kMath, "<p><span class=\"math inline\">x</span></p>\n"},
      {"a $$x", kMath, "<p>a <span class=\"math display\">x</span></p>\n"},
      {"cost $", kMath, "<p>cost</p>\n"},
      {"~~a~", ExtStrikethrough, "<p><del>a</del></p>\n"},
      {"end \\", 0, "<p>end</p>\n"},
      {"see ![", 0, "<p>see</p>\n"},
      {"**bold\n\nnext", 0, "<p>**bold</p>\n<p>next</p>\n"},  // only the tail block heals
  };
  // The source text is printed on failure, because the loop would otherwise not show which row
  // broke.
  for (const auto& c : cases) EXPECT_EQ(streamed(c.text, c.ext), c.html) << c.text;
}

TEST(HealTest, SyntheticClosersAddNothingToRanges) {
  auto d = Document::New(0);
  d->SetStreaming(true);
  d->Set("x **bold");
  const auto& in = d->Inlines(1);
  // The list is flat: the leading text, the strong node, then its child text as an entry of its
  // own.
  ASSERT_EQ(in.size(), 3u);
  EXPECT_EQ(in[1].Kind, InlineKindStrong);
  // The source "x **bold" has 8 bytes, while the healed copy has 10 with its two added stars. An
  // End of 10 would point past the real text.
  EXPECT_EQ(in[1].End, 8);
  EXPECT_TRUE(d->Block(1).Healed());

  d->Set("[link](http://a.b/c");
  const auto& link = d->Inlines(1);
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(link[0].Kind, InlineKindLink);
  EXPECT_TRUE(link[0].Pending);
  // Again the real length: 7 bytes up to and including the parenthesis, then 12 of destination.
  // The added closer is not counted.
  EXPECT_EQ(link[0].End, 19);
  d->Append(")");
  // The real closer has now arrived, so the same link must stop being pending.
  EXPECT_FALSE(d->Inlines(1)[0].Pending);
}

TEST(HealTest, StreamingOffShowsTheRestAndParsesTheTailPlainly) {
  auto d = Document::New(0);
  d->SetStreaming(true);
  d->Set("**bold\n\n**more");
  d->Append("\n#");
  EXPECT_EQ(d->HTML(), "<p>**bold</p>\n<p><strong>more</strong></p>\n");  // only the tail heals
  // The comma operator runs Inlines(2) first and discards its result, so the revision is read
  // after that block's inlines were asked for.
  const uint32_t healed = (d->Inlines(2), d->Block(2).Revision());
  EXPECT_TRUE(d->Block(2).Healed());
  d->SetStreaming(false);
  // With streaming off the stars are literal again, and the lone "#" that was held back shows as
  // an empty heading.
  EXPECT_EQ(d->HTML(), "<p>**bold</p>\n<p>**more</p>\n<h1></h1>\n");
  EXPECT_FALSE(d->Block(2).Healed());
  // The block's source text did not change, but its rendering did, so the revision has to differ
  // for anyone who compares it.
  EXPECT_NE(d->Block(2).Revision(), healed);
}

TEST(HealTest, Helpers) {
  using namespace detail;
  EXPECT_EQ(trimTrailingMarkers("a **"), "a");
  EXPECT_EQ(trimTrailingMarkers("a** "), "a**");
  EXPECT_EQ(trimTrailingMarkers("x `a` `"), "x `a`");
  EXPECT_EQ(trimTrailingMarkers("x `a`"), "x `a`");
  // The literal holds two backslashes, an escaped pair, so the even run is kept. An odd run would
  // lose its last one.
  EXPECT_EQ(trimTrailingMarkers("a\\\\"), "a\\\\");
  EXPECT_EQ(trimTrailingMarkers("a [ ["), "a");
  EXPECT_EQ(pendingLink("[a](b"), ")");
  EXPECT_EQ(pendingLink("[a](b(c"), "))");
  EXPECT_EQ(pendingLink("[a](<b"), ">)");
  EXPECT_EQ(pendingLink("[a](b c"), "");
  EXPECT_EQ(pendingLink("[a](b)"), "");
  EXPECT_EQ(pendingLink("`[a](b"), "");
  EXPECT_EQ(openCodeSpan("a `b` `c"), 1);
  EXPECT_EQ(openCodeSpan("a ``b` c"), 2);
  EXPECT_EQ(openCodeSpan("a `b`"), 0);
  EXPECT_EQ(openCodeSpan("a \\`b"), 0);
  // A run at the very end has no content to show as code, so it does not count as open.
  EXPECT_EQ(openCodeSpan("a ``"), 0);
  EXPECT_TRUE(wordInside("a*b", 1, 1));
  EXPECT_FALSE(wordInside("a *b", 2, 1));
}

}  // namespace
}  // namespace vexo::ui::markdown::parser
