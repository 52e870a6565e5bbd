// Canvas search: typing reveals the first hit, stepping wraps at both ends, reveal's zoom, and
// the box's Escape and counter.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::accessNode;
using testing::canvasOf;
using testing::card;
using testing::view;
using vexo::platform::Key;
using vexo::platform::KeyLetter;

struct searchView : view {
  std::shared_ptr<doc::Node> a = card(doc::Kind::Sticky, 0, 0, 200, 200, "Apples and pears");
  std::shared_ptr<doc::Node> b = card(doc::Kind::Sticky, 3000, 0, 200, 200, "more APPLES");
  std::shared_ptr<doc::Node> c = card(doc::Kind::Sticky, 0, 3000, 200, 200, "apple pie");
  searchView() : view(canvasOf({})) {
    ed().Doc->Nodes = {c, b, a};
    ed().ClearScope();
    ed().SetCam({0, 0, 0.5});
    t->Host().bar = {.Height = 38};
    send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    t->Frame();
  }
  void type(const std::string& text) {
    send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = text});
    t->Frame();
  }
};

// Ctrl+F opens and focuses the box; typing shows the first hit in reading order at once, and
// the steps wrap at both ends.
TEST(SearchTest, TypeAndStep) {
  searchView v;
  v.key(KeyLetter('F'), kPrimary);
  v.t->Frame();
  EXPECT_TRUE(v.app->search.open);
  EXPECT_TRUE(v.app->searchFocused(v.ctx));
  v.type("apple");
  ASSERT_EQ(v.app->search.hits.size(), 3u);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{v.a->ID});
  EXPECT_NE(accessNode(v, "1/3"), nullptr);
  v.key(Key::Up);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{v.c->ID});
  v.key(Key::Down);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{v.a->ID});
  v.key(Key::Enter);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{v.b->ID});
  v.key(KeyLetter('G'), kPrimary | vexo::platform::ModShift);
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{v.a->ID});
}

// Revealing a card far out at zoom 0.5 zooms to 1 and centres it below the 38-px bar; a card
// too big for the view is fitted; at zoom 2 a small card keeps zoom 2.
TEST(SearchTest, Reveal) {
  searchView v;
  struct row {
    double zoom, w, h, want;
  };
  for (const row& r :
       std::vector<row>{{0.5, 200, 200, 1}, {2, 100, 50, 2}, {1, 2000, 200, 0.452}}) {
    v.b->W = r.w;
    v.b->H = r.h;
    v.ed().SetCam({0, 0, r.zoom});
    v.app->reveal(v.b->ID, -1, 0, 0);
    double z = v.ed().Cam().Z;
    EXPECT_NEAR(z, r.want, 0.001) << r.zoom;
    vexo::ui::Rect s = v.app->screenRect(v.b->X, v.b->Y, r.w, r.h);
    EXPECT_NEAR(s.X + s.W / 2, 500, 0.01);
    EXPECT_NEAR(s.Y + s.H / 2, (700 + 38) / 2.0, 0.01);
  }
  // A card that has gone is not shown.
  doc::Camera before = v.ed().Cam();
  v.app->reveal(doc::NewID(), -1, 0, 0);
  EXPECT_EQ(v.ed().Cam().Z, before.Z);
}

// A blank query finds nothing and says so; Escape with text typed leaves the box open, with
// the field empty closes it and gives the focus back to the canvas.
TEST(SearchTest, CounterAndEscape) {
  searchView v;
  v.app->focusSearch();
  v.t->Frame();
  v.type("   ");
  EXPECT_TRUE(v.app->search.hits.empty());
  EXPECT_NE(accessNode(v, "No results"), nullptr);
  v.key(Key::Escape);
  v.t->Frame();
  EXPECT_TRUE(v.app->search.open);
  v.app->search.query.clear();
  v.t->Frame();
  v.key(Key::Escape);
  v.t->Frame();
  EXPECT_FALSE(v.app->search.open);
  EXPECT_TRUE(v.app->handle.Focused(v.ctx));
}

// PDF text arriving later (findAgain): with no hit shown the first hit is revealed and its card
// turned to the page; while a hit is shown, more text keeps it shown and the view still.
TEST(SearchTest, PDFTextArriving) {
  searchView v;
  auto pdf = card(doc::Kind::PDF, 0, 6000, 200, 260);
  pdf->Set().AssetID = doc::NewAssetID();
  v.ed().Doc->Assets[pdf->AssetID()] = std::make_shared<doc::Asset>(
      doc::Asset{.ID = pdf->AssetID(), .Mime = doc::PDFMime, .Pages = {{612, 792}, {612, 792}}});
  v.ed().Doc->Nodes.push_back(pdf);
  v.ed().ClearScope();
  cards::pdfText text{.open = true, .pages = {std::nullopt, std::nullopt}};
  v.app->pdfTexts = [&](const doc::ID& id) { return id == pdf->AssetID() ? &text : nullptr; };
  v.app->search.query = "Quince";
  v.app->find();
  EXPECT_TRUE(v.app->search.hits.empty());
  text.pages[1] = "a quince tree";
  v.app->findAgain();
  ASSERT_EQ(v.app->search.hits.size(), 1u);
  EXPECT_EQ(v.app->search.hits[0], (cards::hit{pdf->ID, 1, 2, 6}));
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{pdf->ID});
  EXPECT_EQ(pdf->Page(), 1);
  doc::Camera cam = v.ed().Cam();
  v.ed().SetCam({cam.X + 50, cam.Y, cam.Z});
  cam = v.ed().Cam();
  text.pages[0] = "quince, quince";
  v.app->findAgain();
  ASSERT_EQ(v.app->search.hits.size(), 3u);
  EXPECT_EQ(v.app->search.at, 2u);
  EXPECT_EQ(v.ed().Cam().X, cam.X);
  EXPECT_EQ(v.ed().Cam().Z, cam.Z);
}

}  // namespace
}  // namespace plenith::app
