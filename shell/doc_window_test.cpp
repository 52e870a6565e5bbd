#include "shell/doc_window.h"

#include <gtest/gtest.h>

#include "internal/app/fixture_test.h"
#include "internal/doc/canvas.h"
#include "internal/doc/file.h"
#include "shell/shell_fixture_test.h"
#include "vexo/base/task.h"
#include "vexo/internal/image/image.h"

namespace plenith {
namespace {

using testing::appFixture;
using testing::recordOf;

// A new document gets a window of the canvas kind's options and a record in docWindows; the
// record reports changes to the document, which compares them with the saved content.
TEST(DocWindowTest, FactoryBindsDocumentAndWindow) {
  appFixture f;
  std::shared_ptr<CanvasDocument> d;
  std::shared_ptr<window> rec;
  bool editedAfterChange = false, editedAfterSameAsSaved = true;
  f.a->WhenReady([&] {
    d = f.docs().New();
    rec = recordOf(d);
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->doc, d);
    EXPECT_EQ(rec->Title(), d->Name());
    EXPECT_EQ(focused(rec->Window()), rec);
    auto [w, h] = rec->Window()->Size();
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 820);

    doc::Canvas c = doc::New();
    auto n = std::make_shared<doc::Node>();
    n->ID = doc::NewID();
    n->Kind = doc::Kind::Text;
    n->Text = "hello";
    c.Nodes.push_back(n);
    rec->Changed(c);
    editedAfterChange = d->IsEdited();
    rec->Changed(doc::New());
    editedAfterSameAsSaved = d->IsEdited();
    rec->Window()->Destroy();
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_TRUE(editedAfterChange);
  EXPECT_FALSE(editedAfterSameAsSaved);
  EXPECT_TRUE(docWindows().empty());
}

// Updates handed in before the window exists run in order as it is attached, before the
// first frame; the ones after run later on the loop.
TEST(DocWindowTest, UpdatesBeforeAttachmentRunAtAttachment) {
  appFixture f;
  std::vector<int> ran;
  std::vector<int> atAttach;
  double widthAtAttach = 0;
  f.a->WhenReady([&] {
    auto rec = std::make_shared<window>(nullptr);
    rec->app = app::New(rec, nullptr);
    for (int i = 1; i <= 3; ++i) rec->Update([&ran, i] { ran.push_back(i); });
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(rec->Window(), nullptr);
    auto w = vexo::window::NewWindow(documentWindowOptions(appContent(rec->app)));
    rec->attachWindow(w);
    atAttach = ran;
    // The first frame gives the editor the window's width.
    widthAtAttach = rec->app->Editor().VW;
    rec->Update([&ran] { ran.push_back(4); });
    EXPECT_EQ(ran.size(), 3u);
    f.a->Loop().Post([&f, w, rec] {
      w->Destroy();
      f.a->Quit();
    });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(atAttach, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(widthAtAttach, 1000);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 4}));
}

// A function posted by a background task just before its window closed is dropped: it must
// neither edit the closed App nor set the document.
TEST(DocWindowTest, UpdateAfterCloseIsDropped) {
  appFixture f;
  std::shared_ptr<CanvasDocument> d;
  std::shared_ptr<window> rec;
  bool ran = false;
  f.a->WhenReady([&] {
    d = f.docs().New();
    rec = recordOf(d);
    ASSERT_TRUE(rec);
    // Queued on the loop behind the close.
    rec->Update([&ran, rec] {
      ran = true;
      rec->app->Editor().Add(doc::Kind::Sticky, {0, 0});
    });
    rec->Window()->Destroy();
    rec->Update([&ran] { ran = true; });
    f.a->Loop().Post([&f] { f.a->Quit(); });
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_FALSE(ran);
  EXPECT_TRUE(rec->app->Closed());
  EXPECT_TRUE(rec->app->Editor().Doc->Nodes.empty());
  EXPECT_FALSE(d->IsEdited());
  EXPECT_TRUE(docWindows().empty());
}

// The App reports its committed changes to the document through its window.
TEST(DocWindowTest, AppChangesReachTheDocument) {
  appFixture f;
  std::shared_ptr<CanvasDocument> d;
  f.a->WhenReady([&] {
    d = f.docs().New();
    auto rec = recordOf(d);
    ASSERT_TRUE(rec);
    rec->app->Editor().Add(doc::Kind::Sticky, {0, 0});
    rec->Window()->Destroy();
    f.a->Quit();
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_TRUE(d->IsEdited());
  EXPECT_EQ(d->Content().Nodes.size(), 1u);
}

// A canvas reloaded from its file replaces the App's canvas in place, with its undo history
// gone.
TEST(DocWindowTest, ReloadReplacesTheCanvas) {
  appFixture f;
  std::string path = f.files.path("Plan.vellumor");
  auto write = [&](int cards) {
    doc::Canvas c = doc::New();
    for (int i = 0; i < cards; ++i) {
      c.Nodes.push_back(app::testing::card(doc::Kind::Sticky, i * 240.0, 0, 200, 200));
    }
    return vexo::base::WriteFileAtomic(path, doc::Write(c).value());
  };
  ASSERT_TRUE(write(1));
  std::shared_ptr<CanvasDocument> d;
  std::shared_ptr<window> rec;
  size_t before = 0, after = 0;
  bool undoBefore = false, undoAfter = true;
  // Polls on the loop, a bounded number of times, until the reload reached the App.
  std::function<void(int)> await = [&](int left) {
    after = rec->app->Editor().Doc->Nodes.size();
    if (after != 3 && left > 0) {
      f.a->Loop().Post([&await, left] { await(left - 1); });
      return;
    }
    undoAfter = rec->app->Editor().CanUndo();
    rec->Window()->Destroy();
    f.a->Quit();
  };
  f.a->WhenReady([&] {
    ASSERT_TRUE(vexo::base::Go([&] {
      d = f.docs().Open(path).value();
      f.a->Loop().Post([&] {
        rec = recordOf(d);
        rec->app->Editor().Add(doc::Kind::Sticky, {0, 300});
        before = rec->app->Editor().Doc->Nodes.size();
        undoBefore = rec->app->Editor().CanUndo();
        ASSERT_TRUE(write(3));
        ASSERT_TRUE(vexo::base::Go([&] {
          ASSERT_TRUE(d->Revert());
          f.a->Loop().Post([&] { await(1000); });
        }));
      });
    }));
  });
  ASSERT_TRUE(f.a->Run());
  EXPECT_EQ(before, 2u);
  EXPECT_TRUE(undoBefore);
  EXPECT_EQ(after, 3u);
  EXPECT_FALSE(undoAfter);
}

}  // namespace
}  // namespace plenith

namespace plenith {
namespace {

// "Insert Picture" asks the platform's open dialog for a picture and puts the chosen one as a
// card at the centre of the view; a cancelled dialog adds nothing.
TEST(DocWindowTest, InsertPictureThroughTheOpenDialog) {
  testing::appFixture f;
  vexo::image::RGBA img;
  img.Width = 6, img.Height = 4;
  img.Pix.assign(6 * 4 * 4, 90);
  std::string png = f.files.path("shot.png");
  ASSERT_TRUE(vexo::base::WriteFileAtomic(png, vexo::image::EncodePNG(img).value()));
  auto& dialogs = f.backend->HeadlessDialogs();
  std::shared_ptr<window> rec;
  size_t cards = 0;
  std::string name;
  std::thread driver;
  f.a->WhenReady([&] {
    driver = std::thread([&] {
      f.a->Loop().OnMain([&] {
        rec = testing::recordOf(f.docs().New());
        dialogs.AnswerOpenDialog(std::vector<std::string>{});
        rec->app->InsertPictureFromDialog();
      });
      EXPECT_TRUE(testing::await(f, [&] { return dialogs.OpenDialogs.size() == 1; }));
      f.a->Loop().OnMain([&] {
        dialogs.AnswerOpenDialog(std::vector<std::string>{png});
        rec->app->InsertPictureFromDialog();
      });
      EXPECT_TRUE(testing::await(f, [&] { return rec->app->Editor().Nodes().size() == 1; }));
      f.a->Loop().OnMain([&] {
        cards = rec->app->Editor().Nodes().size();
        const auto& n = rec->app->Editor().Nodes().front();
        if (const doc::Asset* a = rec->app->Editor().Doc->Asset(n->AssetID())) name = a->Name;
        rec->Window()->Destroy();
        rec.reset();
      });
      f.a->Loop().Post([&] { f.a->Quit(); });
    });
  });
  ASSERT_TRUE(f.a->Run());
  driver.join();
  EXPECT_EQ(cards, 1u);
  EXPECT_EQ(name, "shot.png");
  ASSERT_EQ(dialogs.OpenDialogs.size(), 2u);
  EXPECT_EQ(dialogs.OpenDialogs[0].Title, "Insert Picture");
  ASSERT_EQ(dialogs.OpenDialogs[0].Filters.size(), 1u);
  EXPECT_EQ(dialogs.OpenDialogs[0].Filters[0].Name, "Pictures");
}

}  // namespace
}  // namespace plenith
