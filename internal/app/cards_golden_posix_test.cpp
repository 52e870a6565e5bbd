// Cards of every kind drawn by the software renderer with the system's fonts, light and dark, at
// zoom 1 and 0.1, against committed pictures (testdata/cards-*.png; after an intended change run
// with VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/app/golden_posix_test.h"
#include "internal/app/view_fixture_test.h"
#include "vexo/base/base64.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/gif_test.h"
#include "vexo/internal/image/image.h"
#include "vexo/internal/text/system.h"

namespace plenith::app {
namespace {

using testing::canvasOf;
using testing::card;

// The system is built on the first call and shared by every render in this program. Being static,
// it outlives them all, so its address can be handed to Render().
vexo::text::System& nativeText() {
  static vexo::text::System sys;
  return sys;
}

// Builds new nodes on each call, so a render that changes a card cannot affect the next picture.
// Only z varies; the camera's offset stays 20, 20.
std::shared_ptr<doc::Canvas> everyKind(double z) {
  auto c = canvasOf({}, {20, 20, z});
  const std::vector<vexo::image::PaletteColor> pal = {{60, 120, 220, 255}, {240, 170, 40, 255}};
  std::vector<uint8_t> index(16 * 16);
  // Gives diagonal stripes of two colours, each 4 pixels wide along a row: in row 0, pixels 0 to 3
  // get index 0, 4 to 7 index 1, and 8 starts over at 0. Row 1 is shifted by one pixel.
  for (size_t i = 0; i < index.size(); ++i) index[i] = uint8_t((i / 16 + i % 16) / 4 % 2);
  auto asset = std::make_shared<doc::Asset>();
  asset->ID = doc::ID("a:gif0000000000001");
  asset->W = asset->H = 16;
  // Both GIF frames hold the same pixels, so the picture is the same whichever of them is shown.
  asset->Src = "data:image/gif;base64," +
               vexo::base::Base64Encode(vexo::image::testing::gifOf(
                   16, 16, pal, {{.w = 16, .h = 16, .index = index}, {.w = 16, .h = 16, .index = index}}));
  c->Assets[asset->ID] = asset;
  auto frame = card(doc::Kind::Frame, 0, 0, 1180, 560, "Plan");
  auto sticky = card(doc::Kind::Sticky, 20, 40, 200, 200, "Buy milk\n\nand bread", "blue");
  auto md = card(doc::Kind::Markdown, 240, 40, 300, 240,
                 "# Heading\n\nSome **bold** words.\n\n- one\n- two\n\n| a | b |\n|---|---|\n| 1 | 2 |");
  // The height of 0 means none is stored, which covers the drawing of a code card at its default
  // height.
  auto code = card(doc::Kind::Code, 560, 40, 300, 0, "int main() {\n  return 0;\n}");
  auto label = card(doc::Kind::Text, 20, 300, 260, 0, "A red label", "red");
  label->Set().Size = 1.5;
  auto pic = card(doc::Kind::Picture, 300, 300, 160, 160);
  pic->Set().AssetID = asset->ID;
  auto map = card(doc::Kind::MindMap, 880, 40, 200, 120);
  // Later nodes are drawn over earlier ones, so the frame comes first, or it would cover the cards
  // that lie inside it.
  c->Nodes = {frame, sticky, md, code, label, pic, map};
  return c;
}

// Makes four pictures, one for each pairing of theme and zoom, each from an App and a canvas of
// its own.
TEST(CardsGoldens, EveryKindByThemeAndZoom) {
  const std::string dir = vexo::base::SourcePath("internal/app/testdata");
  for (bool dark : {false, true}) {
    for (double z : {1.0, 0.1}) {
      std::string file = dir + "/cards-" + (dark ? "dark" : "light") + (z == 1 ? "@1.png" : "@0.1.png");
      SCOPED_TRACE(file);
      auto a = New({}, everyKind(z));
      // Preview turns on both the still and the cover options that App::blocks() passes to the
      // cards, so nothing animates while the picture is taken.
      a->Preview = true;
      vexo::ui::Theme theme = dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme();
      // The theme is captured by reference and set by address, so it has to stay alive until
      // Render() returns.
      vexo::ui::RGBAImage img = vexo::ui::Render(
          [a, &theme](vexo::ui::Context& c) {
            c.SetTheme(&theme);
            a->View(c);
          },
          1200, 600, 1, {.Text = &nativeText()});
      testing::expectGolden(img, file, 800);
    }
  }
}

// A diagram card and a Markdown card with a Mermaid fence, then the full view of a diagram card
// in Live View, light and dark (testdata/diagrams-*.png).
TEST(CardsGoldens, DiagramsCardFenceAndFullView) {
  const std::string dir = vexo::base::SourcePath("internal/app/testdata");
  const std::string flow =
      "flowchart LR\n  A([Start]) --> B{Ready?}\n  B -->|yes| C[(Store)]\n  B -. no .-> D[Wait]\n";
  for (bool dark : {false, true}) {
    std::string shade = dark ? "dark" : "light";
    auto diagramCard = card(doc::Kind::Diagram, 20, 20, 420, 0, flow);
    // The fence stands between two paragraphs, so the picture also shows how the diagram sits in
    // the text around it.
    auto md = card(doc::Kind::Markdown, 460, 20, 420, 400,
                   "Before the fence\n\n```mermaid\nsequenceDiagram\n  A->>B: hi\n  B-->>A: bye\n```\n\nAfter it");
    // Both apps below share this canvas and its nodes, so whatever the first render stores in a
    // card is there for the second. Each theme starts with new ones.
    auto c = canvasOf({diagramCard, md}, {0, 0, 1});
    vexo::ui::Theme theme = dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme();
    // Takes the picture's size and base name; the theme's shade completes the file name, as in
    // diagrams-full-dark.png.
    auto shot = [&](const std::shared_ptr<App>& a, int64_t w, int64_t h, const std::string& name) {
      SCOPED_TRACE(name);
      vexo::ui::RGBAImage img = vexo::ui::Render(
          [a, &theme](vexo::ui::Context& c) {
            c.SetTheme(&theme);
            a->View(c);
          },
          w, h, 1, {.Text = &nativeText()});
      testing::expectGolden(img, dir + "/" + name + "-" + shade + ".png", 800);
    };
    auto canvasApp = New({}, c);
    canvasApp->Preview = true;
    shot(canvasApp, 900, 440, "diagrams");
    auto fullApp = New({}, c);
    // The full view is opened before the first render, so the picture shows it and not the canvas
    // alone.
    fullApp->openDiagramFull(diagramCard->ID);
    shot(fullApp, 1000, 500, "diagrams-full");
  }
}

}  // namespace
}  // namespace plenith::app
