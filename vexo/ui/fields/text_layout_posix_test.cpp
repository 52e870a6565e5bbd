// The position table against the FreeType and HarfBuzz engine, whose clusters and carets
// come from real fonts.
#include "vexo/ui/fields/text_layout_cases_test.h"

namespace vexo::ui {
namespace {

TEST(TextLayoutNative, PositionsMapToClusters) {
  static text::System sys;
  testcases::checkPositions(sys);
}

}  // namespace
}  // namespace vexo::ui
