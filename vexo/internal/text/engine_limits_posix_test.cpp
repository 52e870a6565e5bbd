#include "vexo/internal/text/engine_limits_test.h"

namespace vexo::text {

// The native stand-in engine has no known gaps.
const engineLimits& platformLimits() {
  static const engineLimits none;
  return none;
}

}  // namespace vexo::text
