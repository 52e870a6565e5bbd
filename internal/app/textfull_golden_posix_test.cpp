// The Markdown full view drawn by the software renderer with the system's fonts, light and
// dark: reading a card with a picture, and editing it with Live View, against committed
// pictures (testdata/markdown-*.png; after an intended change run with VEXO_UPDATE_GOLDENS=1
// and look at them).
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "internal/app/golden_posix_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/scene/scene.h"
#include "vexo/internal/text/system.h"

namespace plenith::app {
namespace {

vexo::text::System& fullViewText() {
  static vexo::text::System sys;
  return sys;
}

// A 96 × 64 picture: a diagonal blend with a dark band, so that scaling shows.
std::shared_ptr<doc::Asset> goldenPicture() {
  vexo::image::RGBA img{96, 64, {}, false};
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 96; ++x) {
      bool band = y >= 28 && y < 36;
      img.Pix.insert(img.Pix.end(), {uint8_t(band ? 30 : 40 + x * 2), uint8_t(band ? 30 : 90 + y * 2),
                                     uint8_t(band ? 30 : 200), 255});
    }
  }
  auto a = std::make_shared<doc::Asset>(
      cards::newPictureAsset("Harbour.png", "image/png", vexo::image::EncodePNG(img).value())
          .value());
  // The link shows in the source: a fixed name keeps the picture the same.
  a->ID = doc::ID("a:harbour00000001");
  return a;
}

// Frames until the scene draws a picture, for at most ten seconds: the picture decodes on a
// task of its own. The clock stays, so that the caret shows the same in every run.
bool drawsPicture(testing::view& v) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    for (const auto& op : v.t->Scene().Ops) {
      if (op.Kind == vexo::scene::Kind::Image) return true;
    }
    std::this_thread::yield();
    v.t->Frame();
  }
  return false;
}

TEST(MarkdownGoldens, ReadingAndLiveViewByTheme) {
  const std::string dir = vexo::base::SourcePath("internal/app/testdata");
  for (bool dark : {false, true}) {
    for (bool editing : {false, true}) {
      std::string file = dir + "/markdown-" + (editing ? "live-" : "read-") +
                         (dark ? "dark" : "light") + ".png";
      SCOPED_TRACE(file);
      auto pic = goldenPicture();
      auto md = testing::card(doc::Kind::Markdown, 100, 100, 300, 200,
                              "# Harbour notes\n\nThe **morning** ferry leaves at *seven*; "
                              "bring `tickets`.\n\n" +
                                  cards::markdownImage(*pic) +
                                  "\n\n- one\n- two\n\n> Quiet water.\n");
      auto canvas = testing::canvasOf({md});
      canvas->Assets[pic->ID] = pic;
      testing::view v(canvas, 1, 900, 560, {.Text = &fullViewText()});
      v.app->Still = true;
      v.t->SetDark(dark);
      ASSERT_TRUE(v.app->openTextFull(md->ID, doc::Kind::Markdown));
      if (editing) {
        v.app->md.live = true;
        v.app->editTextFull();
      }
      v.t->Frame();
      ASSERT_TRUE(drawsPicture(v));
      testing::expectGolden(v.t->Image(), file, 800);
    }
  }
}

}  // namespace
}  // namespace plenith::app
