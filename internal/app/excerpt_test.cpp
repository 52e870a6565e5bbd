// Excerpt cards with the switch on (a test App turns it on) and off (every window of the
// product): passages and their quotation cards, placement beside the source, the excerpt index
// and its painting, following and viewing excerpts, and a canvas of excerpt cards that an App
// with the switch off opens, edits and saves without touching their sources.
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "internal/app/fixture_test.h"
#include "internal/app/view_fixture_test.h"
#include "internal/cards/excerpts.h"
#include "internal/doc/file.h"
#include "internal/cards/pictures.h"
#include "internal/ink/color.h"
#include "vexo/internal/image/image.h"
#include "vexo/base/base64.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {

std::string shownMenu(const vexo::platform::Menu& m);  // menu_test.cpp

namespace {

using namespace testing;

// Builds a PDF asset with pages of 612 by 792 points; the coordinates and scales expected below
// rest on that size.
std::shared_ptr<doc::Asset> pdfAsset(int64_t pages, std::string name = "paper.pdf") {
  return pdfAssetOf("%PDF-1.7 excerpts", pages, {612, 792}, std::move(name));
}

// "  Hello world \n" from (100, 100), then "   " on a second line, glyphs 10 by 20.
vexo::pdf::fakeScript passagePages() {
  vexo::pdf::fakePage p;
  // By index, 0 and 1 are spaces, 2 to 12 hold "Hello world", 13 is a space, 14 a line break, 15
  // to 17 spaces and 18 a line break. The selections {0, 15} and {14, 18} used below come from
  // this layout.
  p.text = vexo::pdf::fakeText(U"  Hello world \n   \nx*y", 100, 100, 10, 20);
  vexo::pdf::fakeScript s;
  s.pages.assign(12, p);
  return s;
}

// Makes a card at (900, 0) with a source record. The image flag changes the record alone: the text
// stays empty and the card remains a Markdown card, which is enough for the index and the sidebar.
// The colour is empty unless given.
std::shared_ptr<doc::Node> excerptCard(const doc::ID& asset, int64_t page,
                                       std::vector<doc::PageRect> rects, bool image = false,
                                       std::string color = {}) {
  doc::PDFSource src;
  src.Asset = asset;
  src.Page = page;
  src.Text = image ? "" : "passage";
  src.Rects = doc::List<doc::PageRect>(std::move(rects));
  src.Image = image;
  src.Color = std::move(color);
  auto n = testing::card(doc::Kind::Markdown, 900, 0, 360, 240, cards::quotePassage(src.Text));
  n->Set().Source = std::make_shared<const doc::PDFSource>(std::move(src));
  return n;
}

// A PDF card at (100, 50), 400 wide, showing a 12-page PDF whose pages read "  Hello world".
struct excerptView {
  // Members are built in this order and destroyed in reverse, so the fake engine and the saved
  // preferences outlive the view that uses them.
  vexo::pdf::fakeOpener engine{passagePages()};
  prefsReset keep;
  std::shared_ptr<doc::Asset> asset = pdfAsset(12);
  std::shared_ptr<doc::Node> pdfCard;
  view v;

  // The switch is set before the first frame, so no frame runs with the wrong value. The cards are
  // pushed straight into the document, past the editor, and so add no undo steps.
  explicit excerptView(bool on, std::vector<std::shared_ptr<doc::Node>> more = {})
      : v(canvasOf({}, {0, 0, 1}), 1, 1200, 900) {
    v.app->pdfExcerpts = on;
    v.host->hold = true;
    pdfCard = testing::card(doc::Kind::PDF, 100, 50, 400, 0);
    pdfCard->Set().AssetID = asset->ID;
    v.ed().Doc->Assets[asset->ID] = asset;
    v.ed().Doc->Nodes.push_back(pdfCard);
    for (auto& n : more) v.ed().Doc->Nodes.push_back(n);
    v.ed().ClearScope();
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.t->Frame();
  }
  // Gives the tests the App itself, so they can set its state directly and call its methods
  // without going through events.
  App& a() { return *v.app; }
  // The context menu of a right click at a view point, as shown.
  std::string menuAt(double x, double y) {
    // The third argument selects the right button. An empty string means that no menu was shown.
    v.down(x, y, 1);
    v.up(x, y, 1);
    return v.t->Host().menu ? shownMenu(*v.t->Host().menu) : "";
  }
  void settle() { settlePDF(v); }
  void read() { readPDF(v, *pdfCard); }
};

// Every window of the product leaves the switch off; the excerpt cards of a file are shown as
// cards and saved with their sources as they were.
TEST(Excerpts, OffMeansOff) {
  EXPECT_FALSE(New({}, nullptr)->pdfExcerpts) << "a document window's App";
  EXPECT_FALSE(App({}, nullptr).pdfExcerpts) << "the App of a cover preview";

  // The two cards refer to an asset of their own, not to the fixture's PDF, so it has to be added
  // to the document as well.
  auto asset = pdfAsset(3);
  auto text = excerptCard(asset->ID, 1, {{72, 100, 200, 14}}, false, "green");
  auto image = excerptCard(asset->ID, 0, {{10, 10, 300, 200}}, true);
  excerptView r(false, {text, image});
  r.v.ed().Doc->Assets[asset->ID] = asset;
  r.read();
  r.v.t->Frame();
  // The version grows with each build, so zero proves that the frames above built nothing.
  EXPECT_EQ(r.a().excerpts.index.version, 0u) << "the index is never built";
  EXPECT_FALSE(r.a().hasExcerptAt(*r.pdfCard, 100, 100));
  EXPECT_FALSE(r.a().followExcerptAt(*r.pdfCard, 100, 100, 0, 0));
  ASSERT_FALSE(r.v.t->Host().access.Nodes.empty());
  for (const char* label : {"View source", "Extract to Canvas", "Capture PDF Region",
                            "Excerpts", "Choose excerpt", "View excerpt", "PDF excerpts"}) {
    EXPECT_EQ(accessNode(r.v, label), nullptr) << label;
  }
  // With the switch on this selection is a valid passage, so the missing items can be put down to
  // the switch alone.
  r.a().pdf.sel = {0, 15};
  EXPECT_EQ(r.menuAt(300, 300), "Copy Select All") << "no excerpt items over the page";
  // Set again so that the next check does not depend on what the right click did to the selection.
  r.a().pdf.sel = {0, 15};
  r.v.t->Frame();
  EXPECT_EQ(accessNode(r.v, "Extract to Canvas"), nullptr) << "no floating button";

  // A copy, taken before the edits, to compare the saved text against.
  const doc::PDFSource before = *text->Source();
  // The card starts at x 900, so the saved file must hold 940.
  r.v.ed().Move({text->ID}, {40, 30});
  // Rewrites the card's own text; the quoted text in the source must survive that unchanged.
  r.v.ed().SetText(text->ID, "my own words");
  doc::Canvas saved = r.v.ed().Doc->Snapshot();
  auto bytes = doc::Write(saved);
  ASSERT_TRUE(bytes);
  auto back = doc::Read(*bytes);
  ASSERT_TRUE(back);
  const doc::Node* t = back->Node(text->ID);
  ASSERT_NE(t, nullptr);
  // Each field is checked after a full write and read, so a field lost by either side fails here.
  ASSERT_TRUE(t->Source());
  EXPECT_EQ(t->Source()->Text, before.Text);
  EXPECT_EQ(t->Source()->Color, "green");
  EXPECT_EQ(t->Source()->Page, 1);
  ASSERT_EQ(t->Source()->Rects.size(), 1u);
  EXPECT_EQ(t->Source()->Rects[0].Y, 100);
  EXPECT_EQ(t->X, 940) << "moved";
  const doc::Node* i = back->Node(image->ID);
  ASSERT_NE(i, nullptr);
  EXPECT_TRUE(i->Source() && i->Source()->Image);
  // The canvas reader and writer keep a canvas of excerpts byte for byte.
  auto again = doc::Write(*back);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *bytes);
}

// Walks a passage from selection to card, toast, menu and undo. The table covers which selections
// count as a passage; the rest follows one extraction through its effects.
TEST(Excerpts, Passages) {
  excerptView r(true);
  r.read();
  App& a = r.a();
  struct row {
    std::pair<int64_t, int64_t> sel;
    bool pressed;
    std::string text;  // empty: no passage
  } rows[] = {
      {{0, 15}, false, "Hello world"},
      {{15, 0}, false, "Hello world"},  // either order
      {{0, 15}, true, ""},              // still selecting
      {{14, 18}, false, ""},            // spaces and line breaks only
      {{3, 3}, false, ""},
      {{-1, 4}, false, ""},
      {{0, 999}, false, ""},  // beyond the loaded text
  };
  // Each row sets the selection and the pressed state directly. An absent source is compared as an
  // empty text.
  for (const row& w : rows) {
    a.pdf.sel = w.sel;
    a.pdf.pressed = w.pressed;
    App::selectedSource s = a.selectedPassage();
    EXPECT_EQ(s.source ? s.source->Text : "", w.text) << w.sel.first << "," << w.sel.second;
    if (s.source) {
      EXPECT_EQ(s.node, r.pdfCard.get());
      EXPECT_EQ(s.source->Asset, r.asset->ID);
      // The selection ends on the first line, so its glyphs share one rectangle that begins at the
      // line's top, 100.
      ASSERT_EQ(s.source->Rects.size(), 1u) << "one line";
      EXPECT_EQ(s.source->Rects[0].Y, 100);
    }
  }
  a.pdf.pressed = false;
  a.pdf.sel = {14, 18};
  // An empty ID reports that nothing was extracted, and the fixture's PDF card stays the only
  // node.
  EXPECT_TRUE(a.extractPassage().empty());
  EXPECT_EQ(r.v.ed().Doc->Nodes.size(), 1u) << "no card for white space";

  a.pdf.sel = {0, 15};
  // Counted beforehand so that the new connection, and its removal by undo, can be measured
  // against it.
  const size_t connections = r.v.ed().Doc->Connections.size();
  const doc::ID id = a.extractPassage();
  ASSERT_FALSE(id.empty());
  const doc::Node* n = r.v.ed().Doc->Node(id);
  ASSERT_NE(n, nullptr);
  EXPECT_EQ(n->Kind, doc::Kind::Markdown);
  // The card's text is the passage as a Markdown quotation, while its source keeps the plain
  // words.
  EXPECT_EQ(n->Text, "> Hello world");
  EXPECT_EQ(n->Source()->Text, "Hello world");
  EXPECT_EQ(n->Source()->Color, "yellow");
  // The PDF card spans 100 to 500, and a gap of 32 puts the excerpt at 532, level with the card's
  // top.
  EXPECT_EQ(n->X, 532);
  EXPECT_EQ(n->Y, 50);
  EXPECT_EQ(n->W, 360);
  EXPECT_EQ(n->H, 240);
  // Extracting resets the selection, so a repeated command does not add a second card.
  EXPECT_EQ(a.pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));
  // Still dirty because no frame has run since the extraction; the next one syncs the index.
  EXPECT_TRUE(a.excerpts.index.dirty);
  EXPECT_EQ(a.excerpts.toast, id);
  ASSERT_EQ(r.v.ed().Doc->Connections.size(), connections + 1);
  const doc::Connection& e = *r.v.ed().Doc->Connections.back();
  // The arrow runs from the PDF card to the excerpt and has its head at the excerpt's end.
  EXPECT_EQ(e.From.Node, r.pdfCard->ID);
  EXPECT_EQ(e.To.Node, id);
  EXPECT_EQ(e.Arrows, "end");
  EXPECT_EQ(e.LabelPosition, 0.5);
  EXPECT_TRUE(a.selectedPassage().source == std::nullopt) << "the selection is used up";
  r.v.t->Frame();
  EXPECT_NE(accessNode(r.v, "Copied to main canvas"), nullptr) << "the toast";
  EXPECT_NE(accessNode(r.v, "View excerpt"), nullptr);
  // Just past the toast's five seconds, on the host's clock and without any input.
  r.v.t->Advance(std::chrono::milliseconds(5100));
  EXPECT_EQ(accessNode(r.v, "Copied to main canvas"), nullptr) << "gone after 5 s";

  // The menu over the page offers extraction while a passage is selected; the button shows.
  a.pdf.sel = {0, 15};
  r.v.t->Frame();
  EXPECT_NE(accessNode(r.v, "Extract to Canvas"), nullptr) << "the floating button";
  EXPECT_EQ(r.menuAt(300, 300), "Extract to Canvas Capture PDF Region Copy Select All");

  // One undo has to remove the card and its connection together.
  r.v.ed().Undo();
  EXPECT_EQ(r.v.ed().Doc->Node(id), nullptr);
  EXPECT_EQ(r.v.ed().Doc->Connections.size(), connections) << "one undo step";
}

// Checks where addExcerpt puts a card, given its source, the cards in the way and an optional
// picture. Each row gets a fresh view, so rows cannot push each other's cards.
TEST(Excerpts, InlinePlacement) {
  struct row {
    std::vector<editor::Box> others;
    bool anchored;
    std::shared_ptr<doc::Asset> picture;
    double x, y, w;
  };
  // The pictures carry dimensions but no image data, since placement depends on their size alone.
  auto picture = [](int64_t w, int64_t h) {
    auto p = std::make_shared<doc::Asset>();
    p->ID = doc::NewAssetID();
    p->Mime = "image/png";
    p->W = w;
    p->H = h;
    return p;
  };
  // The source ends at 500, so excerpts start at 532. A card from y 100 to 200 is in the way and
  // moves the excerpt to 200 + 24 = 224. A clearance of exactly 12 is accepted; with 11 the
  // excerpt goes below, at 173 + 100 + 24 = 297. Pictures are shown at half their pixels, between
  // 160 and 480 wide: 600 gives 300, 200 gives 160 and 2000 gives 480.
  const row rows[] = {
      {{}, true, nullptr, 532, 50, 360},
      {{{540, 100, 200, 100}}, true, nullptr, 532, 224, 360},
      {{{540, 50 + 240 + 12, 200, 100}}, true, nullptr, 532, 50, 360},  // touching only
      {{}, false, nullptr, 600, 450, 360},  // the view centre of 1200 × 900
      {{}, true, picture(600, 200), 532, 50, 300},
      // 160 wide: 80 for the picture, 32 for the footer.
      {{{540, 50 + 112 + 12, 100, 100}}, true, picture(200, 100), 532, 50, 160},
      {{{540, 50 + 112 + 11, 100, 100}}, true, picture(200, 100), 532, 173 + 100 + 24, 160},
      {{}, true, picture(2000, 100), 532, 50, 480},
  };
  for (const row& w : rows) {
    prefsReset keep;
    auto source = testing::card(doc::Kind::Markdown, 100, 50, 400, 300, "notes");
    std::vector<std::shared_ptr<doc::Node>> nodes{source};
    for (const editor::Box& b : w.others) {
      nodes.push_back(testing::card(doc::Kind::Markdown, b.X, b.Y, b.W, b.H, "x"));
    }
    // Frames never push the excerpt.
    auto frame = testing::card(doc::Kind::Frame, 0, 0, 2000, 2000);
    // The frame covers the whole area, so every row would move if frames counted as obstacles.
    nodes.insert(nodes.begin(), frame);
    view v(canvasOf(nodes), 1, 1200, 900);
    v.app->pdfExcerpts = true;
    auto n = excerptCard(doc::NewAssetID(), 0, {{0, 0, 1, 1}}, w.picture != nullptr);
    // No height is given for a picture; the expected positions follow from its proportions plus
    // the footer.
    if (w.picture) n->H = 0;
    // An empty ID stands for an excerpt without a source card. It goes to the view's centre and
    // gets no connection.
    const doc::ID id =
        v.app->addExcerpt(w.anchored ? source->ID : doc::ID{}, n, w.picture);
    const doc::Node* got = v.ed().Doc->Node(id);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->X, w.x);
    EXPECT_EQ(got->Y, w.y) << w.others.size();
    EXPECT_EQ(got->W, w.w);
    EXPECT_EQ(v.ed().Doc->Connections.size(), w.anchored ? 1u : 0u);
    if (w.picture) {
      EXPECT_EQ(got->AssetID(), w.picture->ID);
      EXPECT_NE(v.ed().Doc->Asset(w.picture->ID), nullptr);
      // The card and its picture are added in one step, so a single undo must remove the asset
      // too.
      v.ed().Undo();
      EXPECT_EQ(v.ed().Doc->Asset(w.picture->ID), nullptr) << "the picture goes with its undo";
    }
  }
}

// Covers the index's order, its hit test and the changes that rebuild it. The cards are listed out
// of page order and include a NaN position, a page past the end and a PDF the document lacks.
TEST(Excerpts, Index) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  auto asset = pdfAsset(12);
  std::vector<std::shared_ptr<doc::Node>> cards{
      excerptCard({}, 10, {{0, 0, 10, 10}}),   // asset filled below
      excerptCard({}, 2, {{50, 100, 20, 10}, {55, 105, 20, 10}}),
      excerptCard({}, 2, {{nan, nan, 20, 10}}),
      excerptCard({}, 12, {{0, 0, 10, 10}}),       // beyond the pages
      excerptCard(doc::NewAssetID(), 2, {{0, 0, 10, 10}}),  // another, missing PDF
  };
  std::vector<std::shared_ptr<doc::Node>> made;
  for (auto& c : cards) {
    // Records are shared and constant, so the asset is filled in on a copy that then replaces the
    // old record.
    doc::PDFSource s = *c->Source();
    if (s.Asset.empty()) s.Asset = asset->ID;
    c->Set().Source = std::make_shared<const doc::PDFSource>(s);
    made.push_back(c);
  }
  excerptView r(true, made);
  // Swaps the fixture's PDF for the one the cards refer to and points the PDF card at it.
  r.v.ed().Doc->Assets[asset->ID] = asset;
  r.v.ed().Doc->Assets.erase(r.asset->ID);
  r.pdfCard->Set().AssetID = asset->ID;
  // These changes bypass the editor, so the index has to be told to rebuild.
  r.a().excerpts.index.dirty = true;
  r.v.t->Frame();
  App& a = r.a();
  const pdfview::excerptIndex& x = a.excerpts.index;
  // The fixture's first frame may have built the index already, so later versions are compared
  // with this one and not with fixed numbers.
  const uint64_t built = x.version;
  EXPECT_GT(built, 0u);
  EXPECT_EQ(x.stamp.size(), 5u) << "every excerpt card gets a stamp";
  ASSERT_EQ(x.assets.count(asset->ID), 1u);
  const auto& all = x.assets.at(asset->ID);
  // Three of the five cards are listed: the one past the last page and the one of the missing PDF
  // are left out, although both have a stamp.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], cards[2]) << "a NaN top comes first";
  EXPECT_EQ(all[1], cards[1]);
  EXPECT_EQ(all[2], cards[0]) << "page 2 before page 10";
  // One entry each for page 2 and page 10, the pages that hold listed excerpts.
  EXPECT_EQ(x.pages.size(), 2u);

  // The hit test uses the page the card shows, so the card is turned to the page with two
  // rectangles.
  r.pdfCard->Set().Page = 2;
  // The card's rectangles span (50, 100) to (70, 110) and (55, 105) to (75, 115). Edges count as
  // hits, and a point inside both must give the card's ID once.
  struct hit {
    double px, py;
    std::vector<doc::ID> ids;
  } hits[] = {
      {50, 100, {cards[1]->ID}},   // the corner
      {70, 110, {cards[1]->ID}},   // the far corner
      {60, 108, {cards[1]->ID}},   // inside both rectangles, listed once
      {49.9, 100, {}},
      {0, 0, {}},                  // the missing PDF's excerpt is not hit
  };
  for (const hit& h : hits) EXPECT_EQ(a.excerptsAt(*r.pdfCard, h.px, h.py), h.ids) << h.px;
  EXPECT_TRUE(a.hasExcerptAt(*r.pdfCard, 60, 105));

  r.v.t->Frame();
  EXPECT_EQ(x.version, built) << "nothing changed";
  // A position is not part of what the index holds, so a move must not cost a rebuild.
  r.v.ed().Move({cards[1]->ID}, {300, 0});
  r.v.t->Frame();
  EXPECT_EQ(x.version, built) << "moving a card keeps the index";
  // An edit of the text does change the stamp, and exactly one rebuild follows at the next frame.
  ASSERT_TRUE(r.v.ed().Do([&] { r.v.ed().SetText(cards[1]->ID, "edited"); }));
  r.v.t->Frame();
  EXPECT_EQ(x.version, built + 1) << "its text changed";
  ASSERT_TRUE(r.v.ed().CanUndo());
  // Undo brings back the former text, which is a change to the index like any other.
  r.v.ed().Undo();
  r.v.t->Frame();
  EXPECT_EQ(x.version, built + 2) << "an undo rebuilds";
  EXPECT_EQ(a.excerptsAt(*r.pdfCard, 50, 100).size(), 1u) << "the rebuilt index holds the card";
}

// Checks the tint's strength as numbers first, then whether it reaches the screen.
TEST(Excerpts, SavedExcerptsPaint) {
  const vexo::ui::Color yellow = ink::highlightColor("yellow");
  ASSERT_EQ(yellow.A, 107);
  // Alpha scales the colour's own opacity and rounds: 107 × 0.17 = 18.19 gives 18, 107 × 0.07 =
  // 7.49 gives 7, and 107 × 0.65 = 69.55 gives 70.
  EXPECT_EQ(yellow.Alpha(0.17f).A, 18);
  EXPECT_EQ(yellow.Alpha(0.07f).A, 7);
  EXPECT_EQ(yellow.Alpha(0.65f).A, 70);

  // A PDF card of 400 by 518 at (100, 50) shows its page at scale 400 / 612; a text excerpt
  // over the page's top-left quarter tints it with the switch on only.
  for (bool on : {false, true}) {
    auto asset = pdfAsset(12);
    excerptView r(on, {});
    // At a scale of 400 / 612 the rectangle covers 200 by about 259 canvas units from the card's
    // corner.
    auto e = excerptCard(r.asset->ID, 0, {{0, 0, 306, 396}}, false, "blue");
    r.v.ed().Doc->Nodes.push_back(e);
    r.v.ed().ClearScope();
    r.v.t->Frame();
    // The page is rendered by a worker, so its result is awaited and then drawn by one more frame
    // before the picture is taken.
    r.settle();
    r.v.t->Frame();
    const auto img = r.v.t->Image();
    // The first point lies inside the tinted quarter, from (100, 50) to about (300, 309). The
    // second is on the same page but outside it, so the two match unless the excerpt is painted.
    const auto pin = r.v.ed().ToScreen({150, 100}), pout = r.v.ed().ToScreen({450, 500});
    const auto in = img.At(int64_t(pin.X), int64_t(pin.Y));
    const auto out = img.At(int64_t(pout.X), int64_t(pout.Y));
    EXPECT_EQ(in == out, !on) << "tinted only with the switch on";
  }
}

// The rectangles span 10 to 60 and 40 to 90 on both axes. A point at 45 is in both and offers a
// choice, a point at 15 is in the first alone and is followed directly, and 200 hits neither.
TEST(Excerpts, FollowAndView) {
  auto asset = pdfAsset(12);
  auto one = excerptCard({}, 0, {{10, 10, 50, 50}});
  auto two = excerptCard({}, 0, {{40, 40, 50, 50}});
  excerptView r(true, {one, two});
  for (auto& c : {one, two}) {
    doc::PDFSource s = *c->Source();
    s.Asset = r.asset->ID;
    c->Set().Source = std::make_shared<const doc::PDFSource>(s);
  }
  // The sources were replaced without the editor, so the rebuild is requested by hand.
  r.a().excerpts.index.dirty = true;
  r.read();
  App& a = r.a();
  // A selection is set so that the call can be seen to clear it.
  a.pdf.sel = {0, 3};
  // The last two arguments are the view position where the choices list will open.
  EXPECT_TRUE(a.followExcerptAt(*r.pdfCard, 45, 45, 300, 200));
  EXPECT_EQ(a.excerpts.choices, (std::vector<doc::ID>{one->ID, two->ID}));
  EXPECT_EQ(a.excerpts.choiceAt.X, 300);
  EXPECT_EQ(a.pdf.sel, (std::pair<int64_t, int64_t>{0, 0}));

  // Both are set beforehand because viewing an excerpt must end a pending way back and dismiss the
  // toast.
  a.excerpts.returnTo = one->ID;
  a.excerpts.toast = one->ID;
  EXPECT_TRUE(a.followExcerptAt(*r.pdfCard, 15, 15, 0, 0));
  EXPECT_EQ(r.v.ed().Sel, (std::vector<doc::ID>{one->ID}));
  EXPECT_TRUE(a.excerpts.choices.empty());
  EXPECT_TRUE(a.excerpts.returnTo.empty());
  EXPECT_TRUE(a.excerpts.toast.empty());
  EXPECT_FALSE(a.followExcerptAt(*r.pdfCard, 200, 200, 0, 0)) << "nothing there";

  // While the reader shows the primary card, a card of the main canvas cannot be viewed.
  r.v.ed().Doc->Primary.Node = r.pdfCard->ID;
  // The full reader now covers the main canvas, where the second card lies.
  a.openPDFFull(r.pdfCard->ID);
  r.v.t->Frame();
  r.v.ed().SelectNone();
  EXPECT_FALSE(a.canViewExcerpt(two.get()));
  // Viewing must repeat the check itself: the call leaves the selection empty.
  a.viewExcerpt(two->ID);
  EXPECT_TRUE(r.v.ed().Sel.empty());
  EXPECT_FALSE(a.canViewExcerpt(nullptr));
}

// The sidebar's rows follow the filters and the index version; the tag editor parses, stores
// in one undo step and shows the stored tags again.
TEST(Excerpts, SidebarFiltersAndTags) {
  // The two cards are added with the later page first, so the expected order shows the sorting.
  // One is a text passage without a colour, the other a blue image.
  excerptView r(true);
  const doc::ID pdfID = r.asset->ID;
  auto text = excerptCard(pdfID, 3, {{0, 50, 10, 10}});
  auto image = excerptCard(pdfID, 1, {{0, 10, 10, 10}}, true, "blue");
  doc::PDFSource tagged = *text->Source();
  // The second tag begins with a number sign of its own, which tells a stripped sign from one that
  // is kept in the filter rows.
  tagged.Tags = doc::List<std::string>({"Homework", "#hash"});
  text->Set().Source = std::make_shared<const doc::PDFSource>(tagged);
  r.v.ed().Doc->Nodes.push_back(text);
  r.v.ed().Doc->Nodes.push_back(image);
  r.v.ed().ClearScope();
  r.v.t->Frame();
  App& a = r.a();
  pdfview::excerptSidebar& side = a.excerpts.side;
  // Reads the rows through the same cached call the sidebar uses and reduces them to IDs.
  auto rows = [&] {
    std::vector<doc::ID> ids;
    for (const auto& n : a.filteredExcerpts(pdfID)) ids.push_back(n->ID);
    return ids;
  };
  // Queries ignore case and outer spaces and also match an image's title. A tag filter matches
  // part of a tag: "#WORK" loses its sign and finds "Homework", while " #hash" keeps it and finds
  // the tag "#hash".
  struct row {
    std::string query, color, tag;
    std::vector<doc::ID> ids;
  } table[] = {
      {"", "", "", {image->ID, text->ID}},  // page order
      {"", "yellow", "", {text->ID}},       // an empty colour counts as yellow
      {"", "blue", "", {image->ID}},
      {"  IMAGE excerpt ", "", "", {image->ID}},
      {"", "", "#WORK", {text->ID}},
      {"", "", " #work", {}},  // the "#" after a space stays and matches no tag
      {"", "", " #hash", {text->ID}},
      {"nothing", "", "", {}},
  };
  for (const row& w : table) {
    side.query = w.query;
    side.color = w.color;
    side.tag = w.tag;
    EXPECT_EQ(rows(), w.ids) << w.query << "|" << w.color << "|" << w.tag;
  }
  side.query = side.color = side.tag = "";
  const auto* cached = &a.filteredExcerpts(pdfID);
  const uint64_t version = side.filter.version;
  EXPECT_EQ(&a.filteredExcerpts(pdfID), cached);
  EXPECT_EQ(side.filter.version, version) << "the same filter keeps the rows";

  // Tags: parsed, one undo step, shown as stored.
  a.selectSidebarExcerpt(text->ID);
  // Selecting a card fills the editor with its stored tags, joined by commas.
  EXPECT_EQ(side.tags, "Homework, #hash");
  // Counts the undo steps by undoing all of them and then redoing as many, which leaves the
  // document as it was.
  const auto steps = [&] {
    int n = 0;
    for (; r.v.ed().CanUndo(); ++n) r.v.ed().Undo();
    for (int i = 0; i < n; ++i) r.v.ed().Redo();
    return n;
  };
  const int before = steps();
  // Commas, full-width commas and line breaks all separate tags. The leading sign is dropped, and
  // ALPHA repeats Alpha apart from case, so three tags remain.
  side.tags = "#Alpha, beta\uff0cgamma\nALPHA";
  // Stands in for typing: saveExcerptTags does nothing while this flag is off.
  side.tagsDirty = true;
  a.saveExcerptTags();
  const doc::Node* n = r.v.ed().Doc->Node(text->ID);
  EXPECT_EQ(n->Source()->Tags.Items(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  EXPECT_EQ(side.tags, "Alpha, beta, gamma");
  EXPECT_FALSE(side.tagsDirty);
  // All three tags are stored by a single step.
  EXPECT_EQ(steps(), before + 1);
  EXPECT_TRUE(a.excerpts.index.dirty);
  side.tags = "alpha,beta , gamma";  // parses to different case: a change
  side.tags = "Alpha, beta, gamma";
  side.tagsDirty = true;
  a.saveExcerptTags();
  EXPECT_EQ(steps(), before + 1) << "the same tags add no undo step";
  // Colour: choosing yellow for an empty colour stores the name.
  a.changeExcerptMetadata(text->ID, "yellow", r.v.ed().Doc->Node(text->ID)->Source()->Tags);
  EXPECT_EQ(r.v.ed().Doc->Node(text->ID)->Source()->Color, "yellow");
  r.v.ed().Undo();
  // Undo returns the former record with its empty colour, because the change was made on a copy.
  EXPECT_EQ(r.v.ed().Doc->Node(text->ID)->Source()->Color, "") << "the old record is kept";
  // An empty editor is a real change as well: it removes the tags instead of leaving the old ones.
  side.tags = "";
  side.tagsDirty = true;
  a.saveExcerptTags();
  EXPECT_TRUE(r.v.ed().Doc->Node(text->ID)->Source()->Tags.empty());

  // Opening and closing: closing saves typed tags; the choices list closes either way.
  side.tags = "late";
  side.tagsDirty = true;
  a.excerpts.choices = {text->ID};
  // This call opens the sidebar, which does not save, so "late" is still pending afterwards.
  a.toggleExcerptSidebar();
  EXPECT_TRUE(side.open);
  EXPECT_TRUE(a.excerpts.choices.empty());
  EXPECT_EQ(a.excerptSidebarWidth(), 0) << "no reader open";
  // Closing stores the pending tag on the selected card.
  a.toggleExcerptSidebar();
  EXPECT_FALSE(side.open);
  EXPECT_EQ(r.v.ed().Doc->Node(text->ID)->Source()->Tags.Items(),
            (std::vector<std::string>{"late"}));
  // With the reader open the same flag now yields a width, the full 320 in a view of 1200.
  a.openPDFFull(r.pdfCard->ID);
  r.v.t->Frame();
  a.toggleExcerptSidebar();
  EXPECT_EQ(a.excerptSidebarWidth(), 320);
  EXPECT_EQ(a.pdfViewWidth(), r.v.ed().VW) << "the sidebar floats over the pages";
}

// "View source" opens the reader on a node of its own, scrolls to the passage once placed and
// flashes it for 4 s of frame time.
TEST(Excerpts, SourceJumpAndFlash) {
  excerptView r(true);
  // The excerpt is on page index 3 and far down the page, so a jump to the page's top would give
  // other numbers than a jump to the passage.
  auto e = excerptCard(r.asset->ID, 3, {{50, 600, 200, 14}});
  r.v.ed().Doc->Nodes.push_back(e);
  r.v.ed().ClearScope();
  r.v.t->Frame();
  App& a = r.a();
  a.openExcerptSource(e->ID);
  const std::string reader = "source:" + std::string(r.asset->ID.str());
  EXPECT_EQ(a.pdf.full.id.str(), reader) << "not the PDF card on the canvas";
  ASSERT_TRUE(a.excerpts.reader);
  EXPECT_EQ(a.excerpts.reader->Page(), 3);
  EXPECT_EQ(a.excerpts.returnTo, e->ID);
  // Compares the pointers: the flash uses the card's own record, not a copy.
  EXPECT_EQ(a.excerpts.highlight, e->Source());
  r.v.t->Frame();
  // The jump waits for the layout; once the pages have settled it must have been used up.
  r.settle();
  EXPECT_EQ(a.excerpts.jump, nullptr) << "the reader consumed the jump";
  EXPECT_TRUE(a.excerpts.highlight);

  // The numbers of the jump, straight: page 3's box at (0, 1800), zoom 1, bar 38.
  const std::vector<vexo::base::RectD> boxes{
      {0, 0, 612, 792}, {0, 600, 612, 792}, {0, 1200, 612, 792}, {0, 1800, 612, 792}};
  // The first row has room for the full offset: 1800 + 600 - 100 = 2300. In the second, a third of
  // 300 - 38 is about 87, so the passage sits closer to the bar.
  struct row {
    double vh, x, y;
  } rows[] = {{900, -250, 2300}, {300, -250, 2400 - (300 - 38) / 3.0}};
  for (const row& w : rows) {
    // Every pass has to set the jump again because the call consumes it.
    a.excerpts.jump = e->Source();
    a.pdf.full.view.cam = {.x = 0, .y = 0, .k = 1, .placed = true};
    a.pdf.full.view.top = 38;
    // A fit mode is set so that its removal by the jump can be seen.
    a.pdf.full.view.fit = pdfview::FitWidth;
    r.v.ed().VW = 800;
    r.v.ed().VH = w.vh;
    a.jumpToExcerpt(boxes);
    EXPECT_DOUBLE_EQ(a.pdf.full.view.cam.x, w.x);
    EXPECT_DOUBLE_EQ(a.pdf.full.view.cam.y, w.y);
    EXPECT_TRUE(a.pdf.full.view.fit.empty());
    EXPECT_EQ(a.excerpts.jump, nullptr);
  }
  a.excerpts.jump = e->Source();
  // Three boxes end at page index 2, so the excerpt's page has no box yet.
  a.jumpToExcerpt(std::span(boxes).subspan(0, 3));
  EXPECT_EQ(a.excerpts.jump, e->Source()) << "a page beyond the layout stays pending";
  // Dropped by hand so that the frames below do not carry out this pending jump.
  a.excerpts.jump = nullptr;

  // The flash ends 4 s after the click with no input in between.
  r.v.t->Frame();
  // The two steps add up to 4.1 seconds and lie on either side of the limit.
  r.v.t->Advance(std::chrono::milliseconds(3900));
  EXPECT_TRUE(a.excerpts.highlight);
  r.v.t->Advance(std::chrono::milliseconds(200));
  EXPECT_EQ(a.excerpts.highlight, nullptr);

  // The bar offers the way back first, and taking it ends the trip on the excerpt card.
  r.v.t->Frame();
  const auto* back = accessNode(r.v, "Back to excerpt");
  const auto* side = accessNode(r.v, "Excerpts");
  ASSERT_NE(back, nullptr);
  ASSERT_NE(side, nullptr);
  // The way back must stand to the left of the sidebar's button.
  EXPECT_LT(back->Bounds.X, side->Bounds.X);
  const double bx = back->Bounds.X + back->Bounds.W / 2, by = back->Bounds.Y + back->Bounds.H / 2;
  r.v.down(bx, by);
  r.v.up(bx, by);
  r.v.t->Frame();
  EXPECT_FALSE(a.pdfFullOpen());
  EXPECT_TRUE(a.excerpts.returnTo.empty());
  EXPECT_TRUE(r.v.ed().IsSelected(e->ID));
  EXPECT_EQ(accessNode(r.v, "Back to excerpt"), nullptr);

  // A second trip, to check the cases in which the button is hidden or the trip is abandoned.
  a.openExcerptSource(e->ID);
  r.v.t->Frame();
  a.pdf.full.search.open = true;
  r.v.t->Frame();
  EXPECT_EQ(accessNode(r.v, "Back to excerpt"), nullptr) << "not while searching";
  a.pdf.full.search.open = false;
  // Leaving the reader drops its node and the return card, which openExcerptSource relies on when
  // it starts a new trip.
  a.stopReading();
  EXPECT_EQ(a.excerpts.reader, nullptr);
  EXPECT_TRUE(a.excerpts.returnTo.empty());
}

// The footer of an excerpt card and the reading menu's items exist only with the switch on.
TEST(Excerpts, FooterAndMenu) {
  // The same card is shown with the switch off and on, so any difference comes from the switch.
  for (bool on : {false, true}) {
    auto asset = pdfAsset(2, "");
    auto e = excerptCard(asset->ID, 0, {{0, 0, 10, 10}});
    // Moves the card from x 900 into this view of 1000 by 700, where its whole footer is visible.
    e->X = 100;
    view v(canvasOf({e}), 1, 1000, 700);
    v.ed().Doc->Assets[asset->ID] = asset;
    v.app->pdfExcerpts = on;
    v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
    v.t->Frame();
    v.t->Frame();
    const auto* button = accessNode(v, "View source");
    EXPECT_EQ(button != nullptr, on);
    EXPECT_EQ(v.app->excerpts.shown.size(), on ? 1u : 0u);
    if (on) {
      const vexo::ui::Rect b = v.app->excerpts.shown[0].Bounds(v.ctx);
      // The height follows the zoom, so 32 holds for the zoom of 1 used here.
      EXPECT_EQ(b.H, 32) << "32 units at zoom 1";
      EXPECT_TRUE(v.app->overExcerptSource(v.ctx, b.X, b.Y + b.H)) << "edges included";
      EXPECT_FALSE(v.app->overExcerptSource(v.ctx, b.X - 1, b.Y));
      // A click in the middle of the footer must open the reader on the separate source node.
      v.t->Click(b.X + b.W / 2, b.Y + b.H / 2);
      EXPECT_EQ(v.app->pdf.full.id.str(), "source:" + std::string(asset->ID.str()));
    }
  }
}

// Whether some accessible node's label holds the text.
bool shows(view& v, std::string_view text) {
  // Looks for a part of the label, because the panels' labels join an action, a page and a title.
  for (const auto& n : v.t->Host().access.Nodes) {
    if (n.Label.find(text) != std::string::npos) return true;
  }
  return false;
}

// The sidebar over the reader lists the PDF's excerpts in page order; the choices list opens
// on overlapping excerpts; Escape closes the innermost first.
TEST(Excerpts, SidebarAndChoicesPanels) {
  excerptView r(true);
  const doc::ID pdfID = r.asset->ID;
  // One excerpt is on page index 4 and two overlap on index 0, from 10 to 60 and from 30 to 80.
  // The labels count pages from one, so these appear as pages 5 and 1.
  std::vector<std::shared_ptr<doc::Node>> made{
      excerptCard(pdfID, 4, {{10, 10, 50, 50}}), excerptCard(pdfID, 0, {{10, 10, 50, 50}}),
      excerptCard(pdfID, 0, {{30, 30, 50, 50}}, true, "green")};
  for (auto& n : made) r.v.ed().Doc->Nodes.push_back(n);
  r.v.ed().ClearScope();
  App& a = r.a();
  a.openPDFFull(r.pdfCard->ID);
  r.v.t->Frame();
  r.settle();
  a.toggleExcerptSidebar();
  r.v.t->Frame();
  EXPECT_NE(accessNode(r.v, "PDF excerpts"), nullptr);
  EXPECT_TRUE(shows(r.v, "Locate excerpt · Page 1 · passage"));
  EXPECT_TRUE(shows(r.v, "Locate excerpt · Page 5 · passage"));
  EXPECT_TRUE(shows(r.v, "Edit excerpt · Page 1 · Image excerpt"));
  // Filtering replaces the rows with a notice and leaves the sidebar open.
  a.excerpts.side.query = "nothing like it";
  r.v.t->Frame();
  EXPECT_FALSE(shows(r.v, "Locate excerpt"));
  EXPECT_TRUE(shows(r.v, "No matching excerpts"));

  // Locating shows the page and schedules the jump and the flash.
  a.excerpts.side.query.clear();
  // Locating also selects the excerpt, which is why its tag editor appears in the next frame.
  a.locateExcerpt(made[0]->ID);
  EXPECT_EQ(a.excerpts.jump, made[0]->Source());
  EXPECT_EQ(a.excerpts.side.selected, made[0]->ID);
  r.v.t->Frame();
  EXPECT_TRUE(shows(r.v, "Excerpt tags"));

  // A click on two overlapping excerpts offers both.
  a.pdfCanvasViewpoint(true);
  r.v.t->Frame();
  doc::Node* page = a.pdfFullNode();
  ASSERT_NE(page, nullptr);
  // Turns the reader's node to the page with the overlapping pair; the point (40, 40) lies in both
  // rectangles.
  page->Set().Page = 0;
  a.excerpts.side.open = false;
  EXPECT_TRUE(a.followExcerptAt(*page, 40, 40, 200, 300));
  r.v.t->Frame();
  EXPECT_NE(accessNode(r.v, "Choose excerpt"), nullptr);
  EXPECT_TRUE(shows(r.v, "Choose excerpt · Page 1 · passage"));
  EXPECT_TRUE(shows(r.v, "Choose excerpt · Page 1 · Image excerpt"));
  // Both panels are open at once here, so that the order in which Escape closes them can be
  // checked.
  a.excerpts.side.open = true;
  r.v.key(vexo::platform::Key::Escape);
  EXPECT_TRUE(a.excerpts.choices.empty()) << "Escape closes the list first";
  EXPECT_TRUE(a.excerpts.side.open);
  r.v.key(vexo::platform::Key::Escape);
  EXPECT_FALSE(a.excerpts.side.open) << "then the sidebar";
}

// A dragged region renders on the PDF worker into a PNG picture card beside the PDF; a result
// that arrives after the capture was cancelled or restarted changes nothing.
TEST(Excerpts, ImageRegions) {
  // The render callback runs on the worker while the test reads the list on its own thread, so
  // each access takes the lock.
  std::mutex mu;
  std::vector<std::thread::id> renderedOn;
  auto script = passagePages();
  // A flat colour makes the first pixel of the finished picture predictable: 33, 66 and CC in
  // hexadecimal.
  for (auto& p : script.pages) p.color = 0x3366CCFF;
  script.onRender = [&](int64_t, double scale, vexo::base::IRect r) {
    std::lock_guard l(mu);
    if (scale > 0 && r.Dx() > 0) renderedOn.push_back(std::this_thread::get_id());
  };
  vexo::pdf::fakeOpener engine{script};
  prefsReset keep;
  view v(canvasOf({}, {0, 0, 1}), 1, 1200, 900);
  v.app->pdfExcerpts = true;
  v.host->hold = true;
  auto asset = pdfAsset(2, "Paper.pdf");
  // The card is as wide as its page, 612, so one page point equals one canvas unit and rectangles
  // can be compared exactly.
  auto card = testing::card(doc::Kind::PDF, 100, 50, 612, 0);
  card->Set().AssetID = asset->ID;
  v.ed().Doc->Assets[asset->ID] = asset;
  v.ed().Doc->Nodes.push_back(card);
  v.ed().ClearScope();
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  v.t->Frame();
  App& a = *v.app;
  auto settle = [&] { settlePDF(v); };
  a.startReading(card->ID);
  v.t->Frame();
  settle();
  a.selectExcerptRegion();
  // Adds the card's corner to a page point and converts the sum to view coordinates.
  auto screen = [&](double px, double py) { return v.ed().ToScreen({100 + px, 50 + py}); };
  // Drags in two moves through the midpoint, as a pointer would, before the release.
  auto drag = [&](double x0, double y0, double x1, double y1) {
    const auto p = screen(x0, y0), q = screen(x1, y1);
    v.down(p.X, p.Y);
    v.move((p.X + q.X) / 2, (p.Y + q.Y) / 2);
    v.move(q.X, q.Y);
    v.up(q.X, q.Y);
  };
  // This drag is 8.5 points wide but only 0.5 high, so the height alone discards it.
  drag(10, 20, 1.5, 20.5);
  EXPECT_EQ(a.excerpts.region.rect.W, 0) << "a tiny drag leaves nothing";
  drag(310, 220, 10, 20);  // dragged up and left, 300 × 200 points
  // The drag ran up and to the left, yet the rectangle has its corner at the top left and positive
  // sides.
  const doc::PageRect want{10, 20, 300, 200};
  EXPECT_EQ(a.excerpts.region.rect.X, want.X);
  EXPECT_EQ(a.excerpts.region.rect.W, want.W);
  EXPECT_EQ(a.excerpts.region.rect.H, want.H);
  v.t->Frame();
  EXPECT_TRUE(shows(v, "300 × 200 pt"));
  ASSERT_NE(accessNode(v, "Extract image"), nullptr);

  // Cancelled while the job runs, then a new capture: the old result, arriving after both,
  // changes nothing, the new rectangle included.
  ASSERT_TRUE(a.extractImageRegion());
  // Set as soon as the job is queued, before any result has arrived.
  EXPECT_TRUE(a.excerpts.region.busy);
  EXPECT_FALSE(a.extractImageRegion()) << "one job at a time";
  drag(50, 60, 150, 160);
  EXPECT_EQ(a.excerpts.region.rect.W, want.W) << "a press while the job runs does nothing";
  // Cancelling frees the capture at once, without waiting for the worker, and leaves the queued
  // job with an outdated token.
  a.cancelExcerptRegion();
  const size_t nodes = v.ed().Doc->Nodes.size(), assets = v.ed().Doc->Assets.size();
  EXPECT_FALSE(a.excerpts.region.busy) << "the reset cleared it";
  drag(50, 60, 150, 160);
  const doc::PageRect again{50, 60, 100, 100};
  ASSERT_EQ(a.excerpts.region.rect, again);
  // The new capture's token must outlive the old job's result unchanged.
  const uint64_t token = a.excerpts.region.token;
  // The old result is delivered here, after the cancel and the new drag.
  settle();
  EXPECT_EQ(v.ed().Doc->Nodes.size(), nodes);
  EXPECT_EQ(v.ed().Doc->Assets.size(), assets);
  EXPECT_EQ(a.excerpts.region.rect, again) << "the new capture stays";
  EXPECT_EQ(a.excerpts.region.token, token);
  EXPECT_FALSE(a.excerpts.region.busy);
  EXPECT_EQ(a.excerpts.region.err, "");
  {
    std::lock_guard l(mu);
    // Shows that the job really rendered, so the unchanged counts above come from the token check
    // and not from a job that never ran.
    EXPECT_FALSE(renderedOn.empty()) << "the old job did run";
  }

  drag(10, 20, 310, 220);
  ASSERT_TRUE(a.extractImageRegion());
  settle();
  // The same region again, this time left alone, adds exactly one card.
  ASSERT_EQ(v.ed().Doc->Nodes.size(), nodes + 1);
  const doc::Node& n = *v.ed().Doc->Nodes.back();
  EXPECT_EQ(n.Kind, doc::Kind::Picture);
  ASSERT_TRUE(n.Source());
  EXPECT_TRUE(n.Source()->Image);
  ASSERT_EQ(n.Source()->Rects.size(), 1u);
  // The source keeps the region in page points, not in the picture's pixels.
  EXPECT_EQ(n.Source()->Rects[0].W, 300);
  EXPECT_EQ(n.Source()->Color, "yellow");
  EXPECT_EQ(n.W, 300) << "600 pixels wide at 2 px/pt, shown at half";
  const doc::Asset* pic = v.ed().Doc->Asset(n.AssetID());
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(pic->Name, "Paper.pdf · Page 1.png");
  // 300 by 200 points at two pixels per point.
  EXPECT_EQ(pic->W, 600);
  EXPECT_EQ(pic->H, 400);
  EXPECT_EQ(pic->Mime, "image/png");
  // Decodes the stored data URL back into pixels, which checks the row copy, the encoding and the
  // address together.
  auto png = cards::decodeDataURL(pic->Src);
  ASSERT_TRUE(png);
  auto img = vexo::image::DecodePNG(*png);
  ASSERT_TRUE(img);
  EXPECT_EQ(img->Width, 600);
  EXPECT_EQ(img->Pix[0], 0x33);
  EXPECT_EQ(img->Pix[1], 0x66);
  EXPECT_EQ(img->Pix[2], 0xCC);
  // Success resets the rectangle but keeps the capture tool active.
  EXPECT_EQ(a.excerpts.region.rect.W, 0) << "ready for the next capture";
  EXPECT_EQ(a.pdf.tool, pdfToolCapture);
  {
    std::lock_guard l(mu);
    ASSERT_FALSE(renderedOn.empty());
    // No recorded render may have run on the test's own thread, which is the one that handles the
    // events.
    for (const auto& id : renderedOn) EXPECT_NE(id, std::this_thread::get_id());
  }
  v.ed().Undo();
  EXPECT_EQ(v.ed().Doc->Asset(n.AssetID()), nullptr) << "one undo removes card and picture";
}

}  // namespace
}  // namespace plenith::app
