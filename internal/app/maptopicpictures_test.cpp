// Pictures on topics: pasted, replaced and removed on the selected topic, and a picture card
// dropped on a topic, each one undo step that drops assets nothing shows any more.
#include <gtest/gtest.h>

#include "internal/app/pictures_fixture_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/base64.h"
#include "vexo/transfer/data.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::view;

void clipPNG(view& v, const std::string& bytes) {
  v.app->services.WriteClipboardData(vexo::transfer::New({vexo::transfer::NewItem(
      {vexo::transfer::Bytes(vexo::transfer::Format("image/png"), bytes)})}));
}

TEST(TopicPicturesTest, PasteReplaceAndRemove) {
  auto m = card(doc::Kind::MindMap, 300, 300, 0, 0, "- r\n  - a\n  - b");
  view v(canvasOf({m}));
  v.app->openMap(m->ID);
  v.app->maps.sel = {1};
  v.t->Frame();
  // Nothing on the clipboard that is a PNG: nothing changes.
  v.app->services.WriteClipboard("text");
  EXPECT_FALSE(v.app->pasteTopicImage());
  EXPECT_EQ(m->Text, "- r\n  - a\n  - b");

  clipPNG(v, testing::pngBytes(20, 10));
  v.key(vexo::platform::KeyLetter('V'), kPrimary);
  v.t->Frame();
  auto root = mindmap::Parse(m->Text);
  std::string first = root->At({1})->Image;
  ASSERT_FALSE(first.empty());
  ASSERT_TRUE(v.ed().Doc->Asset(doc::ID(first)));
  EXPECT_EQ(v.ed().Doc->Asset(doc::ID(first))->Name, "clipboard.png");

  // A chosen width does not carry over to a new picture; the old asset goes.
  mindmap::Topic* b = root->At({1});
  b->ImageWidth = 300;
  m->Text = root->Markdown();
  EXPECT_TRUE(v.app->AddTopicImage("two.png", "image/png", testing::pngBytes(8, 8)));
  root = mindmap::Parse(m->Text);
  std::string second = root->At({1})->Image;
  EXPECT_NE(second, first);
  EXPECT_EQ(root->At({1})->ImageWidth, 0);
  EXPECT_FALSE(v.ed().Doc->Asset(doc::ID(first)));
  EXPECT_FALSE(v.app->AddTopicImage("x.png", "image/png", "not a picture"));

  v.app->setTopicImage("");
  EXPECT_TRUE(mindmap::Parse(m->Text)->At({1})->Image.empty());
  EXPECT_TRUE(v.ed().Doc->Assets.empty());
  EXPECT_EQ(testing::undoSteps(v.ed()), 3);
}

TEST(TopicPicturesTest, APictureCardDroppedOnATopicMovesIntoIt) {
  auto m = card(doc::Kind::MindMap, 300, 300, 0, 0, "- r\n  - a\n  - b");
  auto pic = card(doc::Kind::Picture, 20, 20, 60, 0);
  auto a = std::make_shared<doc::Asset>();
  a->ID = doc::NewAssetID();
  a->W = 20, a->H = 10;
  a->Src = "data:image/png;base64," + vexo::base::Base64Encode(testing::pngBytes(20, 10));
  pic->Set().AssetID = a->ID;
  auto c = canvasOf({m, pic});
  c->Assets[a->ID] = a;
  view v(c);
  v.t->Frame();
  EXPECT_FALSE(v.app->pictureOverMap(*pic, v.ed().Box(pic->ID)));  // not moved
  const mindmap::Layout& l = v.app->maps.layouts.at(m->ID)->l;
  const mindmap::Placed& t = l.Topics[size_t(l.Find({0}))];
  editor::Box box = v.ed().Box(m->ID);
  double tx = box.X + t.X + t.W / 2, ty = box.Y + t.Y + t.H / 2;
  v.down(40, 30);
  v.t->Frame();
  v.move(60, 50);
  v.move(tx, ty);
  v.t->Frame();
  EXPECT_EQ(v.app->maps.imageOver.id, m->ID);
  EXPECT_EQ(v.app->maps.imageOver.path, mindmap::Path{0});
  EXPECT_TRUE(v.app->pictureOverMap(*v.ed().Node(pic->ID), v.ed().Box(pic->ID)));
  v.up(tx, ty);
  v.t->Frame();
  EXPECT_FALSE(v.ed().Node(pic->ID));
  EXPECT_EQ(mindmap::Parse(m->Text)->At({0})->Image, a->ID.str());
  EXPECT_TRUE(v.ed().Doc->Asset(a->ID));
  EXPECT_EQ(v.app->maps.id, m->ID);
  EXPECT_EQ(v.app->maps.sel, mindmap::Path{0});
  // Moving and dropping were one step.
  v.ed().Undo();
  ASSERT_TRUE(v.ed().Node(pic->ID));
  EXPECT_EQ(v.ed().Node(pic->ID)->X, 20);
  EXPECT_EQ(v.ed().Node(m->ID)->Text, "- r\n  - a\n  - b");
  EXPECT_FALSE(v.ed().CanUndo());
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

struct pictureMap {
  std::shared_ptr<doc::Node> m = card(doc::Kind::MindMap, 200, 200, 0, 0, "");
  std::shared_ptr<doc::Asset> a = std::make_shared<doc::Asset>();
  std::unique_ptr<view> v;

  explicit pictureMap(bool still) {
    a->ID = doc::NewAssetID();
    a->Name = "photo.png";
    a->W = 100, a->H = 50;
    a->Src = "data:image/png;base64," + vexo::base::Base64Encode(testing::pngBytes(100, 50));
    m->Text = "- r\n  - a ![](asset:" + std::string(a->ID.str()) + ")\n  - b";
    auto c = canvasOf({m});
    c->Assets[a->ID] = a;
    v = std::make_unique<view>(c);
    v->app->Still = still;
    v->app->openMap(m->ID);
    v->app->maps.sel = {0};
    v->t->Frame();
  }
  // The first topic of the card's text as it is now; valid until the next call.
  const mindmap::Topic* topic() {
    tree = mindmap::Parse(v->ed().Node(m->ID)->Text);
    return tree->At({0});
  }
  std::unique_ptr<mindmap::Topic> tree;
};

// A grip drag projects the pointer on the picture's diagonal: against it the picture shrinks
// to 40 and no further, along it grows to 800; the release makes one undo step.
TEST(TopicPicturesTest, PictureGripClampsAlongTheDiagonal) {
  pictureMap pm(true);
  view& v = *pm.v;
  vexo::ui::Rect g = v.app->maps.pictureHandle.Bounds(v.ctx);
  ASSERT_GT(g.W, 0);
  double gx = g.X + g.W / 2, gy = g.Y + g.H / 2;
  v.down(gx, gy);
  v.t->Frame();
  ASSERT_TRUE(v.app->maps.resize.on);
  EXPECT_EQ(v.app->maps.resize.w, 100);
  v.move(gx - 400, gy - 400);
  v.t->Frame();
  EXPECT_EQ(pm.topic()->ImageWidth, 40);
  v.move(gx + 2000, gy + 1000);
  v.t->Frame();
  EXPECT_EQ(pm.topic()->ImageWidth, 800);
  v.move(gx + 20, gy + 10);  // t = 0.2: 120
  v.t->Frame();
  EXPECT_EQ(pm.topic()->ImageWidth, 120);
  v.up(gx + 20, gy + 10);
  v.t->Frame();
  EXPECT_FALSE(v.app->maps.resize.on);
  EXPECT_EQ(testing::undoSteps(v.ed()), 1);
  EXPECT_EQ(pm.topic()->ImageWidth, 0);
}

// A press on the selected topic's picture opens the preview; Escape closes it after the
// 280 ms animation under the tester's clock, or at once in a still App.
TEST(TopicPicturesTest, PreviewOpensAndClosesInTime) {
  for (bool still : {false, true}) {
    SCOPED_TRACE(still ? "still" : "animated");
    pictureMap pm(still);
    view& v = *pm.v;
    const mindmap::Layout& l = v.app->maps.layouts.at(pm.m->ID)->l;
    vexo::ui::Rect r = v.app->topicImageRect(pm.m->ID, l.Topics[size_t(l.Find({0}))]);
    ASSERT_GT(r.W, 0);
    v.down(r.X + r.W / 2, r.Y + r.H / 2);
    v.up(r.X + r.W / 2, r.Y + r.H / 2);
    v.t->Frame();
    ASSERT_TRUE(v.app->maps.preview);
    EXPECT_EQ(v.app->maps.previewAsset, pm.a->ID);
    EXPECT_EQ(v.app->maps.sel, mindmap::Path{0});
    v.t->Advance(std::chrono::milliseconds(300));
    v.key(vexo::platform::Key::Escape);
    v.t->Frame();
    EXPECT_TRUE(v.app->maps.previewMotion.closing);
    if (!still) {
      v.t->Advance(std::chrono::milliseconds(200));
      v.t->Frame();
      EXPECT_TRUE(v.app->maps.preview);
      v.t->Advance(std::chrono::milliseconds(100));
      v.t->Frame();
    }
    EXPECT_FALSE(v.app->maps.preview);
  }
}

}  // namespace
}  // namespace plenith::app

namespace plenith::app {
namespace {

// Files dropped on a topic are read on a task; the first picture goes onto the topic when it
// comes back, unless the map changed meanwhile, when it is dropped.
TEST(TopicPicturesTest, FilesDroppedOnATopicAndStaleResults) {
  for (bool changed : {false, true}) {
    SCOPED_TRACE(changed ? "map changed while reading" : "map unchanged");
    testing::pictureFiles files;
    auto m = card(doc::Kind::MindMap, 300, 300, 0, 0, "- r\n  - a\n  - b");
    auto h = std::make_shared<testing::queueHost>();
    auto app = New(h, canvasOf({m}));
    auto t = vexo::ui::NewTester([app](vexo::ui::Context& c) { app->View(c); }, 1000, 700);
    t->Frame();
    const mindmap::Layout& l = app->maps.layouts.at(m->ID)->l;
    const mindmap::Placed& p = l.Topics[size_t(l.Find({1}))];
    editor::Box box = app->Editor().Box(m->ID);
    double x = box.X + p.X + p.W / 2, y = box.Y + p.Y + p.H / 2;
    t->Send({.Kind = vexo::platform::SurfaceEventKind::FileDragOver, .X = x, .Y = y});
    t->Send({.Kind = vexo::platform::SurfaceEventKind::FileDrop, .X = x, .Y = y,
             .Files = {files.put("notes.txt", "x"), files.png("one.png", 4, 4),
                       files.png("two.png", 6, 6)}});
    t->Frame();
    if (changed) app->Editor().Node(m->ID)->Text = "- r\n  - a\n  - b\n  - c";
    ASSERT_TRUE(h->drain(1));
    t->Frame();
    auto root = mindmap::Parse(app->Editor().Node(m->ID)->Text);
    if (changed) {
      EXPECT_TRUE(root->At({1})->Image.empty());
      EXPECT_TRUE(app->Editor().Doc->Assets.empty());
      continue;
    }
    const doc::Asset* a = app->Editor().Doc->Asset(doc::ID(root->At({1})->Image));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->Name, "one.png");
    EXPECT_EQ(app->Editor().Doc->Assets.size(), 1u);
    EXPECT_EQ(app->maps.sel, mindmap::Path{1});
  }
}

}  // namespace
}  // namespace plenith::app
