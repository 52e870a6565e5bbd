/*
 * Drives notebook edits through the editor and checks the sheets, the page and the undo steps they
 * leave. f.reports is read before and after calls that should change nothing, since it grows with
 * each step made. Sheet lists taken before an edit serve as snapshots: they must still show the
 * old contents afterwards, which proves that edits build new records.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;
using testing::IDs;

// The expected top repeats the centring sum for letter paper, 816 by 1056. H stays 0 although a
// height was used to place the node.
TEST(Notebook, Add) {
  Fixture f;
  doc::ID id = f.ed->AddNotebookOf({1000, 1000}, "Notes", "letter", {"grid", 10});
  const doc::Node* n = f.Get(id.str());
  EXPECT_EQ(n->X, 850);
  EXPECT_NEAR(n->Y, 1000 - 300 * 1056.0 / 816 / 2, 1e-9);
  EXPECT_EQ(n->W, 300);
  EXPECT_EQ(n->H, 0);
  EXPECT_EQ(n->Paper(), "letter");
  EXPECT_EQ(n->Text, "Notes");
  ASSERT_EQ(n->Sheets().size(), 1u);
  EXPECT_EQ(n->Sheets()[0]->Ruling, "grid");
  EXPECT_EQ(n->Sheets()[0]->Spacing, 10);
  EXPECT_EQ(f.ed->Sel, std::vector<doc::ID>{id});

  // "A4" in capitals and the ruling "wavy" are both unknown and fall back, while the spacing of 3
  // is kept.
  const doc::Node* a4 = f.Get(f.ed->AddNotebookOf({}, "", "A4", {"wavy", 3}).str());
  EXPECT_EQ(a4->Paper(), "a4");
  EXPECT_EQ(a4->Sheets()[0]->Ruling, "lined");
  EXPECT_EQ(a4->Sheets()[0]->Spacing, 3);
  EXPECT_EQ(f.Get(f.ed->AddNotebook({}, "").str())->Sheets()[0]->Ruling, "lined");
  EXPECT_EQ(f.ed->Pages(id), 1);
}

TEST(Notebook, Sheets) {
  Fixture f;
  doc::ID id = f.ed->AddNotebookOf({}, "", "a4", {"dots", 0});
  int before = f.reports;
  EXPECT_FALSE(f.ed->DeleteSheet(id, 0)) << "the last sheet stays";
  EXPECT_EQ(f.reports, before);
  // The sheet count grows with each call, so the results differ: -5 clamps to the front, 0 inserts
  // behind the first sheet, and 99 with three sheets appends at 3.
  EXPECT_EQ(f.ed->InsertSheet(id, -5), 0);
  EXPECT_EQ(f.ed->InsertSheet(id, 0), 1);
  EXPECT_EQ(f.ed->InsertSheet(id, 99), 3);
  EXPECT_EQ(f.ed->Pages(id), 4);
  EXPECT_EQ(f.Get(id.str())->Sheets()[3]->Ruling, "dots") << "the notebook's style";
  EXPECT_EQ(f.ed->InsertSheet(doc::ID("n:none"), 0), -1);
  // Four sheets end at index 3, so 4 is refused.
  EXPECT_EQ(f.ed->DuplicateSheet(id, 4), -1);
  EXPECT_EQ(f.ed->DuplicateSheet(id, 1), 2);
  EXPECT_EQ(f.ed->Pages(id), 5);

  // Five sheets with the last one open. Each deletion at the front leaves the page one past the
  // end, so it is clamped from 4 to 3, then 2, then 1.
  ASSERT_TRUE(f.ed->SetPage(id, 4));
  EXPECT_TRUE(f.ed->DeleteSheet(id, 0));
  EXPECT_EQ(f.Get(id.str())->Page(), 3) << "pulled back onto the new last sheet";
  EXPECT_TRUE(f.ed->DeleteSheet(id, 0));
  EXPECT_EQ(f.Get(id.str())->Page(), 2);
  EXPECT_TRUE(f.ed->DeleteSheet(id, 0));
  EXPECT_EQ(f.Get(id.str())->Page(), 1);
  ASSERT_TRUE(f.ed->SetPage(id, 0));
  // An insert in front does not move the page along: the index stays valid and is left alone.
  EXPECT_EQ(f.ed->InsertSheet(id, -1), 0);
  EXPECT_EQ(f.Get(id.str())->Page(), 0) << "the same page index shows another sheet";

  // Restyling reaches the sheets already there, not just later ones, and the list copied
  // beforehand keeps its dots.
  auto before2 = f.Get(id.str())->Sheets();
  f.ed->SetNotebookStyle(id, {"grid", 20});
  for (const auto& s : f.Get(id.str())->Sheets()) EXPECT_EQ(s->Ruling, "grid");
  EXPECT_EQ(before2[0]->Ruling, "dots") << "copy on write";
}

// Follows two strokes, one with a generated id and one with its own, through adding, copying,
// replacing, removing and undoing.
TEST(Notebook, Strokes) {
  Fixture f;
  doc::ID id = f.ed->AddNotebook({}, "");
  f.ed->InsertSheet(id, 0);
  auto sheet0 = f.Get(id.str())->Sheets()[0];
  doc::Stroke s;
  s.Width = 2;
  f.ed->AddStroke(id, 0, s);
  EXPECT_EQ(s.ID.str().substr(0, 2), "s:");
  doc::Stroke t;
  t.ID = doc::ID("s:t");
  f.ed->AddStroke(id, 0, t);
  const auto& ink = f.Get(id.str())->Sheets()[0]->Ink;
  ASSERT_EQ(ink.size(), 2u);
  EXPECT_EQ(ink[1]->ID, doc::ID("s:t"));
  EXPECT_TRUE(sheet0->Ink.empty()) << "the old sheet record was not changed";

  int before = f.reports;
  // Sheet 9 does not exist, yet the stroke still receives its id. None of these four calls may
  // make a step: the sheet is out of range, the id is unknown, or the list or map is empty.
  doc::Stroke lost;
  f.ed->AddStroke(id, 9, lost);
  EXPECT_FALSE(lost.ID.empty());
  f.ed->RemoveStrokes(id, 0, IDs({"s:none"}));
  f.ed->RemoveStrokes(id, 0, {});
  f.ed->ReplaceStrokes(id, 0, {});
  EXPECT_EQ(f.reports, before);

  // The duplicate carries the same stroke ids as sheet 0, so this replacement would show on both
  // if the sheets were not edited apart.
  auto dup = f.ed->DuplicateSheet(id, 0);
  auto wide = std::make_shared<doc::Stroke>(t);
  wide->Width = 9;
  f.ed->ReplaceStrokes(id, dup, {{s.ID, nullptr}, {doc::ID("s:t"), wide}});
  const auto* n = f.Get(id.str());
  ASSERT_EQ(n->Sheets()[dup]->Ink.size(), 1u);
  EXPECT_EQ(n->Sheets()[dup]->Ink[0]->Width, 9);
  EXPECT_EQ(n->Sheets()[0]->Ink.size(), 2u) << "the copied sheet stays as it was";
  f.ed->RemoveStrokes(id, 0, {s.ID});
  EXPECT_EQ(f.Get(id.str())->Sheets()[0]->Ink.size(), 1u);
  // Takes back the removal, the replacement and the duplication, in that order, which leaves the
  // two sheets and both strokes.
  f.ed->Undo();
  f.ed->Undo();
  f.ed->Undo();
  EXPECT_EQ(f.Get(id.str())->Sheets().size(), 2u);
  EXPECT_EQ(f.Get(id.str())->Sheets()[0]->Ink.size(), 2u);
}

// A stroke deep in a long notebook leaves the other sheets' records shared, one undo step per
// edit, and undo and redo give back exactly the sheets there were.
TEST(Notebook, DeepSheet) {
  Fixture f;
  doc::ID id = f.ed->AddNotebook({}, "");
  // One sheet from the start and 80 inserted make 81.
  for (int i = 0; i < 80; ++i) f.ed->InsertSheet(id, 0);
  const auto before = f.Get(id.str())->Sheets();
  ASSERT_EQ(before.size(), 81u);
  const int64_t deep = 70;
  int reports = f.reports;
  doc::Stroke s;
  s.Width = 2;
  s.Points = {1, 2, 3, 4};
  f.ed->AddStroke(id, deep, s);
  EXPECT_EQ(f.reports, reports + 1);
  const auto after = f.Get(id.str())->Sheets();
  ASSERT_EQ(after.size(), 81u);
  for (size_t i = 0; i < after.size(); ++i) {
    if (int64_t(i) == deep) continue;
    // Compares pointers: the sheets must be the same records, not merely equal ones.
    EXPECT_EQ(after[i], before[i]) << "sheet " << i;
  }
  ASSERT_EQ(after[size_t(deep)]->Ink.size(), 1u);
  EXPECT_TRUE(before[size_t(deep)]->Ink.empty());

  // A coordinate that is not a number makes the whole step fail, so the sheet stays empty and no
  // report is made.
  doc::Stroke bad;
  bad.Points = {1, std::nanf("")};
  f.ed->AddStroke(id, deep + 1, bad);
  EXPECT_TRUE(f.Get(id.str())->Sheets()[size_t(deep + 1)]->Ink.empty()) << "refused";
  EXPECT_EQ(f.reports, reports + 1);

  f.ed->Undo();
  EXPECT_TRUE(f.Get(id.str())->Sheets()[size_t(deep)]->Ink.empty());
  // Copy() yields the sheet pointers, so undo has to bring back the very same records; the same
  // holds for redo below.
  EXPECT_EQ(f.Get(id.str())->Sheets().Copy(), before.Copy());
  f.ed->Redo();
  EXPECT_EQ(f.Get(id.str())->Sheets().Copy(), after.Copy());
  f.ed->RemoveStrokes(id, deep, {s.ID});
  EXPECT_TRUE(f.Get(id.str())->Sheets()[size_t(deep)]->Ink.empty());
  f.ed->Undo();
  EXPECT_EQ(f.Get(id.str())->Sheets()[size_t(deep)]->Ink.size(), 1u);
}

}  // namespace
}  // namespace plenith::editor
