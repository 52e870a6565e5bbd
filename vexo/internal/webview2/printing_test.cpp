/*
 * Checks the printing header's two functions against literal expectations: site-data bits against
 * the engine's kinds as a table, and the DevTools parameters as one exact JSON string.
 */
#include "vexo/internal/webview2/printing.h"

#include <gtest/gtest.h>

namespace vexo::webview2 {
namespace {

TEST(Printing, SiteDataKinds) {
  struct Case {
    uint32_t bits;
    std::optional<uint32_t> want;
  };
  // An optional holding 0 and nullopt differ: nothing to clear against clear everything. The
  // latter needs bit 31 and all five low bits together, as in 0x8000001F.
  for (const Case& c : std::vector<Case>{
           {0x0, 0},
           {0x1, kDataCookies},
           {0x3, kDataCookies | kDataLocalStorage},
           {0x4, kDataIndexedDB | kDataWebSQL},
           {0x8, kDataCacheStorage | kDataDiskCache},
           {0x1F, kDataCookies | kDataLocalStorage | kDataIndexedDB | kDataWebSQL | kDataCacheStorage |
                      kDataDiskCache | kDataServiceWorkers},  // one by one, not everything
           {0x8000001F, std::nullopt},
           {0xFFFFFFFF, std::nullopt},
           {0x80000001, kDataCookies},  // bit 31 alone is not everything
           {0x40000020, 0},             // bits outside the table are ignored
       }) {
    EXPECT_EQ(browsingDataKinds({c.bits}), c.want) << std::hex << c.bits;
  }
}

TEST(Printing, DevToolsParameters) {
  auto p = printToPDFParams({.Landscape = true, .PageWidth = 8.5, .PageHeight = 11, .MarginTop = 0.4,
                             .MarginRight = 0.5, .MarginBottom = 0.25, .MarginLeft = 1,
                             .Background = true});
  ASSERT_TRUE(p);
  // The comparison is of text, so the order of members and the number format count too: 11 comes
  // without a decimal point, and the right margin comes last.
  EXPECT_EQ(*p,
            R"({"landscape":true,"displayHeaderFooter":false,"printBackground":true,"paperWidth":8.5,)"
            R"("paperHeight":11,"marginTop":0.4,"marginBottom":0.25,"marginLeft":1,"marginRight":0.5,)"
            R"("preferCSSPageSize":false})");
}

}  // namespace
}  // namespace vexo::webview2
