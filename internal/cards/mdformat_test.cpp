/*
 * Checks the Markdown editing commands by applying the edit each one returns to a plain string and
 * comparing the text and its selection, drawn into one string, with the expected result. A case's
 * input goes through parseSel into a text and byte offsets, a command turns these into an mdEdit,
 * and shown renders the outcome. inl and lines bind a marker or a line kind, so that one table can
 * call every command with the same signature. A randomized test then checks that applying an
 * inline marker twice undoes itself.
 */
#include "internal/cards/mdformat.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

namespace plenith::cards {
namespace {

// The text with the edit applied, and "|" at the new selection's ends ("[" … "]" for a range).

std::string shown(std::string_view text, const mdEdit& e) {
  std::string out = appliedTo(text, e);
  // Anchor may lie after Head when a selection runs backwards, so the ends are sorted before
  // anything is inserted.
  int64_t a = std::min(e.Anchor, e.Head), b = std::max(e.Anchor, e.Head);
  if (a == b) return out.insert(static_cast<size_t>(a), "|");
  // The later offset goes first: inserting "[" at a would shift b by one.
  out.insert(static_cast<size_t>(b), "]");
  return out.insert(static_cast<size_t>(a), "[");
}

// A case's text marks its selection as "[…]" or a caret "|".
struct parsedSel {
  std::string text;
  int64_t start, end;
};
// Offsets count bytes, and a caret gives start == end. A case with neither "|" nor "[" makes erase
// throw std::out_of_range, because the position is then npos.
parsedSel parseSel(std::string_view in) {
  std::string s(in);
  if (auto c = s.find('|'); c != std::string::npos) {
    s.erase(c, 1);
    return {s, static_cast<int64_t>(c), static_cast<int64_t>(c)};
  }
  auto a = s.find('[');
  s.erase(a, 1);
  // "[" is already gone here, so b is an offset into the finished text: "x[ab]" gives "xab" with 1
  // and 3.
  auto b = s.find(']', a);
  s.erase(b, 1);
  return {s, static_cast<int64_t>(a), static_cast<int64_t>(b)};
}

using command = std::function<mdEdit(std::string_view, int64_t, int64_t)>;

// The lambda keeps only a view of the marker, so the characters must outlive the command; the
// callers pass string literals.
command inl(std::string_view m) {
  return [m](std::string_view t, int64_t s, int64_t e) { return wrapInline(t, s, e, m); };
}
command lines(std::string_view k) {
  return [k](std::string_view t, int64_t s, int64_t e) { return setLines(t, s, e, k); };
}

TEST(MarkdownFormatTest, Commands) {
  struct row {
    const char* name;
    command cmd;
    std::string in, want;  // the selection as "[…]" or "|"; the link rows have no brackets
  };
  // The asterisk rows pin how the length of a run is read. Two asterisks around a selection are
  // bold alone, so italic adds one and makes three; three contain italic too, so italic takes one
  // away and leaves two. The line rows pin that a kind is removed only when the lines carry it
  // already, and that ordered numbers restart at 1 whatever the old ones were.
  std::vector<row> rows = {
      {"bold at a caret", inl("**"), "ab|cd", "ab**|**cd"},
      {"bold of a caret again", inl("**"), "ab**|**cd", "ab|cd"},
      {"bold inside double asterisks unwraps", inl("**"), "x **[word]** y", "x [word] y"},
      {"bold with its asterisks unwraps", inl("**"), "x [**word**] y", "x [word] y"},
      {"italic inside bold wraps", inl("*"), "**[w]**", "***[w]***"},
      {"italic inside three unwraps one", inl("*"), "***[w]***", "**[w]**"},
      {"italic with its asterisks wraps", inl("*"), "[*w*]", "*[*w*]*"},
      {"italic inside single asterisks unwraps", inl("*"), "*[w]*", "[w]"},
      {"strike wraps", inl("~~"), "a [b] c", "a ~~[b]~~ c"},
      {"strike inside unwraps", inl("~~"), "a [~~b~~] c", "a [b] c"},
      {"code ignores asterisks", inl("`"), "*[w]*", "*`[w]`*"},
      {"marker at the text's start", inl("**"), "[ab]", "**[ab]**"},
      {"heading on an empty text", lines(lineKind::H1), "|", "# |"},
      {"heading on an empty line", lines(lineKind::H1), "a\n|\nb", "a\n# |\nb"},
      {"heading replaces a heading", lines(lineKind::H1), "## T|", "# T|"},
      {"bullet toggles off", lines(lineKind::Bullet), "- a|", "a|"},
      {"bullets become ordered", lines(lineKind::Ordered), "[- a\n- b]", "[1. a\n2. b]"},
      {"ordered skips blank lines", lines(lineKind::Ordered), "[a\n\nb]", "[1. a\n\n2. b]"},
      {"a final line break leaves the next line", lines(lineKind::Quote), "[a\n]b", "> a|\nb"},
      {"an indented quote keeps its indent", lines(lineKind::Quote), "  > q|", "  q|"},
      {"task on an empty line", lines(lineKind::Task), "|", "- [ ] |"},
      {"a task is not a bullet", lines(lineKind::Bullet), "- [ ] t|", "- t|"},
      {"one unmarked line marks all", lines(lineKind::Ordered), "[3. a\nb\n7) c]",
       "[1. a\n2. b\n3. c]"},
      {"all marked unmark and keep indent", lines(lineKind::Bullet), "[ - a\n * b]", "[ a\n b]"},
      {"blank range is not marked", lines(lineKind::Bullet), "[ \n ]", "[ \n ]"},
      {"fence at a caret mid-line", codeFence, "ab|", "ab\n```\n|\n```\n"},
      {"fence at the start", codeFence, "|", "```\n|\n```\n"},
      {"fence around lines", codeFence, "x[a\nb]", "```\n[xa\nb]\n```"},
      {"link at a caret", mdLink, "a |", "a [[text]](https://)"},
      {"block at the end",
       [](std::string_view t, int64_t s, int64_t e) { return mdBlock(t, s, e, "B"); }, "ab|",
       "ab\nB\n|"},
      {"block before a line break",
       [](std::string_view t, int64_t s, int64_t e) { return mdBlock(t, s, e, "B"); }, "a\n|\nc",
       "a\nB|\nc"},
      {"table in an empty card",
       [](std::string_view t, int64_t s, int64_t) { return mdTable(t, s); }, "|",
       "| [Column] | Column |\n| --- | --- |\n|  |  |\n"},
      {"table after text", [](std::string_view t, int64_t s, int64_t) { return mdTable(t, s); },
       "a|b\nc", "ab\n\n| [Column] | Column |\n| --- | --- |\n|  |  |\n\nc"},
  };
  for (const row& r : rows) {
    parsedSel p = parseSel(r.in);
    // shown sorts the two ends, so a row cannot tell Anchor from Head; the link check after the
    // loop compares them one by one.
    EXPECT_EQ(shown(p.text, r.cmd(p.text, p.start, p.end)), r.want) << r.name;
  }
  // A link over a selection selects the address; brackets in the case syntax would be ambiguous.
  mdEdit e = mdLink("go here", 3, 7);
  EXPECT_EQ(appliedTo("go here", e), "go [here](https://)");
  EXPECT_EQ(e.Anchor, 10);
  EXPECT_EQ(e.Head, 18);
}

// lineMark writes one fixed form, while isMark accepts variants a user may have typed: leading
// spaces, ")" instead of the dot, a ticked task box. It has to match the whole string, so "1.)"
// with its two closers fails.
TEST(MarkdownFormatTest, MarkersOfKinds) {
  EXPECT_EQ(lineMark(lineKind::Ordered, 12), "12. ");
  EXPECT_EQ(lineMark("other", 1), "");
  EXPECT_TRUE(isMark(lineKind::Ordered, " 12) "));
  EXPECT_FALSE(isMark(lineKind::Ordered, "1.)"));
  EXPECT_FALSE(isMark(lineKind::Bullet, ""));
  EXPECT_FALSE(isMark(lineKind::H2, "#"));
  EXPECT_TRUE(isMark(lineKind::Task, "- [x] "));
}

// Toggling a mark twice gives back the text and the selection, over multi-byte text.
TEST(MarkdownFormatTest, ToggleTwiceRestores) {
  // The words mix characters of one and of several bytes, and none contains a marker character, so
  // a toggle cannot mistake random text for an existing marker.
  const std::vector<std::string> words = {"é", "漢字", "a", " ", "🙂", "b c", "\n"};
  // The standard fixes the output of mt19937 for a given seed, so a failing text comes up again on
  // every run.
  std::mt19937 rng(7);
  for (std::string_view m : {"**", "~~", "`"}) {
    for (int i = 0; i < 300; i++) {
      std::string pre, sel, post;
      for (std::string* s : {&pre, &sel, &post}) {
        // Zero to three words per part: an empty sel tests the caret, an empty pre or post the
        // ends of the text.
        int n = static_cast<int>(rng() % 4);
        for (int k = 0; k < n; k++) *s += words[rng() % words.size()];
      }
      std::string text = pre + sel + post;
      int64_t s = static_cast<int64_t>(pre.size()), e = s + static_cast<int64_t>(sel.size());
      mdEdit once = wrapInline(text, s, e, m);
      std::string mid = appliedTo(text, once);
      // The second toggle has to start from the selection the first returned. For a caret at 2 in
      // "abcd" that is 4, between the new "**" pairs; the old offset would lie in front of them.
      mdEdit twice = wrapInline(mid, once.Anchor, once.Head, m);
      EXPECT_EQ(appliedTo(mid, twice), text) << m << " " << text;
      EXPECT_EQ(twice.Anchor, s);
      EXPECT_EQ(twice.Head, e);
    }
  }
}

}  // namespace
}  // namespace plenith::cards
