// Sheets on the software renderer against references drawn by cairo from the same numbers
// (tools/paper-oracle/make.py): one A4 sheet per ruling at zoom 1, device scales 1 and 2, a
// marker stroke beneath a pen stroke.
#include <gtest/gtest.h>

#include <cstdlib>

#include "internal/cards/paper.h"
#include "vexo/base/file.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/api.h"
#include "vexo/ui/headless.h"

namespace plenith::cards {
namespace {

std::shared_ptr<const doc::Stroke> stroke(const char* id, const doc::PenKind& pen, double width,
                                          std::vector<float> pts) {
  auto s = std::make_shared<doc::Stroke>();
  s->ID = doc::ID(id);
  s->Pen = pen;
  s->Width = width;
  s->Points = doc::List<float>(std::move(pts));
  return s;
}

// Rules, dots and fills must land on the same pixels; antialiasing of the strokes may differ
// by a step: at most one channel value in 400 off by more than 24, as the goldens allow.
TEST(PaperGoldenTest, SheetsMatchCairo) {
  auto sheet = std::make_shared<doc::Sheet>();
  sheet->Ink = {stroke("pen", doc::PenKind::Plain, 3, {100, 380, 700, 440}),
                stroke("marker", doc::PenKind::Marker, 6, {120, 400, 670, 410})};
  for (const char* ruling : {"lined", "grid", "dots", ""}) {
    for (float scale : {1.f, 2.f}) {
      const std::string name =
          std::string(*ruling ? ruling : "blank") + "-" + std::to_string(int(scale)) + "x.png";
      SCOPED_TRACE(name);
      ink::notebookInkCache sheets;
      ink::inkShapeCache shapes;
      ink::inkPaintBuffers buffers;
      vexo::ui::RGBAImage img = vexo::ui::Render(
          [&](vexo::ui::Context& c) {
            c.Key("sheet");
            vexo::ui::Box(c).Fill().Draw([&](vexo::ui::Painter& p, vexo::ui::Rect r) {
              paintSheet(p, {sheets, shapes, buffers}, sheet, r, {ruling, 0}, 1, r);
            });
          },
          794, 1123, scale);
      auto bytes =
          vexo::base::ReadFile(vexo::base::SourcePath("internal/cards/testdata/paper/" + name));
      ASSERT_TRUE(bytes) << "run tools/paper-oracle/make.py";
      auto want = vexo::image::DecodePNG(*bytes);
      ASSERT_TRUE(want);
      if (const char* dump = std::getenv("PAPER_DUMP")) {
        vexo::image::RGBA got{img.W, img.H, {}};
        for (int64_t y = 0; y < img.H; ++y) {
          const uint8_t* row = &img.Pix[size_t(y * img.Stride)];
          got.Pix.insert(got.Pix.end(), row, row + 4 * img.W);
        }
        (void)vexo::base::WriteFileAtomic(std::string(dump) + "/" + name,
                                          *vexo::image::EncodePNG(got));
      }
      ASSERT_EQ(want->Width, img.W);
      ASSERT_EQ(want->Height, img.H);
      int64_t off = 0, worst = 0;
      for (int64_t y = 0; y < img.H; ++y) {
        for (int64_t x = 0; x < img.W * 4; ++x) {
          int d = std::abs(int(img.Pix[size_t(y * img.Stride + x)]) -
                           int(want->Pix[size_t((y * img.W) * 4 + x)]));
          off += d > 24;
          worst = std::max<int64_t>(worst, d);
        }
      }
      EXPECT_LE(off, img.W * img.H * 4 / 400) << off << " channels differ, worst " << worst;
    }
  }
}

}  // namespace
}  // namespace plenith::cards
