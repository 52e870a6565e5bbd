/*
 * Checks which frame owns a card, how frames are created and how a box is fitted into the view.
 * Nodes go straight into the document with chosen rectangles, so the expected owners and sizes
 * follow from arithmetic on them. The membership test puts its frames in before the cards, because
 * the frame search stops at the first card.
 */
#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;
using testing::IDs;

TEST(Frames, Membership) {
  Fixture f;
  f.Put("n:big", Kind::Frame, {0, 0, 1000, 1000});
  f.Put("n:small", Kind::Frame, {0, 0, 200, 200});
  f.Put("n:twin1", Kind::Frame, {2000, 0, 100, 100});
  f.Put("n:twin2", Kind::Frame, {2000, 0, 100, 100});
  f.Put("n:edge", Kind::Sticky, {-50, 500, 100, 100});  // centre on the big frame's edge
  // Centre (100, 100) lies in n:big and n:small; the smaller area wins, 40000 against 1000000.
  f.Put("n:in", Kind::Sticky, {50, 50, 100, 100});
  f.Put("n:out", Kind::Sticky, {5000, 0, 10, 10});
  f.Put("n:twin", Kind::Sticky, {2040, 40, 20, 20});

  EXPECT_EQ(f.ed->FrameOf(doc::ID("n:edge")), doc::ID("n:big"));
  EXPECT_EQ(f.ed->FrameOf(doc::ID("n:in")), doc::ID("n:small"));
  EXPECT_EQ(f.ed->FrameOf(doc::ID("n:twin")), doc::ID("n:twin1")) << "equal areas: the first";
  EXPECT_TRUE(f.ed->FrameOf(doc::ID("n:out")).empty());
  EXPECT_TRUE(f.ed->FrameOf(doc::ID("n:small")).empty()) << "frames are never members";
  EXPECT_EQ(f.ed->FrameAt({100, 100}, [](const doc::ID& id) { return id.str() == "n:small"; }),
            doc::ID("n:big"));

  EXPECT_EQ(*f.ed->Members(doc::ID("n:big")), IDs({"n:edge"}));
  EXPECT_EQ(*f.ed->Members(doc::ID("n:small")), IDs({"n:in"}));
  EXPECT_FALSE(f.ed->Members(doc::ID("n:in")).has_value());
  // n:in is already listed and not repeated; n:edge is appended after the given IDs.
  EXPECT_EQ(f.ed->WithMembers(IDs({"n:small", "n:in", "n:big"})),
            IDs({"n:small", "n:in", "n:big", "n:edge"}));
  EXPECT_EQ(f.ed->NextFrameTitle(), "Frame 5");
}

TEST(Frames, AddFrameAndFrameAround) {
  Fixture f;
  f.Put("n:a", Kind::Sticky, {100, 100, 100, 100});
  f.Put("n:b", Kind::Sticky, {300, 150, 100, 100});
  // Lies in another space, so FrameAround finds nothing to enclose when given this ID.
  f.Put("n:other", Kind::Sticky, {0, 0, 10, 10}, "a:pdf");
  doc::ID small = f.ed->AddFrame({5, 6, 10, 10}, "");
  const doc::Node* n = f.Get(small.str());
  EXPECT_EQ((Box{n->X, n->Y, n->W, n->H}), (Box{5, 6, 80, 60}));
  EXPECT_EQ(n->Text, "Frame 1");
  EXPECT_EQ(f.ed->Sel, std::vector<doc::ID>{small});
  EXPECT_EQ(f.Order().front(), small.str()) << "behind the cards";

  EXPECT_TRUE(f.ed->FrameAround(IDs({"n:other", "n:none"})).empty());
  int before = f.reports;
  doc::ID around = f.ed->FrameAround(IDs({"n:b", "n:a"}));
  EXPECT_EQ(f.reports, before + 1);
  n = f.Get(around.str());
  // The cards span 100 to 400 across and 100 to 250 down, widened by 40 on each side.
  EXPECT_EQ((Box{n->X, n->Y, n->W, n->H}), (Box{60, 60, 380, 230}));
  EXPECT_EQ(n->Text, "Frame 2");
  // Members follow document order, not the order passed to FrameAround.
  EXPECT_EQ(*f.ed->Members(around), IDs({"n:a", "n:b"}));
}

TEST(Frames, FitBox) {
  Fixture f;
  f.ed->FitInsets = {0, 10, 0, 0};
  f.ed->FitBox({0, 0, 100, 100}, 100);
  // The viewport is 1000 x 600 below the 100 pixels kept clear, less a margin of 48.
  EXPECT_NEAR(f.ed->Cam().Z, (600 - 96) / 100.0, 1e-12);
  Vec c = f.ed->ToScreen({50, 50});
  EXPECT_NEAR(c.X, 500, 1e-9);
  // Middle of the clear area: 100 + 600 / 2.
  EXPECT_NEAR(c.Y, 400, 1e-9);
}

}  // namespace
}  // namespace plenith::editor
