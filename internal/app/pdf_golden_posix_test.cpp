// A PDF card drawn by the software renderer over the real engine (testdata/pdf-card-light.png;
// after an intended change run with VEXO_UPDATE_GOLDENS=1 and look at it). The Windows
// program's scenario row of the same card compares its screen with this picture.
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/pdf_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"

namespace plenith::app {
namespace {

// The scenario fixture's camera (40, 60) at zoom 1 and its PDF card: the first page of
// source2e.pdf (A4, 595.276 × 841.89 points) at canvas (40, 340), 300 wide, so on screen at
// (80, 400); its top 225 rows are compared.
TEST(PDFGolden, Card) {
  auto bytes = vexo::base::ReadFile("/usr/share/doc/texlive-doc/latex/base/source2e.pdf");
  ASSERT_TRUE(bytes);
  auto host = std::make_shared<testing::workerHost>();
  auto c = std::make_shared<doc::Canvas>(doc::New());
  c->Camera = {40, 60, 1};
  auto a = New(host, c);
  const doc::ID id = a->AddPDF("source2e.pdf", *bytes, 40, 340);
  ASSERT_FALSE(id.empty());
  a->Editor().Sel.clear();
  doc::Node* n = a->Editor().Node(id);
  n->W = 300;
  n->H = 300 * 841.89 / 595.276;
  auto t = vexo::ui::NewTester([a](vexo::ui::Context& ctx) { a->View(ctx); }, 1280, 820,
                               {.Text = &testing::goldenText()});
  for (int i = 0; i < 4; i++) {
    t->Frame();
    testing::settle(*a, *host);
  }
  t->Frame();
  const vexo::ui::RGBAImage img = t->Image();
  vexo::ui::RGBAImage card{300, 225, 300 * 4, {}};
  for (int64_t y = 0; y < 225; y++) {
    const uint8_t* row = &img.Pix[size_t((400 + y) * img.Stride + 80 * 4)];
    card.Pix.insert(card.Pix.end(), row, row + 300 * 4);
  }
  testing::expectGolden(card, vexo::base::SourcePath("internal/app/testdata/pdf-card-light.png"),
                        400);
  a->Close();
}

}  // namespace
}  // namespace plenith::app
