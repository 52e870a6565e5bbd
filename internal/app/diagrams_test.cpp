// Diagram cards, Mermaid fences and the diagram preview of the full view inside the App: what
// the view builds and what it keeps in its caches.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

constexpr std::string_view kFlow = "flowchart LR\n  A[Start] --> B[End]\n";

// The measuring pass sizes a diagram card from its layout, and the layout leaves with the card.
TEST(DiagramCardsTest, MeasuredFromTheLayoutAndPrunedWithTheCard) {
  auto d = card(doc::Kind::Diagram, 100, 100, 320, 120, std::string(kFlow));
  auto blank = card(doc::Kind::Diagram, 500, 100, 200, 120, " \n");
  view v(canvasOf({d, blank}));
  v.t->Frame();
  ASSERT_TRUE(v.app->diagrams.contains(d->ID));
  const cards::diagram& laid = v.app->diagrams[d->ID];
  ASSERT_TRUE(laid.sc);
  EXPECT_DOUBLE_EQ(v.ed().Node(d->ID)->Height, laid.sc->Height * laid.fit + 34);
  EXPECT_EQ(v.ed().Node(blank->ID)->Height, 58);
  v.ed().Remove({d->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->diagrams.contains(d->ID));
  EXPECT_TRUE(v.app->diagrams.contains(blank->ID));
}

// A closed fence named "mermaid" in any case draws as a diagram from the fence cache; a fence
// still open is code, with its copy button.
TEST(DiagramCardsTest, MermaidFencesInMarkdownCards) {
  auto md = card(doc::Kind::Markdown, 100, 100, 360, 400,
                 "Before\n\n```MerMaid\n" + std::string(kFlow) + "```\n\nAfter\n\n```mermaid\npie\n\"a\": 1\n");
  view v(canvasOf({md}));
  v.t->Frame();
  ASSERT_EQ(v.app->fences.size(), 1u);
  const cards::diagram& f = v.app->fences.begin()->second;
  EXPECT_EQ(f.src, kFlow);
  EXPECT_TRUE(f.sc);
  EXPECT_EQ(v.app->copies.n, 1u) << "the open fence is code";
  // Zooming keeps the fence's layout: it is laid out at the card's unzoomed width.
  auto sc = f.sc;
  v.ed().Doc->Camera.Z = 1.5;
  v.t->Frame();
  ASSERT_EQ(v.app->fences.size(), 1u);
  EXPECT_EQ(v.app->fences.begin()->second.sc, sc);
}

// Live View of a diagram card previews it beside the source; the preview leaves with the view.
TEST(DiagramCardsTest, FullViewPreview) {
  auto d = card(doc::Kind::Diagram, 100, 100, 320, 120, std::string(kFlow));
  view v(canvasOf({d}));
  v.app->openDiagramFull(d->ID);
  v.t->Frame();
  ASSERT_TRUE(v.app->mdEditing());
  ASSERT_TRUE(v.app->md.diagram);
  EXPECT_TRUE(v.app->md.diagram->sc);
  EXPECT_EQ(v.app->md.diagram->src, kFlow);
  v.app->closeTextFull();
  EXPECT_FALSE(v.app->md.diagram);
}

}  // namespace
}  // namespace plenith::app
