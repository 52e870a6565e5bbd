// Picture and PDF files coming into a canvas: inserted as cards from a point on, appended to a
// Markdown card they are dropped on, skipped when they are neither; picture cards added from
// bytes, and their heights in the measuring pass.
#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "internal/app/pictures_fixture_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;
using testing::pictureFiles;
using testing::queueHost;

TEST(PicturesTest, DroppedFilesBecomeCardsFromThePoint) {
  pictureFiles files;
  auto h = std::make_shared<queueHost>();
  auto a = New(h, canvasOf({}, {0, 0, 2}));
  std::vector<std::string> paths = {files.png("one.png", 40, 20), files.put("notes.txt", "x"),
                                     files.png("two.PNG", 10, 10), files.put("broken.png", "no"),
                                     files.png("three.png", 10, 30)};
  a->DropFiles(paths, 200, 100);
  // Every picture file read counts: the broken one takes a place but adds nothing.
  ASSERT_TRUE(h->drain(4));
  const auto& nodes = a->Editor().Nodes();
  ASSERT_EQ(nodes.size(), 3u);
  struct want {
    double x, y;
    std::string name;
  } wants[] = {{100, 50, "one.png"}, {124, 74, "two.PNG"}, {172, 122, "three.png"}};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(wants[i].name);
    EXPECT_EQ(nodes[i]->Kind, doc::Kind::Picture);
    EXPECT_EQ(nodes[i]->X, wants[i].x);
    EXPECT_EQ(nodes[i]->Y, wants[i].y);
    const doc::Asset* asset = a->Editor().Doc->Asset(nodes[i]->AssetID());
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->Name, wants[i].name);
    EXPECT_EQ(asset->Mime, "image/png");
  }
  EXPECT_EQ(a->Editor().Sel, std::vector<doc::ID>{nodes[2]->ID});
  // The measuring pass sizes a picture card by its picture: 40 x 20 pixels at width 40.
  EXPECT_EQ(a->pictureHeight(*nodes[0]), 20);
}

TEST(PicturesTest, PicturesDroppedOnAMarkdownCardAreAppended) {
  vexo::pdf::fakeOpener pdfs;  // a one-page US Letter document for anything with a PDF header
  pictureFiles files;
  auto h = std::make_shared<queueHost>();
  auto md = card(doc::Kind::Markdown, 0, 0, 300, 200, "# Notes\n\n");
  auto a = New(h, canvasOf({md}));
  a->DropFiles({files.png("a [1].png", 4, 4), files.put("doc.pdf", "%PDF-1.7\n"),
                files.put("fake.pdf", "not a pdf")},
               50, 50);
  // The file that is no PDF is refused on the reading task.
  ASSERT_TRUE(h->drain(2));
  const doc::Node* m = a->Editor().Node(md->ID);
  ASSERT_TRUE(m);
  const auto& assets = a->Editor().Doc->Assets;
  std::string ref;
  for (const auto& [id, asset] : assets) {
    if (asset->Mime == "image/png") ref = "![a 1](asset:" + std::string(id.str()) + ")";
  }
  ASSERT_FALSE(ref.empty());
  EXPECT_EQ(m->Text, "# Notes\n\n" + ref + "\n");
  // The PDF is a card at the drop point; the file that is no PDF adds nothing.
  const auto& nodes = a->Editor().Nodes();
  ASSERT_EQ(nodes.size(), 2u);
  EXPECT_EQ(nodes[1]->Kind, doc::Kind::PDF);
  EXPECT_EQ(nodes[1]->X, 50);
  EXPECT_EQ(nodes[1]->Y, 50);
  // Its page sizes came with it: the card is as high as its page in its width.
  EXPECT_NEAR(a->pictureHeight(*nodes[1]), nodes[1]->W * 792 / 612, 1e-9);
  // Appending is one step: undoing it leaves the text as it was.
  a->Editor().Undo();  // the PDF card
  a->Editor().Undo();  // the pictures
  EXPECT_EQ(a->Editor().Node(md->ID)->Text, "# Notes\n\n");
}

TEST(PicturesTest, AddPictureRefusesWhatIsNoPicture) {
  auto a = New(std::make_shared<testing::fakeHost>(), canvasOf({}));
  EXPECT_TRUE(a->AddPicture("x.png", "image/png", "not a picture", 0, 0).empty());
  EXPECT_TRUE(a->Editor().Nodes().empty());
  doc::ID id = a->AddPicture("p.png", "image/png", testing::pngBytes(800, 400), 10, 20);
  ASSERT_FALSE(id.empty());
  const doc::Node* n = a->Editor().Node(id);
  EXPECT_EQ(n->W, 360);
  EXPECT_EQ(a->pictureHeight(*n), 180);
}

}  // namespace
}  // namespace plenith::app
