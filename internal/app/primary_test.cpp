// A library document opens on its primary card.
#include <gtest/gtest.h>

#include "internal/app/view_fixture_test.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

// The fixed IDs let the tests name the card and the frame; the frame comes first in the canvas, so
// the primary card is not simply the first node.
std::shared_ptr<doc::Canvas> markdownDocument(std::string text) {
  auto md = card(doc::Kind::Markdown, 0, 0, 300, 200, std::move(text));
  md->ID = doc::ID("m:1");
  auto frame = card(doc::Kind::Frame, -500, -500, 200, 200);
  frame->ID = doc::ID("f:1");
  auto c = canvasOf({frame, md});
  c->Primary = {md->ID, doc::Kind::Markdown, 0, {}};
  return c;
}

TEST(OpenPrimaryTest, MarkdownOpensForReadingAndBlankTextForWriting) {
  struct row {
    std::string text;
    // Trimming " \n\t" leaves nothing, so whitespace alone opens in writing just as empty text
    // does.
    bool editing;
  } rows[] = {{"# Notes", false}, {" \n\t", true}, {"", true}};
  for (const auto& r : rows) {
    view v(markdownDocument(r.text));
    v.app->OpenPrimary();
    EXPECT_EQ(v.app->md.id, doc::ID("m:1")) << r.text;
    EXPECT_EQ(v.app->md.editing, r.editing) << r.text;
    // Open already: nothing changes.
    v.app->OpenPrimary();
    EXPECT_EQ(v.app->md.editing, r.editing);
  }
}

TEST(OpenPrimaryTest, AFullScreenFrameClosesFirstAndPlainCanvasesStayPlain) {
  view v(markdownDocument("text"));
  // The frame is full screen beforehand, so OpenPrimary has to go through closeFullViews before it
  // opens the card.
  v.app->openFrameFull(doc::ID("f:1"));
  ASSERT_TRUE(v.app->frameFullOpen());
  v.app->OpenPrimary();
  EXPECT_FALSE(v.app->frameFullOpen());
  EXPECT_EQ(v.app->md.id, doc::ID("m:1"));

  // Without Primary set, a lone Markdown card is not enough: OpenPrimary returns early and md.id
  // stays empty.
  view plain(canvasOf({card(doc::Kind::Markdown, 0, 0, 300, 200, "text")}));
  plain.app->OpenPrimary();
  EXPECT_TRUE(plain.app->md.id.empty());
}

}  // namespace
}  // namespace plenith::app
