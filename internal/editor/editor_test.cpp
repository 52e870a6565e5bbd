/*
 * Exercises the editor's undo history, change reports, text edits, spaces and refusal of
 * non-finite numbers. Most tests drive a fixture whose add and move wrap a mutation in Do, then
 * compare the report count, the live document and the undo state. A report count shows how many
 * changes took effect, so an expected number includes the reports made by the test's own setup.
 * Selection, edited card and camera are checked beside the nodes because undo touches them too.
 */
#include "internal/editor/editor.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace plenith::editor {
namespace {

using doc::ID;
using doc::Kind;

// Position stays at its default of 0, so the positions expected below are plain sums of the moves.
std::shared_ptr<doc::Node> card(std::string id, std::string text = "", std::string space = "") {
  auto n = std::make_shared<doc::Node>();
  n->ID = ID(id);
  n->Kind = Kind::Text;
  n->Text = std::move(text);
  n->Set().Space = ID(space);
  return n;
}

// An editor whose change reports are counted and kept.
struct CountingFixture {
  std::unique_ptr<Editor> ed = New();
  int reports = 0;
  // Shared ownership keeps the latest report readable after the live document has moved on.
  std::shared_ptr<const doc::Canvas> last;

  // The callback captures this, so a fixture has to stay where it was constructed; a moved one
  // would leave OnChange writing to the old object.
  CountingFixture() {
    ed->OnChange = [this](std::shared_ptr<const doc::Canvas> c) {
      ++reports;
      last = std::move(c);
    };
  }
  // ASSERT_TRUE returns from this helper alone: after a failed Do the calling test still runs on.
  void add(std::shared_ptr<doc::Node> n) {
    ASSERT_TRUE(ed->Do([&] { ed->Doc->Add(n); }));
  }
  // The lookup is dereferenced unchecked, so the card must exist in the current space.
  void move(const std::string& id, double dx) {
    ASSERT_TRUE(ed->Do([&] { ed->Node(ID(id))->X += dx; }));
  }
  double x(const std::string& id) { return ed->Doc->Node(ID(id))->X; }
};

TEST(Editor, NewAndDefaults) {
  auto ed = New();
  EXPECT_EQ(ed->Doc->Version, 8);
  EXPECT_EQ(ed->Doc->Camera.Z, 1);
  EXPECT_EQ(ed->VW, 1000);
  EXPECT_EQ(ed->VH, 700);
  EXPECT_FALSE(ed->CanUndo());
  auto doc = std::make_shared<doc::Canvas>(doc::New());
  // Pointers are compared here: the editor adopts the given document instead of copying it.
  EXPECT_EQ(New(doc)->Doc, doc);
}

TEST(Editor, DoRecordsOneStepAndReports) {
  CountingFixture f;
  f.add(card("n:1"));
  EXPECT_EQ(f.reports, 1);
  ASSERT_TRUE(f.last);
  EXPECT_EQ(f.last->Nodes.size(), 1u);
  EXPECT_NE(f.last->Nodes[0].get(), f.ed->Doc->Nodes[0].get()) << "the report is a snapshot";
  EXPECT_TRUE(f.ed->CanUndo());

  // A change that changes nothing records and reports nothing.
  ASSERT_TRUE(f.ed->Do([] {}));
  // The write happens but leaves the value equal, so detecting a change has to rest on content and
  // not on the node having been touched.
  ASSERT_TRUE(f.ed->Do([&] { f.ed->Node(ID("n:1"))->X += 0; }));
  EXPECT_EQ(f.reports, 1);
  f.ed->Undo();
  EXPECT_TRUE(f.ed->CanRedo());
  ASSERT_TRUE(f.ed->Do([] {}));
  EXPECT_TRUE(f.ed->CanRedo()) << "an empty step leaves the redo stack alone";
}

TEST(Editor, TransactionsDoNotNest) {
  CountingFixture f;
  f.add(card("n:1"));
  f.ed->Begin();
  f.move("n:1", 10);  // inside: does not commit
  f.ed->Begin();      // no-op
  f.move("n:1", 5);
  // Still 1, from add: the Do inside move joins the open transaction and leaves reporting to
  // Commit.
  EXPECT_EQ(f.reports, 1);
  ASSERT_TRUE(f.ed->Commit());
  EXPECT_EQ(f.reports, 2);
  // 0 + 10 + 5. Had the second Begin started a new step, the undo below would land on 10 instead
  // of 0.
  EXPECT_EQ(f.x("n:1"), 15);
  f.ed->Undo();
  EXPECT_EQ(f.x("n:1"), 0) << "one step for the whole gesture";
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Nodes.size(), 0u);
  EXPECT_FALSE(f.ed->CanUndo());

  int before = f.reports;
  // A step recorded by this stray Commit would have cleared the redo entries left by the two
  // undos.
  ASSERT_TRUE(f.ed->Commit());  // without Begin
  EXPECT_EQ(f.reports, before);
  EXPECT_TRUE(f.ed->CanRedo());
}

TEST(Editor, UndoRedoStacks) {
  CountingFixture f;
  f.add(card("n:1"));
  // X runs 0, 1, 2 over the two moves; two undos lead back to 0, and one redo reaches 1 with
  // another entry still ahead.
  f.move("n:1", 1);
  f.move("n:1", 1);
  f.ed->Undo();
  f.ed->Undo();
  EXPECT_EQ(f.x("n:1"), 0);
  f.ed->Redo();
  EXPECT_EQ(f.x("n:1"), 1);
  EXPECT_TRUE(f.ed->CanRedo());
  f.ed->Undo();
  // Starts from X = 0 with just the add beneath it on the undo stack, so two undos reach the empty
  // document.
  f.move("n:1", 5);
  EXPECT_FALSE(f.ed->CanRedo()) << "a new change clears redo";
  f.ed->Undo();
  f.ed->Undo();
  EXPECT_FALSE(f.ed->CanUndo()) << "three changes, two undos, one change: two entries";
  EXPECT_EQ(f.ed->Doc->Nodes.size(), 0u);
}

TEST(Editor, UndoKeepsTheLiveDocumentIdentityAndPrivateStacks) {
  CountingFixture f;
  // Undo swaps the contents of the same Canvas object, so code that holds this pointer sees the
  // restored state.
  std::shared_ptr<doc::Canvas> held = f.ed->Doc;
  f.add(card("n:1"));
  f.move("n:1", 3);
  auto reported = f.last;
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc, held);
  EXPECT_EQ(held->Node(ID("n:1"))->X, 0);
  EXPECT_EQ(reported->Node(ID("n:1"))->X, 3) << "a report is not changed by undo";
  // Changing the live document after undo must not reach the redo entry.
  held->Node(ID("n:1"))->X = 42;
  f.ed->Redo();
  EXPECT_EQ(f.x("n:1"), 3);
}

TEST(Editor, CamerasComeBackWithUndo) {
  CountingFixture f;
  f.add(card("n:1"));
  f.ed->Doc->Camera.X = 100;  // outside transactions
  f.move("n:1", 1);
  // The camera stood at 100 while the move was recorded, so undo returns there and drops this
  // later 200.
  f.ed->Doc->Camera.X = 200;
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Camera.X, 100);
}

TEST(Editor, SpaceScopesNodes) {
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Nodes = {card("n:1"), card("n:2", "", "a:pdf"), card("n:3")};
  auto ed = New(c);
  EXPECT_EQ(ed->Nodes().size(), 2u);
  EXPECT_NE(ed->Node(ID("n:1")), nullptr);
  // The card is in the document but belongs to another space, so the editor's lookup hides it
  // until Space is switched.
  EXPECT_EQ(ed->Node(ID("n:2")), nullptr);
  ed->Space = ID("a:pdf");
  ASSERT_EQ(ed->Nodes().size(), 1u);
  EXPECT_EQ(ed->Nodes()[0]->ID.str(), "n:2");
  // The cache notices a change of the list's length or first node.
  ed->Doc->Nodes.push_back(card("n:4", "", "a:pdf"));
  EXPECT_EQ(ed->Nodes().size(), 2u);
  // The length stays the same here; replacing n:1 with a card inside the space takes the count
  // from 2 to 3.
  ed->Doc->Nodes.front() = card("n:5", "", "a:pdf");
  EXPECT_EQ(ed->Nodes().size(), 3u);
}

TEST(Editor, TextEditIsOneStep) {
  CountingFixture f;
  f.add(card("n:1", "a"));
  int base = f.reports;
  f.ed->StartEditing(ID("n:1"));
  EXPECT_EQ(f.ed->Sel, std::vector<ID>{ID("n:1")});
  f.ed->SetText(ID("n:1"), "ab");
  f.ed->SetText(ID("n:1"), "abc");
  f.ed->SetText(ID("n:1"), "abc");  // unchanged
  // The two changed texts are reported as they are typed, while the repeated abc is not.
  EXPECT_EQ(f.reports, base + 2);
  EXPECT_EQ(f.last->Node(ID("n:1"))->Text, "abc");
  f.ed->StopEditing();
  // The third report comes from closing the edit, which records one step: the undo below goes from
  // abc straight to a, past ab.
  EXPECT_EQ(f.reports, base + 3);
  EXPECT_TRUE(f.ed->Editing.empty());
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Node(ID("n:1"))->Text, "a");
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Nodes.size(), 0u);
}

TEST(Editor, UndoDuringTextEditRecordsItFirst) {
  CountingFixture f;
  f.add(card("n:1", "a"));
  f.add(card("n:2"));
  f.ed->StartEditing(ID("n:1"));
  f.ed->SetText(ID("n:1"), "ab");
  f.move("n:2", 7);  // another card changes during the edit: its own step
  f.ed->SetText(ID("n:1"), "abc");
  // Undo first closes the open edit, which puts its step on top of the move of n:2. That is why
  // the text goes back while X stays 7.
  f.ed->Undo();
  EXPECT_EQ(f.ed->Doc->Node(ID("n:1"))->Text, "a");
  EXPECT_EQ(f.x("n:2"), 7) << "the edit's step restores only its text";
  EXPECT_TRUE(f.ed->Editing.empty());
  f.ed->Redo();
  EXPECT_EQ(f.ed->Doc->Node(ID("n:1"))->Text, "abc");

  // Stopping without a change makes no step.
  CountingFixture g;
  g.add(card("n:1", "same"));
  g.ed->StartEditing(ID("n:1"));
  g.ed->SetText(ID("n:1"), "other");
  g.ed->SetText(ID("n:1"), "same");
  // Taken after both SetText calls, since those report by themselves; what is tested is that
  // StopEditing adds nothing.
  int reports = g.reports;
  g.ed->StopEditing();
  EXPECT_EQ(g.reports, reports);
  g.ed->Undo();
  EXPECT_EQ(g.ed->Doc->Nodes.size(), 0u);
}

TEST(Editor, SetTextOutsideEditNeedsDo) {
  CountingFixture f;
  f.add(card("n:1", "a"));
  f.ed->SetText(ID("n:1"), "b");
  EXPECT_EQ(f.reports, 1) << "neither recorded nor reported";
  // Inside Do the same call is part of a transaction, so it is recorded and reported once.
  ASSERT_TRUE(f.ed->Do([&] { f.ed->SetText(ID("n:1"), "c"); }));
  EXPECT_EQ(f.reports, 2);
  // An unknown ID has to be ignored by both calls, and must not open an edit.
  f.ed->SetText(ID("n:gone"), "x");
  f.ed->StartEditing(ID("n:gone"));
  EXPECT_TRUE(f.ed->Editing.empty());
}

TEST(Editor, UndoDropsMissingSelectionAndEdit) {
  CountingFixture f;
  f.add(card("n:1", "a"));
  f.add(card("n:2", "b"));
  f.ed->Sel = {ID("n:1"), ID("n:2")};
  f.ed->Undo();  // removes n:2
  EXPECT_EQ(f.ed->Sel, std::vector<ID>{ID("n:1")});

  // Undoing the removal of the edited card does not resume editing.
  f.ed->Redo();
  f.ed->StartEditing(ID("n:2"));
  // Removes the card while its edit is open. Undo restores the node but leaves Editing empty, so a
  // new edit has to be started explicitly.
  ASSERT_TRUE(f.ed->Do([&] { f.ed->Doc->Remove(ID("n:2")); }));
  f.ed->Undo();
  EXPECT_NE(f.ed->Node(ID("n:2")), nullptr);
  EXPECT_TRUE(f.ed->Editing.empty());
}

TEST(Editor, ReplaceForgetsEverything) {
  CountingFixture f;
  auto first = std::make_shared<doc::Canvas>(doc::New());
  first->Assets[ID("a:pdf")] = std::make_shared<doc::Asset>(doc::Asset{.ID = ID("a:pdf"), .Mime = "application/pdf"});
  f.ed->Replace(first);
  f.ed->Space = ID("a:pdf");
  f.add(card("n:1", "a", "a:pdf"));
  f.ed->Sel = {ID("n:1")};
  f.ed->StartEditing(ID("n:1"));
  // Left open on purpose, like the edit and the selection above, so that Replace has something of
  // each to discard.
  f.ed->Begin();
  int reports = f.reports;

  auto same = std::make_shared<doc::Canvas>(first->Snapshot());
  f.ed->Replace(same);
  EXPECT_EQ(f.ed->Space.str(), "a:pdf") << "the space stays while its PDF exists";
  EXPECT_FALSE(f.ed->CanUndo());
  EXPECT_FALSE(f.ed->CanRedo());
  EXPECT_TRUE(f.ed->Sel.empty());
  EXPECT_TRUE(f.ed->Editing.empty());
  EXPECT_EQ(f.ed->Nodes().size(), 1u);

  auto other = std::make_shared<doc::Canvas>(doc::New());
  // Same asset ID but an image type: the ID alone does not keep the space.
  other->Assets[ID("a:pdf")] = std::make_shared<doc::Asset>(doc::Asset{.ID = ID("a:pdf"), .Mime = "image/png"});
  f.ed->Replace(other);
  EXPECT_TRUE(f.ed->Space.empty());
  EXPECT_EQ(f.reports, reports) << "replacing reports nothing";
  // Were the old transaction still open, this Do would join it and give neither a step nor a
  // report.
  f.add(card("n:9"));
  EXPECT_TRUE(f.ed->CanUndo()) << "the transaction open before Replace was dropped";
  EXPECT_EQ(f.reports, reports + 1);
  // Null is accepted and leaves the editor with a usable document.
  f.ed->Replace(nullptr);
  EXPECT_EQ(f.ed->Doc->Version, 8);
}

TEST(Editor, RefusesNumbersThatAreNotFinite) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    std::string name;
    std::function<void(doc::Canvas&)> change;
  };
  // Between them the cases cover NaN and both infinities, in node fields, the float array of
  // points, the camera and a connection.
  const std::vector<Case> cases = {
      {"position", [](doc::Canvas& c) { c.Nodes[0]->X = std::nan(""); }},
      {"size", [&](doc::Canvas& c) { c.Nodes[0]->W = -inf; }},
      {"points",
       [&](doc::Canvas& c) { c.Nodes[0]->Set().Points = {0, 0, static_cast<float>(inf), 1}; }},
      {"camera", [&](doc::Canvas& c) { c.Camera.Z = inf; }},
      {"connection", [&](doc::Canvas& c) {
         c.Connections.push_back(std::make_shared<doc::Connection>(doc::Connection{.LabelPosition = inf}));
       }},
  };
  for (const Case& tc : cases) {
    CountingFixture f;
    f.add(card("n:1", "a"));
    f.move("n:1", 5);
    int reports = f.reports;
    auto r = f.ed->Do([&] {
      // A valid change beside the bad one: it has to vanish too, which rules out repairing just
      // the offending value.
      f.ed->Node(ID("n:1"))->Y = 3;
      tc.change(*f.ed->Doc);
    });
    ASSERT_FALSE(r) << tc.name;
    EXPECT_NE(r.error().Message().find("is not a finite number"), std::string::npos)
        << r.error().Message();
    EXPECT_EQ(doc::NonFinite(*f.ed->Doc), "") << tc.name;
    EXPECT_EQ(f.x("n:1"), 5) << tc.name;
    EXPECT_EQ(f.ed->Doc->Node(ID("n:1"))->Y, 0) << "the whole transaction is refused";
    EXPECT_EQ(f.reports, reports);
    // Takes back the earlier move by 5. Had the refused change left a step, this undo would
    // consume that one and X would stay 5.
    f.ed->Undo();
    EXPECT_EQ(f.x("n:1"), 0) << "no step was recorded for the refused change";
  }
}

}  // namespace
}  // namespace plenith::editor
