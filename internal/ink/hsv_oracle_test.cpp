// The picker's HSV conversions against Python's colorsys (expectations made by
// tools/hsv-oracle/generate.py).
#include <cmath>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "internal/ink/colorpicker.h"
#include "vexo/base/source_path.h"

namespace plenith::ink {
namespace {

// Rows starting with "hsv" go through colorFromHSV and must match in every byte; any other row is
// loaded as RGB into a picker state and compared within 1e-9.
TEST(HSVOracle, MatchesColorsys) {
  std::ifstream f(vexo::base::SourcePath("internal/ink/testdata/hsv-oracle.txt"));
  ASSERT_TRUE(f) << "testdata missing";
  std::string line, kind, arrow;
  int forward = 0, back = 0;
  while (std::getline(f, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    in >> kind;
    // Adds the row's text to any failure below, which would otherwise show only the differing
    // numbers.
    SCOPED_TRACE(line);
    if (kind == "hsv") {
      double h, s, v, a;
      int r, g, b, alpha;
      in >> h >> s >> v >> a >> arrow >> r >> g >> b >> alpha;
      const vexo::ui::Color c = colorFromHSV(h, s, v, a);
      EXPECT_EQ(int(c.R), r);
      EXPECT_EQ(int(c.G), g);
      EXPECT_EQ(int(c.B), b);
      EXPECT_EQ(int(c.A), alpha);
      ++forward;
    } else {
      int r, g, b;
      double h, s, v;
      in >> r >> g >> b >> arrow >> h >> s >> v;
      // A new state for each row keeps results independent of row order.
      penColorPickerState st;
      st.load(vexo::ui::RGB(uint8_t(r), uint8_t(g), uint8_t(b)));
      // The remainder folds a hue of 360 to 0, the same angle.
      EXPECT_NEAR(std::fmod(st.hue, 360), h, 1e-9);
      EXPECT_NEAR(st.saturation, s, 1e-9);
      EXPECT_NEAR(st.value, v, 1e-9);
      ++back;
    }
  }
  // Without these minimums, an empty or truncated data file would pass with few or no comparisons.
  EXPECT_GT(forward, 1000);
  EXPECT_GT(back, 500);
}

}  // namespace
}  // namespace plenith::ink
