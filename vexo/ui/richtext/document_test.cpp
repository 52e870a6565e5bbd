/*
 * Exercises a rich text Document through its public calls and, where those show too little,
 * through internals such as the undo list and the change log. The tests build a document, change
 * it in edit callbacks and compare text, selection, version or history with what the change should
 * leave. Offsets count characters from 0, and an edit range excludes its end. Where merging of
 * typing steps is at stake, a fake clock stands in for time, so no test sleeps. The last test
 * shares one document between two threads.
 */
#include "vexo/ui/richtext/document.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace vexo::ui::richtext {
namespace {

using namespace std::chrono_literals;
using Sel = std::pair<int64_t, int64_t>;

// A typing edit as the editor makes it: a coalescing replacement at the caret.
void type(Document& d, const std::string& s) {
  // The lowercase edit and typingAttributes work under the document's lock, so it is taken first
  // and held to the end of the function. The selection is read inside the edit, so the text goes
  // where the caret is at that moment.
  auto l = d.lock();
  d.edit(true, [&](Edit& e) {
    auto [a, c] = e.Selection();
    e.ReplaceString(a, c, s, d.typingAttributes());
  });
}

TEST(Document, ZeroAndNew) {
  Document zero;
  EXPECT_EQ(zero.Version(), 1u);
  EXPECT_TRUE(zero.Text().Same(Text()));
  EXPECT_EQ(zero.Selection(), Sel(0, 0));
  auto d = NewDocument(NewText("abc"));
  EXPECT_EQ(d->Selection(), Sel(3, 3));
  d->Edit([](Edit& e) { e.ReplaceString(0, 0, "x", {}); });
  EXPECT_TRUE(d->CanUndo());
  // SetText is not an undoable edit: it drops the step made just above and puts the caret at the
  // end of the new text, here 11.
  d->SetText(NewText("longer text"));
  EXPECT_EQ(d->Selection(), Sel(11, 11));
  EXPECT_FALSE(d->CanUndo());
  EXPECT_FALSE(d->CanRedo());
}

TEST(Document, SelectOnlyEditRecordsNothing) {
  auto d = NewDocument(NewText("abc"));
  // Undoing this deletion leaves something to redo, which a later text edit would discard. An edit
  // that only selects has to keep both it and the version.
  d->Edit([](Edit& e) { e.ReplaceString(0, 1, "", {}); });
  d->Undo();
  ASSERT_TRUE(d->CanRedo());
  uint64_t v = d->Version();
  d->Edit([](Edit& e) { e.Select(1, 1); });
  EXPECT_EQ(d->Version(), v);
  EXPECT_TRUE(d->CanRedo());
  EXPECT_EQ(d->Selection(), Sel(1, 1));
}

TEST(Document, CoalescingWindow) {
  struct Case {
    std::chrono::milliseconds gap;
    bool breakBetween;
    size_t steps;
  };
  // The window excludes its limit: a gap of 999 ms still merges, 1000 ms does not. An explicit
  // break splits the steps even at 500 ms.
  for (Case c : {Case{500ms, false, 1}, Case{999ms, false, 1}, Case{1000ms, false, 2},
                 Case{500ms, true, 2}}) {
    base::FakeClock clock;
    Document d(NewText("ab"), clock);
    d.SetSelection(1, 1);
    type(d, "x");
    clock.Advance(c.gap);
    if (c.breakBetween) d.BreakUndoCoalescing();
    type(d, "y");
    EXPECT_EQ(d.Text().String(), "axyb");
    EXPECT_EQ(d.undo.size(), c.steps) << c.gap.count();
    d.Undo();
    // Merged, one undo takes back both letters; split, it takes back only the "y" and leaves
    // "axb".
    if (c.steps == 1) {
      EXPECT_EQ(d.Text().String(), "ab");
      EXPECT_EQ(d.Selection(), Sel(1, 1));  // the selection before the first
    } else {
      EXPECT_EQ(d.Text().String(), "axb");
    }
  }
  // A selection change between two typing edits also starts a new step.
  base::FakeClock clock;
  Document d(NewText("ab"), clock);
  type(d, "x");
  d.SetSelection(3, 3);
  type(d, "y");
  EXPECT_EQ(d.undo.size(), 2u);
}

TEST(Document, UndoLimitAndRedo) {
  auto d = NewDocument(Text());
  // One edit more than the history holds: the oldest step drops out, so its "a" is still there
  // after 200 undos.
  for (int i = 0; i < 201; i++) d->Edit([](Edit& e) { e.ReplaceString(0, 0, "a", {}); });
  int undos = 0;
  while (d->CanUndo()) {
    d->Undo();
    undos++;
  }
  EXPECT_EQ(undos, 200);
  EXPECT_EQ(d->Text().String(), "a");

  auto e = NewDocument(NewText("abc"));
  e->SetSelection(1, 2);
  e->Edit([](Edit& x) { x.ReplaceString(1, 2, "XY", {}); });
  Text after = e->Text();
  Sel selAfter = e->Selection();
  e->Undo();
  EXPECT_EQ(e->Text().String(), "abc");
  EXPECT_EQ(e->Selection(), Sel(1, 2));
  e->Redo();
  EXPECT_TRUE(e->Text().Same(after));
  EXPECT_EQ(e->Selection(), selAfter);
  // Puts a step back on the redo side, so that the check below shows the new edit discarding it.
  e->Undo();
  e->Edit([](Edit& x) { x.ReplaceString(0, 0, "z", {}); });
  EXPECT_FALSE(e->CanRedo());
}

TEST(Document, SelectionMapping) {
  struct Case {
    Sel sel;
    int64_t start, end;
    std::string ins;
    Sel want;
  };
  // A caret inside a replaced range goes to its start (4 in [2, 5) becomes 2), one at its end
  // follows the new text (5 becomes 3). An insertion at a caret pushes it along, but at a
  // selection's edges the new text stays outside: [3, 6) becomes [5, 8) for two characters at 3
  // and is unchanged for two at 6. A backward selection keeps its direction.
  std::vector<Case> cases{
      {{4, 4}, 2, 5, "x", {2, 2}},    {{5, 5}, 2, 5, "x", {3, 3}},
      {{3, 3}, 3, 3, "xy", {5, 5}},   {{3, 6}, 6, 6, "xy", {3, 6}},
      {{3, 6}, 3, 3, "xy", {5, 8}},   {{5, 8}, 5, 8, "x", {5, 6}},
      {{6, 3}, 3, 3, "xy", {8, 5}},   {{2, 7}, 3, 5, "", {2, 5}},
  };
  for (const Case& c : cases) {
    auto d = NewDocument(NewText("0123456789"));
    d->SetSelection(c.sel.first, c.sel.second);
    d->Edit([&](Edit& e) { e.ReplaceString(c.start, c.end, c.ins, {}); });
    EXPECT_EQ(d->Selection(), c.want) << c.start << " " << c.end << " " << c.ins;
  }
  // Replacing [5, 8) by one character maps the upper end to the end of the new text.
  auto d = NewDocument(NewText("0123456789"));
  // The 6 expected below is not the old 6 left alone: it is the replacement's start 5 plus its one
  // character.
  d->SetSelection(3, 6);
  d->Edit([](Edit& e) { e.ReplaceString(5, 8, "x", {}); });
  EXPECT_EQ(d->Selection(), Sel(3, 6));
}

TEST(Document, FormattingEditKeepsSelectionAndPinnedAttributes) {
  auto d = NewDocument(NewText("abcdef"));
  d->SetSelection(1, 3);
  Attributes it;
  it.Italic = true;
  d->SetTypingAttributes(it);
  uint64_t v = d->Version();
  d->Edit([](Edit& e) { e.Format(0, 6, [](Attributes* a) { a->Weight = 700; }); });
  EXPECT_EQ(d->Version(), v + 1);
  EXPECT_EQ(d->Selection(), Sel(1, 3));
  EXPECT_TRUE(d->TypingAttributes().Italic);
  auto l = d->lock();
  // Formatting moves no text, yet it is logged as a change of the whole formatted range, so a
  // reader of the log learns of it.
  auto [c, ok] = d->since(v);
  EXPECT_TRUE(ok);
  EXPECT_EQ(c.start, 0);
  EXPECT_EQ(c.newEnd, 6);
}

TEST(Document, LogTrimAndSince) {
  auto d = NewDocument(Text());
  uint64_t v0 = d->Version();
  for (int i = 0; i < 257; i++) d->Edit([](Edit& e) { e.ReplaceString(0, 0, "a", {}); });
  auto l = d->lock();
  EXPECT_EQ(d->log.size(), kLogKeep);
  // Version v0 lies 257 changes back, further than the trimmed log reaches, so since reports
  // failure rather than a partial range.
  EXPECT_FALSE(d->since(v0).second);
  auto [empty, ok] = d->since(d->version);
  EXPECT_TRUE(ok);
  EXPECT_EQ(empty.start, 0);
  EXPECT_EQ(empty.oldEnd, 0);
  // Two insertions at 0 combine into one change: the empty range [0, 0) became [0, 2).
  auto [two, ok2] = d->since(d->version - 2);
  EXPECT_TRUE(ok2);
  EXPECT_EQ(two.start, 0);
  EXPECT_EQ(two.oldEnd, 0);
  EXPECT_EQ(two.newEnd, 2);
}

TEST(Document, IdentifyParagraphs) {
  auto d = NewDocument(NewText("a\nb"));
  int n = 0;
  // The document keeps the generator and calls it again in later edits, so the captured counter
  // has to outlive them.
  d->IdentifyParagraphs([&] { return "id" + std::to_string(++n); });
  EXPECT_EQ(d->Text().ParagraphStyleAt(0).ID, "id1");
  EXPECT_EQ(d->Text().ParagraphStyleAt(2).ID, "id2");
  uint64_t v = d->Version();
  d->IdentifyParagraphs([&] { return "id" + std::to_string(++n); });
  EXPECT_EQ(d->Version(), v);  // all have IDs: nothing logged
  // The new third paragraph starts at 4. Its "id3" also shows that the second call above drew no
  // number.
  d->Edit([](Edit& e) { e.ReplaceString(3, 3, "\nc", {}); });
  EXPECT_EQ(d->Text().ParagraphStyleAt(4).ID, "id3");
}

TEST(Document, TypingAttributesAtEdges) {
  Attributes link;
  link.Link = "u";
  link.Weight = 700;
  // The text is "abcdef" with the link on [2, 4). Typing at the link's end keeps its weight but
  // not the link; replacing the linked text keeps both.
  Text t = TextOf({Paragraph{{}, {richtext::Run{"ab", {}}, richtext::Run{"cd", link},
                                  richtext::Run{"ef", {}}}}});
  EXPECT_EQ(detail::typingAttributes(t, 3, 3).Link, "u");  // inside the link
  EXPECT_EQ(detail::typingAttributes(t, 4, 4).Link, "");   // at its end
  EXPECT_EQ(detail::typingAttributes(t, 4, 4).Weight, 700);
  EXPECT_EQ(detail::typingAttributes(t, 2, 4).Link, "u");
}

// Run under ThreadSanitizer: a writer thread edits while this one reads.
TEST(Document, WriterThread) {
  auto d = NewDocument(Text());
  std::thread writer([&] {
    for (int i = 0; i < 300; i++) {
      // The length is read inside the edit, so the other thread cannot make the append position
      // stale.
      d->Edit([](Edit& e) { e.ReplaceString(e.Text().Len(), e.Text().Len(), "ab\n", {}); });
      if (i % 7 == 0) d->Undo();
    }
  });
  int64_t lastLen = 0;
  for (int i = 0; i < 300; i++) {
    Text t = d->Text();
    lastLen = t.Len();
    // The comparison of bytes with characters holds because only ASCII is written.
    EXPECT_EQ(t.String().size(), static_cast<size_t>(t.Len()));
    d->SetSelection(0, i);
  }
  writer.join();
  EXPECT_GE(lastLen, 0);
  // Undo ran for i = 0, 7, ..., 294, which is 43 times. That leaves 257 line feeds and so 258
  // paragraphs.
  EXPECT_EQ(d->Text().ParagraphCount(), 300 - 43 + 1);
}

}  // namespace
}  // namespace vexo::ui::richtext
