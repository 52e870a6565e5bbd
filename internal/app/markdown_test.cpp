// Markdown cards on the canvas: their view options, pictures and progressive rendering.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "internal/app/view_fixture_test.h"
#include "vexo/internal/image/image.h"

namespace plenith::app {
namespace {

using namespace std::chrono_literals;
using testing::canvasOf;
using testing::card;
using testing::view;

std::string longMarkdown() {
  std::string s;
  for (int i = 0; i < 80; i++) s += fmt::format("Paragraph {} of a long card.\n\n", i);
  return s;
}

// Twelve long cards start in a frame; the rest show skeletons and start in later frames.
TEST(MarkdownCardsTest, LongCardsStartTwelveAFrame) {
  std::vector<std::shared_ptr<doc::Node>> nodes;
  for (int i = 0; i < 40; i++) {
    nodes.push_back(card(doc::Kind::Markdown, (i % 10) * 90, (i / 10) * 150, 80, 140, longMarkdown()));
  }
  view v(canvasOf(nodes), 1, 1000, 700);
  auto started = [&] {
    int64_t n = 0;
    for (const auto& c : nodes) n += v.app->cardStates[c->ID].preview.blocks > 0;
    return n;
  };
  int64_t frames = static_cast<int64_t>(v.t->Frames());
  ASSERT_LT(frames * 12, 40);
  EXPECT_EQ(started(), frames * 12);
  v.t->Advance(16ms);
  EXPECT_EQ(started(), std::min<int64_t>(40, static_cast<int64_t>(v.t->Frames()) * 12));
  for (int i = 0; i < 4; i++) v.t->Advance(16ms);
  EXPECT_EQ(started(), 40);
  for (const auto& c : nodes) EXPECT_TRUE(v.app->cardStates[c->ID].preview.limited);
  // Selected, a card renders whole.
  v.ed().Select({nodes[0]->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->cardStates[nodes[0]->ID].preview.limited);
}

// A card's picture link loads the canvas's asset; the options are one record per card and
// leave with their card.
TEST(MarkdownCardsTest, PicturesAndOptionsPerCard) {
  vexo::image::RGBA img{2, 2, std::vector<uint8_t>(16, 255)};
  auto asset = std::make_shared<doc::Asset>(
      cards::newPictureAsset("p.png", "image/png", vexo::image::EncodePNG(img).value()).value());
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, "Text\n\n" + cards::markdownImage(*asset));
  auto c = canvasOf({md});
  c->Assets[asset->ID] = asset;
  view v(c);
  ASSERT_TRUE(v.app->mdImages->load("asset:" + asset->ID.str()));
  const std::string key = "canvas:" + md->ID.str();
  ASSERT_TRUE(v.app->mdOpts.contains(key));
  auto* first = &v.app->mdOpts[key]->opts;
  v.t->Frame();
  EXPECT_EQ(&v.app->mdOpts[key]->opts, first);
  v.ed().Remove({md->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->mdOpts.contains(key));
}

}  // namespace
}  // namespace plenith::app
