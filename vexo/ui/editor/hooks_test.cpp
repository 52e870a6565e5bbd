#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::liveEditor;
namespace pk = platform;

TEST(FuzzyScore, TheExamplesAndTheirOrder) {
  struct row {
    const char* candidate;
    const char* pattern;
    int64_t score;
    bool ok;
  };
  for (const row& r : std::vector<row>{
           {"getCount", "gC", 247, true},
           {"gcount", "gC", 251, true},
           {"get_count", "gc", 181, true},
           {"gc", "gc", 271, true},
           {"getCount", "gc", 231, true},
           {"GeneralConfig", "gc", 206, true},
           {"anything", "", 0, true},
           {"getCount", "gx", 0, false},
           {"ab", "abc", 0, false},
           {"Ärger", "ä", (9 + 0) * 16 + 1 - 5, true},  // case folds beyond ASCII
       }) {
    EXPECT_EQ(fuzzyScore(r.candidate, r.pattern), std::make_pair(r.score, r.ok)) << r.candidate << " " << r.pattern;
  }
  completions menu;
  menu.items = {{.Label = "GeneralConfig"}, {.Label = "xyz"}, {.Label = "getCount"}, {.Label = "gc"},
                {.Label = "zz", .FilterText = "gc"}};
  menu.filter("gc");
  EXPECT_EQ(menu.filtered, (std::vector<int64_t>{3, 4, 2, 0}));  // equal scores keep the host's order
  EXPECT_EQ(menu.scores, (std::vector<int64_t>{271, 271, 231, 206}));
}

// A host that records requests and answers when the test says.
struct fakeHost {
  std::vector<CompletionRequest> asked;
  std::vector<HoverRequest> hovers;
  void attach(State& st) {
    st.OnCompletion = [this](const CompletionRequest& r) { asked.push_back(r); };
    st.OnHover = [this](const HoverRequest& r) { hovers.push_back(r); };
  }
};

std::vector<Completion> labels(std::initializer_list<const char*> ls) {
  std::vector<Completion> out;
  for (const char* l : ls) out.push_back({.Label = l});
  return out;
}

TEST(Hooks, TypingAsksNarrowsAndAccepts) {
  liveEditor s("");
  fakeHost host;
  host.attach(s.st);
  s.t->Frame();
  s.type("g");
  ASSERT_EQ(host.asked.size(), 1u);
  EXPECT_EQ(host.asked[0].Prefix, "g");
  EXPECT_EQ(host.asked[0].Offset, 1);
  EXPECT_FALSE(host.asked[0].Explicit);
  s.type("e");  // before the answer: asks again for the longer prefix
  ASSERT_EQ(host.asked.size(), 2u);
  // The late answer to the first request is filtered by what is typed now.
  s.st.ShowCompletions(-1, labels({"gc", "getCount", "get_count", "other"}));
  s.t->Frame();
  editor& ed = s.ed();
  ASSERT_TRUE(ed.complete.shown);
  EXPECT_EQ(ed.complete.prefix, "ge");
  EXPECT_EQ(ed.complete.filtered.size(), 2u);  // getCount, get_count
  s.type("t");  // narrows without asking
  EXPECT_EQ(host.asked.size(), 2u);
  EXPECT_EQ(ed.complete.prefix, "get");
  s.key(pk::Key::Down);
  EXPECT_EQ(ed.complete.selected, 1);
  EXPECT_EQ(s.st.Cursor(), 3);  // the caret stays
  s.key(pk::Key::Down);
  EXPECT_EQ(ed.complete.selected, 0);  // wraps
  s.key(pk::Key::Enter);
  EXPECT_EQ(s.st.Buffer->String(), "getCount");
  EXPECT_FALSE(ed.complete.shown);
  // A dot after an identifier asks again with an empty prefix after the dot.
  s.type(".");
  ASSERT_EQ(host.asked.size(), 3u);
  EXPECT_EQ(host.asked[2].Prefix, "");
  EXPECT_EQ(host.asked[2].Offset, 9);
  // A prefix that matches nothing closes the list on typing, and asks again when asked for.
  s.st.ShowCompletions(-1, labels({"size"}));
  s.type("q");
  EXPECT_FALSE(ed.complete.shown);
  s.st.ShowCompletions(-1, labels({"qa"}));
  ASSERT_TRUE(ed.complete.shown);
  s.type("z");
  size_t before = host.asked.size();
  ASSERT_TRUE(ed.run(CmdShowCompletions));
  EXPECT_EQ(host.asked.size(), before + 1);
  EXPECT_TRUE(host.asked.back().Explicit);
}

TEST(Hooks, AcceptingInsertsAtEveryCursorWithTheSamePrefix) {
  liveEditor s("ab\nab\nxy\n");
  fakeHost host;
  host.attach(s.st);
  s.st.SetSelections({{8, 8}, {5, 5}, {2, 2}});  // the last is the newest
  s.ed().run(CmdShowCompletions);
  s.st.ShowCompletions(-1, {{.Label = "abc", .Insert = "abcdef"}});
  ASSERT_TRUE(s.ed().acceptCompletion());
  EXPECT_EQ(s.st.Buffer->String(), "abcdef\nabcdef\nxyabcdef\n");
  EXPECT_EQ(s.st.Selections(), (std::vector<Selection>{{6, 6}, {13, 13}, {22, 22}}));
}

TEST(Hooks, HoverRestsHidesAndComesBack) {
  liveEditor s("alpha beta gamma\nsecond line\n");
  fakeHost host;
  host.attach(s.st);
  s.t->Frame();
  editor& ed = s.ed();
  float x = ed.textX + 75, y = 15;  // over "beta"
  s.move(x, y);
  s.advance(599);
  EXPECT_TRUE(host.hovers.empty());
  s.advance(1);
  ASSERT_EQ(host.hovers.size(), 1u);
  EXPECT_EQ(host.hovers[0].Offset, 7);
  s.st.ShowHover(6, 10, "a word", nullptr);
  s.t->Frame();
  EXPECT_TRUE(ed.hover.shown);
  // Off its range: hidden 300 ms later, unless the pointer comes back first.
  s.move(ed.textX + 25, 45);
  s.advance(200);
  s.move(x, y);
  s.advance(200);
  EXPECT_TRUE(ed.hover.shown);
  s.move(ed.textX + 25, 45);
  s.advance(299);
  EXPECT_TRUE(ed.hover.shown);
  s.advance(1);
  EXPECT_FALSE(ed.hover.shown);
}

void pointer(liveEditor& s, pk::SurfaceEventKind kind, float x = 0, float y = 0) {
  pk::SurfaceEvent ev;
  ev.Kind = kind;
  ev.X = x;
  ev.Y = y;
  ev.Clicks = kind == pk::SurfaceEventKind::PointerDown ? 1 : 0;
  s.t->Send(ev);
  s.t->Frame();
}

// On the tester's clock: the rest restarts only when the pointer reaches another offset and
// waits while a button is held; leaving the editor cancels a rest and hides a card that the
// pointer opened 300 ms later, but not one the pointer went onto or one the keyboard opened.
TEST(Hooks, HoverTimingOnMovingAndLeaving) {
  liveEditor s("alpha beta gamma\nsecond line\n");
  fakeHost host;
  host.attach(s.st);
  ui::Rect card;
  s.st.RenderHover = [&](ui::Context& c, ui::Element f, HoverCard& h) {
    card = f.Bounds();
    DefaultHover(c, f, h);
  };
  s.t->Frame();
  editor& ed = s.ed();
  float x = ed.textX + 71, y = 15;  // on the "e" of "beta" (10 px a character)
  // The pointer leaves the window: the card stays 299 ms and hides at the 300th.
  auto hidesAfterLeaving = [&] {
    pointer(s, pk::SurfaceEventKind::PointerLeave);
    s.advance(299);
    EXPECT_TRUE(ed.hover.shown);
    s.advance(1);
    EXPECT_FALSE(ed.hover.shown);
  };
  s.move(x, y);
  s.advance(300);
  s.move(x + 2, y);  // the same character: the rest goes on
  s.advance(300);
  ASSERT_EQ(host.hovers.size(), 1u);
  EXPECT_EQ(host.hovers[0].Offset, 7);
  s.move(x + 10, y);  // the next one: a new rest of its own
  s.advance(599);
  EXPECT_EQ(host.hovers.size(), 1u);
  s.advance(1);
  ASSERT_EQ(host.hovers.size(), 2u);
  EXPECT_EQ(host.hovers[1].Offset, 8);

  // A held button (a selection drag) keeps the rest from firing.
  pointer(s, pk::SurfaceEventKind::PointerDown, ed.textX + 21, 45);
  pointer(s, pk::SurfaceEventKind::PointerMove, ed.textX + 41, 45);
  s.advance(1000);
  EXPECT_EQ(host.hovers.size(), 2u);
  pointer(s, pk::SurfaceEventKind::PointerUp, ed.textX + 41, 45);

  // Leaving cancels the rest.
  s.move(ed.textX + 21, 45);
  s.advance(300);
  pointer(s, pk::SurfaceEventKind::PointerLeave);
  EXPECT_FALSE(ed.pointerIn);
  EXPECT_EQ(ed.hoverLine, -1);
  s.advance(1000);
  EXPECT_EQ(host.hovers.size(), 2u);

  // A card the pointer opened hides 300 ms after the pointer left.
  s.move(x, y);
  s.advance(600);
  ASSERT_EQ(host.hovers.size(), 3u);
  s.st.ShowHover(6, 10, "a word", nullptr);
  s.t->Frame();
  ASSERT_TRUE(ed.hover.shown);
  hidesAfterLeaving();

  // Back in at the spot where it left, the rest starts again. Onto the card the card stays,
  // however long; leaving the window from there hides it.
  s.move(x, y);
  s.advance(600);
  s.st.ShowHover(6, 10, "a word", nullptr);
  s.t->Frame();
  s.t->Frame();
  ASSERT_GT(card.W, 0);
  s.move(card.X + card.W / 2, card.Y + card.H / 2);
  EXPECT_TRUE(ed.hover.over);
  s.advance(1000);
  EXPECT_TRUE(ed.hover.shown);
  hidesAfterLeaving();

  // One opened from the keyboard stays when the pointer leaves.
  s.st.SetDiagnostics(s.st.Buffer->Version(), {{.Start = 17, .End = 23, .Message = "bad"}});
  s.st.Select(18, 18);
  ASSERT_TRUE(ed.run(CmdShowHover));
  s.t->Frame();
  s.move(ed.textX + 31, 45);  // within its range
  s.advance(100);
  pointer(s, pk::SurfaceEventKind::PointerLeave);
  s.advance(1000);
  EXPECT_TRUE(ed.hover.shown);
}

TEST(Hooks, DiagnosticsAtAZeroLengthRangeAndClamping) {
  liveEditor s(std::string(40, 'x'));
  s.st.SetDiagnostics(s.st.Buffer->Version(), {{.Start = 10, .End = 10, .Message = "here"},
                                               {.Start = 30, .End = 1000, .Message = "past the end"},
                                               {.Start = -5, .End = -1, .Message = "before"}});
  std::vector<Diagnostic> d = s.st.Diagnostics();
  ASSERT_EQ(d.size(), 3u);
  EXPECT_EQ(std::make_pair(d[0].Start, d[0].End), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_EQ(std::make_pair(d[2].Start, d[2].End), std::make_pair(int64_t{30}, int64_t{40}));
  for (auto [at, found] : {std::pair{10, true}, {11, true}, {12, false}}) {
    s.ed().requestHover(at);
    bool here = false;
    for (const Diagnostic& h : s.ed().hover.diags) here |= h.Message == "here";
    EXPECT_EQ(here, found) << at;
  }
  // They move with edits.
  s.st.Select(0, 0);
  s.st.Insert("abc");
  EXPECT_EQ(s.st.Diagnostics()[1].Start, 13);
}

TEST(Hooks, GhostTextAndInlays) {
  liveEditor s("let x = \n");
  editor& ed = s.ed();
  s.st.Select(8, 8);
  s.st.SetInlays({{.Offset = 4, .Text = ": int"}, {.Offset = 99, .Text = "end"}});
  s.st.SetSuggestion(8, "1 +\n2;");
  ASSERT_EQ(ed.view.inlays.size(), 3u);
  EXPECT_EQ(ed.view.inlays[1].text, "1 + \u2026");
  EXPECT_EQ(ed.view.inlays[2].at, 9);  // clamped to the text
  // A second SetInlays replaces the hints and keeps the suggestion.
  s.st.SetInlays({{.Offset = 5, .Text = "!"}});
  ASSERT_EQ(ed.view.inlays.size(), 2u);
  // Tab accepts only with one caret exactly at the suggestion.
  s.st.SetSelections({{8, 8}, {0, 0}});
  EXPECT_FALSE(ed.acceptSuggestion());
  s.st.Select(8, 8);  // a selection change withdraws it
  EXPECT_TRUE(ed.suggestion.empty());
  s.st.SetSuggestion(8, "1 +\n2;");
  s.key(pk::Key::Tab);
  EXPECT_EQ(s.st.Buffer->String(), "let x = 1 +\n2;\n");
  EXPECT_EQ(s.st.Cursor(), 14);
  ASSERT_EQ(ed.view.inlays.size(), 1u);
  EXPECT_EQ(ed.view.inlays[0].kind, 0);
  // An arrow key withdraws a shown suggestion.
  s.st.SetSuggestion(14, "more");
  s.key(pk::Key::Left);
  EXPECT_TRUE(ed.suggestion.empty());
  EXPECT_EQ(ed.view.inlays.size(), 1u);
}

}  // namespace
}  // namespace vexo::editor
