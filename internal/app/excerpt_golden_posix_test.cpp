// The excerpt sidebar with three excerpts beside the reader, and the "Choose excerpt" list of a
// click on two overlapping excerpts, drawn by the software renderer with the switch on in a
// test App, light and dark (testdata/excerpt-*.png; after an intended change run with
// VEXO_UPDATE_GOLDENS=1 and look at them).
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/pdf_fixture_test.h"
#include "internal/cards/excerpts.h"
#include "vexo/base/source_path.h"
#include "vexo/pdf/fake_engine.h"
#include "vexo/ui/api.h"

namespace plenith::app {
namespace {

// Draws the excerpt interface over a fake three-page PDF and compares it with stored images.
// excerpt builds a card by hand, as text or as image, and render puts three of them into a new
// document, opens the PDF in full view, brings up the sidebar or the choice list and checks the
// last frame, once light and once dark. The two tests differ only in the image name and in which
// of the two is shown.
std::shared_ptr<doc::Node> excerpt(const doc::ID& asset, int64_t page, doc::PageRect r,
                                   std::string text, std::string color, bool image = false) {
  doc::PDFSource s;
  s.Asset = asset;
  s.Page = page;
  s.Text = image ? "" : text;
  s.Rects = doc::List<doc::PageRect>({r});
  s.Color = std::move(color);
  s.Image = image;
  if (!image) s.Tags = doc::List<std::string>({"method", "reading"});
  auto n = std::make_shared<doc::Node>();
  // The ID is the page, twelve zeros and a last digit, 1 for an image and 2 for text, which keeps
  // the two cards of page 0 apart.
  n->ID = doc::ID("n:exc" + std::to_string(page) + std::string(13 - 1, '0') + (image ? "1" : "2"));
  n->Kind = image ? doc::Kind::Picture : doc::Kind::Markdown;
  n->X = 800;
  n->Y = double(page) * 300;
  n->W = 360;
  n->H = image ? 0 : 240;
  n->Text = image ? "" : cards::quotePassage(text);
  n->Set().Source = std::make_shared<const doc::PDFSource>(std::move(s));
  return n;
}

void render(const std::string& name, bool choices) {
  vexo::pdf::fakeScript script;
  script.pages.assign(3, {});
  vexo::pdf::fakeOpener engine{script};
  for (bool dark : {false, true}) {
    const std::string file = vexo::base::SourcePath("internal/app/testdata/excerpt-" + name +
                                                    "-" + (dark ? "dark" : "light") + ".png");
    SCOPED_TRACE(file);
    auto host = std::make_shared<testing::workerHost>();
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = {0, 0, 1};
    auto a = New(host, c);
    a->pdfExcerpts = true;
    const doc::ID id = a->AddPDF("Paper.pdf", "%PDF-1.7 fake", 40, 100);
    ASSERT_FALSE(id.empty());
    const doc::ID asset = a->Editor().Doc->Node(id)->AssetID();
    // The first two rectangles overlap on page 0, over x 100 to 300 and y 90 to 104; the choice
    // list depends on that.
    for (auto& n : {excerpt(asset, 0, {72, 90, 300, 14}, "Methods that read as plain words.",
                            "yellow"),
                    excerpt(asset, 0, {100, 80, 200, 120}, "", "blue", true),
                    excerpt(asset, 2, {72, 300, 250, 14},
                            "A second passage, further down in the paper.", "green")}) {
      a->Editor().Doc->Nodes.push_back(n);
    }
    a->Editor().ClearScope();
    // The view lambda keeps the address of theme, so theme is declared before the tester and
    // outlives it.
    vexo::ui::Theme theme = dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme();
    auto t = vexo::ui::NewTester(
        [a, &theme](vexo::ui::Context& ctx) {
          ctx.SetTheme(&theme);
          a->View(ctx);
        },
        1000, 760, {.Text = &testing::goldenText()});
    a->openPDFFull(id);
    for (int i = 0; i < 4; i++) {
      t->Frame();
      testing::settle(*a, *host);
    }
    if (choices) {
      doc::Node* page = a->pdfFullNode();
      ASSERT_NE(page, nullptr);
      a->pdfCanvasViewpoint(true);
      // The point (150, 95) lies in both rectangles of page 0, so two IDs are found and the list
      // is filled instead of one card being opened. (420, 300) is stored as the list's place.
      ASSERT_TRUE(a->followExcerptAt(*page, 150, 95, 420, 300));
    } else {
      a->toggleExcerptSidebar();
      // This spells out the ID that excerpt gives the text card of page 0.
      a->selectSidebarExcerpt(doc::ID("n:exc0" + std::string(12, '0') + "2"));
    }
    t->Frame();
    t->Frame();
    testing::expectGolden(t->Image(), file, 1500);
    a->Close();
  }
}

TEST(ExcerptGolden, SidebarWithThreeExcerpts) { render("sidebar", false); }
TEST(ExcerptGolden, ChooseExcerptList) { render("choices", true); }

}  // namespace
}  // namespace plenith::app
