#include <gtest/gtest.h>

#include "internal/pdffile/document.h"

namespace plenith::pdffile {
namespace {

TEST(PdffileTest, Placeholder) { EXPECT_FALSE(Read("nothing").has_value()); }

}  // namespace
}  // namespace plenith::pdffile
