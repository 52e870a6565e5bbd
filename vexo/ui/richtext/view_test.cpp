/*
 * Runs the editor element through test windows with a fake text system, and checks the view behind
 * it against its document. Most tests change the document or the clock, draw a frame so that the
 * view syncs, and then read view fields, accessibility nodes or painted fills. Some drive sync and
 * layout directly without drawing. Reading the view before that step would show the state of the
 * previous sync.
 */
#include <gtest/gtest.h>

#include "vexo/ui/richtext/editor_test.h"

namespace vexo::ui::richtext {
namespace {

using namespace std::chrono_literals;
using namespace testing;

TEST(Editor, ZeroOptions) {
  auto doc = NewDocument(NewText("abc"));
  detail::view* v = nullptr;
  ui::Theme noSize = ui::LightTheme();
  // With no size in the options or in the ui Theme, setLook falls through to 14.
  noSize.FontSize = 0;
  auto t = NewTester(
      [&](Context& c) {
        c.SetTheme(&noSize);
        Element e = EditorBase(c, doc.get());
        v = detail::viewOf(e);
      },
      300, 200, TesterOptions{.Text = &fakeSystem()});
  t->Frame();
  // The accessibility connection is announced first, and the frame after it supplies the nodes
  // searched below.
  platform::SurfaceEvent on;
  on.Kind = platform::SurfaceEventKind::AccessConnected;
  t->Send(on);
  t->Frame();
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->base.Size, 14);
  EXPECT_EQ(v->padX, 0);
  EXPECT_EQ(v->padY, 0);
  EXPECT_EQ(v->look.Indent, 1.7f);
  bool found = false;
  for (const platform::AccessNode& n : t->Host().access.Nodes) {
    // Node roles are numbered two below the element roles.
    if (n.Role + 2 != RoleTextField) continue;
    found = true;
    EXPECT_EQ(n.Label, "Rich Text");
    EXPECT_EQ(n.Value, "abc");
    EXPECT_EQ(n.SelStart, 3);
    EXPECT_TRUE(n.States & platform::AccessMultiLine);
    EXPECT_FALSE(n.States & platform::AccessReadOnly);
  }
  EXPECT_TRUE(found);
  EXPECT_EQ(base::CatchFatal([&] {
              auto bad = NewTester([](Context& c) { EditorBase(c, nullptr); }, 10, 10);
              bad->Frame();
            }),
            "richtext: Editor requires a non-nil Document");
}

// bindView resets a view by assigning a fresh one, so these values are also the state after a
// rebind; version 0 in particular forces a full rebuild.
TEST(Editor, AFreshViewIsZero) {
  detail::view v;
  EXPECT_EQ(v.doc, nullptr);
  EXPECT_EQ(v.version, 0u);
  EXPECT_EQ(v.scroll, 0);
  EXPECT_TRUE(v.compose.empty());
  EXPECT_EQ(v.width, 0);
}

TEST(Editor, PlaceholderAndReadOnlyForAccessibility) {
  EditorOptions o;
  o.Placeholder = "Write here";
  o.ReadOnly = true;
  elementFixture f("", o);
  f.connectAccess();
  ASSERT_NE(f.node(), nullptr);
  EXPECT_EQ(f.node()->Placeholder, "Write here");
  EXPECT_TRUE(f.node()->States & platform::AccessReadOnly);
  // ReadOnly limits what the user can type, not what the host does through the document.
  f.doc->InsertText("x");
  f.frame();
  EXPECT_EQ(f.node()->Placeholder, "");
  EXPECT_EQ(f.node()->Value, "x");
}

TEST(Editor, AccessibilityRuns) {
  elementFixture f("plain<b>bo</b><b>ld</b>plain<i>it</i>\n[code]x = 1\n[h2]Title");
  f.connectAccess();
  ASSERT_NE(f.node(), nullptr);
  const auto& runs = f.node()->TextRuns;
  // Plain stretches give no run, and the two adjacent bold pieces become one, 5 to 9. Plain text
  // then runs to 14 and italic to 16; the break takes 16, so the code line spans 17 to 22 and the
  // title starts at 23.
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[0].Start, 5);
  EXPECT_EQ(runs[0].End, 9);
  EXPECT_EQ(runs[0].Weight, 700);
  EXPECT_EQ(runs[1].Start, 14);
  EXPECT_TRUE(runs[1].Italic);
  EXPECT_EQ(runs[2].Start, 17);
  EXPECT_EQ(runs[2].End, 22);
  EXPECT_EQ(runs[2].Family, "monospace");
  EXPECT_FLOAT_EQ(runs[2].Size, 18.4f);
  EXPECT_EQ(runs[3].Heading, 2);
  EXPECT_FLOAT_EQ(runs[3].Size, 29);
  EXPECT_EQ(runs[3].Weight, 700);
}

// A long text is read out whole, but neither reading it out nor the visible-paragraph report
// lays out more than the viewport.
TEST(Editor, AccessibilityOfAHundredThousandParagraphs) {
  std::string text = "<b>first</b>";
  for (int i = 1; i < 100000; i++) text += "\nline";
  elementFixture f(text);
  f.connectAccess();
  ASSERT_NE(f.node(), nullptr);
  // The first paragraph has 5 bytes and each of the other 99999 adds a break and four letters,
  // 500000 in all.
  EXPECT_EQ(f.node()->Value.size(), 5 + 99999 * 5u);
  ASSERT_EQ(f.node()->TextRuns.size(), 1u);
  EXPECT_EQ(f.node()->TextRuns[0].End, 5);
  const std::vector<ParagraphBox> boxes = f.doc->VisibleParagraphs();
  EXPECT_EQ(boxes.size(), 10u);  // 200 high, lines of 20
  f.frame();
  EXPECT_LE(f.v->laid, int64_t(boxes.size()));
}

// The marked theme's caret colour identifies the caret among the painted fills.
bool caretShown(elementFixture& f) {
  return !f.fills(markedTheme().Caret).empty();
}

// Phases last 530 ms, and the caret shows in even ones. Phase 56 starts at 56 × 530 = 29680 ms, of
// which 1060 have already passed when the long step is taken; 320 ms then remain to the limit.
TEST(Editor, CaretBlinksForThirtySecondsThenStaysShown) {
  Theme th = markedTheme();
  EditorOptions o;
  o.Theme = &th;
  elementFixture f("ab|c", o);
  ASSERT_TRUE(f.v->focused);
  EXPECT_TRUE(caretShown(f));
  f.t->Advance(530ms);
  EXPECT_FALSE(caretShown(f));
  f.t->Advance(530ms);
  EXPECT_TRUE(caretShown(f));
  // Up to the last blink frame before 30 s, at phase 56 (29.68 s).
  f.t->Advance(29680ms - 1060ms);
  EXPECT_TRUE(caretShown(f));
  // The next frame comes at 30 s and shows the caret; then none is asked for.
  f.t->Advance(320ms);
  EXPECT_TRUE(caretShown(f));
  f.t->Advance(10s);
  EXPECT_FALSE(f.t->FramePending());
}

TEST(Editor, CaretAfterThirtySecondsInAHiddenPhase) {
  Theme th = markedTheme();
  EditorOptions o;
  o.Theme = &th;
  elementFixture f("ab|c", o);
  // 57 × 530 = 30210, an odd phase that would hide the caret if blinking still counted after 30 s.
  f.v->blinkStart = f.t->Now() - 30210ms;  // phase 57
  f.frame();
  EXPECT_TRUE(caretShown(f));
}

TEST(Editor, ReadOnlyShowsSelectionUnfocusedAndNoCaret) {
  Theme th = markedTheme();
  EditorOptions o;
  o.Theme = &th;
  o.ReadOnly = true;
  elementFixture f("a^bc|d", o, false);
  EXPECT_FALSE(f.fills(th.Selection).empty());
  EXPECT_FALSE(caretShown(f));
  // Longer than one blink period, so a scheduled blink would have left a frame pending.
  f.t->Advance(600ms);
  EXPECT_FALSE(f.t->FramePending());
}

TEST(Editor, OutsideChangesAreTakenOver) {
  elementFixture f("ab|cd");
  // Typed by another party exactly at the caret: the caret moves after it.
  f.doc->Edit([](Edit& e) { e.ReplaceString(2, 2, "XY", {}); });
  f.frame();
  EXPECT_EQ(f.v->caret, 4);
  // At a selection's start both ends move; at its end neither does.
  f.v->selAnchor = 1;
  f.v->caret = 3;
  f.v->publish();
  // The insertion at the start moves 1 to 2 and 3 to 4. The next one, at 4, is at the selection's
  // end and stays outside it.
  f.doc->Edit([](Edit& e) { e.ReplaceString(1, 1, "-", {}); });
  f.frame();
  EXPECT_EQ(f.v->selAnchor, 2);
  EXPECT_EQ(f.v->caret, 4);
  f.doc->Edit([](Edit& e) { e.ReplaceString(4, 4, "+", {}); });
  f.frame();
  EXPECT_EQ(f.v->selAnchor, 2);
  EXPECT_EQ(f.v->caret, 4);
  // Only the selection changed: the composition goes and the caret is revealed.
  f.v->compose = "ka";
  f.v->reveal = false;
  // Raises only the selection's version, so the text branch of lockedSync is skipped and the
  // selection branch does the work.
  f.doc->SetSelection(0, 0);
  f.frame();
  EXPECT_EQ(f.v->caret, 0);
  EXPECT_TRUE(f.v->compose.empty());
}

// A heading or bold changes the document's version but not its characters, so lockedSync leaves
// both ends unmapped.
TEST(Editor, FormattingCommandsKeepTheCaret) {
  editorFixture f("one tw|o three\nfour");
  f.v->layout(300, 200);
  f.doc->SetHeading(2);
  f.v->sync();
  EXPECT_EQ(f.v->caret, 6);
  EXPECT_EQ(f.v->selAnchor, 6);
  f.doc->SetSelection(4, 6);
  f.v->sync();
  f.doc->ToggleBold();
  f.v->sync();
  EXPECT_EQ(f.v->selAnchor, 4);
  EXPECT_EQ(f.v->caret, 6);
}

TEST(Editor, RebindingResetsToTheNewDocument) {
  base::FakeClock clock;
  auto a = NewDocument(NewText("first"), clock);
  auto b = NewDocument(NewText("second\ntext"), clock);
  b->SetSelection(2, 3);
  Document* shown = a.get();
  detail::view* v = nullptr;
  auto t = NewTester(
      [&](Context& c) {
        Element e = EditorBase(c, shown, EditorOptions{.Font = {.Size = 20}}).Fill();
        v = detail::viewOf(e);
      },
      300, 200, TesterOptions{.Text = &fakeSystem()});
  t->Frame();
  EXPECT_EQ(v->caret, 5);
  shown = b.get();
  t->Host().requested = true;
  t->Frame();
  EXPECT_EQ(v->doc, b.get());
  // The selection comes from the new document, not from the caret at 5 in the old one.
  EXPECT_EQ(v->selAnchor, 2);
  EXPECT_EQ(v->caret, 3);
  EXPECT_EQ(v->count(), 2);
  // The view now belongs to the other document, so this one reports nothing.
  EXPECT_TRUE(a->VisibleParagraphs().empty());
  EXPECT_EQ(b->VisibleParagraphs().size(), 2u);
}

TEST(Editor, VisibleParagraphs) {
  auto doc = NewDocument(NewText("a\nb"));
  // No editor has shown this document yet, so there is no view to ask.
  EXPECT_TRUE(doc->VisibleParagraphs().empty());
  elementFixture f("[h1]Title\nbody\n[code]x");
  f.padded = true;
  f.frame();
  std::vector<ParagraphBox> boxes = f.doc->VisibleParagraphs();
  const float padY = f.v->padY;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0], (ParagraphBox{0, 0, padY, 36}));
  // The title takes 36 plus 5 of spacing, which puts the body at 41. Its text offset is 6, five
  // letters and the break.
  EXPECT_EQ(boxes[1], (ParagraphBox{1, 6, padY + 41, 20}));
  EXPECT_EQ(boxes[2].Start, 11);
  // The body ends at 61, and the code block's own space above adds 10; the box covers the text
  // without that space.
  EXPECT_FLOAT_EQ(boxes[2].Top, padY + 61 + 10);
  EXPECT_FLOAT_EQ(boxes[2].Height, 18.4f);
  // A paint with the same boxes asks for nothing more; one that moves them asks once.
  uint64_t frames = f.t->Frames();
  f.frame();
  EXPECT_EQ(f.t->Frames(), frames + 1);
  // The earlier frame cleared the read mark, so the boxes must be read again before a move can ask
  // for a frame.
  f.doc->VisibleParagraphs();
  f.doc->Edit([](Edit& e) { e.ReplaceString(0, 0, "\n", {}); });
  frames = f.t->Frames();
  f.frame();
  // One frame is the one drawn here; the second is requested because the new empty first paragraph
  // shifts the boxes.
  EXPECT_EQ(f.t->Frames(), frames + 2);
}

}  // namespace
}  // namespace vexo::ui::richtext
