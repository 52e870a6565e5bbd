// An embedded web view in a real window of native content where no runtime is installed (Wine):
// creating it fails with discovery's error before any layer is made, and the content goes on
// drawing, with the place where the page would be left empty.
#include "vexo/internal/webview2/runtime.h"
#include "vexo/internal/windows/toolkit_fixture_test.h"

#pragma push_macro("RGB")
#undef RGB
#include "vexo/window/webview.h"
#pragma pop_macro("RGB")

namespace vexo::windows::detail {
namespace {

using WebViewWindowTest = ToolkitWindowTest;

TEST_F(WebViewWindowTest, WithoutARuntimeTheViewFailsAndTheContentDraws) {
  if (!wineSystem()) GTEST_SKIP() << "a runtime may be installed here";
  const ui::Color white{255, 255, 255, 255}, blue{0, 0, 255, 255}, red{255, 0, 0, 255};
  ui::Color fill = blue;
  run([&] {
    ASSERT_TRUE(open([&](ui::Context& c) {
      ui::Box(c).Grow(1).Background(white).Children([&] {
        ui::Box(c).Absolute().Left(10).Top(10).Size(40, 40).Background(fill);
      });
    }, 200, 120));
    auto made = win->NewWebView({.URL = "https://example.com/"});
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().Message(),
              "vexo: cannot create a web view: vexo: the Microsoft Edge WebView2 Runtime is not "
              "installed; get it from " + std::string(webview2::kDownloadLink));
    EXPECT_EQ(surface->webViews().layer, nullptr);
    // Placements reach a surface without a layer and change nothing.
    surface->PlaceWebViews({});
    fill = red;
    win->Invalidate();
    EXPECT_TRUE(probe([&](const Shot& s) {
      return closeTo(red)(s.at(30, 30)) && closeTo(white)(s.at(120, 60));
    }));
  });
}

}  // namespace
}  // namespace vexo::windows::detail
