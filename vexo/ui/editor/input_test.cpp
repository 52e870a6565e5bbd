#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "vexo/ui/editor/highlighter.h"
#include "vexo/ui/editor/languages.h"
#include "vexo/ui/editor/screen_fixture_test.h"

namespace vexo::editor {
namespace {

using testing::onScreen;
namespace pf = platform;

// Events at text positions: column col of line (ASCII advances 10, lines 30 high).
struct driver {
  onScreen& s;
  float x(int64_t col) { return s.ed().textX + static_cast<float>(col) * 10 + 1; }
  float y(int64_t line) { return static_cast<float>(line) * 30 + 5 - static_cast<float>(s.ed().scrollY); }
  bool send(ui::InputEvent ev) {
    ev.Time = s.t->Now();
    return s.ed().input(ev);
  }
  bool press(float px, float py, int64_t clicks = 1, pf::Modifiers mods = 0, int64_t button = 0) {
    return send({.Kind = ui::InputPointerDown, .Mods = mods, .X = px, .Y = py, .Button = button, .Clicks = clicks});
  }
  bool at(int64_t line, int64_t col, int64_t clicks = 1, pf::Modifiers mods = 0) {
    return press(x(col), y(line), clicks, mods);
  }
  bool move(float px, float py, int64_t button = 0) {
    return send({.Kind = ui::InputPointerMove, .X = px, .Y = py, .Button = button});
  }
  bool release() { return send({.Kind = ui::InputPointerUp, .Button = 0}); }
  bool key(pf::Modifiers mods, pf::Key k) { return send({.Kind = ui::InputKeyDown, .Key = k, .Mods = mods}); }
  bool text(std::string t) { return send({.Kind = ui::InputText, .Text = std::move(t)}); }
  std::vector<Selection> sels() { return s.st.Selections(); }
};

TEST(Input, DoubleAndTripleClicksSelectWordsAndLines) {
  onScreen s("alpha beta,,, gamma\nsecond line\nlast");
  s.paint();
  driver d{s};
  EXPECT_TRUE(d.at(0, 7, 2));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{6, 10}}));
  // Dragging extends by whole runs both ways, keeping the first word.
  d.move(d.x(16), d.y(0));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{6, 19}}));
  d.move(d.x(1), d.y(0));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{10, 0}}));
  EXPECT_TRUE(d.release());
  // On punctuation, the run of punctuation.
  d.at(0, 11, 2);
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{10, 13}}));
  d.release();
  d.at(1, 3, 3);
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{20, 32}}));
  d.release();
  d.at(2, 1, 4);
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{32, 36}}));
}

TEST(Input, ShiftClickExtendsTheNewestSelectionAndAltClickAddsAndRemovesCarets) {
  onScreen s("0123456789\nabcdefghij\nABCDEFGHIJ");
  s.paint();
  driver d{s};
  d.at(0, 2);
  d.release();
  d.at(1, 4, 1, pf::ModAlt);
  d.release();
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{2, 2}, {15, 15}}));
  // Alt+click on an existing caret takes it away.
  EXPECT_TRUE(d.at(0, 2, 1, pf::ModAlt));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{15, 15}}));
  d.release();
  // With one cursor, Alt+click on it changes nothing.
  d.at(1, 4, 1, pf::ModAlt);
  d.release();
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{15, 15}}));
  // Alt+double click adds a word.
  d.at(2, 3, 2, pf::ModAlt);
  d.release();
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{15, 15}, {22, 32}}));
  // Shift+click: from the newest selection's anchor, alone; a drag goes on from there.
  d.at(0, 5, 1, pf::ModShift);
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{22, 5}}));
  d.move(d.x(1), d.y(0));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{22, 1}}));
  d.release();
  EXPECT_EQ(s.ed().scrollY, 0);
}

TEST(Input, AltShiftDragSelectsAColumnSkippingShortAndFoldedLines) {
  onScreen s("long line one\nab\nlong line three\n  x\n  y\nlong line six");
  s.paint();
  driver d{s};
  editor& e = s.ed();
  e.folds.push_back({3, 4});  // line 4 is hidden
  s.frame();
  // From line 5, column 9, up to line 0, column 5: upwards, the pointer's line is newest.
  d.at(5, 9, 1, pf::ModAlt | pf::ModShift);
  d.move(d.x(5), d.y(0));
  std::vector<Selection> got = d.sels();
  // Line 1 ("ab") ends more than half a character left of column 5: left out; line 4 is
  // folded away.
  int64_t l2 = e.view.text.LineStart(2), l3 = e.view.text.LineStart(3), l5 = e.view.text.LineStart(5);
  EXPECT_EQ(got, (std::vector<Selection>{{9, 5}, {l2 + 9, l2 + 5}, {l5 + 9, l5 + 5}}));
  (void)l3;
  EXPECT_EQ(s.st.Selection(), (Selection{9, 5}));
  // The wheel keeps the rectangle and re-derives it where the pointer now points.
  onScreen tall("");
  std::string text;
  for (int i = 0; i < 200; i++) text += "0123456789\n";
  tall.st.Buffer = NewBuffer(text);
  tall.paint();
  driver t{tall};
  t.at(2, 2, 1, pf::ModAlt | pf::ModShift);
  t.move(t.x(6), t.y(4));
  EXPECT_EQ(t.sels().size(), 3u);
  EXPECT_TRUE(t.send({.Kind = ui::InputScroll, .DY = 60}));
  EXPECT_EQ(tall.ed().scrollY, 60);
  EXPECT_EQ(t.sels().size(), 5u);  // the pointer now lies over line 6
  EXPECT_EQ(t.sels().back(), (Selection{6 * 11 + 2, 6 * 11 + 6}));
}

TEST(Input, AutoscrollStepsAQuarterOfTheDistanceUpToSeventyFivePixels) {
  std::string text;
  for (int i = 0; i < 500; i++) text += "line\n";
  for (float below : {100.0f, 1000.0f}) {
    onScreen s(text);
    s.paint(400, 300);
    driver d{s};
    d.at(0, 1);
    d.move(d.x(2), 300 + below);
    double before = s.ed().scrollY;
    uint64_t frames = s.t->Frames();
    s.frame();  // the tester runs frames while they are asked for, up to 20
    auto ran = static_cast<double>(s.t->Frames() - frames);
    EXPECT_EQ((s.ed().scrollY - before) / ran, below == 100 ? 25 : 75);
    // The selection follows to the line under the pointer.
    EXPECT_GT(d.sels()[0].Head, 5 * 9);
    EXPECT_TRUE(s.t->FramePending() || s.ed().gesture.active);
    d.release();
    double still = s.ed().scrollY;
    s.frame();
    EXPECT_EQ(s.ed().scrollY, still);
  }
}

TEST(Input, ScrollbarThumbsDragFromWhereTheyWereGrabbedAndTheTrackCentresThem) {
  std::string text;
  for (int i = 0; i < 1000; i++) text += "line\n";
  onScreen s(text);
  s.paint(400, 300);
  driver d{s};
  editor& e = s.ed();
  auto [start, length] = e.bar(false).Thumb();
  EXPECT_TRUE(d.press(395, start + 2));
  EXPECT_EQ(e.scrollY, 0);  // grabbed: nothing moves yet
  d.move(395, start + 52);
  double moved = e.scrollY;
  EXPECT_NEAR(moved, e.bar(false).OffsetAt(start + 50), 1e-3);
  EXPECT_GT(moved, 0);
  d.release();
  EXPECT_FALSE(e.scrollbar.active);
  // A press on the track below the thumb centres the thumb under the pointer.
  d.press(395, 250);
  std::tie(start, length) = e.bar(false).Thumb();
  EXPECT_NEAR(start + length / 2, 250, 1);
  d.release();
  // The wheel scrolls by its delta.
  double y = e.scrollY;
  EXPECT_TRUE(d.send({.Kind = ui::InputScroll, .DY = -40}));
  EXPECT_EQ(e.scrollY, y - 40);
}

TEST(Input, ClicksWithModifiersAndTheSecondaryButton) {
  onScreen s("some words here");
  std::vector<int64_t> defs;
  s.st.OnDefinition = [&](int64_t at) { defs.push_back(at); };
  s.paint();
  driver d{s};
  EXPECT_TRUE(d.at(0, 6, 1, pf::ModCtrl));
  EXPECT_EQ(defs, (std::vector<int64_t>{6}));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{6, 6}}));
  d.release();
  d.at(0, 2, 1, pf::ModCtrl | pf::ModShift);
  EXPECT_EQ(defs.size(), 1u);
  d.release();
  // A right click inside the selection keeps it, outside moves the caret; never consumed.
  s.st.Select(5, 10);
  EXPECT_FALSE(d.press(d.x(7), d.y(0), 1, 0, 1));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{5, 10}}));
  EXPECT_FALSE(d.press(d.x(12), d.y(0), 1, 0, 1));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{12, 12}}));
  EXPECT_FALSE(d.press(d.x(1), d.y(0), 1, 0, 2));  // the middle button
}

TEST(Input, KeysReadOnlyAndChords) {
  onScreen s("text");
  s.st.ReadOnly = true;
  std::vector<pf::Key> seen;
  s.st.OnInput = [&](const ui::InputEvent& ev) {
    if (ev.Kind == ui::InputKeyDown) seen.push_back(ev.Key);
    return false;
  };
  s.paint();
  driver d{s};
  EXPECT_FALSE(d.key(0, pf::Key::Tab));
  EXPECT_TRUE(d.key(pf::ModCtrl, pf::KeyLetter('C')));
  EXPECT_FALSE(d.text("x"));
  EXPECT_FALSE(d.key(pf::ModCtrl, pf::KeyLetter('V')));
  EXPECT_EQ(s.st.Buffer->String(), "text");
  // A chord: the first stroke goes to the host and waits, the second bypasses it.
  seen.clear();
  EXPECT_TRUE(d.key(pf::ModCtrl, pf::KeyLetter('K')));
  EXPECT_TRUE(s.ed().chord.has_value());
  EXPECT_TRUE(d.key(pf::ModCtrl, pf::KeyLetter('Q')));  // matches nothing: swallowed
  EXPECT_FALSE(s.ed().chord.has_value());
  EXPECT_EQ(seen, (std::vector<pf::Key>{pf::KeyLetter('K')}));
  // The host's bindings come before the defaults.
  s.st.Bindings = {{.Mods = pf::ModCtrl, .Key = pf::KeyLetter('C'), .Command = CmdSelectAll}};
  s.frame();
  EXPECT_TRUE(d.key(pf::ModCtrl, pf::KeyLetter('C')));
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{0, 4}}));
}

TEST(Input, APressOnTheFoldMarkerUnfoldsAndOneBesideItPlacesTheCaret) {
  onScreen s("head\n  a\n  b\ntail");
  s.paint();
  driver d{s};
  s.ed().folds.push_back({0, 2});
  s.frame();
  // "head" ends at x 40: the marker spans 44 to 82.
  EXPECT_TRUE(d.press(s.ed().textX + 60, d.y(0)));
  EXPECT_TRUE(s.ed().folds.empty());
  s.ed().folds.push_back({0, 2});
  s.frame();
  d.press(s.ed().textX + 90, d.y(0));
  d.release();
  EXPECT_EQ(s.ed().folds.size(), 1u);
  EXPECT_EQ(d.sels(), (std::vector<Selection>{{4, 4}}));
  // The chevron column of the gutter toggles it too.
  d.press(s.ed().gutterW - 5, d.y(0));
  EXPECT_TRUE(s.ed().folds.empty());
}

// A host highlighter whose token reads run a hook: here, a writer on another thread that
// edits the Buffer whenever it can take the lock.
class hookedHighlighter final : public Highlighter {
 public:
  std::function<void()> hook;
  void Edit(const Snapshot&, const Snapshot&, const std::vector<Change>&) override {}
  bool Highlight(int64_t, std::chrono::nanoseconds) override { return true; }
  // Never final: every read of a line asks again.
  bool Tokens(int64_t, std::string_view, std::vector<Token>& toks) override {
    toks.clear();
    if (hook) hook();
    return false;
  }
};

TEST(Input, TypedTextIsNeverLostToABusyWriter) {
  auto lang = std::make_shared<Language>();
  lang->Name = "hooked";
  lang->AutoClose = {{"(", ")", {TokenString}}};
  auto h = std::make_shared<hookedHighlighter>();
  lang->Highlighter = [h](const Snapshot&, std::function<void()>) { return h; };
  onScreen s("\n");
  s.st.Buffer->SetLanguage(lang);
  s.paint();
  std::shared_ptr<Buffer> b = s.st.Buffer;
  int writes = 0;
  // Between the editor's catching up and its edit, another thread appends a "z" every time
  // it finds the lock free.
  h->hook = [&] {
    std::thread w([&] {
      std::unique_lock lock(b->mutex(), std::try_to_lock);
      if (!lock.owns_lock()) return;
      b->Edit({{b->Len(), b->Len(), "z"}});
      writes++;
    });
    w.join();
  };
  driver d{s};
  EXPECT_TRUE(d.text("("));
  h->hook = nullptr;
  EXPECT_EQ(writes, 4);
  EXPECT_EQ(s.ed().heldRetries, 1);
  EXPECT_EQ(b->String(), "()\nzzzz");
  h->hook = [&] {
    std::thread w([&] {
      std::unique_lock lock(b->mutex(), std::try_to_lock);
      if (lock.owns_lock()) b->Edit({{b->Len(), b->Len(), "z"}});
    });
    w.join();
  };
  EXPECT_TRUE(s.st.Insert("(("));
  EXPECT_EQ(b->String().substr(0, 5), "((()\n");
}

TEST(Input, TypingAgainstAWriterInALoopKeepsEveryCharacter) {
  onScreen s("\n");
  s.paint();
  std::shared_ptr<Buffer> b = s.st.Buffer;
  std::atomic<bool> done = false;
  std::thread writer([&] {
    while (!done) {
      std::lock_guard lock(b->mutex());
      b->Edit({{b->Len(), b->Len(), "w"}});
    }
  });
  driver d{s};
  std::string typed;
  for (int i = 0; i < 300; i++) {
    std::string c(1, static_cast<char>('a' + i % 26));
    typed += c;
    d.text(c);
  }
  done = true;
  writer.join();
  std::string text = b->String();
  EXPECT_EQ(text.substr(0, text.find('\n')), typed) << text.substr(0, 400) << " held " << s.ed().heldRetries;
}

}  // namespace
}  // namespace vexo::editor
