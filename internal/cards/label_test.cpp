#include "internal/cards/label.h"

#include <gtest/gtest.h>

namespace plenith::cards {
namespace {

// The escapes a Markdown writer puts on text: every ASCII punctuation character gets a
// backslash, a hard line break is a backslash before the line feed.
std::string escapeLikeWriter(std::string_view s) {
  std::string out;
  for (char c : s) {
    if ((c >= '!' && c <= '/' && c != '$') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
        (c >= '{' && c <= '~')) {
      out += '\\';
    }
    if (c == '\n') out += '\\';
    out += c;
  }
  return out;
}

TEST(LabelTest, MathSpans) {
  auto mark = [](std::string_view in) { return "<" + std::string(in) + ">"; };
  struct row {
    std::string in, want;
  };
  for (const row& r : std::vector<row>{
           {"a $$x_1$$ b", "a $$<x_1>$$ b"},
           {"only $$ one", "only $$ one"},
           {"\\(x_1\\) and $$y$$", "\\(x_1\\) and $$<y>$$"},
           {"$$\na = b\nc\n$$\n\nafter", "$$<\na = b\nc\n>$$\n\nafter"},
           {"$$\nopen", "$$\nopen"},
       }) {
    EXPECT_EQ(rewriteLabelMath(r.in, mark), r.want) << r.in;
  }
}

TEST(LabelTest, ProtectAndRestoreGiveMathBackByteForByte) {
  EXPECT_EQ(protectLabelMath("a $$x_1$$"), "a $$&#120;&#95;&#49;$$");
  EXPECT_EQ(protectLabelMath("$$\nx\n$$"), "$$\\\n&#120;\\\n$$");
  for (std::string math : {"a = b", "n!", "\\frac{a}{b}", "x_1 * [y] <z> ~w & `v`",
                           "a \\\\ b", "\\!x"}) {
    std::string card = "Text $$" + math + "$$ more";
    // What a writer produces from the protected text read as rich text: the characters, with
    // the writer's escapes on them.
    std::string written = "Text $$" + escapeLikeWriter(math) + "$$ more";
    EXPECT_EQ(restoreLabelMath(written), card) << math;
  }
  // A block of several lines stays one block.
  std::string block = "$$\na = b\n\\sum_{i} i\n$$\n\nafter";
  EXPECT_EQ(restoreLabelMath("$$" + escapeLikeWriter("\na = b\n\\sum_{i} i\n") + "$$\n\nafter"),
            block);
  // Two line feeds inside math become one; outside they stay.
  EXPECT_EQ(restoreLabelMath("$$a\n\nb$$\n\nc"), "$$a\nb$$\n\nc");
}

// What rich text cannot hold sends a label to its source editor; what it holds, math
// included, comes back byte for byte.
TEST(LabelTest, RichTextEditingOnlyWhenTheMarkdownSurvives) {
  struct row {
    const char* text;
    bool rich;
  } rows[] = {
      {"plain", true},
      {"# Title\n\nSome **bold** and *em* text.", true},
      {"- one\n- two", true},
      {"the $$x_1 * y$$ term", true},
      {"| a | b |\n|---|---|\n| 1 | 2 |", false},  // a table
      {"a[^1]\n\n[^1]: note", false},               // a footnote
      {"```go\nx\n```", false},                     // a fence language
      {"3. three\n4. four", false},                 // a list start
      {"[a](http://x.org \"t\")", false},            // a link title
      {"<div>\nx\n</div>", false},                 // an HTML block
  };
  for (const row& r : rows) EXPECT_EQ(editsAsRichText(r.text), r.rich) << r.text;
}

}  // namespace
}  // namespace plenith::cards
