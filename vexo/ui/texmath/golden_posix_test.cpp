// Formulas drawn by the software renderer at 20 and 24 px, light and dark, with an explicit
// colour and the danger and muted roles, against committed pictures (testdata/*.png; after an
// intended change run with VEXO_UPDATE_GOLDENS=1 and look at them).
#include <cstdlib>

#include <gtest/gtest.h>

#include "vexo/base/file.h"
#include "vexo/base/source_path.h"
#include "vexo/internal/image/image.h"
#include "vexo/ui/api.h"
#include "vexo/ui/golden_posix_test.h"
#include "vexo/ui/headless.h"
#include "vexo/ui/texmath/texmath.h"
#include "vexo/ui/theme.h"

namespace vexo::ui::texmath {
namespace {

TEST(MathGoldens, SizesThemesAndRoles) {
  auto fonts = LoadMathFont(MathFontBytes());
  ASSERT_TRUE(fonts);
  auto r = *NewRenderer(*fonts, {});
  const std::string src =
      "f(x) = \\sum_{k=0}^{\\infty} \\frac{x^k}{k!} \\quad \\color{#1e90ff}{\\sqrt[3]{a+b}} \\quad "
      "\\color{danger}{\\left( \\begin{matrix} 1 & 0 \\\\ 0 & 1 \\end{matrix} \\right)} \\quad \\color{muted}{\\hat{y}_i}";
  for (bool dark : {false, true}) {
    for (float size : {20.f, 24.f}) {
      std::string file = base::SourcePath(fmt::format("vexo/ui/texmath/testdata/formula-{}-{}.png",
                                                      dark ? "dark" : "light", int(size)));
      SCOPED_TRACE(file);
      auto box = *r->Render(src, true, {.Size = size});
      Theme theme = dark ? DarkTheme() : LightTheme();
      RGBAImage img = Render(
          [&](Context& c) {
            c.SetTheme(&theme);
            Box(c).Size(520, 110).Background(theme.Background).Draw([&](Painter& p, Rect b) { r->Draw(p, *box, b); });
          },
          520, 110);
      testing::expectGolden(img, file);
    }
  }
}

}  // namespace
}  // namespace vexo::ui::texmath
