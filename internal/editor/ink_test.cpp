/*
 * Checks the distance functions directly and the ink edits through a whole editor from the
 * fixture. The editor tests build a document, make an edit, then look at the nodes, the stacking
 * order and f.reports, which tells whether an edit made a step. Records fetched before an edit are
 * compared afterwards to show that shared point lists were not written to.
 */
#include "internal/editor/ink.h"

#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;
using testing::IDs;

// The 3-4-5 triangle gives an exact distance of 5, so the first two rows pin the limit itself as
// near and 4.99 as too short. The odd-length rows show that a leftover number makes neither a
// point nor a segment.
TEST(Ink, NearPath) {
  struct Case {
    std::vector<float> pts;
    Vec p;
    double r;
    bool want;
  } cases[] = {
      {{0, 0}, {3, 4}, 5, true},                 // one point, exactly at the distance
      {{0, 0}, {3, 4}, 4.99, false},
      {{0, 0, 10}, {0, 0}, 100, false},          // three numbers
      {{}, {0, 0}, 100, false},
      {{0, 0, 10, 0, 99}, {5, 1}, 1, true},      // five numbers: one segment
      {{0, 0, 10, 0, 99}, {99, 50}, 1, false},
      {{0, 0, 10, 0, 10, 10}, {11, 5}, 1, true},  // second segment
      {{0, 0, 10, 0, 10, 10}, {5, 5}, 1, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NearPath(c.pts, c.p, c.r), c.want) << c.pts.size() << " numbers, " << c.p.X;
  }
  EXPECT_DOUBLE_EQ(detail::lineDistance({0, 0}, {10, 0}, {13, 4}), 5) << "beyond the end";
  EXPECT_DOUBLE_EQ(detail::lineDistance({0, 0}, {10, 0}, {5, -2}), 2);
  EXPECT_DOUBLE_EQ(detail::lineDistance({1, 1}, {1, 1}, {4, 5}), 5) << "a zero segment";
}

// An ink node whose stroke runs from corner to corner, so its last point equals the box size and
// shows the scale directly after a resize. The cut gives a second set of coordinates that must
// scale along.
std::shared_ptr<doc::Node> stroke(const std::string& id, Box b) {
  auto n = testing::MakeNode(id, Kind::Ink, b);
  n->Set().Points = doc::List<float>({0, 0, static_cast<float>(b.W), static_cast<float>(b.H)});
  n->Set().Width = 2;
  n->Set().InkCuts = doc::List<doc::InkCut>({doc::InkCut{{10, 10}, {20, 20}, {1, 1}}});
  return n;
}

TEST(Ink, ResizeScalesTheStroke) {
  Fixture f;
  auto n = stroke("n:ink", {0, 0, 200, 100});
  f.ed->Doc->Nodes.push_back(n);
  f.ed->ClearScope();
  auto oldPoints = n->Points();
  // Handle 4 moves the right and bottom edges. Both stop at the least size, 80 by 60, so the
  // scales are 80 / 200 = 0.4 and 60 / 100 = 0.6, and the cut's start goes from (10, 10) to (4,
  // 6).
  f.ed->ResizeTo(doc::ID("n:ink"), 4, {-50, -50});  // left of and above the box
  EXPECT_EQ((Box{n->X, n->Y, n->W, n->H}), (Box{0, 0, 80, 60}));
  EXPECT_EQ(n->Points().Items(), (std::vector<float>{0, 0, 80, 60}));
  EXPECT_EQ(n->InkCuts()[0].From, (std::array<float, 2>{4, 6}));
  EXPECT_EQ(oldPoints.Items(), (std::vector<float>{0, 0, 200, 100})) << "copy on write";
  EXPECT_EQ(n->Width(), 2);

  // Handle 0 moves the left and top edges while right = 80 and bottom = 60 stay, which gives 100
  // by 100. The vertical scale is 100 / 60, not exact in binary, hence the float comparison.
  f.ed->ResizeTo(doc::ID("n:ink"), 0, {-20, -40});
  EXPECT_EQ((Box{n->X, n->Y, n->W, n->H}), (Box{-20, -40, 100, 100}));
  EXPECT_FLOAT_EQ(n->Points()[2], 100);
  EXPECT_FLOAT_EQ(n->Points()[3], 100);
}

// One batch holds the three cases: a removal, a replacement and an id the document does not have,
// which must not be added. The connection hangs on the removed node and must go and come back with
// it.
TEST(Ink, ReplaceInkNodes) {
  Fixture f;
  f.Put("n:card", Kind::Sticky, {0, 0, 100, 100});
  auto a = stroke("n:a", {0, 0, 50, 50});
  auto b = stroke("n:b", {0, 0, 50, 50});
  f.ed->Doc->Nodes.push_back(a);
  f.ed->Doc->Nodes.push_back(b);
  f.Put("n:top", Kind::Sticky, {0, 0, 100, 100});
  auto e = std::make_shared<doc::Connection>();
  e->ID = doc::ID("e:1");
  e->From.Node = doc::ID("n:a");
  e->To.Node = doc::ID("n:card");
  f.ed->Doc->Connections.push_back(e);
  f.ed->Sel = IDs({"n:a", "n:b"});

  auto replaced = stroke("n:b", {5, 5, 50, 50});
  f.ed->ReplaceInkNodes({{doc::ID("n:a"), nullptr},
                         {doc::ID("n:b"), replaced},
                         {doc::ID("n:nowhere"), stroke("n:nowhere", {0, 0, 1, 1})}});
  EXPECT_EQ(f.Order(), (std::vector<std::string>{"n:card", "n:b", "n:top"}));
  EXPECT_EQ(f.Get("n:b"), replaced.get()) << "keeps its stacking place";
  EXPECT_TRUE(f.ed->Doc->Connections.empty());
  EXPECT_EQ(f.ed->Sel, IDs({"n:b"}));
  // Removal and replacement share one step, so a single undo restores both nodes and the
  // connection.
  EXPECT_EQ(f.reports, 1);
  f.ed->Undo();
  EXPECT_EQ(f.Order(), (std::vector<std::string>{"n:card", "n:a", "n:b", "n:top"}));
  EXPECT_EQ(f.ed->Doc->Connections.size(), 1u);

  // The second report came from the undo. The empty map must add none and must leave the redo in
  // place.
  f.ed->ReplaceInkNodes({});
  EXPECT_EQ(f.reports, 2) << "an empty map makes no step";
  EXPECT_TRUE(f.ed->CanRedo());
}

TEST(Space, EnterSpaceAndAddNode) {
  Fixture f;
  f.Put("n:main", Kind::Text, {0, 0, 100, 0});
  f.ed->StartEditing(doc::ID("n:main"));
  // The text is left unfinished on purpose: entering another space has to close the edit.
  f.ed->SetText(doc::ID("n:main"), "edited");
  f.ed->EnterSpace(doc::ID("a:pdf"));
  EXPECT_TRUE(f.ed->Sel.empty());
  EXPECT_TRUE(f.ed->Editing.empty());
  EXPECT_TRUE(f.ed->CanUndo()) << "the text edit made its step";
  EXPECT_TRUE(f.ed->Nodes().empty());

  ASSERT_TRUE(f.ed->Do([&] {
    f.ed->AddNode(testing::MakeNode("n:f", Kind::Frame, {0, 0, 100, 100}));
    f.ed->AddNode(testing::MakeNode("n:c", Kind::Sticky, {0, 0, 100, 100}));
  }));
  ASSERT_EQ(f.ed->Nodes().size(), 2u);
  EXPECT_EQ(f.Get("n:c")->Space(), doc::ID("a:pdf"));
  // Order lists the nodes of both spaces, Nodes() only those of the current one. The frame was
  // added after n:main yet stands before it, since frames lie behind cards.
  EXPECT_EQ(f.Order(), (std::vector<std::string>{"n:f", "n:main", "n:c"}));
}

}  // namespace
}  // namespace plenith::editor
