// A PDF page being read with a yellow highlight over a line of its text, a red ink stroke and
// the PDF tools panel, drawn by the software renderer over the real engine, light and dark
// (testdata/pdf-marks-*.png; after an intended change run with VEXO_UPDATE_GOLDENS=1 and look
// at them).
#include <gtest/gtest.h>

#include "internal/app/golden_posix_test.h"
#include "internal/app/pdf_fixture_test.h"
#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/ui/api.h"

namespace plenith::app {
namespace {

// The first page of source2e.pdf at canvas (40, 100), 500 wide, seen from (0, 0) at zoom 1.
TEST(PDFGolden, MarksAndTools) {
  auto bytes = vexo::base::ReadFile("/usr/share/doc/texlive-doc/latex/base/source2e.pdf");
  ASSERT_TRUE(bytes);
  for (bool dark : {false, true}) {
    const std::string file = vexo::base::SourcePath(std::string("internal/app/testdata/pdf-marks-") +
                                                    (dark ? "dark" : "light") + ".png");
    SCOPED_TRACE(file);
    auto host = std::make_shared<testing::workerHost>();
    auto c = std::make_shared<doc::Canvas>(doc::New());
    c->Camera = {0, 0, 1};
    auto a = New(host, c);
    const doc::ID id = a->AddPDF("source2e.pdf", *bytes, 40, 100);
    ASSERT_FALSE(id.empty());
    doc::Node* n = a->Editor().Node(id);
    n->W = 500;
    n->H = 500 * 841.89 / 595.276;
    const doc::ID asset = n->AssetID();
    doc::Mark hi;
    hi.Asset = asset;
    hi.Kind = doc::MarkKind::Highlight;
    hi.Color = "yellow";
    hi.Rects = {{133, 216, 330, 14}, {133, 232, 200, 14}};
    hi.Set().Text = "highlighted";
    a->Editor().AddMark(hi);
    doc::Mark ink;
    ink.Asset = asset;
    ink.Kind = doc::MarkKind::Ink;
    ink.Color = "red";
    std::vector<float> pts;
    for (int i = 0; i <= 60; i++) {
      pts.push_back(float(140 + i * 5));
      pts.push_back(float(420 + 18 * std::sin(i * 0.25)));
    }
    ink.Set().Points = doc::List<float>(std::move(pts));
    ink.Set().Width = 2.5;
    a->Editor().AddMark(ink);
    a->startReading(id);
    vexo::ui::Theme theme = dark ? vexo::ui::DarkTheme() : vexo::ui::LightTheme();
    auto t = vexo::ui::NewTester(
        [a, &theme](vexo::ui::Context& ctx) {
          ctx.SetTheme(&theme);
          a->View(ctx);
        },
        1000, 760, {.Text = &testing::goldenText()});
    for (int i = 0; i < 4; i++) {
      t->Frame();
      testing::settle(*a, *host);
    }
    t->Frame();
    testing::expectGolden(t->Image(), file, 1500);
    a->Close();
  }
}

}  // namespace
}  // namespace plenith::app
