/*
 * Checks incremental highlighting by comparing what a Buffer's highlighter holds with a plain lex
 * of the whole text. The edit tests change the Buffer, fetch its highlighter again, run Highlight
 * up to a line and then look at the states, the frontier or the count of lexed lines. Fetching
 * belongs to that sequence, because an edit reaches the highlighter when the Buffer is next asked
 * for it. One test drives a token highlighter directly on a fake clock, and the last one puts a
 * host's class in the lexer's place.
 */
#include "vexo/ui/editor/highlighter.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/editor/languages.h"

namespace vexo::editor {
namespace {

using std::chrono::nanoseconds;
// 2^50 ns is about 13 days, so a Highlight with this budget ends at its target line and not on
// time.
constexpr nanoseconds kForever{int64_t{1} << 50};

std::shared_ptr<const Language> javaScript() { return LanguageNamed("js"); }

// The start state of every line as a lexer running from line 0 sees it.
std::vector<uint64_t> freshStates(const Tokenizer& t, const Snapshot& s) {
  std::vector<uint64_t> out{0};
  std::vector<Token> toks;
  s.Text().EachLine(0, s.LineCount() - 1, [&](int64_t, int64_t, std::string_view line) {
    toks.clear();
    out.push_back(t.Tokenize(line, out.back(), toks));
    return true;
  });
  return out;
}

// Asking for the highlighter also makes it catch up with pending edits, so tests call this again
// after an Edit. The result is null when the Buffer has no highlighter or a host's own.
std::shared_ptr<tokenHighlighter> tokenHighlighterOf(Buffer& b) {
  return std::dynamic_pointer_cast<tokenHighlighter>(b.highlighter());
}

TEST(Highlighter, AfterRandomEditsHighlightingToTheEndEqualsAFreshLex) {
  auto lang = javaScript();
  ASSERT_TRUE(lang && lang->Tokenizer);
  const std::vector<std::string> pieces = {"/*", "*/", "\"", "'", "`", "\n", "x = 1;\n", "// c\n",
                                           "\\", "a", " ", "\n\n", "${", "}", "/re/"};
  // For a given seed mt19937 yields the same numbers everywhere, and reducing them with % keeps
  // the edits the same too, so a failing round can be repeated.
  std::mt19937 rng(83);
  for (int round = 0; round < 40; round++) {
    std::string start;
    for (int i = 0; i < 60; i++) start += pieces[rng() % pieces.size()];
    auto b = NewBuffer(start);
    b->SetLanguage(lang);
    auto h = b->highlighter();
    // Highlight partly now and then, as frames would, while the text keeps changing.
    for (int step = 0; step < 25; step++) {
      int64_t len = b->Len();
      // The position may be the very end of the text, hence len + 1. The replaced range is at most
      // 5 bytes and is cut off at the end.
      int64_t at = len ? static_cast<int64_t>(rng() % static_cast<uint64_t>(len + 1)) : 0;
      int64_t end = std::min<int64_t>(len, at + static_cast<int64_t>(rng() % 6));
      std::string ins;
      for (uint32_t k = rng() % 3; k > 0; k--) ins += pieces[rng() % pieces.size()];
      b->Edit({{at, end, ins}});
      // On about a third of the steps two changes at opposite ends of the text arrive as one edit.
      if (rng() % 3 == 0) b->Edit({{0, 0, pieces[rng() % pieces.size()]}, {b->Len(), b->Len(), "/*"}});
      // Fetching on every step keeps the log from outgrowing its limit, so one highlighter lives
      // through the whole round and the final check sees states it has carried along.
      ASSERT_EQ(b->highlighter(), h);
      if (rng() % 2) h->Highlight(static_cast<int64_t>(rng() % 40), kForever);
    }
    // The target lies far past the last line; Highlight still returns true once the text's end is
    // reached.
    ASSERT_TRUE(h->Highlight(1 << 30, kForever));
    auto th = std::dynamic_pointer_cast<tokenHighlighter>(h);
    ASSERT_TRUE(th);
    Snapshot s = b->Snapshot();
    EXPECT_EQ(th->states(), freshStates(*lang->Tokenizer, s)) << "round " << round << ": " << s.String();
    // Every line is exact now, and its tokens are those of a fresh lex.
    std::vector<Token> toks;
    EXPECT_TRUE(h->Tokens(s.LineCount() - 1, s.Line(s.LineCount() - 1), toks));
  }
}

TEST(Highlighter, AnEditInOneLineStopsAtTheFirstUnchangedStateAndJumps) {
  std::string text;
  for (int i = 0; i < 1000; i++) text += "let x = 1; // line\n";
  auto b = NewBuffer(text);
  b->SetLanguage(javaScript());
  auto h = tokenHighlighterOf(*b);
  ASSERT_TRUE(h->Highlight(999, kForever));
  int64_t before = h->lexed;
  b->Edit({{5, 5, "yy"}});
  h = tokenHighlighterOf(*b);
  EXPECT_EQ(h->frontier(), 1);
  ASSERT_TRUE(h->Highlight(999, kForever));
  EXPECT_LE(h->lexed - before, 2);
  EXPECT_EQ(h->frontier(), 1000);

  // Opening a comment changes every later state; closing it again stops soon after.
  b->Edit({{b->Snapshot().LineStart(10), b->Snapshot().LineStart(10), "/*"}});
  h = tokenHighlighterOf(*b);
  ASSERT_TRUE(h->Highlight(999, kForever));
  EXPECT_EQ(h->stateOf(500).second, true);
  EXPECT_NE(h->stateOf(500).first, 0u);
  before = h->lexed;
  b->Edit({{b->Snapshot().LineStart(10), b->Snapshot().LineStart(10) + 2, ""}});
  h = tokenHighlighterOf(*b);
  ASSERT_TRUE(h->Highlight(1000, kForever));
  EXPECT_EQ(h->states(), freshStates(*javaScript()->Tokenizer, b->Snapshot()));
  EXPECT_GT(h->lexed - before, 900);  // every state had changed: all of them are lexed again
}

TEST(Highlighter, DeletingWholeLinesSplicesTheirStates) {
  std::string text;
  for (int i = 0; i < 20; i++) text += "a\n";
  auto b = NewBuffer(text);
  b->SetLanguage(javaScript());
  auto h = tokenHighlighterOf(*b);
  ASSERT_TRUE(h->Highlight(20, kForever));
  // Twenty line breaks make 21 lines, the last one empty, with one state for each.
  ASSERT_EQ(h->states().size(), 21u);
  Snapshot s = b->Snapshot();
  b->Edit({{s.LineStart(5), s.LineStart(10), ""}});
  h = tokenHighlighterOf(*b);
  EXPECT_EQ(h->states().size(), 16u);
  EXPECT_LE(h->frontier(), 6);
  EXPECT_EQ(h->confirmed(), 16);  // was 21, beyond line 10: down by five
  EXPECT_FALSE(h->stateOf(6).second);
  EXPECT_EQ(h->stateOf(100), (std::pair<uint64_t, bool>{0, false}));
}

TEST(Highlighter, TheBudgetIsCheckedEverySixtyFourLines) {
  base::FakeClock clock;
  // Every line takes a millisecond.
  auto slow = std::make_shared<TokenizerFunc>([&](std::string_view, uint64_t s, std::vector<Token>&) {
    // Only lexing moves this clock, so the milliseconds passed equal the lines lexed.
    clock.Advance(std::chrono::milliseconds(1));
    return s;
  });
  std::string text(10'000, '\n');
  auto h = NewTokenHighlighter(slow, Snapshot(rope::BuildText(text), 0, false), clock);
  EXPECT_FALSE(h->Highlight(10'000, std::chrono::milliseconds(4)));
  EXPECT_EQ(h->lexed, 63);  // the clock is first read at the 64th line, which stays unlexed
  EXPECT_EQ(h->frontier(), 64);
  EXPECT_FALSE(h->stateOf(64).second);
  // This call reads the clock at its 64th and 128th line. At 63 ms it goes on, at 127 ms the
  // budget of 100 is spent, so it lexes 127 lines.
  EXPECT_FALSE(h->Highlight(10'000, std::chrono::milliseconds(100)));
  EXPECT_EQ(h->lexed, 63 + 127);
  EXPECT_TRUE(h->Highlight(150, std::chrono::milliseconds(4)));
  EXPECT_TRUE(h->Highlight(10'000, std::chrono::hours(1)));
  EXPECT_TRUE(h->stateOf(10'000).second);
}

TEST(Highlighter, LinesOverTenThousandBytesShowPlainButKeepTheirState) {
  auto lang = javaScript();
  // One line exactly at the limit, which is still coloured, and one a byte over it.
  std::string at(10'000, 'a'), over(10'001, 'a');
  at[0] = over[0] = '"';
  auto b = NewBuffer("x\n" + at + "\n" + over + "\n/* open\nx");
  b->SetLanguage(lang);
  auto h = b->highlighter();
  ASSERT_TRUE(h->Highlight(10, kForever));
  std::vector<Token> toks;
  EXPECT_TRUE(h->Tokens(1, at, toks));
  EXPECT_FALSE(toks.empty());
  EXPECT_TRUE(h->Tokens(2, over, toks));
  EXPECT_TRUE(toks.empty());
  // The line after the long ones is lexed in the state they left.
  EXPECT_TRUE(h->Tokens(4, "x", toks));
  ASSERT_EQ(toks.size(), 1u);
  EXPECT_EQ(toks[0].Kind, TokenComment);
  // Past the states: lexed with state 0, not exact.
  EXPECT_FALSE(h->Tokens(40, "x", toks));
}

TEST(Highlighter, ALogThatNoLongerReachesBackRebuildsFromTheText) {
  auto b = NewBuffer("/* a\nb");
  b->SetLanguage(javaScript());
  auto h = b->highlighter();
  ASSERT_TRUE(h->Highlight(5, kForever));
  // The highlighter is not fetched between these edits, so it falls further behind than the log
  // can cover and has to be replaced by a new one that starts at frontier 1.
  for (size_t i = 0; i < Buffer::kLogMax + 1; i++) b->Edit({{0, 0, "x"}});
  auto again = b->highlighter();
  EXPECT_NE(again, h);
  auto th = std::dynamic_pointer_cast<tokenHighlighter>(again);
  EXPECT_EQ(th->frontier(), 1);
  EXPECT_TRUE(again->Highlight(5, kForever));
  EXPECT_EQ(th->states(), freshStates(*javaScript()->Tokenizer, b->Snapshot()));
  EXPECT_EQ(b->highlighter(), again);
}

// The log keeps each edit's text for the highlighter alone: none without one, and none that
// it has passed; what it still has to catch up with is kept, and it catches up exactly.
TEST(Highlighter, TheLogKeepsTextsOnlyForTheHighlighter) {
  auto b = NewBuffer("/* a\nb");
  // This edit makes version 1 and the next two make 2 and 3, so entriesSince(1) below returns two
  // entries.
  b->Edit({{0, 0, "x"}});
  EXPECT_FALSE(b->entriesSince(0).list.at(0).text.Root());
  b->SetLanguage(javaScript());
  auto h = b->highlighter();
  b->Edit({{0, 0, "y"}});
  b->Edit({{0, 0, "z"}});
  entries pending = b->entriesSince(1);
  ASSERT_EQ(pending.list.size(), 2u);
  // An entry carries the text as it was after its own edit, here after the "y" but before the "z".
  EXPECT_EQ(pending.list[0].text.String(), "yx/* a\nb");
  // Fetching applies both pending edits; afterwards their texts are no longer needed and the log
  // lets go of them.
  EXPECT_EQ(b->highlighter(), h);
  for (const logEntry& e : b->entriesSince(0).list) EXPECT_FALSE(e.text.Root()) << e.version;
  b->Edit({{8, 8, " */"}});
  EXPECT_EQ(b->highlighter(), h);
  auto th = std::dynamic_pointer_cast<tokenHighlighter>(h);
  ASSERT_TRUE(h->Highlight(5, kForever));
  EXPECT_EQ(th->states(), freshStates(*javaScript()->Tokenizer, b->Snapshot()));
}

TEST(Highlighter, ABufferWithoutAColouringLanguageHasNone) {
  auto b = NewBuffer("x");
  EXPECT_EQ(b->highlighter(), nullptr);
  // A language with neither a Tokenizer nor a factory counts as having no colours.
  auto plain = std::make_shared<Language>();
  plain->Name = "plain";
  b->SetLanguage(plain);
  EXPECT_EQ(b->highlighter(), nullptr);
}

// A host's highlighter: every line one keyword token; counts the edits it saw.
class hostHighlighter final : public Highlighter {
 public:
  std::function<void()> wake;
  int edits = 0;
  void Edit(const Snapshot&, const Snapshot&, const std::vector<Change>& c) override {
    edits += static_cast<int>(c.size());
  }
  bool Highlight(int64_t, nanoseconds) override { return true; }
  bool Tokens(int64_t, std::string_view text, std::vector<Token>& toks) override {
    toks.assign(1, {static_cast<int64_t>(text.size()), TokenKeyword});
    return true;
  }
};

TEST(Highlighter, AHostHighlighterReplacesTheLexerAndWakesAtMostEightWindows) {
  // A copy, so that the factory is not set on the shared JavaScript Language. The copy keeps its
  // Tokenizer, which shows that the factory wins over it.
  auto lang = std::make_shared<Language>(*javaScript());
  std::shared_ptr<hostHighlighter> made;
  lang->Highlighter = [&](const Snapshot&, std::function<void()> wake) {
    made = std::make_shared<hostHighlighter>();
    made->wake = std::move(wake);
    return made;
  };
  auto b = NewBuffer("a\nb");
  b->SetLanguage(lang);
  auto h = b->highlighter();
  ASSERT_EQ(h, made);
  // One edit with two changes: the host is handed both when the highlighter is fetched, so its
  // count is 2.
  b->Edit({{0, 0, "x"}, {2, 2, "y"}});
  EXPECT_EQ(b->highlighter(), h);
  EXPECT_EQ(made->edits, 2);
  std::vector<Token> toks;
  EXPECT_TRUE(h->Tokens(0, "xa", toks));
  EXPECT_EQ(toks, (std::vector<Token>{{2, TokenKeyword}}));

  int windows[10];
  std::vector<int> woken;
  // The array only supplies ten distinct addresses as keys; its values are never read.
  for (int i = 0; i < 10; i++) b->watch(&windows[i], [&woken, i] { woken.push_back(i); });
  made->wake();
  // Of ten watchers the eight added last are called, in the order they were added.
  EXPECT_EQ(woken, (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9}));

  // Another language drops the state.
  b->SetLanguage(javaScript());
  EXPECT_NE(b->highlighter(), h);
  EXPECT_TRUE(std::dynamic_pointer_cast<tokenHighlighter>(b->highlighter()));
}

}  // namespace
}  // namespace vexo::editor
