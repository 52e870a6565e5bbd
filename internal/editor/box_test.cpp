/*
 * Checks the boxes derived for each kind of node, their union, and moving and resizing through the
 * editor. Each test puts nodes into a fresh Fixture, calls the editor and compares either the
 * derived box or the node's stored fields. The two differ on purpose: a locked ratio or automatic
 * height shows in the box while the stored H stays as it was. Handles are given as numbers that
 * run clockwise from 0 at the top left to 7 on the left edge.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "internal/editor/fixture_test.h"

namespace plenith::editor {
namespace {

using doc::Kind;
using testing::Fixture;

std::shared_ptr<const doc::Asset> picture(const std::string& id, int64_t w, int64_t h) {
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::ID(id);
  a->Mime = "image/png";
  a->W = w;
  a->H = h;
  return a;
}

std::shared_ptr<const doc::Asset> pdf(const std::string& id, std::vector<doc::PageSize> pages) {
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::ID(id);
  a->Mime = doc::PDFMime;
  a->Pages = doc::List<doc::PageSize>(std::move(pages));
  return a;
}

TEST(Box, OfEachKind) {
  Fixture f;
  f.ed->Doc->Assets[doc::ID("a:pic")] = picture("a:pic", 800, 400);
  f.ed->Doc->Assets[doc::ID("a:pdf")] = pdf("a:pdf", {{100, 150}});
  f.Put("n:code", Kind::Code, {0, 0, 520, 0});
  f.Put("n:text", Kind::Text, {0, 0, 200, 0});
  // H is 0 here, so the box falls through to Height, set to 77 on the next line.
  auto* measured = f.Put("n:measured", Kind::Text, {0, 0, 200, 0});
  measured->Height = 77;
  auto* cap = f.Put("n:cap", Kind::Picture, {0, 0, 360, 0});
  cap->Set().AssetID = doc::ID("a:pic");
  cap->Text = "caption";
  auto* excerpt = f.Put("n:excerpt", Kind::Picture, {0, 0, 360, 0});
  excerpt->Set().AssetID = doc::ID("a:pic");
  excerpt->Text = "caption";
  excerpt->Set().Source = std::make_shared<doc::PDFSource>();
  auto* bare = f.Put("n:bare", Kind::Picture, {0, 0, 360, 0});
  bare->Set().AssetID = doc::ID("a:pic");
  auto* missing = f.Put("n:missing", Kind::Picture, {0, 0, 360, 0});
  // No asset has this id, so there is no ratio and the height drops to the minimum of 24.
  missing->Set().AssetID = doc::ID("a:gone");
  auto* page = f.Put("n:pdf", Kind::PDF, {0, 0, 420, 0});
  page->Set().AssetID = doc::ID("a:pdf");
  page->Set().Page = 7;  // out of range reads page 0
  auto* nb = f.Put("n:nb", Kind::Notebook, {0, 0, 300, 0});
  nb->Set().Paper = "letter";
  f.Put("n:mm", Kind::MindMap, {100, 100, 160, 0});
  auto* laid = f.Put("n:laid", Kind::MindMap, {100, 100, 160, 0});
  laid->SetLaid({10, 20, 300, 90});
  // Placed in the space of a PDF while the editor shows the main one, so looking it up by id gives
  // the empty box.
  f.Put("n:other", Kind::Text, {0, 0, 10, 10}, "a:pdf");

  // The picture ratio is 400 / 800 = 0.5, so a width of 360 gives 180; a caption makes it 212 and
  // a source as well 244. The PDF page gives 420 * 1.5 = 630.
  struct Case {
    const char* id;
    double h;
  } heights[] = {{"n:code", 240}, {"n:text", 24},   {"n:measured", 77}, {"n:cap", 212},
                 {"n:excerpt", 244}, {"n:bare", 180}, {"n:missing", 24},  {"n:pdf", 630},
                 {"n:nb", 300 * 1056.0 / 816}};
  for (const auto& c : heights) EXPECT_DOUBLE_EQ(f.ed->Box(doc::ID(c.id)).H, c.h) << c.id;
  // Without a layout the box is centred on x and 24 high: 100 - 160 / 2 = 20 and 100 - 12 = 88.
  // With one, the laid origin is taken off: 100 - 10 = 90 and 100 - 20 = 80.
  EXPECT_EQ(f.ed->Box(doc::ID("n:mm")), (Box{20, 88, 160, 24}));
  EXPECT_EQ(f.ed->Box(doc::ID("n:laid")), (Box{90, 80, 300, 90}));
  EXPECT_EQ(f.ed->Box(doc::ID("n:other")), Box{}) << "another space";
  EXPECT_EQ(f.ed->BoxForNode(nullptr), Box{});

  // The edited picture gets its caption footer even while the caption is empty.
  f.ed->StartEditing(doc::ID("n:bare"));
  EXPECT_DOUBLE_EQ(f.ed->Box(doc::ID("n:bare")).H, 212);
}

TEST(Box, Bounds) {
  Fixture f;
  EXPECT_EQ(f.ed->Bounds(), Box{});
  f.Put("n:1", Kind::Sticky, {10, 10, 100, 100});
  EXPECT_EQ(f.ed->Bounds(), (Box{10, 10, 100, 100})) << "not pulled to the origin";
  f.Put("n:2", Kind::Sticky, {-50, 200, 10, 30});
  // The union spans x from -50 to 110 and y from 10 to 230, hence 160 by 220.
  EXPECT_EQ(f.ed->Bounds(), (Box{-50, 10, 160, 220}));
}

TEST(Box, MoveInsideTheCallersStep) {
  Fixture f;
  f.Put("n:1", Kind::Sticky, {0, 0, 100, 100});
  f.Put("n:2", Kind::Sticky, {0, 0, 100, 100}, "a:pdf");
  // Both moves run inside one step, so the single Undo below returns the node to 0. The NaN move
  // changes nothing and does not make the step fail.
  ASSERT_TRUE(f.ed->Do([&] {
    f.ed->Move(testing::IDs({"n:1", "n:2", "n:none"}), {5, -5});
    f.ed->Move(testing::IDs({"n:1"}), {std::nan(""), 0});
  }));
  EXPECT_EQ(f.Get("n:1")->X, 5);
  EXPECT_EQ(f.Get("n:1")->Y, -5);
  EXPECT_EQ(f.Get("n:2")->X, 0) << "other space";
  f.ed->Undo();
  EXPECT_EQ(f.Get("n:1")->X, 0);
}

TEST(Box, FreeResize) {
  // Frame with handle 2: the pointer's y of 190 is limited to 200 - 60 = 140, leaving a height of
  // 60, while the right edge follows to 250. Text with handle 7: x is limited to 200 - 80 = 120,
  // and H keeps its 100. In the last case the box is 24 high, so y becomes min(-30, 24 - 60) =
  // -36.
  struct Case {
    Kind kind;
    Box start;
    Handle h;
    Vec to;
    Box want;  // H of the node, not of the box
  } cases[] = {
      {Kind::Sticky, {0, 0, 200, 200}, 4, {50, 20}, {0, 0, 80, 60}},
      {Kind::Text, {0, 0, 200, 100}, 7, {300, 50}, {120, 0, 80, 100}},
      {Kind::Sticky, {0, 0, 200, 200}, 0, {-10, -20}, {-10, -20, 210, 220}},
      {Kind::Frame, {0, 0, 200, 200}, 2, {250, 190}, {0, 140, 250, 60}},
      {Kind::Markdown, {0, 0, 200, 200}, 5, {999, 300}, {0, 0, 200, 300}},
      {Kind::Code, {0, 0, 200, 200}, 6, {10, 500}, {10, 0, 190, 500}},
      {Kind::Sticky, {0, 0, 200, 200}, 3, {-500, 999}, {0, 0, 80, 200}},
      // A text card keeps its automatic height: the top handle only moves its top edge.
      {Kind::Text, {0, 0, 200, 0}, 1, {0, -30}, {0, -36, 200, 0}},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.Put("n:1", c.kind, c.start);
    f.ed->ResizeTo(doc::ID("n:1"), c.h, c.to);
    auto* n = f.Get("n:1");
    EXPECT_EQ((Box{n->X, n->Y, n->W, n->H}), c.want) << c.kind.str() << " handle " << c.h;
  }
}

TEST(Box, AspectLockedResize) {
  // The page starts as 420 by 630. Handle 3 at x 210 gives 210 by 315, centred on the old middle:
  // 315 - 157.5 = 157.5. Handle 0 offers widths of 10 and 440; 10 is further from 420, and the
  // minimum raises it to 24. Handle 6 offers 320 and about 467, and 320 wins.
  struct Case {
    Handle h;
    Vec to;
    Box want;
  } cases[] = {
      {3, {210, 999}, {0, 157.5, 210, 315}},
      {4, {840, 0}, {0, 0, 840, 1260}},
      {5, {0, 315}, {105, 0, 210, 315}},
      {1, {0, 315}, {105, 315, 210, 315}},
      {7, {0, 0}, {0, 0, 420, 630}},
      {0, {410, -30}, {396, 594, 24, 36}},  // sideways wins, then the minimum width
      {6, {100, 700}, {100, 0, 320, 480}},  // the left edge moved further than the bottom
  };
  for (const auto& c : cases) {
    Fixture f;
    f.ed->Doc->Assets[doc::ID("a:pdf")] = pdf("a:pdf", {{100, 150}});
    auto* n = f.Put("n:1", Kind::PDF, {0, 0, 420, 0});
    n->Set().AssetID = doc::ID("a:pdf");
    f.ed->ResizeTo(doc::ID("n:1"), c.h, c.to);
    // Reads the derived box, since the node itself holds no height.
    Box b = f.ed->Box(doc::ID("n:1"));
    EXPECT_NEAR(b.X, c.want.X, 1e-9) << "handle " << c.h;
    EXPECT_NEAR(b.Y, c.want.Y, 1e-9) << "handle " << c.h;
    EXPECT_NEAR(b.W, c.want.W, 1e-9) << "handle " << c.h;
    EXPECT_NEAR(b.H, c.want.H, 1e-9) << "handle " << c.h;
    EXPECT_EQ(n->H, 0) << "the height is never stored";
  }
}

TEST(Box, ResizeFromTheStartBox) {
  Fixture f;
  f.ed->Doc->Assets[doc::ID("a:pic")] = picture("a:pic", 200, 100);
  auto* n = f.Put("n:1", Kind::Picture, {0, 0, 200, 0});
  n->Set().AssetID = doc::ID("a:pic");
  Box start = f.ed->Box(doc::ID("n:1"));
  // Two pointer moves of one drag: the second is measured from the start box, not the first.
  f.ed->ResizeFrom(doc::ID("n:1"), 4, start, {300, 150});
  // With a ratio of 0.5 the pointer gives 250 from the right and 125 / 0.5 = 250 from the bottom,
  // so the choice between the sides does not matter.
  f.ed->ResizeFrom(doc::ID("n:1"), 4, start, {250, 125});
  EXPECT_EQ(n->W, 250);
  // A start box without width falls back to the current box.
  f.ed->ResizeFrom(doc::ID("n:1"), 3, {}, {100, 0});
  EXPECT_EQ(n->W, 100);
  // A pointer that is not finite returns before the node is touched, so the width of 100 stays.
  f.ed->ResizeTo(doc::ID("n:1"), 4, {std::numeric_limits<double>::infinity(), 0});
  EXPECT_EQ(n->W, 100);
}

}  // namespace
}  // namespace plenith::editor
