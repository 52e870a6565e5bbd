#include "internal/cards/pdfasset.h"

#include <gtest/gtest.h>

#include "vexo/base/base64.h"
#include "vexo/pdf/fake_engine.h"

namespace plenith::cards {
namespace {

TEST(PDFAsset, Names) {
  for (auto [name, pdf, file] : std::vector<std::tuple<std::string, bool, std::string>>{
           {"Paper.pdf", true, "Paper.pdf"},
           {"SCAN.PDF", true, "SCAN.pdf"},
           {"notes", false, "notes.pdf"},
           {"archive.pdf.zip", false, "archive.pdf.pdf"},
           {"v1.2/report", false, "v1.2/report.pdf"},
           {"folder.pdf\\report", false, "folder.pdf\\report.pdf"},
           {".pdf", true, ".pdf"},
           {"", false, "Document.pdf"}}) {
    EXPECT_EQ(isPDF(name), pdf) << name;
    EXPECT_EQ(pdfFileName(name), file) << name;
  }
}

// The asset holds the bytes and every page's size, its own size the first page's rounded
// half away from zero; what the engine refuses is the engine's error, and nothing is made.
TEST(PDFAsset, Made) {
  vexo::pdf::fakeScript s;
  s.pages = {vexo::pdf::fakePage{.size = {612.5, 791.5}}, vexo::pdf::fakePage{.size = {300, 200}}};
  vexo::pdf::fakeOpener fake(s);
  auto a = makePDFAsset("Paper.pdf", "%PDF-1.7 two pages");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->Mime, "application/pdf");
  EXPECT_EQ(a->Name, "Paper.pdf");
  EXPECT_EQ(a->Src, "data:application/pdf;base64," + vexo::base::Base64Encode("%PDF-1.7 two pages"));
  ASSERT_EQ(a->Pages.size(), 2u);
  EXPECT_EQ(a->Pages[1], (doc::PageSize{300, 200}));
  EXPECT_EQ(std::pair(a->W, a->H), std::pair(int64_t{613}, int64_t{792}));
  EXPECT_FALSE(a->ID.empty());
  EXPECT_EQ(fake.calls().closes, 1);
  EXPECT_TRUE(vexo::base::Is(makePDFAsset("x.pdf", "GIF89a").error(), vexo::pdf::ErrNotPDF));
  fake.set({.openErr = vexo::pdf::ErrNoEngine});
  EXPECT_TRUE(vexo::base::Is(makePDFAsset("x.pdf", "%PDF-1.7").error(), vexo::pdf::ErrNoEngine));
}

}  // namespace
}  // namespace plenith::cards
