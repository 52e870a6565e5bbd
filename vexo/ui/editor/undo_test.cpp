#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vexo/base/clock.h"
#include "vexo/ui/editor/buffer.h"
#include "vexo/ui/editor/highlighter.h"
#include "vexo/ui/editor/languages.h"

namespace vexo::editor {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// An edit as the controller makes it: with an owner and a kind.
void edit(Buffer& b, const void* owner, uint8_t kind, Edit e) {
  std::lock_guard lock(b.mutex());
  b.editLocked(std::span<const Edit>(&e, 1), kind, owner, nullptr);
}

int undoAll(Buffer& b) {
  int n = 0;
  while (b.Undo()) ++n;
  return n;
}

TEST(Undo, TypingGroupsByOwnerKindAndPause) {
  struct Step {
    int owner;  // 1 editor A, 2 editor B
    uint8_t kind;
    nanoseconds gap;  // before this edit
    const char* text;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    int want;
  };
  const Case cases[] = {
      {"five letters 100 ms apart",
       {{1, editTyping, milliseconds(0), "a"},
        {1, editTyping, milliseconds(100), "b"},
        {1, editTyping, milliseconds(100), "c"},
        {1, editTyping, milliseconds(100), "d"},
        {1, editTyping, milliseconds(100), "e"}},
       1},
      {"300 ms apart", {{1, editTyping, milliseconds(0), "a"}, {1, editTyping, milliseconds(300), "b"}}, 2},
      {"just under 300 ms",
       {{1, editTyping, milliseconds(0), "a"}, {1, editTyping, nanoseconds(299'999'999), "b"}},
       1},
      {"a space between",
       {{1, editTyping, milliseconds(0), "a"},
        {1, editUngrouped, milliseconds(10), " "},
        {1, editTyping, milliseconds(10), "b"}},
       3},
      {"two editors", {{1, editTyping, milliseconds(0), "a"}, {2, editTyping, milliseconds(50), "b"}}, 2},
      {"backspace after typing",
       {{1, editTyping, milliseconds(0), "ab"}, {1, editDeletion, milliseconds(10), ""}},
       2},
      {"composition 2 s apart",
       {{1, editComposition, milliseconds(0), "k"},
        {1, editComposition, milliseconds(2000), "ka"},
        {1, editComposition, milliseconds(2000), "か"}},
       1},
  };
  for (const auto& c : cases) {
    base::FakeClock clock;
    auto b = NewBuffer("", clock);
    int a = 0, bb = 0;
    for (const auto& s : c.steps) {
      clock.Advance(s.gap);
      const void* owner = s.owner == 1 ? static_cast<const void*>(&a) : &bb;
      int64_t len = b->Len();
      Edit e = s.kind == editDeletion ? Edit{len - 1, len, ""}
               : s.kind == editComposition && len > 0 ? Edit{0, len, s.text}
                                                       : Edit{len, len, s.text};
      edit(*b, owner, s.kind, e);
    }
    EXPECT_EQ(undoAll(*b), c.want) << c.name;
    EXPECT_EQ(b->String(), "") << c.name;
  }
}

// A step of several lists goes back through the log as one list, which readers replay as
// any edit's.
TEST(Undo, UndoReplaysAStepThroughTheLogAsOneList) {
  base::FakeClock clock;
  auto b = NewBuffer("", clock);
  // A highlighter that has not caught up: the log keeps each entry's text for it.
  b->SetLanguage(LanguageNamed("javascript"));
  b->highlighter();
  int a = 0;
  for (char ch : std::string("hel\nlo")) {
    edit(*b, &a, editTyping, {b->Len(), b->Len(), std::string(1, ch)});
    clock.Advance(milliseconds(100));
  }
  EXPECT_EQ(b->Version(), 6u);
  EXPECT_TRUE(b->Undo());
  EXPECT_EQ(b->String(), "");
  EXPECT_EQ(b->Version(), 7u);
  auto e = b->entriesSince(6);
  ASSERT_EQ(e.list.size(), 1u);
  ASSERT_EQ(e.list[0].list->size(), 1u);
  EXPECT_EQ((*e.list[0].list)[0], (change{0, 6, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(e.list[0].text.String(), "");

  EXPECT_TRUE(b->Redo());
  EXPECT_EQ(b->String(), "hel\nlo");
  EXPECT_EQ(b->Version(), 8u);
  e = b->entriesSince(7);
  ASSERT_EQ(e.list.size(), 1u);
  EXPECT_EQ((*e.list[0].list)[0], (change{0, 0, 0, 6, 0, 0, 0, 1}));
  EXPECT_EQ(e.list[0].text.String(), "hel\nlo");
  EXPECT_FALSE(b->CanRedo());
}

TEST(Undo, EndGroupStartsANewStep) {
  base::FakeClock clock;
  auto b = NewBuffer("", clock);
  int a = 0;
  edit(*b, &a, editComposition, {0, 0, "k"});
  b->endGroup();
  edit(*b, &a, editComposition, {1, 1, "a"});
  EXPECT_EQ(undoAll(*b), 2);
}

TEST(Undo, TransactMakesOneStep) {
  auto b = NewBuffer("");
  b->Transact([&] {
    b->Edit({{0, 0, "a"}});
    b->Transact([&] { b->Edit({{1, 1, "b"}}); });
    b->Set("abc");
  });
  b->Edit({{3, 3, "d"}});  // after the outer Transact: a step of its own
  EXPECT_EQ(undoAll(*b), 2);
  EXPECT_EQ(b->String(), "");

  // Nothing changed: no step.
  b->Transact([] {});
  EXPECT_FALSE(b->CanUndo());
}

TEST(Undo, TransactClosesItsStepHoweverItEnds) {
  auto b = NewBuffer("");
  auto early = [&](bool stop) {
    b->Edit({{0, 0, "a"}});
    if (stop) throw std::runtime_error("stop");
    b->Edit({{0, 0, "b"}});
  };
  EXPECT_THROW(b->Transact([&] { early(true); }), std::runtime_error);
  b->Edit({{0, 0, "c"}});
  // Had the step stayed open, "c" would have joined the step of "a".
  EXPECT_EQ(undoAll(*b), 2);
}

TEST(Undo, EditsOfOtherThreadsJoinAnOpenTransact) {
  // The Part's rule, kept: the step is the Buffer's, not the thread's.
  auto b = NewBuffer("");
  b->Transact([&] {
    b->Edit({{0, 0, "a"}});
    std::thread other([&] { b->Edit({{1, 1, "b"}}); });
    other.join();
  });
  EXPECT_EQ(b->String(), "ab");
  EXPECT_EQ(undoAll(*b), 1);
}

TEST(Undo, UndoInsideTransactStartsAnotherStep) {
  auto b = NewBuffer("");
  b->Transact([&] {
    b->Edit({{0, 0, "a"}});
    b->Edit({{1, 1, "b"}});
    EXPECT_TRUE(b->Undo());
    b->Edit({{0, 0, "x"}});
    b->Edit({{1, 1, "y"}});
  });
  EXPECT_EQ(b->String(), "xy");
  EXPECT_EQ(undoAll(*b), 1);
}

TEST(Undo, RedoIsEmptiedByANewEdit) {
  auto b = NewBuffer("");
  EXPECT_FALSE(b->Undo());
  EXPECT_EQ(b->Version(), 0u);
  b->Edit({{0, 0, "a"}});
  b->Undo();
  EXPECT_TRUE(b->CanRedo());
  b->Edit({{0, 0, "b"}});
  EXPECT_FALSE(b->CanRedo());
  EXPECT_FALSE(b->Redo());
}

TEST(Undo, KeepsTheNewest10000Steps) {
  auto b = NewBuffer("");
  for (int i = 0; i < 10001; ++i) b->Edit({{0, 0, "x"}});
  EXPECT_EQ(undoAll(*b), 10000);
  EXPECT_EQ(b->String(), "x");
}

TEST(Undo, HistoryBytesAreBounded) {
  // Cards sync through Set: whole-text replacements must not pin every text they replaced.
  auto b = NewBuffer("");
  b->setHistoryBytes(8 << 20);
  std::string text(1 << 20, 'a');
  for (int i = 0; i < 100; ++i) {
    text[i] = 'b';
    b->Set(text);
  }
  EXPECT_LE(b->historyBytes(), 8 << 20);
  int undone = undoAll(*b);
  EXPECT_GE(undone, 1);
  EXPECT_LT(undone, 8);
  EXPECT_EQ(b->String().substr(0, 100), std::string(100 - undone, 'b') + std::string(undone, 'a'));
}

// Edits at many carets share the leaves they copy: three such steps over 2 MB hold a few MB,
// not a leaf per caret, and all three can be undone.
TEST(Undo, ManyCaretsCountTheLeavesTheyShare) {
  std::string text(2 << 20, 'a');
  auto b = NewBuffer(text);
  for (int step = 0; step < 3; ++step) {
    std::vector<Edit> edits;
    for (int64_t at = 0; at < static_cast<int64_t>(text.size()); at += 40) edits.push_back({at, at, "x"});
    b->Edit(std::span<const Edit>(edits));
  }
  EXPECT_LE(b->historyBytes(), 16 << 20);
  EXPECT_EQ(undoAll(*b), 3);
  EXPECT_EQ(b->String(), text);
}

// Steps that replace much text keep their bytes as ropes; long and short ranges of one list
// and whole-text replacements come back exactly.
// Each edit its own step, and then grouped into steps of several lists, some sides of which
// are too long to read out.
TEST(Undo, LargeStepsComeBackExactly) {
  for (bool grouped : {false, true}) {
    std::string start;
    for (int i = 0; i < 20000; ++i) start += "line " + std::to_string(i) + "\r\n";
    auto b = NewBuffer(start);
    std::vector<std::string> texts{b->String()};
    auto step = [&](const std::function<void()>& fn) {
      if (grouped) {
        b->Transact(fn);
        texts.push_back(b->String());
      } else {
        fn();
      }
    };
    step([&] {
      std::string big(100000, 'z');
      b->Edit({{10, 40000, "short"}, {50000, 50003, big}, {60000, 60000, "\xF0\x9F"},
               {60001, 120000, ""}});
      if (!grouped) texts.push_back(b->String());
      b->Set(start + "tail");
      if (!grouped) texts.push_back(b->String());
      std::vector<Edit> many;
      for (int64_t at = 0; at < b->Len(); at += 97) many.push_back({at, at + 5, "ab"});
      b->Edit(std::span<const Edit>(many));
      if (!grouped) texts.push_back(b->String());
    });
    // Sides of more than a few megabytes are put back as ropes, not read out.
    step([&] {
      b->Set(std::string(5 << 20, 'q') + "\n" + start);
      if (!grouped) texts.push_back(b->String());
      b->Edit({{100, 3 << 20, "cut"}, {(3 << 20) + 10, 5 << 20, "x"}});
      if (!grouped) texts.push_back(b->String());
    });
    for (size_t i = texts.size() - 1; i > 0; --i) {
      ASSERT_TRUE(b->Undo());
      EXPECT_EQ(b->String(), texts[i - 1]) << i << grouped;
    }
    EXPECT_FALSE(b->CanUndo()) << grouped;
    for (size_t i = 1; i < texts.size(); ++i) {
      ASSERT_TRUE(b->Redo());
      EXPECT_EQ(b->String(), texts[i]) << i << grouped;
    }
  }
}

// Undoing or redoing back to the saved text ends on the saved rope itself: Modified answers
// without comparing a large text byte for byte.
TEST(Undo, BackAtTheSavedTextIsTheSavedRope) {
  auto b = NewBuffer("saved");
  rope::Text opened = b->Snapshot().Text();
  b->Edit({{5, 5, " one"}});
  b->Edit({{9, 9, " two"}});
  b->Undo();
  b->Undo();
  EXPECT_TRUE(b->Snapshot().Text().Same(opened));
  EXPECT_FALSE(b->Modified());

  b->Redo();
  b->MarkSaved();
  rope::Text saved = b->Snapshot().Text();
  b->Redo();
  b->Undo();
  EXPECT_TRUE(b->Snapshot().Text().Same(saved));
  b->Undo();
  EXPECT_FALSE(b->Snapshot().Text().Same(opened));  // no longer the saved text
  EXPECT_TRUE(b->Modified());
  b->Redo();
  EXPECT_TRUE(b->Snapshot().Text().Same(saved));
  EXPECT_FALSE(b->Modified());

  // A step of several edits comes back on it too.
  auto d = NewBuffer("saved");
  opened = d->Snapshot().Text();
  d->Transact([&] {
    d->Edit({{5, 5, " one"}});
    d->Edit({{0, 0, "two "}});
  });
  d->Undo();
  EXPECT_TRUE(d->Snapshot().Text().Same(opened));
  EXPECT_FALSE(d->Modified());
  d->Redo();
  d->MarkSaved();
  saved = d->Snapshot().Text();
  d->Undo();
  d->Redo();
  EXPECT_EQ(d->String(), "two saved one");
  EXPECT_TRUE(d->Snapshot().Text().Same(saved));

  // A step that grew after the save no longer ends on it.
  base::FakeClock clock;
  auto c = NewBuffer("", clock);
  int a = 0;
  edit(*c, &a, editTyping, {0, 0, "a"});
  c->MarkSaved();
  edit(*c, &a, editTyping, {1, 1, "b"});
  c->Undo();
  c->Redo();
  EXPECT_EQ(c->String(), "ab");
  EXPECT_TRUE(c->Modified());
}

// The selections a step keeps count against the history's bound, the later ones replacing
TEST(Undo, PackedListsComeBackExactly) {
  struct row {
    const char* name;
    changeList list;
    bool narrow;  // kept as 20-byte records
  };
  constexpr int64_t big = int64_t{1} << 33;
  const row rows[] = {
      {"empty", {}, true},
      {"carets", {{3, 7, 3, 4, 0, 0, 0, 0}, {9, 9, 6, 8, 1, 1, 1, 2}, {400, 401, 399, 399, 30, 31, 31, 31}}, true},
      {"a gap past 32 bits", {{1, 2, 1, 1, 0, 0, 0, 0}, {big, big + 1, big - 1, big + 5, 2, 2, 2, 3}}, false},
      {"a change of 70,000 lines", {{0, 10, 0, 140'000, 0, 0, 0, 70'000}}, false},
      // Diff lists take a final "\n" with the lines added after a last line without one.
      {"new coordinates not beside the old", {{0, 1, 0, 1, 0, 0, 0, 0}, {5, 5, 4, 9, 0, 0, 0, 1}}, false},
  };
  for (const row& r : rows) {
    packedList p;
    packChanges(r.list, p);
    EXPECT_EQ(p.narrow.size() == p.count, r.narrow) << r.name;
    changeList back, inverse, want;
    unpackChanges(p, false, back);
    unpackChanges(p, true, inverse);
    for (const change& c : r.list) want.push_back(c.inverse());
    EXPECT_EQ(back, r.list) << r.name;
    EXPECT_EQ(inverse, want) << r.name;
  }
}

// the earlier.
TEST(Undo, SelectionsBelongToTheOwner) {
  auto b = NewBuffer("");
  int a = 0, other = 0;
  auto before = std::make_shared<int>(1), after = std::make_shared<int>(2);
  {
    std::lock_guard lock(b->mutex());
    const Edit e{0, 0, "a"};
    b->editLocked(std::span<const Edit>(&e, 1), editTyping, &a, before, 1000);
  }
  int64_t alone = b->historyBytes();
  EXPECT_GE(alone, 1000);
  b->setSelectionsAfter(&other, std::make_shared<int>(3), 7000);
  b->setSelectionsAfter(&a, std::make_shared<int>(4), 300);
  b->setSelectionsAfter(&a, after, 500);
  EXPECT_EQ(b->historyBytes(), alone + 500);
  std::lock_guard lock(b->mutex());
  auto [x, ok] = b->undoStepLocked();
  ASSERT_TRUE(ok);
  EXPECT_EQ(x.owner, &a);
  EXPECT_EQ(x.selBefore, before);
  EXPECT_EQ(x.selAfter, after);
}

}  // namespace
}  // namespace vexo::editor
