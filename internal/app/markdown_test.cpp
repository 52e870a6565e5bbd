// Markdown cards on the canvas: their view options, pictures and progressive rendering.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <set>
#include <thread>

#include "internal/app/view_fixture_test.h"
#include "vexo/internal/image/gif_test.h"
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
    nodes.push_back(
        card(doc::Kind::Markdown, (i % 10) * 90, (i / 10) * 150, 80, 140, longMarkdown()));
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
  auto md =
      card(doc::Kind::Markdown, 100, 100, 300, 200, "Text\n\n" + cards::markdownImage(*asset));
  auto c = canvasOf({md});
  c->Assets[asset->ID] = asset;
  view v(c);
  ASSERT_TRUE(v.app->mdImages->load("asset:" + std::string(asset->ID.str())));
  const std::string key = "canvas:" + std::string(md->ID.str());
  ASSERT_TRUE(v.app->mdOpts.contains(key));
  auto* first = &v.app->mdOpts[key]->opts;
  v.t->Frame();
  EXPECT_EQ(&v.app->mdOpts[key]->opts, first);
  v.ed().Remove({md->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->mdOpts.contains(key));
}

// An animated GIF plays in a picture card while a Markdown card shows the same picture, which
// the Markdown view loads on a task of the pool: the card draws a new frame as time goes on and
// the Markdown card draws the picture once its load has come back. Meant for the
// ThreadSanitizer build too.
TEST(MarkdownCardsTest, AnimatedPictureInACardAndInMarkdown) {
  using vexo::image::testing::gifOf;
  std::vector<vexo::image::PaletteColor> pal = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 0, 255, 255}};
  std::string bytes = gifOf(8, 8, pal, {{.w = 8, .h = 8, .index = std::vector<uint8_t>(64, 1), .delay = 5},
                                        {.w = 8, .h = 8, .index = std::vector<uint8_t>(64, 2), .delay = 5}}, 0);
  auto asset = std::make_shared<doc::Asset>(
      cards::newPictureAsset("a.gif", "image/gif", bytes).value());
  auto pic = card(doc::Kind::Picture, 40, 40, 160, 0);
  pic->Set().AssetID = asset->ID;
  auto md = card(doc::Kind::Markdown, 300, 40, 300, 200, "Text\n\n" + cards::markdownImage(*asset));
  auto c = canvasOf({pic, md});
  c->Assets[asset->ID] = asset;
  view v(c);
  auto images = [&] {
    std::vector<const vexo::scene::Image*> out;
    for (const auto& op : v.t->Scene().Ops) {
      if (op.Kind == vexo::scene::Kind::Image) out.push_back(op.Image.get());
    }
    return out;
  };
  std::set<const vexo::scene::Image*> shown;
  auto until = std::chrono::steady_clock::now() + 10s;
  size_t most = 0;
  for (int k = 0; k < 40 || (most < 2 && std::chrono::steady_clock::now() < until); ++k) {
    v.t->Advance(25ms);
    auto now = images();
    most = std::max(most, now.size());
    if (!now.empty()) shown.insert(now.front());
    if (most < 2) std::this_thread::yield();
  }
  EXPECT_EQ(most, 2u);            // the card's picture and the Markdown card's
  EXPECT_GT(shown.size(), 1u);  // the card's picture moved on
}

// A card's fenced code draws through the card's code block, with a copy button of this
// frame, and its dollar math is typeset.
TEST(MarkdownCardsTest, CodeBlocksAndMathOfACard) {
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200,
                 "Area $\\pi r^2$\n\n```js\nlet a = 1;\n```\n");
  view v(canvasOf({md}));
  v.t->Frame();
  EXPECT_EQ(v.app->copies.n, 1u);
  const auto& o = v.app->mdOpts["canvas:" + std::string(md->ID.str())]->opts;
  EXPECT_TRUE(o.InlineMath);
  EXPECT_TRUE(o.Math);
  EXPECT_NE(o.Extensions & vexo::ui::markdown::parser::ExtDollarMath, 0u);
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

using vexo::platform::Key;
using vexo::platform::KeyLetter;

void typeText(view& v, std::string_view text) {
  v.send({.Kind = vexo::platform::SurfaceEventKind::Text, .Text = std::string(text)});
}

// An editing session in the full view: the card follows the typing, so autosave sees it, the
// session is one undo step, and closing leaves the card the only selected card.
TEST(MarkdownFullViewTest, EditingIsOneStepAndWritesBack) {
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, "Hello");
  auto other = card(doc::Kind::Sticky, 500, 100, 100, 100, "x");
  view v(canvasOf({md, other}));
  ASSERT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
  EXPECT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
  EXPECT_FALSE(v.app->openTextFull(other->ID, doc::Kind::Markdown));
  v.t->Frame();
  v.key(KeyLetter('E'));
  ASSERT_TRUE(v.app->mdEditing());
  v.t->Frame();
  v.app->md.ed->Select(5, 5);
  int before = v.host->changes;
  typeText(v, " world");
  v.t->Frame();
  EXPECT_EQ(md->Text, "Hello world");
  EXPECT_GT(v.host->changes, before);
  typeText(v, "!");
  v.t->Frame();
  // Bold over the selection, through the view's shortcut.
  v.app->md.ed->Select(0, 5);
  v.key(KeyLetter('B'), kPrimary);
  EXPECT_EQ(md->Text, "**Hello** world!");
  v.key(Key::Escape);
  EXPECT_FALSE(v.app->mdEditing());
  EXPECT_TRUE(v.app->mdOpen());
  v.ed().Select({other->ID});
  v.key(Key::Escape);
  EXPECT_FALSE(v.app->mdOpen());
  EXPECT_EQ(v.ed().Sel, std::vector<doc::ID>{md->ID});
  v.ed().Undo();
  EXPECT_EQ(v.ed().Node(md->ID)->Text, "Hello");
  EXPECT_FALSE(v.ed().CanUndo());
}

// A hovered or selected Markdown card shows the round button in its top-right corner; a press
// on it opens the card full screen for reading and moves nothing. A card narrower on screen
// than four buttons, a card edited in place and a cover show none.
TEST(MarkdownFullViewTest, ExpandButtonOpensTheCard) {
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, "Hello");
  auto narrow = card(doc::Kind::Markdown, 500, 100, 111, 200, "Hi");
  auto wide = card(doc::Kind::Markdown, 700, 100, 112, 200, "Hi");
  view v(canvasOf({md, narrow, wide}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  auto buttons = [&] {
    v.t->Frame();
    return v.app->frames.shown;
  };
  EXPECT_TRUE(buttons().empty());
  v.move(250, 200);  // over the card
  ASSERT_EQ(buttons(), std::vector<doc::ID>{md->ID});
  const auto* b = testing::accessNode(v, "Open Full Screen");
  ASSERT_NE(b, nullptr);
  // Size 28 at zoom 1, 7.84 in from the top and right edges inside the card's 1-px border.
  EXPECT_NEAR(b->Bounds.X + b->Bounds.W, 400 - 1 - 7.84, 0.01);
  EXPECT_NEAR(b->Bounds.Y, 100 + 1 + 7.84, 0.01);
  EXPECT_NEAR(b->Bounds.W, 28, 0.01);
  v.move(0, 650);
  v.ed().Select({md->ID, narrow->ID, wide->ID});
  EXPECT_EQ(buttons(), (std::vector<doc::ID>{md->ID, wide->ID}));
  v.app->edit(wide->ID);
  std::vector<doc::ID> shown = buttons();
  EXPECT_EQ(std::count(shown.begin(), shown.end(), wide->ID), 0);
  v.app->stopEditing();
  v.ed().Select({md->ID});
  buttons();
  b = testing::accessNode(v, "Open Full Screen");
  ASSERT_NE(b, nullptr);
  v.t->Click(b->Bounds.X + b->Bounds.W / 2, b->Bounds.Y + b->Bounds.H / 2);
  v.t->Frame();
  EXPECT_TRUE(v.app->mdOpen());
  EXPECT_FALSE(v.app->mdEditing());
  EXPECT_EQ(v.app->md.id, md->ID);
  EXPECT_EQ(v.ed().Box(md->ID).X, 100);  // the press moved nothing
  v.key(Key::Escape);
  EXPECT_FALSE(v.app->mdOpen());
  v.app->Preview = true;
  EXPECT_TRUE(buttons().empty());
}

TEST(MarkdownFullViewTest, DeletedCardClosesTheView) {
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, "Text");
  view v(canvasOf({md}));
  ASSERT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
  v.app->editTextFull();
  v.t->Frame();
  v.ed().Remove({md->ID});
  v.t->Frame();
  EXPECT_FALSE(v.app->mdOpen());
  EXPECT_FALSE(v.app->md.ed);
}

// A long text in the reader builds only the paragraphs near what the page shows, at the top and
// after a jump to the end.
TEST(MarkdownFullViewTest, LongTextBuildsWhatThePageShows) {
  std::string text;
  for (int i = 0; i < 600; i++) text += fmt::format("Paragraph {} of a long text.\n\n", i);
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, text);
  view v(canvasOf({md}));
  v.send({.Kind = vexo::platform::SurfaceEventKind::AccessConnected});
  ASSERT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
  auto shown = [&] {
    for (int i = 0; i < 6; ++i) {
      v.t->Host().requested = true;
      v.t->Frame();
    }
    // The texts under the reader's root, which is labelled with the whole text (the card on the
    // canvas behind it shows the text too).
    const auto& nodes = v.t->Host().access.Nodes;
    std::vector<bool> inside(nodes.size(), false);
    std::set<int> out;
    for (size_t i = 0; i < nodes.size(); ++i) {
      const int p = nodes[i].Parent;
      inside[i] = nodes[i].Label == text || (p >= 0 && size_t(p) < i && inside[size_t(p)]);
      if (inside[i] && nodes[i].Label.starts_with("Paragraph ") && nodes[i].Label != text) {
        out.insert(std::stoi(nodes[i].Label.substr(10)));
      }
    }
    return out;
  };
  const std::set<int> top = shown();
  EXPECT_TRUE(top.contains(0));
  EXPECT_FALSE(top.contains(599));
  EXPECT_LT(top.size(), 200u);
  v.app->md.view.Y = 1e9f;
  const std::set<int> end = shown();
  EXPECT_TRUE(end.contains(599));
  EXPECT_FALSE(end.contains(300));
  EXPECT_LT(end.size(), 200u);
}

// Live View keeps the two pages at the same share of their scroll ranges; the source wins when
// both moved, and a side with nothing to scroll sends the other to the top.
TEST(MarkdownFullViewTest, LiveScrollKeepsProportion) {
  view v(canvasOf({}));
  auto& m = v.app->md;
  m.src.MaxY = 1000;
  m.view.MaxY = 400;
  m.src.Y = 500;
  v.app->syncLiveScroll();
  EXPECT_FLOAT_EQ(m.view.Y, 200);
  m.view.Y = 100;
  v.app->syncLiveScroll();
  EXPECT_FLOAT_EQ(m.src.Y, 250);
  m.view.Y = 300;
  m.src.Y = 1000;
  v.app->syncLiveScroll();
  EXPECT_FLOAT_EQ(m.view.Y, 400);
  m.src.MaxY = 0;
  m.src.Y = 0;
  v.app->syncLiveScroll();
  EXPECT_FLOAT_EQ(m.view.Y, 0);
}

// A picture added in the view joins the canvas with the text that links it: the reported
// change carries both.
TEST(MarkdownFullViewTest, InsertedPicturesAreReportedWithTheText) {
  auto md = card(doc::Kind::Markdown, 100, 100, 300, 200, "Text");
  view v(canvasOf({md}));
  std::shared_ptr<const doc::Canvas> seen;
  v.ed().OnChange = [&](std::shared_ptr<const doc::Canvas> c) { seen = std::move(c); };
  ASSERT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
  v.t->Frame();
  vexo::image::RGBA img{2, 2, std::vector<uint8_t>(16, 255)};
  auto a =
      cards::newPictureAsset("Pasted picture.png", "image/png", vexo::image::EncodePNG(img).value())
          .value();
  v.app->insertMarkdownPictures({a});
  EXPECT_TRUE(v.app->mdEditing());
  // A new source editor's caret stands at the start.
  EXPECT_EQ(md->Text, "![Pasted picture](asset:" + std::string(a.ID.str()) + ")\nText");
  ASSERT_TRUE(seen);
  EXPECT_TRUE(seen->Assets.contains(a.ID));
}

}  // namespace
}  // namespace plenith::app
