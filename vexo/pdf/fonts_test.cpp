// The 14 standard fonts of a file that names them without embedding them, drawn by the platform's
// engine: under Wine, whose Windows fonts folder is empty, too.
#include <gtest/gtest.h>

#include "vexo/pdf/pdf.h"
#include "vexo/pdf/testpdf_test.h"

namespace vexo::pdf {
namespace {

using testing::makePDF;
using testing::textAt;

// Helvetica's capital H advances 722/1000 of an em in the standard metrics, which the mapped
// font file carries; a page drawn with no font would have no ink.
TEST(Fonts, StandardFontsThatAreNotEmbeddedAreDrawn) {
  auto opened = Open(makePDF({{.mediaBox = "0 0 300 150", .content = textAt(10, 40, 100, "HH")}}));
  if (!opened && opened.error().SameAs(ErrNoEngine))
    GTEST_SKIP() << "this build has no PDF engine here";
  ASSERT_TRUE(opened) << opened.error().Message();
  auto d = *opened;
  auto t = d->Text(0);
  ASSERT_TRUE(t);
  ASSERT_EQ(t->String(), "HH");
  EXPECT_NEAR(t->Boxes[1].X - t->Boxes[0].X, 72.2, 0.1);
  auto img = d->Render(0, 1, {});
  ASSERT_TRUE(img);
  int64_t dark = 0;
  for (size_t i = 0; i < img->Pix.size(); i += 4) {
    dark += img->Pix[i] < 64;
    ASSERT_EQ(img->Pix[i + 3], 255);
  }
  // Two capitals of 72 by 72 points with stems of about 9: thousands of dark pixels.
  EXPECT_GT(dark, 2000);
}

}  // namespace
}  // namespace vexo::pdf
